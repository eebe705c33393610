// The reminder table REM (REM.dbf in the data folder): written by the
// installation, read and shown at start-up.
#pragma once

#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::installation {

// REM.dbf: REM_DATE date, REM_MSG text 254, REM_CHOICE text 50 (the caption
// of the row's action), REM_DO text 50 (the window it opens).
const std::vector<dbf::FieldDef>& reminderTableLayout();

}  // namespace qm::installation
