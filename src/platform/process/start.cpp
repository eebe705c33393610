// Starting a program with an argument list: fork and exec, never a shell.
//
// A failure to start is reported by the child through a close-on-exec pipe:
// the pipe closing with nothing in it means the exec succeeded. A program
// not waited for is started by a grandchild while the child ends at once and
// is reaped here, so no zombie stays behind and no SIGCHLD handler (which
// would disturb other children of the process) is needed.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/process/process.h"

namespace qm::proc {

namespace {

enum Stage : int { Fork = 1, WorkingDir = 2, Exec = 3 };

struct Report {
    int stage = 0;
    int error = 0;
};

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void reportAndExit(int fd, Stage stage, int error) {
    Report report{stage, error};
    ssize_t ignored = ::write(fd, &report, sizeof report);
    (void)ignored;
    ::_exit(127);
}

// `stdio`: descriptors to become the program's standard input, output and
// error (-1 leaves that one as ours).
[[noreturn]] void execChild(int reportFd, const char* path, char* const* argv, const char* workingDir,
                            const int* stdio = nullptr) {
    // Signals ignored or blocked here must not stay so in the new program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            struct sigaction plain;
            std::memset(&plain, 0, sizeof plain);
            plain.sa_handler = SIG_DFL;
            ::sigaction(sig, &plain, nullptr);
        }
    }
    if (workingDir && ::chdir(workingDir) != 0) reportAndExit(reportFd, WorkingDir, errno);
    if (stdio) {
        for (int i = 0; i < 3; ++i) {
            if (stdio[i] < 0) continue;
            if (stdio[i] == i) {
                int flags = ::fcntl(i, F_GETFD);
                if (flags >= 0) ::fcntl(i, F_SETFD, flags & ~FD_CLOEXEC);
            } else if (::dup2(stdio[i], i) < 0) {
                reportAndExit(reportFd, Exec, errno);
            }
        }
    }
    // Our open files (tables, locks) are not the program's business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(path, argv);
    reportAndExit(reportFd, Exec, errno);
}

pid_t waitFor(pid_t pid, int& status) {
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Reads the child's report; false when the pipe closed empty (exec worked).
bool readReport(int fd, Report& report) {
    std::size_t have = 0;
    auto* bytes = reinterpret_cast<char*>(&report);
    while (have < sizeof report) {
        ssize_t n = ::read(fd, bytes + have, sizeof report - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    return have == sizeof report;
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The argument vector, made before fork (the child may not allocate).
struct ArgVector {
    std::vector<std::string> storage;
    std::vector<char*> argv;
    ArgVector(const std::string& program, const std::vector<std::string>& args) {
        storage.reserve(args.size() + 1);
        storage.push_back(program);
        storage.insert(storage.end(), args.begin(), args.end());
        argv.reserve(storage.size() + 1);
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
};

// Why a program cannot be started before trying: "" when it may be.
std::string refusal(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<std::filesystem::path>& workingDir, std::string& path) {
    if (program.empty()) return "No program given.";
    bool nul = holdsNul(program) || (workingDir && holdsNul(workingDir->string()));
    for (const std::string& arg : args) nul = nul || holdsNul(arg);
    if (nul) return program + ": an argument holds a NUL character.";
    path = findProgram(program);
    if (path.empty())
        return program.find('/') != std::string::npos ? program + ": no such program, or it is not executable."
                                                      : program + ": not found on the program search path.";
    return {};
}

}  // namespace

StartResult start(const std::string& program, const std::vector<std::string>& args, Wait wait,
                  const std::optional<std::filesystem::path>& workingDir) {
    StartResult result;
    std::string path;
    result.error = refusal(program, args, workingDir, path);
    if (!result.error.empty()) return result;

    // Everything the child needs is made before fork: it may not allocate.
    ArgVector arguments(program, args);
    auto& argv = arguments.argv;
    const std::string dir = workingDir ? workingDir->string() : std::string();
    const char* dirArg = workingDir ? dir.c_str() : nullptr;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = program + ": cannot start: " + std::strerror(errno) + ".";
        return result;
    }
    pid_t child = ::fork();
    if (child < 0) {
        int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        result.error = program + ": cannot start: " + std::strerror(err) + ".";
        return result;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        if (wait == Wait::No) {
            // Its own session: the program outlives us and our terminal.
            ::setsid();
            pid_t grandchild = ::fork();
            if (grandchild < 0) reportAndExit(pipeFds[1], Fork, errno);
            if (grandchild > 0) ::_exit(0);
        }
        execChild(pipeFds[1], path.c_str(), argv.data(), dirArg);
    }

    ::close(pipeFds[1]);
    int status = 0;
    if (wait == Wait::No) waitFor(child, status);  // the short-lived middle child
    Report report;
    const bool failed = readReport(pipeFds[0], report);
    ::close(pipeFds[0]);

    if (failed) {
        if (wait == Wait::Yes) waitFor(child, status);
        const char* what = report.stage == WorkingDir ? "cannot change to the folder " : "cannot start: ";
        result.error = program + ": " + what + (report.stage == WorkingDir ? dir + ": " : std::string()) +
                       std::strerror(report.error) + ".";
        return result;
    }
    result.started = true;
    if (wait == Wait::No) return result;

    if (waitFor(child, status) < 0) {
        result.error = program + ": its exit status was lost: " + std::strerror(errno) + ".";
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = 128 + WTERMSIG(status);
        result.error = program + ": ended by signal " + std::to_string(WTERMSIG(status)) + ".";
    }
    return result;
}

std::optional<Child> startChild(const std::string& program, const std::vector<std::string>& args, int stdinFd,
                                int stdoutFd, int stderrFd, const std::optional<std::filesystem::path>& workingDir,
                                std::string* error) {
    std::string path;
    std::string refused = refusal(program, args, workingDir, path);
    if (!refused.empty()) {
        if (error) *error = refused;
        return std::nullopt;
    }
    ArgVector arguments(program, args);
    const std::string dir = workingDir ? workingDir->string() : std::string();
    const char* dirArg = workingDir ? dir.c_str() : nullptr;
    const int stdio[3] = {stdinFd, stdoutFd, stderrFd};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = program + ": cannot start: " + std::strerror(errno) + ".";
        return std::nullopt;
    }
    pid_t child = ::fork();
    if (child < 0) {
        int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (error) *error = program + ": cannot start: " + std::strerror(err) + ".";
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        execChild(pipeFds[1], path.c_str(), arguments.argv.data(), dirArg, stdio);
    }
    ::close(pipeFds[1]);
    Report report;
    const bool failed = readReport(pipeFds[0], report);
    ::close(pipeFds[0]);
    if (failed) {
        int status = 0;
        waitFor(child, status);
        if (error)
            *error = program + ": " + (report.stage == WorkingDir ? "cannot change to the folder " + dir + ": "
                                                                  : std::string("cannot start: ")) +
                     std::strerror(report.error) + ".";
        return std::nullopt;
    }
    Child handle;
    handle.pid_ = child;
    handle.exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    return handle;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exitFd_(std::exchange(other.exitFd_, -1)), status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        exitFd_ = std::exchange(other.exitFd_, -1);
        status_ = other.status_;
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release() {
    if (running()) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && !tryWait(); ++i) ::usleep(10000);
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    if (exitFd_ >= 0) ::close(exitFd_);
    exitFd_ = -1;
    pid_ = -1;
}

namespace {
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
}  // namespace

std::optional<int> Child::tryWait() {
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) status_ = exitStatus(status);
    return status_;
}

int Child::wait() {
    if (status_ || pid_ <= 0) return status_.value_or(-1);
    int status = 0;
    if (waitFor(pid_, status) == pid_) status_ = exitStatus(status);
    return status_.value_or(-1);
}

void Child::kill(int signal) {
    if (running()) ::kill(pid_, signal);
}

}  // namespace qm::proc
