// What a power cut leaves of the program's own steps, tried directly: the
// step counter of the sweeps, preloaded into this test program run again as
// a child, journals what the child flushed, and the state a power cut may
// leave is made from the journal (cutPower).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/sweep/sweep_runner.h"
#include "support/temp_folder.h"
#include "transmission/terminal/filing.h"

namespace qm::sweep {
namespace {

// The environment variable that tells the child where to take its steps.
constexpr const char* kChildRoot = "QM_POWER_CUT_ROOT";

// Runs this test again as a child with the step counter journaling into
// `side` what it flushes under `root`, and waits for it to end well.
void runJournaled(const stdfs::path& root, const stdfs::path& side) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const auto exe = stdfs::read_symlink("/proc/self/exe");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::setenv(kChildRoot, root.c_str(), 1);
        ::setenv("LD_PRELOAD", QM_SWEEP_HOOK, 1);
        ::setenv("QM_SWEEP_ROOTS", root.c_str(), 1);
        ::setenv("QM_SWEEP_POWER", side.c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

std::string lines(const std::vector<std::string>& changed) {
    std::string out;
    for (const auto& line : changed) out += line + "\n";
    return out;
}

// Folders made on the way to a file, which is then copied in (and flushed):
// the file is there after the cut.
TEST(PowerCutDirect, AFileFlushedIntoFoldersJustMadeSurvivesIt) {
    if (const char* root = std::getenv(kChildRoot)) {
        const stdfs::path r(root);
        if (!fs::makeFolders(r / "made" / "inside")) ::_exit(3);
        if (!fs::copyFile(r / "source.txt", r / "made" / "inside" / "copy.txt", false)) ::_exit(4);
        ::_exit(0);
    }
    testsupport::TempFolder folder("qm-power");
    const stdfs::path root = folder / "root";
    stdfs::create_directories(root);
    testsupport::writeBytes(root / "source.txt", "RECEIVED REPORT\r\n");  // there before: flushed
    runJournaled(root, folder / "side");
    const auto changed = cutPower(folder / "side", {root}, {});
    EXPECT_EQ(testsupport::readBytes(root / "made" / "inside" / "copy.txt"), "RECEIVED REPORT\r\n") << lines(changed);
}

// A received file filed into a data folder that has neither its receive
// folder nor its report list yet: after the cut the file is at its filed
// name, with its row.
TEST(PowerCutDirect, AFiledReceivedFileAndItsRowSurviveIt) {
    const common::DateTime day = *common::DateTime::fromParts(2005, 1, 3, 14, 5, 9);
    testsupport::TempFolder folder("qm-power");
    reg::Store store{folder / "registry"};
    store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission");
    const auto settings = common::RegistryRoutines::at(store, common::kTransmission);
    if (const char* root = std::getenv(kChildRoot)) {
        const stdfs::path data(root);
        dlg::ScriptedPrompter prompter;
        transmission::FilingContext context{data, settings, "AB", prompter, ""};
        ::_exit(transmission::fileReceivedFile(context, data / "got.txt", "R.TXT", day) ? 0 : 3);
    }
    const stdfs::path data = folder / "data";
    stdfs::create_directories(data);
    testsupport::writeBytes(data / "got.txt", "REPORT ONE\r\n");
    runJournaled(data, folder / "side");
    const auto changed = cutPower(folder / "side", {data}, {});
    ASSERT_TRUE(stdfs::exists(data / "RPTS.dbf")) << lines(changed);
    const auto rows = db::Database(data).queryAll("SELECT FILE FROM RPTS");
    ASSERT_EQ(rows.rows.size(), 1u) << lines(changed);
    const std::string filed = std::get<std::string>(rows.rows[0][0]);
    EXPECT_EQ(filed, (data / "Reports" / "MAIL-AB50103-1.txt").string());
    EXPECT_EQ(testsupport::readBytes(filed), "REPORT ONE\r\n") << lines(changed);
}

}  // namespace
}  // namespace qm::sweep
