#include "batch/run_completion.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "batch/sent_marks.h"
#include "batch/unmarked_claims.h"
#include "batch/finished_claims.h"
#include "batch/practice_run.h"
#include "batch/batch_driver.h"
#include "batch/outbox.h"
#include "intake/finished_carriers.h"
#include "common/date_time.h"
#include "common/vbformat.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/tables/history_tables.h"
#include "common/tables/outbox_table.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/db/text_field.h"
#include "platform/fs/fs.h"

namespace qm::batch {

namespace fsys = std::filesystem;

namespace {

constexpr std::string_view kRunClaims = "HIST_TMP";
constexpr std::string_view kHistory = "HISTORY";
constexpr std::string_view kErrors = "ERRORS";
constexpr std::string_view kProductName = "Quillmark";

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A whole number written with digits only (blanks around it allowed).
std::optional<std::int64_t> digitsValue(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

[[noreturn]] void typeMismatch(const std::string& what) { throw NumberedError(13, "Type mismatch: " + what); }

bool tableThere(const fsys::path& folder, std::string_view table) {
    return db::Database(folder).tableExists(table);
}

std::string textOf(const db::Value& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

std::string todayText() { return common::FormatDate(common::DateTime::now(), "yyyymmdd"); }

}  // namespace

std::string InvoiceInUseText() {
    return "Error Updating Billing History: \r\n"
           "We were unable to update your AltaPoint data files, as one of the Invoices we wish to update is in use. "
           "You cannot have one of the Invoices we plan to mark open in the Transaction Entry Screen in AltaPoint "
           "for this procedure to work.\r\n"
           " You may exit the Transaction Entry Screen and hit <Retry>, or you may hit <Cancel> to continue WITHOUT "
           "MARKING THE CLAIMS.";
}

APMarkStatements MarkStatements(apdb::Dialect dialect, std::string_view apTableType, std::string_view prefix) {
    const bool pg = dialect == apdb::Dialect::PostgreSql;
    const std::string today = pg ? "CURRENT_DATE" : "Date()";
    const std::string no = pg ? "False" : "0";
    const std::string product = "'" + std::string(kProductName) + "'";
    const apdb::Version version = apdb::versionOf(apTableType);
    if (version == apdb::Version::AltaPoint7)
        return {"UPDATE billing SET pending = " + no + ", print_flag = 'N', flag1 = " + no + ", ins1_resub = " + no +
                    ", flag2 = " + no + ", flag3 = " + no + ", ins1_date = " + today +
                    ", ins1_stat = 'S' WHERE invoice = ?",
                "INSERT INTO billing_history (invoice, batch, method, date) VALUES (?, ?, " + product + ", " +
                    today + ")",
                "DELETE FROM billing_history WHERE invoice = ? AND batch = ? AND method = " + product +
                    " AND date = " + today,
                "SELECT count(*) AS n FROM billing_history WHERE invoice = ? AND batch = ? AND method = " + product,
                "SELECT batch FROM billing_history WHERE invoice = ? AND method = " + product + " AND date = " + today,
                "SELECT invoice FROM billing WHERE invoice = ? FOR UPDATE",
                "SELECT count(*) AS n FROM billing WHERE invoice = ? AND pending = " + no,
                "SELECT count(*) AS n FROM billing_history o WHERE o.invoice = ? AND o.batch <> ? AND o.method = " +
                    product + " AND o.date >= (SELECT min(m.date) FROM billing_history m WHERE m.invoice = ? AND "
                              "m.batch = ? AND m.method = " + product + ")",
                "DELETE FROM billing_history WHERE invoice = ? AND batch = ? AND method = " + product};
    if (!common::IsUsableTablePrefix(prefix))
        throw NumberedError(5, "Invalid procedure call or argument: '" + std::string(prefix) +
                                   "' is not an AltaPoint practice prefix.");
    const std::string p(prefix);
    APMarkStatements out;
    out.billingUpdate = "UPDATE " + p + "11 SET PENDING = 'N', PRINT_FLAG = 'N', FLAG1 = 0, INS1_RESUB = 0, "
                        "FLAG2 = 0, FLAG3 = 0, INS1_DATE = " + today + ", INS1_STAT = 'S' WHERE INVOICE = ?";
    const std::string takeBack = "DELETE FROM " + p + "24 WHERE INVOICE = ? AND BATCH = ? AND DATE = " + today;
    const std::string recorded = "SELECT count(*) AS n FROM " + p + "24 WHERE INVOICE = ? AND BATCH = ?";
    out.billingMarked = "SELECT count(*) AS n FROM " + p + "11 WHERE INVOICE = ? AND PENDING = 'N'";
    const auto since = [&](const std::function<std::string(const std::string&)>& ours) {
        return "SELECT count(*) AS n FROM " + p + "24 o WHERE o.INVOICE = ? AND o.BATCH <> ?" + ours("o") +
               " AND o.DATE >= (SELECT min(m.DATE) FROM " + p + "24 m WHERE m.INVOICE = ? AND m.BATCH = ?" +
               ours("m") + ")";
    };
    if (version == apdb::Version::AltaPoint5) {
        out.billingHistory = "INSERT INTO " + p + "24 (INVOICE, BATCH, METHOD, DATE) VALUES (?, ?, " + product +
                             ", " + today + ")";
        out.billingTakeBack = takeBack + " AND METHOD = " + product;
        out.billingRecorded = recorded + " AND METHOD = " + product;
        out.billingBatchesToday =
            "SELECT BATCH FROM " + p + "24 WHERE INVOICE = ? AND METHOD = " + product + " AND DATE = " + today;
        out.billingMarkedSince = since([&](const std::string& t) { return " AND " + t + ".METHOD = " + product; });
        out.billingRelease = "DELETE FROM " + p + "24 WHERE INVOICE = ? AND BATCH = ? AND METHOD = " + product;
    } else {
        out.billingHistory = "INSERT INTO " + p + "24 (INVOICE, BATCH, RPT_CODE, METHOD, DATE, NOTES) VALUES (?, ?, " +
                             product + ", 'I', " + today + ", 'Billed Electronically via " +
                             std::string(kProductName) + "')";
        out.billingTakeBack = takeBack + " AND RPT_CODE = " + product + " AND METHOD = 'I'";
        out.billingRecorded = recorded + " AND RPT_CODE = " + product + " AND METHOD = 'I'";
        out.billingBatchesToday = "SELECT BATCH FROM " + p + "24 WHERE INVOICE = ? AND RPT_CODE = " + product +
                                  " AND METHOD = 'I' AND DATE = " + today;
        out.billingMarkedSince = since([&](const std::string& t) {
            return " AND " + t + ".RPT_CODE = " + product + " AND " + t + ".METHOD = 'I'";
        });
        out.billingRelease =
            "DELETE FROM " + p + "24 WHERE INVOICE = ? AND BATCH = ? AND RPT_CODE = " + product + " AND METHOD = 'I'";
    }
    return out;
}

std::optional<std::int32_t> InvoiceOf(std::string_view chartNo) {
    // Account codes may hold "-": the invoice follows the last one.
    const auto dash = chartNo.rfind('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = chartNo.substr(dash + 1);
    const auto value = digitsValue(text);
    if (!value)
        typeMismatch("the invoice number '" + std::string(text) + "' of chart number '" + std::string(chartNo) +
                     "' is not a whole number");
    if (*value > std::numeric_limits<std::int32_t>::max())
        throw NumberedError(6, "Overflow: the invoice number '" + std::string(text) + "' is too large");
    return static_cast<std::int32_t>(*value);
}

std::int64_t BatchNumberOf(std::string_view batch) {
    const auto value = digitsValue(batch);
    if (!value)
        typeMismatch("the batch number '" + std::string(batch) + "' is not a whole number");
    return *value;
}

const std::vector<std::string>& HistoryColumns() {
    static const std::vector<std::string> columns = {
        "CARRIER", "CHARTNO",  "LNAME",    "FNAME",    "MINIT",     "DOS1",      "DOS2",      "PROCMOD",
        "CHARGE",  "DXCODE1",  "DXCODE2",  "DXCODE3",  "DXCODE4",   "PROVIDER",  "PROV_ID",   "REF_LNAME",
        "DATE_CREA", "DATE_SENT", "BATCH", "ELEXFXD",  "DATE_PD",   "AMT_PD"};
    return columns;
}

std::string HistoryAppendSql(const std::vector<dbf::FieldDef>& historyFields, std::string_view where) {
    const auto widthOf = [&](const std::string& column) -> int {
        for (const dbf::FieldDef& f : historyFields) {
            if (f.type == dbf::FieldType::Character && ascii::equalsCaseBlind(f.name, column))
                return f.length;
        }
        return 0;  // not text, or not in the table (the INSERT then names a missing field)
    };
    std::string names, values;
    for (const std::string& column : HistoryColumns()) {
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += column;
        const int width = widthOf(column);
        values += width > 0 ? "Left(HIST_TMP." + column + ", " + std::to_string(width) + ")" : "HIST_TMP." + column;
    }
    std::string sql = "INSERT INTO HISTORY (" + names + ") SELECT " + values + " FROM HIST_TMP";
    if (!where.empty())
        sql += " WHERE " + std::string(where);
    return sql;
}

namespace {

// The same kind of field: both text, both dates, or both numbers with
// decimals.
bool sameKind(const dbf::FieldDef& a, const dbf::FieldDef& b) {
    const auto number = [](dbf::FieldType t) { return t == dbf::FieldType::Numeric || t == dbf::FieldType::Float; };
    if (a.type == dbf::FieldType::Character || a.type == dbf::FieldType::Date) return a.type == b.type;
    return number(a.type) && number(b.type) && a.decimals > 0 && b.decimals > 0;
}

// The whole append as a copy of records, each HISTORY column taking HIST_TMP's
// value as the statement reads and writes it (a text cut to its HISTORY
// width). Every record is made before the first is written, so a value that
// HISTORY cannot hold leaves it as it was. False, with nothing written, when
// a history column is missing from either table or is of another kind in
// each: the statement does the append then.
bool copyRunClaimsToHistory(const db::Database& db) {
    const dbf::Table source = dbf::Table::open(db.tablePath(kRunClaims), dbf::Table::Mode::ReadOnly);
    const fsys::path historyPath = db.tablePath(kHistory);
    dbf::Table history = dbf::Table::open(historyPath, dbf::Table::Mode::ReadWrite);
    const std::string historyName = historyPath.stem().string();  // as the statement names it in an error
    struct Column {
        int from = 0, to = 0;
        std::size_t at = 0;
        std::size_t toAt = 0;  // where the HISTORY field starts in its record
    };
    std::vector<Column> columns;
    for (const std::string& name : HistoryColumns()) {
        const int from = source.fieldIndex(name), to = history.fieldIndex(name);
        if (from < 0 || to < 0) return false;
        const dbf::FieldDef& f = source.fields()[static_cast<std::size_t>(from)];
        if (!sameKind(f, history.fields()[static_cast<std::size_t>(to)])) return false;
        columns.push_back({from, to, static_cast<std::size_t>(source.fieldOffset(from)),
                           static_cast<std::size_t>(history.fieldOffset(to))});
    }

    const std::size_t length = static_cast<std::size_t>(source.recordLength());
    constexpr std::uint32_t kPerRead = 256;
    std::vector<char> block(length * kPerRead);
    std::string records;  // the HISTORY records, one after the other
    const std::size_t historyLength = static_cast<std::size_t>(history.recordLength());
    records.reserve(static_cast<std::size_t>(source.recordCount()) * historyLength);
    // Each record starts blank (as Null values encode); the other columns
    // are converted first and encoded in HISTORY's field order, as a record
    // of values encodes, and the text columns are laid in as their text cut
    // to the HISTORY width, then blanks, as a text value encodes.
    std::vector<Column> others;
    for (const Column& c : columns)
        if (source.fields()[static_cast<std::size_t>(c.from)].type != dbf::FieldType::Character) others.push_back(c);
    std::vector<std::size_t> encodeOrder(others.size());
    for (std::size_t i = 0; i < others.size(); ++i) encodeOrder[i] = i;
    std::sort(encodeOrder.begin(), encodeOrder.end(),
              [&](std::size_t a, std::size_t b) { return others[a].to < others[b].to; });
    std::vector<dbf::Value> values(others.size());
    for (std::uint32_t first = 0;; first += kPerRead) {
        const std::size_t got = source.readRecords(first, kPerRead, block.data(), block.size());
        for (std::size_t r = 0; r < got; ++r) {
            const std::string_view record(block.data() + r * length, length);
            if (record[0] == '*') continue;
            for (std::size_t i = 0; i < others.size(); ++i) {
                const Column& c = others[i];
                const dbf::FieldDef& from = source.fields()[static_cast<std::size_t>(c.from)];
                const dbf::FieldDef& to = history.fields()[static_cast<std::size_t>(c.to)];
                values[i] = db::toField(to, db::fromField(from, source.decodeField(record, c.from)), historyName);
            }
            const std::size_t at = records.size();
            records.append(historyLength, ' ');
            char* image = records.data() + at;
            try {
                for (const std::size_t i : encodeOrder) history.encodeFieldInto(others[i].to, values[i], image);
            } catch (const dbf::DbfError& e) {
                throw db::fromDbfError(e, historyName);  // as the statement reports it
            }
            for (const Column& c : columns) {
                const dbf::FieldDef& from = source.fields()[static_cast<std::size_t>(c.from)];
                if (from.type != dbf::FieldType::Character) continue;
                const std::size_t width = static_cast<std::size_t>(history.fields()[static_cast<std::size_t>(c.to)].length);
                const std::string_view text =
                    db::detail::storedText(record.data() + c.at, from.length).substr(0, width);
                std::memcpy(image + c.toAt, text.data(), text.size());
                std::memset(image + c.toAt + text.size(), ' ', width - text.size());
            }
        }
        if (got < kPerRead) break;
    }

    try {
        dbf::HeldWrites<dbf::Table> held(history);
        dbf::Table::Appender appender(history);
        for (std::size_t at = 0; at < records.size(); at += historyLength)
            appender.appendRaw(std::string_view(records).substr(at, historyLength));
        appender.flush();
    } catch (const dbf::DbfError& e) {
        throw db::fromDbfError(e, historyName);
    }
    return true;
}

}  // namespace

void AppendRunClaimsToHistory(const fsys::path& data, std::string_view where) {
    if (!tableThere(data, kHistory))
        common::tables::CreateHistoryTable(data);
    db::Database db(data);
    if (where.empty() && copyRunClaimsToHistory(db))
        return;
    try {
        db.exec(HistoryAppendSql(db.fields(kHistory), where));
    } catch (const db::DbError& e) {
        if (e.kind() != db::ErrorKind::InsertFieldMissing)
            throw;
        // An older HISTORY without BATCH: bring it up to date and append again.
        common::tables::UpdateHxStructure(data);
        db::Database again(data);
        again.exec(HistoryAppendSql(again.fields(kHistory), where));
    }
}

namespace {

// The finished files of a left-over run table that the stored out-box does
// not list (the run ended between finishing a file and storing the out-box)
// are added to it from what is on disk, so they are offered for sending like
// any other. A file no longer there is not listed.
void storeFinishedFiles(const fsys::path& data, const std::string& wentOut) {
    db::Database db(data);
    const db::RowSet files = db.queryAll(
        "SELECT Trim(ELEXFXD) AS NAME, Trim(CAR_PATH) AS FOLDER, Trim(BATCH) AS NUMBER, Trim(CAR_ABBR) AS ABBR, "
        "Max(CARRIER) AS PAYER, Count(*) AS CLAIMS, Sum(Coalesce(CHARGE, 0)) AS AMOUNT FROM HIST_TMP WHERE " +
        wentOut + " GROUP BY Trim(ELEXFXD), Trim(CAR_PATH), Trim(BATCH), Trim(CAR_ABBR)");
    for (std::size_t r = 0; r < files.rows.size(); ++r) {
        const std::string name = textOf(files.at(r, "NAME")), folder = textOf(files.at(r, "FOLDER"));
        if (name.empty() || folder.empty())
            continue;
        const auto file = fs::findCaseBlind(folder, name);
        if (!file)
            continue;
        if (!db.tableExists("STATUS"))
            common::tables::OutBoxCreateStatusTable(data);
        const std::string abbr = textOf(files.at(r, "ABBR"));
        const auto listed = db.queryAll(
            "SELECT Count(*) FROM STATUS WHERE length(FILE) > ? AND substr(FILE, -?) = ?",
            {static_cast<std::int64_t>(name.size()), static_cast<std::int64_t>(name.size() + 1), "/" + name});
        if (std::get<std::int64_t>(listed.rows.at(0).at(0)) > 0)
            continue;
        const db::Value& amount = files.at(r, "AMOUNT");
        const db::Value& claims = files.at(r, "CLAIMS");
        // The payer as the run lists it: the carrier's name in the carrier
        // list (the claims' own payer name where the carrier is not listed).
        std::string payer = textOf(files.at(r, "PAYER"));
        if (db.tableExists("CARRIER")) {
            const db::RowSet listed = db.queryAll("SELECT CAR_NAME FROM CARRIER WHERE CAR_ABBR = ?", {abbr});
            if (!listed.rows.empty() && !textOf(listed.at(0, "CAR_NAME")).empty())
                payer = textOf(listed.at(0, "CAR_NAME"));
        }
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {file->string(), abbr, payer, textOf(files.at(r, "NUMBER")), std::string(kStatusReadyToSend),
                 claims, amount});
    }
}

// The claim files the AltaPoint claim generator wrote for carriers whose
// claims the run never finished (it ended before their check): those claims
// stay pending in the practice and the next selection takes them up again,
// so the generator's copy, which the earlier-file list would offer, goes
// with them. A file is the generator's by its envelope: the generator's
// placeholder sender and the carrier's batch number as the interchange
// control number; a carrier with a claim excluded or finished keeps its file,
// as a run that ended normally does.
void removeUnfinishedGeneratedFiles(const fsys::path& data, std::vector<fsys::path>* removed) {
    // One pass over the table: each batch's folder and carrier, and whether a
    // claim of it was excluded or finished.
    struct Batch {
        std::string folder, abbr;
        bool kept = false;
    };
    std::map<std::int64_t, Batch> batches;
    const db::RowSet rows = db::Database(data).queryAll(
        "SELECT Trim(CAR_PATH) AS FOLDER, Trim(CAR_ABBR) AS ABBR, Trim(BATCH) AS NUMBER, Coalesce(EXCLUDED, 0) <> 0 OR "
        "Trim(Coalesce(ELEXFXD, '')) <> '' AS KEPT FROM HIST_TMP");
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto number = digitsValue(textOf(rows.at(r, "NUMBER")));
        if (!number)
            continue;
        Batch& batch = batches[*number];
        if (batch.folder.empty()) {
            batch.folder = textOf(rows.at(r, "FOLDER"));
            batch.abbr = textOf(rows.at(r, "ABBR"));
        }
        const db::Value& kept = rows.at(r, "KEPT");
        if (const auto* n = std::get_if<std::int64_t>(&kept); !n || *n != 0)
            batch.kept = true;
    }
    for (const auto& [number, batch] : batches) {
        const std::string& folder = batch.folder;
        const std::string& abbr = batch.abbr;
        if (batch.kept || folder.empty() || abbr.empty() || abbr.find_first_of("*?/") != std::string::npos)
            continue;
        const std::string control = common::RJZF(std::to_string(number), 9);
        for (const fs::Entry& file : fs::list(folder, abbr + "??????.U??")) {
            if (file.isLink || file.isFolder)
                continue;
            std::string head(120, '\0');
            {
                std::ifstream in(file.path, std::ios::binary);
                in.read(head.data(), static_cast<std::streamsize>(head.size()));
                head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            }
            if (head.size() < 106 || head.compare(0, 3, "ISA") != 0)
                continue;
            std::vector<std::string> elements;
            std::size_t from = 0;
            for (std::size_t at; elements.size() < 14 && (at = head.find(head[3], from)) != std::string::npos;
                 from = at + 1)
                elements.push_back(head.substr(from, at - from));
            if (elements.size() < 14 || trimBlanks(elements[6]) != "OSTREVAN" || elements[13] != control)
                continue;
            if (fs::removeFile(file.path) && removed)
                removed->push_back(file.path);
        }
    }
}

}  // namespace

namespace {

constexpr const char* kMarksAnswerName = ".HIST_TMP.marks";

// The billing-history rows the left-over run recorded as its files were
// finished go (whatever their date), then their list. A row already gone is
// no failure: a take-back killed half-way is finished so.
void takeBackLeftOverRecorded(const common::SharedValues& shared, const LeftOverPractice& practice,
                              apdb::Connection* connection) {
    const fsys::path data = shared.DataFolder;
    const RecordedClaims recorded = RunRecordedClaims(data);
    if (!recorded.empty()) {
        try {
            std::unique_ptr<apdb::Connection> own;
            if (!connection) {
                own = apdb::openConnection(practice.login);
                connection = own.get();
            }
            PracticeClaimKeys keys(*connection, shared.APTableType, practice.prefix, practice.login.dataFolder);
            const std::string run = RunKey(data);
            // A claim that went out unmarked stays claimed (its key stays);
            // one whose file never took its name was not sent, and goes.
            const RecordedClaims unfinished = UnfinishedRecordedClaims(data);
            for (const auto& [invoice, batch] : recorded) {
                if (unfinished.count({invoice, batch}))
                    ReleaseRecordedClaim(*connection, keys, shared.APTableType, practice.prefix, invoice, batch, run);
                else
                    ForgoRecordedMark(*connection, keys, shared.APTableType, practice.prefix, invoice, batch, run);
            }
        } catch (const std::exception&) {
            // The practice cannot be reached or written now: the rows stay,
            // and still claim the claims against other workstations; the
            // take-backs are kept for the next start to try again.
            RecordedClaims unfinished, wentOut;
            try {
                unfinished = UnfinishedRecordedClaims(data);
            } catch (const std::exception&) {
            }
            for (const auto& pair : recorded)
                if (!unfinished.count(pair))
                    wentOut.insert(pair);
            const std::string key = RunPractice(data).value_or(std::string());
            if (!KeepPendingTakeBacks(data, key, RunKey(data), unfinished) ||
                !KeepPendingTakeBacks(data, key, RunKey(data), wentOut, nullptr, true))
                return;
        }
    }
    ForgetRunRecordedClaims(data);
}

// The finished, not excluded claims of the data folder's claim table.
bool claimsWentOut(const fsys::path& data) {
    const db::RowSet rows = db::Database(data).queryAll(
        "SELECT Count(*) FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> ''");
    return db::asReal(rows.rows.at(0).at(0)) > 0;
}

}  // namespace

void KeepRunMarksAnswer(const fsys::path& data, bool mark) {
    std::string error;
    const fsys::path file = fs::findCaseBlind(data, kMarksAnswerName).value_or(data / kMarksAnswerName);
    // Another workstation of the data folder may settle the table (the folder gives its group).
    if (!fs::replaceFile(file, mark ? "yes\r\n" : "no\r\n", 0660, &error))
        throw std::runtime_error("The answer to the marks of the run's claim table (" + std::string(kMarksAnswerName) +
                                 ") cannot be written: " + error);
}

std::optional<bool> RunMarksAnswer(const fsys::path& data) {
    const auto file = fs::findCaseBlind(data, kMarksAnswerName);
    if (!file)
        return std::nullopt;
    const std::string text(trimBlanks(fs::readFile(*file).value_or("")));
    std::string_view word = text;
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r'))
        word.remove_suffix(1);
    if (word == "yes")
        return true;
    if (word == "no")
        return false;
    return std::nullopt;
}

void ForgetRunMarksAnswer(const fsys::path& data) {
    if (const auto file = fs::findCaseBlind(data, kMarksAnswerName))
        fs::removeFile(*file);
}

std::set<std::pair<std::int32_t, std::int64_t>> SettleLeftOverMarks(const common::SharedValues& shared,
                                                                    reg::Store* settings, APMarkQuestion* question,
                                                                    apdb::Connection* connection) {
    const fsys::path data = shared.DataFolder;
    if (!shared.IsAltaPoint || data.empty() || !tableThere(data, kRunClaims))
        return {};
    const std::optional<LeftOverPractice> practice = LeftOverRunPractice(shared);
    if (!practice)
        return {};
    // Claims recorded as a file was about to take its name, which it never
    // took, were not sent: let go whatever the answer (none is asked when no
    // claim went out).
    try {
        ReleaseUnfinishedRecordedClaims(shared, &practice->login, practice->prefix, connection);
    } catch (const std::exception&) {
        // The practice cannot be reached now: the rows keep the claims
        // claimed, and another run asks before it sends them; the next
        // start tries again.
        try {
            KeepPendingTakeBacks(data, RunPractice(data).value_or(std::string()), RunKey(data),
                                 UnfinishedRecordedClaims(data));
        } catch (const std::exception&) {
        }
    }
    std::optional<bool> mark = RunMarksAnswer(data);
    if (!mark) {
        const std::int32_t setting =
            settings ? common::RegistryRoutines::at(*settings, common::kApplicationSettings)
                           .getNumber(kMarkSetting, kMarkAsk)
                     : kMarkAsk;
        if (setting == kMarkAlways) {
            mark = true;
        } else if (setting == kMarkAsk) {
            // The run ended before its user answered: the same question,
            // when a claim went out to be marked.
            if (!question || !claimsWentOut(data))
                return {};
            mark = digitsValue(question->ask()) == std::int64_t{1};
        } else {
            mark = false;
        }
        try {
            KeepRunMarksAnswer(data, *mark);
        } catch (const std::exception&) {
            // Not kept: a kill from here decides again, by the setting or
            // the question; it never marks against an answer.
        }
    }
    if (*mark)
        return CompleteLeftOverMarks(shared, nullptr, connection);
    takeBackLeftOverRecorded(shared, *practice, connection);
    return {};
}

void SettleLeftOverRunClaims(const fsys::path& data, std::vector<fsys::path>* removed,
                             const std::set<std::pair<std::int32_t, std::int64_t>>& marked) {
    if (!tableThere(data, kRunClaims))
        return;
    constexpr const char* kWentOut = "Coalesce(HIST_TMP.EXCLUDED, 0) = 0 AND Trim(Coalesce(HIST_TMP.ELEXFXD, '')) <> ''";
    storeFinishedFiles(data, kWentOut);
    // Their run ended before its marks: they went out but may not be marked
    // billed, and the claim generator asks before sending them again.
    // They are listed under the practice the table was made for; a table of
    // a run outside AltaPoint mode had no marks to make, and one kept
    // without its practice (an older run) stands for every practice.
    // Claims whose marks the user refused are listed too, as the run that
    // took them back lists them.
    const std::optional<std::string> practice = RunPractice(data);
    if (practice != kNoPractice) {
        const db::RowSet wentOut =
            db::Database(data).queryAll(std::string("SELECT CHARTNO, BATCH FROM HIST_TMP WHERE ") + kWentOut);
        std::vector<UnmarkedClaim> unmarked;
        for (std::size_t r = 0; r < wentOut.rows.size(); ++r) {
            const std::string chart = textOf(wentOut.at(r, "CHARTNO")), batch = textOf(wentOut.at(r, "BATCH"));
            const auto invoice = UnmarkedInvoiceOf(chart);
            const auto number = digitsValue(batch);
            if (invoice && number && marked.count({*invoice, *number}))
                continue;  // its marks were completed
            unmarked.push_back({practice.value_or(std::string()), chart, batch, todayText()});
        }
        ListUnmarkedClaims(data, unmarked);
    }
    // A run that ended between its history append and the table's removal
    // left claims the history holds already: a finished file's claims are
    // appended in one statement, so a file whose claims are there is whole.
    std::string notYetInHistory = kWentOut;
    if (tableThere(data, kHistory) && common::tables::tableHasColumn(data, "History.dbf", "BATCH") &&
        common::tables::tableHasColumn(data, "History.dbf", "ELEXFXD"))
        notYetInHistory += " AND NOT EXISTS (SELECT 1 FROM HISTORY WHERE Trim(HISTORY.ELEXFXD) = Trim(HIST_TMP.ELEXFXD)"
                           " AND Trim(Coalesce(HISTORY.BATCH, '')) = Trim(Coalesce(HIST_TMP.BATCH, '')))";
    std::vector<std::string> files;
    for (const auto& row : db::Database(data)
                               .queryAll(std::string("SELECT DISTINCT Trim(ELEXFXD) FROM HIST_TMP WHERE ") + kWentOut)
                               .rows)
        files.push_back(textOf(row.at(0)));
    AppendRunClaimsToHistory(data, notYetInHistory);
    // A file sent from the out-box before its claims came into the history
    // (the run ended first): their rows take the send's date.
    {
        db::Database db(data);
        stampHistoryOfSentFiles(db, files);
    }
    if (practice && practice != kNoPractice)
        removeUnfinishedGeneratedFiles(data, removed);
    db::Database(data).dropTable(kRunClaims);
    ForgetRunPractice(data);
}

std::string InterruptedRunMarksText(const fsys::path& data) {
    std::map<std::string, std::string> files;  // finished file: its claims
    try {
        const db::RowSet rows = db::Database(data).queryAll(
            "SELECT Trim(ELEXFXD) AS F, Trim(CHARTNO) AS C, Trim(BATCH) AS B FROM HIST_TMP WHERE "
            "Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> '' ORDER BY 1, 2");
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            std::string& claims = files[textOf(rows.at(r, "F")) + " (batch " + textOf(rows.at(r, "B")) + ")"];
            claims += (claims.empty() ? "" : ", ") + textOf(rows.at(r, "C"));
        }
    } catch (const std::exception&) {
    }
    std::string text =
        "A claim run of this data folder was interrupted (Quillmark was closed, the computer stopped, or the "
        "practice's server went away) before its claims were marked billed in AltaPoint. Its finished claim files "
        "wait in the out-box:";
    for (const auto& [file, claims] : files)
        text += "\r\n    " + file + ": " + claims;
    return text + "\r\n\r\n" + kAPMarkText;
}

std::vector<std::pair<std::string, std::int64_t>> LeftOverFinishedClaims(const fsys::path& data) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    db::Database db(data);
    if (!db.tableExists(kRunClaims))
        return out;
    const db::RowSet rows = db.queryAll(
        "SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> ''");
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string number(trimBlanks(textOf(rows.at(r, "BATCH"))));
        if (number.empty() || number.size() > 18 || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        out.emplace_back(std::string(trimBlanks(textOf(rows.at(r, "CHARTNO")))), std::stoll(number));
    }
    return out;
}

std::string FinishedMarksNames(const std::vector<std::pair<std::string, std::int64_t>>& leftOver,
                               const std::set<std::pair<std::int32_t, std::int64_t>>& marked) {
    std::string names;
    std::set<std::pair<std::int32_t, std::int64_t>> named;
    for (const auto& [chart, number] : leftOver) {
        const auto invoice = UnmarkedInvoiceOf(chart);
        if (!invoice || !marked.count({*invoice, number}) || !named.insert({*invoice, number}).second)
            continue;
        names += "\r\n" + chart + " (batch " + std::to_string(number) + ")";
    }
    for (const auto& [invoice, number] : marked)
        if (!named.count({invoice, number}))
            names += "\r\nInvoice " + std::to_string(invoice) + " (batch " + std::to_string(number) + ")";
    return names;
}

std::string InterruptedMarksFinishedText(const std::string& names) {
    return "Quillmark finished the marks of a claim run that was interrupted before it made them: these claims of "
           "its claim files are now marked billed in AltaPoint:" +
           names + "\r\n\r\nTheir claim files are in the out-box.";
}

std::string InterruptedRunMarkQuestion::ask() {
    return prompter_.messageBox(InterruptedRunMarksText(dataFolder_), kAPMarkCaption, dlg::Buttons::YesNo,
                                dlg::Icon::Question) == dlg::UserReply::Yes
               ? "1"
               : "0";
}

std::int32_t HighestRunClaimNumber(const fsys::path& data) {
    db::Database db(data);
    if (!db.tableExists(kRunClaims))
        return 0;
    const auto rows = db.queryAll("SELECT Coalesce(Max(UCN), 0) FROM HIST_TMP");
    const auto& v = rows.rows.at(0).at(0);
    if (const auto* whole = std::get_if<std::int64_t>(&v))
        return static_cast<std::int32_t>(*whole);
    if (const auto* number = std::get_if<double>(&v))
        return static_cast<std::int32_t>(*number);
    return 0;
}

void RunCompletion::run() {
    common::SharedValues& s = ports_.shared;
    const fsys::path data = s.DataFolder;

    // 1. Excluded claims and the count.
    bool claims = false;
    guard_.step(400, [&] { claims = tableThere(data, kRunClaims); });
    if (claims) {
        std::int64_t count = -1;
        guard_.step(410, [&] { db::Database(data).exec("DELETE FROM HIST_TMP WHERE HIST_TMP.EXCLUDED = 1"); });
        // In AltaPoint mode a claim whose carrier file was never finished
        // (no finished-file name stamped) was not sent: it stays pending in
        // the practice and is neither marked billed nor kept in the history.
        if (s.IsAltaPoint)
            guard_.step(415, [&] {
                db::Database(data).exec("DELETE FROM HIST_TMP WHERE Trim(Coalesce(HIST_TMP.ELEXFXD, '')) = ''");
            });
        guard_.step(420, [&] {
            const auto rows = db::Database(data).queryAll("SELECT Count(HIST_TMP.UCN) AS CountOfUCN FROM HIST_TMP");
            count = std::get<std::int64_t>(rows.rows.at(0).at(0));
        });
        if (count == 0)
            guard_.step(430, [&] {
                db::Database(data).dropTable(kRunClaims);
                ForgetRunPractice(data);
                if (s.IsAltaPoint)
                    intake::ForgetFinishedCarriers(GeneratedRunWorkingCopy(data));
            });
        else if (count > 0 && s.IsAltaPoint)
            markInvoices();
    }
    if (guard_.aborted())
        return;

    // 3. The run reports.
    guard_.step(500, [&] { ports_.reports.ShowReports(); });

    // 4. The run's AltaPoint connection.
    if (s.IsAltaPoint)
        guard_.step(510, [&] {
            if (connection_)
                connection_->close();
            connection_.reset();
        });

    // 5. History.
    guard_.step(520, [&] { claims = tableThere(data, kRunClaims); });
    if (claims)
        appendToHistory();
    if (guard_.aborted())
        return;

    // 6. The run's error log.
    guard_.step(600, [&] {
        db::Database db(data);
        if (db.tableExists(kErrors))
            db.dropTable(kErrors);
    });

    // 7. The out-box hand-over.
    guard_.step(610, [&] {
        if (ports_.outbox.rowCount() > 0)
            ports_.outbox.slideIntoView();
        else
            ports_.outbox.unload();
    });

    // 8. The run is over.
    guard_.step(620, [&] { ports_.progress.unloadWindow(); });
}

// 2. AltaPoint billing marks.
void RunCompletion::markInvoices() {
    const common::SharedValues& s = ports_.shared;
    if (s.APPracticePrefix.empty() && s.APTableType != "postgres")
        return;
    // The marks are made only while the run still holds the practice:
    // another workstation may have taken it and marked these invoices.
    std::string lost;
    guard_.step(435, [&] { holdTakenAgain(lost); });
    if (guard_.aborted())
        return;
    if (!lost.empty()) {
        marksNotMade(lost);
        return;
    }
    std::int32_t setting = kMarkAsk;
    guard_.step(440, [&] {
        setting = common::RegistryRoutines::at(ports_.settings, common::kApplicationSettings)
                      .getNumber(kMarkSetting, kMarkAsk);
    });
    if (guard_.aborted())
        return;
    // Claims recorded as a carrier's file was about to take its name, which
    // it never took, were not sent: they are let go before the marks.
    if (!guard_.step(442, [&] {
            if (!connection_ && reopen_)
                connection_ = reopen_();
            ReleaseUnfinishedRecordedClaims(s, nullptr, s.APPracticePrefix, connection_.get());
        }) &&
        guard_.aborted())
        return;
    if (setting == kMarkAlways) {
        markEach(true);
        return;
    }
    if (setting == kMarkAsk) {
        std::string tag;
        guard_.step(450, [&] { tag = ports_.markQuestion.ask(); });
        ports_.prompter.processEvents();
        std::int64_t answer = 0;
        guard_.step(460, [&] {
            const auto value = digitsValue(tag);
            if (!value)
                typeMismatch("the answer '" + tag + "' is not a number");
            answer = *value;
        });
        if (guard_.aborted())
            return;
        // The answer is on disk before the marks or their take-back start:
        // a run killed in them is finished as the user answered.
        guard_.step(462, [&] { KeepRunMarksAnswer(fsys::path(s.DataFolder), answer == 1); });
        if (guard_.aborted())
            return;
        if (answer == 1) {
            markEach(false);
            return;
        }
    }
    // The claims are not to be marked: what the run recorded of them in the
    // practice as their files were finished goes too. They went out
    // unmarked all the same: listed, so that the claim generator asks
    // before it writes one of them into another file.
    takeBackRecorded();
    guard_.step(468, [&] { ListUnmarkedClaims(fsys::path(s.DataFolder), finishedClaims(s)); });
}

// The claims of the run's finished files, to be listed as not marked.
std::vector<UnmarkedClaim> RunCompletion::finishedClaims(const common::SharedValues& s) {
    std::vector<UnmarkedClaim> out;
    const db::RowSet rows =
        db::Database(fsys::path(s.DataFolder))
            .queryAll("SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND "
                      "Trim(Coalesce(ELEXFXD, '')) <> ''");
    const std::string practice = PracticeKey(s);
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        out.push_back({practice, textOf(rows.at(r, "CHARTNO")), textOf(rows.at(r, "BATCH")), todayText()});
    return out;
}

void RunCompletion::marksNotMade(const std::string& why) {
    std::vector<UnmarkedClaim> unmarked;
    std::string names;
    try {
        const db::RowSet rows = db::Database(fsys::path(ports_.shared.DataFolder))
                                    .queryAll("SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Trim(Coalesce(ELEXFXD, '')) <> ''");
        const std::string practice = PracticeKey(ports_.shared);
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const std::string chartNo = textOf(rows.at(r, "CHARTNO")), batch = textOf(rows.at(r, "BATCH"));
            unmarked.push_back({practice, chartNo, batch, todayText()});
            names += "\r\n" + std::string(trimBlanks(chartNo)) + " (batch " + std::string(trimBlanks(batch)) + ")";
        }
        ListUnmarkedClaims(fsys::path(ports_.shared.DataFolder), unmarked);
    } catch (const std::exception& e) {
        names += std::string("\r\n\r\n") + e.what();
    }
    ports_.prompter.messageBox(why + "\r\n\r\nThese claims were not marked billed in AltaPoint:" + names,
                               std::string(kProductName), dlg::Buttons::OKOnly, dlg::Icon::Critical);
}

void RunCompletion::takeBackRecorded() {
    const fsys::path data = ports_.shared.DataFolder;
    const RecordedClaims recorded = RunRecordedClaims(data);
    if (recorded.empty())
        return;
    // Not to be marked (the setting, or the answer kept already): so a run
    // killed in the take-back is finished, not marked, by the next settling.
    if (RunMarksAnswer(data) != false && !guard_.step(464, [&] { KeepRunMarksAnswer(data, false); }) &&
        guard_.aborted())
        return;
    // Only this run's rows go: another run (another data folder numbers its
    // batches alike) may keep the same invoice and batch.
    const std::string run = RunKey(data);
    PracticeClaimKeys* claimKeys = nullptr;
    if (!guard_.step(465, [&] { claimKeys = &keys(); }))
        return;
    // The claims went out unmarked: each stays claimed (its key stays)
    // against every workstation and data folder; only its billing-history
    // row goes. A claim whose file never took its name was not sent: it goes.
    RecordedClaims unfinished;
    if (!guard_.step(465, [&] { unfinished = UnfinishedRecordedClaims(data); }))
        return;
    for (const auto& claim : recorded) {
        if (!guard_.step(466, [&] {
                if (unfinished.count(claim))
                    ReleaseRecordedClaim(*connection_, *claimKeys, ports_.shared.APTableType,
                                         ports_.shared.APPracticePrefix, claim.first, claim.second, run);
                else
                    ForgoRecordedMark(*connection_, *claimKeys, ports_.shared.APTableType,
                                      ports_.shared.APPracticePrefix, claim.first, claim.second, run);
            }) &&
            guard_.aborted())
            return;
    }
    ForgetRunRecordedClaims(data);
}

PracticeClaimKeys& RunCompletion::keys() {
    if (!connection_ && reopen_)
        connection_ = reopen_();
    if (!connection_)
        throw apdb::ApdbError(apdb::ErrorKind::Failed, 3704,
                              "Operation is not allowed when the object is closed: there is no AltaPoint connection.");
    if (!keys_ || keysConnection_ != connection_.get()) {
        keys_ = std::make_shared<PracticeClaimKeys>(*connection_, ports_.shared);
        keysConnection_ = connection_.get();
    }
    return *keys_;
}

void RunCompletion::markEach(bool inUseHandling) {
    // The claims recorded in the practice as their files were finished are
    // this run's own.
    for (const auto& pair : RunRecordedClaims(fsys::path(ports_.shared.DataFolder)))
        recordedHere_.insert(pair);
    runKey_ = RunKey(fsys::path(ports_.shared.DataFolder));
    ownRuns_ = {runKey_};
    // So are the rows that claim the claims of this data folder's saved files.
    const std::string practice = PracticeKey(ports_.shared);
    for (const SavedClaim& saved : SavedFileClaims(fsys::path(ports_.shared.DataFolder)))
        if (saved.practice == practice) {
            recordedHere_.insert({saved.invoice, saved.batch});
            ownRuns_.insert(saved.run);
        }
    ownRuns_.erase(std::string());
    db::RowSet rows;
    // The invoice and batch pairs marked and recorded.
    std::set<std::pair<std::int32_t, std::string>> done;
    markRows(inUseHandling, rows, done);
    nameMarkedElsewhere();
    // Whatever ended the marks, a claim that went out unmarked is listed and
    // named: it is never offered again without a word.
    listUnmarked(rows, done);
}

void RunCompletion::nameMarkedElsewhere() {
    if (markedElsewhere_.empty())
        return;
    std::string names;
    for (const std::string& name : markedElsewhere_)
        names += "\r\n" + name;
    markedElsewhere_.clear();
    ports_.prompter.messageBox(MarkedElsewhereText(names), std::string(kProductName), dlg::Buttons::OKOnly,
                               dlg::Icon::Exclamation);
}

std::string MarkedElsewhereText(const std::string& names) {
    return "These invoices had been claimed or marked billed by another run (another workstation, or another data "
           "folder on this practice) before this run marked them:" +
           names +
           "\r\n\r\nTheir claims are in both runs' files. Send only one of them: discard the other file in its "
           "out-box, or check with the payer.";
}

void RunCompletion::markRows(bool inUseHandling, db::RowSet& rows,
                             std::set<std::pair<std::int32_t, std::string>>& done) {
    const common::SharedValues& s = ports_.shared;
    APMarkStatements statements;
    bool server = false;  // AltaPoint 7: each mark is one transaction
    bool ready = guard_.step(470, [&] {
        // The whole table, in its stored order.
        rows = db::Database(fsys::path(s.DataFolder))
                   .queryAll("SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Trim(Coalesce(ELEXFXD, '')) <> ''");
        // The run's connection failed when it started: it is opened again
        // (Retry in the error box tries once more).
        if (!connection_ && reopen_)
            connection_ = reopen_();
        const apdb::Dialect dialect = connection_ ? connection_->dialect() : apdb::Dialect::LocalTables;
        statements = MarkStatements(dialect, s.APTableType, s.APPracticePrefix);
        server = dialect == apdb::Dialect::PostgreSql;
    });
    if (!ready)
        return;

    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto textAt = [&](const char* column) {
            const auto& v = rows.at(r, column);
            return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
        };
        std::optional<std::int32_t> invoice;
        if (!guard_.step(480, [&] { invoice = InvoiceOf(textAt("CHARTNO")); }) || !invoice)
            continue;
        const std::pair<std::int32_t, std::string> key{*invoice, std::string(trimBlanks(textAt("BATCH")))};
        if (done.count(key))
            continue;  // an earlier row of the same invoice and batch was marked and recorded
        // The history row records the claim billed, and the invoice's mark
        // follows it. A mark that is not made (Cancel, Ignore, Abort) takes
        // the row back: the invoice and its history stay as they were.
        std::int64_t batch = 0;
        if (!guard_.step(491, [&] { batch = BatchNumberOf(textAt("BATCH")); })) {
            if (guard_.aborted())
                return;
            continue;  // no batch to record: the invoice is not marked either
        }
        // (The connection may be closed here: the hold was taken again and
        // the mark opens it again.)
        if (server) {
            bool marked = false;
            std::string lost;
            if (!guard_.step(490, [&] {
                    marked = markHeld(statements, *invoice, batch, inUseHandling, textAt("CHARTNO"), lost);
                })) {
                if (guard_.aborted())
                    return;
                continue;
            }
            if (!lost.empty()) {
                // The practice is no longer this run's: no further mark is
                // made (the claims not marked are listed and named).
                ports_.prompter.messageBox(lost, std::string(kProductName), dlg::Buttons::OKOnly,
                                           dlg::Icon::Critical);
                return;
            }
            if (marked)
                done.insert(key);
            continue;
        }
        const apdb::Command history{statements.billingHistory, {std::int64_t{*invoice}, batch}};
        // Recorded as its file was finished: the row is there, and it stays
        // whatever becomes of the invoice's mark (the claim is in the file).
        const bool recorded = recordedHere_.count({*invoice, batch}) > 0;
        if (!recorded && !guard_.step(492, [&] { execute(history); })) {
            if (guard_.aborted())
                return;
            continue;
        }
        bool updated = false;
        guard_.step(490, [&] {
            updated = executeUpdate({statements.billingUpdate, {std::int64_t{*invoice}}}, inUseHandling);
        });
        if (!updated) {
            if (!recorded)
                takeBack({statements.billingTakeBack, history.params});
            if (guard_.aborted())
                return;
            continue;
        }
        done.insert(key);
        if (!runKey_.empty())
            guard_.step(494, [&] { keys().mark(*invoice, batch, runKey_); });
    }
}

void RunCompletion::takeBack(const apdb::Command& command) {
    if (!guard_.aborted()) {
        guard_.step(493, [&] { execute(command); });
        return;
    }
    // Abort leaves at once; the row still goes if it can.
    try {
        execute(command);
    } catch (const std::exception&) {
    }
}

void RunCompletion::listUnmarked(const db::RowSet& rows,
                                 const std::set<std::pair<std::int32_t, std::string>>& done) {
    const std::string practice = PracticeKey(ports_.shared);
    std::vector<UnmarkedClaim> unmarked;
    std::string names;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string chartNo = textOf(rows.at(r, "CHARTNO")), batch = textOf(rows.at(r, "BATCH"));
        const auto invoice = UnmarkedInvoiceOf(chartNo);
        if (!invoice) {
            // No invoice to mark or to list: the claim is named all the same.
            names += "\r\n" + std::string(trimBlanks(chartNo)) + " (batch " + std::string(trimBlanks(batch)) +
                     ", no invoice number in its chart number)";
            continue;
        }
        if (done.count({*invoice, std::string(trimBlanks(batch))}))
            continue;
        bool listed = false;
        for (const auto& u : unmarked)
            listed = listed || UnmarkedInvoiceOf(u.chartNo) == invoice;
        if (listed)
            continue;
        unmarked.push_back({practice, chartNo, batch, todayText()});
        names += "\r\n" + std::string(trimBlanks(chartNo)) + " (batch " + std::string(trimBlanks(batch)) + ")";
    }
    if (names.empty())
        return;
    std::string failure;
    try {
        if (!unmarked.empty())
            ListUnmarkedClaims(fsys::path(ports_.shared.DataFolder), unmarked);
    } catch (const std::exception& e) {
        failure = std::string("\r\n\r\n") + e.what();
    }
    ports_.prompter.messageBox(UnmarkedClaimsText(names) + failure, std::string(kProductName), dlg::Buttons::OKOnly,
                               dlg::Icon::Exclamation);
}

std::string UnmarkedClaimsText(const std::string& names) {
    return "These claims went out, but their invoices were not marked billed in AltaPoint:" + names +
           "\r\n\r\nMark them billed in AltaPoint. Until then the claim generator asks before it sends any of "
           "them again.";
}

bool RunCompletion::executeUpdate(const apdb::Command& command, bool inUseHandling) {
    for (;;) {
        try {
            execute(command);
            return true;
        } catch (const apdb::ApdbError& e) {
            if (!inUseHandling || e.kind() != apdb::ErrorKind::RecordInUse)
                throw;
        }
        const dlg::UserReply reply = ports_.prompter.messageBox(InvoiceInUseText(), std::string(kInUseTitle),
                                                                dlg::Buttons::RetryCancel, dlg::Icon::Critical);
        if (reply != dlg::UserReply::Retry)
            return false;
    }
}

bool RunCompletion::markAtOnce(const APMarkStatements& statements, std::int32_t invoice, std::int64_t batch,
                               bool inUseHandling, const std::string& chartNo) {
    const std::int64_t number = invoice;
    // A mark tried before (Retry after a failure) may have been made although
    // its answer was lost.
    const bool retried = !triedMarks_.insert({invoice, batch}).second;
    for (;;) {
        std::string elsewhere;
        try {
            PracticeClaimKeys& claimKeys = keys();
            execute({"BEGIN", {}});
            // Another run marking the same invoice waits here until its mark
            // is made, then this one sees it.
            connection_->query({statements.billingHold, {number}});
            // Another run (another workstation or data folder) claimed the
            // invoice too: its claim is not marked yet, whatever the day, or
            // it was marked today.
            for (const ClaimKey& k : claimKeys.of(invoice))
                if (!ownRuns_.count(k.run) && (!k.marked || k.today) && elsewhere.empty())
                    elsewhere = std::string(trimBlanks(chartNo)) + " (batch " + std::to_string(batch) +
                                ", already in batch " + std::to_string(k.batch) +
                                (k.batch == batch ? " of another run)" : ")");
            // Marked today for a batch of no claim of this run, by an
            // earlier build (no key).
            for (const auto& row : connection_->query({statements.billingBatchesToday, {number}}).rows) {
                const auto* other = std::get_if<std::int64_t>(&row.at(0));
                if (elsewhere.empty() && other && *other != batch && !recordedHere_.count({invoice, *other}) &&
                    !claimKeys.keyed(invoice, *other)) {
                    elsewhere = std::string(trimBlanks(chartNo)) + " (batch " + std::to_string(batch) +
                                ", already in batch " + std::to_string(*other) + ")";
                    break;
                }
            }
            // A row there already is this mark when an earlier try's answer
            // was lost, and otherwise another run's of the same batch number
            // (another data folder numbers its batches alike): either way it
            // is not written twice.
            const db::RowSet recorded = connection_->query({statements.billingRecorded, {number, batch}});
            const db::Value& count = recorded.rows.at(0).at(0);
            const bool there = std::holds_alternative<std::int64_t>(count) && std::get<std::int64_t>(count) > 0;
            if (!there)
                execute({statements.billingHistory, {number, batch}});
            else if (!retried && !recordedHere_.count({invoice, batch}) && !claimKeys.keyed(invoice, batch) &&
                     elsewhere.empty())
                elsewhere = std::string(trimBlanks(chartNo)) + " (batch " + std::to_string(batch) +
                            ", already in batch " + std::to_string(batch) + " of another run)";
            if (!runKey_.empty())
                claimKeys.mark(invoice, batch, runKey_);
            execute({statements.billingUpdate, {number}});
            execute({"COMMIT", {}});
            recordedHere_.insert({invoice, batch});
            if (!elsewhere.empty())
                markedElsewhere_.push_back(elsewhere);
            return true;
        } catch (const apdb::ApdbError& e) {
            rollBack();
            if (!inUseHandling || e.kind() != apdb::ErrorKind::RecordInUse)
                throw;
        } catch (...) {
            rollBack();
            throw;
        }
        const dlg::UserReply reply =
            ports_.prompter.messageBox(InvoiceInUseText() + InvoiceHoldersText(billHolders()),
                                       std::string(kInUseTitle), dlg::Buttons::RetryCancel, dlg::Icon::Critical);
        if (reply != dlg::UserReply::Retry)
            return false;
    }
}

bool RunCompletion::holdTakenAgain(std::string& lost) {
    std::string again;
    lost = EnsurePracticeRunHeld(ports_.shared, &again);
    if (!lost.empty() || again.empty())
        return false;
    // The run's connection was lost with the hold: it is opened again for
    // its next statement, never used as it is.
    keys_.reset();
    keysConnection_ = nullptr;
    if (connection_) {
        try {
            connection_->close();
        } catch (const std::exception&) {
        }
        connection_.reset();
    }
    ports_.prompter.messageBox(again, std::string(kProductName), dlg::Buttons::OKOnly, dlg::Icon::Information);
    return true;
}

bool RunCompletion::markHeld(const APMarkStatements& statements, std::int32_t invoice, std::int64_t batch,
                             bool inUseHandling, const std::string& chartNo, std::string& lost) {
    try {
        return markAtOnce(statements, invoice, batch, inUseHandling, chartNo);
    } catch (const apdb::ApdbError& e) {
        // Not a lost session (the hold is still there): the failure is the
        // mark's own.
        if (!holdTakenAgain(lost)) {
            if (!lost.empty())
                return false;
            throw;
        }
    }
    // The mark's answer was lost with its session: markAtOnce knows it as
    // tried, so a mark the server made before it went is not made twice.
    return markAtOnce(statements, invoice, batch, inUseHandling, chartNo);
}

// The other sessions of the practice database in the middle of a change to
// the bills (a row of the bills held in an open transaction): what holds an
// invoice when AltaPoint's own screen does not. Another database on the same
// server (a copy of the practice) has tables of the same numbers, so its
// sessions are left out. Nothing when the server cannot tell.
std::vector<std::string> RunCompletion::billHolders() {
    std::vector<std::string> out;
    if (!connection_)
        return out;
    try {
        const db::RowSet rows = connection_->query(
            {"SELECT a.pid, Coalesce(a.application_name, '') AS app, Coalesce(host(a.client_addr), '') AS host, "
             "Coalesce(a.state, '') AS state, Coalesce(to_char(a.xact_start, 'YYYY-MM-DD HH24:MI:SS'), '') AS since "
             "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'relation' AND l.granted "
             "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
             "AND l.relation = to_regclass('billing') AND l.mode IN ('RowShareLock', 'RowExclusiveLock') "
             "AND a.pid <> pg_backend_pid() ORDER BY a.xact_start, a.pid",
             {}});
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const auto text = [&](const char* column) { return std::string(trimBlanks(textOf(rows.at(r, column)))); };
            const auto* pid = std::get_if<std::int64_t>(&rows.at(r, "pid"));
            std::string who = text("app").empty() ? "a program" : "\"" + text("app") + "\"";
            who += " (server process " + (pid ? std::to_string(*pid) : std::string("?"));
            if (!text("host").empty())
                who += ", from " + text("host");
            if (!text("state").empty())
                who += ", " + text("state");
            if (!text("since").empty())
                who += ", in its transaction since " + text("since");
            out.push_back(who + ")");
        }
    } catch (const std::exception&) {
    }
    return out;
}

std::string InvoiceHoldersText(const std::vector<std::string>& holders) {
    if (holders.empty())
        return {};
    std::string text = "\r\n\r\nThe practice database shows the bills held by:";
    for (const std::string& h : holders)
        text += "\r\n" + h;
    return text + "\r\nA holder that is not AltaPoint's Transaction Entry Screen lets go when its change ends or "
                  "when the database administrator ends its session; then hit <Retry>.";
}

// Ends an unfinished mark: nothing of it stays. A connection that was lost
// took its transaction with it.
void RunCompletion::rollBack() {
    try {
        if (connection_)
            connection_->execute({"ROLLBACK", {}});
    } catch (const std::exception&) {
    }
}

void RunCompletion::execute(const apdb::Command& command) {
    if (!connection_ && reopen_)
        connection_ = reopen_();
    if (!connection_)
        throw apdb::ApdbError(apdb::ErrorKind::Failed, 3704,
                              "Operation is not allowed when the object is closed: there is no AltaPoint connection.");
    connection_->execute(command);
}

void RunCompletion::appendToHistory() {
    const fsys::path data = ports_.shared.DataFolder;
    guard_.step(530, [&] { ports_.progress.hideWindow(); });
    // The run's finished files, read before the append.
    std::vector<std::string> files;
    try {
        db::Database db(data);
        if (db.tableExists(kRunClaims))
            for (const auto& row :
                 db.queryAll(std::string("SELECT DISTINCT ELEXFXD FROM ") + std::string(kRunClaims) +
                             " WHERE ELEXFXD IS NOT NULL").rows)
                files.push_back(textOf(row.at(0)));
    } catch (const std::exception&) {
        // The append below reports a table it cannot read.
    }
    const bool appended = guard_.step(550, [&] { AppendRunClaimsToHistory(data); });
    if (!appended)
        return;  // HIST_TMP.dbf stays; the next run or start-up settles it
    // A file another workstation sent while this run had not appended its
    // claims: their rows take the send's date.
    guard_.step(555, [&] {
        db::Database db(data);
        stampHistoryOfSentFiles(db, files);
    });
    // The run table's claims are in the history: a table that cannot be
    // removed is told (the next start settles it, appending none of its
    // claims again).
    guard_.step(560, [&] {
        db::Database db(data);
        if (db.tableExists(kRunClaims))
            db.dropTable(kRunClaims);
        ForgetRunPractice(data);
        if (ports_.shared.IsAltaPoint)
            intake::ForgetFinishedCarriers(GeneratedRunWorkingCopy(data));
    });
}

}  // namespace qm::batch
