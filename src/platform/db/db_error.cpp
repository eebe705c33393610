/*
 * Gives each error kind its number and builds the exceptions that carry both. Kinds that the dBase
 * codec also has take their number from its own table, so the two layers agree.
 */
#include "platform/db/db_error.h"

#include "platform/dbf/dbf.h"

namespace qm::db {

int errorNumberFor(ErrorKind kind) {
    // Without a default label, compilers that check enum switches can warn when a new kind has no
    // case here.
    switch (kind) {
        case ErrorKind::FolderMissing: return 3044;
        case ErrorKind::TableMissing: return 3078;
        case ErrorKind::ColumnMissing: return 3265;
        case ErrorKind::InsertFieldMissing: return 3127;
        case ErrorKind::Exists: return 3010;
        case ErrorKind::BadName: return 3125;
        case ErrorKind::TooWide: return dbf::errorNumberFor(dbf::ErrorKind::ValueTooWide);
        case ErrorKind::BadValue: return dbf::errorNumberFor(dbf::ErrorKind::BadValue);
        case ErrorKind::BadDefinition: return dbf::errorNumberFor(dbf::ErrorKind::BadDefinition);
        case ErrorKind::Corrupt: return dbf::errorNumberFor(dbf::ErrorKind::Corrupt);
        case ErrorKind::Locked: return dbf::errorNumberFor(dbf::ErrorKind::Locked);
        case ErrorKind::Io: return dbf::errorNumberFor(dbf::ErrorKind::Io);
        case ErrorKind::NoCurrentRecord: return 3021;
        case ErrorKind::RecordDeleted: return 3167;
        case ErrorKind::NotEditing: return 3020;
        case ErrorKind::ReadOnly: return 3027;
        case ErrorKind::InvalidBookmark: return 3159;
        case ErrorKind::Sql: return 3075;
    }
    // Reached only by a value outside the enumerators; it gets the same number as Sql.
    return 3075;
}

// Derives the number from the kind, so ColumnMissing yields 3265, then delegates to the
// constructor below.
DbError::DbError(ErrorKind kind, const std::string& message, std::string table,
                 std::filesystem::path file)
    : DbError(kind, errorNumberFor(kind), message, std::move(table), std::move(file)) {}

// The number is stored as given and may differ from errorNumberFor(kind), so kind() and the number
// need not match one to one.
DbError::DbError(ErrorKind kind, int number, const std::string& message, std::string table,
                 std::filesystem::path file)
    : NumberedError(number, message), kind_(kind), table_(std::move(table)), file_(std::move(file)) {}

}  // namespace qm::db
