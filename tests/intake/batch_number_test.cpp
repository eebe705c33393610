// Batch numbers taken by several workstations of one data folder at once.
#include "intake/batch_number.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace qm::intake {
namespace {

// Four processes (four workstations, each with its own stored BATCHID) take
// numbers in one data folder at the same time: no number is given twice.
TEST(BatchNumbers, WorkstationsOfOneDataFolderNeverTakeOneNumber) {
    testsupport::TempFolder tmp;
    constexpr int kWorkstations = 4, kEach = 25;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWorkstations; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeEnds[0]);
            std::int64_t stored = 0;  // this workstation's own BATCHID
            const OutboxList outbox;
            for (int i = 0; i < kEach; ++i) {
                try {
                    stored = FreeBatchNumber(stored, outbox, tmp.path());
                } catch (...) {
                    ::_exit(2);
                }
                const std::string line = std::to_string(stored) + "\n";
                if (::write(pipeEnds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(pipeEnds[1]);
    std::string all;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::multiset<int> numbers;
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
        numbers.insert(std::stoi(all.substr(at, end - at)));
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kWorkstations * kEach));
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size()) << all;
    EXPECT_EQ(*numbers.rbegin(), kWorkstations * kEach);
}

// A workstation whose own count is behind the folder's goes on after the
// folder's; one that is ahead keeps its own; a folder number that is no
// number is passed over.
TEST(BatchNumbers, TheLaterOfTheStoredAndTheFoldersNumberLeads) {
    testsupport::TempFolder tmp;
    const OutboxList outbox;
    EXPECT_EQ(FreeBatchNumber(41, outbox, tmp.path()), 42);
    EXPECT_EQ(FreeBatchNumber(7, outbox, tmp.path()), 43);
    EXPECT_EQ(FreeBatchNumber(100, outbox, tmp.path()), 101);
    EXPECT_EQ(FreeBatchNumber(9999, outbox, tmp.path()), 1);
    EXPECT_EQ(FreeBatchNumber(0, outbox, tmp.path()), 2);
    std::FILE* f = std::fopen((tmp.path() / ".BatchNumber").c_str(), "w");
    std::fputs("garbage", f);
    std::fclose(f);
    EXPECT_EQ(FreeBatchNumber(5, outbox, tmp.path()), 6);
}

}  // namespace
}  // namespace qm::intake

namespace qm::intake {
namespace {

// Two users of a data folder shared through its group (setgid): each numbers
// its batches in the folder's one file, which takes the folder's group.
TEST(BatchNumbers, TheSecondUserOfAGroupSharedFolderNumbersAfterTheFirst) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    constexpr gid_t kPracticeGroup = 61010;
    testsupport::TempFolder tmp;
    const std::filesystem::path data = tmp.path() / "data";
    std::filesystem::create_directory(data);
    ::chmod(tmp.path().c_str(), 0711);
    ASSERT_EQ(::chown(data.c_str(), 0, kPracticeGroup), 0);
    ASSERT_EQ(::chmod(data.c_str(), 02770), 0);
    const auto numberAs = [&](uid_t user, std::int64_t stored) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const gid_t groups[] = {kPracticeGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(100);
            try {
                ::_exit(FreeBatchNumber(stored, OutboxList(), data));
            } catch (...) {
                ::_exit(101);
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(numberAs(61001, 5), 6);
    EXPECT_EQ(numberAs(61002, 2), 7) << "101: the second user could not open the folder's number";
    struct stat st {};
    ASSERT_EQ(::stat((data / ".BatchNumber").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, kPracticeGroup);
}

}  // namespace
}  // namespace qm::intake
