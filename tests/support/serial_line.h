// A serial line for tests: a socat pseudo-terminal pair in a folder, with
// the simulated modem and board (sim_board.py) on its "board" end. The code
// under test opens linePath(). Both programs stop when the object ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "outside_environment.h"

namespace qm::testsupport {

class SimulatedLine {
public:
    // `planJson`: the board's plan (see sim_board.py). `folder` holds the
    // line links, the plan, the board's log and report; transfer programs
    // the plan runs work in `folder`/board-files.
    // `receivedLog` (optional): the board's receipts of the files a transfer
    // program left in board-files (sim_board.py --received).
    SimulatedLine(const std::filesystem::path& folder, const std::string& planJson,
                  const std::filesystem::path& receivedLog = {})
        : folder_(folder) {
        std::filesystem::create_directories(boardFiles());
        std::ofstream(folder_ / "plan.json") << planJson;
        // socat says on its error output when both ends and their links are
        // made ("starting data transfer loop"); the line is waited for by
        // that word, or socat's end, however slowly socat starts.
        int said[2];
        if (::pipe2(said, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        socat_ = spawn({"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0,link=" + linePath().string(),
                        "pty,raw,echo=0,link=" + (folder_ / "board").string()},
                       nullptr, said);
        ::close(said[1]);
        socatSaid_ = said[0];
        std::string words;
        if (!readUntil(socatSaid_, "starting data transfer loop", words, kStartBound)) {
            int status = 0;
            const bool ended = ::waitpid(socat_, &status, WNOHANG) == socat_;
            if (ended) socat_ = -1;
            stopAll();
            throw std::runtime_error(std::string(ended ? "socat ended without making the line"
                                                       : "socat made no line in " +
                                                             std::to_string(kStartBound.count()) + " seconds") +
                                     ": " + words);
        }
        std::string script = (std::filesystem::path(QM_SOURCE_DIR) / "tests" / "support" / "sim_board.py").string();
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> boardArgs{"/usr/bin/python3", script, "--line", (folder_ / "board").string(), "--plan",
                                           (folder_ / "plan.json").string(), "--report", reportPath().string(), "--log",
                                           (folder_ / "board.log").string(), "--folder", boardFiles().string()};
        if (!receivedLog.empty()) boardArgs.insert(boardArgs.end(), {"--received", receivedLog.string()});
        board_ = spawn(boardArgs, out);
        ::close(out[1]);
        std::string boardSaid;
        const bool ready = readUntil(out[0], "ready\n", boardSaid, kStartBound);
        ::close(out[0]);
        if (!ready) {
            stopAll();
            throw std::runtime_error("the simulated board did not start: " + boardSaid);
        }
    }
    ~SimulatedLine() { stopAll(); }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    std::filesystem::path linePath() const { return folder_ / "line"; }
    std::filesystem::path boardFiles() const { return folder_ / "board-files"; }

    // Stops the board and returns its verdict: "OK", or the first failure.
    std::string finish() {
        stop(board_);
        std::ifstream in(reportPath());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.empty() ? "the board wrote no report" : text;
    }
    // Every byte the board has received so far.
    std::string received() const {
        std::ifstream in(folder_ / "board.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Whether the board has received `text`, waiting for it (what we wrote
    // last may still be on its way through the line); `limit` only bounds a
    // failure.
    bool hasReceived(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(120)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (received().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    std::filesystem::path reportPath() const { return folder_ / "report.txt"; }

    // How long socat or the board may take to start before the line counts
    // as not made: a failure bound only, far beyond a start on a loaded
    // machine (both are waited for by what they say when ready).
    static constexpr std::chrono::seconds kStartBound{300};

    // Reads `fd` into `said` until it holds `word` (true), or the writer
    // ended or `bound` passed (false).
    static bool readUntil(int fd, const std::string& word, std::string& said, std::chrono::seconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (said.find(word) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void stopAll() {
        stop(board_);
        stop(socat_);
        if (socatSaid_ >= 0) ::close(socatSaid_);
        socatSaid_ = -1;
    }

    static pid_t spawn(std::vector<std::string> args, int* stdoutPipe, int* stderrPipe = nullptr) {
        // The line and the board are the world outside the program under
        // test: none of its preloads, and they end with the process that
        // started them (a program killed mid-call leaves no board behind).
        std::vector<std::string> env = outsideEnvironment();
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            if (stdoutPipe) {
                ::dup2(stdoutPipe[1], 1);
                ::close(stdoutPipe[0]);
                ::close(stdoutPipe[1]);
            }
            if (stderrPipe) ::dup2(stderrPipe[1], 2);  // dup2 clears the close-on-exec flag
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }
    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::filesystem::path folder_;
    pid_t socat_ = -1;
    pid_t board_ = -1;
    int socatSaid_ = -1;  // socat's error output, kept open (unread) while it runs
};

}  // namespace qm::testsupport
