// Work table rows as the finishing holds them, as text for comparisons.
#pragma once

#include <string>
#include <vector>

#include "finishing/work_table.h"

namespace qm::validation::rows_testing {

// One line a row: every field the finishing reads.
inline std::vector<std::string> describe(const std::vector<finishing::WorkRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(std::to_string(r.recno) + " " + std::to_string(r.rcvhl) + " " + std::to_string(r.prvhl) + " " +
                      std::to_string(r.sbrhl) + " " + std::to_string(r.pathl) + " " + std::to_string(r.claim) + " " +
                      std::to_string(r.detail) + " " + std::to_string(r.segindex) + (r.excluded ? " X " : " - ") +
                      r.text);
    return out;
}

}  // namespace qm::validation::rows_testing
