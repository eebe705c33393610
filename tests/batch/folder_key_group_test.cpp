// The data folder's key for a second user of a folder shared with a group
// (without the group-id bit): made in the folder's group whatever its
// maker's own group, so the other user's run reads the same key; one the
// other user cannot read stops that run with a message instead of being
// replaced by a key of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/finished_claims.h"
#include "platform/fs/fs.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace fsx = std::filesystem;

constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
constexpr gid_t kFolderGroup = 3100, kFirstOwnGroup = 3101, kSecondOwnGroup = 3102;

// What a user's DataFolderKey gives: the key, or "!" and the message.
std::string keyAs(uid_t user, gid_t ownGroup, const fsx::path& data) {
    std::string got;
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(user, ownGroup, kFolderGroup)) return void(line.tell('\n'));
        std::string out;
        try {
            out = DataFolderKey(data);
        } catch (const std::exception& e) {
            out = std::string("!") + e.what();
        }
        for (char c : out) line.tell(c);
        line.tell('\n');
    });
    for (char c = child.hear(); c != '\n' && c != '\0'; c = child.hear()) got += c;
    return got;
}

TEST(DataFolderKeyGroup, TheKeyTakesTheFoldersGroupAndBothUsersReadTheSameKey) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("folder-key");
    const fsx::path data = tmp.path() / "data";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kFolderGroup, 0770));
    const std::string first = keyAs(kFirstUser, kFirstOwnGroup, data);
    ASSERT_EQ(first.size(), 8u) << first;
    struct stat st {};
    ASSERT_EQ(::stat((data / ".APFolder.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kFolderGroup);
    EXPECT_EQ(st.st_mode & 0660, 0660u);
    EXPECT_EQ(keyAs(kSecondUser, kSecondOwnGroup, data), first);
}

// An earlier build made the key in its maker's own group: its maker's next
// run opens it to the folder's group, and the other user then reads it.
TEST(DataFolderKeyGroup, AnEarlierKeyInItsMakersGroupIsOpenedToTheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("folder-key");
    const fsx::path data = tmp.path() / "data";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kFolderGroup, 0770));
    const int fd = ::open((data / ".APFolder.key").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "0123abcd\r\n", 10), 10);
    ASSERT_EQ(::fchown(fd, kFirstUser, kFirstOwnGroup), 0);
    ASSERT_EQ(::fchmod(fd, 0600), 0);
    ::close(fd);

    // Unreadable: the second user is told, and the key stays the folder's.
    const std::string refused = keyAs(kSecondUser, kSecondOwnGroup, data);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0], '!') << refused;
    EXPECT_NE(refused.find("cannot be read"), std::string::npos) << refused;
    EXPECT_EQ(fs::readFile(data / ".APFolder.key").value_or("").substr(0, 8), "0123abcd");

    EXPECT_EQ(keyAs(kFirstUser, kFirstOwnGroup, data), "0123abcd");
    EXPECT_EQ(keyAs(kSecondUser, kSecondOwnGroup, data), "0123abcd");
}

}  // namespace
}  // namespace qm::batch
