// Files and folders with the rules the program's data expects: folder paths
// end in '/', file names inside a folder are found without regard to letter
// case, and wildcard patterns ('*', '?') match case-blind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fs {

// Appends '/' unless the path already ends in one (an empty path stays empty).
std::string EndingSlash(std::string_view path);

// Windows wildcard match, case-blind: '*' any run, '?' one character.
// "*.*" matches every name, also names without a dot (a trailing ".*" may
// match nothing, so "AB*.*" matches "ABC"). Unlike Windows, a '?' always
// needs a character: "*.F??" matches "A.F01" but not "A.F1".
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The entry of `folder` whose name equals `name` ignoring letter case: the
// exact name first, else the first case-blind match in sorted order (so the
// answer does not depend on directory order). nullopt when there is none, the
// folder does not exist, or `name` is not a single name ("", ".", "..", '/').
std::optional<std::filesystem::path> findCaseBlind(const std::filesystem::path& folder,
                                                   std::string_view name);

// Resolves a path whose last component may differ in case from the file on
// disk; returns the path as given when nothing matches.
std::filesystem::path resolveCaseBlind(const std::filesystem::path& path);

// True when `inner` is `outer` or lies below it, compared name by name (give
// both in canonical form; a trailing separator of `outer` is ignored).
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

bool exists(const std::filesystem::path& path);  // case-blind in the last component
bool isFolder(const std::filesystem::path& path);

struct Entry {
    std::string name;                       // as on disk
    std::filesystem::path path;
    bool isFolder = false;                  // a folder, or a link to one
    bool isLink = false;                    // a symbolic link (to a file or a folder)
    std::uintmax_t size = 0;
    std::filesystem::file_time_type lastWrite{};
};

enum class ListKind { Files, Folders, Both };

// Entries of `folder` whose names match the wildcard pattern, sorted by name
// (case-blind). Hidden entries (a leading '.') are skipped.
std::vector<Entry> list(const std::filesystem::path& folder, std::string_view pattern = "*",
                        ListKind kind = ListKind::Files);

// Operations on single files. Each returns false and fills `error` (when not
// null) instead of throwing.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool overwrite, std::string* error = nullptr);
// As copyFile, the copy readable and writable by its owner only (0600)
// whatever the source's mode, from the moment it is made.
bool copyFileOwnerOnly(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool overwrite, std::string* error = nullptr);
// Moves across folders and file systems (copy and delete when rename cannot).
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool overwrite, std::string* error = nullptr);
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string* error = nullptr);
bool removeFile(const std::filesystem::path& path, std::string* error = nullptr);
// Makes a file readable and writable by its owner only (0600).
bool makeOwnerOnly(const std::filesystem::path& path, std::string* error = nullptr);
bool makeFolders(const std::filesystem::path& path, std::string* error = nullptr);

std::optional<std::uintmax_t> fileSize(const std::filesystem::path& path);
std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::filesystem::path& path);

// Whole-file byte I/O (no transcoding). writeFile writes to a temporary file
// beside the target and renames it over; `ownerOnly` creates it 0600.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr);
bool writeFile(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly = false,
               std::string* error = nullptr);
// As writeFile, at exactly `path` (no case-blind lookup) and with exactly
// `mode` (not masked by the umask).
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                 std::string* error = nullptr);
bool appendFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);
// As above; `ownerOnly` creates the file 0600 (and makes an existing one 0600).
bool appendFile(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly,
                std::string* error = nullptr);

}  // namespace qm::fs
