// The AltaPoint connection to a practice database on a PostgreSQL server
// (AltaPoint 7), on libpq.
//
// - The login reaches the client library as separate keyword/value pairs,
//   never as one joined text; the password appears in no message.
// - Texts travel in UTF-8 (the client encoding) and are the program's own
//   Windows-1252 text on this side: statements, values and the login
//   (database and user names included) are converted on the way out, values
//   on the way back. A Latin letter Windows-1252 has no place for reads as
//   its base letter (U+0159 as "r", U+0141 as "L", U+1EC5 as "e"), and a
//   combining mark after a letter falls away; any other character it
//   cannot hold reads as '?' and its row is told by rowsWithUnreadableText(),
//   so one such name never fails a whole query. Dates come back as 'YYYY-MM-DD' (DateStyle ISO).
// - Statements are written with '?' for each bound value, as on the dBase
//   tables; each distinct text is prepared once per connection.
// - Results are held whole. SQL NULL reads as Null, apart from ''; booleans,
//   whole numbers and decimals come back typed; everything else as text.
// - A statement time-out and a lock time-out (ConnectionSettings) hold on
//   every statement; a lock that was not granted in time (SQLSTATE 55P03)
//   is RecordInUse, every other failure Failed with the server's reason.
// - The client waits for an answer no longer than the answer limit
//   (ConnectionSettings), so a server that was suspended or vanished fails
//   the statement instead of holding the program; the next statement opens
//   the connection again. TCP keepalives and a user time-out of about that
//   limit watch the link.
// - A statement given up at the answer limit may still be waiting in the
//   server (a suspended server resumes later): it is cancelled there and the
//   connection is ended at once; the next statement connects again and first
//   ends the abandoned session on the server, so the given-up statement can
//   never run after the program has moved on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apdb/connection.h"

struct pg_conn;

namespace qm::apdb {

// The number a PostgreSQL failure carries in the error box (the old data
// provider's general "unspecified error", hexadecimal 80004005).
inline constexpr int kServerErrorNumber = -2147467259;

class PgConnection : public Connection {
public:
    // Connects to settings.database on settings.server:settings.port. Failed
    // (with the client library's reason) when there is no server, the login
    // is refused or the database is missing.
    explicit PgConnection(const ConnectionSettings& settings);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    Dialect dialect() const override { return Dialect::PostgreSql; }
    void execute(const Command& command) override;
    db::RowSet query(const Command& command) override;
    void close() override;
    std::vector<std::size_t> rowsWithUnreadableText() const override { return unreadableRows_; }
    std::vector<UnreadableValue> unreadableValues() const override { return unreadableValues_; }

    // The session on the server: a number that changes whenever the
    // connection opens a new one (after a lost connection or a statement
    // given up), since whatever the session held (a session lock) ended
    // with the one before.
    std::uint64_t session() const { return sessions_; }
    // The session is still up: a statement that failed on it failed with a
    // reason of its own (the server's answer), not with the connection.
    bool connected() const;

private:
    struct Result;
    Result run(const Command& command);
    Result awaitResult();
    const std::string& prepared(const std::string& text);
    void connect();
    void learnSession();
    void abandon();
    void endAbandonedSession();
    // "the AltaPoint 7 database "<name>" on <server>", for a failure's text.
    std::string where() const;

    pg_conn* conn_ = nullptr;
    bool closed_ = false;
    std::vector<std::string> keywords_, values_;  // the login, as libpq takes it
    std::string database_;
    std::string server_;
    // This session on the server, and the one given up at the answer limit
    // (pid 0: none).
    int sessionPid_ = 0;
    std::string sessionStart_;
    std::uint64_t sessions_ = 0;  // sessions opened
    int abandonedPid_ = 0;
    std::string abandonedStart_;
    int answerLimitSeconds_ = 0;  // 0: no limit
    bool unanswered_ = false;     // a statement went unanswered: connect again before the next
    std::map<std::string, std::string> statements_;  // statement text -> prepared name
    std::vector<std::size_t> unreadableRows_;
    std::vector<UnreadableValue> unreadableValues_;
};

// Windows-1252 text as UTF-8, and back; `lost` (when given) is set when a
// character had no Windows-1252 form (it reads as '?') or the UTF-8 was not
// well formed, and `lostCharacters` (when given) receives each such
// character (U+FFFD for a byte that was not well-formed UTF-8); `folded` (when given) when a Latin letter outside
// Windows-1252 was read as its base letter (text::latinLetterFold).
std::string utf8FromCp1252(std::string_view text);
std::string cp1252FromUtf8(std::string_view text, bool* lost = nullptr, bool* folded = nullptr,
                          std::u32string* lostCharacters = nullptr);

// A value as the server sends it in text form, typed by the server's type
// number: booleans, whole numbers and decimals typed, anything else (dates
// 'YYYY-MM-DD' among them) the text itself.
db::Value typedValue(std::string_view text, std::uint32_t typeOid);

// '?' marks outside quoted texts and quoted names become $1, $2, ... in order.
std::string numberedPlaceholders(std::string_view text);

}  // namespace qm::apdb
