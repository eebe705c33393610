// The diagnosis code checks of a professional claim. The ICD9 list check
// keeps the codes of elements 1 to 5 (sub-element 2) of the claim's
// diagnosis segment (SEGINDEX 10000) in the diagnosis list and raises "I-"
// for a code the carrier's ICD9 table does not list. The CPT cross-check
// takes the procedure code of every service line (SV101-2) and, when the
// carrier's <abbr>CPT table lists it, raises "X-" for every diagnosis code of
// the claim that is not listed with it.
//
// The diagnosis list belongs to one claim: it starts empty for every claim,
// so a claim without a diagnosis segment is never compared with the codes of
// the claim before it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/engine_context.h"

namespace qm::validation {

// The diagnosis-list position (1 to 5) of a matrix row of the diagnosis
// segment: sub-element 2 of elements 1 to 5; nullopt for any other element
// or sub-element.
std::optional<int> DiagnosisPosition(long element, long subElement);

// The diagnosis codes among `diagnoses` (positions 1 to 5, in order; blank
// positions passed over) that no code of `accepted` equals, exactly, as
// (position, code) pairs. An empty `accepted` list restricts nothing.
struct RejectedDiagnosis {
    int position = 0;
    std::string code;
    bool operator==(const RejectedDiagnosis&) const = default;
};
std::vector<RejectedDiagnosis> RejectedDiagnoses(const std::array<std::string, 6>& diagnoses,
                                                 const std::vector<std::string>& accepted);

// Empties the diagnosis list (positions 1 to 5).
void ClearDiagnosisList(EngineContext& ctx);

// ---- the steps of the element checks ----

// For a matrix row of segment 10000 with a diagnosis position: keeps the
// value under test in the list (a new claim starts an empty list) and, when
// the carrier has an ICD9 table and the value is not blank, raises "I-" for
// a code the table lacks. Does nothing for any other row.
StepResult checkICD9List(EngineContext& ctx);

// For a matrix row whose ELEMENT_ID is "SV101-2", on an X12 carrier with a
// <abbr>CPT table: reads the ICD9 codes listed with the line's procedure
// code (the value under test; a bound parameter) and raises "X-" once per
// diagnosis code of the claim that is not among them, in position order,
// with slot 7 "Diagnosis Code <n>", slot 16 "<n>", slot 18 "2", the
// procedure code as the value under test and the diagnosis code as the
// second value (ctx.row.cptICD9 holds the listed codes). A code with no
// rows is not restricted. A correction of the diagnosis code (the
// conditional dialog's entry two) replaces the code in the list, so the
// claim's later lines, and a re-check, see it; a corrected procedure code
// is compared from the start.
StepResult checkCPTCrossCheck(EngineContext& ctx);

}  // namespace qm::validation
