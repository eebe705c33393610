// Member names of an archive as relative paths that stay inside the folder
// they are unpacked into.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::zip {

// The folder parts and file name of a stored member name, with '\' read as
// '/' (archives made on Windows use either) and "." and empty parts dropped.
// nullopt, with the reason in `why`, for a name that is empty, absolute,
// starts with a drive ("C:"), holds a ".." part or a NUL byte.
std::optional<std::vector<std::string>> safeMemberParts(std::string_view name,
                                                        std::string* why = nullptr);

}  // namespace qm::zip
