// A line of the program's own lists split at a separator (a TAB), every
// field kept, the empty ones too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::text {

inline std::vector<std::string> splitFields(std::string_view line, char separator = '\t') {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(separator, from)) != std::string_view::npos; from = at + 1)
        fields.emplace_back(line.substr(from, at - from));
    fields.emplace_back(line.substr(from));
    return fields;
}

}  // namespace qm::text
