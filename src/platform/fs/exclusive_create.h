// A file made only where no file has its name, whole from its first moment.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::fs {

// Makes `path` holding `bytes` only when nothing has its name: written whole
// and flushed under a temporary name beside it, then linked to its name (the
// link fails when another program made it first), and the name flushed.
// `ownerOnly` as writeFile. 1 when made; 0 when something had the name
// already (nothing of this call's is left); -1 on a failure (`error`).
int createFileWhole(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly,
                    std::string* error = nullptr);

}  // namespace qm::fs
