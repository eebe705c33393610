// A power cut that keeps names but loses what was not flushed (delayed
// allocation), right after a claim file was checked: the working copy keeps
// its claims, rewritten.
#include <gtest/gtest.h>

#include <string>

#include "intake/recognition.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/power_cut_child.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

// Ignores all progress reports, as this test looks only at the bytes left on the disk.
struct NoProgress : IntakeProgress {
    void setCurrentAction(std::string_view) override {}
    void setCheckingXofY(std::string_view) override {}
    void setBarMax(std::int64_t) override {}
    void setBarValue(std::int64_t) override {}
};

// One unbroken line without any CR LF, so a line end found after the cut can only come from the
// rewrite.
const std::string kWrapped =
    "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~GS*HC*A*B*"
    "20261212*0930*1*X*004010X098A1~ST*837*0001~CLM*CH1001*10~SE*4*0001~";

TEST(IntakePowerCut, TheRewrittenWorkingCopyKeepsItsClaims) {
    // The test body runs in two processes. In the child the root is not empty: it does just the
    // rewrite and leaves through _exit, so the checks below run in the parent alone.
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        common::SharedValues shared;
        dlg::ScriptedPrompter prompter;
        NoProgress progress;
        const std::filesystem::path copy = std::filesystem::path(root) / "MC" / "MC261217.pef";
        // Set before the call so that an unchanged value afterwards means the file was accepted,
        // which gives exit code 0.
        shared.CurrentClaimFile = copy.string();
        RecordParseFile(shared, prompter, progress, copy);
        ::_exit(shared.CurrentClaimFile == copy.string() ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-power");
    const std::filesystem::path root = folder.path() / "root";
    std::filesystem::create_directories(root / "MC");
    testsupport::writeBytes(root / "MC" / "MC261217.pef", kWrapped);  // there before: on the disk
    testsupport::runJournaledChild(root, folder.path() / "side", folder.path() / "steps");
    // A rename that reaches the disk before the new bytes do could leave the final name on a file
    // without its contents.
    for (const std::string& rename : testsupport::renamesBeforeFlush(folder.path() / "steps"))
        ADD_FAILURE() << "renamed before its bytes were flushed: " << rename;
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {root});
    const std::string after = testsupport::readBytes(root / "MC" / "MC261217.pef");
    // Looks for the claim together with its line end: the old unbroken text would fail this as
    // surely as an empty file.
    EXPECT_NE(after.find("CLM*CH1001*10~\r\n"), std::string::npos) << "after the cut: [" << after << "]\n" << changed;
}

}  // namespace
}  // namespace qm::intake
