/*
 * Strips only the space character from both ends; a text of nothing but spaces comes back empty.
 */
#include "errordialogs/trim_blanks.h"

namespace qm::errordialogs {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace qm::errordialogs
