#include "platform/apdb/pg_connection.h"
#include "platform/text/utf8.h"

#include "platform/text/latin_fold.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace qm::apdb {

namespace {

// Type numbers of the server's built-in types that come back typed.
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// The server's reason, without the "ERROR:" framing and trailing line end.
std::string reasonOf(const char* message) {
    std::string text = cp1252FromUtf8(message ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Added to the server's own limit before the client stops waiting, so that
// the server's reason (a lock or statement time-out) comes first.
constexpr int kAnswerSlackSeconds = 3;
// Opening a connection waits no longer than this.
constexpr int kConnectLimitSeconds = 15;
// How long an unanswered link lasts when no limit is set.
constexpr int kDefaultLinkLimitSeconds = 60;
// How long the request to cancel a given-up statement is waited for.
constexpr int kCancelLimitSeconds = 5;

[[noreturn]] void throwClosed() {
    throw ApdbError(ErrorKind::Failed, 3704, "Operation is not allowed when the connection is closed.");
}

}  // namespace

namespace {

// The code points of Windows-1252's bytes 0x80 to 0x9F (the five it leaves
// unassigned keep their own number, as Windows converts them).
constexpr char32_t kHighRow[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A letter of Windows-1252 text: ASCII, or one of its accented letters.
bool isLetter(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x8A ||
           b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}

}  // namespace

std::string utf8FromCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        qm::text::appendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighRow[b - 0x80] : static_cast<char32_t>(b));
    }
    return out;
}

std::string cp1252FromUtf8(std::string_view text, bool* lost, bool* folded, std::u32string* lostCharacters) {
    std::string out;
    out.reserve(text.size());
    const auto unreadable = [&](char32_t character) {
        out += '?';
        if (lost)
            *lost = true;
        if (lostCharacters)
            *lostCharacters += character;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const int length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            unreadable(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> length);
        bool wellFormed = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            wellFormed = wellFormed && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The shortest form only (an overlong one could hide a character).
        static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        wellFormed = wellFormed && c >= kLeast[length];
        i += wellFormed ? static_cast<std::size_t>(length) : 1;
        if (!wellFormed) {
            unreadable(U'\uFFFD');
            continue;
        }
        if (c >= 0xA0 && c <= 0xFF) {
            out += static_cast<char>(c);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 32 && !found; ++k)
            if (kHighRow[k] == c) {
                out += static_cast<char>(0x80 + k);
                found = true;
            }
        if (found)
            continue;
        // A Latin letter Windows-1252 has no place for keeps its base letter
        // ("Dvořák" reads "Dvorák"), so no claim carries a '?' for it.
        if (const char* letters = text::latinLetterFold(c)) {
            out += letters;
            if (folded)
                *folded = true;
        } else if (text::isCombiningMark(c) && !out.empty() && isLetter(out.back())) {
            // A mark written after its letter (decomposed text, "Jose" and
            // U+0301) falls away: the letter reads plain.
            if (folded)
                *folded = true;
        } else {
            unreadable(c);
        }
    }
    return out;
}

db::Value typedValue(std::string_view v, std::uint32_t type) {
    switch (type) {
    case kBool:
        return v == "t";
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        std::int64_t n = 0;
        if (std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc())
            return n;
        return std::string(v);
    }
    case kNumeric:
        if (v.find_first_of(".eEN") == std::string_view::npos) {
            std::int64_t n = 0;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
            if (r.ec == std::errc() && r.ptr == v.data() + v.size())
                return n;
        }
        [[fallthrough]];
    case kFloat4:
    case kFloat8: {
        double d = 0;
        if (std::from_chars(v.data(), v.data() + v.size(), d).ec == std::errc())
            return d;
        return std::string(v);
    }
    default:
        return std::string(v);
    }
}

namespace {

// The text form of a bound value; nullopt for NULL.
std::optional<std::string> paramText(const db::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value))
        return utf8FromCp1252(*s);
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&value)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", *d);
        return std::string(buffer);
    }
    if (const auto* b = std::get_if<bool>(&value))
        return std::string(*b ? "true" : "false");
    return std::nullopt;
}

}  // namespace

std::string numberedPlaceholders(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    char quote = 0;
    int number = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and opens again
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++number);
        } else {
            out += c;
        }
    }
    return out;
}

struct PgConnection::Result {
    explicit Result(PGresult* r) : result(r) {}
    Result(Result&& other) noexcept : result(other.result) { other.result = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(result); }
    PGresult* result = nullptr;
};

static int answerLimitSeconds(const ConnectionSettings& settings) {
    if (settings.answerTimeoutSeconds > 0)
        return settings.answerTimeoutSeconds;
    const int serverLimit = std::max(settings.statementTimeoutSeconds, settings.lockTimeoutSeconds);
    return serverLimit > 0 ? serverLimit + kAnswerSlackSeconds : 0;
}

PgConnection::PgConnection(const ConnectionSettings& settings)
    : database_(settings.database), server_(settings.server), answerLimitSeconds_(answerLimitSeconds(settings)) {
    const std::string port = std::to_string(settings.port);
    std::string options = "-c DateStyle=ISO";
    if (settings.statementTimeoutSeconds > 0)
        options += " -c statement_timeout=" + std::to_string(settings.statementTimeoutSeconds * 1000LL);
    if (settings.lockTimeoutSeconds > 0)
        options += " -c lock_timeout=" + std::to_string(settings.lockTimeoutSeconds * 1000LL);
    // Names reach the server in its own encoding.
    const std::string database = utf8FromCp1252(settings.database), user = utf8FromCp1252(settings.user),
                      password = utf8FromCp1252(settings.password);
    // A server that vanished from the network is noticed by the client side
    // too: the connection probes an idle link and gives up on data the peer
    // never acknowledges, both within about the answer limit.
    const int limit = answerLimitSeconds_ > 0 ? answerLimitSeconds_ : kDefaultLinkLimitSeconds;
    const std::string connectLimit = std::to_string(std::min(limit, kConnectLimitSeconds));
    const std::string idle = std::to_string(std::max(1, limit / 3)), interval = std::to_string(std::max(1, limit / 6));
    const std::string userTimeout = std::to_string(limit * 1000LL);
    keywords_ = {"host",       "port",           "dbname",         "user",
                 "password",   "connect_timeout", "options",       "client_encoding",
                 "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                 "tcp_user_timeout"};
    values_ = {settings.server, port,     database,    user,     password, connectLimit, options,
               "UTF8",          "1",      idle,        interval, "3",      userTimeout};
    connect();
}

// Opens the session; Failed with the client library's reason.
void PgConnection::connect() {
    std::vector<const char*> keywords, values;
    for (std::size_t i = 0; i < keywords_.size(); ++i) {
        keywords.push_back(keywords_[i].c_str());
        values.push_back(values_[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string reason = conn_ ? reasonOf(PQerrorMessage(conn_)) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                        "The AltaPoint 7 database \"" + database_ + "\" on " + server_ + " cannot be opened: " + reason);
    }
    learnSession();
}

// The session's process on the server and when it started (together they
// name it even after the number is given to another session).
void PgConnection::learnSession() {
    ++sessions_;
    sessionPid_ = PQbackendPID(conn_);
    sessionStart_.clear();
    if (!PQsendQuery(conn_, "SELECT backend_start::text FROM pg_stat_activity WHERE pid = pg_backend_pid()"))
        return;
    const Result r = awaitResult();  // waited for no longer than any statement
    if (PQresultStatus(r.result) == PGRES_TUPLES_OK && PQntuples(r.result) == 1)
        sessionStart_ = PQgetvalue(r.result, 0, 0);
}

PgConnection::~PgConnection() { close(); }

bool PgConnection::connected() const {
    return conn_ && !closed_ && !unanswered_ && PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::close() {
    PQfinish(conn_);
    conn_ = nullptr;
    closed_ = true;
    statements_.clear();
}

// A statement went unanswered within the limit. It may still be waiting in
// the server (a suspended server holds it and runs it when it resumes): the
// server is asked to cancel it, and the connection ends here, so that nothing
// more is sent on it. The next statement connects again and ends that
// session on the server before anything else (endAbandonedSession).
void PgConnection::abandon() {
    if (PGcancel* cancel = PQgetCancel(conn_)) {
        // The request goes to the server's listener, which answers even while
        // the session's own process is held; a listener gone silent as well
        // is not waited for beyond a few seconds.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> sent = done->get_future();
        std::thread([cancel, done] {
            char reason[256];
            PQcancel(cancel, reason, sizeof reason);
            PQfreeCancel(cancel);
            done->set_value();
        }).detach();
        sent.wait_for(std::chrono::seconds(kCancelLimitSeconds));
    }
    // The first session given up is the one that may hold a statement; a
    // later one (given up while ending it) ran none of the program's.
    if (sessionPid_ != 0 && abandonedPid_ == 0) {
        abandonedPid_ = sessionPid_;
        abandonedStart_ = sessionStart_;
    }
    PQfinish(conn_);
    conn_ = nullptr;
    statements_.clear();
}

// The session given up at the answer limit is ended on the server: should it
// still hold the statement (its process suspended), the statement is never
// run, and whatever it began is rolled back.
void PgConnection::endAbandonedSession() {
    if (abandonedPid_ == 0 || !conn_)
        return;
    const std::string pid = std::to_string(abandonedPid_);
    const char* values[] = {pid.c_str(), abandonedStart_.c_str()};
    if (!PQsendQueryParams(conn_,
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = $1::int AND "
                           "backend_start::text = $2",
                           2, nullptr, values, nullptr, nullptr, 0))
        return;
    const Result r = awaitResult();  // waited for no longer than any statement
    if (PQresultStatus(r.result) == PGRES_TUPLES_OK)
        abandonedPid_ = 0;  // ended, or already gone
}

namespace {

// A statement that failed, told with the server's or the client library's
// reason; where neither gave one, with `what` failed, so the user's message
// never holds an empty reason.
[[noreturn]] void throwFailure(PGconn* conn, const PGresult* result, const std::string& what) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string reason = reasonOf(primary ? primary : PQerrorMessage(conn));
    if (reason.empty())
        reason = what + ", and the database client library gave no reason";
    if (state && std::string_view(state) == "55P03")
        throw ApdbError(ErrorKind::RecordInUse, kRecordInUseNumber, reason);
    throw ApdbError(ErrorKind::Failed, kServerErrorNumber, reason);
}

}  // namespace

namespace {

// A statement as the server is sent it, on one line, for a failure's text.
std::string shown(std::string_view text) {
    std::string line = numberedPlaceholders(text);
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return "\"" + line + "\"";
}

}  // namespace

std::string PgConnection::where() const {
    return "the AltaPoint 7 database \"" + database_ + "\" on " + server_;
}

const std::string& PgConnection::prepared(const std::string& text) {
    if (const auto found = statements_.find(text); found != statements_.end())
        return found->second;
    const std::string name = "qm" + std::to_string(statements_.size() + 1);
    if (!PQsendPrepare(conn_, name.c_str(), utf8FromCp1252(numberedPlaceholders(text)).c_str(), 0, nullptr))
        throwFailure(conn_, nullptr, "The statement " + shown(text) + " could not be sent to " + where());
    Result r = awaitResult();
    if (PQresultStatus(r.result) != PGRES_COMMAND_OK)
        throwFailure(conn_, r.result, "The statement " + shown(text) + " could not be prepared on " + where());
    return statements_.emplace(text, name).first->second;
}

PgConnection::Result PgConnection::run(const Command& command) {
    if (closed_)
        throwClosed();
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD || unanswered_) {
        // The server went away or a statement was given up: connect again (a
        // retried statement reaches a server that is back); prepared
        // statements went with the session.
        statements_.clear();
        unanswered_ = false;
        if (conn_) {
            PQreset(conn_);
            if (PQstatus(conn_) == CONNECTION_OK) {
                learnSession();
            } else {
                PQfinish(conn_);
                conn_ = nullptr;
            }
        }
        if (!conn_) {
            try {
                connect();
            } catch (const ApdbError& e) {
                throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                                std::string("The connection to the AltaPoint 7 server was lost: ") + e.what());
            }
        }
        endAbandonedSession();
    }
    const std::string& name = prepared(command.text);
    std::vector<std::optional<std::string>> texts;
    texts.reserve(command.params.size());
    for (const auto& p : command.params)
        texts.push_back(paramText(p));
    std::vector<const char*> values;
    values.reserve(texts.size());
    for (const auto& t : texts)
        values.push_back(t ? t->c_str() : nullptr);
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                             0))
        throwFailure(conn_, nullptr, "The statement " + shown(command.text) + " could not be sent to " + where());
    Result r = awaitResult();
    const auto status = PQresultStatus(r.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwFailure(conn_, r.result, "The statement " + shown(command.text) + " failed on " + where());
    return r;
}

// The answer to the statement just sent, waited for no longer than the
// answer limit: a server that stopped answering (suspended, or gone without
// a word) fails the statement, and the connection is opened again before the
// next one.
PgConnection::Result PgConnection::awaitResult() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(answerLimitSeconds_);
    std::optional<Result> first;
    for (;;) {
        while (PQisBusy(conn_)) {
            int wait = -1;
            if (answerLimitSeconds_ > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            pollfd socket{PQsocket(conn_), POLLIN, 0};
            const int ready = socket.fd < 0 ? -1 : ::poll(&socket, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0 || ready < 0) {
                unanswered_ = true;
                abandon();
                if (ready < 0)
                    throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                                    "The connection to the AltaPoint 7 server on " + server_ + " failed.");
                throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                                "The AltaPoint 7 server on " + server_ + " did not answer within " +
                                    std::to_string(answerLimitSeconds_) +
                                    " seconds: it may be stopped or out of reach.");
            }
            if (!PQconsumeInput(conn_))
                break;  // the connection failed: PQgetResult tells why
        }
        PGresult* result = PQgetResult(conn_);
        if (!result)
            break;
        if (!first)
            first.emplace(result);
        else
            PQclear(result);
        if (PQstatus(conn_) == CONNECTION_BAD)
            break;
    }
    if (!first)
        throwFailure(conn_, nullptr, "No answer to a statement came from " + where());
    return std::move(*first);
}

void PgConnection::execute(const Command& command) { run(command); }

db::RowSet PgConnection::query(const Command& command) {
    const Result r = run(command);
    db::RowSet rows;
    const int columns = PQnfields(r.result);
    std::vector<Oid> types(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        rows.columns.emplace_back(cp1252FromUtf8(PQfname(r.result, c)));
        types[static_cast<std::size_t>(c)] = PQftype(r.result, c);
    }
    const int count = PQntuples(r.result);
    rows.rows.reserve(static_cast<std::size_t>(count));
    unreadableRows_.clear();
    unreadableValues_.clear();
    for (int i = 0; i < count; ++i) {
        std::vector<db::Value> row;
        row.reserve(static_cast<std::size_t>(columns));
        bool lost = false;
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.result, i, c)) {
                row.emplace_back(std::monostate{});
                continue;
            }
            const std::string_view raw(PQgetvalue(r.result, i, c), static_cast<std::size_t>(PQgetlength(r.result, i, c)));
            db::Value value = typedValue(raw, types[static_cast<std::size_t>(c)]);
            if (auto* text = std::get_if<std::string>(&value)) {
                std::u32string characters;
                *text = cp1252FromUtf8(*text, &lost, nullptr, &characters);
                if (!characters.empty())
                    unreadableValues_.push_back(
                        {static_cast<std::size_t>(i), static_cast<std::size_t>(c), std::move(characters)});
            }
            row.push_back(std::move(value));
        }
        if (lost)
            unreadableRows_.push_back(static_cast<std::size_t>(i));
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace qm::apdb
