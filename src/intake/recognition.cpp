#include "intake/recognition.h"

#include <fcntl.h>
#include <string.h>  // memmem
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/error_guard.h"
#include "common/x12_text.h"
#include "intake/claim_file_reader.h"
#include "platform/fs/fs.h"
#include "platform/fs/full_disk.h"
#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kGroupSeparator = 29;  // NSF field separator; two of them end a record
constexpr std::size_t kHeaderLength = 106;  // the interchange header, terminator included

// Replaced by blanks unless a separator is that character.
constexpr std::array<char, 16> kSpecialCharacters = {'#', '!', '@', '$', '%', '^', '&', '(',
                                                     ')', '<', '>', '?', '/', '\\', '[', ']'};

// The runtime's error number for a file that cannot be written.
constexpr int kFileAccessError = 75;

std::int64_t lengthOf(const std::filesystem::path& path) {
    const auto size = fs::fileSize(path);
    return size ? static_cast<std::int64_t>(*size) : 0;
}

// Removes every CR LF pair from a text given block by block (a lone CR or LF
// stays). A CR at the end of a block waits for the next byte.
class CrLfPairRemover {
public:
    void feed(std::string_view in, std::string& out) {
        std::size_t at = 0;
        if (pendingCr_ && !in.empty()) {
            pendingCr_ = false;
            if (in[0] == '\n')
                at = 1;
            else
                out += '\r';
        }
        // The text between CRs goes over whole.
        while (at < in.size()) {
            const auto* cr = static_cast<const char*>(std::memchr(in.data() + at, '\r', in.size() - at));
            if (!cr) {
                out.append(in.substr(at));
                return;
            }
            const auto crAt = static_cast<std::size_t>(cr - in.data());
            out.append(in.substr(at, crAt - at));
            if (crAt + 1 == in.size()) {
                pendingCr_ = true;
                return;
            }
            if (in[crAt + 1] == '\n') {
                at = crAt + 2;
            } else {
                out += '\r';
                at = crAt + 1;
            }
        }
    }
    void finish(std::string& out) {
        if (pendingCr_) out += '\r';
        pendingCr_ = false;
    }

private:
    bool pendingCr_ = false;
};

// Turns every pair of character 29 into CR LF, block by block.
class GroupSeparatorPairs {
public:
    void feed(std::string_view in, std::string& out) {
        for (char c : in) {
            if (c == kGroupSeparator) {
                if (pending_) out.append(kCrLf);
                pending_ = !pending_;
                continue;
            }
            if (pending_) out += kGroupSeparator;
            pending_ = false;
            out += c;
        }
    }
    void finish(std::string& out) {
        if (pending_) out += kGroupSeparator;
        pending_ = false;
    }

private:
    bool pending_ = false;
};

// Finds a fixed text in a stream given block by block.
class StreamSearch {
public:
    explicit StreamSearch(std::string_view wanted) : wanted_(wanted) {}
    void feed(std::string_view in) {
        if (found_ || wanted_.empty() || in.empty()) return;
        // Across the boundary: the end of what came before and the start of this block.
        std::string joint = tail_;
        joint.append(in.substr(0, wanted_.size() - 1));
        if (joint.find(wanted_) != std::string::npos ||
            ::memmem(in.data(), in.size(), wanted_.data(), wanted_.size()) != nullptr) {
            found_ = true;
            return;
        }
        // Only the last characters can still begin a match.
        const std::size_t keep = wanted_.size() - 1;
        if (in.size() >= keep) {
            tail_.assign(in.substr(in.size() - keep));
        } else {
            tail_.append(in);
            if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
        }
    }
    bool found() const { return found_; }

private:
    std::string_view wanted_;
    std::string tail_;
    bool found_ = false;
};

bool isSeparator(const common::SharedValues& shared, char c) {
    const std::string_view one(&c, 1);
    return shared.ElementSeparator == one || shared.SubElementSeparator == one || shared.SegmentTerminator == one;
}

using BlankTable = std::array<bool, 256>;

// The special characters to blank, given the separators as they stand now.
BlankTable blankTable(const common::SharedValues& shared) {
    BlankTable blank{};
    for (char c : kSpecialCharacters)
        if (!isSeparator(shared, c)) blank[static_cast<unsigned char>(c)] = true;
    return blank;
}

void blankSpecialCharacters(const BlankTable& blank, std::string& text) {
    for (char& c : text)
        if (blank[static_cast<unsigned char>(c)]) c = ' ';
}

// Usable separators of an interchange header: the element separator at
// position 104 is the one after "ISA"; none is a letter, digit or blank; all
// three differ.
bool headerIsReadable(std::string_view text) {
    if (text.size() < kHeaderLength) return false;
    const char element = text[103];
    const char component = text[104];
    const char terminator = text[105];
    if (text[3] != element) return false;
    for (char c : {element, component, terminator})
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') return false;
    return element != component && element != terminator && component != terminator;
}

// How a file begins: its first three bytes and, for a file that begins
// "ISA", its interchange header (the first 106 characters once CR LF pairs
// are removed; fewer when the file is shorter).
struct FileStart {
    std::string firstBytes;
    std::string header;
    bool byteOrderMark = false;  // a UTF-8 byte-order mark stands before "ISA"
};

FileStart readStart(const std::filesystem::path& path) {
    FileBlocks blocks(path, 64 * 1024);
    FileStart start;
    CrLfPairRemover crlf;
    std::string_view block;
    bool more = blocks.next(block);
    if (more && block.starts_with(kByteOrderMark) && block.substr(3).starts_with("ISA")) {
        start.byteOrderMark = true;
        block.remove_prefix(kByteOrderMark.size());
    }
    if (more) start.firstBytes = std::string(block.substr(0, 3));
    if (!start.firstBytes.starts_with("ISA")) return start;
    while (more && start.header.size() < kHeaderLength) {
        crlf.feed(block, start.header);
        more = blocks.next(block);
    }
    if (!more) crlf.finish(start.header);
    if (start.header.size() > kHeaderLength) start.header.resize(kHeaderLength);
    return start;
}

// Writes the rewritten text to a new file (private to the workstations of
// its folder) in blocks, so the whole rewritten text is never held in memory.
class RewriteFile {
public:
    explicit RewriteFile(const std::filesystem::path& path) : path_(path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || fs::givePrivateAccess(fd, path.parent_path()) != 0 || !(file_ = ::fdopen(fd, "wb"))) {
            if (fd >= 0) ::close(fd);
            fail();
        }
    }
    ~RewriteFile() {
        if (file_) std::fclose(file_);
    }
    RewriteFile(const RewriteFile&) = delete;
    RewriteFile& operator=(const RewriteFile&) = delete;

    void put(std::string_view text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail();
    }
    void close() {
        const int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) fail();
    }

private:
    [[noreturn]] void fail() const {
        if (errno == ENOSPC || errno == EDQUOT) fs::noteFullDisk(path_.parent_path());
        throw NumberedError(kFileAccessError, "Path/File access error: " + path_.string());
    }

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

// X12: CR LF pairs removed, special characters blanked, each segment
// terminator followed by CR LF. A byte-order mark before the header stays
// at the start of the rewritten text: it decided the file's encoding, and a
// working copy taken up again (Last File) is read as this run read it.
// Answers whether the institutional version occurs anywhere in the text.
bool rewriteX12(FileBlocks& in, RewriteFile& out, const BlankTable& blank, char terminator,
                common::TextEncodingDecider& encoding, bool byteOrderMark) {
    CrLfPairRemover crlf;
    StreamSearch institutional(kInstitutionalVersion);
    std::string text, lines;
    auto emit = [&] {
        blankSpecialCharacters(blank, text);
        institutional.feed(text);
        lines.clear();
        std::size_t start = 0;
        for (std::size_t at = text.find(terminator); at != std::string::npos; at = text.find(terminator, start)) {
            lines.append(text, start, at + 1 - start);
            lines.append(kCrLf);
            start = at + 1;
        }
        lines.append(text, start, std::string::npos);
        out.put(lines);
        text.clear();
    };
    std::string_view block;
    bool first = true;
    if (byteOrderMark) {
        out.put(kByteOrderMark);
        encoding.feed(kByteOrderMark);
    }
    while (in.next(block)) {
        if (first && byteOrderMark) block.remove_prefix(std::min(block.size(), kByteOrderMark.size()));
        first = false;
        crlf.feed(block, text);
        // The encoding is decided on the text as its values are read: a
        // file wrapped at a width may cut a UTF-8 letter with CR LF, and the
        // working copy, taken up again, has the letter whole.
        encoding.feed(text);
        emit();
    }
    crlf.finish(text);
    encoding.feed(text);
    emit();
    return institutional.found();
}

// NSF: special characters blanked, each pair of character 29 becomes CR LF.
void rewriteNsf(FileBlocks& in, RewriteFile& out, const BlankTable& blank, common::TextEncodingDecider& encoding) {
    GroupSeparatorPairs pairs;
    std::string text, lines;
    std::string_view block;
    while (in.next(block)) {
        encoding.feed(block);
        text.assign(block);
        blankSpecialCharacters(blank, text);
        lines.clear();
        pairs.feed(text, lines);
        out.put(lines);
    }
    lines.clear();
    pairs.finish(lines);
    out.put(lines);
}

void refuse(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view secondLine) {
    std::string text(kNotAClaimFileText);
    if (!secondLine.empty()) text.append(kCrLf).append(secondLine);
    prompter.messageBox(text, std::string(kNotAClaimFileTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
    shared.CurrentClaimFile = std::string(kStopped);
}

}  // namespace

void RecordParseFile(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                     const std::filesystem::path& path) {
    common::ErrorGuard guard(prompter, "RecordParseFile");
    guard.onAbort([&] { shared.CurrentClaimFile = std::string(kStopped); });

    progress.setCurrentAction(kExaminingAction);
    progress.setBarValue(0);
    guard.step(10, [&] { progress.setBarMax(lengthOf(path)); });

    // The file is recognised by its beginning, then rewritten block by block.
    FileStart start;
    if (!guard.step(20, [&] { start = readStart(path); })) {
        if (!guard.aborted()) shared.CurrentClaimFile = std::string(kStopped);  // nothing to work on
        return;
    }

    const bool x12 = start.firstBytes.starts_with("ISA");
    const bool nsf = !x12 && start.firstBytes.starts_with("AA0");
    if (x12) {
        if (!headerIsReadable(start.header)) {
            refuse(shared, prompter, kUnreadableHeaderText);
            return;
        }
        shared.ElementSeparator.assign(1, start.header[103]);
        shared.SubElementSeparator.assign(1, start.header[104]);
        shared.SegmentTerminator.assign(1, start.header[105]);
    } else if (!nsf) {
        refuse(shared, prompter, {});
        return;
    }

    // The separators as they stand now decide which special characters stay.
    const BlankTable blank = blankTable(shared);
    if (!x12) shared.ElementSeparator.assign(1, kGroupSeparator);

    // Written beside the working copy under its name with "F" appended, then
    // moved over it, so the working copy is never missing or half written.
    std::filesystem::path temporary = path;
    temporary += "F";
    bool institutional = false;
    // The text's encoding is decided once for the whole file, as it is read.
    common::TextEncodingDecider encoding;
    const bool written = guard.step(30, [&] {
        FileBlocks in(path);
        RewriteFile out(temporary);
        encoding = {};
        if (x12)
            institutional = rewriteX12(in, out, blank, shared.SegmentTerminator[0], encoding, start.byteOrderMark);
        else
            rewriteNsf(in, out, blank, encoding);
        out.put(kCrLf);
        out.close();
    });
    if (x12)
        shared.ClaimType = std::string(institutional ? kClaimTypeInstitutional : kClaimTypeProfessional);
    shared.ClaimFileEncoding = std::string(common::textEncodingName(encoding.result()));
    if (!written) {
        fs::removeFile(temporary);
        if (!guard.aborted()) shared.CurrentClaimFile = std::string(kStopped);
        return;
    }
    guard.step(40, [&] {
        std::string error;
        if (!fs::moveFile(temporary, path, /*overwrite=*/true, &error))
            throw NumberedError(kFileAccessError, "Path/File access error: " + error);
    });
}

std::int32_t GetClaimCount(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                           const std::filesystem::path& path) {
    common::ErrorGuard guard(prompter, "GetClaimCount");
    progress.setCurrentAction(kCountingAction);
    progress.setBarValue(0);
    guard.step(10, [&] { progress.setBarMax(lengthOf(path)); });

    std::optional<FileBlocks> blocks;
    if (!guard.step(20, [&] { blocks.emplace(path); })) return 0;

    std::int32_t count = 0;
    guard.step(30, [&] {
        blocks->rewind();
        count = 0;
        // Only the first three characters and the length of each line matter.
        std::string_view key;
        std::int64_t value = 0;
        bool first = true, stop = false, pendingCr = false;
        char head[3] = {};
        std::size_t length = 0;
        auto endLine = [&] {
            const std::string_view begin(head, std::min<std::size_t>(length, 3));
            if (first) {
                first = false;
                if (begin.starts_with("AA0")) {
                    shared.ClaimFileFormat = std::string(kFormatNsf);
                    key = "CA0";
                } else if (begin.starts_with("ISA")) {
                    shared.ClaimFileFormat = std::string(kFormatAnsi);
                    key = "CLM";
                } else {
                    stop = true;
                }
            } else {
                if (begin == key) ++count;
                value += static_cast<std::int64_t>(length);
                progress.setBarValue(value);
            }
            length = 0;
        };
        std::string_view block;
        bool firstBlock = true;
        while (!stop && blocks->next(block)) {
            // A working copy keeps the byte-order mark of its claim file.
            if (firstBlock && block.starts_with(kByteOrderMark)) block.remove_prefix(kByteOrderMark.size());
            firstBlock = false;
            const char* p = block.data();
            const char* const end = p + block.size();
            while (p < end && !stop) {
                if (pendingCr) {  // a line ends at CR LF, CR or LF
                    pendingCr = false;
                    if (*p == '\n') {
                        ++p;
                        continue;
                    }
                }
                const char* lineEnd = p;  // the characters up to the next line end
                while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
                const auto run = static_cast<std::size_t>(lineEnd - p);
                for (std::size_t k = 0; k < run && length + k < 3; ++k) head[length + k] = p[k];
                length += run;
                p = lineEnd;
                if (p < end) {
                    pendingCr = *p++ == '\r';
                    endLine();
                }
            }
        }
        if (!stop && length > 0) endLine();  // a last line without its ending
    });
    return count;
}

}  // namespace qm::intake
