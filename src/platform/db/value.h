// Values passed to and read from the table layer: Null, text (bytes, never
// transcoded), 64-bit integer, double, or bool. The same type the dBase codec
// uses.
#pragma once

#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::db {

using Value = dbf::Value;
// Bound parameters, in the order of the statement's '?' marks.
using Params = std::vector<Value>;

}  // namespace qm::db
