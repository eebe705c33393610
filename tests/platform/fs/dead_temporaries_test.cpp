// The temporary file of a copy or a write whose program was killed is
// removed by the next program that looks (the start); one whose program is
// still writing it stays, as does every file of another name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/detail.h"
#include "platform/fs/fs.h"
#include "support/forked_child.h"
#include "support/power_cut_child.h"
#include "temp_folder.h"

namespace qm::fs::test {
namespace {

namespace stdfs = std::filesystem;

class DeadTemporaries : public TempFolder {};

std::vector<std::string> hiddenNames(const stdfs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : stdfs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.') out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(DeadTemporaries, AKilledCopysFileGoesAndALiveOnesStays) {
    const stdfs::path target = dir_ / "CLAIMS.txt";
    // Another program's copy under way: its temporary file, written in part.
    testsupport::ForkedChild copier([&](const testsupport::ForkedChild::Line& line) {
        stdfs::path temp;
        const int fd = detail::createTempBeside(target, 0600, &temp);
        if (fd < 0 || ::write(fd, "ISA*00*", 7) != 7) return;
        line.tell('w');
        line.hear();  // killed here
    });
    ASSERT_EQ(copier.hear(), 'w');
    // Files the copies' clean-up leaves alone whatever their state.
    put(".qm-0123456789abcdef.tmp", "an earlier version's copy");
    put(".qm-copy-notsixteenhexdigs.tmp", "not a copy's name");
    put(".hidden", "the user's");
    const std::vector<std::string> before = hiddenNames(dir_);
    ASSERT_EQ(before.size(), 4u);

    EXPECT_EQ(removeDeadTemporaries(dir_), 0) << "a copy still being written keeps its file";
    EXPECT_EQ(hiddenNames(dir_), before);

    copier.kill();
    EXPECT_EQ(removeDeadTemporaries(dir_), 1);
    EXPECT_EQ(hiddenNames(dir_),
              (std::vector<std::string>{".hidden", ".qm-0123456789abcdef.tmp", ".qm-copy-notsixteenhexdigs.tmp"}));
    EXPECT_FALSE(stdfs::exists(target));
}

TEST_F(DeadTemporaries, ACopyInThisProgramKeepsItsFileUntilItHasItsName) {
    stdfs::path temp;
    const int fd = detail::createTempBeside(dir_ / "A.dbf", 0600, &temp);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(detail::isTempName(temp.filename().string())) << temp;
    EXPECT_EQ(removeDeadTemporaries(dir_), 0);
    EXPECT_TRUE(stdfs::exists(temp));
    ::close(fd);
    EXPECT_EQ(removeDeadTemporaries(dir_), 1);

    // Copies and writes that ended leave nothing behind.
    put("from.txt", "bytes");
    ASSERT_TRUE(copyFile(dir_ / "from.txt", dir_ / "to.txt", false));
    ASSERT_TRUE(writeFile(dir_ / "written.txt", "bytes"));
    EXPECT_TRUE(hiddenNames(dir_).empty());
}

// Another program's clean-up may look between the moment a write makes its
// temporary file and the moment it locks it: the write then goes on under
// another name, and the file is written whole.
TEST(DeadTemporariesRace, AWriteWhoseTemporaryWasRemovedBeforeItsLockWritesItsFileAnyway) {
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty())
        ::_exit(writeFile(stdfs::path(root) / ".SendInDoubt-0123", "MC\tMC261218.F00\t12/18/2026\n") ? 0 : 3);
    testsupport::TempFolder folder("qm-temp-race");
    const stdfs::path root = folder.path();
    // The write is held right after it made its temporary file (its first
    // step), before it took the file's lock.
    testsupport::HeldChild child({{testsupport::kPowerCutChildRoot, root.string()}, {"QM_SWEEP_ROOTS", root.string()}},
                                 1);
    ASSERT_TRUE(child.waitHeld()) << "the write was not held at its temporary file";
    EXPECT_EQ(removeDeadTemporaries(root), 1) << "the clean-up met the unlocked temporary file";
    const int status = child.letGo();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed: status " << status;
    EXPECT_EQ(testsupport::readBytes(root / ".SendInDoubt-0123"), "MC\tMC261218.F00\t12/18/2026\n");
    EXPECT_EQ(hiddenNames(root), std::vector<std::string>{".SendInDoubt-0123"});
}

}  // namespace
}  // namespace qm::fs::test
