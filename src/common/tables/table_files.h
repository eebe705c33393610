// File steps shared by the creators, the upgraders and the pack: finding a
// table file and removing files case-blind, owner-only modes, flushing to
// disk, and putting a second name on a file.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm::common::tables::detail {

// The table file of `folder` named `fileName` in any letter case; throws
// dbf::DbfError (NotFound) when there is none.
std::filesystem::path requireTable(const std::filesystem::path& folder, std::string_view fileName);

// Removes every entry of `folder` named `name` in any letter case; throws
// TableError (FileAccess) when one cannot be removed.
void removeAllNamed(const std::filesystem::path& folder, std::string_view name);

// Removes a file if it is there; never throws.
void removeQuietly(const std::filesystem::path& file);

// Gives `to` the permission bits of `from`, and its owner and group where
// this process may; throws TableError when the bits cannot be set.
void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a file's data to the disk; throws TableError on failure.
void syncFile(const std::filesystem::path& file);
// Flushes a folder's entries (after a rename or a link); throws TableError
// (FileAccess) on failure: the new names may not survive a power cut.
void syncFolder(const std::filesystem::path& folder);

// Makes `to` a second name of `from` (a hard link), or a copy with the same
// permission bits where links are not possible; `to` must not exist. Throws
// TableError (FileAccess) on failure.
void linkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, replacing `to` in one step; throws TableError.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file when the guard is left without release(): the half-made
// copy of a failed rebuild or pack.
class PartialFile {
public:
    explicit PartialFile(std::filesystem::path file) : file_(std::move(file)) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (armed_) removeQuietly(file_);
    }
    void release() { armed_ = false; }

private:
    std::filesystem::path file_;
    bool armed_ = true;
};

}  // namespace qm::common::tables::detail
