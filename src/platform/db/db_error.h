// Errors of the SQL layer over a folder of dBase tables. Each kind carries
// the classic database engine's error number, which callers test for (3265
// "item not found" triggers a table rebuild, 3127 an INSERT naming a field the
// table lacks, 3021 "no current record").
#pragma once

#include <filesystem>
#include <string>

#include "platform/numbered_error.h"

namespace qm::db {

enum class ErrorKind {
    FolderMissing,       // 3044: the database folder does not exist
    TableMissing,        // 3078: no such table in the folder
    ColumnMissing,       // 3265: no such column (also a field name on a cursor)
    InsertFieldMissing,  // 3127: INSERT names a field the table lacks
    Exists,              // 3010: the table already exists
    BadName,             // 3125: not a usable table name
    TooWide,             // a value longer than its field (never truncated)
    BadValue,            // a value the field's type cannot hold
    BadDefinition,       // createTable: bad field definition
    Corrupt,             // the table file is damaged or not a dBase file
    Locked,              // the table file is in use
    Io,                  // a read or write failed
    NoCurrentRecord,     // 3021
    RecordDeleted,       // 3167: the cursor's current record is deleted
    NotEditing,          // 3020: Update or field assignment without Edit/AddNew
    ReadOnly,            // 3027: the cursor cannot be updated
    InvalidBookmark,     // 3159
    Sql,                 // 3075: any other error SQLite reports for a statement
};

int errorNumberFor(ErrorKind kind);

class DbError : public NumberedError {
public:
    // `table` names the table concerned (may be empty); `file` the file, when known.
    DbError(ErrorKind kind, const std::string& message, std::string table = {},
            std::filesystem::path file = {});
    // Keeps a number given by the layer below (the dBase codec's errors).
    DbError(ErrorKind kind, int number, const std::string& message, std::string table = {},
            std::filesystem::path file = {});

    ErrorKind kind() const { return kind_; }
    const std::string& table() const { return table_; }
    const std::filesystem::path& file() const { return file_; }

private:
    ErrorKind kind_;
    std::string table_;
    std::filesystem::path file_;
};

}  // namespace qm::db
