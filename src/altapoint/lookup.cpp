/*
 * Turns a list kind and a sort caption into the SQL of a code lookup. A kind such as "PAT" picks
 * both its sort captions and a statement without an ORDER BY; the chosen caption then gives a
 * column, and the list or search command is that statement with the column added. Lower-casing
 * comes last, on the finished command. The kinds, captions and columns are separate tables joined
 * only by their exact texts, so a change to one has to be carried through the others.
 */
#include "altapoint/lookup.h"

#include <cctype>

#include "common/routines.h"

namespace qm::altapoint {

namespace {

// The kind texts are also the keys tested in LookupStatement, and each sort choice needs an entry
// in DetermineOrderField whose column that kind's statement selects.
const std::vector<LookupKind>& kinds() {
    static const std::vector<LookupKind> all{
        {"INS", "Address List", {"Address Code", "Name", "Company"}},
        {"GUAR",
         "Guarantor List",
         {"Guarantor Code", "Guarantor Name", "Guarantor Address", "Guarantor City", "Guarantor State",
          "Guarantor Zip Code"}},
        {"PAT",
         "Patient List",
         {"Patient Code", "Patient Name", "Birth Date", "Home Phone", "Address", "City", "State", "Zip Code",
          "Social Security"}},
        {"PRV", "Provider List", {"Employee Code", "Employee Title", "Employee Last Name", "Employee First Name"}},
        {"PTYPE1", "Patient Type 1 List", {"Code", "Description"}},
        {"PTYPE2", "Patient Type 2 List", {"Code", "Description"}},
        {"INSTYPE", "Insurance Type List", {"Code", "Description"}},
    };
    return all;
}

// Only a whole word counts: WHERE must have white space or an end of the text on both sides, so a
// name such as WHEREABOUTS is passed over and the search goes on from the next character.
bool hasWhere(const std::string& statement) {
    const std::string upper = common::UCase(statement);
    for (std::size_t at = upper.find("WHERE"); at != std::string::npos; at = upper.find("WHERE", at + 1)) {
        const bool before = at == 0 || std::isspace(static_cast<unsigned char>(upper[at - 1]));
        const bool after = at + 5 >= upper.size() || std::isspace(static_cast<unsigned char>(upper[at + 5]));
        if (before && after)
            return true;
    }
    return false;
}

}  // namespace

std::optional<LookupKind> FindLookupKind(std::string_view kind) {
    for (const auto& k : kinds())
        if (k.kind == kind)
            return k;
    return std::nullopt;
}

// Captions of different kinds may share a column: "Guarantor Zip Code" and "Zip Code" both give
// ZIP. The match is exact, letter case included.
std::string DetermineOrderField(std::string_view caption) {
    static const std::vector<std::pair<std::vector<std::string_view>, const char*>> map{
        {{"Address Code", "Guarantor Code", "Patient Code", "Code"}, "CODE"},
        {{"Name", "Guarantor Name", "Patient Name"}, "FULLNAME"},
        {{"Company"}, "COMPANY"},
        {{"Guarantor Address", "Address"}, "ADDRESS1"},
        {{"Guarantor City", "City"}, "CITY"},
        {{"Guarantor State", "State"}, "STATE"},
        {{"Guarantor Zip Code", "Zip Code"}, "ZIP"},
        {{"Birth Date"}, "BIRTHDATE"},
        {{"Guarantor"}, "GUARANTOR"},
        {{"Home Phone"}, "PHONE"},
        {{"Social Security"}, "SS"},
        {{"Employee Code"}, "EMPLOYEE"},
        {{"Employee Title"}, "TITLE"},
        {{"Employee Last Name"}, "LASTNAME"},
        {{"Employee First Name"}, "FIRSTNAME"},
        {{"Description"}, "DESC1"},
    };
    for (const auto& [captions, column] : map)
        for (std::string_view c : captions)
            if (c == caption)
                return column;
    return {};
}

// The prefix is joined into the table names as text, so it has to be checked beforehand. Table 04
// serves both guarantors ('G') and patients ('S'), and table 30 three code lists, told apart by
// TYPE.
std::optional<std::string> LookupStatement(std::string_view kind, const std::string& p) {
    if (kind == "INS")
        return "SELECT CODE, FULLNAME, COMPANY, PHONE, ADDRESS1, CITY, STATE, ZIP From " + p + "16 WHERE TYPE='I'";
    if (kind == "GUAR")
        return "SELECT CODE, FULLNAME, PHONE, ADDRESS1, CITY, STATE, ZIP From " + p + "04 WHERE CLIENTTYPE='G'";
    if (kind == "PAT")
        return "SELECT CODE, FULLNAME, BIRTHDATE, PHONE, ADDRESS1, CITY, STATE, ZIP, SS FROM " + p + "04 Where " + p +
               "04.CLIENTTYPE = 'S'";
    if (kind == "PRV")
        return "SELECT EMPLOYEE, TITLE, FIRSTNAME, LASTNAME From " + p + "02";
    if (kind == "PTYPE1")
        return "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='1'";
    if (kind == "PTYPE2")
        return "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='2'";
    if (kind == "INSTYPE")
        return "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='18'";
    return std::nullopt;
}

apdb::Command LookupListCommand(const std::string& statement, const std::string& column) {
    return {statement + " ORDER BY " + column, {}};
}

// The column becomes part of the statement and must not be empty, while the text is bound to the
// question mark. "PRV" has no condition, so it gets WHERE LASTNAME>=?; "PAT" already has one and
// gets AND.
apdb::Command LookupSearchCommand(const std::string& statement, const std::string& column, const std::string& text) {
    return {statement + (hasWhere(statement) ? " AND " : " WHERE ") + column + ">=? ORDER BY " + column,
            {common::UCase(text)}};
}

apdb::Command LowerCaseNames(apdb::Command command) {
    bool quoted = false;
    for (char& c : command.text) {
        if (c == '\'')
            quoted = !quoted;  // a doubled apostrophe closes and reopens: still inside
        else if (!quoted)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return command;
}

}  // namespace qm::altapoint
