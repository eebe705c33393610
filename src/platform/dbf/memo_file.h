// The .dbt memo file beside a table: 512-byte blocks; block 0 holds the
// number of the next free block (uint32, little-endian); each memo starts on
// a block boundary and ends with 0x1A 0x1A. New text always goes to fresh
// blocks at the end, as dBase III does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {

constexpr std::size_t kMemoBlock = 512;

class MemoFile {
public:
    // The memo file for `table` (same name, extension .dbt), any letter case.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& table);
    // The name create() gives a new memo file: .DBT beside a .DBF, else .dbt.
    static std::filesystem::path nameFor(const std::filesystem::path& table);
    // Writes an empty memo file (block 0 only, owner-only), replacing one
    // that is there.
    static void create(const std::filesystem::path& file, bool flush = true);

    // Opens the file; read-only when `writable` is false or it is not writable.
    MemoFile(std::filesystem::path file, bool writable);

    const std::filesystem::path& path() const { return path_; }
    bool writable() const { return writable_; }

    // The text of the memo starting at `block`. Throws Truncated when the
    // file ends before the memo's end mark.
    std::string read(std::uint32_t block) const;
    // Stores `text` in fresh blocks and returns the first block's number.
    // The caller holds the table's write lock.
    std::uint32_t append(std::string_view text);
    // Empties the file (zap).
    void reset();

private:
    std::filesystem::path path_;
    FileHandle fd_;
    bool writable_ = false;
};

}  // namespace qm::dbf::detail
