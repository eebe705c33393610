// Pieces shared by the file operations: error texts that name the file and
// the system's reason, and temporary files beside a target.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::fs::detail {

// The system's text for an errno value.
std::string reason(int err);

// `<what> "<path>": <reason>`
std::string errorText(std::string_view what, const std::filesystem::path& path, int err);
// `<what> "<from>" to "<to>": <reason>`
std::string errorText(std::string_view what, const std::filesystem::path& from,
                      const std::filesystem::path& to, int err);

inline bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// The names of the temporary files a copy or a write makes beside its
// target: kTempPrefix, 16 hexadecimal digits, kTempSuffix.
inline constexpr const char* kTempPrefix = ".qm-copy-";
inline constexpr const char* kTempSuffix = ".tmp";
bool isTempName(std::string_view name);

// Creates a new hidden file in the folder of `target` (O_EXCL, `mode` before
// umask) and returns its descriptor, or -1 with errno set. The descriptor
// holds the file's exclusive lock (flock) until it is closed: close it only
// once the file has its final name, so a program that can take the lock of a
// temporary file knows its writer is gone (see removeDeadTemporaries).
int createTempBeside(const std::filesystem::path& target, mode_t mode, std::filesystem::path* temp);

// Writes all bytes, retrying short writes; 0 or an errno value.
int writeAll(int fd, const char* data, std::size_t size);

// rename() that fails with EEXIST instead of replacing `to`; 0 or an errno value.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The folder holding `path` ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& path);

// True when something (even a dangling link) has this name.
bool present(const std::filesystem::path& path);

// True when both name the same file on disk.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qm::fs::detail
