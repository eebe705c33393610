// Feeds bytes as a CPT/ICD9 list file to its reader: it never fails, no field
// it reads holds a line end, the lines it names for an open quote rise and
// lie within the text, and the pairs it reads, written back out, read back the
// same whenever no field holds a double quote (which the file cannot carry).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "carriers/cpt_icd9.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<int> unclosed;
    const auto pairs = qm::carriers::ParseCptList(bytes, &unclosed);
    int previous = 0;
    for (int line : unclosed) {
        if (line <= previous || static_cast<std::size_t>(line) > bytes.size() + 1) std::abort();
        previous = line;
    }
    for (const auto& p : pairs)
        if (p.cpt.find_first_of("\r\n") != std::string::npos || p.icd9.find_first_of("\r\n") != std::string::npos)
            std::abort();
    for (const auto& p : pairs)
        if (p.cpt.find('"') != std::string::npos || p.icd9.find('"') != std::string::npos) return 0;
    if (qm::carriers::ParseCptList(qm::carriers::FormatCptList(pairs)) != pairs) std::abort();
    return 0;
}
