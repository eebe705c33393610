// scripts/demo makes a whole demo data folder: every table it places goes
// with its memo file, so the error dialogs' explanations can be read; then
// it starts the program on it (here a stand-in that notes its start).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "errordialogs/explanation_texts.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/zip/zip.h"
#include "shell/single_instance.h"
#include "support/temp_folder.h"

namespace qm::shell::testing {
namespace {

namespace stdfs = std::filesystem;

// True when the dBase file's version byte says it has a memo file.
bool hasMemoFields(const stdfs::path& dbf) {
    std::ifstream in(dbf, std::ios::binary);
    const int version = in.get();
    return version == 0x83 || version == 0x8B;
}

TEST(DemoScript, EveryTableGoesWithItsMemoFileAndTheExplanationsCanBeRead) {
    testsupport::TempFolder root("qm-demo-script");
    const stdfs::path build = root.path() / "build";
    stdfs::create_directories(build / "tests");
    {
        std::ofstream program(build / "quillmark");
        program << "#!/bin/sh\nprintf '%s' \"$QUILLMARK_REGISTRY\" > \"$(dirname \"$0\")/started\"\n";
    }
    stdfs::permissions(build / "quillmark", stdfs::perms::owner_all);
    const stdfs::path tables = stdfs::read_symlink("/proc/self/exe").parent_path() / "make_fixture_tables";
    ASSERT_TRUE(stdfs::exists(tables)) << tables;
    stdfs::create_symlink(tables, build / "tests" / "make_fixture_tables");
    const stdfs::path archive = tables.parent_path() / "make_support_archive";
    ASSERT_TRUE(stdfs::exists(archive)) << archive;
    stdfs::create_symlink(archive, build / "tests" / "make_support_archive");

    // The demo's lock in a folder of this test's own.
    const stdfs::path runtime = root.path() / "run";
    stdfs::create_directories(runtime);
    const char* wasRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> savedRuntime = wasRuntime ? std::optional<std::string>(wasRuntime) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QM_BUILD_DIR", build.c_str(), 1);
    const proc::StartResult ran =
        proc::start("/bin/bash", {std::string(QM_SOURCE_DIR) + "/scripts/demo"}, proc::Wait::Yes, root.path());
    ::unsetenv("QM_BUILD_DIR");
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(ran.started) << ran.error;
    ASSERT_EQ(ran.exitCode, 0);

    const stdfs::path data = build / "demo" / "data";
    EXPECT_EQ(fs::readFile(build / "started").value_or(""), (build / "demo" / "registry").string());
    int withMemo = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(data)) {
        if (!fs::wildcardMatch("*.dbf", entry.path().filename().string()) || !hasMemoFields(entry.path()))
            continue;
        ++withMemo;
        EXPECT_TRUE(fs::findCaseBlind(entry.path().parent_path(), entry.path().stem().string() + ".dbt"))
            << entry.path();
    }
    EXPECT_GE(withMemo, 2);  // ANSIMSGS and APMSGS at least

    // The explanations of the demo's error dialogs.
    db::Database dataDb(data);
    // The master carrier list and the scripts the carrier setup offers.
    EXPECT_FALSE(dataDb.queryAll("SELECT BBSPHONE2 FROM MCARRIER WHERE CAR_ABBR = 'MC'").rows.empty());
    EXPECT_FALSE(dataDb.queryAll("SELECT ABBR FROM SCRIPTS").rows.empty());
    // The support archive and the licence of the carrier installation.
    const auto members = zip::list(data / "Support.zip");
    ASSERT_TRUE(members.has_value());
    EXPECT_GE(members->size(), 4u);
    for (const auto& member : *members) EXPECT_TRUE(member.encrypted) << member.name;
    EXPECT_TRUE(fs::exists(data / "Q5_License.txt"));
    for (const auto& [carrier, key] : {std::pair{"MC", "16200-SV101-2"}, {"BS", "5500-CLM02"}, {"BS", "17200-DTP03"}}) {
        const auto lines = errordialogs::lookupExplanation(dataDb, errordialogs::MessageQuery::X12, carrier, key);
        ASSERT_TRUE(lines.has_value()) << key;
        EXPECT_FALSE(lines->empty()) << key;
    }
    // The eligibility wizard: its menu item shown, its service lists there.
    EXPECT_EQ(dataDb.queryAll("SELECT CODE FROM POSCODES").rows.size(), 3u);
    EXPECT_EQ(dataDb.queryAll("SELECT CODE FROM TOSCODES").rows.size(), 2u);
    EXPECT_NE(fs::readFile(build / "demo" / "registry").value_or("").find("value \"QMAIL\" dword 2"),
              std::string::npos);
    // The Tovrel window: its layout table, the practice T1, its menu item shown.
    EXPECT_FALSE(dataDb.queryAll("SELECT TOVREL_FLD FROM TOVRELMX").rows.empty());
    EXPECT_TRUE(fs::findCaseBlind(data / "altapoint", "T111.dbf"));
    EXPECT_NE(fs::readFile(build / "demo" / "registry").value_or("").find("value \"Tovrel\" dword 1"),
              std::string::npos);
}


// A build folder with a stand-in program (it notes its start; given "hold"
// it runs until the file "release" appears) and the demo's two tools.
struct StandInBuild {
    explicit StandInBuild(const stdfs::path& build) : build(build) {
        stdfs::create_directories(build / "tests");
        {
            std::ofstream program(build / "quillmark");
            program << "#!/bin/sh\nhere=$(dirname \"$0\")\nprintf '%s' \"$QUILLMARK_REGISTRY\" > \"$here/started\"\n"
                       "if [ \"$1\" = hold ]; then while [ ! -e \"$here/release\" ]; do sleep 0.05; done; fi\n";
        }
        stdfs::permissions(build / "quillmark", stdfs::perms::owner_all);
        const stdfs::path tools = stdfs::read_symlink("/proc/self/exe").parent_path();
        for (const char* tool : {"make_fixture_tables", "make_support_archive"})
            stdfs::create_symlink(tools / tool, build / "tests" / tool);
    }
    stdfs::path build;
};

// The script run with `environment` set (an empty value unsets it), its
// error output kept in `errors`.
struct DemoRun {
    std::optional<proc::Child> child;
    stdfs::path errors;
};
DemoRun startDemo(const stdfs::path& folder, const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& environment) {
    DemoRun run;
    run.errors = folder / (name + ".err");
    const int err = ::open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out = ::open((folder / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [key, value] : environment) {
        const char* was = std::getenv(key.c_str());
        saved.emplace_back(key, was ? std::optional<std::string>(was) : std::nullopt);
        if (value.empty()) ::unsetenv(key.c_str());
        else ::setenv(key.c_str(), value.c_str(), 1);
    }
    std::vector<std::string> argv{std::string(QM_SOURCE_DIR) + "/scripts/demo"};
    argv.insert(argv.end(), args.begin(), args.end());
    run.child = proc::startChild("/bin/bash", argv, -1, out, err, folder);
    for (const auto& [key, was] : saved) {
        if (was) ::setenv(key.c_str(), was->c_str(), 1);
        else ::unsetenv(key.c_str());
    }
    ::close(out);
    ::close(err);
    return run;
}

ino_t inodeOf(const stdfs::path& link) {
    struct stat st {};
    return ::lstat(link.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A second scripts/demo, while the first demo's program runs, says the demo
// is already running and ends before it touches anything: the board's links
// stay those the running demo's program dials through, in plain and in
// AltaPoint 7 mode (which would also stop the running demo's server). The
// first demo ended, the next one starts. A program running by itself stops
// the demo the same way.
TEST(DemoScript, ASecondDemoLeavesTheRunningOneAlone) {
    testsupport::TempFolder root("qm-demo-twice");
    const StandInBuild build(root.path() / "build");
    const stdfs::path runtime = root.path() / "run";
    stdfs::create_directories(runtime);
    const std::vector<std::pair<std::string, std::string>> env = {
        {"QM_BUILD_DIR", build.build.string()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"QM_DEMO_ALTAPOINT", ""},
        {"QM_DEMO_BUILD", ""}, {"QM_DEMO_SETUP", ""}};

    DemoRun first = startDemo(root.path(), "first", {"hold"}, env);
    ASSERT_TRUE(first.child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!stdfs::exists(build.build / "started") && !first.child->tryWait() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(stdfs::exists(build.build / "started")) << fs::readFile(first.errors).value_or("");
    const stdfs::path board = build.build / "demo" / "board";
    const ino_t line = inodeOf(board / "line");
    const ino_t other = inodeOf(board / "board");
    ASSERT_NE(line, 0u);
    const stdfs::path pty = stdfs::read_symlink(board / "line");
    stdfs::remove(build.build / "started");

    for (const char* mode : {"", "7", "5"}) {
        SCOPED_TRACE(std::string("QM_DEMO_ALTAPOINT=") + mode);
        auto second = env;
        second[2].second = mode;
        DemoRun again = startDemo(root.path(), "second", {}, second);
        ASSERT_TRUE(again.child);
        EXPECT_EQ(again.child->wait(), 1);
        EXPECT_NE(fs::readFile(again.errors).value_or("").find("The demo is already running"), std::string::npos)
            << fs::readFile(again.errors).value_or("");
        EXPECT_FALSE(stdfs::exists(build.build / "started")) << "a second program was started";
        EXPECT_EQ(inodeOf(board / "line"), line);
        EXPECT_EQ(inodeOf(board / "board"), other);
        EXPECT_TRUE(stdfs::exists(pty)) << "the running demo's line is gone";
        EXPECT_FALSE(stdfs::exists(build.build / "demo" / "pg_server.info"));
        EXPECT_FALSE(stdfs::exists(build.build / "demo" / "registry-ap7"));
        EXPECT_FALSE(stdfs::exists(build.build / "demo-altapoint5"));
    }

    std::ofstream(build.build / "release") << "";
    EXPECT_EQ(first.child->wait(), 0) << fs::readFile(first.errors).value_or("");
    stdfs::remove(build.build / "release");

    // The first demo over, the next one starts (nothing the first left
    // behind holds its lock).
    DemoRun next = startDemo(root.path(), "next", {}, env);
    ASSERT_TRUE(next.child);
    EXPECT_EQ(next.child->wait(), 0) << fs::readFile(next.errors).value_or("");
    EXPECT_TRUE(stdfs::exists(build.build / "started"));
    stdfs::remove(build.build / "started");

    // A program already running: the demo says so and starts nothing.
    SingleInstance running(runtime / "quillmark.lock");
    ASSERT_TRUE(running.acquire());
    DemoRun refused = startDemo(root.path(), "refused", {}, env);
    ASSERT_TRUE(refused.child);
    EXPECT_EQ(refused.child->wait(), 1);
    EXPECT_NE(fs::readFile(refused.errors).value_or("").find("Quillmark is already running on this machine"),
              std::string::npos)
        << fs::readFile(refused.errors).value_or("");
    EXPECT_FALSE(stdfs::exists(build.build / "started"));
}

// QM_DEMO_BUILD=none on a clone never built says to build first.
TEST(DemoScript, NoBuildSaysToBuildFirst) {
    testsupport::TempFolder root("qm-demo-nobuild");
    const stdfs::path runtime = root.path() / "run";
    stdfs::create_directories(runtime);
    DemoRun run = startDemo(root.path(), "none", {},
                        {{"QM_BUILD_DIR", (root.path() / "build").string()},
                         {"XDG_RUNTIME_DIR", runtime.string()},
                         {"QM_DEMO_BUILD", "none"},
                         {"QM_DEMO_ALTAPOINT", ""},
                         {"QM_DEMO_SETUP", ""}});
    ASSERT_TRUE(run.child);
    EXPECT_EQ(run.child->wait(), 1);
    const std::string said = fs::readFile(run.errors).value_or("");
    EXPECT_NE(said.find("holds no built program: run scripts/demo once without it"), std::string::npos) << said;
    EXPECT_FALSE(stdfs::exists(root.path() / "build"));
}

}  // namespace
}  // namespace qm::shell::testing
