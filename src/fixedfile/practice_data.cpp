/*
 * Reads one AltaPoint practice over a connection and writes the marks of its bills. The first
 * reading call loads the practice, patient, provider and charge-line tables once and indexes the
 * last three by key text. The bills are queried anew at each call, and a bill's own key columns
 * then lead to its rows in memory. The mark methods go straight to the bill table and need no
 * load.
 */
#include "fixedfile/practice_data.h"

#include <cmath>

#include "common/vbformat.h"
#include "platform/apdb/connection.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::fixedfile {

namespace {

std::string columnText(const PracticeRow& row, const char* column) {
    return ApTovrelPracticeData::keyOf(row.at(column));
}

}  // namespace

ApTovrelPracticeData::ApTovrelPracticeData(apdb::Connection& connection, std::filesystem::path folder,
                                           std::string prefix)
    : connection_(connection), folder_(std::move(folder)), prefix_(std::move(prefix)) {}

std::string ApTovrelPracticeData::keyOf(const db::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        // Below 9e15 a double holds each whole number exactly and the cast cannot overflow: 100.0
        // becomes "100", while 12.5, an infinity or a NaN goes on to CStr.
        if (std::floor(*d) == *d && std::fabs(*d) < 9e15) return std::to_string(static_cast<std::int64_t>(*d));
        return common::CStr(*d);
    }
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    return {};
}

// The rows of one query share a single column table through the shared pointer. Which columns are
// dates comes from the definitions in the table's .dbf file; when that file is not found, or
// defines no field of a column's name, the column counts as not a date.
std::vector<PracticeRow> ApTovrelPracticeData::rowsOf(const std::string& sql, const std::string& table,
                                                      const db::Params& params) {
    db::RowSet set = connection_.query({sql, params});
    auto columns = std::make_shared<PracticeColumns>();
    columns->names = set.columns;
    columns->isDate.assign(set.columns.size(), false);
    if (const auto file = fs::findCaseBlind(folder_, prefix_ + table + ".dbf")) {
        for (const dbf::FieldDef& def : dbf::Table::readDefinitions(*file))
            if (def.type == dbf::FieldType::Date) {
                const int i = columns->index(def.name);
                // A table field that the query did not select has index -1 and is passed over.
                if (i >= 0) columns->isDate[static_cast<std::size_t>(i)] = true;
            }
    }
    std::vector<PracticeRow> rows;
    rows.reserve(set.rows.size());
    for (auto& values : set.rows) rows.push_back(PracticeRow{columns, std::move(values)});
    return rows;
}

void ApTovrelPracticeData::load() {
    if (loaded_) return;
    const std::string& p = prefix_;
    practice_ = rowsOf("SELECT * FROM " + p + "01", "01");
    patients_ = rowsOf("SELECT * FROM " + p + "04", "04");
    providers_ = rowsOf("SELECT * FROM " + p + "02", "02");
    // A blank column reads as null here; compared as the practice program
    // compares an empty text, it is not one of the left-out values.
    lines_ = rowsOf("SELECT * FROM " + p + "12 WHERE CODE_TYPE = ? AND COALESCE(CODE, '') <> ? AND "
                    "COALESCE(CODE, '') <> ? AND COALESCE(MED_TOS, '') <> ?",
                    "12", {std::string("CH"), std::string("Z7506"), std::string("Z7512"), std::string("XX")});
    // emplace leaves a key that is already there, so of two patients with the same CODE the first
    // row wins. The maps hold pointers into the vectors, which must therefore not grow or be
    // reassigned once this is done.
    for (const PracticeRow& row : patients_) patientByCode_.emplace(columnText(row, "CODE"), &row);
    for (const PracticeRow& row : providers_) providerByEmployee_.emplace(columnText(row, "EMPLOYEE"), &row);
    for (const PracticeRow& row : lines_) linesByInvoice_[columnText(row, "INVOICE")].push_back(&row);
    // Set last: a query that throws leaves it false, and the next call reads again.
    loaded_ = true;
}

std::vector<PracticeRow> ApTovrelPracticeData::bills(const BillSelection& selection) {
    load();
    return rowsOf(selection.sql, "11", selection.params);
}

const PracticeRow* ApTovrelPracticeData::practice() {
    load();
    return practice_.empty() ? nullptr : &practice_.front();
}

const PracticeRow* ApTovrelPracticeData::patient(const PracticeRow& bill) {
    load();
    const auto it = patientByCode_.find(columnText(bill, "PATIENT"));
    return it == patientByCode_.end() ? nullptr : it->second;
}

std::vector<const PracticeRow*> ApTovrelPracticeData::chargeLines(const PracticeRow& bill) {
    load();
    const auto it = linesByInvoice_.find(columnText(bill, "INVOICE"));
    return it == linesByInvoice_.end() ? std::vector<const PracticeRow*>{} : it->second;
}

const PracticeRow* ApTovrelPracticeData::provider(const PracticeRow& bill) {
    load();
    const auto it = providerByEmployee_.find(columnText(bill, "EMPLOYEE"));
    return it == providerByEmployee_.end() ? nullptr : it->second;
}

// The bill's own INVOICE value is bound unchanged, so the bill query must have selected that
// column; at() throws otherwise.
void ApTovrelPracticeData::mark(const PracticeRow& bill) {
    connection_.execute({"UPDATE " + prefix_ + "11 SET LAST_RX = Date() WHERE INVOICE = ?", {bill.at("INVOICE")}});
}

namespace {
// An invoice's key text as the value its column compares with.
db::Value invoiceValue(const std::string& invoice) {
    // At most 15 digits pass, which stoll holds without overflow. "100" is bound as the integer
    // 100, while "A100", "12.5" or an empty text stays text.
    if (!invoice.empty() && invoice.size() < 16 && invoice.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<std::int64_t>(std::stoll(invoice));
    return invoice;
}
}  // namespace

void ApTovrelPracticeData::markInvoice(const std::string& invoice) {
    connection_.execute({"UPDATE " + prefix_ + "11 SET LAST_RX = Date() WHERE INVOICE = ?", {invoiceValue(invoice)}});
}

void ApTovrelPracticeData::unmarkInvoice(const std::string& invoice) {
    connection_.execute({"UPDATE " + prefix_ + "11 SET LAST_RX = NULL WHERE INVOICE = ?", {invoiceValue(invoice)}});
}

bool ApTovrelPracticeData::invoiceMarked(const std::string& invoice) {
    const db::RowSet set = connection_.query(
        {"SELECT count(*) FROM " + prefix_ + "11 WHERE INVOICE = ? AND LAST_RX IS NOT NULL", {invoiceValue(invoice)}});
    return !set.rows.empty() && !set.rows[0].empty() && db::asReal(set.rows[0][0]) > 0;
}

}  // namespace qm::fixedfile
