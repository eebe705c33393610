/*
 * Checks how the raw command line becomes switches, an upper-cased text, a file extension and a
 * file path. The table test covers the parsing alone with paths that need not exist, while the
 * CommandLinePath tests create real files, because the path is looked up on disk to recover the
 * case that upper-casing loses. Relative paths are resolved against the folder passed as the
 * second argument.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/routines.h"
#include "shell/command_line.h"

namespace qm::shell {
namespace {

namespace stdfs = std::filesystem;

TEST(CommandLine, ParsesFlagsAndExtension) {
    struct Case {
        std::string raw;
        std::string text;
        bool log, upcar;
        std::string extension;
    };
    const std::vector<Case> cases = {
        {"", "", false, false, ""},
        {"/log", "/LOG", true, false, ""},
        {"/UpCar", "/UPCAR", false, true, ""},
        {"  \"/upcar /log\"  ", "/UPCAR /LOG", true, true, ""},
        {"\"/srv/claims/x.unc\"", "/SRV/CLAIMS/X.UNC", false, false, "UNC"},
        {"/srv/claims/x.f01", "/SRV/CLAIMS/X.F01", false, false, "F01"},
        {".unc", ".UNC", false, false, "UNC"},
        {"x.u", "X.U", false, false, ""},       // not a three-letter extension
        {".ab", ".AB", false, false, ""},       // three characters are not enough
        {"/srv/claims/x.unc2", "/SRV/CLAIMS/X.UNC2", false, false, ""},
        // Only whole words are switches; the rest of the text names the file.
        {"/logs/a.unc", "/LOGS/A.UNC", false, false, "UNC"},
        {"/home/ann/logs/a.unc", "/HOME/ANN/LOGS/A.UNC", false, false, "UNC"},
        {"/srv/Upcare clinic/a.unc", "/SRV/UPCARE CLINIC/A.UNC", false, false, "UNC"},
        {"/srv/x/LOG", "/SRV/X/LOG", false, false, ""},
        {"/LOGGING /UPCARS", "/LOGGING /UPCARS", false, false, ""},
        {"/srv/a.unc /log", "/SRV/A.UNC /LOG", true, false, "UNC"},
        {"/UpCar \"/srv/a b.unc\"", "/UPCAR \"/SRV/A B.UNC", false, true, "UNC"},
        {"/log\t/upcar", "/LOG\t/UPCAR", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const CommandLine line = parseCommandLine(c.raw, "/work");
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.traceLog, c.log);
        EXPECT_EQ(line.upgradeCarriers, c.upcar);
        EXPECT_EQ(line.extension, c.extension);
        // A path is set exactly when an extension was recognised: "/srv/x/LOG" keeps its text but
        // yields no filePath.
        EXPECT_EQ(line.filePath.empty(), c.extension.empty());
    }
}

TEST(CommandLine, JoinsArgumentsWithBlanks) {
    // The program name is dropped, and the blank inside "My Claims" comes out just like the one
    // between arguments, without quotes.
    const char* argv[] = {"quillmark", "/home/ann/My Claims/a.unc", "/LOG"};
    EXPECT_EQ(joinArguments(3, argv), "/home/ann/My Claims/a.unc /LOG");
    EXPECT_EQ(joinArguments(1, argv), "");
}

class CommandLinePath : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random number keeps test runs at the same time out of each other's folders.
        root_ = stdfs::temp_directory_path() / ("qm_cmdline_" + std::to_string(rd()));
        stdfs::create_directories(root_ / "My Claims");
        std::ofstream(root_ / "My Claims" / "mixed.unc") << "ISA";
    }
    void TearDown() override { stdfs::remove_all(root_); }
    stdfs::path root_;
};

TEST_F(CommandLinePath, UpperCasedPathFindsTheFileCaseBlind) {
    const stdfs::path file = root_ / "My Claims" / "mixed.unc";
    // Every part of the path is upper-cased here, folders included, so the lookup has to match
    // each level regardless of case.
    const CommandLine line = parseCommandLine(common::UCase(file.string()), "/");
    EXPECT_EQ(line.filePath, file.string());
}

TEST_F(CommandLinePath, PathAsGivenIsKeptWhenItExists) {
    // Now two files differ only in case, and the exact spelling must win over the case-blind
    // match.
    std::ofstream(root_ / "My Claims" / "MIXED.UNC") << "other";
    const CommandLine line = parseCommandLine((root_ / "My Claims" / "MIXED.UNC").string(), "/");
    EXPECT_EQ(line.filePath, (root_ / "My Claims" / "MIXED.UNC").string());
}

TEST_F(CommandLinePath, RelativePathIsTakenFromTheWorkingFolder) {
    // The quotes are stripped, and both the folder and the file name get their case on disk back.
    const CommandLine line = parseCommandLine("\"my claims/MIXED.unc\"", root_);
    EXPECT_EQ(line.filePath, (root_ / "My Claims" / "mixed.unc").string());
}

TEST_F(CommandLinePath, SwitchWordsAreNotPartOfThePath) {
    const stdfs::path file = root_ / "My Claims" / "mixed.unc";
    const CommandLine line = parseCommandLine("/LOG " + file.string() + " /upcar", "/");
    EXPECT_TRUE(line.traceLog);
    EXPECT_TRUE(line.upgradeCarriers);
    EXPECT_EQ(line.filePath, file.string());
}

TEST_F(CommandLinePath, MissingFileKeepsThePathAsTyped) {
    const CommandLine line = parseCommandLine((root_ / "nowhere" / "a.unc").string(), "/");
    // With nothing to match on disk, the typed spelling is returned, not the upper-cased text.
    EXPECT_EQ(line.filePath, (root_ / "nowhere" / "a.unc").string());
}

}  // namespace
}  // namespace qm::shell
