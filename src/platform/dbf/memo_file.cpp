/*
 * Keeps memo texts in a file of fixed-size blocks, where a text is known by the number of its
 * first block. create() lays down the header block, append() places text after all existing blocks
 * and moves the free-block pointer on, and read() follows a text from its block to the end mark.
 * Nothing here locks: append() reads the pointer, writes the text and then stores the pointer, so
 * two appends at once could pick the same block unless the caller keeps writers apart.
 */
#include "platform/dbf/memo_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"

namespace qm::dbf::detail {

std::optional<std::filesystem::path> MemoFile::find(const std::filesystem::path& table) {
    std::filesystem::path name = table.filename();
    name.replace_extension(".dbt");
    return fs::findCaseBlind(table.parent_path(), name.string());
}

std::filesystem::path MemoFile::nameFor(const std::filesystem::path& table) {
    std::filesystem::path out = table;
    const std::string ext = table.extension().string();
    // Only an exact ".DBF" gives capitals; "Table.Dbf" becomes "Table.dbt".
    out.replace_extension(ext == ".DBF" ? ".DBT" : ".dbt");
    return out;
}

void MemoFile::create(const std::filesystem::path& file, bool flush) {
    FileHandle fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid()) throwErrno(errno, file, "cannot create the memo file");
    // Private like its table, also when it replaces a file that was there.
    if (const int err = fs::givePrivateAccess(fd.fd(), file.has_parent_path() ? file.parent_path() : "."))
        throwErrno(err, file, "cannot restrict access to the memo file");
    unsigned char block[kMemoBlock] = {};
    // Block 0 is the header, so the first free block is 1.
    putU32(block, 1);
    block[16] = 0x03;  // dBase III memo file
    writeAt(fd.fd(), block, sizeof block, 0, file);
    if (flush) syncData(fd.fd(), file);
}

MemoFile::MemoFile(std::filesystem::path file, bool writable) : path_(std::move(file)) {
    int fd = -1;
    if (writable) {
        fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        // A refusal of write access leaves fd at -1, and the read-only open below takes over;
        // append() and reset() then throw Locked.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) writable = false;
        else if (fd < 0) throwErrno(errno, path_, "cannot open the memo file");
    }
    if (fd < 0) {
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throwErrno(errno, path_, "cannot open the memo file");
    }
    fd_.reset(fd);
    writable_ = writable;
}

std::string MemoFile::read(std::uint32_t block) const {
    const std::uint64_t size = sizeOf(fd_.fd(), path_);
    std::uint64_t pos = std::uint64_t(block) * kMemoBlock;
    // In a file of 1024 bytes block 1 starts at 512 and can be read, while block 2 starts at 1024
    // and fails.
    if (pos >= size)
        fail(ErrorKind::Truncated, path_, "memo block " + std::to_string(block) + " is past the end of the file");
    std::string text;
    std::vector<char> chunk(4 * kMemoBlock);
    for (;;) {
        const std::size_t n = readAt(fd_.fd(), chunk.data(), chunk.size(), pos, path_);
        // Searches only the n bytes just read, as the rest of the buffer may hold older data. The
        // first 0x1A ends the text.
        const void* end = std::memchr(chunk.data(), 0x1A, n);
        if (end) {
            text.append(chunk.data(), static_cast<const char*>(end) - chunk.data());
            return text;
        }
        text.append(chunk.data(), n);
        if (n < chunk.size())
            fail(ErrorKind::Truncated, path_,
                 "the memo at block " + std::to_string(block) + " is cut short (no end mark)");
        pos += n;
        // Grows from 2 KB up to 1 MB, so short memos read little and long ones need few calls.
        if (chunk.size() < (1u << 20)) chunk.resize(chunk.size() * 2);
    }
}

std::uint32_t MemoFile::append(std::string_view text) {
    if (!writable_) fail(ErrorKind::Locked, path_, "the memo file is read-only");
    unsigned char head[4] = {};
    readAt(fd_.fd(), head, 4, 0, path_);
    std::uint64_t next = getU32(head);
    // Never write over blocks the file already holds, whatever block 0 says.
    const std::uint64_t size = sizeOf(fd_.fd(), path_);
    // Rounds a partial last block up: 1000 bytes count as 2 blocks, so new text starts at block 2.
    const std::uint64_t used = (size + kMemoBlock - 1) / kMemoBlock;
    if (next < used) next = used;
    // Keeps block 0 for the header even when the file is empty.
    if (next < 1) next = 1;
    // Two more bytes for the end marks: 510 characters fill one block exactly, 511 need two.
    const std::size_t stored = text.size() + 2;
    const std::uint64_t blocks = (stored + kMemoBlock - 1) / kMemoBlock;
    // Summed in 64 bits, so the test itself cannot wrap; the new pointer must still fit the
    // header's 32 bits.
    if (next + blocks > 0xFFFFFFFFull)
        fail(ErrorKind::Io, path_, "the memo file is full");
    std::string bytes(blocks * kMemoBlock, '\0');
    std::memcpy(bytes.data(), text.data(), text.size());
    bytes[text.size()] = 0x1A;
    bytes[text.size() + 1] = 0x1A;
    // Text first, then the free-block pointer: a crash leaves unused blocks only.
    writeAt(fd_.fd(), bytes.data(), bytes.size(), next * kMemoBlock, path_);
    putU32(head, static_cast<std::uint32_t>(next + blocks));
    writeAt(fd_.fd(), head, 4, 0, path_);
    return static_cast<std::uint32_t>(next);
}

void MemoFile::reset() {
    if (!writable_) fail(ErrorKind::Locked, path_, "the memo file is read-only");
    unsigned char head[4] = {};
    putU32(head, 1);
    // If the truncation below fails, the pointer says 1 while old blocks remain; append() still
    // goes behind them because it also looks at the file size.
    writeAt(fd_.fd(), head, 4, 0, path_);
    if (::ftruncate(fd_.fd(), kMemoBlock) != 0) throwErrno(errno, path_, "cannot empty the memo file");
}

}  // namespace qm::dbf::detail
