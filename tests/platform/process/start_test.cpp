/*
 * Runs real programs and small scripts through start(), and looks programs up with findProgram().
 * The tests cover exit codes, arguments, the working folder and the reports of failed starts, and
 * they ask the system whether any child is left to reap. The fixture puts PATH and the current
 * folder back after each test, so a test may change both.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/process/process.h"
#include "temp_folder.h"

namespace qm::proc {
namespace {

using Start = test::TempFolder;

TEST_F(Start, WaitedProgramsGiveTheirExitCode) {
    const std::pair<std::string, int> cases[] = {{"/bin/true", 0}, {"/bin/false", 1}, {"true", 0}, {"false", 1}};
    // `started` speaks of the launch alone: /bin/false counts as started, with exit code 1 and no
    // error text. The bare names go through PATH.
    for (const auto& [program, code] : cases) {
        StartResult r = start(program, {}, Wait::Yes);
        EXPECT_TRUE(r.started) << program << r.error;
        EXPECT_EQ(r.exitCode, code) << program;
        EXPECT_TRUE(r.error.empty()) << r.error;
    }
}

TEST_F(Start, ArgumentsReachTheProgramUntouchedByAnyShell) {
    // The first argument is printf's format, which printf repeats for each of the others. An empty
    // argument thus shows as a line with just "|", and a split one as an extra line.
    const std::vector<std::string> args = {
        "%s|\n", "two words", "it's \"quoted\"", "a;b", "$(touch pwned)", "`touch pwned2`", "*", "", "x > y",
    };
    const auto out = dir_ / "argv.txt";
    StartResult r;
    {
        test::StdoutToFile redirect(out);
        // Running in dir_ means that a touch carried out by a shell would leave its file just
        // where the checks below look.
        r = start("/usr/bin/printf", args, Wait::Yes, dir_);
    }
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0);
    std::string expected;
    for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "|\n";
    EXPECT_EQ(slurp(out), expected);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned2"));
}

TEST_F(Start, WorkingFolder) {
    const auto out = dir_ / "pwd.txt";
    const auto folder = dir_ / "work folder";
    std::filesystem::create_directories(folder);
    StartResult r;
    {
        test::StdoutToFile redirect(out);
        r = start("pwd", {}, Wait::Yes, folder);
    }
    ASSERT_TRUE(r.started) << r.error;
    // pwd prints the folder with links resolved, and the temporary folder may lie behind one.
    EXPECT_EQ(slurp(out), std::filesystem::canonical(folder).string() + "\n");

    // Even without waiting for the program, start() must learn of a bad folder before it returns.
    for (Wait wait : {Wait::Yes, Wait::No}) {
        StartResult bad = start("/bin/true", {}, wait, dir_ / "missing");
        EXPECT_FALSE(bad.started);
        EXPECT_NE(bad.error.find("missing"), std::string::npos) << bad.error;
    }
}

TEST_F(Start, ProgramsThatCannotStartSayWhy) {
    const auto plain = put("not-executable", "data");
    const auto noInterpreter = put("broken.sh", "#!/no/such/interpreter\n", true);
    // In turn: not on PATH, no such file, no execute permission, a missing interpreter, a folder,
    // and an empty name.
    const std::string cases[] = {"no-such-program-qm", "/no/such/program", plain.string(), noInterpreter.string(),
                                 (dir_ / "").string(), ""};
    for (const std::string& program : cases) {
        for (Wait wait : {Wait::Yes, Wait::No}) {
            StartResult r = start(program, {"x"}, wait);
            EXPECT_FALSE(r.started) << program;
            EXPECT_FALSE(r.error.empty()) << program;
        }
    }
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // every child was reaped
}

TEST_F(Start, NotWaitingRunsTheProgramAndLeavesNoChildBehind) {
    const auto marker = dir_ / "ran.txt";
    // The program is still running when the parent looks for children; it
    // writes its answer whole, under its final name, only at the end.
    const auto script =
        put("writer", "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" > \"$2.part\"\n/bin/mv \"$2.part\" \"$2\"\n", true);
    StartResult r = start(script.string(), {"hello there", marker.string()}, Wait::No);
    ASSERT_TRUE(r.started) << r.error;
    // The program runs on as a grandchild of init: nothing of ours to reap,
    // before or after it ends.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means no child at all; one still running would have made waitpid return 0.
    EXPECT_EQ(errno, ECHILD);
    ASSERT_TRUE(appears(marker));
    EXPECT_EQ(slurp(marker), "hello there");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(Start, FindProgramSearchesOnlyAbsoluteFoldersOfPath) {
    put("bin/tool", "#!/bin/sh\n", true);
    put("bin/data", "not a program");
    EXPECT_TRUE(findProgram("sh").ends_with("/sh"));
    EXPECT_EQ(findProgram("no-such-program-qm"), "");

    ::setenv("PATH", ("relative:" + (dir_ / "bin").string()).c_str(), 1);
    EXPECT_EQ(findProgram("tool"), (dir_ / "bin" / "tool").string());
    EXPECT_EQ(findProgram("data"), "");
    // A full path is checked as it stands and needs no search.
    EXPECT_EQ(findProgram((dir_ / "bin" / "tool").string()), (dir_ / "bin" / "tool").string());

    // A program in the current folder is not found through an empty or relative entry.
    std::filesystem::current_path(dir_ / "bin");  // put back by TearDown
    ::setenv("PATH", ":.", 1);
    // An empty entry and "." both conventionally mean the current folder, which does hold `tool`
    // at this point.
    EXPECT_EQ(findProgram("tool"), "");
}

}  // namespace
}  // namespace qm::proc
