/*
 * Screens table names before they become part of an SQL statement, and gives the display text for
 * the one-letter codes of the rule matrices. A bad name throws, while an unknown code only yields
 * an empty view. The two halves share no state, and the lookups read constant arrays.
 */
#include "carriers/rule_tables.h"

#include <stdexcept>

#include "platform/numbered_error.h"

namespace qm::carriers {

std::string checkedTableName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("A table name is missing.");
    for (char c : name) {
        // An allow-list in plain ASCII ranges, so quotes, blanks and accented letters are refused
        // whatever the locale: "ABCMatrix" passes, "AB-C" throws at the '-'.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) throw NumberedError(3125, "'" + name + "' is not a valid table name.");
    }
    return name;
}

namespace {

struct Meaning {
    std::string_view code, text;
};

template <std::size_t N>
std::string_view lookUp(const Meaning (&table)[N], std::string_view code) {
    // The returned view points into a string literal, so callers may keep it.
    for (const Meaning& m : table)
        if (m.code == code) return m.text;
    return {};
}

constexpr Meaning kX12Types[] = {{"C", "C = Carrier Filled Field"},
                                 {"F", "F = Fixed (Hardcoded) Field"},
                                 {"P", "P = Program Filled Field"},
                                 {"Z", "Z  = Zip Code Field"}};
constexpr Meaning kX12Required[] = {{"R", "R = Required Field"}, {"O", "O = Optional Field"}, {"N", "N = NEVER Send"}};
constexpr Meaning kNsfTypes[] = {{"C", "C Means this is a Carrier Filled Field"},
                                 {"F", "F Means this is a Fixed (Hardcoded) Field"},
                                 {"P", "P Means this is an Program Filled Field"},
                                 {"Z", "Z Means this is a Zip Code Field"}};
// There is no "N" row here, so nsfRequiredMeaning("N") is empty while x12RequiredMeaning("N") has
// a text.
constexpr Meaning kNsfRequired[] = {{"R", "R Means this is a Required Field"}, {"O", "O Means this is an Optional Field"}};

}  // namespace

std::string_view x12TypeMeaning(std::string_view code) { return lookUp(kX12Types, code); }
std::string_view x12RequiredMeaning(std::string_view code) { return lookUp(kX12Required, code); }
std::string_view nsfTypeMeaning(std::string_view code) { return lookUp(kNsfTypes, code); }
std::string_view nsfRequiredMeaning(std::string_view code) { return lookUp(kNsfRequired, code); }

}  // namespace qm::carriers
