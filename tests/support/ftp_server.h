// Starts the loopback FTP server (tests/support/ftp_server.py under the
// system's Python, which sees Debian's pyftpdlib) on a free port in a given
// folder, and stops it when the object ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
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
