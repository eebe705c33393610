/*
 * Covers the two logs in the data folder. WriteErrorFile keeps only the latest error: a time
 * stamp, the step and the raw record last handled, with an error box if the file cannot be
 * written. TLog adds lines to a trace file while tracing is on, and stays quiet on failure. Both
 * take the folder from SharedValues, so the tests steer them by changing its fields. One test runs
 * itself again in a child process, to see what a power cut would leave of the error log.
 */
#include "common/logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/vbformat.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/power_cut_child.h"
#include "support/temp_folder.h"

namespace qm::common {
namespace {

namespace stdfs = std::filesystem;

// Gives each test its own data folder and a prompter without replies, so a box appears only where
// a test has scripted an answer.
class LogsTest : public ::testing::Test {
protected:
    LogsTest() {
        shared_.DataFolder = folder_.string();  // no final slash: joined through EndingSlash
    }

    std::string read(const char* name) const { return testsupport::readBytes(folder_ / name); }
    unsigned mode(const char* name) const { return testsupport::fileMode(folder_ / name); }

    // Must stay above folder_: members are initialised in the order of declaration, and folder_
    // takes its path from this one.
    testsupport::TempFolder temp_{"qm-logs"};
    const stdfs::path folder_ = temp_.path();
    SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(LogsTest, WriteErrorFileWritesThreeLinesAndReplacesTheFile) {
    shared_.LastRawRecord = "NM1*IL*1*DOE*JANE~";
    // The stamp is taken inside the call, so the clock is read on both sides. If the second
    // changes meanwhile, the stamp must match one of the two readings.
    const DateTime before = DateTime::now();
    WriteErrorFile(shared_, prompter_, "ANSIParse - no segment order entry");
    const DateTime after = DateTime::now();

    const std::string text = read("errorlog.txt");
    const std::string rest = "\r\nANSIParse - no segment order entry\r\nNM1*IL*1*DOE*JANE~\r\n";
    ASSERT_GT(text.size(), rest.size());
    // What stands before the known tail is the stamp. The size check above keeps this subtraction
    // from wrapping round.
    const std::string stamp = text.substr(0, text.size() - rest.size());
    EXPECT_EQ(text.substr(stamp.size()), rest);
    EXPECT_TRUE(stamp == GeneralDate(before) || stamp == GeneralDate(after)) << stamp;
    // Readable and writable by the owner only, as the log holds raw patient records.
    EXPECT_EQ(mode("errorlog.txt"), 0600u);

    shared_.LastRawRecord = "CLM*1~";
    WriteErrorFile(shared_, prompter_, "second");
    const std::string second = read("errorlog.txt");
    EXPECT_NE(second.find("\r\nsecond\r\nCLM*1~\r\n"), std::string::npos);
    EXPECT_EQ(second.find("ANSIParse"), std::string::npos);  // replaced, not appended
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(LogsTest, WriteErrorFileFailureShowsTheErrorBox) {
    // A folder that does not exist makes each attempt fail, so Retry leads to a second box and
    // Abort ends it.
    shared_.DataFolder = (folder_ / "missing").string();
    prompter_.reply(dlg::UserReply::Retry).reply(dlg::UserReply::Abort);

    WriteErrorFile(shared_, prompter_, "step");

    ASSERT_EQ(prompter_.calls().size(), 2u);  // Retry tries again and fails again
    const dlg::PromptCall& box = prompter_.calls().front();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, dlg::Buttons::AbortRetryIgnore);
    EXPECT_EQ(box.text, "Error 76: Path not found\r\nin WriteErrorFile\r\nThe error occured at line: 10");
}

// A run writes the error log at every box: each write costs no flush of its
// own, and the run's next durable point puts the log on the disk, so a power
// cut after it keeps the last entry.
TEST(ErrorLogFlushes, TheLogGoesToTheDiskWithTheRunsNextDurablePoint) {
    // This branch runs in the child process, where the root is set. It leaves through _exit, so
    // the test framework's own shutdown does not run there, and code 3 reports that an error box
    // came up.
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        SharedValues shared;
        shared.DataFolder = root;
        dlg::ScriptedPrompter prompter;
        for (const char* record : {"CLM*1~", "CLM*2~", "CLM*3~"}) {
            shared.LastRawRecord = record;
            WriteErrorFile(shared, prompter, "DBFMerge");
        }
        // The durable point: the three writes before it are meant to cost no flush, and this call
        // has to take the log along.
        dbf::flushWrittenTables();
        ::_exit(prompter.calls().empty() ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-logs-power");
    const stdfs::path root = folder.path() / "data";
    stdfs::create_directories(root);
    // Starts the child on the data folder and has its file calls recorded in the steps file.
    testsupport::runJournaledChild(root, folder.path() / "side", folder.path() / "steps");
    int flushes = 0;
    std::string steps;
    for (const std::string& line : sweep::linesOf(folder.path() / "steps")) {
        steps += line + "\n";
        // Takes the second word of the line, the name of the call. In "12 fsync x" the spaces are
        // at 2 and 8, so five characters from position 3 give "fsync".
        const auto call = line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
        if (call == "fsync" || call == "fdatasync") ++flushes;
    }
    // Flushing at each write would give a higher count, and forgetting the folder a lower one.
    EXPECT_EQ(flushes, 2) << "the log and its folder, once\n" << steps;
    // Puts the folder into the state a power cut after the child's end would leave, before the log
    // is read.
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {root});
    const std::string text = testsupport::readBytes(root / "errorlog.txt");
    EXPECT_NE(text.find("\r\nDBFMerge\r\nCLM*3~\r\n"), std::string::npos) << text << "\n" << changed;
    // The log is replaced each time, so the second record must not survive beside the third.
    EXPECT_EQ(text.find("CLM*2~"), std::string::npos) << text;
}

TEST_F(LogsTest, TLogAppendsOnlyWhileTracing) {
    // Tracing is off by default, and then not even an empty file may appear.
    TLog(shared_, "Form_Load");
    EXPECT_FALSE(stdfs::exists(folder_ / "Log.txt"));

    shared_.TroubleshooterLogOn = true;
    TLog(shared_, "Form_Load");
    TLog(shared_, "Online = True");
    EXPECT_EQ(read("Log.txt"), "Form_Load\r\nOnline = True\r\n");
    EXPECT_EQ(mode("Log.txt"), 0600u);

    shared_.DataFolder = (folder_ / "missing").string();
    TLog(shared_, "lost");  // a log that cannot be written does not stop the caller
}

}  // namespace
}  // namespace qm::common
