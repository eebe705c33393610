// Whether the kept claim file of a batch number is the one an acknowledgment
// answers. Batch numbers are only a data folder's own count: another office
// (another submitter id) sending to the same payer numbers its batches alike,
// so a 997 or TA1 that reached this folder may answer another submitter's
// batch of a number this folder also sent. The interchange ids tell them
// apart: the claim file went from its sender (ISA06) to its receiver (ISA08),
// and the answer comes back the other way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "responses/ack_translation.h"

namespace qm::responses {

// The sender (ISA06) and receiver (ISA08) of an interchange, trimmed.
struct InterchangeIds {
    std::string sender;
    std::string receiver;
};

// Whether a claim file sent with the ids `claim` is one the answer with the
// ids `ack` answers: it came back the other way.
inline bool answersClaimFile(const InterchangeIds& ack, const InterchangeIds& claim) {
    return claim.sender == ack.receiver && claim.receiver == ack.sender;
}

// The ids of an ISA segment read with `separators`; nothing when it is no
// ISA or names neither id.
std::optional<InterchangeIds> idsOfInterchange(const AckSeparators& separators, std::string_view isa);

// The ids of the interchange of `ackText` that answers `batch` (its AK1, or
// its TA1, names it, compared as a number); nothing when no part names it.
std::optional<InterchangeIds> ackIdsOfBatch(std::string_view ackText, std::string_view batch);

// The ids of every interchange of `ackText` that answers `batch`, in order
// (one file may answer several submitters' batches of a number); none when
// an answer to it stands in an interchange that names no ids.
std::vector<InterchangeIds> everyAckIdsOfBatch(std::string_view ackText, std::string_view batch);

// The ids of the first interchange of an X12 text (a claim file, wrapped or
// one segment per line); nothing for a text that does not begin with an ISA
// reaching its receiver (an NSF claim file, a cut one).
std::optional<InterchangeIds> interchangeIds(std::string_view text);

// When the acknowledgment `ackText` answers `batch` from another submitter
// than the one that sent the claim file text `claimText` (or to another
// receiver), the sentence saying so, naming both pairs of ids (the first
// interchange's that answers the batch); nothing when any of its
// interchanges answering the batch agrees, or when either side does not
// name its ids.
std::optional<std::string> anotherSubmittersBatch(std::string_view ackText, std::string_view batch,
                                                  std::string_view claimText);

// The same for the report file `report` (told only when it is an X12
// acknowledgment) and the kept claim file `claimFile`; a file that cannot be
// read tells nothing.
std::optional<std::string> anotherSubmittersBatchOfReport(const std::filesystem::path& report, std::string_view batch,
                                                          const std::filesystem::path& claimFile);

// The box that asks before such a claim file is shown: the sentence above,
// then this question ending with the file's name and " anyway?".
inline constexpr const char* kAnotherSubmittersBatchTitle = "Another Submitter's Batch";
inline constexpr const char* kOpenAnotherSubmittersBatch = "\r\n\r\nWould you like to open this computer's claim file ";

}  // namespace qm::responses
