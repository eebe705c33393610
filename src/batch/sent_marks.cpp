#include "batch/sent_marks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <optional>
#include <variant>
#include <vector>

#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/detail.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"
#include "platform/process/identity.h"
#include "platform/text/fields.h"

namespace qm::batch {

namespace {

// The part of a path after its last '\' or '/'.
std::string_view lastPathPart(std::string_view path) {
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The data folder's list of sends whose marks are still to be made: one line
// per send, its fields separated by tabs.
constexpr std::string_view kSentMarksFile = ".SentMarks.pending";

struct SentMark {
    std::string abbr, name, when, day;  // day: YYYY-MM-DD
    std::string line() const { return abbr + '\t' + name + '\t' + when + '\t' + day + '\n'; }
    bool operator==(const SentMark&) const = default;
};

std::filesystem::path sentMarksPath(const db::Database& data) { return data.folder() / kSentMarksFile; }

// The lock every workstation of the data folder takes while it reads the
// list and writes it anew, so that none writes the list from what it held
// before another's write (two sends that end at once). A list whose lock
// cannot be had (another workstation keeps it, a stopped program; or it
// cannot be opened) is left alone, as a list that cannot be written.
constexpr std::string_view kSentMarksLock = ".SentMarks.lock";
constexpr auto kSentMarksWaitLimit = std::chrono::seconds(3);

class SentMarksHold {
public:
    explicit SentMarksHold(const db::Database& data) : fd_(fs::openFolderSharedFile(data.folder() / kSentMarksLock)) {
        if (fd_ >= 0 && fs::lockFileWithin(fd_, kSentMarksWaitLimit, std::chrono::milliseconds(20)) !=
                            fs::FileLockWait::Taken) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SentMarksHold() {
        if (fd_ >= 0) ::close(fd_);  // lets the lock go
    }
    SentMarksHold(const SentMarksHold&) = delete;
    SentMarksHold& operator=(const SentMarksHold&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// The list's marks; nothing when the list is there but cannot be read (its
// marks are then unknown, not none: the list is neither written anew nor
// taken for done).
std::optional<std::vector<SentMark>> readSentMarks(const db::Database& data) {
    std::vector<SentMark> marks;
    const auto text = fs::readFileIfThere(sentMarksPath(data));
    if (!text) return std::nullopt;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) break;  // a line cut short by a crash carries nothing
        std::vector<std::string> fields;
        std::size_t from = at;
        for (std::size_t tab; (tab = text->find('\t', from)) < end; from = tab + 1)
            fields.push_back(text->substr(from, tab - from));
        fields.push_back(text->substr(from, end - from));
        if (fields.size() == 4 && !fields[1].empty()) marks.push_back({fields[0], fields[1], fields[2], fields[3]});
        at = end + 1;
    }
    return marks;
}

bool writeSentMarks(const db::Database& data, const std::vector<SentMark>& marks) {
    if (marks.empty()) {
        fs::removeFile(sentMarksPath(data));
        return !std::filesystem::exists(sentMarksPath(data));
    }
    std::string text;
    for (const SentMark& m : marks) text += m.line();
    return fs::writeFile(sentMarksPath(data), text);
}

bool fitsTheList(const SentMark& m) {
    for (const std::string* field : {&m.abbr, &m.name, &m.when, &m.day})
        if (field->find_first_of("\t\r\n") != std::string::npos) return false;
    return true;
}

// The HISTORY claims of the file first (the sent date is the fact), then the
// out-box rows. Each statement changes its table whole or not at all.
int applySentMark(db::Database& data, const SentMark& m, bool takeBackOnFailure) {
    std::vector<db::Value> stamped;
    if (m.name != "SEND" && data.tableExists("HISTORY")) {
        const std::string unstamped = " WHERE DATE_SENT IS NULL AND ELEXFXD = ? COLLATE BINARY";
        if (takeBackOnFailure)
            for (auto& row : data.queryAll("SELECT rowid FROM HISTORY" + unstamped, {m.name}).rows)
                stamped.push_back(row[0]);
        data.exec("UPDATE HISTORY SET DATE_SENT = ?" + unstamped, {m.day, m.name});
    }
    try {
        // The suffix is compared exactly (letter case counts), not as a pattern.
        return static_cast<int>(data.exec(
            "UPDATE STATUS SET STATUS = ?, SENT = ? WHERE ABBR = ? AND SENT IS NULL AND length(FILE) >= ? "
            "AND substr(FILE, -?) = ? COLLATE BINARY",
            {"SENT " + m.when, m.when, m.abbr, static_cast<std::int64_t>(m.name.size()),
             static_cast<std::int64_t>(m.name.size()), m.name}));
    } catch (...) {
        if (!stamped.empty()) {
            std::string list(2 * stamped.size() - 1, ',');
            for (std::size_t i = 0; i < list.size(); i += 2) list[i] = '?';
            try {
                data.exec("UPDATE HISTORY SET DATE_SENT = NULL WHERE rowid IN (" + list + ")", stamped);
            } catch (...) {
                // The history keeps its dates: a new send of the file marks the out-box.
            }
        }
        throw;
    }
}

// A send under way: ".SendUnderWay-HOST-PID-BOOT-START" in the data folder
// (BOOT: the first digits of the boot's id; START: the process's start in
// clock ticks since the boot), a line "ABBR<tab>NAME<tab>WHEN" and a line
// "process<tab>MACHINE<tab>BOOT<tab>PIDS<tab>PID<tab>START" naming the process
// whole (PIDS: the process-number space its number counts in):
// its number and host name may repeat. A third line "lock<tab>flock" says
// that the program holds the mark's lock (flock, which every workstation of
// a shared folder sees) from before the mark has its name until it takes
// the mark away: a program that can take that lock knows the sender is
// gone, one that cannot knows it sends, whatever the ids say (machines
// cloned from one another share their machine id and host name). An
// earlier build's mark, ".SendUnderWay-HOST-PID", holds only the first line.
constexpr std::string_view kUnderWayPrefix = ".SendUnderWay-";
constexpr std::string_view kProcessLine = "process\t";
constexpr std::string_view kLockLine = "lock\tflock\n";

// The open marks of this process's sends, each holding its lock, by path.
std::mutex heldMarksGuard;
std::map<std::string, int>& heldMarks() {
    static std::map<std::string, int> marks;
    return marks;
}

// The mark at `path` no longer holds its lock (it has gone, or another
// mark of this process took its name).
void releaseMark(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> guard(heldMarksGuard);
    auto& marks = heldMarks();
    if (auto it = marks.find(path.string()); it != marks.end()) {
        ::close(it->second);
        marks.erase(it);
    }
}

// Writes a mark whole under a temporary name, flushed, locked from its
// making, and renames it into place (its name flushed); the lock stays held
// until releaseMark.
bool writeHeldMark(const std::filesystem::path& path, std::string_view text, std::string* error) {
    namespace detail = fs::detail;
    std::filesystem::path temp;
    const int fd = detail::createTempBeside(path, 0666, &temp);  // holds the temporary file's lock
    if (fd < 0) return detail::fail(error, detail::errorText("Cannot write", path, errno));
    fs::shareWithFolder(fd, detail::folderOf(path));
    int err = detail::writeAll(fd, text.data(), text.size());
    if (!err && ::fsync(fd) != 0) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        ::close(fd);
        return detail::fail(error, detail::errorText("Cannot write", path, err));
    }
    fs::syncFolder(detail::folderOf(path));
    std::lock_guard<std::mutex> guard(heldMarksGuard);
    auto& marks = heldMarks();
    if (auto it = marks.find(path.string()); it != marks.end()) ::close(it->second);  // the mark it replaced
    marks[path.string()] = fd;
    return true;
}

// Whether the program that wrote the mark at `path` still holds its lock.
enum class MarkLock {
    Held,     // it sends
    Free,     // taken here: its program is gone
    Gone,     // the mark went (or was replaced) meanwhile: its program took it away
    Unknown,  // the lock cannot be tried here
};

MarkLock lockOf(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? MarkLock::Gone : MarkLock::Unknown;
    MarkLock lock = MarkLock::Unknown;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        // Still the mark of that name: its writer holds the lock until it
        // takes the mark away, so one taken here after that says nothing.
        struct stat held, named;
        if (::fstat(fd, &held) == 0)
            lock = ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino
                       ? MarkLock::Free
                       : MarkLock::Gone;
    } else if (errno == EWOULDBLOCK) {
        lock = MarkLock::Held;
    }
    ::close(fd);  // a lock taken here goes with it
    return lock;
}

std::string thisHost() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string host(name);
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return host;
}

// This process, as its marks name it.
struct ThisProcess {
    std::string machine = proc::machineId();
    std::string boot = proc::bootId();
    std::string pids = proc::pidNamespace();
    pid_t pid = ::getpid();
    std::uint64_t start = proc::startTicks(::getpid()).value_or(0);
};
// Read afresh each time: a forked child is a process of its own.
ThisProcess thisProcess() { return ThisProcess{}; }

std::filesystem::path underWayPath(const db::Database& data) {
    const ThisProcess self = thisProcess();
    return data.folder() / (std::string(kUnderWayPrefix) + thisHost() + "-" + std::to_string(self.pid) + "-" +
                            (self.boot.empty() ? std::string("0") : self.boot.substr(0, 12)) + "-" +
                            std::to_string(self.start));
}

std::string processLine() {
    const ThisProcess self = thisProcess();
    return std::string(kProcessLine) + self.machine + '\t' + self.boot + '\t' + self.pids + '\t' +
           std::to_string(self.pid) + '\t' + std::to_string(self.start) + '\n';
}

std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::strtoull(std::string(text).c_str(), nullptr, 10);
}

// Whose send a mark is, as far as this program can tell.
enum class MarkOwner {
    Running,  // its process runs (this program's own included)
    Ended,    // its process is known to have ended on this machine
    Unknown,  // another machine's, or one this program cannot tell
};

MarkOwner ownerOf(const std::filesystem::path& mark, const std::string& text) {
    const std::string file = mark.filename().string();
    const auto lineEnd = text.find('\n');
    const std::string_view second =
        lineEnd == std::string::npos ? std::string_view() : std::string_view(text).substr(lineEnd + 1);
    if (second.substr(0, kProcessLine.size()) == kProcessLine) {
        const auto end = second.find('\n');
        if (end == std::string_view::npos) return MarkOwner::Unknown;  // cut short: it is being written
        // A mark whose program holds its lock while it sends: the lock tells.
        if (second.substr(end + 1, kLockLine.size()) == kLockLine) {
            switch (lockOf(mark)) {
            case MarkLock::Held:
            case MarkLock::Gone:
                return MarkOwner::Running;
            case MarkLock::Free:
                return MarkOwner::Ended;
            case MarkLock::Unknown:
                break;  // the ids tell what they can
            }
        }
        const auto fields = qm::text::splitFields(second.substr(kProcessLine.size(), end - kProcessLine.size()));
        if (fields.size() != 5) return MarkOwner::Unknown;
        const auto pid = number(fields[3]);
        const auto start = number(fields[4]);
        const ThisProcess self = thisProcess();
        if (!pid || !start || *pid == 0 || *pid > 0x7fffffff) return MarkOwner::Unknown;
        if (!self.boot.empty() && fields[1] == self.boot) {
            // This running machine: in the same number space, the process
            // runs while its number names a process of the same start; a
            // sandbox's (or the machine's, seen from one) cannot be told.
            if (self.pids.empty() || fields[2] != self.pids) return MarkOwner::Unknown;
            const auto running = proc::startTicks(static_cast<int>(*pid));
            return running && *running == *start ? MarkOwner::Running : MarkOwner::Ended;
        }
        // The machine has started again since (its id is this machine's, the
        // boot's is not); any other machine's send is not this one's to end.
        if (!self.machine.empty() && fields[0] == self.machine && !fields[1].empty()) return MarkOwner::Ended;
        return MarkOwner::Unknown;
    }
    // An earlier build's mark: ".SendUnderWay-HOST-PID".
    const std::string owner = file.substr(kUnderWayPrefix.size());
    const auto dash = owner.rfind('-');
    if (dash == std::string::npos || owner.substr(0, dash) != thisHost()) return MarkOwner::Unknown;
    const auto pid = number(owner.substr(dash + 1));
    if (!pid || *pid == 0 || *pid > 0x7fffffff) return MarkOwner::Unknown;
    // This program writes its marks whole: one of its number is another's.
    if (static_cast<pid_t>(*pid) == ::getpid()) return MarkOwner::Ended;
    if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno != EPERM) return MarkOwner::Ended;
    // A process that took the number after the mark was written is another.
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(mark, ec);
    if (ec) return MarkOwner::Running;
    const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    return proc::startedAfter(static_cast<int>(*pid), when) ? MarkOwner::Ended : MarkOwner::Running;
}

// The mark of this process goes when it names `name` ("" any).
void removeUnderWay(const db::Database& data, std::string_view abbr, std::string_view name) {
    const auto path = underWayPath(data);
    if (!name.empty()) {
        const auto text = fs::readFile(path);
        if (!text) return;
        const std::string line = std::string(abbr) + '\t' + std::string(name) + '\t';
        if (text->compare(0, line.size(), line) != 0) return;
    }
    fs::removeFile(path);
    releaseMark(path);
}

// A send in doubt: ".SendInDoubt-KEY" in the data folder (KEY: a hash of the
// carrier and the file's name), one line "ABBR<tab>NAME<tab>WHEN".
constexpr std::string_view kInDoubtPrefix = ".SendInDoubt-";

std::filesystem::path inDoubtPath(const std::filesystem::path& folder, std::string_view abbr, std::string_view name) {
    std::uint64_t hash = 1469598103934665603ULL;
    auto add = [&](std::string_view text) {
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    };
    add(abbr);
    add("\t");
    add(name);
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return folder / (std::string(kInDoubtPrefix) + key);
}

// The doubt's line when the file at `path` is the doubt of this file.
std::optional<std::string> inDoubtLine(const std::filesystem::path& path, std::string_view abbr, std::string_view name) {
    const auto text = fs::readFile(path);
    const std::string head = std::string(abbr) + '\t' + std::string(name) + '\t';
    if (!text || text->compare(0, head.size(), head) != 0 || text->find('\n') == std::string::npos) return std::nullopt;
    return text->substr(0, text->find('\n'));
}

bool keepInDoubt(const std::filesystem::path& folder, std::string_view abbr, std::string_view name,
                 std::string_view when) {
    const std::string line = std::string(abbr) + '\t' + std::string(name) + '\t' + std::string(when);
    if (line.find_first_of("\r\n") != std::string::npos || name.find('\t') != std::string_view::npos ||
        abbr.find('\t') != std::string_view::npos)
        return false;
    return fs::writeFile(inDoubtPath(folder, abbr, name), line + '\n');
}

}  // namespace

bool markSendUnderWay(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                      const common::DateTime& now, std::string* error) {
    const std::string name(lastPathPart(sentFile));
    const SentMark mark{std::string(carrierAbbr), name, common::GeneralDate(now), ""};
    if (name.empty() || !fitsTheList(mark)) {
        if (error) *error = "the file's name cannot be written down";
        return false;
    }
    return writeHeldMark(underWayPath(data),
                         mark.abbr + '\t' + mark.name + '\t' + mark.when + '\n' + processLine() + std::string(kLockLine),
                         error);
}

void endSendUnderWay(const db::Database& data) { removeUnderWay(data, {}, {}); }

bool sentElsewhereMayBeUnderWay(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr) {
    const std::string line = std::string(carrierAbbr) + '\t' + std::string(lastPathPart(sentFile)) + '\t';
    const std::filesystem::path own = underWayPath(data);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data.folder(), ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(kUnderWayPrefix, 0) != 0 || entry.path() == own || !entry.is_regular_file(ec)) continue;
        const auto text = fs::readFile(entry.path());
        if (text && text->compare(0, line.size(), line) == 0) return true;
    }
    return false;
}

std::vector<SendThatMayHaveGone> sendsThatMayHaveGone(db::Database& data) {
    std::vector<SendThatMayHaveGone> sends;
    const std::filesystem::path own = underWayPath(data);
    const std::vector<SentMark> listed = readSentMarks(data).value_or(std::vector<SentMark>{});
    std::error_code ec;
    std::vector<std::filesystem::path> marks;
    for (const auto& entry : std::filesystem::directory_iterator(data.folder(), ec)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(kUnderWayPrefix, 0) != 0 || !entry.is_regular_file(ec)) continue;
        if (entry.path() == own) continue;
        // Only a send whose process is known to have ended is told of here;
        // a running one's, or another machine's, stays, and every send of
        // its file asks first.
        const auto text = fs::readFile(entry.path());
        if (!text || ownerOf(entry.path(), *text) != MarkOwner::Ended) continue;
        marks.push_back(entry.path());
    }
    std::sort(marks.begin(), marks.end());
    for (const auto& path : marks) {
        const auto text = fs::readFile(path);
        if (!text) continue;
        const auto first = text->find('\t');
        const auto second = first == std::string::npos ? first : text->find('\t', first + 1);
        const auto end = text->find('\n');
        if (second == std::string::npos || end == std::string::npos || end < second) {
            fs::removeFile(path);  // cut short before it was whole: the send never started
            continue;
        }
        SendThatMayHaveGone send{text->substr(0, first), text->substr(first + 1, second - first - 1),
                                 text->substr(second + 1, end - second - 1), path.string()};
        bool settled = false;
        for (const SentMark& m : listed) settled = settled || (m.abbr == send.abbr && m.name == send.name);
        if (!settled && data.tableExists("STATUS")) {
            // No pending out-box row of the file is left: it was marked sent.
            try {
                const auto rows = data.queryAll(
                    "SELECT COUNT(*) FROM STATUS WHERE ABBR = ? AND SENT IS NULL AND length(FILE) >= ? "
                    "AND substr(FILE, -?) = ? COLLATE BINARY",
                    {send.abbr, static_cast<std::int64_t>(send.name.size()),
                     static_cast<std::int64_t>(send.name.size()), send.name});
                const auto* n = rows.rows.empty() ? nullptr : std::get_if<std::int64_t>(&rows.rows[0].at(0));
                settled = n && *n == 0;
            } catch (const std::exception&) {
                // The out-box cannot be read: the user is told.
            }
        }
        if (settled) {
            fs::removeFile(path);
            continue;
        }
        sends.push_back(std::move(send));
    }
    return sends;
}

void dismissSendsThatMayHaveGone(const std::vector<SendThatMayHaveGone>& sends) {
    // The doubt is written down (on the disk) before the mark that told of it goes.
    for (const auto& send : sends)
        if (keepInDoubt(std::filesystem::path(send.mark).parent_path(), send.abbr, send.name, send.when))
            fs::removeFile(send.mark);
}

bool keepSendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                     const common::DateTime& when) {
    const std::string name(lastPathPart(sentFile));
    return !name.empty() && keepInDoubt(data.folder(), carrierAbbr, name, common::GeneralDate(when));
}

bool sendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr) {
    const std::string name(lastPathPart(sentFile));
    return !name.empty() && inDoubtLine(inDoubtPath(data.folder(), carrierAbbr, name), carrierAbbr, name).has_value();
}

void settleSendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr) {
    const std::string name(lastPathPart(sentFile));
    if (name.empty()) return;
    const auto path = inDoubtPath(data.folder(), carrierAbbr, name);
    if (inDoubtLine(path, carrierAbbr, name)) fs::removeFile(path);
}

std::string sendsThatMayHaveGoneText(const std::vector<SendThatMayHaveGone>& sends) {
    std::string text = sends.size() == 1
                           ? "Quillmark stopped while this claim file was being sent, before the carrier's answer "
                             "was recorded, so the carrier may have it:"
                           : "Quillmark stopped while these claim files were being sent, before the carrier's "
                             "answer was recorded, so the carrier may have them:";
    for (const auto& send : sends) text += "\r\n" + send.name + " (" + send.abbr + ", " + send.when + ")";
    text += sends.size() == 1 ? "\r\n\r\nIt shows as \"May Have Been Sent\" in the out-box until you send it again "
                                "or mark it as sent there: check with the carrier before you send it again."
                              : "\r\n\r\nThey show as \"May Have Been Sent\" in the out-box until you send them "
                                "again or mark them as sent there: check with the carrier before you send them "
                                "again.";
    return text;
}

std::string sendInDoubtQuestion(const std::string& file, std::string_view carrierAbbr) {
    return "The claim file " + file + " (" + std::string(carrierAbbr) +
           ") may have been sent already: Quillmark was told it may have reached the carrier, and it shows as \"" +
           kStatusMayHaveBeenSent + "\" in the out-box. Check with the carrier before you send it again."
           "\r\n\r\nYes: Send again. No: Mark as sent (the carrier has it; it is not sent). Cancel: leave it as it "
           "is, not sent.";
}

std::vector<std::string> waitingSentMarks(const db::Database& data) {
    std::vector<std::string> names;
    for (const SentMark& m : readSentMarks(data).value_or(std::vector<SentMark>{})) names.push_back(m.name);
    return names;
}

namespace {

// Makes the listed marks; the marks left unmade, or nothing when the list
// cannot be read.
std::optional<std::vector<SentMark>> makeListedMarks(db::Database& data) {
    std::optional<std::vector<SentMark>> marks = readSentMarks(data);
    if (!marks || marks->empty()) return marks;
    std::vector<SentMark> left;
    for (const SentMark& m : *marks) {
        try {
            applySentMark(data, m, false);
        } catch (const std::exception&) {
            left.push_back(m);
        }
    }
    // A list that cannot be written anew keeps marks already made: making
    // one again changes nothing.
    if (left.size() != marks->size()) writeSentMarks(data, left);
    return left;
}

}  // namespace

int finishSentMarks(db::Database& data) {
    const SentMarksHold hold(data);
    if (!hold.held()) {
        const std::optional<std::vector<SentMark>> listed = readSentMarks(data);
        return listed ? static_cast<int>(listed->size()) : 1;
    }
    const std::optional<std::vector<SentMark>> left = makeListedMarks(data);
    // A list that cannot be read may hold marks: they still wait.
    return left ? static_cast<int>(left->size()) : 1;
}

int stampHistoryOfSentFiles(db::Database& data, const std::vector<std::string>& files) {
    if (!data.tableExists("HISTORY") || !data.tableExists("STATUS")) return 0;
    int stamped = 0;
    for (const std::string& file : files) {
        const std::string name(lastPathPart(file));
        if (name.empty() || name == "SEND") continue;
        const auto sent = data.queryAll(
            "SELECT SENT FROM STATUS WHERE SENT IS NOT NULL AND length(FILE) >= ? AND substr(FILE, -?) = ? "
            "COLLATE BINARY",
            {static_cast<std::int64_t>(name.size()), static_cast<std::int64_t>(name.size()), name});
        if (sent.rows.empty()) continue;
        // The out-box's "M/D/YYYY ..." of the send, as the history's date.
        const auto* when = std::get_if<std::string>(&sent.rows[0].at(0));
        int month = 0, dayOfMonth = 0, year = 0;
        if (!when || std::sscanf(when->c_str(), "%d/%d/%d", &month, &dayOfMonth, &year) != 3) continue;
        char day[16];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", year, month, dayOfMonth);
        const std::string unstamped = " WHERE DATE_SENT IS NULL AND ELEXFXD = ? COLLATE BINARY";
        if (data.queryAll("SELECT 1 FROM HISTORY" + unstamped + " LIMIT 1", {name}).rows.empty()) continue;
        data.exec("UPDATE HISTORY SET DATE_SENT = ?" + unstamped, {std::string(day), name});
        ++stamped;
    }
    return stamped;
}

int stampSentFile(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                  const common::DateTime& now) {
    const std::string name(lastPathPart(sentFile));
    if (name.empty()) return 0;
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", now.year(), now.month(), now.day());
    const SentMark mark{std::string(carrierAbbr), name, common::GeneralDate(now), day};

    // A list that cannot be read is left as it is (written anew, it would
    // lose the marks it holds): this file's marks are then made directly.
    bool listed = false;
    {
        const SentMarksHold hold(data);
        std::optional<std::vector<SentMark>> marks;
        if (hold.held()) marks = makeListedMarks(data);
        if (marks) marks->push_back(mark);
        listed = marks && fitsTheList(mark) && writeSentMarks(data, *marks);
    }
    // Listed, the send is no longer in doubt: the list makes its marks.
    if (listed) removeUnderWay(data, mark.abbr, mark.name);
    int marked = 0;
    try {
        marked = applySentMark(data, mark, !listed);
        removeUnderWay(data, mark.abbr, mark.name);
    } catch (const std::exception& e) {
        const std::string what = "The claim file " + std::string(sentFile) + " was sent, but it could not be marked sent";
        if (listed)
            throw SentMarksLeft(what + " in the out-box and the claim history (" + e.what() +
                                "). Quillmark marks it the next time the out-box opens or a file is sent: do not "
                                "send it again.");
        throw SentMarksLeft(what + " (" + e.what() +
                            "). It still shows as waiting in the out-box: check with the carrier before you send it "
                            "again.");
    }
    if (listed) {
        // Unread, or its lock not had, the list keeps this mark, made again
        // later to no effect.
        const SentMarksHold hold(data);
        std::optional<std::vector<SentMark>> rest;
        if (hold.held()) rest = readSentMarks(data);
        if (rest) {
            std::erase(*rest, mark);
            writeSentMarks(data, *rest);
        }
    }
    // Marked sent, the file is no longer in doubt.
    settleSendInDoubt(data, name, mark.abbr);
    return marked;
}

}  // namespace qm::batch
