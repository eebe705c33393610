// The practice's lock file and the data folder's shared files for a second
// user: of the folder's group whatever the creator's own group, and opened
// to that group by their owner's start after an earlier version made them
// for their owner only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "batch/claim_run_lock.h"
#include "batch/practice_run.h"
#include "intake/batch_number.h"
#include "intake/outbox_row.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "setup/small_disk.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace fsx = std::filesystem;

constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
constexpr gid_t kPracticeGroup = 3100, kFirstOwnGroup = 3101, kSecondOwnGroup = 3102;

// The practice's folder of group 3100, writable by the group, without the
// group-id bit: files made there take their maker's own group unless told.
TEST(PracticeLockGroup, TheLockFileTakesTheFoldersGroupAndTheSecondUserFindsItHeld) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("practice");
    const fsx::path practice = tmp.path() / "practice";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), practice, kPracticeGroup, 0770));
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kFirstUser, kFirstOwnGroup, kPracticeGroup)) return void(line.tell('u'));
        const PracticeRunTake take = TakeFolderPracticeRun(practice.string(), "p1");
        line.tell(take.hold ? 'y' : 'n');
        line.hear();  // held until killed
    });
    ASSERT_EQ(first.hear(), 'y');
    struct stat st {};
    ASSERT_EQ(::stat((practice / ".ClaimRun.P1.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kPracticeGroup);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondOwnGroup, kPracticeGroup)) return void(line.tell('u'));
        const PracticeRunTake take = TakeFolderPracticeRun(practice.string(), "p1");
        line.tell(take.hold ? 'y' : !take.holder.empty() ? 'h' : !take.unavailable.empty() ? 'x' : 'n');
    });
    EXPECT_EQ(second.hear(), 'h') << "y: held twice, x: could not open the lock file, n: nothing said";
    first.kill();
}

// A hold that cannot be taken is said, never taken as "go on".
TEST(PracticeLockGroup, ALockFileThatCannotBeMadeIsSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("practice");
    const fsx::path practice = tmp.path() / "practice";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), practice, kPracticeGroup, 0750));
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondOwnGroup, kPracticeGroup)) return void(line.tell('u'));
        const PracticeRunTake take = TakeFolderPracticeRun(practice.string(), "p1");
        line.tell(take.hold ? 'y' : take.refused && !take.unavailable.empty() ? 'x' : 'n');
    });
    EXPECT_EQ(second.hear(), 'x');
    EXPECT_NE(PracticeRunNotHeldText("the lock file cannot be made").find("Nothing was written"), std::string::npos);
}

// A practice's folder on a disk with no room left for the lock file: the
// refusal names the full disk and asks for space, never for rights the
// user already has.
TEST(PracticeLockGroup, ALockFileAFullDiskRefusesIsToldAsTheFullDisk) {
    testsupport::TempFolder tmp("practice");
    const fsx::path practice = tmp.path() / "practice";
    fsx::create_directories(practice);
    testsupport::SmallDisk disk(practice, "64k,nr_inodes=3");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    for (int i = 0; i < 8; ++i) {  // every file the disk can hold
        const int fd = ::open((practice / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) break;
        ::close(fd);
    }
    const PracticeRunTake take = TakeFolderPracticeRun(practice.string(), "p1");
    ASSERT_FALSE(take.hold);
    EXPECT_TRUE(take.refused);
    EXPECT_TRUE(take.holder.empty()) << "told as held by " << take.holder;
    EXPECT_FALSE(take.refusedByRights);
    const std::string text = PracticeRunNotHeldText(take.unavailable, take.refusedByRights);
    EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
    EXPECT_EQ(text.find("let this user write there"), std::string::npos) << text;
    EXPECT_NE(text.find("space freed"), std::string::npos) << text;
}

// After an upgrade: the folder's last batch number an earlier version made
// for its owner only opens to the folder's group at its owner's start, and
// the second user's New File numbers its batch.
TEST(PracticeLockGroup, TheOwnersStartOpensAnEarlierBatchNumberToTheGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("shared");
    const fsx::path data = tmp.path() / "data";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kPracticeGroup, 02770));
    for (const char* name : {".BatchNumber", ".ClaimRun.lock"}) {
        const int fd = ::open((data / name).c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::fchown(fd, kFirstUser, kFirstOwnGroup);
        ::fchmod(fd, 0600);
        if (name[1] == 'B') { ASSERT_EQ(::write(fd, "41\r\n", 4), 4); }
        ::close(fd);
    }
    const auto secondTakesANumber = [&] {
        testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
            if (!testsupport::becomeUser(kSecondUser, kSecondOwnGroup, kPracticeGroup)) return void(line.tell('u'));
            try {
                const ClaimRunHold hold = TakeClaimRun(data);
                intake::OutboxList outbox;
                line.tell(hold.held() && intake::FreeBatchNumber(1, outbox, data) == 42 ? 'y' : 'n');
            } catch (const std::exception& e) {
                line.tell(std::string(e.what()).find("start the program once as that user") != std::string::npos ? 'x'
                                                                                                                : '?');
            }
        });
        return second.hear();
    };
    EXPECT_EQ(secondTakesANumber(), 'x') << "refused without saying who can open it";
    testsupport::ForkedChild owner([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kFirstUser, kFirstOwnGroup, kPracticeGroup)) return void(line.tell('u'));
        OpenClaimRunLockToGroup(data);
        intake::OpenBatchNumberToGroup(data);
        line.tell('s');
    });
    ASSERT_EQ(owner.hear(), 's');
    EXPECT_EQ(secondTakesANumber(), 'y');
}

}  // namespace
}  // namespace qm::batch
