// Breaking a long text into lines of a given length, as the notepad and the
// claim-status translation print long texts.
#pragma once

#include <string>
#include <string_view>

namespace qm::common {

// A text of at most `lineLength` characters comes back unchanged. Otherwise
// each line ends at the last blank at or before position `lineLength` of the
// remaining text (the blank stays at the end of the line) and the rest, led by
// two blanks, is wrapped again; the lines are joined with CR LF. A run without
// such a blank (a word longer than lineLength - 2) is cut at lineLength, so
// every text ends in a finite number of lines. A line length under 3 leaves
// the text unchanged.
std::string WordWrapText(std::string_view text, int lineLength);

}  // namespace qm::common
