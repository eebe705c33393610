#include "carriers/claim_values.h"

#include <algorithm>

#include "common/carrier_abbr.h"
#include "common/x12_text.h"
#include "platform/db/field_values.h"

namespace qm::carriers {

std::string SeparatorChar(long long code) {
    if (code < 1 || code > 255) return {};
    return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

std::string CarrierSeparators(db::Database& data, std::string_view abbr) {
    std::string out;
    try {
        auto rows = data.queryAll("SELECT SEGMENT, ELEMENT, SUBEL FROM CARRIER WHERE CAR_ABBR = ? AND "
                                  "CAR_ABBR = ? COLLATE BINARY",
                                  {std::string(abbr), std::string(abbr)});
        if (rows.rows.empty()) return out;
        for (const db::Value& value : rows.rows.front()) {
            if (const auto* whole = std::get_if<std::int64_t>(&value)) out += SeparatorChar(*whole);
            else if (const auto* real = std::get_if<double>(&value)) out += SeparatorChar(static_cast<long long>(*real));
        }
    } catch (const db::DbError&) {
        // A table of an older layout has no separator columns: the standard ones only.
    }
    return out;
}

std::optional<std::string> SeparatorRefusal(const std::vector<ClaimValue>& values, std::string_view extra) {
    for (const ClaimValue& v : values) {
        const std::string found = common::x12SeparatorsIn(v.value, extra);
        if (found.empty()) continue;
        std::string listed;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i > 0) listed += i + 1 == found.size() ? " and " : ", ";
            listed += "\"" + std::string(1, found[i]) + "\"";
        }
        return "The " + std::string(v.field) + " holds " + listed +
               ", which cannot go into a claim file: it separates the parts of the file. Please remove " +
               (found.size() == 1 ? "it" : "them") + " and try again.";
    }
    return std::nullopt;
}

std::vector<std::string> StoredValuesHolding(db::Database& data, std::string_view abbr,
                                             const std::filesystem::path& carrierFolder, std::string_view separators,
                                             const std::vector<std::string>& skipped) {
    std::string chars;
    for (char c : separators)
        if (c != '\0') chars += c;
    std::vector<std::string> named;
    if (chars.empty()) return named;
    const auto holds = [&](std::string_view value) { return value.find_first_of(chars) != std::string_view::npos; };
    // The CARRIER columns a claim file carries, with the captions the setup window gives them.
    static const std::pair<const char*, const char*> kColumns[] = {
        {"CONTRACTOR", "Carrier Nickname"},    {"SUB_LSNM", "Submitter Last or Org Name"},
        {"SUB_FSNM", "Submitter First Name"},  {"CONTACT_NM", "Billing Contact Person"},
        {"CONTACT_PH", "Contact Phone"},       {"EMAIL", "Email"},
        {"SUB_ID", "Submitter ID"},            {"PASSWORD", "Password"},
        {"TEST_PROD", "Test/Prod Indicator"}};
    auto row = data.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                             {std::string(abbr), std::string(abbr)});
    if (!row.rows.empty()) {
        for (const auto& [column, caption] : kColumns) {
            if (row.columnIndex(column) < 0 ||
                std::find(skipped.begin(), skipped.end(), std::string(column)) != skipped.end())
                continue;
            const std::string value = db::valueText(row.at(0, column));
            if (holds(value)) named.push_back(std::string(caption) + " \"" + value + "\"");
        }
    }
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

std::string StoredValuesHoldingText(const std::vector<std::string>& named) {
    std::string text = "The separators you chose appear in values this carrier has stored, which would then be split "
                       "in the claim file:";
    for (const std::string& n : named) text += "\r\n    " + n;
    return text + "\r\nPlease change these values first, or choose other separators.";
}

std::optional<std::string> FixedValueRefusal(std::string_view type, std::string_view format, std::string_view extra) {
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    if (type != "F" && type != "f") return std::nullopt;
    return SeparatorRefusal({{"fixed value (Format)", format}}, extra);
}

}  // namespace qm::carriers
