// Unpacking the members of an archive that match a wildcard mask.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/zip/archive_handle.h"
#include "platform/zip/member_name.h"
#include "platform/zip/zip.h"

namespace qm::zip {

namespace {
namespace stdfs = std::filesystem;

// Counts and words the errors of one extraction and settles its result code. finish() has to run
// on every way out, as result.code stays Ok until then, however many errors were counted.
class Collector {
public:
    explicit Collector(ExtractResult& result) : result_(result) {}

    void fail(Code code, std::string text) {
        // Tested before the count goes up, so only the first error is kept here; a later
        // NeedsPassword still wins in finish(). A damaged member first and an encrypted one after
        // it give NeedsPassword.
        if (result_.errorCount == 0) first_ = code;
        if (code == Code::NeedsPassword) neededPassword_ = true;
        ++result_.errorCount;
        result_.errors.push_back(std::move(text));
    }

    void finish() {
        if (result_.errorCount == 0) result_.code = Code::Ok;
        else result_.code = neededPassword_ ? Code::NeedsPassword : first_;
    }

private:
    ExtractResult& result_;
    Code first_ = Code::Ok;
    bool neededPassword_ = false;
};

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string errnoText(int err) { return std::generic_category().message(err); }

// The entry `part` of `folder`: the one on disk when a name differing only in
// letter case exists, else the name as given.
stdfs::path childOf(const stdfs::path& folder, const std::string& part) {
    stdfs::path exact = folder / part;
    std::error_code ec;
    // symlink_status does not follow links, so a link that points nowhere still counts as present
    // and comes back under its own name for the caller to judge.
    if (stdfs::symlink_status(exact, ec).type() != stdfs::file_type::not_found) return exact;
    if (auto found = qm::fs::findCaseBlind(folder, part)) return *found;
    return exact;
}

// Walks down (creating as needed) the member's folders below `dest`. A folder
// that is a link is refused: it could lead anywhere.
std::optional<stdfs::path> memberFolder(const stdfs::path& dest, const std::vector<std::string>& parts,
                                        std::size_t count, Code& code, std::string& why) {
    stdfs::path folder = dest;
    for (std::size_t i = 0; i < count; ++i) {
        stdfs::path next = childOf(folder, parts[i]);
        std::error_code ec;
        stdfs::file_status status = stdfs::symlink_status(next, ec);
        if (status.type() == stdfs::file_type::not_found) {
            // Made as every folder of the program is: shared like its parent.
            qm::fs::makeFolders(next);
            // Looked at again instead of relying on the call: the folder may not have been made,
            // or something else may have taken the name meanwhile. The checks below judge what is
            // there now.
            status = stdfs::symlink_status(next, ec);
        }
        if (status.type() == stdfs::file_type::symlink) {
            code = Code::UnsafeMember;
            why = "refused: its folder " + next.string() + " is a link";
            return std::nullopt;
        }
        if (status.type() != stdfs::file_type::directory) {
            code = Code::WriteFailed;
            why = "cannot make the folder " + next.string() +
                  (status.type() == stdfs::file_type::not_found ? std::string() : " (a file has that name)");
            return std::nullopt;
        }
        folder = std::move(next);
    }
    return folder;
}

// The Unix mode stands in the upper 16 bits of the attributes: 0xA1FF0000 shifts to 0xA1FF, whose
// type bits 0xA000 are S_IFLNK. Members marked with another system, or whose attributes cannot be
// read, count as no link and are handled as plain members.
bool isLinkMember(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) < 0) return false;
    if (system != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A new file beside the target, under a name no one else uses.
int createTemporary(const stdfs::path& folder, stdfs::path& tempPath, int& err) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // O_EXCL makes open fail on a name already taken, so only EEXIST is worth another random name;
    // any other error ends the loop. The file stands in the target's own folder because a rename
    // cannot cross file systems.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        tempPath = folder / (".qm-unzip-" + std::string(suffix));
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            qm::fs::shareWithFolder(fd, folder);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    err = errno;
    return -1;
}

// write may take fewer bytes than asked, so the loop moves on by what was taken; a call
// interrupted by a signal is repeated. Of 65536 bytes with 40000 taken, the next call offers
// 25536.
bool writeAll(int fd, const char* data, std::size_t size, int& err) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Puts the finished temporary file in place; without overwrite an existing
// file (also one that appeared meanwhile) is left alone.
bool moveIntoPlace(const stdfs::path& temp, const stdfs::path& target, bool overwrite, int& err) {
    // rename replaces an existing target in one step, so a reader sees either the old file or the
    // new one whole. A link with that name is replaced itself, not followed.
    if (overwrite) {
        if (::rename(temp.c_str(), target.c_str()) == 0) return true;
        err = errno;
        return false;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        err = errno;
        return false;
    }
    // The file system cannot rename without replacing: a hard link fails on an
    // existing name just the same.
    if (::link(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}

// Whole megabytes, rounded down, and plain bytes below one: 1572864 gives "1 MB", 1048575 gives
// "1048575 bytes".
std::string megabytes(std::uint64_t bytes) {
    const std::uint64_t whole = bytes / (1024 * 1024);
    return whole > 0 ? std::to_string(whole) + " MB" : std::to_string(bytes) + " bytes";
}

// Why a member of `size` bytes packed into `packed` is refused; "" when it
// is within the limits.
std::string pastLimits(const ExtractLimits& limits, std::uint64_t size, std::uint64_t packed) {
    if (limits.maxMemberSize > 0 && size > limits.maxMemberSize)
        return "refused: it unpacks to " + megabytes(size) + ", more than the limit of " +
               megabytes(limits.maxMemberSize) + ".";
    // Dividing, instead of multiplying the packed size by the limit, cannot overflow. With a
    // maxRatio of 100, 3000000 bytes from 20000 give 150 and are refused. Past the floor a packed
    // size of 0, which also stands for one not recorded, is refused and never divided by.
    if (limits.maxRatio > 0 && size > limits.ratioFloor && (packed == 0 || size / packed > limits.maxRatio))
        return "refused: it unpacks to " + megabytes(size) + " from " + megabytes(packed) +
               ", more than " + std::to_string(limits.maxRatio) + " times its packed size.";
    return {};
}

// Why the archive is refused once its members together have unpacked to
// `total` bytes from `packed`; "" while it is within the limits.
std::string archivePastLimits(const ExtractLimits& limits, std::uint64_t total, std::uint64_t packed) {
    if (limits.maxTotalSize > 0 && total > limits.maxTotalSize)
        return "refused: the archive unpacks to more than the limit of " + megabytes(limits.maxTotalSize) +
               " for all its files together.";
    if (limits.maxRatio > 0 && total > limits.ratioFloor && (packed == 0 || total / packed > limits.maxRatio))
        return "refused: the archive's files together unpack to " + megabytes(total) + " from " +
               megabytes(packed) + ", more than " + std::to_string(limits.maxRatio) + " times their packed size.";
    return {};
}

// The state shared by the members of one extraction. The references point at locals and arguments
// of extract(), so it must not outlive that call, and the initialiser there follows the order of
// the fields.
struct Unpacker {
    zip_t* archive;
    std::string_view password;
    bool overwrite;
    const ExtractLimits& limits;
    Collector& errors;
    ExtractResult& result;
    const ExtractProgress& progress;
    std::uint64_t expected = 0;      // what the matching members say they hold
    std::uint64_t totalWritten = 0;  // every member so far
    std::uint64_t totalPacked = 0;   // the packed sizes of the members read so far
    bool stopped = false;  // a member past the limits, or a cancel, ends the extraction

    // Unpacks one file member: its data goes to a temporary file in the target's folder, which
    // gets the target's name only once it is complete and closed. A failure adds one error and
    // removes the temporary file; only a limit or a cancel sets stopped, so after other errors the
    // next member is tried.
    void member(zip_uint64_t index, const std::string& name, const stdfs::path& folder,
                const stdfs::path& target, const zip_stat_t& st) {
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        const std::string key(password);
        zip_file_t* file = zip_fopen_index_encrypted(archive, index, 0, key.empty() ? nullptr : key.c_str());
        if (!file) {
            int code = zip_error_code_zip(zip_get_error(archive));
            std::string detail = zip_strerror(archive);
            zip_error_clear(archive);
            if (code == ZIP_ER_NOPASSWD)
                errors.fail(Code::NeedsPassword, inQuotes(name) + ": the member is encrypted and needs a password.");
            else if (code == ZIP_ER_WRONGPASSWD)
                errors.fail(Code::WrongPassword, inQuotes(name) + ": wrong password.");
            else
                errors.fail(Code::DamagedMember, inQuotes(name) + ": cannot read the member: " + detail + ".");
            return;
        }

        stdfs::path temp;
        int err = 0;
        int fd = createTemporary(folder, temp, err);
        if (fd < 0) {
            zip_fclose(file);
            errors.fail(Code::WriteFailed, inQuotes(name) + ": cannot write into " + folder.string() + ": " +
                                               errnoText(err) + ".");
            return;
        }

        bool good = true;
        std::uint64_t total = 0;
        const std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        totalPacked += packed;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                std::string detail = zip_file_strerror(file);
                // The classic zip password check is short and lets some wrong passwords through;
                // they show only here, as data that will not unpack or fails its checksum. The two
                // cases cannot be told apart, hence the wording.
                if (encrypted && !password.empty())
                    errors.fail(Code::WrongPassword,
                                inQuotes(name) + ": wrong password or damaged data (" + detail + ").");
                else
                    errors.fail(Code::DamagedMember, inQuotes(name) + ": the data is damaged (" + detail + ").");
                good = false;
                break;
            }
            if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n), err)) {
                errors.fail(Code::WriteFailed, inQuotes(name) + ": cannot write " + target.string() + ": " +
                                                   errnoText(err) + ".");
                good = false;
                break;
            }
            total += static_cast<std::uint64_t>(n);
            totalWritten += static_cast<std::uint64_t>(n);
            // The sizes the archive records may lie: the bytes written count.
            std::string why = pastLimits(limits, total, packed);
            if (why.empty()) why = archivePastLimits(limits, totalWritten, totalPacked);
            if (!why.empty()) {
                errors.fail(Code::TooLarge, inQuotes(name) + ": " + why);
                stopped = true;
                good = false;
                break;
            }
            // The larger of the two is passed as the expected size, so the bytes written never
            // exceed it even when the recorded sizes are too small. The call follows each buffer
            // written; an empty member makes none.
            if (progress && !progress(totalWritten, std::max(expected, totalWritten))) {
                errors.fail(Code::Cancelled, "The unpacking was cancelled at " + inQuotes(name) + ".");
                stopped = true;
                good = false;
                break;
            }
        }
        zip_fclose(file);
        // A member that ends early without a read error is caught here, as long as the archive
        // records a size.
        if (good && (st.valid & ZIP_STAT_SIZE) && total != st.size) {
            errors.fail(Code::DamagedMember, inQuotes(name) + ": the data is shorter or longer than recorded.");
            good = false;
        }
        if (good && (st.valid & ZIP_STAT_MTIME)) {
            // Set after the last write, which would otherwise change the time again; the access
            // time becomes now. The outcome is not looked at, so a time that cannot be set does
            // not fail the member.
            struct timespec times[2] = {{0, UTIME_NOW}, {st.mtime, 0}};
            ::futimens(fd, times);
        }
        // close stands first in the condition so that it runs for a failed member too. Some file
        // systems report a failed write only here, which is why it comes before the move into
        // place.
        if (::close(fd) != 0 && good) {
            errors.fail(Code::WriteFailed, inQuotes(name) + ": cannot write " + target.string() + ": " +
                                               errnoText(errno) + ".");
            good = false;
        }
        if (good && !moveIntoPlace(temp, target, overwrite, err)) {
            if (err == EEXIST)
                errors.fail(Code::Exists, inQuotes(name) + ": " + target.string() + " exists and was not replaced.");
            else
                errors.fail(Code::WriteFailed,
                            inQuotes(name) + ": cannot write " + target.string() + ": " + errnoText(err) + ".");
            good = false;
        }
        if (!good) {
            ::unlink(temp.c_str());
            return;
        }
        result.extracted.push_back(target.string());
    }
};

std::string_view lastPart(std::string_view name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}
}  // namespace

// Goes through the archive in stored order. A matching member passes the name check, the link
// check, the walk to its folder, the limits and the test of the target, in that order, before
// Unpacker::member reads its data. An error skips that member only, unless a limit or a cancel
// ends the run. Every return calls finish() first.
ExtractResult extract(const stdfs::path& zipPath, const stdfs::path& destFolder, std::string_view memberMask,
                      std::string_view password, bool overwrite, const ExtractLimits& limits,
                      const ExtractProgress& progress) {
    ExtractResult result;
    Collector errors(result);
    if (memberMask.empty()) memberMask = "*.*";

    // The password reaches libzip as a C string, which would end at the first NUL and so be
    // another password than the one given.
    if (password.find('\0') != std::string_view::npos) {
        errors.fail(Code::WrongPassword, "The zip password may not hold a NUL character.");
        errors.finish();
        return result;
    }
    std::string openError;
    ArchiveHandle archive = openForReading(zipPath, &openError);
    if (!archive) {
        errors.fail(Code::ArchiveUnreadable, zipPath.string() + ": cannot open the zip file: " + openError + ".");
        errors.finish();
        return result;
    }
    std::error_code ec;
    stdfs::create_directories(destFolder, ec);
    // This decides instead of the error code, so a folder that was already there is fine. It
    // follows links: the target folder itself may be one, unlike the folders below it.
    if (!stdfs::is_directory(destFolder, ec)) {
        errors.fail(Code::WriteFailed, destFolder.string() + ": the target folder cannot be made.");
        errors.finish();
        return result;
    }

    const bool maskHasFolder = memberMask.find_first_of("/\\") != std::string_view::npos;
    std::string mask(memberMask);
    for (char& c : mask)
        if (c == '\\') c = '/';

    Unpacker unpacker{archive.get(), password, overwrite, limits, errors, result, progress};
    int matched = 0;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Both sides use "/" and the end slash of a folder is dropped. The mask in\*.txt is held
    // against in/a.txt, the mask *.txt against a.txt alone.
    auto matches = [&](const std::string& name) {
        std::string whole = name;
        for (char& c : whole)
            if (c == '\\') c = '/';
        while (!whole.empty() && whole.back() == '/') whole.pop_back();
        return qm::fs::wildcardMatch(mask, maskHasFolder ? std::string_view(whole) : lastPart(whole));
    };
    if (progress) {
        // What the progress is measured against: the recorded sizes of the
        // members that will be read, no more than the archive may unpack to.
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
                zip_error_clear(archive.get());
                continue;
            }
            if ((st.valid & ZIP_STAT_SIZE) && matches(st.name)) unpacker.expected += st.size;
        }
        if (limits.maxTotalSize > 0) unpacker.expected = std::min(unpacker.expected, limits.maxTotalSize);
    }
    for (zip_int64_t i = 0; i < count && !unpacker.stopped; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
            errors.fail(Code::DamagedMember, "Member " + std::to_string(i + 1) + ": " +
                                                 zip_strerror(archive.get()) + ".");
            zip_error_clear(archive.get());
            continue;
        }
        const std::string name = st.name;
        const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');

        // Asked before the checks on the name, so a member outside the mask causes no error
        // whatever it is called. Only file members count as matched; a mask that finds just
        // folders, without errors, ends in NoMatch.
        if (!matches(name)) continue;
        if (!isFolder) ++matched;

        std::string why;
        std::optional<std::vector<std::string>> parts = safeMemberParts(name, &why);
        if (!parts) {
            errors.fail(Code::UnsafeMember, inQuotes(name) + ": refused: " + why + ".");
            continue;
        }
        if (isLinkMember(archive.get(), index)) {
            errors.fail(Code::UnsafeMember, inQuotes(name) + ": refused: the member is a link.");
            continue;
        }

        Code code = Code::Ok;
        // A folder member has all its parts made as folders, a file member all but the last.
        // safeMemberParts gives at least one part, so the subtraction cannot wrap.
        std::size_t folderParts = isFolder ? parts->size() : parts->size() - 1;
        std::optional<stdfs::path> folder = memberFolder(destFolder, *parts, folderParts, code, why);
        if (!folder) {
            errors.fail(code, inQuotes(name) + ": " + why + ".");
            continue;
        }
        if (isFolder) continue;
        // A first look at the recorded sizes, before the member's data is unpacked. A size not
        // recorded counts as 0 here and is left to the checks on the bytes written. Unlike the
        // other errors of this loop, one past the limits ends the run.
        const std::uint64_t recorded = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const std::uint64_t recordedPacked = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        std::string tooLarge = pastLimits(limits, recorded, recordedPacked);
        if (tooLarge.empty())
            tooLarge = archivePastLimits(limits, unpacker.totalWritten + recorded, unpacker.totalPacked + recordedPacked);
        if (!tooLarge.empty()) {
            errors.fail(Code::TooLarge, inQuotes(name) + ": " + tooLarge);
            break;
        }

        stdfs::path target = childOf(*folder, parts->back());
        // A link at this place counts as an existing file: without overwrite it stays, with
        // overwrite the rename replaces the link itself.
        stdfs::file_status status = stdfs::symlink_status(target, ec);
        if (status.type() == stdfs::file_type::directory) {
            errors.fail(Code::WriteFailed, inQuotes(name) + ": " + target.string() + " is a folder.");
            continue;
        }
        if (status.type() != stdfs::file_type::not_found && !overwrite) {
            errors.fail(Code::Exists, inQuotes(name) + ": " + target.string() + " exists and was not replaced.");
            continue;
        }
        unpacker.member(index, name, *folder, target, st);
    }

    // Only when nothing else went wrong: a member that could not be read may have been the one
    // wanted, so its error stands instead.
    if (matched == 0 && result.errorCount == 0)
        errors.fail(Code::NoMatch, "No file in " + zipPath.string() + " matches \"" + std::string(memberMask) + "\".");
    errors.finish();
    return result;
}

}  // namespace qm::zip
