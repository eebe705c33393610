/*
 * Gathers the values of one claim from its segments and writes them as a row of the run's history
 * table. CollectClaimValues fills a ClaimValues segment by segment, with serviceLines deciding
 * which service-line segments still count, and its result tells when the row is due.
 * HistoryRowWriter::write then completes the values with the carrier's name and, where it applies,
 * the generated chart number, both cached per writer, and passes the row to a buffering appender.
 * Segments must arrive in file order, since the claim segment restarts the line count and later
 * ones depend on it.
 */
#include "intake/claim_rows.h"

#include "common/x12_text.h"

#include <cstdio>
#include <vector>

#include "common/routines.h"
#include "common/tables/history_tables.h"
#include "common/tables/run_tables.h"
#include "common/vbformat.h"
#include "intake/routing.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::intake {
namespace {

constexpr const char* kHistoryFile = "HIST_TMP.dbf";
constexpr const char* kErrorsFile = "Errors.dbf";

std::filesystem::path dataFolder(const common::SharedValues& shared) {
    return std::filesystem::path(common::EndingSlash(shared.DataFolder));
}

dbf::Table openHistory(const common::SharedValues& shared) {
    const std::filesystem::path folder = dataFolder(shared);
    // The search ignores letter case, so a table spelled differently on disk is reused and its
    // rows are kept.
    if (auto found = fs::findCaseBlind(folder, kHistoryFile)) return dbf::Table::open(*found);
    return dbf::Table::open(common::tables::CreateTempHXTable(folder));
}

std::string withoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The separator is added even when the first name is empty: "CLINIC" alone becomes "CLINIC, ".
std::string joinedName(std::string_view last, std::string_view first) {
    std::string out(last);
    out += ", ";
    out += first;
    return out;
}

// Sets the field `name` of `row` when the table has it.
void put(const dbf::Table& table, std::vector<dbf::Value>& row, const char* name, dbf::Value value) {
    const int at = table.fieldIndex(name);
    if (at >= 0) row[static_cast<std::size_t>(at)] = std::move(value);
}

// The HIST_TMP columns a claim row fills, in the order of HistoryColumn.
const char* const kHistoryColumns[] = {"UCN",     "CAR_ABBR", "CARRIER",  "CHARTNO",  "LNAME",    "FNAME",
                                       "MINIT",   "DOS1",     "DOS2",     "PROCMOD",  "CHARGE",   "DXCODE1",
                                       "DXCODE2", "DXCODE3",  "DXCODE4",  "PROVIDER", "PROV_ID",  "REF_LNAME",
                                       "EXCLUDED"};
// These values index historyFields_, which the constructor fills from kHistoryColumns. A column
// added to or moved in one list only would send values to the wrong fields.
enum HistoryColumn {
    kUcn, kCarAbbr, kCarrier, kChartNo, kLastName, kFirstName, kMiddleInitial, kDos1, kDos2, kProcMod, kCharge,
    kDx1, kDx2, kDx3, kDx4, kProvider, kProviderId, kReferringName, kExcluded,
};

}  // namespace

std::string dbfDate(const common::DateTime& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year(), date.month(), date.day());
    return text;
}

// serviceLines has to survive the reset. After a row written at the first line, the next service
// line then counts as 2, so its procedure, date and control number are ignored and no second row
// falls due. The next claim segment sets the count back to 0.
void ClaimValues::resetAfterRow() {
    chartNo.clear();
    procedure.clear();
    for (auto& code : diagnosis) code.clear();
    referringName.clear();
    serviceDate = {};
    lastServiceDate = {};
    charge = 0;
}

void ClaimValues::clearNames() {
    lastName.clear();
    firstName.clear();
    middleInitial.clear();
}

bool CollectClaimValues(ClaimValues& v, std::int32_t segIndex, std::string_view segment,
                        const X12Separators& seps) {
    auto element = [&](int n) { return GetFieldValue(seps, n, 0, segment, true); };
    auto component = [&](int n, int m) { return GetFieldValue(seps, n, m, segment, true); };

    switch (segIndex) {
        case claimseg::kBillingProviderName:
            v.providerName = joinedName(element(3), element(4));
            v.providerId = element(9);
            return false;
        case claimseg::kSubscriberName:
        case claimseg::kPatientName:
            v.lastName = element(3);
            v.firstName = element(4);
            v.middleInitial = element(5);
            return false;
        case claimseg::kClaim:
            v.chartNo = element(1);
            v.charge = common::RoundCurrency(common::Val(element(2)));
            v.serviceLines = 0;
            return false;
        case claimseg::kDiagnosis:
            // All four codes are overwritten each time, so a second segment of this number
            // replaces the first one's codes. An element "ABK:J209", with ":" between components,
            // gives "J209".
            for (int i = 0; i < 4; ++i) v.diagnosis[i] = component(i + 1, 2);
            return false;
        case claimseg::kReferringProviderName:
            v.referringName = joinedName(element(3), element(4));
            return false;
        case claimseg::kServiceLine:
            ++v.serviceLines;
            if (v.serviceLines == 1) {
                // "HC:99213:25" gives "99213 25". With an empty modifier the joining blank stays
                // at the end.
                v.procedure = component(1, 2) + " " + component(1, 3);
                if (v.procedure.size() > kProcedureWidth) v.procedure.resize(kProcedureWidth);
            }
            return false;
        case claimseg::kServiceDate:
            // The test also turns away a date that comes before any service line, when the count
            // is still 0.
            if (v.serviceLines != 1) return false;
            v.serviceDate = common::DateFromString(element(3));
            return false;
        case claimseg::kLineControlNumber: {
            if (v.serviceLines != 1) return false;
            const std::string invoice = element(2);
            // Chart number "12345" with element 2 "6789010001" becomes "12345-678901". The length
            // test keeps the unsigned subtraction from wrapping and leaves at least one character
            // after the dash. The row falls due whether or not the number was extended.
            if (v.chartNo.find('-') == std::string::npos && invoice.find('-') == std::string::npos &&
                invoice.size() > 4)
                v.chartNo += "-" + invoice.substr(0, invoice.size() - 4);
            return true;
        }
        default:
            return false;
    }
}

HistoryRowWriter::HistoryRowWriter(const common::SharedValues& shared, dlg::Prompter& prompter)
    : shared_(shared), prompter_(prompter), history_(openHistory(shared)) {
    for (const char* name : kHistoryColumns) historyFields_.push_back(history_.fieldIndex(name));
    // The appender works on history_, which is declared before it and so is destroyed after it:
    // the table still exists when the last rows are written.
    appender_.emplace(history_);
}

HistoryRowWriter::~HistoryRowWriter() = default;  // the appender writes what waits

void HistoryRowWriter::flush() {
    if (appender_) appender_->flush();
}

std::string HistoryRowWriter::carrierName(std::string_view abbr) {
    // CARRIER does not change during a load: one lookup per abbreviation.
    auto it = carrierNames_.find(abbr);
    // The carrier name is looked up on a miss only. The map's transparent comparison lets find()
    // take the string_view without building a string.
    if (it == carrierNames_.end())
        it = carrierNames_.emplace(std::string(abbr), GetCarrierNameFromAbbr(shared_, prompter_, abbr)).first;
    return it->second;
}

// Tries the cache, the two batch tables and then the history, and stores the outcome under the
// invoice, even when nothing was found, so that the tables are not queried again for it. Only 1 to
// 10 digits pass the first test, which is why std::stoll below can neither fail nor overflow.
std::string HistoryRowWriter::generatedChartNo(const std::string& chartNo) {
    const std::string invoice(withoutBlanks(chartNo));
    if (!shared_.IsAltaPoint || invoice.empty() || invoice.size() > 10 ||
        invoice.find_first_not_of("0123456789") != std::string::npos)
        return chartNo;
    if (auto it = generatedCharts_.find(invoice); it != generatedCharts_.end()) return it->second;
    // The batch table of the last pull holds the invoice's account codes:
    // AltaPoint 7's in the data folder (charted by subscriber), AltaPoint 5's
    // in the AltaPoint folder (charted by patient), as the generator charts them.
    const auto fromBatchTable = [&](const std::string& folderText, const char* codeColumn) -> std::string {
        if (folderText.empty()) return {};
        const std::filesystem::path folder(common::EndingSlash(folderText));
        if (!fs::findCaseBlind(folder, "ECLAIMS.dbf")) return {};
        db::RowSet rows;
        try {
            // A column name cannot be a bound parameter, so it is joined into the statement; it
            // comes only from the two literals below. The invoice is bound as a number.
            rows = db::Database(folder).queryAll(std::string("SELECT ") + codeColumn + " FROM ECLAIMS WHERE INVOICE = ?",
                                                 {static_cast<std::int64_t>(std::stoll(invoice))});
        } catch (const db::DbError&) {
            return {};  // a batch table of another shape gives no account
        }
        if (rows.rows.empty()) return {};
        const auto* code = std::get_if<std::string>(&rows.at(0, codeColumn));
        const std::string account = code ? withoutBlanks(*code) : std::string();
        // Account "SMI01" and invoice "4711" give "SMI01-4711". A blank or non-text code counts as
        // no account, so the next source is tried.
        return account.empty() ? std::string() : account + "-" + invoice;
    };
    std::string found = fromBatchTable(shared_.DataFolder, "SBR_CODE");
    if (found.empty()) found = fromBatchTable(shared_.APDataFolder, "PAT_CODE");
    if (!found.empty()) {
        generatedCharts_.emplace(invoice, found);
        return found;
    }
    // From here on the chart number as read is the answer unless a history row replaces it.
    found = chartNo;
    const std::filesystem::path folder = dataFolder(shared_);
    if (fs::findCaseBlind(folder, "History.dbf")) {
        // The invoice holds digits only, so it carries no pattern character.
        const db::RowSet rows = db::Database(folder).queryAll("SELECT CHARTNO FROM HISTORY WHERE CHARTNO LIKE ?",
                                                              {std::string("%-") + invoice + "%"});
        const std::string suffix = "-" + invoice;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const auto* text = std::get_if<std::string>(&rows.at(r, "CHARTNO"));
            if (!text) continue;
            const std::string chart = withoutBlanks(*text);
            // The pattern for invoice 4711 also matches "SMI01-47112", so the ending is compared
            // exactly after the blanks are cut. The size test refuses a bare "-4711", which has no
            // account in front.
            if (chart.size() > suffix.size() && chart.compare(chart.size() - suffix.size(), suffix.size(), suffix) == 0)
                found = chart;  // the latest row wins
        }
    }
    generatedCharts_.emplace(invoice, found);
    return found;
}

void HistoryRowWriter::write(const ClaimValues& v, std::string_view carrierAbbr, std::int32_t ucn) {
    // The history keeps the values as they go out: read as the claim file's
    // encoding reads them, never its UTF-8 bytes upper-cased as Windows-1252.
    const common::TextEncoding encoding = common::textEncodingFromName(shared_.ClaimFileEncoding);
    const auto UCase = [encoding](std::string_view text) { return common::x12SentText(text, encoding); };
    const bool excluded = carrierAbbr == kNoReceiverCode;
    // row_ is reused between claims. Refilling it with empty values keeps a column that is not set
    // this time from carrying over the previous claim's value.
    row_.assign(history_.fields().size(), dbf::Value{});
    auto set = [this](HistoryColumn column, dbf::Value value) {
        const int at = historyFields_[column];
        // A column the table does not have was recorded as a negative index, and its value is
        // dropped without an error.
        if (at >= 0) row_[static_cast<std::size_t>(at)] = std::move(value);
    };
    set(kUcn, std::int64_t{ucn});
    set(kCarAbbr, UCase(carrierAbbr));
    set(kCarrier, UCase(carrierName(carrierAbbr)));
    set(kChartNo, UCase(generatedChartNo(v.chartNo)));
    set(kLastName, UCase(v.lastName));
    set(kFirstName, UCase(v.firstName));
    set(kMiddleInitial, UCase(v.middleInitial));
    set(kDos1, dbfDate(v.serviceDate));
    // Without a last service date the column keeps the empty value from the refill above.
    if (!v.lastServiceDate.isZero()) set(kDos2, dbfDate(v.lastServiceDate));
    set(kProcMod, v.procedure);
    set(kCharge, v.charge);
    set(kDx1, UCase(v.diagnosis[0]));
    set(kDx2, UCase(v.diagnosis[1]));
    set(kDx3, UCase(v.diagnosis[2]));
    set(kDx4, UCase(v.diagnosis[3]));
    set(kProvider, UCase(v.providerName));
    set(kProviderId, UCase(v.providerId));
    set(kReferringName, UCase(v.referringName));
    set(kExcluded, excluded);
    appender_->append(row_);
}

void HistoryRowWriter::writeNoReceiverError(const ClaimValues& v) {
    using common::UCase;
    // The table is opened, or created, at the first such claim and stays open for later ones, so a
    // load without any never touches it.
    if (!errors_) {
        const std::filesystem::path folder = dataFolder(shared_);
        auto found = fs::findCaseBlind(folder, kErrorsFile);
        errors_.emplace(dbf::Table::open(found ? *found : common::tables::CreateErrorTable(folder)));
    }
    dbf::Table& t = *errors_;
    std::vector<dbf::Value> row(t.fields().size());
    put(t, row, "CHARTNO", UCase(v.chartNo));
    put(t, row, "PTNAME", joinedName(UCase(v.lastName), UCase(v.firstName)));
    put(t, row, "DOS1", dbfDate(v.serviceDate));
    put(t, row, "PROCMOD", v.procedure);
    put(t, row, "CHARGE", v.charge);
    put(t, row, "PROV_ID", UCase(v.providerId));
    put(t, row, "PROVIDER", UCase(v.providerName));
    put(t, row, "R_CODE", std::string(kNoReceiverCode));
    put(t, row, "REASON", std::string(kNoReceiverReason));
    put(t, row, "ACTION", std::string(kNoReceiverAction));
    // This row goes to the table directly and not through appender_, so flush() has no part in
    // writing it.
    t.append(row);
}

}  // namespace qm::intake
