// What a power cut, a full disk or an earlier version left, as the start
// finds it: a working copy emptied beside its kept copy takes the kept
// copy's claims again; a carrier table without carriers beside carrier
// folders offers the setup again; a run the full disk stopped is told as
// such; an earlier version's owner-only files of a shared data folder are
// opened to the folder's group.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "installation/carrier_files.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/fs/full_disk.h"
#include "shell/startup_fixture.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "support/sample_data_folder.h"

namespace qm::shell::testing {
namespace {

class PowerCutAtStart : public StartupTest {
protected:
    const dlg::PromptCall* boxTitled(const std::string& title) const {
        for (const dlg::PromptCall& call : prompter_.calls())
            if (call.title == title) return &call;
        return nullptr;
    }
};

TEST_F(PowerCutAtStart, AnEmptiedWorkingCopyTakesItsKeptCopysClaimsAgain) {
    installSample();
    const std::string claims = "ISA*00*~GS*HC~ST*837*0001~CLM*CH1001*10~CLM*CH2003*20~SE*4*0001~";
    testsupport::writeBytes(mc() / "MC261217.UN0", "an earlier file's claims");
    testsupport::writeBytes(mc() / "MC261217.UN1", claims);
    testsupport::writeBytes(mc() / "MC261217.pef", "");
    // A working copy of another stem whose kept copies are all empty is named.
    testsupport::writeBytes(mc() / "MC261216.UN0", "");
    testsupport::writeBytes(mc() / "MC261216.pef", "");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(testsupport::readBytes(mc() / "MC261217.pef"), claims);
    const dlg::PromptCall* box = boxTitled(kSettledRunTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text.find("Last File"), std::string::npos) << box->text;
    EXPECT_NE(box->text.find((mc() / "MC261217.UN1").string()), std::string::npos) << box->text;
    EXPECT_NE(box->text.find((mc() / "MC261216.pef").string() + ": its kept copy"), std::string::npos) << box->text;
    EXPECT_EQ(boxTitled(installation::kIncompleteCarriersTitle), nullptr);
}

TEST_F(PowerCutAtStart, ACarrierTableWithoutCarriersBesideCarrierFoldersOffersTheSetupAgain) {
    installSample();
    db::Database(data_).exec("DELETE FROM CARRIER");
    dbf::Table::open(fs::resolveCaseBlind(data_ / "Carrier.dbf"), dbf::Table::Mode::ReadWrite).truncate(0);
    bool offered = false;
    window_.setupWizard = [&] {
        offered = true;
        EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
        common::tables::CreateCarrierTable(data_);
        db::Database(data_).exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME) VALUES ('ZZ', 'Mixed')");
    };
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_TRUE(offered);
    const dlg::PromptCall* box = boxTitled(kUnfinishedSetupTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text.find("setup is offered again"), std::string::npos) << box->text;
    EXPECT_TRUE(stdfs::exists(data_ / installation::kUnfinishedCarrierTableName));
}

// With no carrier folder beside it, an empty carrier table is the start's as
// it is (a data folder whose carriers were all removed).
TEST_F(PowerCutAtStart, AnEmptyCarrierTableWithoutCarrierFoldersIsLeftAsItIs) {
    install();
    db::Database(data_).exec("DELETE FROM CARRIER");
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_FALSE(window_.saw("setupWizard"));
}

TEST_F(PowerCutAtStart, ARunTheFullDiskStoppedIsToldAsSuch) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "stopped by the full disk" : "killed");
        install();
        common::tables::CreateTempHXTable(data_);
        db::Database(data_).exec("INSERT INTO HIST_TMP (UCN, CHARTNO, ELEXFXD, EXCLUDED) VALUES (?, ?, ?, ?)",
                                 {std::int64_t{1}, std::string("UNSENT1"), db::Value{}, false});
        if (full) fs::noteFullDisk(data_);
        prompter_.reply(dlg::UserReply::OK);
        EXPECT_EQ(run(), StartupEnd::Finished);
        ASSERT_FALSE(prompter_.calls().empty());
        const std::string& told = prompter_.calls().back().text;
        EXPECT_EQ(told.rfind(full ? kSettledFullDiskLead : kSettledRunLead, 0), 0u) << told;
        EXPECT_EQ(told.find(kSettledFullDiskEnd) != std::string::npos, full) << told;
        EXPECT_FALSE(fs::fullDiskNoted(data_)) << "told once";
        TearDown();
        prompter_ = dlg::ScriptedPrompter();
        SetUp();
    }
}

// An earlier version left its tables and lists for their owner only in a
// data folder shared with a group: the owner's start opens them to the
// group, and the folder's second user then opens them.
TEST_F(PowerCutAtStart, AnEarlierVersionsOwnerOnlyFilesAreOpenedToTheFoldersGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    constexpr gid_t kGroup = 3000;
    constexpr uid_t kSecond = 2002;
    installWithOutBox();
    common::tables::CreateHistoryTable(data_);
    ASSERT_TRUE(testsupport::shareFolder(root_, data_, kGroup, 02770));
    for (const char* name : {"Carrier.dbf", "STATUS.dbf", "HISTORY.dbf"}) {
        const auto file = fs::findCaseBlind(data_, name);
        ASSERT_TRUE(file) << name;
        ::chown(file->c_str(), 0, 0);
        ::chmod(file->c_str(), 0600);
    }
    prompter_.reply(dlg::UserReply::OK);  // MC's folder holds none of its files
    EXPECT_EQ(run(), StartupEnd::Finished);
    for (const char* name : {"Carrier.dbf", "STATUS.dbf", "HISTORY.dbf"}) {
        const auto file = fs::findCaseBlind(data_, name);
        struct stat st {};
        ASSERT_EQ(::stat(file->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
        EXPECT_EQ(st.st_gid, kGroup) << name;
    }
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecond, kSecond, kGroup)) {
            line.tell('u');
            return;
        }
        try {
            db::Database db(data_);
            db.queryAll("SELECT CAR_ABBR FROM CARRIER");
            db.exec("INSERT INTO STATUS (FILE) VALUES ('MC261217.F00')");
            line.tell('y');
        } catch (...) {
            line.tell('n');
        }
    });
    EXPECT_EQ(second.hear(), 'y');
}

}  // namespace
}  // namespace qm::shell::testing
