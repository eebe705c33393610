// A request file no out-box row names is listed by SettleUnlistedRequestFiles
// only when no other program holds the Create File lock: another
// workstation's Create File may be between that file and its row.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/claim_run_lock.h"
#include "eligibility/request_file.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/sample_installation.h"

namespace qm::eligibility {
namespace {

namespace stdfs = std::filesystem;

std::size_t statusRowsNaming(const stdfs::path& data, const std::string& name) {
    if (!fs::findCaseBlind(data, "STATUS.dbf")) return 0;
    std::size_t n = 0;
    auto rows = db::Database(data).query("SELECT FILE FROM STATUS");
    while (rows.next()) n += stdfs::path(rows.text(0)).filename() == name;
    return n;
}

TEST(UnlistedRequests, AFileWhoseCreateFileAnotherProgramHoldsIsLeftToIt) {
    testsupport::SampleInstallation inst{"unlisted"};
    const stdfs::path data = inst.data();
    const stdfs::path folder = data / "carriers" / "MC";
    stdfs::create_directories(folder);
    db::Database(data).exec("UPDATE CARRIER SET CAR_PATH = ? WHERE CAR_ABBR = 'MC'", {folder.string() + "/"});
    RequestText text;
    text.receiverId = "12345";
    text.made = *common::DateTime::fromParts(2024, 3, 5, 9, 5);
    text.levels = {{Level::Payer, "NM1*PR*2*ACME*****PI*12345~"},
                   {Level::Provider, "NM1*1P*2*DOC*****XX*1234567893~"},
                   {Level::Subscriber, "NM1*IL*1*SMITH*ANN****MI*M1~", true}};
    ASSERT_TRUE(fs::writeFile(folder / "MC240305-0.270", Interchange(text, "SUB001", 8, false, text.made) + "\r\n"));

    // Another program holds the lock, as a Create File does until its row is written.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const batch::ClaimRunHold hold = batch::TakePracticeLock(data, std::string(kRequestLockName));
        const char held = hold.held() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &held, 1);
        char c;
        [[maybe_unused]] const ssize_t r = ::read(done[0], &c, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_EQ(SettleUnlistedRequestFiles(data.string()), "");
    EXPECT_EQ(statusRowsNaming(data, "MC240305-0.270"), 0u);
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Let go: the next look lists it, once.
    const std::string told = SettleUnlistedRequestFiles(data.string());
    EXPECT_NE(told.find("MC240305-0.270 (carrier MC, batch 8)"), std::string::npos) << told;
    EXPECT_EQ(statusRowsNaming(data, "MC240305-0.270"), 1u);
    EXPECT_EQ(SettleUnlistedRequestFiles(data.string()), "");
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace qm::eligibility
