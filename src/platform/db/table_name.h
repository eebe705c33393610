// Which names can name a table file in the database folder.
#pragma once

#include <string_view>

namespace qm::db {

// Throws DbError BadName unless `name` can be a file name inside the folder:
// not empty, no '/', no NUL, not hidden (leading '.'), not SQLite's own
// "sqlite_" prefix.
void checkTableName(std::string_view name);

}  // namespace qm::db
