/*
 * Builds the service-line query from the selection criteria. The shared AppendSelectionTerms adds
 * the conditions and asks the callback here for each column's name in this database; the fixed
 * select list, the order and the claim type are then set beside them.
 */
#include "altapoint/ap7/selection_query.h"

#include <algorithm>
#include <cctype>

namespace qm::altapoint::ap7 {

// provider_id is joined on both provider and insurer; on the provider alone, a line would repeat
// for each insurer that provider has an ID with. The LEFT JOINs keep a line whose insurer, patient
// or employee row is missing.
const char* const kAP7LineSelect =
    "SELECT billing_detail.patient AS chart, patient.fullname, patient.firstname, patient.middle, "
    "patient.lastname, billing_detail.invoice, billing_detail.code, billing_detail.extended AS line_chg, "
    "billing_detail.date, billing_detail.end_date, billing.charges, billing.ins1_type, provider_id.prov_id, "
    "billing_detail.client AS sbr_code, insurance.zuz_id1, billing.employee AS prv_code, "
    "employee.license || provider_id.prov_id AS prvunqid"
    " FROM billing_detail INNER JOIN billing ON billing_detail.invoice = billing.invoice LEFT JOIN insurance ON "
    "billing.ins1_code = insurance.code LEFT JOIN provider_id ON billing.employee = provider_id.PROV_code AND "
    "billing.ins1_code = provider_id.ins_code LEFT JOIN patient ON billing.patient = patient.code  LEFT JOIN "
    "employee ON billing_detail.employee = employee.code ";
const char* const kAP7OrderBy = " ORDER BY billing.patient, billing.invoice;";

namespace {

// A number not tested here falls through to employee.
std::string tableOf(std::string_view number) {
    if (number == "11")
        return "billing";
    if (number == "12")
        return "billing_detail";
    if (number == "16")
        return "insurance";
    if (number == "04")
        return "patient";
    if (number == "03")
        return "provider_id";
    return "employee";
}

}  // namespace

SelectionQuery BuildAP7SelectionQuery(const SelectionCriteria& criteria) {
    SelectionQuery q;
    q.prefix = PracticePrefix(criteria.practiceEntry);
    // Table "11" with column "INVOICE" becomes billing.invoice.
    AppendSelectionTerms(q, criteria, apdb::Dialect::PostgreSql, [](std::string_view table, std::string_view column) {
        std::string name(column);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return tableOf(table) + "." + name;
    });
    q.select = kAP7LineSelect;
    q.orderBy = kAP7OrderBy;
    q.claimType = criteria.institutional ? "UB92" : "PROF";
    return q;
}

}  // namespace qm::altapoint::ap7
