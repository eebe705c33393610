// A serial line for tests: a socat pseudo-terminal pair in a folder, with
// the simulated modem and board (sim_board.py) on its "board" end. The code
// under test opens linePath(). Both programs stop when the object ends.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm::testsupport {

class SimulatedLine {
public:
    // `planJson`: the board's plan (see sim_board.py). `folder` holds the
    // line links, the plan, the board's log and report; transfer programs
    // the plan runs work in `folder`/board-files.
    SimulatedLine(const std::filesystem::path& folder, const std::string& planJson) : folder_(folder) {
        std::filesystem::create_directories(boardFiles());
        std::ofstream(folder_ / "plan.json") << planJson;
        socat_ = spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + linePath().string(),
                        "pty,raw,echo=0,link=" + (folder_ / "board").string()},
                       nullptr);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(linePath()) || !std::filesystem::exists(folder_ / "board")) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("socat made no line");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string script = (std::filesystem::path(QM_SOURCE_DIR) / "tests" / "support" / "sim_board.py").string();
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        board_ = spawn({"/usr/bin/python3", script, "--line", (folder_ / "board").string(), "--plan",
                        (folder_ / "plan.json").string(), "--report", reportPath().string(), "--log",
                        (folder_ / "board.log").string(), "--folder", boardFiles().string()},
                       out);
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (line != "ready") throw std::runtime_error("the simulated board did not start");
    }
    ~SimulatedLine() {
        stop(board_);
        stop(socat_);
    }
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
    // Whether the board has received `text`, waiting for it up to `limit`
    // (what we wrote last may still be on its way through the line).
    bool hasReceived(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (received().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    std::filesystem::path reportPath() const { return folder_ / "report.txt"; }

    static pid_t spawn(std::vector<std::string> args, int* stdoutPipe) {
        // The line and the board are the world outside the program under
        // test: none of its preloads, and they end with the process that
        // started them (a program killed mid-call leaves no board behind).
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("QM_SWEEP_", 0) == 0) continue;
            env.push_back(v);
        }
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
};

}  // namespace qm::testsupport
