// Text typed into the carrier windows as it is checked and stored.
#pragma once

#include <string>
#include <string_view>

namespace qm::carriers {

// The text without the blanks around it.
inline std::string TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace qm::carriers
