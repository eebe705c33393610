// Runs the program under test with the step counter preloaded: counted
// through a road, killed right after step k (with the power cut after it,
// `cutPower`: what was not flushed is lost), held right after step k while a
// second program goes the road, then let go, or with the call of step k
// failing. Every run is bounded
// by a generous limit: a program that passes it is killed and reported as
// one that never ended.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qm::sweep {

namespace stdfs = std::filesystem;

// Every step is tried when QM_SWEEP_EVERY_STEP is set to anything but 0;
// otherwise steps 1 and n and every `stride`-th between, at an offset that
// moves with the road's name (different roads try different remainders) and
// with each run of the suite (successive runs try every step): the hour since
// the epoch, or QM_SWEEP_OFFSET to repeat a run (the sweep prints the offset
// it used). QM_SWEEP_STEPS names steps to try alone.
inline bool everyStep() {
    const char* v = std::getenv("QM_SWEEP_EVERY_STEP");
    return v && *v && std::string(v) != "0";
}

// The offset of this run's strides: QM_SWEEP_OFFSET, or one that changes each
// hour (the same for every sweep of one run of the suite, mostly).
inline int sweepOffset() {
    if (const char* v = std::getenv("QM_SWEEP_OFFSET"); v && *v) return std::atoi(v);
    static const int hourly = static_cast<int>((std::time(nullptr) / 3600) % 997);
    return hourly;
}

// The program under test and the step hook: the ones beside the running test
// program when it has them (a copy of the build folder sweeps its own copy
// while the build is rebuilt), otherwise those the build named.
inline std::string besideTestProgram(const std::string& built) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / std::filesystem::path(built).filename();
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return built;
}

// `ends`: steps 1 and n are tried whatever the stride (a share of a sweep
// that others take the ends of tries only its stride's steps).
inline std::vector<int> stepsToTry(int n, int stride, int offset = 0, bool ends = true) {
    std::vector<int> out;
    if (n <= 0) return out;
    // QM_SWEEP_STEPS="k,k,..." tries those steps alone (to look at one again).
    if (const char* only = std::getenv("QM_SWEEP_STEPS"); only && *only) {
        std::stringstream list(only);
        for (std::string k; std::getline(list, k, ',');)
            if (const int v = std::atoi(k.c_str()); v >= 1 && v <= n) out.push_back(v);
        return out;
    }
    if (everyStep() || stride <= 1) {
        for (int k = 1; k <= n; ++k) out.push_back(k);
        return out;
    }
    for (int k = 1; k <= n; ++k)
        if ((ends && (k == 1 || k == n)) || (k + offset) % stride == 0) out.push_back(k);
    return out;
}

// How a run ended.
struct Ended {
    bool ended = true;    // false: still going at the limit, then killed
    bool killed = false;  // ended by SIGKILL (the sweep's own kill included)
    int exitCode = -1;    // when it exited
    int signal = 0;       // the signal that ended it, when one did
    std::string describe() const {
        if (!ended) return "did not end within its limit";
        if (killed) return "killed";
        if (signal != 0) return std::string("ended by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
        return "exit " + std::to_string(exitCode);
    }
};

// One start of the program.
struct Launch {
    stdfs::path root;                 // the installation: <root>/registry names its data folder
    std::vector<std::string> doings;  // start, new, last, send
    std::vector<stdfs::path> counted; // folders whose steps are counted (the data folder)
    stdfs::path log;                  // the step log (appended)
    stdfs::path outcome;              // what the program showed (appended)
    long stopAt = 0;                  // 0: not stopped
    bool hold = false;                // held instead of killed at stopAt
    std::string failErrno;            // set: the call of stopAt fails with it ("ENOSPC", "EACCES", "EIO")
    bool failLasts = false;           // the failure lasts to the program's end (a disk that stays full)
    std::string failCall;             // set: the first such call after step stopAt-1 fails instead
                                      // ("open", "read", "close", "chmod", "pgsend")
    stdfs::path power;                // set: what was flushed is journaled here for a power cut
    std::vector<stdfs::path> also;    // paths outside `counted` whose steps count too (prefixes)
    std::chrono::seconds limit{120};
    // Programs it starts whose steps are counted too ("rz:gkermit"; "": none).
    std::string countedChildren;
    // Another user (uid > 0): the program runs as that uid, its own group
    // first, `groups` beside it, with the umask of a group-shared folder.
    uid_t uid = 0;
    std::vector<gid_t> groups;
    mode_t umask = 002;               // that user's umask (an office's: 002, 022 or 077)
    // A machine of its own (needs root): the program runs as number 2 of a
    // process-number space of its own, with its own /proc (so every program
    // so run has the same number, as after a sandbox's restart); `hostName`
    // set: that host name; `bootId` set: the id of the machine's current
    // boot it reads (a cloned machine: the same host name and machine id,
    // a boot of its own).
    bool ownPidSpace = false;
    std::string hostName;
    std::string bootId;
};

// Becomes the machine a launch names (see Launch::ownPidSpace), in a child
// of the sweep: returns in the program's process (number 2 of the new
// space); the processes between wait for it and end as it ends. False when
// the system refuses.
// `bootFile`: a file holding the boot id (written before the fork), or "".
inline bool enterOwnMachine(const Launch& launch, const char* bootFile) {
    const int flags = CLONE_NEWPID | CLONE_NEWNS | (launch.hostName.empty() ? 0 : CLONE_NEWUTS);
    if (::unshare(flags) != 0) return false;
    if (!launch.hostName.empty() && ::sethostname(launch.hostName.data(), launch.hostName.size()) != 0) return false;
    // An ended program's status, handed up: a signal as 200 + its number.
    const auto passOn = [](int status) {
        if (WIFSIGNALED(status)) ::_exit(200 + WTERMSIG(status));
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    };
    const pid_t init = ::fork();
    if (init < 0) return false;
    if (init > 0) {
        // Between the sweep and the space: ends as its program ended.
        int status = 0;
        while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status) && WEXITSTATUS(status) >= 200 && WEXITSTATUS(status) < 265) {
            const int sig = WEXITSTATUS(status) - 200;
            ::signal(sig, SIG_DFL);
            ::kill(::getpid(), sig);
        }
        passOn(status);
    }
    // Number 1 of the space: its own /proc (and boot id), then the program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        ::_exit(125);
    if (*bootFile && ::mount(bootFile, "/proc/sys/kernel/random/boot_id", nullptr, MS_BIND, nullptr) != 0)
        ::_exit(125);
    const pid_t program = ::fork();
    if (program < 0) ::_exit(125);
    if (program == 0) {
        ::setpgid(0, 0);
        return true;
    }
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == program) passOn(status);
        if (ended < 0 && errno != EINTR) ::_exit(125);
    }
}

// A program started; its descriptors and process go with the object.
class Running {
public:
    explicit Running(const Launch& launch) : launch_(launch) {
        int held[2] = {-1, -1}, go[2] = {-1, -1};
        if (::pipe(held) != 0 || ::pipe(go) != 0) throw std::runtime_error("no pipe for the program");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QM_SWEEP_", 0) == 0 || v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0)
                continue;
            env.push_back(v);
        }
        std::string roots;
        for (const auto& r : launch.counted) roots += (roots.empty() ? "" : ":") + r.string();
        // The program's temporary folder (a report's work tables) lies beside
        // the step log, open to every user as /tmp is; its steps count as
        // the data folder's do.
        const stdfs::path tmp = launch.log.parent_path() / "tmp";
        std::error_code tmpError;
        stdfs::create_directories(tmp, tmpError);
        ::chmod(tmp.c_str(), 01777);
        env.push_back("TMPDIR=" + tmp.string());
        roots += ":" + tmp.string();
        env.push_back("LD_PRELOAD=" + besideTestProgram(QM_SWEEP_HOOK));
        env.push_back("QM_SWEEP_ROOTS=" + roots);
        env.push_back("QM_SWEEP_LOG=" + launch.log.string());
        env.push_back("QM_SWEEP_OUTCOME=" + launch.outcome.string());
        env.push_back("QM_SWEEP_AT=" + std::to_string(launch.stopAt));
        env.push_back(std::string("QM_SWEEP_ACTION=") +
                      (launch.hold ? "hold" : launch.failErrno.empty() ? "kill" : "fail"));
        if (!launch.failErrno.empty()) env.push_back("QM_SWEEP_ERRNO=" + launch.failErrno);
        if (launch.failLasts) env.push_back("QM_SWEEP_FAIL_LASTS=1");
        if (!launch.failCall.empty()) env.push_back("QM_SWEEP_FAIL_CALL=" + launch.failCall);
        if (!launch.power.empty()) env.push_back("QM_SWEEP_POWER=" + launch.power.string());
        std::string also;
        for (const auto& a : launch.also) also += (also.empty() ? "" : ":") + a.string();
        if (!also.empty()) env.push_back("QM_SWEEP_ALSO=" + also);
        env.push_back("QM_SWEEP_HELD=" + std::to_string(held[1]));
        env.push_back("QM_SWEEP_GO=" + std::to_string(go[0]));
        if (!launch.countedChildren.empty()) env.push_back("QM_SWEEP_CHILDREN=" + launch.countedChildren);
        std::vector<std::string> args{besideTestProgram(QM_SWEEP_PROGRAM), launch.root.string()};
        args.insert(args.end(), launch.doings.begin(), launch.doings.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bootFile;
        if (!launch.bootId.empty()) {
            bootFile = (launch.log.parent_path() / ("boot-" + launch.bootId)).string();
            std::ofstream(bootFile) << launch.bootId << "\n";
        }
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("no process for the program");
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(go[1]);
            ::setpgid(0, 0);
            if (launch.ownPidSpace && !enterOwnMachine(launch, bootFile.c_str())) ::_exit(125);
            if (launch.uid > 0 && (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
                                   ::setgid(launch.uid) != 0 || ::setuid(launch.uid) != 0))
                ::_exit(126);
            if (launch.uid > 0) ::umask(launch.umask);
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(held[1]);
        ::close(go[0]);
        heldIn_ = held[0];
        goOut_ = go[1];
        started_ = std::chrono::steady_clock::now();
    }
    ~Running() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        ::close(heldIn_);
        ::close(goOut_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // True when the program stopped at its step and waits; false when it ended
    // (or passed its limit) first.
    bool waitHeld() {
        for (;;) {
            pollfd p{heldIn_, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            if (r > 0) {
                char c = 0;
                if (::read(heldIn_, &c, 1) == 1) return true;
                return false;  // the program has gone (its end of the pipe closed)
            }
            if (overLimit()) return false;
        }
    }
    void letGo() {
        const char c = 'g';
        (void)!::write(goOut_, &c, 1);
    }

    Ended wait() {
        Ended e;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return e;
            }
            if (overLimit()) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                reaped_ = true;
                e.ended = false;
                return e;
            }
            pollfd p{heldIn_, POLLIN, 0};
            ::poll(&p, 1, 20);
            if (p.revents & POLLIN) {
                // Held where nobody waits for it: let it go on.
                char c;
                if (::read(heldIn_, &c, 1) == 1) letGo();
            }
        }
    }

private:
    bool overLimit() const { return std::chrono::steady_clock::now() - started_ > launch_.limit; }

    Launch launch_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int heldIn_ = -1, goOut_ = -1;
    std::chrono::steady_clock::time_point started_;
};

inline Ended runToEnd(const Launch& launch) {
    Running r(launch);
    return r.wait();
}

// The lines of a text file.
inline std::vector<std::string> linesOf(const stdfs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The steps of a step log ("<k> <call> <path>"), and its effects outside the
// counted folders ("outside <call> <path>").
struct StepLog {
    std::vector<std::string> steps;
    std::vector<std::string> outside;
};

inline StepLog readStepLog(const stdfs::path& log) {
    StepLog out;
    for (const auto& line : linesOf(log)) {
        if (line.rfind("outside ", 0) == 0) out.outside.push_back(line.substr(8));
        else if (!line.empty()) out.steps.push_back(line);
    }
    return out;
}

// ---- the power cut ---------------------------------------------------------

// The states a journaling file system with delayed allocation may leave
// after a power cut. In each, a file's data is what was last flushed of it
// (a file never flushed since it was made: empty); a rename is no flush.
enum class PowerState {
    // Each name changed in a folder not flushed since is put back as it was
    // at the folder's last flush.
    NamesUndone,
    // Every name as the program left it (the journal committed them), each
    // file's data at its last flush: a file renamed into place holds what
    // was flushed of it, 0 bytes when never (a file system that allocates
    // late and never flushes on a rename).
    NamesKept,
    // The same, on a file system that flushes a file's data when it is
    // renamed over an existing file: only a rename to a name that held no
    // file leaves its data unflushed.
    RenameOverFlushes,
};

inline const char* powerStateName(PowerState s) {
    switch (s) {
        case PowerState::NamesUndone: return "names undone";
        case PowerState::NamesKept: return "names kept, data at its last flush";
        case PowerState::RenameOverFlushes: return "names kept, a rename over a file flushing its data";
    }
    return "?";
}

// After a program journaling into `side` (QM_SWEEP_POWER) was killed: each
// file is brought back to what was last flushed of it (a file never flushed
// since it was made: empty), and, in the state `NamesUndone`, each name
// changed in a folder not flushed since (made, removed, renamed, linked, a
// folder made or removed) is put back as it was at the folder's last flush,
// with the flushed content of the file it named then (a file renamed over
// comes back): the states a journaling file system with delayed allocation
// may leave (see PowerState). Files under `folders`, and those beside them
// whose path begins with one of `prefixes` (the settings store and its
// temporary files), are brought back; what was there before the program
// started counts as flushed. Returns what it changed, one line each; and,
// in `toldLost`, each file the program named in what it told the user while
// its data or its name was not yet flushed, and still was not at the cut.
inline std::vector<std::string> cutPower(const stdfs::path& side, const std::vector<stdfs::path>& folders,
                                         const std::vector<stdfs::path>& prefixes,
                                         PowerState state = PowerState::NamesUndone,
                                         std::vector<std::string>* toldLost = nullptr) {
    const bool namesUndone = state == PowerState::NamesUndone;
    using Inode = std::pair<std::string, int>;  // "dev:ino", generation (inode numbers come back)
    std::map<std::string, int> gen;
    std::map<Inode, std::string> firstChange, kept;  // a copy's path, or "-" (empty)
    std::map<std::string, std::string> names;        // path -> "-", "dir" or "dev:ino#generation"
    auto split = [](const std::string& rest) {       // "<path> <last word>"
        const auto at = rest.rfind(' ');
        return std::make_pair(rest.substr(0, at), at == std::string::npos ? std::string() : rest.substr(at + 1));
    };
    // A file named to the user while it was not all on the disk: what of it
    // was not (its data, names of it or of folders above it) until flushed.
    struct Told {
        std::string path;
        Inode inode;
        bool data = false;
        std::set<std::string> names;
    };
    std::vector<Told> told;
    for (const auto& line : linesOf(side / "journal")) {
        if (line.empty()) continue;
        const char op = line[0];
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        if (op == 'T') {
            const auto at = rest.find(' ');
            const std::string key = rest.substr(0, at);
            Told t{at == std::string::npos ? std::string() : rest.substr(at + 1), {key, gen[key]}, false, {}};
            t.data = firstChange.count(t.inode) > 0;
            for (stdfs::path p = t.path; namesUndone && p.has_relative_path(); p = p.parent_path())
                if (names.count(p.string())) t.names.insert(p.string());
            if (t.data || !t.names.empty()) told.push_back(std::move(t));
            continue;
        }
        // Flushed; or gone or replaced by the program itself since.
        if (op == 'F' || op == 'X' || (op == 'R' && state == PowerState::RenameOverFlushes))
            for (auto& t : told)
                if (t.inode == Inode{rest, gen[rest]}) {
                    t.data = false;
                    if (op == 'X') t.names.clear();
                }
        if (op == 'D')
            for (auto& t : told)
                for (auto n = t.names.begin(); n != t.names.end();)
                    n = stdfs::path(*n).parent_path() == stdfs::path(rest) ? t.names.erase(n) : std::next(n);
        if (op == 'S') told.clear();
        if (op == 'B' || op == 'X') {
            ++gen[rest];
        } else if (op == 'C' || op == 'K') {
            const auto [key, copy] = split(rest);
            const Inode i{key, gen[key]};
            if (op == 'K') kept[i] = copy;
            else if (!firstChange.count(i)) firstChange[i] = copy;
        } else if (op == 'F' || (op == 'R' && state == PowerState::RenameOverFlushes)) {
            firstChange.erase({rest, gen[rest]});
        } else if (op == 'N' && namesUndone) {
            const auto [path, what] = split(rest);
            if (names.count(path)) continue;
            names[path] = what == "-" || what == "dir" ? what : what + "#" + std::to_string(gen[what]);
        } else if (op == 'D' && namesUndone) {
            for (auto it = names.begin(); it != names.end();)
                it = stdfs::path(it->first).parent_path() == stdfs::path(rest) ? names.erase(it) : std::next(it);
        } else if (op == 'S') {
            firstChange.clear();
            names.clear();
        }
    }
    auto keyOf = [](const struct stat& st) {
        return std::to_string(static_cast<unsigned long>(st.st_dev)) + ":" +
               std::to_string(static_cast<unsigned long>(st.st_ino));
    };
    auto bytesOf = [](const stdfs::path& file) -> std::optional<std::string> {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // What is there now: files by path with their inode, and folders.
    std::map<std::string, Inode> files;
    std::set<std::string> dirs;
    auto look = [&](const stdfs::path& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) dirs.insert(p.string());
        else if (S_ISREG(st.st_mode)) files[p.string()] = {keyOf(st), gen[keyOf(st)]};
    };
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!stdfs::exists(folder, ec)) continue;
        look(folder);
        for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
             it.increment(ec))
            look(it->path());
    }
    for (const auto& prefix : prefixes) {
        std::error_code ec;
        for (const auto& e : stdfs::directory_iterator(prefix.parent_path(), ec))
            if (e.path().string().rfind(prefix.string(), 0) == 0) look(e.path());
    }
    // The flushed content of an inode.
    std::map<Inode, std::string> pathOf;
    for (const auto& [path, i] : files) pathOf.emplace(i, path);
    auto contentOf = [&](const Inode& i) -> std::optional<std::string> {
        if (auto c = firstChange.find(i); c != firstChange.end() && c->second != "?")
            return c->second == "-" ? std::string() : bytesOf(c->second);
        if (auto k = kept.find(i); k != kept.end() && k->second != "?") return bytesOf(k->second);
        if (auto p = pathOf.find(i); p != pathOf.end()) return bytesOf(p->second);
        return std::nullopt;
    };
    // What each name holds after the cut.
    std::map<std::string, std::optional<std::string>> target;  // path -> bytes (nullopt: no file)
    std::set<std::string> dropDirs, makeDirs;
    for (const auto& [path, i] : files)
        if (!names.count(path)) target[path] = contentOf(i);
    for (const auto& [path, what] : names) {
        if (what == "-") {
            if (dirs.count(path)) dropDirs.insert(path);
            else target[path] = std::nullopt;
        } else if (what == "dir") {
            if (!dirs.count(path)) makeDirs.insert(path);
        } else {
            const auto hash = what.rfind('#');
            target[path] = contentOf({what.substr(0, hash), std::atoi(what.c_str() + hash + 1)});
        }
    }
    if (toldLost)
        for (const auto& t : told)
            if (t.data || !t.names.empty())
                toldLost->push_back(t.path + (t.data ? ": its data was not flushed" : ": its name was not flushed") +
                                    " when the program named it to the user, nor by the cut");
    std::vector<std::string> changed;
    auto dropped = [&](const std::string& path) {
        for (const auto& d : dropDirs)
            if (path.size() > d.size() && path.compare(0, d.size(), d) == 0 && path[d.size()] == '/') return true;
        return false;
    };
    for (const auto& d : dropDirs) {
        if (dropped(d)) continue;
        std::error_code ec;
        stdfs::remove_all(d, ec);
        changed.push_back("folder gone " + d);
    }
    for (const auto& d : makeDirs) {
        if (dropped(d)) continue;
        std::error_code ec;
        stdfs::create_directories(d, ec);
        changed.push_back("folder back " + d);
    }
    for (const auto& [path, bytes] : target) {
        if (dropped(path)) continue;
        std::error_code ec;
        const bool there = files.count(path) > 0;
        if (!bytes) {
            if (there && stdfs::remove(path, ec)) changed.push_back("gone " + path);
            continue;
        }
        if (there && bytesOf(path) == bytes) continue;
        if (!stdfs::is_directory(stdfs::path(path).parent_path(), ec)) continue;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << *bytes;
        }
        if (!there) ::chmod(path.c_str(), 0600);
        changed.push_back((there ? "reset " : "back ") + path + " (" + std::to_string(bytes->size()) + " bytes)");
    }
    return changed;
}

}  // namespace qm::sweep
