// Whether a corrected value can be written back into AltaPoint: the claim
// template (ANSIFORM for professional claims, UB92FORM for institutional
// ones) tells, for an element filled from an AltaPoint field (TYPE "F"), the
// table kind and the column it came from, as RESULT "kind:column".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::errordialogs {

class AltaPointData;

// The template key of an error: the error code without its two kind
// characters, blanks trimmed ("V-1200-NM103" gives "1200-NM103").
std::string templateKey(std::string_view errorCode);

// "UB92FORM" when the claim type is "UB92", else "ANSIFORM".
const char* templateTable(std::string_view claimType);

// RESULT of the first TYPE "F" template row for the key; nullopt when there
// is none (a Null RESULT reads as the empty text).
std::optional<std::string> findTemplateResult(AltaPointData& data, std::string_view claimType,
                                              std::string_view key);

// What the dialog offers: the check box enabled (and then checked) only for a
// RESULT "kind:column" whose kind, upper-cased, is not DETAIL, FEE or ANSI.
struct WriteBackOffer {
    bool enabled = false;
    bool checked = false;
    std::string fixTable;  // the kind: RESULT before its first ":"
    std::string fixField;  // the column: RESULT after it, blanks trimmed
};
WriteBackOffer writeBackOffer(const std::optional<std::string>& templateResult);

}  // namespace qm::errordialogs
