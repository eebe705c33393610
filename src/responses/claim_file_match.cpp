#include "responses/claim_file_match.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "responses/ack_translation.h"

namespace qm::responses {

namespace {

// "8" and "0008" are one batch.
std::string batchNumber(std::string_view text) { return common::CStr(common::Val(text)); }

}  // namespace

// An ISA holds 16 elements; the ids are its 6th and 8th.
std::optional<InterchangeIds> idsOfInterchange(const AckSeparators& separators, std::string_view isa) {
    if (!isa.starts_with("ISA") || separators.element.empty()) return std::nullopt;
    InterchangeIds ids{Get997Value(separators, 6, 0, isa, true), Get997Value(separators, 8, 0, isa, true)};
    if (ids.sender.empty() && ids.receiver.empty()) return std::nullopt;
    return ids;
}

namespace {

// The ids of every interchange of `ackText` that answers `batch`, in order
// (the first alone when `firstOnly`); none when an answer to it stands in
// an interchange that names no ids.
std::vector<InterchangeIds> ackIdsOfBatchAll(std::string_view ackText, std::string_view batch, bool firstOnly) {
    std::vector<InterchangeIds> out;
    if (batch.empty()) return out;
    const NormalisedAck ack = normaliseAck(ackText);
    const std::string wanted = batchNumber(batch);
    std::optional<InterchangeIds> current;
    bool named = false;  // the current interchange is taken already
    for (const std::string& line : ack.lines) {
        if (line.starts_with("ISA")) {
            current = idsOfInterchange(ack.separators, line);
            named = false;
            continue;
        }
        const bool ta1 = line.starts_with("TA1");
        if (!ta1 && !line.starts_with("AK1")) continue;
        const std::string value = Get997Value(ack.separators, ta1 ? 1 : 2, 0, line, true);
        if (value.empty() || batchNumber(value) != wanted || named) continue;
        // An answer in no interchange naming its ids: the file cannot be told
        // apart by its ids.
        if (!current) return {};
        out.push_back(*current);
        named = true;
        if (firstOnly) return out;
    }
    return out;
}

}  // namespace

std::vector<InterchangeIds> everyAckIdsOfBatch(std::string_view ackText, std::string_view batch) {
    return ackIdsOfBatchAll(ackText, batch, false);
}

std::optional<InterchangeIds> ackIdsOfBatch(std::string_view ackText, std::string_view batch) {
    const std::vector<InterchangeIds> all = ackIdsOfBatchAll(ackText, batch, true);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<InterchangeIds> interchangeIds(std::string_view text) {
    // The ISA stands in the first 106 characters (with a line break after
    // it, or after every segment, a few more): a large file is not read whole.
    const NormalisedAck x12 = normaliseAck(text.substr(0, 512));
    if (x12.lines.empty()) return std::nullopt;
    return idsOfInterchange(x12.separators, x12.lines.front());
}

std::optional<std::string> anotherSubmittersBatch(std::string_view ackText, std::string_view batch,
                                                  std::string_view claimText) {
    // One file may answer several submitters' batches of a number: it goes
    // with the claim file when any of its interchanges answering the batch
    // does.
    const std::vector<InterchangeIds> answers = everyAckIdsOfBatch(ackText, batch);
    const std::optional<InterchangeIds> claim = interchangeIds(claimText);
    if (answers.empty() || !claim) return std::nullopt;
    for (const InterchangeIds& ids : answers)
        if (answersClaimFile(ids, *claim)) return std::nullopt;
    const InterchangeIds* ack = &answers.front();
    const std::string number(batch);
    return "The acknowledgment of batch " + number + " was sent by " + ack->sender + " to " + ack->receiver +
           ", but the claim file " + number + ".txt on this computer was sent by " + claim->sender + " to " +
           claim->receiver + ". The acknowledgment answers another submitter's batch of the same number.";
}

std::optional<std::string> anotherSubmittersBatchOfReport(const std::filesystem::path& report, std::string_view batch,
                                                          const std::filesystem::path& claimFile) {
    const std::optional<std::string> ack = fs::readFile(report);
    if (!ack || !ack->starts_with("ISA") ||
        (ack->find("AK1") == std::string::npos && ack->find("TA1") == std::string::npos))
        return std::nullopt;
    std::ifstream in(claimFile, std::ios::binary);
    std::string start(512, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return anotherSubmittersBatch(*ack, batch, start);
}

}  // namespace qm::responses
