// Feeds bytes as what a receiving transfer program writes on its error output
// (the sender names the files it announces): the report must not depend on
// where the output was split, a file is whole only with a size it reported,
// and the count of steps never falls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/serial/transfer_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % size;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    qm::serial::TransferReport whole;
    whole.take(text);

    qm::serial::TransferReport split;
    split.take(text.substr(0, cut));
    const std::uint64_t before = split.steps();
    split.take(text.substr(cut));
    if (split.steps() < before) std::abort();

    if (whole.wholeFiles() != split.wholeFiles()) std::abort();
    for (const auto& [name, bytes] : whole.wholeFiles()) {
        if (!whole.isWhole(name, bytes)) std::abort();
        if (whole.isWhole(name, bytes + 1)) std::abort();
    }
    return 0;
}
