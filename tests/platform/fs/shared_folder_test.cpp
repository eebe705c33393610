// Private files in a data folder that several workstations share through
// its group: they take the folder's group and open to it; elsewhere they
// stay their owner's alone. A file another user wrote is taken over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace qm::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
constexpr gid_t kFolderGroup = 3000;

struct Made {
    unsigned mode = 0;
    gid_t group = 0;
    uid_t owner = 0;
};
Made madeOf(const stdfs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_gid, st.st_uid};
}

TEST(SharedFolderFiles, PrivateFilesOpenToTheGroupOfASharedFolderOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another group needs root";
    testsupport::TempFolder tmp("fsshared");
    const stdfs::path source = tmp.path() / "CLAIMS.UNC";
    testsupport::writeBytes(source, "ISA*00*");
    ::chmod(source.c_str(), 0644);
    struct Case {
        const char* folder;
        mode_t mode;
        gid_t group;
        unsigned made;
    } cases[] = {
        {"setgid", 02770, kFolderGroup, 0660},
        {"groupwritable", 0770, kFolderGroup, 0660},
        {"private", 0700, 0, 0600},
    };
    for (const Case& c : cases) {
        const stdfs::path folder = tmp.path() / c.folder;
        ASSERT_TRUE(testsupport::shareFolder(tmp.path(), folder, c.group, c.mode));
        std::string error;
        ASSERT_TRUE(copyFileOwnerOnly(source, folder / "WORK.pef", false, &error)) << error;
        ASSERT_TRUE(writeFile(folder / "FINISHED.ANS", "ISA", true, &error)) << error;
        ASSERT_TRUE(appendFile(folder / "trace.log", "line\r\n", true, &error)) << error;
        testsupport::writeBytes(folder / "MOVED.UN0", "x");
        ::chmod((folder / "MOVED.UN0").c_str(), 0644);
        ASSERT_TRUE(makeOwnerOnly(folder / "MOVED.UN0", &error)) << error;
        for (const char* name : {"WORK.pef", "FINISHED.ANS", "trace.log", "MOVED.UN0"}) {
            const Made made = madeOf(folder / name);
            EXPECT_EQ(made.mode, c.made) << c.folder << " " << name;
            EXPECT_EQ(made.group, c.group) << c.folder << " " << name;
        }
    }
}

// A folder a workstation makes inside a shared data folder (the saved
// reports' folder) is shared the same way: it takes the data folder's group,
// which may write in it, and the group-id bit where the data folder has it.
TEST(SharedFolderFiles, AFolderMadeInASharedFolderTakesItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
    testsupport::TempFolder tmp("fsshared");
    struct Case {
        const char* folder;
        mode_t mode;
        gid_t group;
        gid_t made;
        unsigned bits;  // the group's write right and the group-id bit of the folder made
    } cases[] = {
        {"setgid", 02770, kFolderGroup, kFolderGroup, 02020},
        {"groupwritable", 0770, kFolderGroup, kFolderGroup, 0020},
        {"private", 0755, kFirstUser, kFirstUser, 0},
    };
    for (const Case& c : cases) {
        const stdfs::path data = tmp.path() / c.folder;
        ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, c.group, c.mode));
        if (c.group == kFirstUser) {
            ASSERT_EQ(::chown(data.c_str(), kFirstUser, kFirstUser), 0);
        }
        testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
            if (!testsupport::becomeUser(kFirstUser, kFirstUser, kFolderGroup)) return void(line.tell('u'));
            ::umask(022);
            std::string error;
            line.tell(makeFolders(data / "Reports" / "Saved", &error) ? 'm' : 'f');
        });
        ASSERT_EQ(first.hear(), 'm') << c.folder;
        for (const stdfs::path& made : {data / "Reports", data / "Reports" / "Saved"}) {
            const Made m = madeOf(made);
            EXPECT_EQ(m.group, c.made) << made;
            EXPECT_EQ(m.mode & 02020, c.bits) << made;
        }
    }
}

// A claim file another account wrote into the input folder, which this user
// may read: a private copy of it takes its name, so the run goes on with it.
TEST(SharedFolderFiles, AFileAnotherUserWroteIsTakenOverWhenItCanBeRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("fsshared");
    const stdfs::path input = tmp.path() / "input";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), input, kFolderGroup, 02770));
    const stdfs::path claims = input / "CLAIMS.UNC";
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kFirstUser, kFirstUser, kFolderGroup)) return void(line.tell('u'));
        std::string error;
        const bool made = writeFile(claims, "ISA*00*claims", false, &error);
        ::chmod(claims.c_str(), 0640);
        line.tell(made ? 'm' : 'f');
    });
    ASSERT_EQ(first.hear(), 'm');
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) return void(line.tell('u'));
        std::string error;
        line.tell(makeOwnerOnly(claims, &error) ? 'y' : 'n');
    });
    EXPECT_EQ(second.hear(), 'y') << "the other account's claim file stopped the run";
    const Made made = madeOf(claims);
    EXPECT_EQ(made.owner, kSecondUser);
    EXPECT_EQ(made.mode, 0660u);
    EXPECT_EQ(made.group, kFolderGroup);
    EXPECT_EQ(testsupport::readBytes(claims), "ISA*00*claims");
    for (const auto& entry : stdfs::directory_iterator(input))
        EXPECT_EQ(entry.path().filename(), "CLAIMS.UNC") << "left beside it";
}

}  // namespace
}  // namespace qm::fs
