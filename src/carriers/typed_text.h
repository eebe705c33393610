// Text typed into the carrier windows as it is checked and stored.
#pragma once

#include <string>
#include <string_view>

namespace qm::carriers {

// A blank as typed text holds it: the space, the no-break space
// (Windows-1252 0xA0), tabs and line breaks.
inline bool IsTypedBlank(char c) { return c == ' ' || c == '\xA0' || c == '\t' || c == '\r' || c == '\n'; }

// The text without the blanks around it.
inline std::string TrimBlanks(std::string_view text) {
    while (!text.empty() && IsTypedBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTypedBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace qm::carriers
