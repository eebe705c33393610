/*
 * Turns a template reference into text. value() splits it at '+', part() separates alias from
 * field and shapes the result, aliasValue() finds the row the alias stands for, and columnText()
 * reads the column. Two side results gather on the way: messages about faulty templates, which use
 * the row given to setTemplateRow, and the list of values a claim file cannot carry. The row must
 * be set before a reference is read, and the list cleared by the caller, or entries of an earlier
 * claim stay in it.
 */
#include "altapoint/field_reference.h"

#include "common/date_time.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qm::altapoint {

namespace {

constexpr const char* kTitle = "Quillmark";

// Only spaces are cut; tabs and line ends stay.
std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Capitals only. This is enough for resolved values, which part() upper-cases before it applies a
// format.
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps the length, so the characters that remain hold their positions: "A1B" with letters kept
// gives "A B".
template <class Keep>
std::string blankOut(const std::string& text, Keep keep) {
    std::string out = text;
    for (char& c : out)
        if (!keep(c))
            c = ' ';
    return out;
}

// Closes the gaps instead: "A1B" with letters kept gives "AB".
template <class Keep>
std::string dropOthers(const std::string& text, Keep keep) {
    std::string out;
    for (char c : text)
        if (keep(c))
            out += c;
    return out;
}

// A value as the system's settings write it.
std::string valueText(const db::Value& v, bool isDate) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        // A date column whose text does not parse falls through and is returned as stored.
        if (isDate) {
            if (auto d = common::ParseDate(*s))
                return common::ShortDate(*d);
        }
        return *s;
    }
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return common::CStr(*n);
    if (const auto* d = std::get_if<double>(&v))
        return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    return {};
}

bool isRecordAlias(const std::string& alias) {
    static const char* const kAliases[] = {"PRACTICE", "BILL",     "GUARANTOR1", "PRIMARY",   "INSURANCEID",
                                           "CLIENT",   "PATIENT",  "DETAIL",     "EMPLOYEE",  "REFERRAL",
                                           "FACILITY", "GUARANTOR2", "SECONDARY"};
    for (const char* a : kAliases)
        if (alias == a)
            return true;
    return false;
}

}  // namespace

std::string ApplyFieldFormat(const std::string& value, std::string_view format) {
    // 5 March 2024 gives 20240305 under D8 and 240305 under D6.
    if (format == "D8" || format == "D6") {
        const auto date = common::ParseDate(value);
        if (!date)
            return value;  // not a date: the text as it is
        return common::FormatDate(*date, format == "D8" ? "yyyymmdd" : "yymmdd");
    }
    // The character formats keep letters and digits of the X12 set: accented
    // letters are folded first ("MÉDICAL" keeps its E), not blanked or dropped.
    const std::string text = format.size() == 2 && format[0] == '%' ? common::toX12Charset(value) : value;
    if (format == "%A")
        return blankOut(text, [](char c) { return isLetter(c) || c == ' '; });
    if (format == "%B")
        return dropOthers(text, isLetter);
    if (format == "%C")
        return blankOut(text, [](char c) { return isDigit(c) || c == ' '; });
    if (format == "%E")
        return dropOthers(text, isDigit);
    if (format == "%F")
        return blankOut(text, [](char c) { return isLetter(c) || isDigit(c); });
    if (format == "%G")
        return dropOthers(text, [](char c) { return isLetter(c) || isDigit(c); });
    return text;
}

std::string FieldResolver::value(std::string_view fieldInfo, std::string_view format) {
    // A missing column anywhere ends the whole reference: the throw from columnText passes through
    // part(), the pieces joined so far are lost and later ones are not read.
    try {
        if (fieldInfo.find('+') == std::string_view::npos)
            return part(fieldInfo, format);
        std::string joined;
        std::size_t start = 0;
        while (true) {
            const auto plus = fieldInfo.find('+', start);
            // Each piece is trimmed and formatted by itself before joining, and nothing is put
            // between them; a piece of blanks adds nothing. For the last piece npos is the length,
            // which takes the rest of the text.
            joined += part(fieldInfo.substr(start, plus == std::string_view::npos ? plus : plus - start), format);
            if (plus == std::string_view::npos)
                break;
            start = plus + 1;
        }
        return joined;
    } catch (const MissingColumn&) {
        return {};
    }
}

std::string FieldResolver::part(std::string_view text, std::string_view format) {
    const std::string piece =
        trimBlanks(policy_.lowerCaseReferences ? common::LCase(text) : common::UCase(text));
    // Only the first colon divides: "A:B:C" has the alias A and the field "B:C".
    const auto colon = piece.find(':');
    if (colon == std::string::npos)
        return piece;
    const std::string alias = piece.substr(0, colon);
    std::string field = piece.substr(colon + 1);
    const std::string key = common::UCase(alias);  // the alias as the record tables name it
    // For FEE and ANSI a blank after the colon stays part of the field name, so "ANSI: LINE_NO"
    // does not match LINE_NO.
    if (key != "FEE" && key != "ANSI")
        field = trimBlanks(field);
    const auto value = aliasValue(alias, field, piece);
    if (!value)
        return {};
    // Upper-casing has to come before the format, because the letter formats count small letters
    // as something to remove.
    const std::string shaped = trimBlanks(common::UCase(*value));
    if (format.empty())
        return shaped;
    return ApplyFieldFormat(shaped, format);
}

// Three outcomes differ here: a column the row lacks shows a message and throws, a null gives
// nullopt, and everything else gives text.
std::optional<std::string> FieldResolver::columnText(const RecordRow& row, const std::string& alias,
                                                     const std::string& field) {
    const db::Value* v = row.find(field);
    if (!v) {
        prompter_.messageBox("The field '" + field + "' specified in the table '" + alias +
                                 "' does not exist in the table.Segment Index: " + row_.segIndex + "\r\nLoop: " +
                                 row_.loop + "\r\nElement: " + row_.elementId + "\r\nValue for Type: '" + row_.type +
                                 "'\r\n\r\nThis field will be ignored, but you should correct it in the form. ",
                             kTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        throw MissingColumn{};
    }
    if (dbf::isNull(*v))
        return std::nullopt;
    std::string text = valueText(*v, row.isDate(field));
    // A character the practice data could not hand over, or one the claim
    // file has no form for (no letter to fold it to: "½", "©", "€"), would
    // go out changed or dropped: the claim is left out and the value named.
    const std::string unfoldable = finishing::UnfoldableCharacters(text);
    if (row.isUnreadable(field) || !unfoldable.empty()) {
        // The value and the characters it cannot carry ("PATIENT:LNAME
        // (character U+0416)").
        std::string characters;
        // U+ and at most eight hex digits fit the 16 bytes with the closing zero. A character that
        // occurs twice is named once.
        for (const char32_t c : row.unreadableCharactersOf(field)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            if (characters.find(code) == std::string::npos)
                characters += std::string(characters.empty() ? "" : ", ") + "character " + code;
        }
        if (!unfoldable.empty())
            characters += (characters.empty() ? "" : ", ") + finishing::DescribeCharacters(unfoldable);
        const std::string name = common::UCase(alias) + ":" + common::UCase(field) +
                                 (characters.empty() ? std::string() : " (" + characters + ")");
        // The characters belong to the compared name, so the same column with a different bad
        // character makes a second entry.
        if (std::find(unreadable_.begin(), unreadable_.end(), name) == unreadable_.end())
            unreadable_.push_back(name);
    }
    // The text is returned even when it was listed; whoever resolves references has to look at
    // unreadableValues() before using the claim.
    return text;
}

// Matching uses the capital forms, while messages show the alias as the policy cased it. nullopt
// covers both a null and a row that was not found, and part() turns it into "".
std::optional<std::string> FieldResolver::aliasValue(const std::string& shownAlias, const std::string& field,
                                                     const std::string& wholePart) {
    // Aliases compare in capitals; under lower-case references the piece was
    // lower-cased before, so a reference's own letter case never matters.
    const std::string alias = common::UCase(shownAlias);
    const std::string fieldKey = common::UCase(field);
    if (isRecordAlias(alias)) {
        const RecordRow* row = records_.record(alias);
        if (!row)
            return std::nullopt;
        return columnText(*row, shownAlias, field);
    }
    if (alias == "REFERRALID" || alias == "FACILITYID") {
        // These two aliases take two steps: the bill supplies the codes, and the provider-ID row
        // found by them supplies the field.
        const RecordRow* bill = records_.record("BILL");
        if (!bill)
            return std::nullopt;
        // A null code reads as empty.
        const std::string provider = trimBlanks(bill->text(alias == "REFERRALID" ? "REF_CODE" : "FACILITY"));
        const std::string insurance = trimBlanks(bill->text("INS1_CODE"));
        // A referral needs both codes. A facility is looked up even when the insurance code is
        // empty.
        if (provider.empty() || (alias == "REFERRALID" && insurance.empty()))
            return std::nullopt;
        const auto row = records_.providerIdRow(provider, insurance);
        if (!row)
            return std::nullopt;
        return columnText(*row, shownAlias, field);
    }
    if (alias == "FEE") {
        // The fee row depends on the current service line's code as well as the claim's fee code,
        // so the same reference can change from line to line.
        const RecordRow* detail = records_.record("DETAIL");
        if (!detail)
            return std::nullopt;
        const auto row = records_.feeRow(detail->text("CODE"), records_.feeCode());
        if (!row)
            return std::nullopt;
        return columnText(*row, shownAlias, field);
    }
    if (alias == "ANSI") {
        if (fieldKey == "LINE_NO")
            return std::to_string(records_.lineNumber());
        // DIAG1 to DIAG8 pick one character of the service line's DIAG by position. With DIAG
        // "132", DIAG2 gives n = 2 and substr(1, 1), which is "3"; DIAG4 finds only three
        // characters and gives nullopt.
        if (fieldKey.size() == 5 && fieldKey.compare(0, 4, "DIAG") == 0 && fieldKey[4] >= '1' && fieldKey[4] <= '8') {
            const RecordRow* detail = records_.record("DETAIL");
            const std::string diag = detail ? detail->text("DIAG") : std::string();
            const std::size_t n = static_cast<std::size_t>(fieldKey[4] - '0');
            if (diag.size() < n)
                return std::nullopt;
            return diag.substr(n - 1, 1);
        }
        // Reached for an ANSI field that is neither of the above. Unlike a missing column this
        // does not throw, so the other '+' parts still count.
        prompter_.messageBox("Unrecognized data file: '" + shownAlias + "' found in Field definition: " + wholePart,
                             kTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        errors_.append("\"Unrecognized data file:\", \"" + row_.segIndex + "-" + row_.elementId + "\",\"Loop: " +
                       row_.loop + "\", \"Value For Type: '" + row_.type + "'\"");
        return std::nullopt;
    }
    return std::nullopt;  // an unknown alias
}

}  // namespace qm::altapoint

namespace qm::altapoint {

// A failed write is thrown, and value() catches only MissingColumn, so the error goes on to the
// caller that was resolving the reference.
void TemplateErrorFile::append(const std::string& text) {
    std::string error;
    if (!fs::appendFile(file_, "\"" + text + "\"\r\n", true, &error))
        throw std::runtime_error("The template error file " + file_.string() + " cannot be written: " + error);
}

}  // namespace qm::altapoint
