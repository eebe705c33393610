#include "platform/apdb/pg_connection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <optional>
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
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

[[noreturn]] void throwClosed() {
    throw ApdbError(ErrorKind::Failed, 3704, "Operation is not allowed when the connection is closed.");
}

}  // namespace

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
        return *s;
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

PgConnection::PgConnection(const ConnectionSettings& settings) {
    const std::string port = std::to_string(settings.port);
    std::string options = "-c DateStyle=ISO";
    if (settings.statementTimeoutSeconds > 0)
        options += " -c statement_timeout=" + std::to_string(settings.statementTimeoutSeconds * 1000LL);
    if (settings.lockTimeoutSeconds > 0)
        options += " -c lock_timeout=" + std::to_string(settings.lockTimeoutSeconds * 1000LL);
    const char* keywords[] = {"host",     "port",            "dbname",  "user", "password", "connect_timeout",
                              "options",  "client_encoding", nullptr};
    const char* values[] = {settings.server.c_str(),   port.c_str(),    settings.database.c_str(),
                            settings.user.c_str(),     settings.password.c_str(), "15",
                            options.c_str(),           "WIN1252",       nullptr};
    conn_ = PQconnectdbParams(keywords, values, 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string reason = conn_ ? reasonOf(PQerrorMessage(conn_)) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                        "The AltaPoint 7 database \"" + settings.database + "\" on " + settings.server +
                            " cannot be opened: " + reason);
    }
}

PgConnection::~PgConnection() { close(); }

void PgConnection::close() {
    PQfinish(conn_);
    conn_ = nullptr;
    statements_.clear();
}

namespace {

[[noreturn]] void throwFailure(PGconn* conn, const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string reason = reasonOf(primary ? primary : PQerrorMessage(conn));
    if (state && std::string_view(state) == "55P03")
        throw ApdbError(ErrorKind::RecordInUse, kRecordInUseNumber, reason);
    throw ApdbError(ErrorKind::Failed, kServerErrorNumber, reason);
}

}  // namespace

const std::string& PgConnection::prepared(const std::string& text) {
    if (const auto found = statements_.find(text); found != statements_.end())
        return found->second;
    const std::string name = "qm" + std::to_string(statements_.size() + 1);
    Result r{PQprepare(conn_, name.c_str(), numberedPlaceholders(text).c_str(), 0, nullptr)};
    if (PQresultStatus(r.result) != PGRES_COMMAND_OK)
        throwFailure(conn_, r.result);
    return statements_.emplace(text, name).first->second;
}

PgConnection::Result PgConnection::run(const Command& command) {
    if (!conn_)
        throwClosed();
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // The server went away: connect again (a retried statement reaches a
        // server that is back); prepared statements went with the session.
        statements_.clear();
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw ApdbError(ErrorKind::Failed, kServerErrorNumber,
                            "The connection to the AltaPoint 7 server was lost: " + reasonOf(PQerrorMessage(conn_)));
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
    Result r{PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                            0)};
    const auto status = PQresultStatus(r.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwFailure(conn_, r.result);
    return r;
}

void PgConnection::execute(const Command& command) { run(command); }

db::RowSet PgConnection::query(const Command& command) {
    const Result r = run(command);
    db::RowSet rows;
    const int columns = PQnfields(r.result);
    std::vector<Oid> types(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        rows.columns.emplace_back(PQfname(r.result, c));
        types[static_cast<std::size_t>(c)] = PQftype(r.result, c);
    }
    const int count = PQntuples(r.result);
    rows.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::vector<db::Value> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.result, i, c))
                row.emplace_back(std::monostate{});
            else
                row.push_back(typedValue(std::string_view(PQgetvalue(r.result, i, c),
                                                          static_cast<std::size_t>(PQgetlength(r.result, i, c))),
                                         types[static_cast<std::size_t>(c)]));
        }
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace qm::apdb
