/*
 * Checks how one table cell becomes the text of a Tovrel field. Rows are built in memory, hung on
 * a TovrelCurrentRows by pointer, and read through GetTovrelValue with a row alias, a column name
 * and a coding. One table of cases covers trimming, upper case, character filters, date codings
 * and non-text values. A second test covers the lookups that must throw.
 */
#include <gtest/gtest.h>

#include "fixedfile/tovrel_value.h"
#include "platform/numbered_error.h"

namespace qm::fixedfile {
namespace {

// Names, date flags and values are pushed in step, so one index reaches the same cell in all three
// lists. A column is a date only if its name is also in dates; its value stays a plain string such
// as "19610305".
PracticeRow makeRow(std::vector<std::pair<std::string, db::Value>> cells, std::vector<std::string> dates = {}) {
    auto columns = std::make_shared<PracticeColumns>();
    PracticeRow row;
    for (auto& [name, value] : cells) {
        columns->names.push_back(name);
        bool isDate = false;
        for (const auto& d : dates) isDate = isDate || d == name;
        columns->isDate.push_back(isDate);
        row.values.push_back(value);
    }
    row.columns = columns;
    return row;
}

struct Case {
    const char* alias;
    const char* column;
    const char* coding;
    const char* expected;
};

TEST(GetTovrelValue, CodingsAndAliases) {
    // The literal "ren\xe9" "e" is split because a hex escape takes in every hex digit that
    // follows, and the last e is one. Naming BIRTH in the second list is what lets D8 and D6 act
    // on it.
    const PracticeRow patient = makeRow({{"NAME", std::string(" o'neil, mary ann ")},
                                         {"PHONE", std::string(" (555) 123-4567")},
                                         {"ZIP", std::string("62701-1234")},
                                         {"BIRTH", std::string("19610305")},
                                         {"BLANK", std::string("   ")},
                                         {"NOTHING", db::Value{}},
                                         {"ACCENT", std::string("ren\xe9" "e")},
                                         {"COUNT", std::int64_t{42}},
                                         {"FEE", 12.5},
                                         {"FLAG", true},
                                         {"ADDRESS", std::string("12 Main St\r\nSuite 4\n")}},
                                        {"BIRTH"});
    const PracticeRow bill = makeRow({{"INVOICE", std::int64_t{1001}}});
    // It holds plain pointers, so patient and bill must outlive it.
    TovrelCurrentRows rows;
    rows.patient = &patient;
    rows.bill = &bill;
    // The value is trimmed before a % coding filters it: " (555) 123-4567" under %C gives " 555
    // 123 4567", where the leading blank is the replaced bracket. %A blanks whatever is not A to
    // Z, so 1001 becomes four spaces, while %B drops such characters. Codings are trimmed but
    // case-sensitive: " D8 " works, and "d8" gives the same 3/5/1961 as no coding. An unknown
    // alias yields empty text.
    const Case cases[] = {
        {"patient", "NAME", "%A", "O NEIL  MARY ANN"},
        {"Data04", "NAME", "%B", "ONEILMARYANN"},
        {"PATIENT", "NAME", "", "O'NEIL, MARY ANN"},
        {"PATIENT", "PHONE", "%C", " 555  123 4567"},
        {"PATIENT", "PHONE", "%E", "5551234567"},
        {"PATIENT", "ZIP", "%F", "62701 1234"},
        {"PATIENT", "ZIP", "%G", "627011234"},
        {"PATIENT", "BIRTH", "", "3/5/1961"},
        {"PATIENT", "BIRTH", " D8 ", "19610305"},
        {"PATIENT", "BIRTH", "D6", "610305"},
        {"PATIENT", "BIRTH", "d8", "3/5/1961"},
        {"PATIENT", "NAME", "%D", "O'NEIL, MARY ANN"},
        {"PATIENT", "BLANK", "D8", ""},
        {"PATIENT", "NOTHING", "D8", ""},
        {"SOMEWHERE", "NAME", "D8", ""},
        {"PATIENT", "ACCENT", "", "REN\xc9" "E"},
        {"PATIENT", "ACCENT", "%A", "REN E"},
        {"PATIENT", "ACCENT", "%B", "RENE"},
        {"PATIENT", "COUNT", "", "42"},
        {"PATIENT", "FEE", "", "12.5"},
        {"PATIENT", "FLAG", "", "TRUE"},
        {"bill", "INVOICE", "", "1001"},
        {"DATA11", "INVOICE", "%A", "    "},
        {"PATIENT", "NAME", "D8", "O'NEIL, MARY ANN"},
        {"PATIENT", "ADDRESS", "", "12 MAIN ST  SUITE 4"},  // line breaks never split the record
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTovrelValue(rows, c.alias, c.column, c.coding), c.expected)
            << c.alias << "." << c.column << " coding '" << c.coding << "'";
}

// PROVIDER is a known alias whose row was never set, and that throws, unlike the unknown alias
// SOMEWHERE above, which gives empty text.
TEST(GetTovrelValue, UnknownColumnOrMissingRowFails) {
    const PracticeRow bill = makeRow({{"INVOICE", std::int64_t{1}}});
    TovrelCurrentRows rows;
    rows.bill = &bill;
    EXPECT_THROW(GetTovrelValue(rows, "BILL", "NOPE", ""), NumberedError);
    EXPECT_THROW(GetTovrelValue(rows, "PROVIDER", "LASTNAME", ""), NumberedError);
}

}  // namespace
}  // namespace qm::fixedfile
