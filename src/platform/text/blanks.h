// Blanks around a text removed: spaces only, the way dBase fields, dialog
// values and template entries are padded (tabs and other white space stay).
#pragma once

#include <string_view>

namespace qm::text {

std::string_view trimBlanks(std::string_view text);

}  // namespace qm::text
