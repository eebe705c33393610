// Sequential reading of a claim file in fixed-size blocks, so that the
// intake steps use the same memory whatever the file's size: as raw blocks
// (recognition rewrites the file block by block) or as lines (the count and
// the loads).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::intake {

// The UTF-8 byte-order mark. A claim file that begins with it before "ISA"
// is UTF-8 text; its working copy keeps it, so that each reading of the
// working copy decides the same encoding.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's bytes, one block after the other. Opening a missing file throws
// NumberedError 53 ("File not found"), one that cannot be read 75
// ("Path/File access error"); so does a read that fails.
class FileBlocks {
public:
    static constexpr std::size_t kDefaultBlock = 1 << 20;

    explicit FileBlocks(const std::filesystem::path& path, std::size_t blockBytes = kDefaultBlock);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    // The next block, valid until the next call; false at the end.
    bool next(std::string_view& block);
    // Back to the first byte.
    void rewind();

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

// Where a line ends: at CR LF, CR or LF (Any), or only at CR LF (CrLf; a
// lone CR or LF is part of the line, as in an X12 file whose segment
// terminator is one of them).
enum class LineEnds { Any, CrLf };

// The lines of a file. A last line without an ending is a line too. A line
// longer than a block is gathered whole.
class LineSource {
public:
    explicit LineSource(const std::filesystem::path& path, std::size_t blockBytes = FileBlocks::kDefaultBlock,
                        LineEnds ends = LineEnds::Any);

    // The next line, valid until the next call; false at the end.
    bool next(std::string_view& line);

private:
    void fill();
    bool nextCrLf(std::string_view& line);

    FileBlocks blocks_;
    LineEnds ends_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool eof_ = false;
};

}  // namespace qm::intake
