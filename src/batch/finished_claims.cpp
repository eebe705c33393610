#include "batch/finished_claims.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/carrier_abbr.h"
#include "common/practice_login.h"
#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/text/blanks.h"

namespace qm::batch {

namespace {

constexpr const char* kRecordedName = ".HIST_TMP.recorded";
constexpr const char* kSavedName = ".APSaved.claims";

std::string textOf(const db::Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

std::int64_t countOf(const db::RowSet& rows) {
    const db::Value& v = rows.rows.at(0).at(0);
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return *n;
    if (const auto* d = std::get_if<double>(&v))
        return static_cast<std::int64_t>(*d);
    return 0;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    text = text::trimBlanks(text);
    std::int64_t value = 0;
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The lines of the data folder's list `name` (found letter case aside),
// each split at its tabs; none when the list is not there. A line's CR LF
// end is no part of its last field.
std::vector<std::vector<std::string>> listLines(const std::filesystem::path& dataFolder, const char* name) {
    std::vector<std::vector<std::string>> out;
    const auto file = fs::findCaseBlind(dataFolder, name);
    if (!file)
        return out;
    const std::string text = fs::readFile(*file).value_or("");
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string>& f = out.emplace_back();
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(line.substr(at, tab - at));
        f.push_back(line.substr(at));
    }
    return out;
}

bool markedPractice(const common::SharedValues& shared) {
    return shared.IsAltaPoint && (!shared.APPracticePrefix.empty() || shared.APTableType == "postgres");
}

// Runs `work` on the practice's connection in one transaction on AltaPoint
// 7 (statement by statement on AltaPoint 5, which has none): committed when
// it ends, rolled back when it throws, the failure passed on either way.
template <class Work>
void inPracticeTransaction(apdb::Connection& connection, Work&& work) {
    if (connection.dialect() != apdb::Dialect::PostgreSql) {
        work();
        return;
    }
    try {
        connection.execute({"BEGIN", {}});
        work();
        connection.execute({"COMMIT", {}});
    } catch (...) {
        try {
            connection.execute({"ROLLBACK", {}});
        } catch (const std::exception&) {
        }
        throw;
    }
}

std::unique_ptr<apdb::Connection> openPractice(const common::SharedValues& shared) {
    apdb::ConnectionSettings settings = common::PracticeConnectionSettings(shared);
    settings.statementTimeoutSeconds = 30;
    settings.lockTimeoutSeconds = 10;
    return apdb::openConnection(settings);
}

// Tabs and line ends inside a value would split the line.
std::string plainField(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void writeSaved(const std::filesystem::path& data, const std::vector<SavedClaim>& claims) {
    std::string text;
    for (const SavedClaim& c : claims)
        text += plainField(c.practice) + "\t" + std::to_string(c.invoice) + "\t" + std::to_string(c.batch) + "\t" +
                plainField(c.file) + "\t" + plainField(c.chart) + "\r\n";
    std::string error;
    const auto existing = fs::findCaseBlind(data, kSavedName);
    if (text.empty() && existing) {
        if (!fs::removeFile(*existing, &error))
            throw std::runtime_error("The list of the saved files' claims cannot be removed: " + error);
        return;
    }
    // Every workstation of the data folder reads it (the folder gives its group).
    if (!text.empty() && !fs::replaceFile(existing.value_or(data / kSavedName), text, 0660, &error))
        throw std::runtime_error("The list of the saved files' claims cannot be written: " + error);
}

// The HIST_TMP invoices that `where` selects (one bound value: `value`).
std::map<std::int32_t, std::string> runCharts(const std::filesystem::path& data, const std::string& where,
                                              const std::string& value) {
    const db::RowSet rows = db::Database(data).queryAll("SELECT CHARTNO FROM HIST_TMP WHERE " + where, {value});
    std::map<std::int32_t, std::string> charts;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        try {
            const std::string chart(text::trimBlanks(textOf(rows.at(r, "CHARTNO"))));
            if (const auto invoice = InvoiceOf(chart))
                charts.emplace(*invoice, chart);
        } catch (const std::exception&) {
            // A chart number without an invoice number: nothing to claim.
        }
    }
    return charts;
}

std::set<std::int32_t> runInvoices(const std::filesystem::path& data, const std::string& where, const std::string& value) {
    const db::RowSet rows = db::Database(data).queryAll("SELECT CHARTNO FROM HIST_TMP WHERE " + where, {value});
    std::set<std::int32_t> invoices;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        try {
            if (const auto invoice = InvoiceOf(textOf(rows.at(r, "CHARTNO"))))
                invoices.insert(*invoice);
        } catch (const std::exception&) {
            // A chart number without an invoice number: nothing to claim (the
            // marks name it).
        }
    }
    return invoices;
}

// Writes the rows of `record` that are not there yet and removes those of
// `release`, in one transaction on AltaPoint 7.
void changePractice(const common::SharedValues& shared, const RecordedClaims& record, const RecordedClaims& release,
                    apdb::Connection* connection) {
    if (record.empty() && release.empty())
        return;
    std::unique_ptr<apdb::Connection> own;
    if (!connection) {
        own = openPractice(shared);
        connection = own.get();
    }
    const APMarkStatements statements =
        MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
    inPracticeTransaction(*connection, [&] {
        for (const auto& [invoice, number] : record) {
            const db::Params pair{std::int64_t{invoice}, number};
            if (countOf(connection->query({statements.billingRecorded, pair})) == 0)
                connection->execute({statements.billingHistory, pair});
        }
        for (const auto& [invoice, number] : release)
            connection->execute({statements.billingRelease, {std::int64_t{invoice}, number}});
    });
}

}  // namespace

bool RunClaimsAreRecorded(const common::SharedValues& shared, reg::Store* settings) {
    if (!markedPractice(shared))
        return false;
    return !settings ||
           common::RegistryRoutines::at(*settings, common::kApplicationSettings).getNumber(kMarkSetting, kMarkAsk) !=
               kMarkNever;
}

void RecordFinishedFileClaims(const common::SharedValues& shared, std::string_view finishedName, std::int64_t batch,
                              apdb::Connection* connection) {
    const std::filesystem::path data = shared.DataFolder;
    RecordedClaims claims;
    for (const std::int32_t invoice : runInvoices(data, "Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = ?",
                                                  std::string(text::trimBlanks(finishedName))))
        claims.insert({invoice, batch});
    if (claims.empty())
        return;

    // Kept beside the claim table first: a row of the practice this run
    // wrote is always known as its own.
    RecordedClaims kept = RunRecordedClaims(data);
    std::string lines;
    for (const auto& claim : claims)
        if (kept.insert(claim).second)
            lines += std::to_string(claim.first) + "\t" + std::to_string(claim.second) + "\r\n";
    std::string error;
    if (!lines.empty() && !fs::appendFile(data / kRecordedName, lines, true, &error))
        throw std::runtime_error("The claims of the finished file " + std::string(finishedName) +
                                 " cannot be kept beside the run's claim table: " + error);
    // On the disk, with what the run wrote so far, before the practice
    // records them.
    if (!lines.empty()) {
        if (const int err = fs::syncFile(data / kRecordedName))
            throw std::runtime_error("The claims of the finished file " + std::string(finishedName) +
                                     " cannot be kept beside the run's claim table: " + std::strerror(err));
        fs::syncFolder(data);
        dbf::flushWrittenTables();
    }

    // A claim of a saved file is finished now: the saved file's row goes
    // with the same transaction that records it under this batch.
    const std::string practice = PracticeKey(shared);
    std::vector<SavedClaim> saved = SavedFileClaims(data), still;
    RecordedClaims release;
    for (SavedClaim& c : saved) {
        if (c.practice == practice && claims.count({c.invoice, batch})) {
            if (c.batch != batch)
                release.insert({c.invoice, c.batch});
            continue;
        }
        still.push_back(std::move(c));
    }
    changePractice(shared, claims, release, connection);
    if (still.size() != saved.size())
        writeSaved(data, still);
}

void RecordSavedFileClaims(const common::SharedValues& shared, std::string_view carrierAbbr, std::int64_t batch,
                           const std::filesystem::path& savedFile, apdb::Connection* connection) {
    if (!markedPractice(shared))
        return;
    const std::filesystem::path data = shared.DataFolder;
    const std::map<std::int32_t, std::string> charts =
        runCharts(data, "Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = '' AND Trim(CAR_ABBR) = ?",
                  std::string(text::trimBlanks(carrierAbbr)));
    std::set<std::int32_t> invoices;
    for (const auto& [invoice, chart] : charts)
        invoices.insert(invoice);
    const std::string practice = PracticeKey(shared);
    const std::string file = savedFile.string();
    // A saved file that is gone (replaced by this one, or removed) gives its
    // claims back; a claim this file holds again keeps its row under the
    // new batch only.
    std::vector<SavedClaim> saved = SavedFileClaims(data), still;
    RecordedClaims release;
    for (SavedClaim& c : saved) {
        std::error_code ec;
        const bool gone = c.file == file || !std::filesystem::exists(c.file, ec);
        if (c.practice == practice && gone) {
            if (!(invoices.count(c.invoice) && c.batch == batch))
                release.insert({c.invoice, c.batch});
            continue;
        }
        still.push_back(std::move(c));
    }
    RecordedClaims claims;
    for (const auto& [invoice, chart] : charts) {
        claims.insert({invoice, batch});
        still.push_back({practice, invoice, batch, file, chart});
    }
    if (claims.empty() && release.empty())
        return;
    // Kept in the data folder first: a row of the practice a saved file
    // claimed is always known as that file's.
    writeSaved(data, still);
    changePractice(shared, claims, release, connection);
}

std::vector<std::string> LeaveOutSavedClaimsSentElsewhere(const common::SharedValues& shared,
                                                          std::string_view carrierAbbr,
                                                          const std::filesystem::path& carrierFolder) {
    std::vector<std::string> out;
    if (!markedPractice(shared))
        return out;
    const std::filesystem::path data = shared.DataFolder;
    const std::string practice = PracticeKey(shared);
    const std::vector<SavedClaim> saved = SavedFileClaims(data);
    std::set<std::int32_t> savedInvoices;
    RecordedClaims own = RunRecordedClaims(data);
    for (const SavedClaim& c : saved)
        if (c.practice == practice) {
            savedInvoices.insert(c.invoice);
            own.insert({c.invoice, c.batch});
        }
    if (savedInvoices.empty())
        return out;
    const std::string abbr(text::trimBlanks(carrierAbbr));
    if (!common::IsUsableCarrierAbbr(abbr))
        return out;
    db::Database db(data);
    if (!db.tableExists("HIST_TMP"))
        return out;
    const db::RowSet rows = db.queryAll("SELECT UCN, CHARTNO FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND "
                                        "Trim(Coalesce(ELEXFXD, '')) = '' AND Trim(CAR_ABBR) = ?",
                                        {abbr});
    std::unique_ptr<apdb::Connection> connection;
    APMarkStatements statements;
    std::vector<std::pair<std::int64_t, std::int32_t>> leave;  // claim number and invoice
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        std::optional<std::int32_t> invoice;
        try {
            invoice = InvoiceOf(textOf(rows.at(r, "CHARTNO")));
        } catch (const std::exception&) {
        }
        const auto* ucn = std::get_if<std::int64_t>(&rows.at(r, "UCN"));
        if (!invoice || !ucn || !savedInvoices.count(*invoice))
            continue;
        if (!connection) {
            connection = openPractice(shared);
            statements = MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
        }
        const db::Params number{std::int64_t{*invoice}};
        bool elsewhere = countOf(connection->query({statements.billingMarked, number})) > 0;
        for (const auto& row : connection->query({statements.billingBatchesToday, number}).rows) {
            std::optional<std::int64_t> other;
            if (const auto* n = std::get_if<std::int64_t>(&row.at(0)))
                other = *n;
            else if (const auto* d = std::get_if<double>(&row.at(0)))
                other = static_cast<std::int64_t>(*d);
            elsewhere = elsewhere || (other && !own.count({*invoice, *other}));
        }
        if (!elsewhere)
            continue;
        leave.emplace_back(*ucn, *invoice);
        out.push_back(std::string(text::trimBlanks(textOf(rows.at(r, "CHARTNO")))));
    }
    if (leave.empty())
        return out;
    // The claims leave the file, each with its patient, subscriber and
    // provider levels when no other claim is left under them; the saved
    // file's rows of them go.
    db::Database carrier(carrierFolder);
    const std::string table = abbr + "ANSI";
    const std::string open = " AND Coalesce(EXCLUDED, 0) = 0";
    const auto any = [&](const std::string& where, const db::Params& params) {
        return countOf(carrier.queryAll("SELECT count(*) FROM " + table + " WHERE " + where + open, params)) > 0;
    };
    const auto mark = [&](const std::string& where, const db::Params& params) {
        carrier.exec("UPDATE " + table + " SET EXCLUDED = 1 WHERE " + where, params);
    };
    std::set<std::int32_t> left;
    for (const auto& [ucn, invoice] : leave) {
        const db::RowSet keys =
            carrier.queryAll("SELECT PRVHL, SBRHL, PATHL FROM " + table + " WHERE CLAIM = ? AND CLAIM > 0", {ucn});
        db.exec("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE UCN = ? AND Trim(CAR_ABBR) = ?", {ucn, abbr});
        left.insert(invoice);
        if (keys.rows.empty())
            continue;
        const auto key = [&](const char* column) {
            const db::Value& v = keys.at(0, column);
            if (const auto* n = std::get_if<std::int64_t>(&v))
                return *n;
            if (const auto* d = std::get_if<double>(&v))
                return static_cast<std::int64_t>(*d);
            return std::int64_t{0};
        };
        const std::int64_t prv = key("PRVHL"), sbr = key("SBRHL"), pat = key("PATHL");
        mark("CLAIM = ?", {ucn});
        if (pat != 0 && !any("CLAIM > 0 AND PATHL = ? AND SBRHL = ? AND PRVHL = ?", {pat, sbr, prv}))
            mark("PATHL = ? AND SBRHL = ? AND PRVHL = ?", {pat, sbr, prv});
        if (!any("CLAIM > 0 AND SBRHL = ? AND PRVHL = ?", {sbr, prv}))
            mark("SBRHL = ? AND PRVHL = ?", {sbr, prv});
        if (prv != 0 && !any("CLAIM > 0 AND PRVHL = ?", {prv}))
            mark("PRVHL = ?", {prv});
    }
    std::vector<SavedClaim> still;
    RecordedClaims release;
    for (const SavedClaim& c : saved) {
        if (c.practice == practice && left.count(c.invoice))
            release.insert({c.invoice, c.batch});
        else
            still.push_back(c);
    }
    changePractice(shared, {}, release, connection.get());
    writeSaved(data, still);
    return out;
}

void RestoreSavedChartNumbers(const common::SharedValues& shared, std::string_view carrierAbbr) {
    if (!markedPractice(shared))
        return;
    const std::filesystem::path data = shared.DataFolder;
    const std::string practice = PracticeKey(shared);
    std::map<std::string, std::string> charts;  // bare invoice number -> chart number
    for (const SavedClaim& c : SavedFileClaims(data))
        if (c.practice == practice && c.chart.size() > std::to_string(c.invoice).size())
            charts[std::to_string(c.invoice)] = c.chart;
    if (charts.empty())
        return;
    db::Database db(data);
    if (!db.tableExists("HIST_TMP"))
        return;
    const std::string abbr(text::trimBlanks(carrierAbbr));
    const db::RowSet rows = db.queryAll("SELECT UCN, CHARTNO FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND "
                                        "Trim(Coalesce(ELEXFXD, '')) = '' AND Trim(CAR_ABBR) = ?",
                                        {abbr});
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto it = charts.find(std::string(text::trimBlanks(textOf(rows.at(r, "CHARTNO")))));
        const auto* ucn = std::get_if<std::int64_t>(&rows.at(r, "UCN"));
        if (it != charts.end() && ucn)
            db.exec("UPDATE HIST_TMP SET CHARTNO = ? WHERE UCN = ? AND Trim(CAR_ABBR) = ?", {it->second, *ucn, abbr});
    }
}

std::string SavedClaimsSentElsewhereText(const std::vector<std::string>& claims) {
    std::string names;
    for (const std::string& c : claims)
        names += "\r\n" + c;
    return "Another run (another workstation, or another data folder on this practice) has sent these claims of the "
           "saved file and marked them billed since the file was saved:" +
           names + "\r\n\r\nThey were left out of this claim file, so that the payer does not receive them twice.";
}

std::vector<SavedClaim> SavedFileClaims(const std::filesystem::path& dataFolder) {
    std::vector<SavedClaim> out;
    for (const std::vector<std::string>& f : listLines(dataFolder, kSavedName)) {
        if (f.size() != 4 && f.size() != 5)
            continue;
        const auto invoice = wholeNumber(f[1]), batch = wholeNumber(f[2]);
        if (invoice && batch && *invoice <= INT32_MAX)
            out.push_back({f[0], static_cast<std::int32_t>(*invoice), *batch, f[3], f.size() == 5 ? f[4] : ""});
    }
    return out;
}

std::filesystem::path GeneratedRunWorkingCopy(const std::filesystem::path& dataFolder) {
    return fs::findCaseBlind(dataFolder, "Mixed").value_or(dataFolder / "Mixed") / "APCLAIMS.wrk";
}

RecordedClaims RunRecordedClaims(const std::filesystem::path& dataFolder) {
    RecordedClaims out;
    // "<invoice>\t<batch>" per line.
    for (const std::vector<std::string>& f : listLines(dataFolder, kRecordedName)) {
        if (f.size() != 2)
            continue;
        const auto invoice = wholeNumber(f[0]), batch = wholeNumber(f[1]);
        if (invoice && batch && *invoice <= INT32_MAX)
            out.insert({static_cast<std::int32_t>(*invoice), *batch});
    }
    return out;
}

void ForgetRunRecordedClaims(const std::filesystem::path& dataFolder) {
    if (const auto file = fs::findCaseBlind(dataFolder, kRecordedName))
        fs::removeFile(*file);
}

std::optional<LeftOverPractice> LeftOverRunPractice(const common::SharedValues& shared) {
    const std::filesystem::path data = shared.DataFolder;
    if (!shared.IsAltaPoint || data.empty())
        return std::nullopt;
    const std::optional<std::string> key = RunPractice(data);
    if (!key || *key == kNoPractice || key->empty())
        return std::nullopt;
    // The practice of the table, reached through these shared values: the
    // same server (or AltaPoint data folder) and table type; the database
    // (or the prefix) is the key's.
    const std::string mine = PracticeKey(shared);
    const char split = shared.APTableType == "postgres" ? '/' : '|';
    const auto at = key->rfind(split), mineAt = mine.rfind(split);
    if (at == std::string::npos || mineAt == std::string::npos || key->compare(0, at, mine, 0, mineAt) != 0)
        return std::nullopt;
    const std::string which = key->substr(at + 1);
    if (which.empty())
        return std::nullopt;
    LeftOverPractice practice{common::PracticeConnectionSettings(shared), shared.APPracticePrefix};
    if (split == '/')
        practice.login.database = which;
    else
        practice.prefix = which;
    practice.login.statementTimeoutSeconds = 30;
    practice.login.lockTimeoutSeconds = 10;
    return practice;
}

RecordedClaims CompleteLeftOverMarks(const common::SharedValues& shared, reg::Store* settings,
                                     apdb::Connection* connection) {
    RecordedClaims done;
    const std::filesystem::path data = shared.DataFolder;
    const std::optional<LeftOverPractice> practice = LeftOverRunPractice(shared);
    if (!practice || (settings && common::RegistryRoutines::at(*settings, common::kApplicationSettings)
                                          .getNumber(kMarkSetting, kMarkAsk) == kMarkNever))
        return done;
    const apdb::ConnectionSettings& login = practice->login;
    const std::string& prefix = practice->prefix;

    db::Database db(data);
    if (!db.tableExists("HIST_TMP"))
        return done;
    const db::RowSet rows = db.queryAll(
        "SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> ''");
    RecordedClaims claims;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        try {
            const auto invoice = InvoiceOf(textOf(rows.at(r, "CHARTNO")));
            if (invoice)
                claims.insert({*invoice, BatchNumberOf(textOf(rows.at(r, "BATCH")))});
        } catch (const std::exception&) {
            // No invoice or batch to mark: the settling lists or names it.
        }
    }
    if (claims.empty())
        return done;

    try {
        std::unique_ptr<apdb::Connection> own;
        if (!connection) {
            own = apdb::openConnection(login);
            connection = own.get();
        }
        const APMarkStatements statements = MarkStatements(connection->dialect(), shared.APTableType, prefix);
        const bool transaction = connection->dialect() == apdb::Dialect::PostgreSql;
        for (const auto& [invoice, batch] : claims) {
            const std::int64_t number = invoice;
            const db::Params pair{number, batch};
            inPracticeTransaction(*connection, [&] {
                if (transaction)
                    connection->query({statements.billingHold, {number}});
                // The row the run recorded as the file was finished, or
                // wrote in its marks, is there already: it is not written
                // twice.
                if (countOf(connection->query({statements.billingRecorded, pair})) == 0)
                    connection->execute({statements.billingHistory, pair});
                connection->execute({statements.billingUpdate, {number}});
            });
            done.insert({invoice, batch});
        }
    } catch (const std::exception&) {
        // The practice cannot be reached or written now: the claims not
        // marked yet are listed by the settling.
    }
    return done;
}

std::vector<std::string> ClaimsMarkedElsewhere(const common::SharedValues& shared, std::string_view batch,
                                               apdb::Connection* connection) {
    std::vector<std::string> out;
    if (!markedPractice(shared))
        return out;
    const auto number = wholeNumber(batch);
    if (!number)
        return out;
    try {
        const std::filesystem::path data = shared.DataFolder;
        db::Database db(data);
        std::vector<std::string> charts;
        for (const char* table : {"HISTORY", "HIST_TMP"}) {
            if (!db.tableExists(table))
                continue;
            const db::RowSet rows = db.queryAll(std::string("SELECT DISTINCT CHARTNO FROM ") + table +
                                                    " WHERE Trim(BATCH) = ? AND Trim(Coalesce(ELEXFXD, '')) <> ''",
                                                {std::to_string(*number)});
            for (std::size_t r = 0; r < rows.rows.size(); ++r) {
                const std::string chart(text::trimBlanks(textOf(rows.at(r, "CHARTNO"))));
                if (std::find(charts.begin(), charts.end(), chart) == charts.end())
                    charts.push_back(chart);
            }
        }
        if (charts.empty())
            return out;
        std::unique_ptr<apdb::Connection> own;
        if (!connection) {
            own = openPractice(shared);
            connection = own.get();
        }
        const APMarkStatements statements =
            MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
        for (const std::string& chart : charts) {
            std::optional<std::int32_t> invoice;
            try {
                invoice = InvoiceOf(chart);
            } catch (const std::exception&) {
            }
            if (!invoice)
                continue;
            const std::int64_t i = *invoice;
            if (countOf(connection->query({statements.billingMarkedSince, {i, *number, i, *number}})) > 0)
                out.push_back(chart + " (batch " + std::to_string(*number) + ")");
        }
    } catch (const std::exception&) {
        // The practice cannot be read now: the file is not flagged.
    }
    return out;
}

std::string MarkedElsewhereOutboxText(std::string_view batch, const std::vector<std::string>& claims) {
    std::string names;
    for (const std::string& c : claims)
        names += "\r\n" + c;
    const std::string number(text::trimBlanks(batch));
    return "Batch " + number +
           " holds claims that another run (another workstation, or another data folder on this practice) has "
           "sent and marked billed since this file was made:" +
           names +
           "\r\n\r\nSending batch " + number +
           " would send them to the payer twice.\r\n\r\n"
           "Yes sends it all the same.\r\n"
           "No sends nothing now: discard batch " + number + " in the out-box, or check with the payer first.";
}

}  // namespace qm::batch
