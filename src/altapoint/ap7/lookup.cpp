#include "altapoint/ap7/lookup.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qm::altapoint::ap7 {

namespace {

const std::array<LookupKind, 7>& kinds() {
    static const std::array<LookupKind, 7> all{{
        {"INS", "Address List", {"Address Code", "Name", "Company"},
         "SELECT code, fullname, company, phone, address1, city, state, zip FROM insurance"},
        {"GUAR", "Guarantor List",
         {"Guarantor Code", "Guarantor Name", "Guarantor Address", "Guarantor City", "Guarantor State",
          "Guarantor Zip Code"},
         "SELECT code, fullname, phone, address1, city, state, zip FROM patient WHERE clienttype='G'"},
        {"PAT", "Patient List",
         {"Patient Code", "Patient Name", "Birth Date", "Home Phone", "Address", "City", "State", "Zip Code",
          "Social Security"},
         "SELECT code, fullname, birthdate, phone, address1, city, state, zip, ss FROM patient WHERE "
         "patient.clienttype = 'S'"},
        {"PRV", "Provider List", {"Employee Code", "Employee Title", "Employee Last Name", "Employee First Name"},
         "SELECT code, title, firstname, lastname FROM employee"},
        {"PTYPE1", "Patient Type 1 List", {"Code", "Description"},
         "SELECT code, name FROM patient_type WHERE type='1'"},
        {"PTYPE2", "Patient Type 2 List", {"Code", "Description"},
         "SELECT code, name FROM patient_type WHERE type='2'"},
        {"INSTYPE", "Insurance Type List", {"Code", "Description"}, "SELECT code, name FROM insurance_type"},
    }};
    return all;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

const LookupKind* lookupKind(std::string_view kind) {
    for (const auto& k : kinds())
        if (kind == k.kind)
            return &k;
    return nullptr;
}

const LookupKind& lookupKindOfButton(int index) { return kinds().at(static_cast<std::size_t>(index % 7)); }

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
    apdb::Command command{kind.statement, {}};
    if (find) {
        const bool hasWhere = upper(command.text).find(" WHERE ") != std::string::npos;
        // The column is one of DetermineOrderField's fixed names.
        command.text += (hasWhere ? " AND " : " WHERE ") + column + ">=?";
        command.params.push_back(upper(*find));
    }
    command.text += " ORDER BY " + column;
    return command;
}

}  // namespace qm::altapoint::ap7
