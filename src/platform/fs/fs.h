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
// null) instead of throwing. What they make, rename or remove is on the disk
// when they return: a copy's bytes before its name, a new or changed name (in
// both folders of a move) and a removal before the call returns, so whatever
// later names the file (a table's row, a mark) never points to a file a power
// cut took, and nothing that counts on a file's removal sees it come back.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool overwrite, std::string* error = nullptr);
// As copyFile, the copy private to the workstations of its folder (see
// privateAccessIn) whatever the source's mode, from the moment it is made.
bool copyFileOwnerOnly(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool overwrite, std::string* error = nullptr);
// Moves across folders and file systems (copy and delete when rename cannot).
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool overwrite, std::string* error = nullptr);
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string* error = nullptr);
// As moveFile without overwriting, for a work file its run makes anew
// whenever it starts over: the new name is not flushed to the disk (a power
// cut may leave the file at either name, or neither).
bool moveWorkFile(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string* error = nullptr);
bool removeFile(const std::filesystem::path& path, std::string* error = nullptr);
// Makes a file private to the workstations of its folder (see
// privateAccessIn). A file another user wrote, which this user may read but
// not change the rights of, is replaced by a private copy of itself (one
// rename: the file is at its name throughout).
bool makeOwnerOnly(const std::filesystem::path& path, std::string* error = nullptr);

// The rights a file of patient data or passwords gets in `folder`. In a
// folder shared with a group (its group-id bit set, or writable by its
// group) the other workstations of the folder must open it: read and write
// for its owner and the folder's group (0660). Elsewhere its owner only
// (0600).
struct PrivateAccess {
    mode_t mode = 0600;
    gid_t group = static_cast<gid_t>(-1);  // the folder's group when shared; -1: this user's
};
PrivateAccess privateAccessIn(const std::filesystem::path& folder);
// Gives the open file `fd`, made in `folder`, the private access of the
// folder: a shared folder's group (and 0660), else 0600. A user who is not
// a member of the folder's group keeps the file 0600 in the user's own
// group. 0, or the errno of the change of rights that failed.
int givePrivateAccess(int fd, const std::filesystem::path& folder);
// Gives the open file `fd`, made anew in `folder` for the other workstations
// to open, the folder's group with read and write for it when the folder is
// shared with a group; the other rights stay as made. Elsewhere, or for a
// user who is not a member of the folder's group, the file stays as made.
void shareWithFolder(int fd, const std::filesystem::path& folder);

// Flushes the names of a folder (files made, renamed or removed in it) to
// the disk. 0 or an errno value.
int syncFolder(const std::filesystem::path& folder);
// Flushes a file's bytes to the disk. 0 or an errno value.
int syncFile(const std::filesystem::path& path);
// Flushes every file directly in `folder` (hidden ones too) and then the
// folder's names: for a step that lists the folder's files as complete
// (a carrier table naming a carrier's folder). 0 or the first errno.
int syncFiles(const std::filesystem::path& folder);
// Makes a folder and any missing folder above it; the name of each one made
// is flushed to the disk before the call returns.
bool makeFolders(const std::filesystem::path& path, std::string* error = nullptr);
// Shares `folder`, in a folder shared with a group, as makeFolders shares a
// folder it makes: that group, with read, write and search for it, and the
// parent's group-id bit; with `groupId`, the bit whether the parent has it
// or not (files other programs make in it then take the group too). In a
// private folder, or for a user who may not change the folder, it stays as
// it is.
void shareFolderLikeParent(const std::filesystem::path& folder, bool groupId = false);

// Removes from `folder` the temporary files of copies and writes whose
// program is gone (killed, or cut off by a power failure): only files of the
// copies' own name pattern, and only those whose lock no program holds (a
// copy of another program, on this or another workstation, still being
// written holds it). Temporary files this user may not open stay. The number
// removed.
int removeDeadTemporaries(const std::filesystem::path& folder);

std::optional<std::uintmax_t> fileSize(const std::filesystem::path& path);
std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::filesystem::path& path);

// Whole-file byte I/O (no transcoding). writeFile writes to a temporary file
// beside the target and renames it over; `ownerOnly` creates it private to
// the workstations of its folder (see privateAccessIn).
std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr);
// As readFile, for a file that may not be there yet: one that is not there
// reads as empty; nothing only when it is there and cannot be read (what it
// holds is then unknown, not none).
std::optional<std::string> readFileIfThere(const std::filesystem::path& path, std::string* error = nullptr);
bool writeFile(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly = false,
               std::string* error = nullptr);
// As writeFile, at exactly `path` (no case-blind lookup) and with exactly
// `mode` (not masked by the umask).
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                 std::string* error = nullptr);
bool appendFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);
// As above; `ownerOnly` creates the file private to the workstations of its
// folder (and makes an existing one of this user so).
bool appendFile(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly,
                std::string* error = nullptr);

}  // namespace qm::fs
