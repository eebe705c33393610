/*
 * Reads the practice tables into memory and assembles from them the set of records behind one
 * claim. Each table is loaded on first use and gets a hash index per combination of key columns.
 * selectClaim must come first: it finds the bill by invoice number, follows the bill's codes to
 * the other tables and fills current_ with one row per alias. selectLine and selectParties then
 * replace rows in current_, and lookUpFeeCode reads the bill from it. Table contents and line
 * groups stay cached for the object's lifetime, so later changes in the database are not seen.
 */
#include "altapoint/claim_data.h"
#include "platform/text/blanks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace qm::altapoint {

namespace {

std::string trimmed(std::string_view text) { return std::string(text::trimBlanks(text)); }

// A value as a key: trimmed, upper-cased text; whole numbers in decimal.
std::string keyOf(const db::Value& v) {
    // Numbers and texts meet in one key form, so the invoice text "1042" finds a stored integer
    // 1042 or double 1042.0. Leading zeros count: text "0042" does not match the number 42. Null
    // and blank text both give the empty key.
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string out = trimmed(*s);
        for (char& c : out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) {
        // A whole double below 1e15 fits a 64-bit integer, so 1042.0 becomes "1042"; without this
        // branch it would read "1042.000000" and miss the text key.
        if (std::floor(*d) == *d && std::fabs(*d) < 1e15)
            return std::to_string(static_cast<std::int64_t>(*d));
        return std::to_string(*d);
    }
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "1" : "0";
    return {};
}

std::string keyOf(const std::string& text) { return keyOf(db::Value(text)); }

// Accepts a flag in whichever type the column delivers. A missing column, a null and an
// unrecognised text all count as false.
bool isTrue(const db::Value* v) {
    if (!v)
        return false;
    if (const auto* n = std::get_if<std::int64_t>(v))
        return *n != 0;
    if (const auto* b = std::get_if<bool>(v))
        return *b;
    if (const auto* d = std::get_if<double>(v))
        return *d != 0;
    if (const auto* s = std::get_if<std::string>(v)) {
        const std::string k = keyOf(*s);
        return k == "1" || k == "T" || k == "Y" || k == "TRUE" || k == "-1";
    }
    return false;
}

bool isNull(const db::Value* v) { return !v || std::holds_alternative<std::monostate>(*v); }

bool looksLikeDate(const std::string& s) {
    // Only the length, the two dashes and the first digit of each part are tested, as in
    // "2024-03-05"; month and day ranges are not checked.
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::isdigit(static_cast<unsigned char>(s[5])) && std::isdigit(static_cast<unsigned char>(s[8]));
}

std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return keyOf(v);
}

}  // namespace

std::shared_ptr<RecordLayout> LayoutOf(const db::RowSet& rs) {
    auto layout = std::make_shared<RecordLayout>();
    layout->columns = rs.columns;
    // Dates read as 'YYYY-MM-DD': a column whose every value reads so is a
    // date column.
    layout->isDate.assign(rs.columns.size(), false);
    for (std::size_t c = 0; c < rs.columns.size(); ++c) {
        bool any = false, all = true;
        for (const auto& row : rs.rows) {
            // Values that are not text, nulls included, are passed over: a date column may have
            // gaps, while a column without a single text is not a date column.
            if (const auto* s = std::get_if<std::string>(&row[c])) {
                any = true;
                if (!looksLikeDate(*s)) {
                    all = false;
                    break;
                }
            }
        }
        layout->isDate[c] = any && all;
    }
    return layout;
}

std::vector<std::string> CarriersFrom(const db::RowSet& rs) {
    std::vector<std::string> out;
    for (const auto& row : rs.rows) {
        const std::string abbr = trimmed(textOf(row[0]));
        // Compared after trimming, so "AB" and "AB " become one carrier; the order of the query is
        // kept.
        if (std::find(out.begin(), out.end(), abbr) == out.end())
            out.push_back(abbr);
    }
    return out;
}

std::vector<BatchClaim> BatchClaimsFrom(const db::RowSet& rs) {
    std::vector<BatchClaim> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        BatchClaim c;
        // Filled by position, so this order must match the column list of kBatchClaimsQuery, with
        // the invoice at index 9. A value that is not text leaves its field empty, and one that is
        // not a number leaves invoice 0.
        std::string* texts[] = {&c.carAbbr, &c.carrier, &c.provider, &c.prvUnqId, &c.sbrCode,
                                &c.patCode, &c.lname,   &c.fname,    &c.middle};
        for (std::size_t i = 0; i < std::size(texts); ++i)
            if (const auto* s = std::get_if<std::string>(&r[i]))
                *texts[i] = *s;
        if (const auto* n = std::get_if<std::int64_t>(&r[9]))
            c.invoice = static_cast<std::int32_t>(*n);
        else if (const auto* d = std::get_if<double>(&r[9]))
            c.invoice = static_cast<std::int32_t>(std::llround(*d));
        out.push_back(std::move(c));
    }
    return out;
}

// One practice table held in memory, with its lookup indexes built on demand. The indexes store
// row positions, so rows must not be reordered or removed once one exists.
struct PracticeClaimData::Table {
    std::shared_ptr<RecordLayout> layout;
    std::vector<std::vector<db::Value>> rows;
    // Per list of key columns: key -> first row.
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> indexes;

    const std::unordered_map<std::string, std::size_t>& index(const std::vector<std::string>& columns) {
        std::string name;
        // The separator keeps neighbouring parts apart: "AB" with "C" and "A" with "BC" would
        // otherwise join to the same key.
        for (const auto& c : columns)
            name += c + '\x1f';
        auto it = indexes.find(name);
        if (it != indexes.end())
            return it->second;
        std::unordered_map<std::string, std::size_t> index;
        std::vector<int> at;
        for (const auto& c : columns)
            at.push_back(layout->indexOf(c));
        // If a key column does not exist, an empty index is cached, and lookups through it find
        // nothing instead of failing.
        const bool complete = std::find(at.begin(), at.end(), -1) == at.end();
        if (complete) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::string key;
                for (int i : at)
                    key += keyOf(rows[r][static_cast<std::size_t>(i)]) + '\x1f';
                index.emplace(std::move(key), r);  // the first row of a key stands
            }
        }
        return indexes.emplace(name, std::move(index)).first->second;
    }

    // The values must stand in the same order as the columns. The row found is returned together
    // with the shared layout.
    std::optional<RecordRow> find(const std::vector<std::string>& columns, const std::vector<std::string>& values) {
        std::string key;
        for (const auto& v : values)
            key += keyOf(v) + '\x1f';
        const auto& idx = index(columns);
        auto it = idx.find(key);
        if (it == idx.end())
            return std::nullopt;
        return RecordRow{layout, rows[it->second]};
    }

    // Stands for a record that was not found: it has the table's layout but no values, so its
    // alias still exists.
    RecordRow empty() const { return RecordRow{layout, {}}; }
};

PracticeClaimData::PracticeClaimData(apdb::Connection& connection, std::string prefix)
    : connection_(connection), prefix_(std::move(prefix)) {}

PracticeClaimData::~PracticeClaimData() = default;

PracticeClaimData::Table& PracticeClaimData::table(const std::string& suffix) {
    // The position in this list is the table's slot in tables_. Callers pass only suffixes listed
    // here, so a new table must be added first.
    static const char* const kSuffixes[] = {"01", "02", "03", "04", "06", "11", "12", "16"};
    std::size_t slot = 0;
    while (slot < std::size(kSuffixes) && suffix != kSuffixes[slot])
        ++slot;
    if (tables_.size() < std::size(kSuffixes))
        tables_.resize(std::size(kSuffixes));
    if (tables_[slot])
        return *tables_[slot];
    // The prefix was checked to hold letters, digits and '_' only.
    db::RowSet rs = connection_.query({"SELECT * FROM " + prefix_ + suffix, {}});
    auto t = std::make_unique<Table>();
    t->layout = LayoutOf(rs);
    t->rows = std::move(rs.rows);
    // Each table sits behind its own pointer, so a reference returned earlier stays valid while
    // others load; selectClaim holds several at once.
    tables_[slot] = std::move(t);
    return *tables_[slot];
}

std::vector<std::string> PracticeClaimData::carriers() {
    // These tables are loaded before the first claim is selected; "06" waits until feeRow asks for
    // it.
    for (const char* s : {"01", "02", "03", "04", "11", "12", "16"})
        table(s);
    return CarriersFrom(connection_.query({kBatchCarriersQuery, {}}));
}

std::vector<BatchClaim> PracticeClaimData::claimsOf(const std::string& carrierAbbr) {
    return BatchClaimsFrom(connection_.query({kBatchClaimsQuery, {carrierAbbr}}));
}

// Sorts the qualifying rows of table "12" by invoice in one pass and keeps the result, so
// selecting a claim needs one lookup. Row numbers are added in table order.
const std::unordered_map<std::string, std::vector<std::size_t>>& PracticeClaimData::lineGroups() {
    if (lineGroups_)
        return *lineGroups_;
    Table& details = table("12");
    const RecordLayout& l = *details.layout;
    const int invoice = l.indexOf("INVOICE"), codeType = l.indexOf("CODE_TYPE"), billPat = l.indexOf("BILL_PAT"),
              billNever = l.indexOf("BILL_NEVER");
    auto at = [](const std::vector<db::Value>& row, int i) -> const db::Value* {
        return i < 0 ? nullptr : &row[static_cast<std::size_t>(i)];
    };
    lineGroups_.emplace();
    for (std::size_t r = 0; r < details.rows.size(); ++r) {
        const auto& row = details.rows[r];
        const db::Value* type = at(row, codeType);
        // Without a CODE_TYPE column no line qualifies, whereas a missing BILL_PAT or BILL_NEVER
        // column excludes nothing.
        if (!type || keyOf(*type) != "CH")
            continue;
        if (isTrue(at(row, billPat)))  // billed to the patient (null is not)
            continue;
        const db::Value* never = at(row, billNever);
        if (!isNull(never) && isTrue(never))
            continue;
        const db::Value* inv = at(row, invoice);
        if (!inv || isNull(inv))
            continue;
        (*lineGroups_)[keyOf(*inv)].push_back(r);
    }
    return *lineGroups_;
}

void PracticeClaimData::selectClaim(const BatchClaim& claim) {
    Table& bills = table("11");
    Table& insurers = table("16");
    const std::string invoice = std::to_string(claim.invoice);
    // When no bill is found, an empty row takes its place and the steps below run on its texts, so
    // each alias is still filled.
    const RecordRow bill = bills.find({"INVOICE"}, {invoice}).value_or(bills.empty());
    auto by16 = [&](const char* column) {
        return insurers.find({"CODE"}, {bill.text(column)}).value_or(insurers.empty());
    };
    Table& ids = table("03");
    Table& patients = table("04");
    Table& employees = table("02");
    Table& practice = table("01");
    current_.clear();
    // The practice record is not looked up by key; the first row of table "01" is taken.
    current_.emplace_back("PRACTICE", practice.rows.empty() ? practice.empty() : RecordRow{practice.layout, practice.rows[0]});
    current_.emplace_back("BILL", bill);
    current_.emplace_back("PRIMARY", by16("INS1_CODE"));
    // Matches on insurance and provider alone, unlike providerIdRow, which also requires FILE_ID
    // "A".
    current_.emplace_back("INSURANCEID", ids.find({"INS_CODE", "PROV_CODE"}, {bill.text("INS1_CODE"), bill.text("EMPLOYEE")})
                                             .value_or(ids.empty()));
    current_.emplace_back("PATIENT", patients.find({"CODE"}, {bill.text("PATIENT")}).value_or(patients.empty()));
    current_.emplace_back("EMPLOYEE",
                          employees.find({"EMPLOYEE"}, {bill.text("EMPLOYEE")}).value_or(employees.empty()));
    current_.emplace_back("REFERRAL", by16("REF_CODE"));
    current_.emplace_back("FACILITY", by16("FACILITY"));
    current_.emplace_back("SECONDARY", by16("INS2_CODE"));

    // The qualifying lines of the invoice, in stored order.
    Table& details = table("12");
    lines_.clear();
    const auto& groups = lineGroups();
    auto it = groups.find(invoice);
    if (it != groups.end())
        for (std::size_t r : it->second)
            lines_.push_back(RecordRow{details.layout, details.rows[r]});
    current_.emplace_back("DETAIL", lines_.empty() ? details.empty() : lines_.front());
    // These start empty, but the entries must exist: selectParties overwrites rows by alias and
    // adds none.
    current_.emplace_back("CLIENT", patients.empty());
    current_.emplace_back("GUARANTOR1", patients.empty());
    current_.emplace_back("GUARANTOR2", patients.empty());
}

int PracticeClaimData::lineCount() const { return static_cast<int>(lines_.size()); }

void PracticeClaimData::selectLine(int index) {
    // An index out of range leaves the present service line in place.
    for (auto& [alias, row] : current_)
        if (alias == "DETAIL" && index >= 0 && static_cast<std::size_t>(index) < lines_.size())
            row = lines_[static_cast<std::size_t>(index)];
}

RecordRow PracticeClaimData::party(const std::string& type, const std::string& key) {
    // Type "G" leads to table "16", any other type, blank included, to the patients in "04".
    Table& t = table(trimmed(type) == "G" ? "16" : "04");
    return t.find({"CODE"}, {key}).value_or(t.empty());
}

void PracticeClaimData::selectParties() {
    const RecordRow* bill = record("BILL");
    if (!bill)
        return;
    // All three rows are fetched before current_ is changed. Assigning rows in place then leaves
    // the bill pointer valid.
    const RecordRow client = party(bill->text("CLIENTTYPE"), bill->text("CLIENT"));
    const RecordRow g1 = party(bill->text("INS1_GTYPE"), bill->text("INS1_GUAR"));
    const RecordRow g2 = party(bill->text("INS2_GTYPE"), bill->text("INS2_GUAR"));
    for (auto& [alias, row] : current_) {
        if (alias == "CLIENT")
            row = client;
        else if (alias == "GUARANTOR1")
            row = g1;
        else if (alias == "GUARANTOR2")
            row = g2;
    }
}

void PracticeClaimData::lookUpFeeCode() {
    // Cleared first, so the code of the previous claim cannot remain when this one has none. The
    // primary insurer's code wins, and the patient's is used only if that is missing or blank.
    feeCode_.clear();
    const RecordRow* bill = record("BILL");
    if (!bill)
        return;
    if (auto row = table("16").find({"CODE"}, {bill->text("INS1_CODE")}))
        feeCode_ = trimmed(row->text("FEE_CODE"));
    if (feeCode_.empty())
        if (auto row = table("04").find({"CODE"}, {bill->text("PATIENT")}))
            feeCode_ = trimmed(row->text("FEE_CODE"));
}

// The pointer leads into current_ and must not be kept across the next selectClaim, which clears
// the list.
const RecordRow* PracticeClaimData::record(std::string_view alias) const {
    for (const auto& [name, row] : current_)
        if (name == alias)
            return &row;
    return nullptr;
}

std::optional<RecordRow> PracticeClaimData::providerIdRow(const std::string& providerCode,
                                                          const std::string& insuranceCode) {
    return table("03").find({"FILE_ID", "PROV_CODE", "INS_CODE"}, {"A", providerCode, insuranceCode});
}

std::optional<RecordRow> PracticeClaimData::feeRow(const std::string& billCode, const std::string& feeCode) {
    return table("06").find({"BILL_CODE", "FEE_CODE"}, {billCode, feeCode});
}

}  // namespace qm::altapoint
