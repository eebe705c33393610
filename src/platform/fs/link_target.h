// Following a path's symbolic links to the file they name, for a write that
// keeps the user's link (writeFile itself replaces a link with a file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm::fs {

// The file `path` names once its symbolic links are followed (the path itself
// when it is none); nullopt, with the error, when the links go round or
// cannot be read.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace qm::fs
