// Line ends in the texts the program reads: CR LF pairs taken out of a text,
// and a text cut into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::common {

// The text without its CR LF pairs (a lone CR or LF stays).
std::string withoutCrLf(std::string_view text);

// The lines of a text cut at CR LF, a lone CR or a lone LF; the text after
// the last line end is a line.
std::vector<std::string> linesOf(std::string_view text);

}  // namespace qm::common
