/*
 * Learns from the claim template where an element's value came from and whether a correction can
 * be offered there. The error code is cut down to a key, the key selects a RESULT, and
 * writeBackOffer splits that into table kind and column.
 */
#include "errordialogs/altapoint_template.h"

#include "common/routines.h"
#include "errordialogs/altapoint_data.h"
#include "errordialogs/trim_blanks.h"

namespace qm::errordialogs {

std::string templateKey(std::string_view errorCode) {
    // The length test keeps substr from throwing on a code shorter than two characters.
    return std::string(trimBlanks(errorCode.size() > 2 ? errorCode.substr(2) : std::string_view{}));
}

const char* templateTable(std::string_view claimType) {
    return claimType == "UB92" ? "UB92FORM" : "ANSIFORM";
}

std::optional<std::string> findTemplateResult(AltaPointData& data, std::string_view claimType,
                                              std::string_view key) {
    const std::string table = templateTable(claimType);
    const db::RowSet rows = data.select(
        {"SELECT RESULT FROM " + table + " WHERE SEGELEMENT = ? AND TYPE = ?", {std::string(key), std::string("F")}});
    if (rows.rows.empty())
        return std::nullopt;
    const db::Value& result = rows.at(0, "RESULT");
    if (const auto* text = std::get_if<std::string>(&result))
        return *text;
    // The row exists but holds no text; the empty string has no colon, so writeBackOffer offers
    // nothing.
    return std::string();
}

WriteBackOffer writeBackOffer(const std::optional<std::string>& templateResult) {
    WriteBackOffer offer;
    if (!templateResult)
        return offer;
    const std::size_t colon = templateResult->find(':');
    if (colon == std::string::npos)
        return offer;
    // "Patient: LNAME" gives "Patient" and "LNAME"; both are set even when the kind is ruled out
    // below.
    offer.fixTable = templateResult->substr(0, colon);
    offer.fixField = std::string(trimBlanks(std::string_view(*templateResult).substr(colon + 1)));
    const std::string kind = common::UCase(offer.fixTable);
    offer.enabled = offer.checked = !(kind == "DETAIL" || kind == "FEE" || kind == "ANSI");
    return offer;
}

}  // namespace qm::errordialogs
