// Feeds bytes as an acknowledgment and a kept claim file (split at the
// first 0xFF byte; none: the same bytes for both) and asks, for every batch
// the acknowledgment names and for a few it does not, whether the claim file
// is another submitter's batch. Checks that the answer is told exactly when
// both sides name their ids and none of the acknowledgment's interchanges
// answering the batch mirrors the claim file's, that it names both pairs
// (the first interchange's), and that a claim file whose ISA mirrors the
// acknowledgment's ids is never told.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "responses/claim_file_match.h"
#include "responses/report_view.h"

namespace {

using qm::responses::InterchangeIds;

void check(const std::string& ack, const std::string& batch, const std::string& claim) {
    const std::optional<InterchangeIds> a = qm::responses::ackIdsOfBatch(ack, batch);
    const std::vector<InterchangeIds> every = qm::responses::everyAckIdsOfBatch(ack, batch);
    const std::optional<InterchangeIds> c = qm::responses::interchangeIds(claim);
    const std::optional<std::string> told = qm::responses::anotherSubmittersBatch(ack, batch, claim);
    bool differ = !every.empty() && c;
    for (const InterchangeIds& ids : every)
        if (c && qm::responses::answersClaimFile(ids, *c)) differ = false;
    if (told.has_value() != differ) std::abort();
    // The first of every answer is the one ackIdsOfBatch gives.
    if (!every.empty() && (!a || a->sender != every.front().sender || a->receiver != every.front().receiver))
        std::abort();
    if (told && (told->find(a->sender) == std::string::npos || told->find(c->sender) == std::string::npos))
        std::abort();
}

// A claim file's ISA sent by `ids.receiver` to `ids.sender`, padded as the
// envelope pads its ids.
std::string mirroredIsa(const InterchangeIds& ids) {
    auto padded = [](std::string v) {
        if (v.size() < 15) v.resize(15, ' ');
        return v;
    };
    return "ISA*00*          *00*          *ZZ*" + padded(ids.receiver) + "*ZZ*" + padded(ids.sender) +
           "*261212*0930*U*00401*000000001*0*P*:~GS*HC*A*B*20261212*0930*1*X*004010X098A1~";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\xFF');
    const std::string ack = input.substr(0, cut);
    const std::string claim = cut == std::string::npos ? input : input.substr(cut + 1);
    std::vector<std::string> batches = {"1", "0", "", "00000001", "abc"};
    for (const qm::responses::AckBatchStatus& b : qm::responses::acknowledgedBatches(ack))
        if (!b.batch.empty()) batches.push_back(b.batch);
    for (const std::string& batch : batches) {
        check(ack, batch, claim);
        const std::optional<InterchangeIds> a = qm::responses::ackIdsOfBatch(ack, batch);
        // Ids an envelope can carry (printable, no separator or blank) mirrored: never told.
        auto carried = [](const std::string& id) {
            if (id.empty() || id.size() > 15) return false;
            for (const char ch : id)
                if (ch <= ' ' || ch > '~' || ch == '*' || ch == ':' || ch == '~') return false;
            return true;
        };
        if (a && carried(a->sender) && carried(a->receiver)) {
            const std::string mirrored = mirroredIsa(*a);
            if (qm::responses::anotherSubmittersBatch(ack, batch, mirrored)) std::abort();
        }
    }
    return 0;
}
