/*
 * Turns a lookup button or a kind's name into one fixed SELECT, and a sort caption into the column
 * that orders it. A caller picks the kind with lookupKindOfButton or lookupKind, maps the caption
 * with DetermineOrderField and passes both to lookupCommand, which leaves the final text to the
 * shared builders. The table of kinds is built on first use and does not change afterwards, so the
 * pointers and references handed out stay valid.
 */
#include "altapoint/ap7/lookup.h"

#include "altapoint/lookup.h"

#include <array>

namespace qm::altapoint::ap7 {

namespace {

const std::array<LookupKind, 7>& kinds() {
    static const std::array<LookupKind, 7> all{{
        {"INS", "SELECT code, fullname, company, phone, address1, city, state, zip FROM insurance"},
        {"GUAR", "SELECT code, fullname, phone, address1, city, state, zip FROM patient WHERE clienttype='G'"},
        {"PAT",
         "SELECT code, fullname, birthdate, phone, address1, city, state, zip, ss FROM patient WHERE "
         "patient.clienttype = 'S'"},
        {"PRV", "SELECT code, title, firstname, lastname FROM employee"},
        {"PTYPE1", "SELECT code, name FROM patient_type WHERE type='1'"},
        {"PTYPE2", "SELECT code, name FROM patient_type WHERE type='2'"},
        {"INSTYPE", "SELECT code, name FROM insurance_type"},
    }};
    return all;
}

}  // namespace

const LookupKind* lookupKind(std::string_view kind) {
    for (const auto& k : kinds())
        if (kind == k.kind)
            return &k;
    return nullptr;
}

// The order of the table in kinds() is the order of the buttons: button 9 gives 9 % 7 = 2, the PAT
// list, as button 2 does.
const LookupKind& lookupKindOfButton(int index) { return kinds().at(static_cast<std::size_t>(index % 7)); }

// Captions are compared exactly, case included. The result is not checked against the chosen kind:
// "Company" gives company, which only the INS statement selects.
std::string DetermineOrderField(std::string_view c) {
    if (c == "Address Code" || c == "Guarantor Code" || c == "Patient Code" || c == "Employee Code" || c == "Code")
        return "code";
    if (c == "Name" || c == "Guarantor Name" || c == "Patient Name")
        return "fullname";
    if (c == "Company")
        return "company";
    if (c == "Guarantor Address" || c == "Address")
        return "address1";
    if (c == "Guarantor City" || c == "City")
        return "city";
    if (c == "Guarantor State" || c == "State")
        return "state";
    if (c == "Guarantor Zip Code" || c == "Zip Code")
        return "zip";
    if (c == "Birth Date")
        return "birthdate";
    if (c == "Home Phone")
        return "phone";
    if (c == "Social Security")
        return "ss";
    if (c == "Employee Title")
        return "title";
    if (c == "Employee Last Name")
        return "lastname";
    if (c == "Employee First Name")
        return "firstname";
    if (c == "Description")  // the type lists' name column
        return "name";
    return {};
}

apdb::Command lookupCommand(const LookupKind& kind, const std::string& column, const std::optional<std::string>& find) {
    // The column is one of DetermineOrderField's fixed names.
    return find ? LookupSearchCommand(kind.statement, column, *find) : LookupListCommand(kind.statement, column);
}

}  // namespace qm::altapoint::ap7
