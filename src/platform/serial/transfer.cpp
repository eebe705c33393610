// File transfers and the session capture of the serial terminal control.
// The transfers run lrzsz (XModem, YModem, ZModem) and G-Kermit as child
// programs whose standard input and output are the port; the control stops
// reading the port until the program ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "platform/fs/fs.h"
#include "platform/process/identity.h"
#include "platform/serial/comm.h"
#include "platform/serial/control_filter.h"

namespace qm::serial {

namespace {

constexpr std::string_view kCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08";

// The program and arguments of a transfer; `name` is the file sent, or the
// name an XModem receive writes. YModem-G runs as plain YModem: lrzsz has
// no streaming variant. G-Kermit runs without streaming (-S) both ways: a
// modem line is no reliable connection, and a sender that had to repeat its
// Send-Init then waits for the acknowledgement of each data packet, which a
// streaming receiver never sends, with neither side ever timing out.
// G-Kermit also runs as an external protocol (-X): it keeps the line's
// settings as we made them. On its own it sets the line raw for the transfer
// and, as it ends, back to line editing with echo, so until we set the line
// again whatever the board sent would go straight back to it, its carriage
// returns turned into line feeds.
std::pair<std::string, std::vector<std::string>> command(bool upload, int protocol, const std::string& name) {
    // Uploads: -vv (sz; ZModem -vvv, which names the headers sent) and the
    // debug log (G-Kermit) on the error output tell whether the file's end
    // went out, whether the receiver acknowledged it, and whether it skipped
    // the file (TransferReport): the transfer's exit code alone tells none.
    if (upload) {
        switch (protocol) {
        case 0:
        case 1: return {"sz", {"--xmodem", "-vv", "-b", name}};
        case 2: return {"sz", {"--xmodem", "-k", "-vv", "-b", name}};
        case 3:
        case 4: return {"sz", {"--ymodem", "-k", "-vv", "-b", name}};
        case 5: return {"sz", {"-vvv", "-b", name}};
        case 6: return {"gkermit", {"-X", "-q", "-i", "-P", "-S", "-s", name, "-d", "/dev/stderr"}};
        default: return {};
        }
    }
    // Receives: restricted (no paths, no commands), never over an existing
    // file, names kept as sent; -vv reports each file, its data and its end
    // on the error output (TransferReport), -vvv also the ZModem headers (the
    // sender's end of the batch). A second file of a name already in the
    // batch is written under a name of its own (-E adds ".N"; G-Kermit
    // renames the first), and G-Kermit's debug log on the error output tells
    // each file's start and end and the end of the batch.
    // An XModem or YModem file's data is written in buffers of a size we
    // know, so a file the program closed after its sender's end can be told
    // from one it had not closed yet.
    static const std::string buffer = std::to_string(TransferReport::kBlockBuffer);
    switch (protocol) {
    case 0: return {"rz", {"--xmodem", "-vv", "-B", buffer, "-b", "-R", "-p", name}};
    case 1:
    case 2: return {"rz", {"--xmodem", "-c", "-vv", "-B", buffer, "-b", "-R", "-p", name}};
    case 3:
    case 4: return {"rz", {"--ymodem", "-vv", "-B", buffer, "-b", "-R", "-E", "-u"}};
    case 5: return {"rz", {"-vvv", "-b", "-R", "-E", "-u"}};
    case 6: return {"gkermit", {"-X", "-q", "-i", "-P", "-S", "-r", "-d", "/dev/stderr"}};
    default: return {};
    }
}

// This machine's name as it goes into a staging folder's name.
std::string stagingHost() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string host(name);
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return host;
}

}  // namespace

std::string stagingHostName() { return stagingHost(); }

std::string receiveFolderName(long pid, unsigned count) {
    return "receive-" + stagingHost() + "-" + std::to_string(pid) + "-" + std::to_string(count);
}

namespace {

// A folder of the receives, made as a folder of the data folder. In a
// folder shared with a group it takes that group, which may write in it,
// and the group-id bit, so that what a transfer program writes in it takes
// the group too: another workstation's user keeps and files what this one
// received. In a private folder, its owner's only.
bool makeReceiveFolder(const std::string& folder, std::string* error) {
    if (!fs::makeFolders(folder, error)) return false;
    if (fs::privateAccessIn(std::filesystem::path(folder).parent_path()).group != static_cast<gid_t>(-1)) {
        fs::shareFolderLikeParent(folder, true);
        return true;
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

// The folder, beside the receives' own, that holds each received file known
// whole until it is filed: one entry per file, "HOST-PID-N" (the process
// that holds it), with the file in "data", its sender's name in "sender" and
// the receive's tag in "from"; the one file of a Receive File into a name
// the user chose also has that name in "wanted". N counts the process's
// kept files in the order they arrived. The clean-up of stale receives
// leaves it.
constexpr const char* kKeptFolder = "kept";

// The first line of a receive's report file as earlier builds wrote it: its
// tag follows. The tag now lies in a file of its own beside the receive's
// folder (".from"): G-Kermit's debug log empties the report file as it opens it.
constexpr std::string_view kReportHeader = "receive tag: ";
constexpr std::string_view kTagSuffix = ".from";

bool syncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool writeSynced(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    fs::shareWithFolder(fd, std::filesystem::path(path).parent_path());
    bool ok = true;
    while (ok && !text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) text.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// Whether process `pid` holds `file` open (a transfer program still writing it).
bool heldOpenBy(pid_t pid, const std::filesystem::path& file) {
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return false;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        struct stat held {};
        if (::stat(fd.path().c_str(), &held) == 0 && held.st_dev == target.st_dev && held.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Flushes every file of a receive's folder that the transfer program
// `pid` (0: none runs) no longer holds open, with `also`, then the report
// and the folder: the program may have told its sender it has a file as
// soon as it closed it, and it flushes none, so none waits for the keeping
// of another (a power cut meanwhile would lose one its sender counts as
// delivered).
void flushClosedFiles(const std::filesystem::path& folder, pid_t pid, const std::filesystem::path& also,
                      const std::string& report) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || entry.path() == also) continue;
        if (pid > 0 && heldOpenBy(pid, entry.path())) continue;
        syncPath(entry.path().string());
    }
    syncPath(also.string());
    if (!report.empty()) syncPath(report);
    syncPath(folder.string());
}

// Whether the folder holds G-Kermit's renamed copy of a file called `name`
// ("NAME.~N~"): it made room for a second file of that name, so while the
// program runs, and its report lags, the file now called `name` may be the
// second one.
bool hasBackup(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const std::string prefix = name + ".~";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string other = entry.path().filename().string();
        if (other.size() > prefix.size() + 1 && other.compare(0, prefix.size(), prefix) == 0 && other.back() == '~')
            return true;
    }
    return false;
}

// Whether a process still works in `folder` (its current folder): the
// transfer program of a receive whose own program has ended, still taking
// the batch off the line.
bool worksIn(const std::filesystem::path& folder) {
    struct stat target {};
    if (::stat(folder.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat cwd {};
        if (::stat((process.path() / "cwd").c_str(), &cwd) == 0 && cwd.st_dev == target.st_dev &&
            cwd.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// "HOST-PID-N" -> HOST and PID; false for any other name.
bool keptOwner(const std::string& name, std::string& host, pid_t& pid) {
    auto last = name.rfind('-');
    if (last == std::string::npos || last == 0) return false;
    auto before = name.rfind('-', last - 1);
    if (before == std::string::npos || before == 0) return false;
    const std::string pidText = name.substr(before + 1, last - before - 1);
    if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    host = name.substr(0, before);
    pid = static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10));
    return pid > 0;
}

// An entry's "order": "PID N" of the process whose receive brought its file
// and where the file came in that process's arrivals. It stays with the
// entry when another process takes the entry over under a name of its own,
// so that the arrival order outlives the takeover.
std::string keptOrderText(pid_t pid, unsigned long long count) {
    return std::to_string(pid) + " " + std::to_string(count);
}

bool readKeptOrder(const std::filesystem::path& entry, pid_t& pid, unsigned long long& count) {
    const auto text = fs::readFile((entry / "order").string());
    if (!text || text->empty() || text->size() > 40) return false;
    const auto blank = text->find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == text->size()) return false;
    const std::string pidText = text->substr(0, blank), countText = text->substr(blank + 1);
    if (pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos || countText.size() > 18 ||
        countText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    pid = static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10));
    count = std::strtoull(countText.c_str(), nullptr, 10);
    return true;
}

// Where the files of a stale receive's folder come among the arrivals of
// the process that ran it: after every file it had kept (it kept them as
// they came), in the order of its receives and then of the files.
unsigned long long staleArrival(unsigned long long receive, std::size_t file) {
    return (1ULL << 50) + (std::min<unsigned long long>(receive, (1ULL << 30) - 1) << 20) +
           std::min<std::size_t>(file, (1U << 20) - 1);
}

// The order kept entries are filed in: by machine, then by the process and
// the count N of the entry's order (an entry of an earlier build: of its
// name), as a number ("-9" before "-10"), which is the order their files
// arrived in; a name of any other form last.
struct KeptOrder {
    bool other = true;
    std::string host;
    pid_t pid = 0;
    unsigned long long count = 0;
    std::string name;

    explicit KeptOrder(const std::filesystem::path& entry) : name(entry.filename().string()) {
        if (!keptOwner(name, host, pid)) return;
        const std::string countText = name.substr(name.rfind('-') + 1);
        if (countText.empty() || countText.size() > 18 || countText.find_first_not_of("0123456789") != std::string::npos)
            return;
        count = std::strtoull(countText.c_str(), nullptr, 10);
        other = false;
        readKeptOrder(entry, pid, count);
    }
    bool operator<(const KeptOrder& o) const {
        return std::tie(other, host, pid, count, name) < std::tie(o.other, o.host, o.pid, o.count, o.name);
    }
};

// Whether a kept entry of process `pid` of this machine already holds `file`
// (the same name and the same bytes): a power cut during the file's move
// into the kept folder may bring back its name in the receive's folder
// beside the new one, which is then not a second file.
bool keptAlready(const std::string& keptRoot, const std::filesystem::path& file, pid_t pid) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return false;
    std::optional<std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(keptRoot, ec)) {
        const KeptOrder order(entry.path());
        if (order.other || order.host != stagingHost() || order.pid != pid) continue;
        const std::filesystem::path copy = entry.path() / "data" / file.filename();
        std::error_code sizeError;
        if (std::filesystem::is_symlink(copy, sizeError) || std::filesystem::file_size(copy, sizeError) != size ||
            sizeError)
            continue;
        if (!bytes) bytes = fs::readFile(file.string());
        if (bytes && fs::readFile(copy.string()) == bytes) return true;
    }
    return false;
}

}  // namespace

std::optional<KeptFile> CommControl::keepFile(const std::filesystem::path& file, const std::string& senderName,
                                              bool wanted, std::optional<std::pair<pid_t, unsigned long long>> arrival) {
    // The transfer program wrote the file without flushing it, and may have
    // told its sender it has the file already: its data, the report that
    // tells it whole and its name in the receive's folder go to the disk
    // first, so that from here a power cut leaves it at least where a later
    // start keeps it from.
    flushClosedFiles(file.parent_path(), transfer_.running() ? transfer_.pid() : 0, file, reportFile_);
    std::string error;
    const std::string root = fs::EndingSlash(stagingFolder) + kKeptFolder;
    if (stagingFolder.empty() || !makeReceiveFolder(root, &error)) return std::nullopt;
    std::string entry;
    do {
        entry = fs::EndingSlash(root) + stagingHost() + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(++keptCount_);
    } while (std::filesystem::exists(entry));
    const auto [orderPid, orderCount] = arrival.value_or(std::pair<pid_t, unsigned long long>(::getpid(), keptCount_));
    const std::string data = entry + "/data";
    if (!makeReceiveFolder(entry, &error) || !makeReceiveFolder(data, &error) ||
        !writeSynced(entry + "/order", keptOrderText(orderPid, orderCount)) ||
        !writeSynced(entry + "/sender", senderName) || !writeSynced(entry + "/from", receiveTag) ||
        (wanted && !writeSynced(entry + "/wanted", transferTarget_))) {
        std::error_code ec;
        std::filesystem::remove_all(entry, ec);
        return std::nullopt;
    }
    // The transfer program wrote the file with this user's rights: in a
    // shared folder it takes the folder's group, which may read and change
    // it, as another workstation's user files it and opens its report.
    if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        fs::shareWithFolder(fd, data);
        ::close(fd);
    }
    // The entry and the kept folder are on the disk before the receive's
    // folder loses the file.
    const std::string target = data + "/" + file.filename().string();
    if (::rename(file.c_str(), target.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::remove_all(entry, ec);
        return std::nullopt;
    }
    syncPath(target);
    syncPath(data);
    syncPath(entry);
    syncPath(root);
    syncPath(file.parent_path().string());
    KeptFile kept{entry, target, senderName, receiveTag};
    if (wanted) kept.wanted = transferTarget_;
    return kept;
}

// A receive into a name the user chose brought a second file: neither goes
// to that name, so the first kept one no longer records it.
void CommControl::dropWanted(KeptFile& kept) {
    if (kept.entry.empty() || kept.wanted.empty()) return;
    std::error_code ec;
    std::filesystem::remove(kept.entry + "/wanted", ec);
    syncPath(kept.entry);
    kept.wanted.clear();
}

// Moves each file the program has reported whole, and no longer holds
// open, out of the receive's folder into the kept folder.
void CommControl::keepWholeFiles() {
    if (transferUpload_ || transferFolder_.empty()) return;
    const auto& whole = report_.wholeFiles();
    if (keptDone_.size() < whole.size()) keptDone_.resize(whole.size(), false);
    // Every file the program closed whole goes to the disk, with its name in
    // the receive's folder, before the first of them is kept: each was told
    // to its sender as received.
    bool flushed = false;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const std::string& name = whole[i].name;
        if (keptDone_[i] || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            continue;
        const std::filesystem::path path = std::filesystem::path(transferFolder_) / name;
        struct stat checked {};
        if (::lstat(path.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) continue;
        if (transfer_.running() && heldOpenBy(transfer_.pid(), path)) continue;
        flushed = syncPath(path.string()) || flushed;
    }
    if (flushed) {
        if (!reportFile_.empty()) syncPath(reportFile_);
        syncPath(transferFolder_);
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (keptDone_[i]) continue;
        const std::string& name = whole[i].name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
        const std::filesystem::path path = std::filesystem::path(transferFolder_) / name;
        struct stat checked {};
        if (::lstat(path.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) continue;
        const auto size = static_cast<std::uint64_t>(checked.st_size);
        if (whole[i].size && *whole[i].size != size) continue;
        if (transfer_.running() && (heldOpenBy(transfer_.pid(), path) || hasBackup(transferFolder_, name))) continue;
        // The first file of a Receive File into a chosen name records that
        // name; a second one takes it back.
        if (keptNow_.size() == 1) dropWanted(keptNow_.front());
        if (auto kept = keepFile(path, whole[i].senderName, !transferTarget_.empty() && keptNow_.empty())) {
            // G-Kermit may rename the file to make room for a second one of
            // its name between the checks and the move: what moved must be
            // the file checked, and closed. Another goes back where it was.
            struct stat moved {};
            const bool same = ::lstat(kept->path.c_str(), &moved) == 0 && moved.st_dev == checked.st_dev &&
                              moved.st_ino == checked.st_ino;
            if ((!same || (transfer_.running() && heldOpenBy(transfer_.pid(), kept->path))) &&
                ::renameat2(AT_FDCWD, kept->path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
                std::error_code ec;
                std::filesystem::remove_all(kept->entry, ec);
                continue;
            }
            keptNow_.push_back(std::move(*kept));
            keptBytes_ += size;
            keptDone_[i] = true;
        }
    }
}

namespace {

// Whether process `pid` started after `left` (a kept file's entry, a
// receive's folder) was last changed by the process whose number it bears:
// it reuses the number of that process, which has ended.
bool startedAfter(pid_t pid, const std::filesystem::path& left) {
    struct stat kept {};
    if (::stat(left.c_str(), &kept) != 0) return false;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<
        std::chrono::system_clock::duration>(std::chrono::seconds(kept.st_mtim.tv_sec) +
                                            std::chrono::nanoseconds(kept.st_mtim.tv_nsec)));
    return proc::startedAfter(pid, changed);
}

}  // namespace

std::vector<KeptFile> CommControl::claimKeptFiles(std::vector<HeldKeptFile>* held) {
    std::vector<KeptFile> claimed;
    if (stagingFolder.empty()) return claimed;
    const std::string root = fs::EndingSlash(stagingFolder) + kKeptFolder;
    const std::string host = stagingHost();
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return KeptOrder(a) < KeptOrder(b); });
    for (const auto& path : entries) {
        std::string owner;
        pid_t pid = 0;
        auto holdBack = [&] {
            if (held) held->push_back({fs::readFile((path / "sender").string()).value_or(""), owner, pid});
        };
        if (!keptOwner(path.filename().string(), owner, pid)) continue;
        if (owner != host) {  // another machine's: it files its own
            holdBack();
            continue;
        }
        std::string entry = path.string();
        if (pid == ::getpid()) {
            if (TransferBusy()) continue;  // the running receive's own
        } else {
            // A running program files its own; a process that only took the
            // number of the ended one after the file was kept does not.
            if ((::kill(pid, 0) == 0 || errno == EPERM) && !startedAfter(pid, path / "sender")) {
                holdBack();
                continue;
            }
            // An earlier build's entry has no order of its own: the one its
            // name gives goes with it, as its new name no longer tells it.
            pid_t orderPid = 0;
            unsigned long long orderCount = 0;
            if (!readKeptOrder(path, orderPid, orderCount)) {
                const KeptOrder order(path);
                if (!order.other) writeSynced((path / "order").string(), keptOrderText(order.pid, order.count));
            }
            // Taken over under this process's name; a second program that
            // tries the same finds it gone.
            std::string mine;
            do {
                mine = fs::EndingSlash(root) + host + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(++keptCount_);
            } while (std::filesystem::exists(mine));
            if (::rename(entry.c_str(), mine.c_str()) != 0) continue;
            syncPath(root);
            entry = mine;
        }
        KeptFile kept{entry, {}, fs::readFile(entry + "/sender").value_or(""), fs::readFile(entry + "/from").value_or(""),
                      fs::readFile(entry + "/target").value_or(""), fs::readFile(entry + "/wanted").value_or("")};
        for (const auto& file : std::filesystem::directory_iterator(entry + "/data", ec))
            if (file.is_regular_file(ec) && !file.is_symlink(ec)) kept.path = file.path().string();
        if (kept.path.empty() && kept.target.empty()) {  // ended before its file was moved in
            std::filesystem::remove_all(entry, ec);
            continue;
        }
        if (kept.senderName.empty()) kept.senderName = std::filesystem::path(kept.path).filename().string();
        claimed.push_back(std::move(kept));
    }
    return claimed;
}

bool CommControl::recordKeptTarget(const std::string& entry, const std::string& target) {
    if (entry.empty()) return false;
    const bool ok = writeSynced(entry + "/target", target);
    syncPath(entry);
    return ok;
}

void CommControl::holdKept(const std::string& entry) {
    if (!entry.empty()) heldKept_.push_back(entry);
}

void CommControl::releaseKept(const KeptFile& kept) {
    std::error_code ec;
    if (!kept.path.empty() && std::filesystem::exists(std::filesystem::symlink_status(kept.path, ec)))
        return;  // still kept
    std::filesystem::remove_all(kept.entry, ec);
    const std::string root = fs::EndingSlash(stagingFolder) + kKeptFolder;
    std::filesystem::remove(root, ec);  // only when it holds nothing more
    syncPath(ec ? root : stagingFolder);
}

bool CommControl::startTransfer(bool upload, const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder) {
    if (proc::findProgram(program).empty()) {
        transferError_ = "The file transfer program \"" + program +
                         "\" is not installed, so this protocol cannot be used. Please install it or choose "
                         "another protocol.";
        return false;
    }
    if (onPrepareFile) onPrepareFile();
    pauseReading();
    port_.setBlocking(true);
    // The program's error output: its reports of the transfer's progress.
    // A receive's go to a file beside its folder, headed by the receive's
    // tag, so that what the program reported survives this process (a
    // later start keeps what it reported whole); an upload's come back
    // through a pipe.
    int reportPipe[2] = {-1, -1};
    reportFile_.clear();
    if (!upload) {
        const std::string path = folder + ".report";
        const std::string tagPath = folder + std::string(kTagSuffix);
        const bool tagged = writeSynced(tagPath, receiveTag);
        int failure = tagged ? 0 : errno;
        int w = tagged ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600)
                       : -1;
        if (tagged && w < 0) failure = errno;
        int r = w >= 0 ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW) : -1;
        if (w >= 0 && r < 0) failure = errno;
        if (w >= 0) fs::shareWithFolder(w, stagingFolder);
        // The report's and the tag's names are on the disk: a later start
        // keeps by the report what arrived whole.
        if (w >= 0 && r >= 0 && !syncPath(fs::EndingSlash(stagingFolder))) failure = errno ? errno : EIO;
        if (w >= 0 && r >= 0 && !failure) {
            reportPipe[0] = r;
            reportPipe[1] = w;
            reportFile_ = path;
        } else {
            // Without its report on the disk, a file that arrived whole
            // but could not be filed (a disk that stays full) would be taken
            // for a partial one and lost at the next start: nothing is
            // received.
            if (w >= 0) ::close(w);
            if (r >= 0) ::close(r);
            ::unlink(path.c_str());
            ::unlink(tagPath.c_str());
            port_.setBlocking(false);
            resumeReading();
            transferError_ = "The folder for received files cannot be written: " +
                             std::string(std::strerror(failure ? failure : EIO)) + ". No file was received.";
            return false;
        }
    }
    if (!reportFile_.empty()) {
    } else if (::pipe2(reportPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        reportPipe[0] = -1;
        reportPipe[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else {
        // The program waits while its reports are unread rather than lose
        // them (a file's end or the batch's end must not go missing).
        ::fcntl(reportPipe[1], F_SETFL, ::fcntl(reportPipe[1], F_GETFL) & ~O_NONBLOCK);
    }
    std::string error;
    auto child = proc::startChild(program, args, port_.fd(), port_.fd(), reportPipe[1], folder, &error);
    if (reportPipe[1] >= 0) ::close(reportPipe[1]);
    report_ = TransferReport();
    report_.sendsXmodem1k(upload && Protocol == 2);  // sz --xmodem -k
    reportFd_ = reportPipe[0];
    sessionEndError_.clear();
    uploadSkipped_ = false;
    uploadMayHaveGone_ = false;
    closingLost_ = false;
    batchComplete_ = false;
    heldKept_.clear();
    keptNow_.clear();
    keptDone_.clear();
    keptBytes_ = 0;
    if (!child) {
        if (reportFd_ >= 0) ::close(reportFd_);
        reportFd_ = -1;
        if (!reportFile_.empty()) ::unlink(reportFile_.c_str());
        reportFile_.clear();
        port_.setBlocking(false);
        resumeReading();
        transferError_ = error;
        return false;
    }
    transfer_ = std::move(*child);
    transferUpload_ = upload;
    transferWatch_ = driver_.watch(transfer_.exitDescriptor(), ev::Readable, [this](int) {
        if (transfer_.tryWait()) transferEnded();
    });
    if (reportFd_ >= 0 && reportFile_.empty())
        reportWatch_ = driver_.watch(reportFd_, ev::Readable, [this](int) { readTransferReport(); });
    else if (reportFd_ >= 0)
        reportTimer_ = driver_.addTimer(std::chrono::milliseconds(20), true, [this] { readTransferReport(); });
    progressAt_ = 0;
    reportAt_ = 0;
    shownBytes_ = 0;
    lastProgress_ = std::chrono::steady_clock::now();
    auto period = std::clamp(stallLimit / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    progressTimer_ = driver_.addTimer(period, true, [this] { checkProgress(); });
    return true;
}

// Takes what the transfer program has reported; at its end the pipe is
// closed.
void CommControl::readTransferReport() {
    if (reportFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(reportFd_, buffer, sizeof buffer);
        if (n > 0) {
            const auto whole = report_.wholeFiles().size();
            report_.take(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (report_.wholeFiles().size() != whole && transfer_.running()) keepWholeFiles();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n == 0 && !reportFile_.empty()) return;  // a file: what comes later is read then
        break;  // the end, or a fault
    }
    if (reportWatch_) driver_.unwatch(reportWatch_);
    reportWatch_ = 0;
    ::close(reportFd_);
    reportFd_ = -1;
}

namespace {

// A count from the transfer program's /proc io file ("wchar:"); 0 when unknown.
std::uint64_t ioCount(const std::string& io, const char* field) {
    auto at = io.find(field);
    return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + std::strlen(field), nullptr, 10);
}

}  // namespace

// The measure of a transfer's progress. A receive: the bytes of the files
// in its staging folder. An upload: the bytes the transfer program has
// written, which grow by whole blocks while data moves (a retry or a
// handshake writes only a few bytes, see checkProgress). What the program
// reads is never progress: a board that keeps talking (prompts, noise)
// would hold a stalled transfer without end.
std::uint64_t CommControl::progressMark(TransferProgress& progress) const {
    std::string io;
    if (auto text = fs::readFile("/proc/" + std::to_string(transfer_.pid()) + "/io")) io = *text;
    progress.upload = transferUpload_;
    std::error_code ec;
    if (!transferUpload_) {
        std::uint64_t total = 0;
        std::filesystem::file_time_type newest{};
        for (const auto& entry : std::filesystem::directory_iterator(transferFolder_, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            total += entry.file_size(ec);
            auto written = entry.last_write_time(ec);
            if (progress.file.empty() || written >= newest) {
                newest = written;
                progress.file = entry.path().filename().string();
            }
        }
        total += keptBytes_;  // the files already known whole have moved on
        progress.bytes = total;
        return total;
    }
    progress.file = std::filesystem::path(transferTarget_).filename().string();
    auto size = std::filesystem::file_size(transferTarget_, ec);
    if (!ec) progress.size = size;
    const std::uint64_t written = ioCount(io, "wchar:");
    progress.bytes = progress.size ? std::min<std::uint64_t>(written, *progress.size) : written;
    return written;
}

void CommControl::checkProgress() {
    if (!transfer_.running()) return;
    // Progress is file data moving. Data in an upload moves in blocks; a
    // few bytes written are retries or handshakes, which are no progress. A
    // receive progresses as its files grow, and as the program reports a
    // file announced, data taken (it may hold data back before writing it)
    // or a file closed. Whatever else the other side sends is none: a
    // receive whose files have arrived whole and whose closing exchange
    // then stalls is stopped, and its whole files are still handed on.
    const std::uint64_t step = transferUpload_ ? 512 : 1;
    readTransferReport();
    keepWholeFiles();
    TransferProgress progress;
    const std::uint64_t mark = progressMark(progress);
    const auto now = std::chrono::steady_clock::now();
    if (mark >= progressAt_ + step) {
        progressAt_ = mark;
        lastProgress_ = now;
    }
    if (report_.steps() != reportAt_) {
        reportAt_ = report_.steps();
        lastProgress_ = now;
    }
    if (progress.bytes != shownBytes_) {
        shownBytes_ = progress.bytes;
        if (onProgress) onProgress(progress);
    }
    if (now - lastProgress_ >= stallLimit) {
        if (!transferError_.empty()) return;  // already being stopped
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count();
        transferError_ = "The file transfer made no progress for " + std::to_string(std::max<long long>(1, seconds)) +
                         " seconds and was stopped.";
        stopTransfer();
    }
}

// Whether a transfer may start now; the reason in transferError_ when not.
bool CommControl::transferAllowed() {
    transferError_.clear();
    sessionEndError_.clear();
    uploadSkipped_ = false;
    uploadMayHaveGone_ = false;
    if (TransferBusy())
        transferError_ = "A file transfer is already running.";
    else if (!port_.isOpen() || !online_)
        transferError_ = "There is no connection to move a file over.";
    return transferError_.empty();
}

bool CommControl::SendFile(const std::string& path) {
    if (!transferAllowed()) return false;
    std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file)) {
        transferError_ = "The file " + path + " could not be found.";
        return false;
    }
    auto [program, args] = command(true, Protocol, file.filename().string());
    if (program.empty()) {
        transferError_ = "The transfer protocol " + std::to_string(Protocol) + " is not known.";
        return false;
    }
    transferTarget_ = path;
    return startTransfer(true, program, args, file.parent_path().empty() ? "." : file.parent_path().string());
}

bool CommControl::ReceiveFile(const std::string& localName) {
    if (!transferAllowed()) return false;
    std::string error;
    if (stagingFolder.empty() || !makeReceiveFolder(stagingFolder, &error)) {
        transferError_ = "The folder for received files cannot be made: " + (stagingFolder.empty() ? "none set" : error);
        return false;
    }
    // Each receive gets a fresh sub-folder, so the files found there after the
    // transfer are exactly the ones it wrote.
    std::string folder;
    do {
        folder = fs::EndingSlash(stagingFolder) + receiveFolderName(::getpid(), ++transferCount_);
    } while (std::filesystem::exists(folder));
    if (!makeReceiveFolder(folder, &error)) {
        transferError_ = "The folder for received files cannot be made: " + error;
        return false;
    }
    auto [program, args] = command(false, Protocol, "XMODEM-RECEIVE.dat");
    if (program.empty()) {
        transferError_ = "The transfer protocol " + std::to_string(Protocol) + " is not known.";
        return false;
    }
    transferFolder_ = folder;
    transferTarget_ = localName;
    if (!startTransfer(false, program, args, folder)) {
        std::error_code ec;
        std::filesystem::remove(folder, ec);
        return false;
    }
    return true;
}

void CommControl::AbortTransfer() { stopTransfer(); }

void CommControl::stopTransfer() {
    if (!transfer_.running() || killTimer_) return;
    transfer_.kill();
    killTimer_ = driver_.addTimer(killGrace, false, [this] {
        killTimer_ = 0;
        transfer_.kill(9);
    });
}

void CommControl::transferEnded() {
    driver_.unwatch(transferWatch_);
    transferWatch_ = 0;
    if (progressTimer_) driver_.removeTimer(progressTimer_);
    progressTimer_ = 0;
    if (killTimer_) driver_.removeTimer(killTimer_);
    killTimer_ = 0;
    int status = transfer_.wait();
    transfer_ = proc::Child();
    readTransferReport();  // all the program wrote is in the pipe (or the file) now
    if (reportWatch_) driver_.unwatch(reportWatch_);
    reportWatch_ = 0;
    if (reportTimer_) driver_.removeTimer(reportTimer_);
    reportTimer_ = 0;
    if (reportFd_ >= 0) ::close(reportFd_);
    reportFd_ = -1;
    // A transfer program may leave its own line settings (echo, line editing).
    port_.restoreSettings();
    port_.setBlocking(false);
    bool completed = status == 0;
    if (!completed && port_.isOpen()) {
        // The blocks the program left unsent are dropped, and the other side
        // is told to stop with what the line takes now (never waiting).
        port_.dropUnsent();
        port_.writeSome(kCancel);
    }
    resumeReading();
    if (status != 0 && transferError_.empty())
        transferError_ = "The file transfer did not complete (code " + std::to_string(status) + ").";
    if (transferUpload_) {
        // A file the receiver skipped was not sent, whatever the exit code;
        // one whose end it acknowledged was, whatever failed after it.
        const std::string name = std::filesystem::path(transferTarget_).filename().string();
        FinishedTransfer done{true, completed, transferTarget_, {}};
        uploadSkipped_ = report_.wasSkipped(name);
        if (uploadSkipped_) {
            done.completed = false;
            done.skipped = true;
            transferError_ = "The carrier's system skipped the file " + name +
                             " and did not take it (it most likely holds a file of that name already).";
        } else if (!completed && report_.endAcknowledged(name)) {
            done.completed = true;
            done.sessionEndFailed = true;
            sessionEndError_ = transferError_;
            transferError_.clear();
        } else if (!completed) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(transferTarget_, ec);
            uploadMayHaveGone_ = !ec && report_.mayHaveReached(name, size);
            done.mayHaveBeenSent = uploadMayHaveGone_;
        }
        if (onFinishFile) onFinishFile(done);
        return;
    }
    // The batch is complete when the program ended without a fault, or when
    // it saw its sender's end of the batch and only the closing exchange
    // after it failed. Every file known whole is handed on, complete batch or
    // not; a file left in the receive's folder is whole only in a complete
    // batch, and a partial one goes.
    keepWholeFiles();
    batchComplete_ = completed || report_.batchEnded();
    if (!completed && batchComplete_) {
        closingLost_ = true;
        transferError_.clear();
    }
    std::vector<std::filesystem::path> left;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(transferFolder_, ec)) {
        std::error_code sizeError;
        if (!entry.is_regular_file(sizeError) || entry.is_symlink(sizeError)) continue;
        left.push_back(entry.path());
    }
    // In the order the program closed them (G-Kermit renames the first of two
    // files of one name, so the names alone do not tell it), then by name.
    const auto& closed = report_.wholeFiles();
    auto closedAt = [&closed](const std::filesystem::path& file) {
        const std::string name = file.filename().string();
        for (std::size_t i = 0; i < closed.size(); ++i)
            if (closed[i].name == name) return i;
        return closed.size();
    };
    std::sort(left.begin(), left.end(), [&](const auto& a, const auto& b) {
        const auto x = closedAt(a), y = closedAt(b);
        return x != y ? x < y : a < b;
    });
    std::vector<KeptFile> handed = std::move(keptNow_);
    keptNow_.clear();
    for (const auto& file : left) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(file, sizeError);
        const std::string name = file.filename().string();
        if (!batchComplete_ && (sizeError || !report_.isWhole(name, size))) {
            std::filesystem::remove(file, ec);  // partial: never filed
            continue;
        }
        const std::string sender = report_.senderNameOf(name);
        if (handed.size() == 1) dropWanted(handed.front());
        if (auto kept = keepFile(file, sender, !transferTarget_.empty() && handed.empty()))
            handed.push_back(std::move(*kept));
        else
            handed.push_back(KeptFile{{}, file.string(), sender, receiveTag});  // handed on where it lies
    }
    for (const auto& kept : handed) {
        FinishedTransfer done{false, true, kept.path, kept.senderName};
        done.keptEntry = kept.entry;
        // The one file of a receive given a name: its filing puts it there.
        if (!transferTarget_.empty() && handed.size() == 1) done.localName = transferTarget_;
        receivedFileName_ = done.localPath;
        remoteFileName_ = done.remoteName;
        if (onFinishFile) onFinishFile(done);
        // A file the caller filed has left; one it kept stays in the kept
        // folder, and the next start files it, as does one whose filing the
        // caller could not finish (holdKept).
        const auto held = std::find(heldKept_.begin(), heldKept_.end(), kept.entry);
        if (held != heldKept_.end()) heldKept_.erase(held);
        else if (!kept.entry.empty()) releaseKept(kept);
    }
    std::filesystem::remove(transferFolder_, ec);  // only when it is empty: a whole file not kept stays
    // A whole file that could be neither kept nor filed (a disk that stays
    // full) stays with the report that tells it whole, so that a later start
    // keeps it; only a folder every file has left loses its report.
    std::error_code gone;
    if (!std::filesystem::exists(transferFolder_, gone) && !gone) endReport();
    else reportFile_.clear();
}

// The report file of the receive that ended goes once its files are handed on.
void CommControl::endReport() {
    if (reportFile_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(reportFile_, ec);
    std::filesystem::remove(transferFolder_ + std::string(kTagSuffix), ec);
    reportFile_.clear();
}

// Keeps each file of a stale receive's folder that its transfer program had
// reported whole, or whose end it had taken before it was stopped, under the
// receive's own tag; nothing else in it is known whole.
void CommControl::keepStaleWholeFiles(const std::filesystem::path& folder, pid_t pid, unsigned long long receive) {
    const auto text = fs::readFile(folder.string() + ".report");
    if (!text) return;
    std::string_view body = *text;
    std::string tag = fs::readFile(folder.string() + std::string(kTagSuffix)).value_or("");
    if (body.substr(0, kReportHeader.size()) == kReportHeader) {  // an earlier build's report
        const auto end = body.find('\n');
        if (end == std::string_view::npos) return;
        tag = std::string(body.substr(kReportHeader.size(), end - kReportHeader.size()));
        body.remove_prefix(end + 1);
    }
    TransferReport report;
    report.take(body);
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) files.push_back(entry.path());
    const auto& closed = report.wholeFiles();
    auto closedAt = [&closed](const std::filesystem::path& file) {
        const std::string name = file.filename().string();
        for (std::size_t i = 0; i < closed.size(); ++i)
            if (closed[i].name == name) return i;
        return closed.size();
    };
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        const auto x = closedAt(a), y = closedAt(b);
        return x != y ? x < y : a < b;
    });
    const std::string ownTag = receiveTag;
    receiveTag = tag;
    std::size_t kept = 0;
    for (const auto& file : files) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(file, sizeError);
        const std::string name = file.filename().string();
        if (sizeError || !(report.isWhole(name, size) || report.endedWhole(name, size))) continue;
        if (keptAlready(fs::EndingSlash(stagingFolder) + kKeptFolder, file, pid)) continue;
        // They came after every file their process had kept.
        keepFile(file, report.senderNameOf(name), false,
                 std::pair<pid_t, unsigned long long>(pid, staleArrival(receive, kept++)));
    }
    receiveTag = ownTag;
}

// The staging sub-folder of a receive names the machine and the process.
// One left behind by a process of this machine that has ended (the program
// was killed during a receive) holds nothing that was filed: it goes.
void CommControl::removeStaleStaging() {
    if (stagingFolder.empty()) return;
    const std::string host = stagingHost();
    std::error_code ec;
    // Each with its process and count, so that their whole files are kept
    // in the order the receives ran ("-9" before "-10").
    std::vector<std::tuple<pid_t, unsigned long long, std::filesystem::path>> stale;
    for (const auto& entry : std::filesystem::directory_iterator(stagingFolder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("receive-", 0) != 0 || entry.is_symlink(ec)) continue;
        // A report file whose receive's folder has gone is cleaned as the
        // folder would have been.
        const std::size_t suffix = name.size() > 7 && name.compare(name.size() - 7, 7, ".report") == 0 ? 7
                                   : name.size() > kTagSuffix.size() &&
                                           name.compare(name.size() - kTagSuffix.size(), kTagSuffix.size(),
                                                        kTagSuffix) == 0
                                       ? kTagSuffix.size()
                                       : 0;
        const bool report = suffix > 0 && entry.is_regular_file(ec);
        if (report) {
            name.resize(name.size() - suffix);
            if (std::filesystem::exists(std::filesystem::path(stagingFolder) / name, ec)) continue;
        } else if (!entry.is_directory(ec)) {
            continue;
        }
        // receive-HOST-PID-N; older ones are receive-PID-N.
        std::string rest = name.substr(8);
        auto lastDash = rest.rfind('-');
        if (lastDash == std::string::npos || lastDash == 0) continue;
        auto pidDash = rest.rfind('-', lastDash - 1);
        std::string pidText = rest.substr(pidDash == std::string::npos ? 0 : pidDash + 1,
                                          lastDash - (pidDash == std::string::npos ? 0 : pidDash + 1));
        std::string owner = pidDash == std::string::npos ? std::string() : rest.substr(0, pidDash);
        if (!owner.empty() && owner != host) continue;  // another machine's, on a shared data folder
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10));
        if (pid <= 0) continue;
        // A running process's receive is its own (this program's too), unless
        // the process only took the ended one's number after the folder was
        // left.
        if ((pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM) && !startedAfter(pid, entry.path()))
            continue;
        const std::string countText = rest.substr(lastDash + 1);
        const bool counted = !countText.empty() && countText.size() <= 18 &&
                             countText.find_first_not_of("0123456789") == std::string::npos;
        stale.emplace_back(pid, counted ? std::strtoull(countText.c_str(), nullptr, 10) : ~0ULL,
                           std::filesystem::path(stagingFolder) / name);
    }
    std::sort(stale.begin(), stale.end());
    for (const auto& [pid, count, folder] : stale) {
        // Its transfer program outlived it and still receives: what it
        // brings is kept by a clean-up after it has ended.
        if (worksIn(folder)) continue;
        keepStaleWholeFiles(folder, pid, count);
        std::filesystem::remove_all(folder, ec);
        std::filesystem::remove(folder.string() + ".report", ec);
        std::filesystem::remove(folder.string() + std::string(kTagSuffix), ec);
    }
}

void CommControl::waitUntilTransferFinished() {
    driver_.runUntil([this] { return !TransferBusy(); }, std::chrono::hours(24 * 365));
}

bool CommControl::setCaptureFile(const std::string& path) {
    if (captureFd_ >= 0) ::close(captureFd_);
    captureFd_ = -1;
    captureFile_.clear();
    captureFilter_.reset();
    if (path.empty()) return true;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    captureFd_ = fd;
    captureFile_ = path;
    return true;
}

void CommControl::capture(std::string_view bytes) {
    if (captureFd_ < 0) return;
    std::string text = captureFilter_.strip(bytes);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(captureFd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace qm::serial
