// scripts/demo makes a whole demo data folder: every table it places goes
// with its memo file, so the error dialogs' explanations can be read; then
// it starts the program on it (here a stand-in that notes its start).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "errordialogs/explanation_texts.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/zip/zip.h"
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

    ::setenv("QM_BUILD_DIR", build.c_str(), 1);
    const proc::StartResult ran =
        proc::start("/bin/bash", {std::string(QM_SOURCE_DIR) + "/scripts/demo"}, proc::Wait::Yes, root.path());
    ::unsetenv("QM_BUILD_DIR");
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

}  // namespace
}  // namespace qm::shell::testing
