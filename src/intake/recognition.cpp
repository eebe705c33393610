#include "intake/recognition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "common/error_guard.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kGroupSeparator = 29;  // NSF field separator; two of them end a record
constexpr std::size_t kHeaderLength = 106;  // the interchange header, terminator included

// Replaced by blanks unless a separator is that character.
constexpr std::array<char, 16> kSpecialCharacters = {'#', '!', '@', '$', '%', '^', '&', '(',
                                                     ')', '<', '>', '?', '/', '\\', '[', ']'};

// The runtime's error numbers for files.
constexpr int kFileNotFound = 53;
constexpr int kFileAccessError = 75;

bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string readWhole(const std::filesystem::path& path) {
    std::string error;
    std::optional<std::string> bytes = fs::readFile(path, &error);
    if (!bytes) throw NumberedError(fs::exists(path) ? kFileAccessError : kFileNotFound,
                                    fs::exists(path) ? "Path/File access error" : "File not found");
    return std::move(*bytes);
}

std::int64_t lengthOf(const std::filesystem::path& path) {
    const auto size = fs::fileSize(path);
    return size ? static_cast<std::int64_t>(*size) : 0;
}

// Removes every CR LF pair in place (a lone CR or LF stays).
void removeCrLfPairs(std::string& text) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        text[out++] = text[i];
    }
    text.resize(out);
}

bool isSeparator(const common::SharedValues& shared, char c) {
    const std::string_view one(&c, 1);
    return shared.ElementSeparator == one || shared.SubElementSeparator == one || shared.SegmentTerminator == one;
}

void blankSpecialCharacters(const common::SharedValues& shared, std::string& text) {
    std::array<bool, 256> blank{};
    for (char c : kSpecialCharacters)
        if (!isSeparator(shared, c)) blank[static_cast<unsigned char>(c)] = true;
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

// Writes the rewritten text to a new file (owner-only) in blocks, so the
// whole rewritten text is never held a second time in memory.
class RewriteFile {
public:
    explicit RewriteFile(const std::filesystem::path& path) : path_(path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0 || !(file_ = ::fdopen(fd, "wb"))) {
            if (fd >= 0) ::close(fd);
            fail();
        }
        buffer_.reserve(kBlock + 8);
    }
    ~RewriteFile() {
        if (file_) std::fclose(file_);
    }
    RewriteFile(const RewriteFile&) = delete;
    RewriteFile& operator=(const RewriteFile&) = delete;

    void put(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kBlock) flush();
    }
    void put(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kBlock) flush();
    }
    void close() {
        flush();
        const int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) fail();
    }

private:
    void flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail();
        buffer_.clear();
    }
    [[noreturn]] void fail() const {
        throw NumberedError(kFileAccessError, "Path/File access error: " + path_.string());
    }

    static constexpr std::size_t kBlock = 1 << 20;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

// X12: each segment terminator followed by CR LF.
void writeSegmentLines(RewriteFile& out, const std::string& text, char terminator) {
    const std::string_view all(text);
    std::size_t start = 0;
    for (std::size_t at = all.find(terminator); at != std::string_view::npos; at = all.find(terminator, start)) {
        out.put(all.substr(start, at + 1 - start));
        out.put(kCrLf);
        start = at + 1;
    }
    out.put(all.substr(start));
}

// NSF: each pair of character 29 becomes CR LF.
void writeRecordLines(RewriteFile& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kGroupSeparator && i + 1 < text.size() && text[i + 1] == kGroupSeparator) {
            out.put(kCrLf);
            ++i;
            continue;
        }
        out.put(text[i]);
    }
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

    std::string text;
    if (!guard.step(20, [&] { text = readWhole(path); })) {
        if (!guard.aborted()) shared.CurrentClaimFile = std::string(kStopped);  // nothing to work on
        return;
    }

    const bool x12 = beginsWith(text, "ISA");
    const bool nsf = !x12 && beginsWith(text, "AA0");
    if (x12) {
        removeCrLfPairs(text);
        if (!headerIsReadable(text)) {
            refuse(shared, prompter, kUnreadableHeaderText);
            return;
        }
        shared.ElementSeparator.assign(1, text[103]);
        shared.SubElementSeparator.assign(1, text[104]);
        shared.SegmentTerminator.assign(1, text[105]);
    } else if (!nsf) {
        refuse(shared, prompter, {});
        return;
    }

    blankSpecialCharacters(shared, text);
    if (x12) {
        shared.ClaimType = std::string(text.find(kInstitutionalVersion) != std::string::npos
                                           ? kClaimTypeInstitutional
                                           : kClaimTypeProfessional);
    } else {
        shared.ElementSeparator.assign(1, kGroupSeparator);
    }

    // Written beside the working copy under its name with "F" appended, then
    // moved over it, so the working copy is never missing or half written.
    std::filesystem::path temporary = path;
    temporary += "F";
    const bool written = guard.step(30, [&] {
        RewriteFile out(temporary);
        if (x12)
            writeSegmentLines(out, text, shared.SegmentTerminator[0]);
        else
            writeRecordLines(out, text);
        out.put(kCrLf);
        out.close();
    });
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

    std::string text;
    if (!guard.step(20, [&] { text = readWhole(path); })) return 0;
    if (text.empty()) return 0;

    std::int32_t count = 0;
    guard.step(30, [&] {
        count = 0;
        std::string_view key;
        std::int64_t value = 0;
        bool first = true;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + start, end - start);
            if (first) {
                first = false;
                if (beginsWith(line, "AA0")) {
                    shared.ClaimFileFormat = std::string(kFormatNsf);
                    key = "CA0";
                } else if (beginsWith(line, "ISA")) {
                    shared.ClaimFileFormat = std::string(kFormatAnsi);
                    key = "CLM";
                } else {
                    return;
                }
            } else {
                if (beginsWith(line, key)) ++count;
                value += static_cast<std::int64_t>(line.size());
                progress.setBarValue(value);
            }
            // A line ends at CR LF, CR or LF.
            start = end + 1;
            if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        }
    });
    return count;
}

}  // namespace qm::intake
