// The temporary file of a copy or a write whose program was killed is
// removed by the next program that looks (the start); one whose program is
// still writing it stays, as does every file of another name.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/fs/detail.h"
#include "platform/fs/fs.h"
#include "support/forked_child.h"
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

}  // namespace
}  // namespace qm::fs::test
