// Starts the loopback FTP server (tests/support/ftp_server.py under the
// system's Python, which sees Debian's pyftpdlib) on a free port in a given
// folder, and stops it when the object ends.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "outside_environment.h"

namespace qm::testsupport {

class FtpServer {
public:
    explicit FtpServer(const std::string& root, const std::string& fault = "", const std::string& user = "user",
                       const std::string& password = "secret") {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::string script = (std::filesystem::path(QM_SOURCE_DIR) / "tests" / "support" / "ftp_server.py").string();
        std::vector<std::string> args = {"/usr/bin/python3", script, "--root", root, "--user", user, "--password", password};
        if (!fault.empty()) {
            args.push_back("--fault");
            args.push_back(fault);
        }
        // The server is the world outside the program under test: none of
        // the sweeps' preloads, and it ends with the process that started it
        // (a program killed mid-upload leaves no server behind).
        std::vector<std::string> env = outsideEnvironment();
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (line.empty()) {
            stop();
            throw std::runtime_error("the FTP server did not start");
        }
        port_ = std::stoi(line);
    }
    ~FtpServer() { stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qm::testsupport
