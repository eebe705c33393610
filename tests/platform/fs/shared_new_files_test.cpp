// Files a workstation writes for the others to open, in a data folder shared
// with a group: each takes the folder's group, which may read and write it,
// whoever writes it and whatever that user's own group; in a private folder
// they stay as the writer's umask or the caller's mode makes them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/exclusive_create.h"
#include "platform/fs/fs.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace qm::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr uid_t kFirstUser = 2001;
constexpr gid_t kFolderGroup = 3000;

TEST(SharedFolderNewFiles, TakeTheFolderGroupWithReadAndWriteInASharedFolderOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
    testsupport::TempFolder tmp("fsnewshared");
    const stdfs::path source = tmp.path() / "SOURCE.TXT";
    testsupport::writeBytes(source, "source");
    ::chmod(source.c_str(), 0644);
    struct Case {
        const char* folder;
        mode_t mode;
        gid_t group;      // the folder's
        gid_t made;       // the group of each file written in it
        unsigned umasked;  // the mode of a file made with the umask's rights (022)
        unsigned settings; // the mode of a file written with 0600 (the settings file)
    } cases[] = {
        {"setgid", 02770, kFolderGroup, kFolderGroup, 0664, 0660},
        {"groupwritable", 0770, kFolderGroup, kFolderGroup, 0664, 0660},
        {"private", 0755, kFirstUser, kFirstUser, 0644, 0600},
    };
    const char* names[] = {"notes.txt", "report.txt", "trace.log", "made.txt", "copy.txt", "Quillmark.INI"};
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
            bool ok = writeFile(data / "notes.txt", "notes", false, &error);
            ok = ok && writeFile(data / "report.txt", "first", false, &error);
            ok = ok && writeFile(data / "report.txt", "again", false, &error);  // a replaced file
            ok = ok && appendFile(data / "trace.log", "line\r\n", &error);
            ok = ok && createFileWhole(data / "made.txt", "made", false, &error) == 1;
            ok = ok && copyFile(source, data / "copy.txt", false, &error);
            ok = ok && replaceFile(data / "Quillmark.INI", "[ERAs]\r\n", 0600, &error);
            line.tell(ok ? 'm' : 'f');
        });
        ASSERT_EQ(first.hear(), 'm') << c.folder;
        for (const char* name : names) {
            struct stat st {};
            ASSERT_EQ(::stat((data / name).c_str(), &st), 0) << c.folder << " " << name;
            const unsigned want = std::string(name) == "Quillmark.INI" ? c.settings : c.umasked;
            EXPECT_EQ(st.st_gid, c.made) << c.folder << " " << name;
            EXPECT_EQ(st.st_mode & 07777, want) << c.folder << " " << name;
        }
    }
}

}  // namespace
}  // namespace qm::fs
