// What a power cut leaves of the program's own steps, tried directly: the
// step counter of the sweeps, preloaded into this test program run again as
// a child, journals what the child flushed, and the state a power cut may
// leave is made from the journal (cutPower).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/power_cut_child.h"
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
    const int status = testsupport::runHookedChild(
        {{kChildRoot, root.string()}, {"QM_SWEEP_ROOTS", root.string()}, {"QM_SWEEP_POWER", side.string()}});
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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

// What each state of a power cut leaves of a file written without a flush
// and renamed into place: over an existing file (a, its folder flushed
// after), to a name that held none (b, its folder flushed), a file made and
// written with nothing flushed (c), and a file flushed, then renamed over an
// existing file with its folder unflushed (d: names undone, the old file is
// back and the new name, made since, gone). A rename is no flush: a file
// renamed into place holds what was flushed of it (nothing) unless the file
// system flushes a file renamed over another.
struct RenamedCase {
    PowerState state;
    // What a/f, b/f, c/f and d/f hold after the cut (nullopt: no file), and d/f.tmp.
    std::optional<std::string> a, b, c, d, dTmp;
};

class PowerCutStates : public ::testing::TestWithParam<RenamedCase> {};

void writeFile(const stdfs::path& p, const std::string& bytes, bool flush) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(3);
    if (flush && ::fsync(fd) != 0) ::_exit(4);
    ::close(fd);
}
void flushFolder(const stdfs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) ::_exit(5);
    ::close(fd);
}

TEST_P(PowerCutStates, ARenameIsNoFlush) {
    if (const char* root = std::getenv(kChildRoot)) {
        const stdfs::path r(root);
        writeFile(r / "a" / "f.tmp", "NEW", false);
        if (::rename((r / "a" / "f.tmp").c_str(), (r / "a" / "f").c_str()) != 0) ::_exit(6);
        flushFolder(r / "a");
        writeFile(r / "b" / "f.tmp", "NEW", false);
        if (::rename((r / "b" / "f.tmp").c_str(), (r / "b" / "f").c_str()) != 0) ::_exit(6);
        flushFolder(r / "b");
        writeFile(r / "c" / "f", "NEW", false);
        writeFile(r / "d" / "f.tmp", "NEW", true);
        if (::rename((r / "d" / "f.tmp").c_str(), (r / "d" / "f").c_str()) != 0) ::_exit(6);
        ::_exit(0);
    }
    testsupport::TempFolder folder("qm-power");
    const stdfs::path root = folder / "root";
    for (const char* sub : {"a", "b", "c", "d"}) stdfs::create_directories(root / sub);
    testsupport::writeBytes(root / "a" / "f", "OLD");  // there before: flushed
    testsupport::writeBytes(root / "d" / "f", "OLD");
    runJournaled(root, folder / "side");
    const auto changed = cutPower(folder / "side", {root}, {}, GetParam().state);
    auto held = [](const stdfs::path& p) -> std::optional<std::string> {
        if (!stdfs::exists(p)) return std::nullopt;
        return testsupport::readBytes(p);
    };
    const RenamedCase& c = GetParam();
    EXPECT_EQ(held(root / "a" / "f"), c.a) << powerStateName(c.state) << "\n" << lines(changed);
    EXPECT_EQ(held(root / "b" / "f"), c.b) << powerStateName(c.state) << "\n" << lines(changed);
    EXPECT_EQ(held(root / "c" / "f"), c.c) << powerStateName(c.state) << "\n" << lines(changed);
    EXPECT_EQ(held(root / "d" / "f"), c.d) << powerStateName(c.state) << "\n" << lines(changed);
    EXPECT_EQ(held(root / "d" / "f.tmp"), c.dTmp) << powerStateName(c.state) << "\n" << lines(changed);
}

INSTANTIATE_TEST_SUITE_P(
    EachState, PowerCutStates,
    ::testing::Values(RenamedCase{PowerState::NamesUndone, "", "", std::nullopt, "OLD", std::nullopt},
                      RenamedCase{PowerState::NamesKept, "", "", "", "NEW", std::nullopt},
                      RenamedCase{PowerState::RenameOverFlushes, "NEW", "", "", "NEW", std::nullopt}));

}  // namespace
}  // namespace qm::sweep
