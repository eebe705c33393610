// A power cut tried directly in a test: the test runs itself again as a
// child with the sweeps' step counter preloaded, journaling what the child
// flushes under a folder; the state a power cut may leave is then made from
// the journal (cutPower of the sweeps' runner). The child's part of the test
// runs when `kPowerCutChildRoot` is set (temporary folders, a fixture's
// too, are then made below that root), and ends with _exit.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The sweeps' runner names the program the sweeps run; these tests run only
// themselves.
#ifndef QM_SWEEP_PROGRAM
#define QM_SWEEP_PROGRAM ""
#endif
#include "support/sweep/sweep_runner.h"

namespace qm::testsupport {

// The environment variable that tells the child where to take its steps.
inline constexpr const char* kPowerCutChildRoot = "QM_POWER_CUT_ROOT";

// The root the child takes its steps in; empty in the test itself.
inline std::string powerCutChildRoot() {
    const char* root = std::getenv(kPowerCutChildRoot);
    return root ? std::string(root) : std::string();
}

// Starts the current test again as a child with the sweeps' step counter
// preloaded and the variables `env` set, its output quieted (descriptors
// without close-on-exec stay open in it); returns its process (-1 when it
// could not be started).
inline pid_t startHookedChild(const std::vector<std::pair<std::string, std::string>>& env) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::setenv("LD_PRELOAD", QM_SWEEP_HOOK, 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(5);
    }
    return child < 0 ? -1 : child;
}

// The same, waited for: returns its wait status (-1 when it could not be
// started).
inline int runHookedChild(const std::vector<std::pair<std::string, std::string>>& env) {
    const pid_t child = startHookedChild(env);
    if (child < 0) return -1;
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// Runs the current test as a hooked child twice with `env`, which logs the
// child's steps to `log`. The first run finds the step at which the child
// made a name ending in `/marker`; the second, after `beforeSecond`, fails
// the first `call` after that step with EIO and writes what failed to
// `outcome`. Returns the second run's wait status (-1 when the first run
// failed or made no such name, told as a test failure).
inline int runFailingCallAfterMarker(std::vector<std::pair<std::string, std::string>> env,
                                     const std::filesystem::path& log, const std::string& marker, const char* call,
                                     const std::filesystem::path& outcome,
                                     const std::function<void()>& beforeSecond = {}) {
    const int first = runHookedChild(env);
    EXPECT_TRUE(first != -1 && WIFEXITED(first) && WEXITSTATUS(first) == 0) << "first run ended with status " << first;
    if (first == -1 || !WIFEXITED(first) || WEXITSTATUS(first) != 0) return -1;
    long at = 0;
    for (const std::string& line : sweep::linesOf(log))
        if (line.ends_with("/" + marker)) at = std::stol(line);
    EXPECT_GT(at, 0) << "the first run made no " << marker;
    if (at <= 0) return -1;
    if (beforeSecond) beforeSecond();
    env.insert(env.end(), {{"QM_SWEEP_ACTION", "fail"},
                           {"QM_SWEEP_AT", std::to_string(at + 1)},
                           {"QM_SWEEP_ERRNO", "EIO"},
                           {"QM_SWEEP_FAIL_CALL", call},
                           {"QM_SWEEP_OUTCOME", outcome.string()}});
    return runHookedChild(env);
}

// The current test started again as startHookedChild starts it, held right
// after its step `at` until it is let go.
class HeldChild {
public:
    HeldChild(std::vector<std::pair<std::string, std::string>> env, long at) {
        if (::pipe(held_) != 0 || ::pipe(go_) != 0) return;
        env.insert(env.end(), {{"QM_SWEEP_AT", std::to_string(at)},
                               {"QM_SWEEP_ACTION", "hold"},
                               {"QM_SWEEP_HELD", std::to_string(held_[1])},
                               {"QM_SWEEP_GO", std::to_string(go_[0])}});
        pid_ = startHookedChild(env);
        ::close(held_[1]);
        ::close(go_[0]);
    }
    ~HeldChild() {
        if (pid_ > 0 && !waited_) letGo();
        ::close(held_[0]);
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    // Waits until the child is held at its step; false when it ended first.
    bool waitHeld() {
        char byte = 0;
        return pid_ > 0 && ::read(held_[0], &byte, 1) == 1;
    }
    // Lets the child go on, and waits for its end: its wait status (-1 when
    // it never started).
    int letGo() {
        if (pid_ <= 0) return -1;
        if (go_[1] >= 0) {
            [[maybe_unused]] const ssize_t sent = ::write(go_[1], "g", 1);
            ::close(go_[1]);
            go_[1] = -1;
        }
        int status = -1;
        waited_ = ::waitpid(pid_, &status, 0) == pid_;
        return waited_ ? status : -1;
    }

private:
    int held_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Runs the current test again as a child journaling into `side` what it
// flushes under `root` (and, with `log`, its steps there, one line each:
// "<k> <call> <path>"), and waits for it to end with exit code 0.
inline void runJournaledChild(const std::filesystem::path& root, const std::filesystem::path& side,
                              const std::filesystem::path& log = {}) {
    std::vector<std::pair<std::string, std::string>> env{
        {kPowerCutChildRoot, root.string()},
        {"TMPDIR", root.string()},  // a fixture's own folder is made under the root
        {"QM_SWEEP_ROOTS", root.string()},
        {"QM_SWEEP_POWER", side.string()}};
    if (!log.empty()) env.emplace_back("QM_SWEEP_LOG", log.string());
    const int status = runHookedChild(env);
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
}

// The renames of the child's step log whose file had been written since it
// was last flushed, one line each ("<from> -> <to>"): a name a power cut
// may keep without the bytes behind it.
inline std::vector<std::string> renamesBeforeFlush(const std::filesystem::path& log) {
    std::map<std::string, bool> written;
    std::vector<std::string> out;
    for (const std::string& line : sweep::linesOf(log)) {
        const auto first = line.find(' ');
        if (first == std::string::npos) continue;
        const auto second = line.find(' ', first + 1);
        if (second == std::string::npos) continue;
        const std::string call = line.substr(first + 1, second - first - 1), rest = line.substr(second + 1);
        if (call == "fsync" || call == "fdatasync") {
            written.erase(rest);
        } else if (call == "rename") {
            const auto arrow = rest.find(" -> ");
            if (arrow == std::string::npos) continue;
            const std::string from = rest.substr(0, arrow), to = rest.substr(arrow + 4);
            const bool dirty = written.count(from) > 0;
            if (dirty) out.push_back(rest);
            written.erase(from);
            if (dirty) written[to] = true;
            else written.erase(to);
        } else if (call != "unlink" && call != "remove" && call != "mkdir" && call != "rmdir" && call != "link" &&
                   call != "syncfs" && call != "sync" && call != "pgsend") {
            written[rest] = true;
        }
    }
    return out;
}

// The power cut after the child: what was not flushed under `folders` is lost.
inline std::string cutPowerAfterChild(const std::filesystem::path& side,
                                      const std::vector<std::filesystem::path>& folders) {
    std::string out;
    for (const auto& line : sweep::cutPower(side, folders, {})) out += line + "\n";
    return out;
}

}  // namespace qm::testsupport
