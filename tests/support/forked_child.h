// A second program for two-process tests: `body` runs in a child process
// and talks with the test one byte at a time over a pair of pipes. The
// child ends when its body returns (or throws), and is killed and reaped
// when the object goes, however the test ends; a child waiting to hear
// from a test that has ended hears nothing and ends.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace qm::testsupport {

class ForkedChild {
public:
    // One end of the talk.
    struct Line {
        int in = -1, out = -1;
        bool tell(char c) const { return ::write(out, &c, 1) == 1; }
        // The other side's next byte; 0 when it has gone.
        char hear() const {
            char c = 0;
            return ::read(in, &c, 1) == 1 ? c : 0;
        }
    };

    explicit ForkedChild(const std::function<void(const Line&)>& body) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            throw std::runtime_error("no pipe for the child");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("no child process");
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            int code = 0;
            try {
                body(Line{toChild[0], fromChild[1]});
            } catch (...) {
                code = 3;
            }
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        line_ = Line{fromChild[0], toChild[1]};
    }
    ~ForkedChild() {
        kill();
        ::close(line_.in);
        ::close(line_.out);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }
    char hear() const { return line_.hear(); }
    bool tell(char c = 'g') const { return line_.tell(c); }
    // Waits for the child's end; its wait status (-1 when it was reaped).
    int wait() {
        int status = -1;
        if (!reaped_ && ::waitpid(pid_, &status, 0) == pid_)
            reaped_ = true;
        return status;
    }
    void kill() {
        if (!reaped_ && ::kill(pid_, SIGKILL) == 0)
            wait();
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    Line line_;
};

}  // namespace qm::testsupport

namespace qm::testsupport {

// Whether another program could take the lock of `file` now (a lock of a new
// open file, as another program's would be); a file that is not there is free.
inline bool FreeForAnotherProgram(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace qm::testsupport
