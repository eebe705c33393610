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
};

// AltaPoint 5 (and 6): header, 2000A, 2000B keyed by subscriber and patient,
// 2300, 2400.
inline GeneratorPolicy AltaPoint5Policy() { return GeneratorPolicy{}; }

}  // namespace qm::altapoint
