// Received files in a data folder shared with a group: the receive folder
// and what a receive keeps take the folder's group, which may read, write
// and make files in them, whatever the receiving user's own group and the
// rights the transfer program gave the file, so that another workstation's
// user can file what this one kept and change the reports it filed. In a
// private data folder the receive folder stays its owner's only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/event/poll_driver.h"
#include "platform/serial/comm.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "support/serial_line.h"
#include "support/temp_folder.h"
#include "transmission/terminal/filing.h"

namespace qm::serial {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kSecondUser = 2002;
constexpr gid_t kFolderGroup = 3000;

// Every folder and file under `folder` that the folder's group cannot
// read and write (folders: and search), or that is in another group.
std::vector<std::string> notShared(const stdfs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const mode_t want = S_ISDIR(st.st_mode) ? S_IRWXG : (S_IRGRP | S_IWGRP);
        if (st.st_gid != kFolderGroup || (st.st_mode & want) != want)
            found.push_back(stdfs::relative(it->path(), folder).string() + " " + std::to_string(st.st_mode & 07777) +
                            " group " + std::to_string(st.st_gid));
    }
    return found;
}

TEST(SharedReceive, TheReceiveFolderAndTheKeptAndFiledFilesTakeTheGroupOfASharedDataFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
    struct Case {
        const char* folder;
        mode_t mode;  // the data folder's
        bool shared;
    } cases[] = {{"setgid", 02770, true}, {"groupwritable", 0770, true}, {"private", 0700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        testsupport::TempFolder tmp("sharedreceive");
        const stdfs::path data = tmp.path() / "data";
        ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, c.shared ? kFolderGroup : 0, c.mode));
        ev::PollDriver driver;
        testsupport::SimulatedLine line(tmp.path() / "line", R"({"numbers": {"5551234": "CONNECT 9600"},
            "session": [["expect", "GO\r"], ["pause", 0.3], ["run", "sz", "-q", "-b", "r1.txt"], ["send", "OO"], ["await", "x"]]})");
        testsupport::writeBytes(line.boardFiles() / "r1.txt", "REPORT ONE\r\n");
        ::umask(022);  // the transfer program makes its file 0644 in the receiving user's own group
        auto comm = std::make_unique<CommControl>(driver);
        comm->ModemName = line.linePath().string();
        comm->guardTime = 50ms;
        comm->commandTimeout = 2s;
        comm->dialTimeout = 20s;
        comm->PhoneNumber = "5551234";
        comm->Protocol = 5;
        comm->stagingFolder = (data / ".receiving").string();
        std::vector<FinishedTransfer> files;
        comm->onFinishFile = [&](const FinishedTransfer& done) { files.push_back(done); };
        ASSERT_TRUE(comm->dial());
        ASSERT_TRUE(comm->SendLine("GO"));
        ASSERT_TRUE(comm->ReceiveFile("")) << comm->TransferError();
        comm->waitUntilTransferFinished();
        ASSERT_EQ(files.size(), 1u);
        const stdfs::path kept = files.front().localPath;
        ASSERT_TRUE(stdfs::exists(kept));
        EXPECT_TRUE(comm->SendText("x"));
        comm->hangUp();
        comm.reset();
        EXPECT_EQ(line.finish(), "OK");
        struct stat receiving {};
        ASSERT_EQ(::stat((data / ".receiving").c_str(), &receiving), 0);
        if (!c.shared) {
            EXPECT_EQ(receiving.st_mode & 07777, 0700u);
            continue;
        }
        EXPECT_EQ(notShared(data / ".receiving"), std::vector<std::string>{});
        // Filed into the data folder's reports, the file stays shared.
        stdfs::create_directories(data / "Reports");
        ::chown((data / "Reports").c_str(), 0, kFolderGroup);
        ::chmod((data / "Reports").c_str(), c.mode);
        const stdfs::path filed = data / "Reports" / "R1.TXT";
        stdfs::rename(kept, filed);
        transmission::shareFiledFile(filed.string());
        EXPECT_EQ(notShared(data / "Reports"), std::vector<std::string>{});
        // Another user of the group changes the report and makes files
        // where this one's receive kept its own.
        testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& talk) {
            if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) return void(talk.tell('u'));
            const int fd = ::open(filed.c_str(), O_WRONLY | O_APPEND);
            const bool changed = fd >= 0 && ::write(fd, "NOTE\r\n", 6) == 6;
            if (fd >= 0) ::close(fd);
            const stdfs::path mine = kept.parent_path() / "second.txt";
            const int made = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
            if (made >= 0) ::close(made);
            talk.tell(changed && made >= 0 ? 'y' : 'n');
        });
        EXPECT_EQ(second.hear(), 'y');
    }
}

}  // namespace
}  // namespace qm::serial
