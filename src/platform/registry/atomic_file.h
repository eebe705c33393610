// Replacing a file's contents in one step: the bytes go to a temporary file
// in the same folder, which is flushed to disk and renamed over the target,
// so a reader sees either the old file or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::reg {

// Writes `bytes` to `path` atomically with the given file mode (applied
// exactly, not masked by the umask). False with `error` filled (when given)
// on failure; the target is then as it was and no temporary file is left.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                           std::string* error = nullptr);

// Creates the folder and its missing parents with the given mode (masked by
// the umask, like mkdir). False with `error` filled on failure.
bool makeFolders(const std::filesystem::path& folder, mode_t mode, std::string* error = nullptr);

}  // namespace qm::reg
