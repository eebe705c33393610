/*
 * Walks a text once by index, either dropping CR LF pairs or cutting at line ends, and takes CR LF
 * as one unit.
 */
#include "common/line_ends.h"

namespace qm::common {

std::string withoutCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A closing line end adds no empty line: "a\r\n" gives {"a"}, and an empty text gives none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace qm::common
