/*
 * Narrows a view from both ends without copying, so the result points into the caller's text.
 */
#include "platform/text/blanks.h"

namespace qm::text {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace qm::text
