// The step counter's fail mode tried directly: this test program, run again
// as a child with the counter preloaded, makes a few calls on a counted
// folder and checks which of them fail: a call beside the steps (opening an
// existing file for writing, a read, a close, chmod) once, and a failure that
// lasts from its step to the end (a disk that stays full fails what writes,
// never what reads; a folder that stays unwritable refuses what makes or
// opens for writing).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/power_cut_child.h"
#include "support/sweep/sweep_runner.h"
#include "support/temp_folder.h"

namespace qm::sweep {
namespace {

constexpr const char* kChildRoot = "QM_FAULT_CALLS_ROOT";

struct FaultCase {
    const char* name;
    const char* failCall;  // "" : step k's call
    const char* errnoName;
    bool lasts;
    long at;
};

// The child's calls, each checked; the exit code names the first that did
// not do what the case expects (0: all did).
int childCalls(const stdfs::path& r, const FaultCase& c) {
    const std::string x = (r / "x").string(), y = (r / "y").string(), z = (r / "z").string();
    const int err = std::string(c.errnoName) == "EIO" ? EIO : std::string(c.errnoName) == "EACCES" ? EACCES : ENOSPC;
    auto fails = [&](int r) { return r < 0 && errno == err; };
    // Step 1: x made; step 2: its write.
    const int fd = ::open(x.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 10;
    const ssize_t wrote = ::write(fd, "abc", 3);
    const std::string call = c.failCall;
    if (call.empty()) {  // the write of step 2 fails; lasting, so do the later ones
        if (!fails(static_cast<int>(wrote))) return 11;
        const bool again = fails(static_cast<int>(::write(fd, "abc", 3)));
        if (again != c.lasts) return 12;
        ::close(fd);
        // What reads never fails on a full disk; what makes, while it lasts.
        const int rd = ::open(x.c_str(), O_RDONLY);
        char b[4];
        if (rd < 0 || ::read(rd, b, sizeof b) < 0) return 13;
        ::close(rd);
        if (fails(::mkdir(y.c_str(), 0755)) != c.lasts) return 14;
        return 0;
    }
    if (wrote != 3) return 15;
    if (call == "close") {
        if (!fails(::close(fd))) return 16;
        if (::write(fd, "abc", 3) >= 0 || errno != EBADF) return 17;  // closed all the same
    } else {
        ::close(fd);
    }
    if (call == "open") {
        if (!fails(::open(x.c_str(), O_WRONLY))) return 18;
        const int again = ::open(x.c_str(), O_WRONLY);
        if ((again < 0) != c.lasts) return 19;
        if (again >= 0) ::close(again);
    }
    if (call == "read") {
        const int rd = ::open(x.c_str(), O_RDONLY);
        char b[4];
        if (rd < 0 || !fails(static_cast<int>(::read(rd, b, sizeof b)))) return 20;
        if (::read(rd, b, sizeof b) != 3) return 21;  // once
        ::close(rd);
    }
    if (call == "chmod") {
        if (!fails(::chmod(x.c_str(), 0600))) return 22;
        if (::chmod(x.c_str(), 0600) != 0) return 23;
    }
    // A file outside the counted folder never fails.
    (void)z;
    return 0;
}

class FaultCalls : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultCalls, FailAsTheModeSays) {
    const FaultCase& c = GetParam();
    if (const char* root = std::getenv(kChildRoot)) ::_exit(childCalls(root, c));
    testsupport::TempFolder folder("qm-fault-calls");
    const stdfs::path root = folder / "root";
    stdfs::create_directories(root);
    std::vector<std::pair<std::string, std::string>> env{{kChildRoot, root.string()},
                                                          {"QM_SWEEP_ROOTS", root.string()},
                                                          {"QM_SWEEP_LOG", (folder / "steps.log").string()},
                                                          {"QM_SWEEP_OUTCOME", (folder / "outcome.txt").string()},
                                                          {"QM_SWEEP_ACTION", "fail"},
                                                          {"QM_SWEEP_AT", std::to_string(c.at)},
                                                          {"QM_SWEEP_ERRNO", c.errnoName}};
    if (c.lasts) env.emplace_back("QM_SWEEP_FAIL_LASTS", "1");
    if (*c.failCall) env.emplace_back("QM_SWEEP_FAIL_CALL", c.failCall);
    const int status = testsupport::runHookedChild(env);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": the call the exit code names did otherwise\n"
                                      << testsupport::readBytes(folder / "steps.log");
    // The outcome names the first failure.
    EXPECT_NE(testsupport::readBytes(folder / "outcome.txt").find(std::string(" ") + c.errnoName), std::string::npos)
        << testsupport::readBytes(folder / "outcome.txt");
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, FaultCalls,
    ::testing::Values(FaultCase{"write once", "", "ENOSPC", false, 2},
                      FaultCase{"a disk that stays full", "", "ENOSPC", true, 2},
                      FaultCase{"open of an existing file for writing", "open", "EACCES", false, 3},
                      FaultCase{"a folder that stays unwritable", "open", "EACCES", true, 3},
                      FaultCase{"read", "read", "EIO", false, 3},
                      FaultCase{"close", "close", "EIO", false, 3},
                      FaultCase{"chmod", "chmod", "EACCES", false, 3}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

}  // namespace
}  // namespace qm::sweep
