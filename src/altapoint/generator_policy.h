// What sets the AltaPoint generators apart. One engine (generator_run.h)
// walks the template for every AltaPoint version; each version hands it a
// policy with its loop levels, keys and out-box wording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::altapoint {

struct GeneratorPolicy {
    // The stop segment of each loop level's template walk.
    std::int32_t receiverStop = 900;
    std::int32_t providerStop = 2400;    // 2000A, opened when PRVUNQID changes
    std::int32_t subscriberStop = 5500;  // 2000B
    // A patient level (2000C) of its own, opened when PAT_CODE changes; when
    // absent, the subscriber level's key is the pair SBR_CODE, PAT_CODE.
    std::optional<std::int32_t> patientStop;
    std::int32_t claimStop = 16100;  // 2300, for every claim
    std::int32_t lineStop = 24000;   // 2400, for every qualifying line

    // CHARTNO of the history row: the subscriber's code rather than the
    // patient's, followed by "-" and the invoice.
    bool chartFromSubscriber = false;
    // The out-box row shows "Pre-Formatting" before "Generating Claim File".
    bool showPreFormatting = true;

    // Field references: each piece is upper-cased before it is read (a literal
    // piece stays upper-case), or lower-cased (a literal stays lower-case;
    // messages name the alias and field in small letters). Values are
    // upper-cased either way.
    bool lowerCaseReferences = false;
    // Conditions: an absent operand reads as the empty text. Otherwise an
    // absent first value leaves its comparison undetermined.
    bool absentOperandIsEmpty = false;
    // The template walk: a row without SEGINDEX ends the walk with the
    // cursor one row back. Otherwise such a row reads as SEGINDEX 0.
    bool rowWithoutSegIndexEndsWalk = false;
    // The window shows "SEGINDEX-ELEMENT_ID" of each segment as it is taken up.
    bool showFieldLabel = false;
};

// AltaPoint 5 (and 6): header, 2000A, 2000B keyed by subscriber and patient,
// 2300, 2400.
inline GeneratorPolicy AltaPoint5Policy() { return GeneratorPolicy{}; }

// AltaPoint 7: header, 2000A, 2000B keyed by subscriber alone (stop 4600),
// 2000C keyed by patient, 2300, 2400; references in small letters.
inline GeneratorPolicy AltaPoint7Policy() {
    GeneratorPolicy p;
    p.subscriberStop = 4600;
    p.patientStop = 5500;
    p.chartFromSubscriber = true;
    p.showPreFormatting = false;
    p.lowerCaseReferences = true;
    p.absentOperandIsEmpty = true;
    p.rowWithoutSegIndexEndsWalk = true;
    p.showFieldLabel = true;
    return p;
}

}  // namespace qm::altapoint
