// Feeds bytes as what a transfer program writes on its error output (lrzsz's
// reports or G-Kermit's debug log, of a receive or a send; the sender names
// the files it announces): the report must not depend on where the output
// was split, a file the receiver skipped or whose end it acknowledged stays
// so, a file whose end went out stays so and may have reached the receiver
// only while its end is unacknowledged, a file is whole only with a size it
// reported, the count of steps never
// falls, the end of the batch, once seen, stays, and a file's end
// (ZModem, Kermit, XModem and YModem) taken before its close is told alike
// however the output was split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/serial/transfer_report.h"

namespace {

bool same(const qm::serial::TransferReport& a, const qm::serial::TransferReport& b) {
    if (a.batchEnded() != b.batchEnded() || a.steps() != b.steps()) return false;
    if (a.skipped() != b.skipped() || a.endsAcknowledged() != b.endsAcknowledged()) return false;
    const auto& x = a.wholeFiles();
    const auto& y = b.wholeFiles();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].name != y[i].name || x[i].senderName != y[i].senderName || x[i].size != y[i].size) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % size;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    qm::serial::TransferReport whole;
    whole.take(text);

    qm::serial::TransferReport split;
    split.take(text.substr(0, cut));
    const std::uint64_t before = split.steps();
    const bool ended = split.batchEnded();
    const std::size_t files = split.wholeFiles().size();
    const auto skipped = split.skipped();
    const auto acknowledged = split.endsAcknowledged();
    const bool wentOut = split.endWentOut("AB050103.F00");
    split.take(text.substr(cut));
    if (split.steps() < before) std::abort();
    // A file's end that went out stays so.
    if (wentOut && !split.endWentOut("AB050103.F00")) std::abort();
    if (ended && !split.batchEnded()) std::abort();
    if (split.wholeFiles().size() < files) std::abort();
    // What the receiver refused or acknowledged before the cut stays told.
    if (split.skipped().size() < skipped.size() || split.endsAcknowledged().size() < acknowledged.size())
        std::abort();
    for (std::size_t i = 0; i < skipped.size(); ++i)
        if (split.skipped()[i] != skipped[i] || !split.wasSkipped(skipped[i])) std::abort();
    for (std::size_t i = 0; i < acknowledged.size(); ++i)
        if (split.endsAcknowledged()[i] != acknowledged[i] || !split.endAcknowledged(acknowledged[i])) std::abort();

    if (!same(whole, split)) std::abort();
    // A file's end taken before its close does not depend on the split either.
    for (const char* name : {"r1.txt", "a"})
        for (std::uint64_t bytes : {0, 12, 255, 4096})
            if (whole.endedWhole(name, bytes) != split.endedWhole(name, bytes)) std::abort();
    // Whether a send may have reached the receiver does not depend on the
    // split, and never holds for a file skipped or whose end was acknowledged.
    for (const char* name : {"AB050103.F00", "a", "r1.txt"}) {
        if (whole.endWentOut(name) != split.endWentOut(name)) std::abort();
        for (std::uint64_t bytes : {0, 1000, 3003, 1 << 20}) {
            const bool may = whole.mayHaveReached(name, bytes);
            if (may != split.mayHaveReached(name, bytes)) std::abort();
            if (may && (whole.endAcknowledged(name) || whole.wasSkipped(name))) std::abort();
        }
    }
    // The last file reported whole under a name answers for it.
    const auto& all = whole.wholeFiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < all.size(); ++j) later = later || all[j].name == all[i].name;
        if (later || !all[i].size) continue;
        if (!whole.isWhole(all[i].name, *all[i].size)) std::abort();
        if (whole.isWhole(all[i].name, *all[i].size + 1)) std::abort();
    }
    return 0;
}
