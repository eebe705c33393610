/*
 * Gathers the records one claim needs, each kept in current_ under an alias that record() looks
 * up. selectClaim() loads the billing row first and follows its codes to the other tables;
 * selectLine(), selectParties() and lookUpFeeCode() then work on that claim, so they come after
 * it. Lookups go through query(), which puts an empty row where nothing was found, so a missing
 * record still has its column layout. The carrier and claim lists come from the batch table in the
 * data folder instead.
 */
#include "altapoint/ap7/claim_data.h"

#include <algorithm>

#include "platform/text/blanks.h"
#include "platform/db/database.h"

namespace qm::altapoint::ap7 {

namespace {

std::string trimmed(std::string_view text) { return std::string(text::trimBlanks(text)); }

constexpr const char* kInsurance = "SELECT * FROM insurance WHERE insurance.code = ?";
constexpr const char* kPatient = "SELECT patient.* FROM patient WHERE patient.code = ?";
constexpr const char* kAddress = "SELECT * FROM address WHERE address.code = ?";

}  // namespace

AP7ClaimData::AP7ClaimData(apdb::Connection& connection, std::filesystem::path dataFolder)
    : connection_(connection), dataFolder_(std::move(dataFolder)) {}

// Gives at least one row: with no match, a single row with the layout and no values. Callers tell
// a missing record by its empty values, not by an empty list.
std::vector<RecordRow> AP7ClaimData::query(const std::string& text, db::Params params) {
    db::RowSet rs = connection_.query({text, std::move(params)});
    // Both lists are fetched before another query runs on the connection, since their row numbers
    // are used as positions in this result.
    const std::vector<std::size_t> unreadable = connection_.rowsWithUnreadableText();
    const std::vector<apdb::Connection::UnreadableValue> values = connection_.unreadableValues();
    const auto layout = LayoutOf(rs);
    std::vector<RecordRow> rows;
    rows.reserve(std::max<std::size_t>(rs.rows.size(), 1));
    for (auto& values : rs.rows)
        rows.push_back(RecordRow{layout, std::move(values)});
    for (const std::size_t r : unreadable) {
        if (r >= rows.size())
            continue;
        // The connection tells the row; the columns are those that read a '?'.
        RecordRow& row = rows[r];
        // Only columns holding text are searched, and only in rows the connection named; a '?' in
        // another row marks nothing.
        for (std::size_t c = 0; c < row.values.size(); ++c)
            if (const auto* t = std::get_if<std::string>(&row.values[c]); t && t->find('?') != std::string::npos)
                row.unreadable.push_back(static_cast<int>(c));
    }
    for (const auto& v : values)
        if (v.row < rows.size())
            rows[v.row].unreadableCharacters.emplace_back(static_cast<int>(v.column), v.characters);
    if (rows.empty())
        rows.push_back(RecordRow{layout, {}});  // the empty row a missing record stands on
    return rows;
}

// front() is valid without a check because query() does not return an empty list. Rows after the
// first are dropped.
RecordRow AP7ClaimData::first(const std::string& text, db::Params params) {
    return std::move(query(text, std::move(params)).front());
}

// Replaces the row in place when the alias exists, so an alias occurs once and record() finds its
// latest row.
void AP7ClaimData::set(const std::string& alias, RecordRow row) {
    for (auto& [name, r] : current_)
        if (name == alias) {
            r = std::move(row);
            return;
        }
    current_.emplace_back(alias, std::move(row));
}

std::vector<std::string> AP7ClaimData::carriers() {
    // The practice row is read first: a database that cannot be read stops
    // the run before anything is written.
    practice_ = first("SELECT * FROM practice", {});
    db::Database db(dataFolder_);
    return CarriersFrom(db.queryAll(kBatchCarriersQuery));
}

std::vector<BatchClaim> AP7ClaimData::claimsOf(const std::string& carrierAbbr) {
    db::Database db(dataFolder_);
    return BatchClaimsFrom(db.queryAll(kBatchClaimsQuery, {carrierAbbr}));
}

void AP7ClaimData::selectClaim(const BatchClaim& claim) {
    // carriers() has normally filled this already; the row is read once and reused for later
    // claims.
    if (!practice_)
        practice_ = first("SELECT * FROM practice", {});
    // Drops the previous claim's records before the lookups. feeCode_ is not reset here and keeps
    // its old value until lookUpFeeCode() runs for the new claim.
    current_.clear();
    set("PRACTICE", *practice_);
    const RecordRow bill =
        first("SELECT * FROM billing WHERE billing.invoice = ?", {std::int64_t{claim.invoice}});
    set("BILL", bill);
    // A null code reads as the empty text and finds no row.
    set("PRIMARY", first(kInsurance, {bill.text("ins1_code")}));
    set("SECONDARY", first(kInsurance, {bill.text("ins2_code")}));
    const RecordRow patient = first("SELECT * FROM patient WHERE patient.code = ?", {bill.text("patient")});
    set("PATIENT", patient);
    set("EMPLOYEE", first("SELECT * FROM employee WHERE employee.code = ?", {bill.text("employee")}));
    set("INSURANCEID", first("SELECT * FROM provider_id WHERE provider_id.prov_code = ? AND provider_id.ins_code = ?",
                             {bill.text("employee"), bill.text("ins1_code")}));
    set("REFERRAL", first(kAddress, {bill.text("ref_code")}));
    set("FACILITY", first(kAddress, {bill.text("facility")}));

    // Takes the 'CH' lines whose bill_pat and bill_never are both unset; a null flag counts as
    // false. selectLine() indexes this result from 0.
    std::vector<RecordRow> details = query(
        "SELECT * FROM billing_detail WHERE billing_detail.invoice = ? AND billing_detail.code_type = 'CH' AND "
        "(billing_detail.bill_pat = FALSE OR billing_detail.bill_pat IS NULL) AND "
        "(billing_detail.bill_never IS NULL OR billing_detail.bill_never = FALSE)",
        {std::int64_t{claim.invoice}});
    // An invoice without lines gives the one empty row.
    lines_.clear();
    for (auto& row : details)
        if (!row.values.empty())
            lines_.push_back(std::move(row));
    set("DETAIL", lines_.empty() ? RecordRow{details.front().layout, {}} : lines_.front());
    // These aliases exist from the start, as empty rows with the patient columns, until
    // selectParties() fills them.
    for (const char* party : {"CLIENT", "GUARANTOR1", "GUARANTOR2"})
        set(party, RecordRow{patient.layout, {}});
}

// An index outside the claim's lines leaves DETAIL on the row it had. The line is copied, so it
// can be selected again.
void AP7ClaimData::selectLine(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < lines_.size())
        set("DETAIL", lines_[static_cast<std::size_t>(index)]);
}

void AP7ClaimData::selectParties() {
    const RecordRow* bill = record("BILL");
    if (!bill)
        return;
    // The codes are copied out before set() is called, because bill points into the list that
    // set() changes.
    const std::string client = bill->text("client"), g1 = bill->text("ins1_guar"), g2 = bill->text("ins2_guar");
    set("CLIENT", first(kPatient, {client}));
    set("GUARANTOR1", first(kPatient, {g1}));
    set("GUARANTOR2", first(kPatient, {g2}));
}

// The insurer's fee code wins and the patient's is the fallback. Without a selected claim the code
// is left empty.
void AP7ClaimData::lookUpFeeCode() {
    feeCode_.clear();
    const RecordRow* bill = record("BILL");
    if (!bill)
        return;
    const std::string insurer = bill->text("ins1_code"), patient = bill->text("patient");
    feeCode_ = trimmed(first("SELECT insurance.fee_code FROM insurance WHERE insurance.code = ?", {insurer})
                           .text("fee_code"));
    // Trimming comes before this test, so an insurer code of blanks alone also falls back to the
    // patient's.
    if (feeCode_.empty())
        feeCode_ =
            trimmed(first("SELECT patient.fee_code FROM patient WHERE patient.code = ?", {patient}).text("fee_code"));
}

// The pointer refers to the stored row, so it should not be held across a call that selects
// something else; null means the alias was not set.
const RecordRow* AP7ClaimData::record(std::string_view alias) const {
    for (const auto& [name, row] : current_)
        if (name == alias)
            return &row;
    return nullptr;
}

// Unlike the INSURANCEID record, this lookup accepts only rows with file_id 'A'. It leaves the
// selected records untouched.
std::optional<RecordRow> AP7ClaimData::providerIdRow(const std::string& providerCode,
                                                     const std::string& insuranceCode) {
    RecordRow row = first(
        "SELECT provider_id.* FROM provider_id WHERE provider_id.file_id = 'A' AND provider_id.prov_code = ? AND "
        "provider_id.ins_code = ?",
        {providerCode, insuranceCode});
    if (row.values.empty())
        return std::nullopt;
    return row;
}

std::optional<RecordRow> AP7ClaimData::feeRow(const std::string& billCode, const std::string& feeCode) {
    RecordRow row = first("SELECT * FROM fee_detail WHERE fee_detail.bill_code = ? AND fee_detail.fee_code = ?",
                          {billCode, feeCode});
    if (row.values.empty())
        return std::nullopt;
    return row;
}

}  // namespace qm::altapoint::ap7
