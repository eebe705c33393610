// The old engine's functions as SQLite functions, so statements keep using
// them: UCase, LCase (Windows-1252 letters), Left, Right, Mid (1-based, length
// optional), Len (all counting bytes: text is Windows-1252), Val, CStr (a number
// as text without a trailing ".0"), Format
// (see jet_format.h), Now() as 'YYYY-MM-DD HH:MM:SS' and Date() as
// 'YYYY-MM-DD' (local time). Null in gives Null out. Trim, LTrim and RTrim are
// SQLite's own.
#pragma once

#include <sqlite3.h>

namespace qm::db::detail {

void registerJetFunctions(sqlite3* db);

}  // namespace qm::db::detail
