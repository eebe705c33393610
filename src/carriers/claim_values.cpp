#include "carriers/claim_values.h"

#include "common/x12_text.h"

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

}  // namespace qm::carriers
