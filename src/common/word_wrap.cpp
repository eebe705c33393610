#include "common/word_wrap.h"

namespace qm::common {

std::string WordWrapText(std::string_view text, int lineLength) {
    if (lineLength < 3 || text.size() <= static_cast<std::size_t>(lineLength)) return std::string(text);
    const std::size_t width = static_cast<std::size_t>(lineLength);
    std::string remaining(text);
    std::string out;
    bool first = true;
    while (remaining.size() > width) {
        // The last blank at positions 1..width. On a continuation line the two
        // leading blanks cannot end it: cutting there would make no headway.
        std::size_t cut = std::string::npos;
        const std::size_t blank = remaining.find_last_of(' ', width - 1);
        if (blank != std::string::npos && (first || blank >= 2)) cut = blank + 1;
        if (cut == std::string::npos) cut = width;
        out += remaining.substr(0, cut);
        out += "\r\n";
        remaining = "  " + remaining.substr(cut);
        first = false;
    }
    out += remaining;
    return out;
}

}  // namespace qm::common
