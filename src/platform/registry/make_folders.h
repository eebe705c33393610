// Folders for the settings store, made with the mode it asks for. (The store
// file itself is replaced in one step with fs::replaceFile.)
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::reg {

// Creates the folder and its missing parents with the given mode (masked by
// the umask, like mkdir). False with `error` filled on failure.
bool makeFolders(const std::filesystem::path& folder, mode_t mode, std::string* error = nullptr);

}  // namespace qm::reg
