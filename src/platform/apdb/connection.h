// A connection to the AltaPoint practice data: the one way the program
// changes the practice's own tables (the billing marks at the end of a run).
//
// Which data is reached follows the AltaPoint version, told by the table
// type setting (ADSTableType):
//   "ADS_CDX"   AltaPoint 5: the practice tables are dBase files in the
//               AltaPoint data folder, served by the SQL layer over dBase
//               tables (qm::db). Their .cdx index files are not rewritten.
//   "postgres"  AltaPoint 7: a practice database on a PostgreSQL server
//               (PgConnection).
//   any other   AltaPoint 6 (.adt tables): no reader exists on Linux;
//               opening answers NotAvailable.
//
// Statements always take their values bound: one '?' per value, in order,
// never a value pasted into the text. The spelling of the SQL follows the
// connection's dialect().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/value.h"
#include "platform/numbered_error.h"

namespace qm::apdb {

enum class ErrorKind {
    RecordInUse,   // a record the statement must change is in use elsewhere
    NotAvailable,  // this kind of AltaPoint data cannot be reached by this program
    Failed,        // any other failure (folder missing, bad statement, ...)
};

// The number the old database provider gave a command it could not carry out,
// hexadecimal 80040E14; the AltaPoint data answers it when an invoice to be
// changed is open in AltaPoint's transaction entry screen.
inline constexpr int kRecordInUseNumber = -2147217900;
// "Provider cannot be found. It may not be properly installed."
inline constexpr int kNotAvailableNumber = 3706;

class ApdbError : public NumberedError {
public:
    ApdbError(ErrorKind kind, int number, const std::string& text) : NumberedError(number, text), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// How a connection spells what SQL dialects disagree on.
enum class Dialect {
    LocalTables,  // qm::db: SQLite's dialect with Jet's functions (Date(), 0/1 for False/True)
    PostgreSql,   // CURRENT_DATE, False/True
};

// One statement with its bound values.
struct Command {
    std::string text;
    db::Params params;
};

class Connection {
public:
    virtual ~Connection() = default;

    virtual Dialect dialect() const = 0;

    // Runs one statement that returns no rows. Throws ApdbError: RecordInUse
    // when a record it must change is in use, Failed for anything else; the
    // connection stays usable after a failed statement.
    virtual void execute(const Command& command) = 0;

    // Runs one statement that returns rows and hands them back whole. Throws
    // ApdbError Failed (the connection stays usable).
    virtual db::RowSet query(const Command& command) = 0;

    // Releases the connection; execute() and query() afterwards are Failed.
    virtual void close() = 0;

    // The rows (from 0) of the last query() that held a character the
    // program's text (Windows-1252) cannot hold; each such character reads
    // as '?'. Empty for data kept in Windows-1252 itself.
    virtual std::vector<std::size_t> rowsWithUnreadableText() const { return {}; }
    // The same by value: its row and column, and the characters that read
    // as '?' (U+FFFD for bytes that were not well-formed text).
    struct UnreadableValue {
        std::size_t row = 0;
        std::size_t column = 0;
        std::u32string characters;
    };
    virtual std::vector<UnreadableValue> unreadableValues() const { return {}; }
};

enum class Version { AltaPoint5, AltaPoint6, AltaPoint7 };

// "postgres" is AltaPoint 7, "ADS_CDX" AltaPoint 5, any other text
// AltaPoint 6. The comparison is exact.
Version versionOf(std::string_view tableType);

// What a connection is opened from. The AltaPoint 7 login is kept as
// separate values (never joined into one connection text) and the password is
// never written into a message.
struct ConnectionSettings {
    std::string tableType;   // ADSTableType
    std::string dataFolder;  // the AltaPoint data folder (AltaPoint 5 and 6)
    std::string server;      // AltaPoint 7
    std::int32_t port = 0;
    std::string database;
    std::string user;
    std::string password;
    // AltaPoint 7: how long one statement may run, and how long it may wait
    // for a row another user holds, before it fails (0: no limit).
    int statementTimeoutSeconds = 0;
    int lockTimeoutSeconds = 0;
    // AltaPoint 7: how long the program waits for the server's answer to a
    // statement before it gives up (a suspended or vanished server); 0 takes
    // the longer of the two limits above and a few seconds more, or no limit
    // when neither is set.
    int answerTimeoutSeconds = 0;
};

// Opens the connection the table type asks for (see the top of this file).
// Throws ApdbError: NotAvailable for AltaPoint 6, Failed when the AltaPoint 5
// data folder or the AltaPoint 7 database cannot be opened.
std::unique_ptr<Connection> openConnection(const ConnectionSettings& settings);

}  // namespace qm::apdb
