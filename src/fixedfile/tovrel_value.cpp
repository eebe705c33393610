/*
 * Produces the text of one layout field from the rows the run currently stands on. The alias picks
 * the row, the column's value becomes text, and line breaks, outer blanks and lower case are
 * removed before the coding is applied. That order matters, because the coding filters recognise
 * capital letters only. Nothing is remembered between calls.
 */
#include "fixedfile/tovrel_value.h"

#include <optional>

#include "common/routines.h"
#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"
#include "platform/numbered_error.h"

namespace qm::fixedfile {

namespace {

std::string trim(std::string_view text) { return std::string(errordialogs::trimBlanks(text)); }

// Expects the alias trimmed and in upper case. A null result has two meanings: with known true the
// alias is valid but has no current row, with known false the alias is not recognised.
const PracticeRow* rowOf(const TovrelCurrentRows& rows, const std::string& alias, bool& known) {
    known = true;
    if (alias == "PRACTICE" || alias == "DATA01") return rows.practice;
    if (alias == "PATIENT" || alias == "DATA04") return rows.patient;
    if (alias == "PROVIDER" || alias == "DATA02") return rows.provider;
    if (alias == "BILL" || alias == "DATA11") return rows.bill;
    if (alias == "DETAIL" || alias == "DATA12") return rows.detail;
    known = false;
    return nullptr;
}

// Takes exactly eight digits as year, month and day: "20240315" is split into 2024, 3 and 15.
std::optional<common::DateTime> storedDate(const std::string& text) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return common::DateTime::fromParts(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                                       std::stoi(text.substr(6, 2)));
}

bool isLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Keeps the length, putting a blank in place of each refused character; kept() below drops them
// and so shortens the text.
template <class Keep>
std::string replaced(const std::string& value, Keep keep) {
    std::string out = value;
    for (char& c : out)
        if (!keep(static_cast<unsigned char>(c))) c = ' ';
    return out;
}

template <class Keep>
std::string kept(const std::string& value, Keep keep) {
    std::string out;
    for (char c : value)
        if (keep(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace

std::string TovrelValueText(const PracticeRow& row, std::string_view column) {
    const db::Value& value = row.at(column);
    if (const auto* s = std::get_if<std::string>(&value)) {
        // A date column whose text is not eight digits falls through and is returned as stored.
        if (row.isDate(column))
            if (const auto date = storedDate(*s)) return common::GeneralDate(*date);
        return *s;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) return common::CStr(*i);
    if (const auto* d = std::get_if<double>(&value)) return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    return {};
}

// Codes are matched exactly, and one not listed leaves the value unchanged. The result is not
// trimmed again, so blanks put in by a filter stay.
std::string ApplyTovrelCoding(const std::string& value, std::string_view coding) {
    const auto space = [](unsigned char c) { return c == ' '; };
    if (coding == "D8" || coding == "D6") {
        const auto date = common::ParseDate(value);
        if (!date) return value;  // not a date: left as it is
        // 15 March 2024 becomes "20240315" under D8 and "240315" under D6.
        return common::FormatDate(*date, coding == "D8" ? "yyyymmdd" : "yymmdd");
    }
    // For "O'NEIL 3", %B gives "ONEIL", %E gives "3", %F gives "O NEIL 3" and %G gives "ONEIL3".
    if (coding == "%A") return replaced(value, [&](unsigned char c) { return isLetter(c) || space(c); });
    if (coding == "%B") return kept(value, isLetter);
    if (coding == "%C") return replaced(value, [&](unsigned char c) { return isDigit(c) || space(c); });
    if (coding == "%E") return kept(value, isDigit);
    if (coding == "%F") return replaced(value, [&](unsigned char c) { return isDigit(c) || isLetter(c) || space(c); });
    if (coding == "%G") return kept(value, [](unsigned char c) { return isDigit(c) || isLetter(c); });
    return value;
}

// Must accept the same names, normalised the same way, as the detail branch of rowOf.
bool NamesChargeLine(std::string_view alias) {
    const std::string name = common::UCase(trim(alias));
    return name == "DETAIL" || name == "DATA12";
}

std::string GetTovrelValue(const TovrelCurrentRows& rows, std::string_view alias, std::string_view column,
                           std::string_view coding) {
    const std::string code = trim(coding);
    bool known = false;
    const PracticeRow* row = rowOf(rows, common::UCase(trim(alias)), known);
    // Tested before the null row, so an unknown alias yields empty text while a known one without
    // a current row throws.
    if (!known) return {};
    if (!row) throw NumberedError(3021, "Either BOF or EOF is True, or the current record has been deleted. "
                                        "Requested operation requires a current record.");
    // A line break inside a value would end the fixed-length record early.
    std::string text = TovrelValueText(*row, column);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const std::string value = common::UCase(trim(text));
    if (value.empty() || code.empty()) return value;
    return ApplyTovrelCoding(value, code);
}

}  // namespace qm::fixedfile
