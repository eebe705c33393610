// GetTovrelValue: the text of one Tovrel field, from a layout row's table
// alias, column and coding, read from the current rows of the bill being
// written.
#pragma once

#include <string>
#include <string_view>

#include "fixedfile/practice_row.h"

namespace qm::fixedfile {

// The rows the aliases name; nullptr where there is no current row (reading
// one then fails as reading a recordset without a current record does).
struct TovrelCurrentRows {
    const PracticeRow* practice = nullptr;  // PRACTICE, DATA01
    const PracticeRow* patient = nullptr;   // PATIENT, DATA04
    const PracticeRow* provider = nullptr;  // PROVIDER, DATA02
    const PracticeRow* bill = nullptr;      // BILL, DATA11
    const PracticeRow* detail = nullptr;    // DETAIL, DATA12
};

// The column's value as the runtime's default conversion writes it: a text
// as it is, a date its short date ("6/7/2010"), a number its shortest
// decimal text, a logical value "True" or "False"; null gives "".
std::string TovrelValueText(const PracticeRow& row, std::string_view column);

// Applies a coding to a value already trimmed and upper-cased ("D8", "D6",
// "%A", "%B", "%C", "%E", "%F", "%G"; any other coding leaves it as it is).
std::string ApplyTovrelCoding(const std::string& value, std::string_view coding);

// The alias names the charge line (DETAIL or DATA12, any case).
bool NamesChargeLine(std::string_view alias);

// The field's text: the alias picks the row (an unknown alias gives ""); the
// column's value with its line breaks as blanks, trimmed and upper-cased; an empty value stays empty; else
// the trimmed coding formats it. Throws for an unknown column or a missing
// current row.
std::string GetTovrelValue(const TovrelCurrentRows& rows, std::string_view alias, std::string_view column,
                           std::string_view coding);

}  // namespace qm::fixedfile
