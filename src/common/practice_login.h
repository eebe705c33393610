// The AltaPoint practice the shared values name, as a connection is opened
// to it: the table type, the AltaPoint data folder and the AltaPoint 7
// server login. Time limits are the caller's.
#pragma once

#include "common/shared_values.h"
#include "platform/apdb/connection.h"

namespace qm::common {

apdb::ConnectionSettings PracticeConnectionSettings(const SharedValues& shared);

}  // namespace qm::common
