// Blanks around a text removed (platform/text/blanks.h), under the name the
// dialogs and their neighbours use.
#pragma once

#include "platform/text/blanks.h"

namespace qm::errordialogs {

using text::trimBlanks;

}  // namespace qm::errordialogs
