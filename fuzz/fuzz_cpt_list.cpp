// Feeds bytes as a CPT/ICD9 list file to its reader: it never fails, and the
// pairs it reads, written back out, read back the same whenever no field
// holds a double quote (which the file cannot carry).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "carriers/cpt_icd9.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto pairs = qm::carriers::ParseCptList(bytes);
    for (const auto& p : pairs)
        if (p.cpt.find('"') != std::string::npos || p.icd9.find('"') != std::string::npos) return 0;
    if (qm::carriers::ParseCptList(qm::carriers::FormatCptList(pairs)) != pairs) std::abort();
    return 0;
}
