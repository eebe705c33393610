#include "batch/finished_claims.h"

#include <algorithm>
#include <tuple>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

#include <sys/stat.h>

#include "batch/practice_run.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/carrier_abbr.h"
#include "common/practice_login.h"
#include "common/registry_routines.h"
#include "common/table_prefix.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/db/field_values.h"
#include "platform/fs/exclusive_create.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"
#include "platform/text/blanks.h"

namespace qm::batch {

namespace {

constexpr const char* kRecordedName = ".HIST_TMP.recorded";
constexpr const char* kSavedName = ".APSaved.claims";
constexpr const char* kFolderKeyName = ".APFolder.key";
constexpr const char* kKeyTable = "quillmark_claims";  // AltaPoint 7

std::string randomHex() {
    std::random_device device;
    std::uint32_t value = device();
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = digits[value & 15];
    return out;
}

bool isKeyPart(std::string_view text) {
    return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string textOf(const db::Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

std::int64_t countOf(const db::RowSet& rows) {
    if (rows.rows.empty() || rows.rows[0].empty())
        return 0;
    const db::Value& v = rows.rows[0][0];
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

// The lines of a list's text, each split at its tabs. A line's CR LF end is
// no part of its last field.
std::vector<std::vector<std::string>> textLines(const std::string& text) {
    std::vector<std::vector<std::string>> out;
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

// The lines of the data folder's list `name` (found letter case aside); none
// when the list is not there. A list that is there and cannot be read is not
// an empty one (the claims it names would be taken for another run's, or
// written over): throws, naming it.
std::vector<std::vector<std::string>> listLines(const std::filesystem::path& dataFolder, const char* name) {
    std::string error;
    const std::optional<std::string> text = fs::readFileIfThere(dataFolder / name, &error);
    if (!text)
        throw std::runtime_error(error);
    return textLines(*text);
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
                plainField(c.file) + "\t" + plainField(c.chart) + "\t" + plainField(c.run) + "\t" +
                plainField(c.pending) + "\r\n";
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

// A claim's row to let go: invoice, batch and the key of the run that
// recorded it ("" for an earlier build's row).
struct Release {
    std::int32_t invoice = 0;
    std::int64_t batch = 0;
    std::string run;
    bool operator<(const Release& o) const {
        return std::tie(invoice, batch, run) < std::tie(o.invoice, o.batch, o.run);
    }
};

// Lets one claim go: the run's key, and the billing-history row when no
// other run keeps the pair. A row without a key (an earlier build's) goes
// unless another run keys the pair.
void releaseClaim(apdb::Connection& connection, const APMarkStatements& statements, PracticeClaimKeys& keys,
                  const Release& r) {
    const bool last = r.run.empty() ? !keys.keyed(r.invoice, r.batch) : keys.release(r.invoice, r.batch, r.run);
    if (last)
        connection.execute({statements.billingRelease, {std::int64_t{r.invoice}, r.batch}});
}

// Writes the rows of `record` that are not there yet, with the keys of run
// `run`, and lets those of `release` go, in one transaction on AltaPoint 7.
void changePractice(const common::SharedValues& shared, const RecordedClaims& record, const std::string& run,
                    const std::set<Release>& release, apdb::Connection* connection) {
    if (record.empty() && release.empty())
        return;
    std::unique_ptr<apdb::Connection> own;
    if (!connection) {
        own = openPractice(shared);
        connection = own.get();
    }
    const APMarkStatements statements =
        MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
    PracticeClaimKeys keys(*connection, shared);
    inPracticeTransaction(*connection, [&] {
        for (const auto& [invoice, number] : record) {
            const db::Params pair{std::int64_t{invoice}, number};
            if (!run.empty())
                keys.claim(invoice, number, run);
            if (countOf(connection->query({statements.billingRecorded, pair})) == 0)
                connection->execute({statements.billingHistory, pair});
        }
        for (const Release& r : release)
            releaseClaim(*connection, statements, keys, r);
    });
}

}  // namespace

namespace {

// What tells the data folder from a copy of it: its folder's number on the
// disk (the same for every workstation of a shared folder; a copy, or a
// folder restored from a backup, gets another). Empty when it cannot be read.
std::string folderIdentity(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(st.st_ino));
}

}  // namespace

std::string DataFolderKey(const std::filesystem::path& dataFolder) {
    const std::string identity = folderIdentity(dataFolder);
    // Two workstations may make the key at once: it is made only where no
    // key is (an exclusive create of a finished file), and the one that
    // finds a key made first reads it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto file = fs::findCaseBlind(dataFolder, kFolderKeyName);
        const std::filesystem::path path = file.value_or(dataFolder / kFolderKeyName);
        struct stat seen {};
        // Every workstation of the data folder reads it: of the folder's group
        // (and open to it) in a folder shared with a group, as its tables are.
        if (file && ::stat(path.c_str(), &seen) == 0) {
            // One this user made in its own group (an earlier build did so) is
            // opened to a shared folder's group.
            if (fs::privateAccessIn(dataFolder).group != static_cast<gid_t>(-1))
                fs::openToFolderGroup(path);
            // A key that cannot be read is never replaced unread: the folder's
            // runs would no longer know their own claims.
            std::string error;
            const std::optional<std::string> text = fs::readFile(path, &error);
            // Still the file read (not one another workstation put there since).
            const auto unchanged = [&] {
                struct stat now {};
                return ::stat(path.c_str(), &now) == 0 && now.st_ino == seen.st_ino && now.st_dev == seen.st_dev &&
                       now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
            };
            if (!text && !unchanged())
                continue;  // another workstation replaced a copied folder's key meanwhile
            if (!text)
                throw std::runtime_error("The key of the data folder (" + path.string() + ") cannot be read: " +
                                         error + "." + fs::sharedFileRefusalNote(path));
            // The key, then (from this build on) the folder it was made for.
            const std::vector<std::vector<std::string>> lines = textLines(*text);
            const std::string key = !lines.empty() && lines[0].size() == 1 ? lines[0][0] : std::string();
            const std::string madeFor = lines.size() > 1 && lines[1].size() == 1 ? lines[1][0] : std::string();
            if (isKeyPart(key)) {
                if (madeFor.empty() || identity.empty() || madeFor == identity) {
                    // An earlier build's key stays this folder's, now with its folder.
                    if (madeFor.empty() && !identity.empty())
                        fs::writeFile(path, key + "\r\n" + identity + "\r\n", true);
                    return key;
                }
            }
            // A copy of another data folder (its runs are its own), or no key:
            // it goes, unless another workstation has put the folder's own key
            // in its place since it was read. A removal that failed only
            // because another workstation removed or replaced the key first
            // is that workstation's replacement: it is read again.
            if (unchanged() && !fs::removeFile(path, &error) && unchanged())
                throw std::runtime_error("The key of the data folder (" + path.string() +
                                         ") cannot be replaced: " + error);
            continue;
        }
        const std::string key = randomHex();
        std::string error;
        const int made = fs::createFileWhole(
            path, key + "\r\n" + (identity.empty() ? std::string() : identity + "\r\n"), true, &error);
        if (made < 0)
            throw std::runtime_error("The key of the data folder (" + std::string(kFolderKeyName) +
                                     ") cannot be written: " + error);
        if (made > 0)
            return key;
        // Another workstation made it first: its key is the folder's.
    }
    throw std::runtime_error("The key of the data folder (" + (dataFolder / kFolderKeyName).string() +
                             ") keeps changing: another workstation is replacing it.");
}

std::string NewRunKey(const std::filesystem::path& dataFolder) { return DataFolderKey(dataFolder) + "." + randomHex(); }

PracticeClaimKeys::PracticeClaimKeys(apdb::Connection& connection, const common::SharedValues& shared)
    : PracticeClaimKeys(connection, shared.APTableType, shared.APPracticePrefix, shared.APDataFolder) {}

PracticeClaimKeys::PracticeClaimKeys(apdb::Connection& connection, std::string_view apTableType,
                                     std::string_view prefix, const std::string& apFolder)
    : c_(connection), pg_(connection.dialect() == apdb::Dialect::PostgreSql) {
    if (apdb::versionOf(apTableType) == apdb::Version::AltaPoint7) {
        table_ = kKeyTable;
    } else {
        if (!common::IsUsableTablePrefix(prefix))
            throw NumberedError(5, "Invalid procedure call or argument: '" + std::string(prefix) +
                                       "' is not an AltaPoint practice prefix.");
        table_ = std::string(prefix) + "QC";
    }
    if (pg_) {
        const apdb::Command there{"SELECT count(*) AS n FROM pg_tables WHERE tablename = ? AND schemaname = "
                                  "current_schema()",
                                  {table_}};
        if (countOf(c_.query(there)) > 0)
            return;
        try {
            c_.execute({"CREATE TABLE IF NOT EXISTS " + table_ +
                            " (invoice integer NOT NULL, batch integer NOT NULL, run varchar(40) NOT NULL, "
                            "claimed date NOT NULL DEFAULT CURRENT_DATE, marked boolean NOT NULL DEFAULT false)",
                        {}});
        } catch (const std::exception&) {
            // Another workstation made it at the same moment.
            if (countOf(c_.query(there)) == 0)
                throw;
        }
        return;
    }
    if (!apFolder.empty()) {
        db::Database folder{std::filesystem::path(apFolder)};
        if (!folder.tableExists(table_))
            folder.createTable(table_, {{"INVOICE", dbf::FieldType::Numeric, 10, 0},
                                        {"BATCH", dbf::FieldType::Numeric, 10, 0},
                                        {"RUN", dbf::FieldType::Character, 40, 0},
                                        {"CLAIMED", dbf::FieldType::Date, 8, 0},
                                        {"MARKED", dbf::FieldType::Logical, 1, 0}});
    }
}

void PracticeClaimKeys::claim(std::int32_t invoice, std::int64_t batch, const std::string& run) {
    const db::Params key{std::int64_t{invoice}, batch, run};
    if (countOf(c_.query({"SELECT count(*) AS n FROM " + table_ + " WHERE invoice = ? AND batch = ? AND run = ?",
                          key})) > 0)
        return;
    c_.execute({"INSERT INTO " + table_ + " (invoice, batch, run, claimed, marked) VALUES (?, ?, ?, " +
                    (pg_ ? "CURRENT_DATE, False)" : "Date(), 0)"),
                key});
}

void PracticeClaimKeys::mark(std::int32_t invoice, std::int64_t batch, const std::string& run) {
    const db::Params key{std::int64_t{invoice}, batch, run};
    if (countOf(c_.query({"SELECT count(*) AS n FROM " + table_ + " WHERE invoice = ? AND batch = ? AND run = ?",
                          key})) == 0)
        c_.execute({"INSERT INTO " + table_ + " (invoice, batch, run, claimed, marked) VALUES (?, ?, ?, " +
                        (pg_ ? "CURRENT_DATE, True)" : "Date(), 1)"),
                    key});
    else
        c_.execute({"UPDATE " + table_ + " SET marked = " + (pg_ ? "True" : "1") +
                        " WHERE invoice = ? AND batch = ? AND run = ?",
                    key});
}

bool PracticeClaimKeys::release(std::int32_t invoice, std::int64_t batch, const std::string& run) {
    c_.execute({"DELETE FROM " + table_ + " WHERE invoice = ? AND batch = ? AND run = ?",
                {std::int64_t{invoice}, batch, run}});
    return !keyed(invoice, batch);
}

bool PracticeClaimKeys::keyed(std::int32_t invoice, std::int64_t batch) {
    return countOf(c_.query({"SELECT count(*) AS n FROM " + table_ + " WHERE invoice = ? AND batch = ?",
                             {std::int64_t{invoice}, batch}})) > 0;
}

std::vector<ClaimKey> PracticeClaimKeys::of(std::int32_t invoice) {
    const std::string today = pg_ ? "CURRENT_DATE" : "Date()";
    const std::string marked = pg_ ? "marked" : "Coalesce(marked, 0) <> 0";
    const db::RowSet rows = c_.query({"SELECT batch, run, CASE WHEN " + marked +
                                          " THEN 1 ELSE 0 END AS m, CASE WHEN claimed >= " + today +
                                          " THEN 1 ELSE 0 END AS t FROM " + table_ + " WHERE invoice = ?",
                                      {std::int64_t{invoice}}});
    std::vector<ClaimKey> out;
    for (const auto& row : rows.rows) {
        ClaimKey k;
        k.batch = static_cast<std::int64_t>(db::asReal(row.at(0)));
        k.run = std::string(text::trimBlanks(textOf(row.at(1))));
        k.marked = db::asReal(row.at(2)) != 0;
        k.today = db::asReal(row.at(3)) != 0;
        out.push_back(std::move(k));
    }
    return out;
}

std::optional<bool> PracticeClaimKeys::claimedSince(std::int32_t invoice, std::int64_t batch,
                                                    const std::string& runPattern) {
    const std::string& like = runPattern;
    const std::int64_t i = invoice;
    if (countOf(c_.query({"SELECT count(*) AS n FROM " + table_ + " WHERE invoice = ? AND batch = ? AND run LIKE ?",
                          {i, batch, like}})) == 0)
        return std::nullopt;
    return countOf(c_.query({"SELECT count(*) AS n FROM " + table_ + " o, " + table_ +
                                 " m WHERE o.invoice = ? AND m.invoice = o.invoice AND m.batch = ? AND m.run LIKE ? "
                                 "AND o.run <> m.run AND o.claimed >= m.claimed",
                             {i, batch, like}})) > 0;
}

void ReleaseRecordedClaim(apdb::Connection& connection, PracticeClaimKeys& keys, std::string_view apTableType,
                          std::string_view prefix, std::int32_t invoice, std::int64_t batch, const std::string& run) {
    const APMarkStatements statements = MarkStatements(connection.dialect(), apTableType, prefix);
    inPracticeTransaction(connection, [&] { releaseClaim(connection, statements, keys, {invoice, batch, run}); });
}

void ForgoRecordedMark(apdb::Connection& connection, PracticeClaimKeys& keys, std::string_view apTableType,
                       std::string_view prefix, std::int32_t invoice, std::int64_t batch, const std::string& run) {
    const APMarkStatements statements = MarkStatements(connection.dialect(), apTableType, prefix);
    inPracticeTransaction(connection, [&] {
        // A run of an earlier build keeps no key: its row goes as before.
        if (run.empty()) {
            releaseClaim(connection, statements, keys, {invoice, batch, run});
            return;
        }
        keys.claim(invoice, batch, run);
        // The row stays for another run's mark of the pair; an unmarked
        // claim of another run is kept by its key, and its marks write the
        // row again.
        bool markedElsewhere = false;
        for (const ClaimKey& k : keys.of(invoice))
            markedElsewhere = markedElsewhere || (k.batch == batch && k.run != run && k.marked);
        if (!markedElsewhere)
            connection.execute({statements.billingRelease, {std::int64_t{invoice}, batch}});
    });
}

bool RunClaimsAreRecorded(const common::SharedValues& shared, reg::Store* /*settings*/) {
    // Whatever the marks setting: claims that are never marked went out all
    // the same, and stay claimed against every workstation (their marks
    // take back only the billing-history rows).
    return markedPractice(shared);
}

// The claims kept beside the claim table before the practice records them,
// so that a row of the practice this run wrote is always known as its own:
// on the disk, with what the run wrote so far. `what` names them in the error.
static void keepRecordedClaims(const std::filesystem::path& data, const RecordedClaims& claims, const std::string& what) {
    RecordedClaims kept = RunRecordedClaims(data);
    std::string lines;
    for (const auto& claim : claims)
        if (kept.insert(claim).second)
            lines += std::to_string(claim.first) + "\t" + std::to_string(claim.second) + "\r\n";
    if (lines.empty())
        return;
    const std::string lead = "The claims of " + what + " cannot be kept beside the run's claim table: ";
    std::string error;
    if (!fs::appendFile(data / kRecordedName, lines, true, &error))
        throw std::runtime_error(lead + error);
    if (const int err = fs::syncFile(data / kRecordedName))
        throw std::runtime_error(lead + std::strerror(err));
    fs::syncFolder(data);
    dbf::flushWrittenTables();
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

    keepRecordedClaims(data, claims, "the finished file " + std::string(finishedName));

    // A claim of a saved file is finished now: the saved file's row goes
    // with the same transaction that records it under this batch.
    const std::string practice = PracticeKey(shared);
    const std::string run = RunKey(data);
    std::vector<SavedClaim> saved = SavedFileClaims(data), still;
    std::set<Release> release;
    for (SavedClaim& c : saved) {
        if (c.practice == practice && claims.count({c.invoice, batch})) {
            if (c.batch != batch || c.run != run)
                release.insert({c.invoice, c.batch, c.run});
            continue;
        }
        still.push_back(std::move(c));
    }
    changePractice(shared, claims, run, release, connection);
    if (still.size() != saved.size())
        writeSaved(data, still);
}

void RecordCarrierClaims(const common::SharedValues& shared, std::string_view carrierAbbr, std::int64_t batch,
                         apdb::Connection* connection) {
    if (!markedPractice(shared))
        return;
    const std::filesystem::path data = shared.DataFolder;
    RecordedClaims claims;
    for (const std::int32_t invoice :
         runInvoices(data, "Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = '' AND Trim(CAR_ABBR) = ?",
                     std::string(text::trimBlanks(carrierAbbr))))
        claims.insert({invoice, batch});
    if (claims.empty())
        return;
    // The claims are claimed only while the run still holds the practice:
    // the hold may have been lost since the carrier's check (a server
    // restart), and another workstation may have sent them meanwhile.
    if (const std::string lost = EnsurePracticeRunHeld(shared); !lost.empty())
        throw std::runtime_error(lost);
    keepRecordedClaims(data, claims, "carrier " + std::string(carrierAbbr));
    // A saved file's row stays until the finished file's claims are stamped.
    changePractice(shared, claims, RunKey(data), {}, connection);
}

RecordedClaims UnfinishedRecordedClaims(const std::filesystem::path& data) {
    RecordedClaims out;
    const RecordedClaims recorded = RunRecordedClaims(data);
    if (recorded.empty() || !db::Database(data).tableExists("HIST_TMP"))
        return out;
    RecordedClaims finished;
    const db::RowSet rows = db::Database(data).queryAll(
        "SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> ''");
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        try {
            if (const auto invoice = InvoiceOf(textOf(rows.at(r, "CHARTNO"))))
                finished.insert({*invoice, BatchNumberOf(textOf(rows.at(r, "BATCH")))});
        } catch (const std::exception&) {
        }
    }
    for (const auto& pair : recorded)
        if (!finished.count(pair))
            out.insert(pair);
    return out;
}

std::vector<std::pair<std::int32_t, std::int64_t>> ReleaseUnfinishedRecordedClaims(const common::SharedValues& shared,
                                                                                  const apdb::ConnectionSettings* login,
                                                                                  std::string_view prefix,
                                                                                  apdb::Connection* connection) {
    const std::filesystem::path data = shared.DataFolder;
    const RecordedClaims unfinished = UnfinishedRecordedClaims(data);
    std::vector<std::pair<std::int32_t, std::int64_t>> out(unfinished.begin(), unfinished.end());
    if (out.empty())
        return out;
    std::unique_ptr<apdb::Connection> own;
    if (!connection) {
        own = login ? apdb::openConnection(*login) : openPractice(shared);
        connection = own.get();
    }
    PracticeClaimKeys keys(*connection, shared.APTableType, prefix, login ? login->dataFolder : shared.APDataFolder);
    const std::string run = RunKey(data);
    for (const auto& [invoice, batch] : out)
        ReleaseRecordedClaim(*connection, keys, shared.APTableType, prefix, invoice, batch, run);
    return out;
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
    const std::string run = RunKey(data);
    // A saved file that is gone (replaced by this one, or removed) gives its
    // claims back; a claim this file holds again keeps its row under the
    // new batch only.
    std::vector<SavedClaim> saved = SavedFileClaims(data), still;
    std::map<std::int32_t, std::string> pendingAtFirstSave;  // a claim saved again keeps its first state
    for (const SavedClaim& c : saved)
        if (c.practice == practice && !c.pending.empty())
            pendingAtFirstSave[c.invoice] = c.pending;
    std::set<Release> release;
    for (SavedClaim& c : saved) {
        std::error_code ec;
        const bool gone = c.file == file || !std::filesystem::exists(c.file, ec);
        if (c.practice == practice && gone) {
            if (!(invoices.count(c.invoice) && c.batch == batch && c.run == run))
                release.insert({c.invoice, c.batch, c.run});
            continue;
        }
        still.push_back(std::move(c));
    }
    if (charts.empty() && release.empty())
        return;
    std::unique_ptr<apdb::Connection> own;
    if (!connection) {
        own = openPractice(shared);
        connection = own.get();
    }
    // Whether each bill is pending as the file is saved: one that is not (a
    // resubmission) is never read as marked by another run later.
    const APMarkStatements statements =
        MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
    RecordedClaims claims;
    for (const auto& [invoice, chart] : charts) {
        claims.insert({invoice, batch});
        std::string pending;
        if (const auto first = pendingAtFirstSave.find(invoice); first != pendingAtFirstSave.end())
            pending = first->second;
        else
            pending = countOf(connection->query({statements.billingMarked, {std::int64_t{invoice}}})) == 0 ? "Y" : "N";
        still.push_back({practice, invoice, batch, file, chart, run, pending});
    }
    // Kept in the data folder first: a row of the practice a saved file
    // claimed is always known as that file's.
    writeSaved(data, still);
    changePractice(shared, claims, run, release, connection);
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
    std::map<std::int32_t, const SavedClaim*> savedOf;
    RecordedClaims own = RunRecordedClaims(data);
    std::set<std::string> ownRuns{RunKey(data)};
    for (const SavedClaim& c : saved)
        if (c.practice == practice) {
            savedOf[c.invoice] = &c;
            own.insert({c.invoice, c.batch});
            ownRuns.insert(c.run);
        }
    ownRuns.erase(std::string());
    if (savedOf.empty())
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
    std::optional<PracticeClaimKeys> keys;
    APMarkStatements statements;
    std::vector<std::pair<std::int64_t, std::int32_t>> leave;  // claim number and invoice
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        std::optional<std::int32_t> invoice;
        try {
            invoice = InvoiceOf(textOf(rows.at(r, "CHARTNO")));
        } catch (const std::exception&) {
        }
        const auto* ucn = std::get_if<std::int64_t>(&rows.at(r, "UCN"));
        if (!invoice || !ucn || !savedOf.count(*invoice))
            continue;
        const SavedClaim& savedClaim = *savedOf.at(*invoice);
        if (!connection) {
            connection = openPractice(shared);
            statements = MarkStatements(connection->dialect(), shared.APTableType, shared.APPracticePrefix);
            keys.emplace(*connection, shared);
        }
        const db::Params number{std::int64_t{*invoice}};
        // Compared with the bill's state when the file was saved: a bill
        // that was not pending then (a resubmission) says nothing now.
        bool elsewhere = savedClaim.pending == "Y" && countOf(connection->query({statements.billingMarked, number})) > 0;
        // Another run's claim of the invoice since the file was saved.
        if (!savedClaim.run.empty())
            elsewhere = elsewhere ||
                        keys->claimedSince(*invoice, savedClaim.batch, savedClaim.run).value_or(false);
        for (const ClaimKey& k : keys->of(*invoice))
            elsewhere = elsewhere || (savedClaim.run.empty() && !ownRuns.count(k.run) && k.today);
        // An earlier build's row of today without a key, in a batch of no
        // claim of this data folder.
        for (const auto& row : connection->query({statements.billingBatchesToday, number}).rows) {
            const auto other = static_cast<std::int64_t>(db::asReal(row.at(0)));
            elsewhere = elsewhere || (!own.count({*invoice, other}) && !keys->keyed(*invoice, other));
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
    std::set<Release> release;
    for (const SavedClaim& c : saved) {
        if (c.practice == practice && left.count(c.invoice))
            release.insert({c.invoice, c.batch, c.run});
        else
            still.push_back(c);
    }
    changePractice(shared, {}, std::string(), release, connection.get());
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
        // An earlier build's line has four or five fields (no run key, no
        // pending state).
        if (f.size() < 4 || f.size() > 7)
            continue;
        const auto invoice = wholeNumber(f[1]), batch = wholeNumber(f[2]);
        const auto at = [&](std::size_t i) { return f.size() > i ? f[i] : std::string(); };
        if (invoice && batch && *invoice <= INT32_MAX)
            out.push_back({f[0], static_cast<std::int32_t>(*invoice), *batch, f[3], at(4), at(5), at(6)});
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
    if (!key)
        return std::nullopt;
    return PracticeOfKey(shared, *key);
}

std::optional<LeftOverPractice> PracticeOfKey(const common::SharedValues& shared, const std::string& practiceKey) {
    if (!shared.IsAltaPoint)
        return std::nullopt;
    const std::string* key = &practiceKey;
    if (*key == kNoPractice || key->empty())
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
        PracticeClaimKeys keys(*connection, shared.APTableType, prefix, login.dataFolder);
        const std::string run = RunKey(data);
        const bool transaction = connection->dialect() == apdb::Dialect::PostgreSql;
        for (const auto& claim : claims) {
            // By value into the transaction (a lambda takes no structured binding).
            const auto invoice = claim.first;
            const auto batch = claim.second;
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
                if (!run.empty())
                    keys.mark(invoice, batch, run);
                connection->execute({statements.billingUpdate, {number}});
            });
            done.insert({invoice, batch});
        }
        // Claims recorded as their file was about to take its name, which
        // it never took: not sent, so let go.
        ReleaseUnfinishedRecordedClaims(shared, &login, prefix, connection);
    } catch (const std::exception&) {
        // The practice cannot be reached or written now: the claims not
        // marked yet are listed by the settling.
    }
    return done;
}

namespace {
constexpr const char* kTakeBackName = "APTakeBacks.txt";

bool writeTakeBacks(const std::filesystem::path& data, const std::vector<PendingTakeBack>& list, std::string* error) {
    if (list.empty()) {
        if (const auto file = fs::findCaseBlind(data, kTakeBackName))
            return fs::removeFile(*file, error);
        return true;
    }
    std::string text;
    for (const PendingTakeBack& t : list)
        text += plainField(t.practice) + "\t" + plainField(t.run) + "\t" + std::to_string(t.invoice) + "\t" +
                std::to_string(t.batch) + (t.wentOut ? "\tunmarked" : "") + "\r\n";
    const std::filesystem::path file = fs::findCaseBlind(data, kTakeBackName).value_or(data / kTakeBackName);
    // Another workstation of the data folder may retry them (the folder gives its group).
    if (!fs::writeFile(file, text, true, error))
        return false;
    fs::syncFolder(data);
    return true;
}
}  // namespace

std::vector<PendingTakeBack> PendingTakeBacks(const std::filesystem::path& dataFolder) {
    std::vector<PendingTakeBack> out;
    for (const std::vector<std::string>& f : listLines(dataFolder, kTakeBackName)) {
        if (f.size() < 4 || f.size() > 5 || f[0].empty())
            continue;
        const auto invoice = wholeNumber(f[2]), batch = wholeNumber(f[3]);
        if (invoice && batch && *invoice <= INT32_MAX)
            out.push_back({f[0], f[1], static_cast<std::int32_t>(*invoice), *batch, f.size() == 5 && f[4] == "unmarked"});
    }
    return out;
}

bool KeepPendingTakeBacks(const std::filesystem::path& dataFolder, const std::string& practice,
                          const std::string& run, const RecordedClaims& claims, std::string* error, bool wentOut) {
    std::vector<PendingTakeBack> list;
    try {
        list = PendingTakeBacks(dataFolder);
    } catch (const std::exception& e) {
        // The list is not written over from what could not be read.
        if (error)
            *error = e.what();
        return false;
    }
    const std::size_t before = list.size();
    for (const auto& claim : claims) {
        const auto& [invoice, batch] = claim;
        const bool there = std::any_of(list.begin(), list.end(), [&](const PendingTakeBack& t) {
            return t.practice == practice && t.run == run && t.invoice == claim.first && t.batch == claim.second;
        });
        if (!there)
            list.push_back({practice, run, invoice, batch, wentOut});
    }
    return list.size() == before || writeTakeBacks(dataFolder, list, error);
}

std::vector<PendingTakeBack> RetryPendingTakeBacks(const common::SharedValues& shared, std::string* why) {
    const std::filesystem::path data = shared.DataFolder;
    const std::vector<PendingTakeBack> list = PendingTakeBacks(data);
    if (list.empty())
        return list;
    std::vector<PendingTakeBack> still;
    std::map<std::string, std::vector<PendingTakeBack>> byPractice;
    for (const PendingTakeBack& t : list)
        byPractice[t.practice].push_back(t);
    for (const auto& [key, takeBacks] : byPractice) {
        const std::optional<LeftOverPractice> practice = PracticeOfKey(shared, key);
        if (!practice) {
            if (why)
                *why = "the practice they were recorded in is not the one Quillmark is set up to reach";
            still.insert(still.end(), takeBacks.begin(), takeBacks.end());
            continue;
        }
        std::size_t done = 0;
        try {
            std::unique_ptr<apdb::Connection> connection = apdb::openConnection(practice->login);
            PracticeClaimKeys keys(*connection, shared.APTableType, practice->prefix, practice->login.dataFolder);
            for (; done < takeBacks.size(); ++done) {
                const PendingTakeBack& t = takeBacks[done];
                if (t.wentOut)
                    ForgoRecordedMark(*connection, keys, shared.APTableType, practice->prefix, t.invoice, t.batch,
                                      t.run);
                else
                    ReleaseRecordedClaim(*connection, keys, shared.APTableType, practice->prefix, t.invoice,
                                         t.batch, t.run);
            }
        } catch (const std::exception& e) {
            if (why)
                *why = e.what();
            still.insert(still.end(), takeBacks.begin() + static_cast<std::ptrdiff_t>(done), takeBacks.end());
        }
    }
    if (still.size() != list.size()) {
        std::string error;
        if (!writeTakeBacks(data, still, &error)) {
            // Not rewritten: the next start takes back again what is gone already, harmlessly.
            if (why)
                *why = error;
            return list;
        }
    }
    return still;
}

std::string PendingTakeBacksText(const std::vector<PendingTakeBack>& pending, const std::string& why) {
    std::string names;
    for (const PendingTakeBack& t : pending)
        names += "\r\n    invoice " + std::to_string(t.invoice) + " (batch " + std::to_string(t.batch) + ")";
    return "An interrupted claim run recorded these claims in AltaPoint's billing history, and their marks were "
           "not made; Quillmark could not take the records back (" +
           (why.empty() ? std::string("the practice could not be reached") : why) + "):" + names +
           "\r\n\r\nUntil they are taken back, Get Claims on every workstation asks before it sends these claims "
           "again. Quillmark tries again the next time it starts.";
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
        PracticeClaimKeys keys(*connection, shared);
        const std::string folder = DataFolderKey(data);
        for (const std::string& chart : charts) {
            std::optional<std::int32_t> invoice;
            try {
                invoice = InvoiceOf(chart);
            } catch (const std::exception&) {
            }
            if (!invoice)
                continue;
            const std::int64_t i = *invoice;
            // This data folder's claim of the batch is known by its key;
            // one an earlier build recorded, by its batch.
            const std::optional<bool> since = keys.claimedSince(*invoice, *number, folder + ".%");
            bool flagged = since.value_or(false);
            if (!flagged && countOf(connection->query({statements.billingMarkedSince, {i, *number, i, *number}})) > 0) {
                // A row of another batch since: an earlier build's (no key)
                // counts; another run's with a key was weighed above.
                flagged = !since;
                for (const auto& row : connection->query({statements.billingBatchesToday, {i}}).rows) {
                    const auto other = static_cast<std::int64_t>(db::asReal(row.at(0)));
                    flagged = flagged || (other != *number && !keys.keyed(*invoice, other));
                }
            }
            if (flagged)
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
