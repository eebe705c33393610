/*
 * Reads a file through one reused block buffer and cuts the bytes into lines that may span blocks.
 * FileBlocks owns the open FILE and hands out views into its buffer. LineSource appends those
 * blocks to its own buffer, where start_ marks the first byte not yet returned, and calls fill()
 * only when no complete line is left. Each returned line is a view into that buffer, so the next
 * call may overwrite it.
 */
#include "intake/claim_file_reader.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr int kFileNotFound = 53;
constexpr int kFileAccessError = 75;

// The first CR or LF in [from, text.size()), or npos.
std::size_t findLineEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') return i;
    return std::string_view::npos;
}

}  // namespace

FileBlocks::FileBlocks(const std::filesystem::path& path, std::size_t blockBytes) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        // errno is read right after the failed fopen, before another library call can change it.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        throw NumberedError(missing ? kFileNotFound : kFileAccessError,
                            std::string(missing ? "File not found: " : "Path/File access error: ") + path.string());
    }
    // A block size of 0 would make every fread return 0, which next() takes for the end of the
    // file, so the default is used instead.
    buffer_.resize(blockBytes > 0 ? blockBytes : kDefaultBlock);
}

FileBlocks::~FileBlocks() {
    if (file_) std::fclose(file_);
}

bool FileBlocks::next(std::string_view& block) {
    const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (got == 0) {
        // Zero bytes mean either the end or a failure, and only ferror tells them apart. Bytes
        // read before a failure are handed out first.
        if (std::ferror(file_)) throw NumberedError(kFileAccessError, "Path/File access error: " + path_.string());
        return false;
    }
    block = std::string_view(buffer_.data(), got);
    return true;
}

void FileBlocks::rewind() {
    std::clearerr(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        throw NumberedError(kFileAccessError, "Path/File access error: " + path_.string());
}

LineSource::LineSource(const std::filesystem::path& path, std::size_t blockBytes, LineEnds ends)
    : blocks_(path, blockBytes), ends_(ends) {}

bool LineSource::nextCrLf(std::string_view& line) {
    std::size_t from = start_;
    for (;;) {
        const std::size_t end = buffer_.find("\r\n", from);
        if (end != std::string::npos) {
            line = std::string_view(buffer_).substr(start_, end - start_);
            start_ = end + 2;
            return true;
        }
        if (eof_) {
            if (start_ >= buffer_.size()) return false;
            line = std::string_view(buffer_).substr(start_);
            start_ = buffer_.size();
            return true;
        }
        // A CR at the end of what was read may be the first half of CR LF.
        std::size_t resume = buffer_.size() - start_;
        // resume counts from start_ because fill() drops everything before it. With "AB\r"
        // waiting, resume is 2; once "\nCD" arrives the search starts at the CR, finds the pair at
        // 2 and returns "AB".
        if (resume > 0) --resume;
        fill();
        from = resume;
    }
}

bool LineSource::next(std::string_view& line) {
    if (ends_ == LineEnds::CrLf) return nextCrLf(line);
    std::size_t from = start_;
    for (;;) {
        const std::size_t end = findLineEnd(buffer_, from);
        // A CR at the end of what was read may be the first half of CR LF.
        if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size() || eof_)) {
            line = std::string_view(buffer_).substr(start_, end - start_);
            start_ = end + 1;
            // The LF of a CR LF pair is skipped here, otherwise it would come back as an empty
            // line.
            if (buffer_[end] == '\r' && start_ < buffer_.size() && buffer_[start_] == '\n') ++start_;
            return true;
        }
        if (eof_) {
            if (start_ >= buffer_.size()) return false;
            line = std::string_view(buffer_).substr(start_);
            start_ = buffer_.size();
            return true;
        }
        // The search goes on after the fill where it stopped (at a final CR).
        const std::size_t resume = (end != std::string::npos ? end : buffer_.size()) - start_;
        fill();
        from = resume;
    }
}

void LineSource::fill() {
    buffer_.erase(0, start_);
    start_ = 0;
    std::string_view block;
    if (blocks_.next(block))
        buffer_.append(block);
    else
        eof_ = true;
}

}  // namespace qm::intake
