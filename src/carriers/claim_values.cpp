/*
 * Decides whether values meant for a carrier's claim file can go out as they stand, and words the
 * message shown when they cannot. The refusal functions return nothing when every value passes,
 * otherwise a finished text for the first value that fails. Characters and lengths are judged on
 * the value folded to the X12 character set as well as on the raw bytes, since folding can change
 * both. Stored data comes from the CARRIER row and from the tables in the carrier's folder named
 * after its abbreviation, through SELECT statements only. The caller carries results between
 * steps: separators into the character checks, element limits into the length check.
 */
#include "carriers/claim_values.h"

#include <algorithm>

#include "common/carrier_abbr.h"
#include "common/tables/layouts.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "platform/db/field_values.h"

namespace qm::carriers {

// Codes outside 1 to 255 give an empty string, so callers can append the result without testing
// it: 42 gives "*", while 0 and 300 add nothing.
std::string SeparatorChar(long long code) {
    if (code < 1 || code > 255) return {};
    return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

// Returns the carrier's separators run together in the order SEGMENT, ELEMENT, SUBEL. An unset one
// leaves no gap, so a character's position does not tell which separator it is; use the result
// only as a set.
std::string CarrierSeparators(db::Database& data, std::string_view abbr) {
    std::string out;
    try {
        // The abbreviation is bound twice because the second comparison forces a byte-for-byte
        // match, whatever collation the column itself has.
        auto rows = data.queryAll("SELECT SEGMENT, ELEMENT, SUBEL FROM CARRIER WHERE CAR_ABBR = ? AND "
                                  "CAR_ABBR = ? COLLATE BINARY",
                                  {std::string(abbr), std::string(abbr)});
        if (rows.rows.empty()) return out;
        for (const db::Value& value : rows.rows.front()) {
            // A column may arrive as a whole number or a real; NULL and text match neither branch
            // and add no separator.
            if (const auto* whole = std::get_if<std::int64_t>(&value)) out += SeparatorChar(*whole);
            else if (const auto* real = std::get_if<double>(&value)) out += SeparatorChar(static_cast<long long>(*real));
        }
    } catch (const db::DbError&) {
        // A table of an older layout has no separator columns: the standard ones only.
    }
    return out;
}

// The raw value is searched first, and its folded form only when the raw one is clean, so the
// message can tell a typed separator from one that folding produces.
std::optional<std::string> SeparatorRefusal(const std::vector<ClaimValue>& values, std::string_view extra) {
    for (const ClaimValue& v : values) {
        std::string found = common::x12SeparatorsIn(v.value, extra);
        // A letter's plain form can be a separator too ("\x92" goes out as "'").
        const std::string folded = common::toX12Charset(v.value);
        // The assignment inside the condition is intended: it refills found from the folded text,
        // and the short circuit keeps it from overwriting a raw match.
        const bool byFold = found.empty() && !(found = common::x12SeparatorsIn(folded, extra)).empty();
        if (found.empty()) continue;
        std::string listed;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Joins the characters as a sentence would: two give "*" and ":", three give "*", ":"
            // and "~".
            if (i > 0) listed += i + 1 == found.size() ? " and " : ", ";
            listed += "\"" + std::string(1, found[i]) + "\"";
        }
        // This wording quotes the folded text, because the user would look in vain for the listed
        // character in what was typed.
        if (byFold)
            return "The " + std::string(v.field) + " goes into a claim file as \"" + folded + "\", and " + listed +
                   (found.size() == 1 ? " separates" : " separate") +
                   " the parts of the file. Please type it otherwise and try again.";
        return "The " + std::string(v.field) + " holds " + listed +
               ", which cannot go into a claim file: it separates the parts of the file. Please remove " +
               (found.size() == 1 ? "it" : "them") + " and try again.";
    }
    return std::nullopt;
}

std::optional<std::string> LetterRefusal(const std::vector<ClaimValue>& values) {
    for (const ClaimValue& v : values) {
        const std::string lost = finishing::UnfoldableCharacters(v.value);
        if (lost.empty()) continue;
        return "The " + std::string(v.field) + " holds " + finishing::DescribeCharacters(lost) +
               ", which cannot go into a claim file: X12 files carry plain letters, digits and punctuation only "
               "(a letter with an accent is sent as its plain letter). Please remove " +
               (lost.size() == 1 ? "it" : "them") + " and try again.";
    }
    return std::nullopt;
}

// Refuses a value that has something other than plain spaces as typed but nothing except spaces
// once folded. Both tests are needed: the first lets empty fields through, the second lets real
// text through.
std::optional<std::string> BlankValueRefusal(const std::vector<ClaimValue>& values) {
    for (const ClaimValue& v : values) {
        // Plain spaces alone are no value as the carrier table keeps them:
        // an empty field, which leaves the claim file's own value in place.
        if (v.value.find_first_not_of(' ') == std::string_view::npos) continue;
        const std::string folded = common::toX12Charset(v.value);
        if (folded.find_first_not_of(' ') != std::string::npos) continue;
        return "The " + std::string(v.field) +
               " holds only blanks (no-break spaces, tabs or line breaks), which a claim file cannot carry as a "
               "value: it would go out empty. Please type the value, or clear the field, and try again.";
    }
    return std::nullopt;
}

// The order decides which message appears when a value fails several checks: separators, then
// letters, then blanks. All values pass one check before the next begins, and extra matters to the
// separator check alone.
std::optional<std::string> ClaimValueRefusal(const std::vector<ClaimValue>& values, std::string_view extra) {
    if (auto refusal = SeparatorRefusal(values, extra)) return refusal;
    if (auto refusal = LetterRefusal(values)) return refusal;
    return BlankValueRefusal(values);
}

// Pairs CARRIER columns with the captions used to name them in messages. The list is built on the
// first call and the reference stays valid afterwards.
const std::vector<ClaimColumn>& ClaimColumns() {
    static const std::vector<ClaimColumn> columns = {
        {"CONTRACTOR", "Carrier Nickname"},    {"SUB_LSNM", "Submitter Last or Org Name"},
        {"SUB_FSNM", "Submitter First Name"},  {"CONTACT_NM", "Billing Contact Person"},
        {"CONTACT_PH", "Contact Phone"},       {"EMAIL", "Email"},
        {"SUB_ID", "Submitter ID"},            {"PASSWORD", "Password"},
        {"TEST_PROD", "Test/Prod Indicator"}};
    return columns;
}

// Lists what the carrier already has stored that contains one of the given separators: first the
// columns of its CARRIER row, except those in skipped, then the fixed values in its rule tables. A
// database error on the CARRIER query reaches the caller, while one in the carrier's folder is
// swallowed and the names found so far are kept.
std::vector<std::string> StoredValuesHolding(db::Database& data, std::string_view abbr,
                                             const std::filesystem::path& carrierFolder, std::string_view separators,
                                             const std::vector<std::string>& skipped) {
    // Zero bytes stand for no separator and are dropped; if nothing remains, no table is read.
    std::string chars;
    for (char c : separators)
        if (c != '\0') chars += c;
    std::vector<std::string> named;
    if (chars.empty()) return named;
    // The value as it goes out counts: a letter's plain form can be a separator.
    const auto holds = [&](std::string_view value) {
        return value.find_first_of(chars) != std::string_view::npos ||
               common::toX12Charset(value).find_first_of(chars) != std::string::npos;
    };
    // Selecting every column lets a table that lacks some of them still answer; the columnIndex
    // test below passes over the missing ones.
    auto row = data.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                             {std::string(abbr), std::string(abbr)});
    if (!row.rows.empty()) {
        for (const auto& [column, caption] : ClaimColumns()) {
            if (row.columnIndex(column) < 0 ||
                std::find(skipped.begin(), skipped.end(), std::string(column)) != skipped.end())
                continue;
            const std::string value = db::valueText(row.at(0, column));
            if (holds(value)) named.push_back(std::string(caption) + " \"" + value + "\"");
        }
    }
    // The abbreviation becomes part of a table name, which SQL cannot take as a bound value, so it
    // has to pass this test before any statement is built from it.
    if (!common::IsUsableCarrierAbbr(std::string(abbr)) || carrierFolder.empty()) return named;
    try {
        db::Database carrier(carrierFolder);
        for (const char* suffix : {"MATRIX", "UBMTRX"}) {
            const std::string table = std::string(abbr) + suffix;
            if (!carrier.tableExists(table)) continue;
            auto rows = carrier.queryAll("SELECT SEGINDEX, ELEMENT_ID, FORMAT FROM \"" + table +
                                         "\" WHERE TRIM(TYPE) = 'F' ORDER BY SEGINDEX, ELEMENT_ID");
            for (std::size_t i = 0; i < rows.rows.size(); ++i) {
                const std::string value = db::valueText(rows.at(i, "FORMAT"));
                if (holds(value))
                    named.push_back("the fixed value of " + db::valueText(rows.at(i, "ELEMENT_ID")) + " (segment " +
                                    db::valueText(rows.at(i, "SEGINDEX")) + ") in " + table + " \"" + value + "\"");
            }
        }
    } catch (const db::DbError&) {
        // A carrier folder that cannot be read has no rule values to name.
    }
    return named;
}

// Maps a column name to the narrowest element it is sent in. In rows of type C the FORMAT text is
// that column name, trimmed and upper-cased here so that it works as a lookup key.
std::map<std::string, ElementLimit> CarrierValueElementLimits(const std::filesystem::path& carrierFolder,
                                                              std::string_view abbr) {
    std::map<std::string, ElementLimit> limits;
    if (!common::IsUsableCarrierAbbr(std::string(abbr)) || carrierFolder.empty()) return limits;
    try {
        db::Database carrier(carrierFolder);
        for (const char* suffix : {"MATRIX", "UBMTRX"}) {
            const std::string table = std::string(abbr) + suffix;
            if (!carrier.tableExists(table)) continue;
            auto rows = carrier.queryAll("SELECT SEGINDEX, ELEMENT_ID, FORMAT, SIZE FROM \"" + table +
                                         "\" WHERE TRIM(TYPE) = 'C' ORDER BY SEGINDEX, ELEMENT_ID");
            for (std::size_t i = 0; i < rows.rows.size(); ++i) {
                std::string column = db::valueText(rows.at(i, "FORMAT"));
                while (!column.empty() && column.back() == ' ') column.pop_back();
                while (!column.empty() && column.front() == ' ') column.erase(0, 1);
                for (char& c : column)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                // A SIZE that is neither a whole number nor a real stays 0 and the row then sets
                // no limit.
                long long size = 0;
                const db::Value& v = rows.at(i, "SIZE");
                if (const auto* whole = std::get_if<std::int64_t>(&v)) size = *whole;
                else if (const auto* real = std::get_if<double>(&v)) size = static_cast<long long>(*real);
                if (column.empty() || size <= 0) continue;
                auto found = limits.find(column);
                // Keeps the smaller size, and the earlier row on a tie: sizes 35, 20 and 20 for
                // one column leave 20, described by the second row.
                if (found != limits.end() && found->second.size <= static_cast<std::size_t>(size)) continue;
                limits[column] = {static_cast<std::size_t>(size),
                                  "the X12 element " + db::valueText(rows.at(i, "ELEMENT_ID")) + " (segment " +
                                      db::valueText(rows.at(i, "SEGINDEX")) + ") of " + table};
            }
        }
    } catch (const db::DbError&) {
        // A carrier folder that cannot be read sets no limit here.
    }
    return limits;
}

// Takes the longer of the raw and folded forms, so a value that grows when folded is measured at
// its full length.
std::size_t X12Length(std::string_view value) { return std::max(value.size(), common::toX12Charset(value).size()); }

std::string TooLongText(std::string_view field, std::string_view value, std::size_t width, std::string_view holder,
                        std::size_t length) {
    // A length of 0 means the raw size counts. When another length is given, the text adds "in a
    // claim file" to explain why the number differs from what was typed.
    if (length == 0) length = value.size();
    return "The " + std::string(field) + " \"" + std::string(value) + "\" has " + std::to_string(length) +
           " characters" + (length != value.size() ? " in a claim file" : "") + "; " + std::string(holder) +
           " holds " + std::to_string(width) + ". Please shorten it and try again.";
}

std::optional<std::string> CarrierValueLengthRefusal(const std::vector<TypedColumnValue>& values,
                                                     const std::map<std::string, ElementLimit>& limits) {
    for (const TypedColumnValue& t : values) {
        // Stays 0 for a column the CARRIER layout does not have, which switches the table check
        // off for that value.
        std::size_t width = 0;
        for (const dbf::FieldDef& f : common::tables::CARRIER().fields)
            if (f.name == t.column) width = static_cast<std::size_t>(f.length);
        // In the claim file the value goes out folded to the X12 character
        // set; the narrower place is named first.
        const auto found = limits.find(t.column);
        const bool element = found != limits.end();
        const std::size_t length = X12Length(t.value);
        const bool elementTooLong = element && length > found->second.size;
        const bool tableTooLong = width > 0 && t.value.size() > width;
        // With a table width of 30 and an element of 20, a value of 35 fails both and the element
        // is named, so one shortening satisfies both. With an element of 40 and a value of 45, the
        // table is named instead.
        if (elementTooLong && (!tableTooLong || found->second.size < width))
            return TooLongText(t.caption, t.value, found->second.size, found->second.element, length);
        if (tableTooLong) return TooLongText(t.caption, t.value, width, "the carrier table");
    }
    return std::nullopt;
}

// The heading is written even for an empty list, so callers need to test the list first.
std::string StoredValuesHoldingText(const std::vector<std::string>& named) {
    std::string text = "The separators you chose appear in values this carrier has stored, which would then be split "
                       "in the claim file:";
    for (const std::string& n : named) text += "\r\n    " + n;
    return text + "\r\nPlease change these values first, or choose other separators.";
}

// Applies the character checks to a rule's Format only when its type is F in either case; other
// types pass unchecked.
std::optional<std::string> FixedValueRefusal(std::string_view type, std::string_view format, std::string_view extra) {
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    if (type != "F" && type != "f") return std::nullopt;
    return ClaimValueRefusal({{"fixed value (Format)", format}}, extra);
}

namespace {

// Strips plain spaces only and returns a view into the caller's text, which must outlive the
// result.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The widths X12 4010 fixes for the envelope's elements.
std::optional<std::size_t> envelopeWidth(std::string_view elementId) {
    static const std::pair<std::string_view, std::size_t> kWidths[] = {
        {"ISA01", 2}, {"ISA02", 10}, {"ISA03", 2},  {"ISA04", 10}, {"ISA05", 2}, {"ISA06", 15},
        {"ISA07", 2}, {"ISA08", 15}, {"ISA09", 6},  {"ISA10", 4},  {"ISA11", 1}, {"ISA12", 5},
        {"ISA13", 9}, {"ISA14", 1},  {"ISA15", 1},  {"ISA16", 1},  {"GS02", 15}, {"GS03", 15}};
    // Sizes are compared first because std::equal reads as many characters from elementId as id
    // has. Only the caller's side is upper-cased, so "isa06" finds ISA06 and its 15.
    for (const auto& [id, width] : kWidths)
        if (id.size() == elementId.size() && std::equal(id.begin(), id.end(), elementId.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return width;
    return std::nullopt;
}

}  // namespace

bool IsFixedValueType(std::string_view type) {
    type = trimmed(type);
    return type == "F" || type == "f";
}

// Measures a fixed value against the rule's own Maximum and the envelope element's width,
// whichever is narrower. The Format is not trimmed, so its leading and trailing spaces count.
std::optional<std::string> FixedValueLengthRefusal(std::string_view type, std::string_view elementId,
                                                   std::string_view format, std::string_view maximum) {
    if (!IsFixedValueType(type)) return std::nullopt;
    elementId = trimmed(elementId);
    std::optional<std::size_t> width;
    const std::string_view max = trimmed(maximum);
    // Only one to five digits are accepted, so stoul can neither throw nor overflow; any other
    // text leaves the Maximum unset.
    if (!max.empty() && max.size() < 6 &&
        std::all_of(max.begin(), max.end(), [](char c) { return c >= '0' && c <= '9'; }))
        width = static_cast<std::size_t>(std::stoul(std::string(max)));
    std::string holder = "its Maximum";
    // For ISA06 a Maximum of 20 gives way to 15 and the element is named, while a Maximum of 10
    // stays. Without a Maximum the envelope width applies alone.
    if (const auto fixed = envelopeWidth(elementId); fixed && (!width || *fixed < *width)) {
        width = fixed;
        holder = "the X12 element " + std::string(elementId);
    }
    // "EI" and "SY" are kept by the fill as they stand. The value goes out
    // folded to the X12 character set: its folded length counts.
    const std::size_t length = X12Length(format);
    // With neither limit known, a value of any length passes.
    if (!width || length <= *width) return std::nullopt;
    return TooLongText("fixed value (Format) of " + std::string(elementId), format, *width, holder, length);
}

}  // namespace qm::carriers
