// Table definitions as file operations: create, drop, rename, list, pack.
#include <algorithm>
#include <system_error>

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/db/table_name.h"
#include "platform/fs/fs.h"

namespace qm::db {

namespace {

// Looks the table up in a freshly read folder and throws if it is missing. An entry marked broken
// is returned as well: fields and pack throw its stored error, while drop, rename and tablePath
// work on the file regardless.
detail::TableEntry& existing(detail::Connection& c, std::string_view name) {
    c.refresh();
    detail::TableEntry* e = c.find(name);
    if (!e)
        throw DbError(ErrorKind::TableMissing,
                      "Cannot find the input table '" + std::string(name) + "' in " + c.folder().string() + ".",
                      std::string(name));
    return *e;
}

// The memo file beside a table file, when there is one.
std::optional<std::filesystem::path> memoFile(const std::filesystem::path& dbf) {
    // Swaps the last four characters, so orders.dbf looks for orders.dbt in the same folder,
    // whatever the case of its letters.
    const std::string file = dbf.filename().string();
    return fs::findCaseBlind(dbf.parent_path(), file.substr(0, file.size() - 4) + ".dbt");
}

// `table` serves only the error message.
void removeFile(const std::filesystem::path& p, std::string_view table) {
    std::string error;
    if (!fs::removeFile(p, &error))
        throw DbError(ErrorKind::Io, "Cannot delete " + p.string() + " of table " + std::string(table) + ": " + error,
                      std::string(table), p);
}

}  // namespace

// The name becomes a file name in the database folder, so it may not hold a slash or a null
// character or start with a point, and its length is 1 to 200 bytes. SQLite reserves the prefix
// sqlite_ for itself, in any case: SQLite_x is refused, plain sqlite is accepted.
void checkTableName(std::string_view name) {
    const bool bad = name.empty() || name.size() > 200 || name.front() == '.' ||
                     name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
                     (name.size() >= 7 && equalsCaseBlind(name.substr(0, 7), "sqlite_"));
    if (bad) throw DbError(ErrorKind::BadName, "'" + std::string(name) + "' isn't a valid table name.", std::string(name));
}

// Refreshes before the check, so a table file added since the last look also counts as existing.
void Database::createTable(std::string_view name, const std::vector<dbf::FieldDef>& fields) {
    checkTableName(name);
    c_->refresh();
    if (c_->find(name))
        throw DbError(ErrorKind::Exists, "Table '" + std::string(name) + "' already exists in " + folder().string() + ".",
                      std::string(name));
    try {
        (void)dbf::Table::create(folder() / (std::string(name) + ".dbf"), fields);
    } catch (...) {
        detail::rethrowAsDbError(name);
    }
}

void Database::dropTable(std::string_view name) {
    detail::TableEntry& e = existing(*c_, name);
    // Path and memo are taken down first, because both are found from the entry and its file name,
    // which are about to go.
    const std::filesystem::path path = e.path;
    const auto memo = memoFile(path);
    try {
        // Under the table's lock, with its journal: nothing of it is put
        // back into a table made at its place later.
        dbf::removeTable(path);
    } catch (const dbf::DbfError& err) {
        throw DbError(ErrorKind::Io, "Cannot delete " + path.string() + " of table " + std::string(name) + ": " + err.what(),
                      std::string(name), path);
    }
    // Comes after the table file, so a failure to delete the table leaves its memo in place.
    if (memo) removeFile(*memo, name);
    c_->refresh();
}

void Database::renameTable(std::string_view oldName, std::string_view newName) {
    checkTableName(newName);
    detail::TableEntry& e = existing(*c_, oldName);
    const std::filesystem::path from = e.path;
    // Finding the same entry under both names is no clash; this lets a rename through that changes
    // only the case of the letters.
    if (detail::TableEntry* other = c_->find(newName); other && other != &e)
        throw DbError(ErrorKind::Exists, "Table '" + std::string(newName) + "' already exists in " + folder().string() + ".",
                      std::string(newName));
    // Looked up under the old name, before the table file moves.
    const auto memo = memoFile(from);
    std::string error;
    const std::filesystem::path to = folder() / (std::string(newName) + ".dbf");
    try {
        // Under the table's lock: a change a crash left half done is put
        // back first, and no journal stays at the old name.
        dbf::renameTable(from, to);
    } catch (const dbf::DbfError& err) {
        throw DbError(ErrorKind::Io, "Cannot rename table " + std::string(oldName) + " to " + std::string(newName) + ": " + err.what(),
                      std::string(oldName), from);
    }
    if (memo && !fs::renameFile(*memo, folder() / (std::string(newName) + ".dbt"), &error))
        throw DbError(ErrorKind::Io, "Cannot rename the memo file of table " + std::string(oldName) + ": " + error,
                      std::string(oldName), *memo);
    // Makes the connection read the folder again, so that the new name is known.
    c_->refresh();
}

bool Database::tableExists(std::string_view name) const {
    c_->refresh();
    return c_->find(name) != nullptr;
}

std::vector<std::string> Database::tableNames() const {
    c_->refresh();
    std::vector<std::string> names = c_->names();
    // Sorts without regard to case. Names equal but for case are ordered by their exact spelling,
    // so the result does not depend on the order in which names() gives them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upperAscii(a), ub = upperAscii(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

// Returns a copy, which later refreshes do not affect.
std::vector<dbf::FieldDef> Database::fields(std::string_view table) const {
    detail::TableEntry& e = existing(*c_, table);
    if (e.broken) throw *e.broken;
    return e.fields;
}

std::filesystem::path Database::tablePath(std::string_view table) const { return existing(*c_, table).path; }

void Database::pack(std::string_view table) {
    detail::TableEntry& e = existing(*c_, table);
    if (e.broken) throw *e.broken;
    try {
        // Opened for this call alone and closed when the block ends, also when pack throws.
        dbf::Table t = dbf::Table::open(e.path, dbf::Table::Mode::ReadWrite);
        t.pack();
    } catch (...) {
        detail::rethrowAsDbError(table);
    }
}

}  // namespace qm::db
