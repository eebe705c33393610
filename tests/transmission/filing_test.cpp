#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "terminal_support.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::test {
namespace {

using Filing = TerminalFixture;

const common::DateTime kDay = *common::DateTime::fromParts(2005, 1, 3, 14, 5, 9);

TEST(FilingNames, TheDateNumberLosesItsLeadingZero) {
    EXPECT_EQ(dateNumber(kDay), 50103);
    EXPECT_EQ(dateNumber(*common::DateTime::fromParts(2026, 12, 13)), 261213);
}

TEST(FilingNames, SendersNamesAreReducedToAPlainFileName) {
    struct Case {
        const char* remote;
        const char* name;
    };
    for (const Case& c : {Case{"report.txt", "report.txt"}, Case{"C:\\OUT\\R1.TXT", "R1.TXT"},
                          Case{"../../etc/passwd", "passwd"}, Case{"dir/", ""}, Case{"..", ""}, Case{".", ""},
                          Case{"", ""}, Case{"a\x01b", ""}, Case{"x\\..", ""}}) {
        EXPECT_EQ(senderBaseName(c.remote), c.name) << c.remote;
    }
}

TEST_F(Filing, NumbersSendersNamesThatAreTaken) {
    std::string in = (folder / "in").string() + "/";
    std::filesystem::create_directories(in);
    struct Case {
        const char* name;
        std::vector<const char*> existing;
        const char* want;
    };
    for (const Case& c : {Case{"report.txt", {}, "report.txt"}, Case{"report.txt", {"report.txt"}, "report(1).txt"},
                          Case{"README", {"README", "README(1)"}, "README(2)"},
                          Case{"a.b.txt", {"a.b.txt"}, "a.b(1).txt"}}) {
        for (const char* e : c.existing) testsupport::writeBytes(in + e, "x");
        EXPECT_EQ(freeSenderName(in, c.name), in + c.want);
        for (const char* e : c.existing) std::filesystem::remove(in + e);
    }
}

TEST_F(Filing, FilesReceivedReportsUnderMailNamesWithTheirRows) {
    FilingContext context{data, settingsKey(), "AB", prompter, ""};
    for (int i = 1; i <= 2; ++i) {
        auto received = folder / ("got" + std::to_string(i));
        testsupport::writeBytes(received, "report");
        auto filed = fileReceivedFile(context, received, "R.TXT", kDay);
        ASSERT_TRUE(filed);
        EXPECT_EQ(*filed, (data / "Reports" / ("MAIL-AB50103-" + std::to_string(i) + ".txt")).string());
        EXPECT_FALSE(std::filesystem::exists(received));
    }
    db::Database db(data);
    EXPECT_EQ(db.fields("RPTS").size(), 7u);  // made as the terminal makes it
    auto rows = db.queryAll("SELECT FILE, \"FROM\", SORTDATE, DATE FROM RPTS");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows.at(1, "FILE")), (data / "Reports" / "MAIL-AB50103-2.txt").string());
    EXPECT_EQ(std::get<std::string>(rows.at(0, "FROM")), "AB");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SORTDATE")).size(), 11u);  // YYMMDD hhmm
}

TEST_F(Filing, TheReceiveFolderComesFromTheIniFileThenTheSetting) {
    EXPECT_EQ(receiveFolder(data, settingsKey()), data.string() + "/Reports/");
    settingsKey().SetRegistryValue("ReceivePath", std::string((folder / "recv").string()), reg::ValueType::String);
    EXPECT_EQ(receiveFolder(data, settingsKey()), (folder / "recv").string() + "/");
    auto ini = common::cIniFile::forDataFolder(data);
    ini.setValue("Downloads", "DownloadDir", "");
    EXPECT_EQ(receiveFolder(data, settingsKey()), (folder / "recv").string() + "/");
    ini.setValue("Downloads", "DownloadDir", (folder / "dl").string());
    EXPECT_EQ(receiveFolder(data, settingsKey()), (folder / "dl").string() + "/");
}

TEST_F(Filing, SendersNamesAreKeptWhenAskedAndUnusableOnesGetMailNames) {
    setNumber("DLUseSource", 1);
    FilingContext context{data, settingsKey(), "AB", prompter, ""};
    std::filesystem::create_directories(data / "Reports");
    testsupport::writeBytes(data / "Reports" / "report.txt", "old");
    struct Case {
        const char* remote;
        const char* want;
    };
    for (const Case& c : {Case{"report.txt", "report(1).txt"}, Case{"../../evil.txt", "evil.txt"},
                          Case{"..", "MAIL-AB50103-1.txt"}}) {
        auto received = folder / "got";
        testsupport::writeBytes(received, c.remote);
        auto filed = fileReceivedFile(context, received, c.remote, kDay);
        ASSERT_TRUE(filed) << c.remote;
        EXPECT_EQ(*filed, (data / "Reports" / c.want).string());
    }
    EXPECT_EQ(testsupport::readBytes(data / "Reports" / "report.txt"), "old");
}

TEST_F(Filing, WhenEveryNameIsTakenTheFileStaysWhereItIs) {
    std::filesystem::create_directories(data / "Reports");
    for (int n = 1; n <= 9999; ++n)
        testsupport::writeBytes(data / "Reports" / ("MAIL-AB50103-" + std::to_string(n) + ".txt"), "");
    prompter.reply(dlg::UserReply::OK);
    FilingContext context{data, settingsKey(), "AB", prompter, ""};
    auto received = folder / "got";
    testsupport::writeBytes(received, "keep me");
    EXPECT_FALSE(fileReceivedFile(context, received, "", kDay));
    EXPECT_EQ(testsupport::readBytes(received), "keep me");
    EXPECT_EQ(prompter.calls()[0].text.substr(0, 54), "You have reached the limit of files you can download i");
}

TEST_F(Filing, StampsOnlyTheCarriersPendingRowsOfTheSentFile) {
    db::Database db(data);
    EXPECT_EQ(stampSentFile(db, "/anywhere/AB050103.F00", "AB", kDay), 1);
    auto status = db.queryAll("SELECT ABBR, STATUS, SENT FROM STATUS");
    EXPECT_EQ(std::get<std::string>(status.at(0, "STATUS")), "SENT 1/3/2005 2:05:09 PM");
    EXPECT_EQ(std::get<std::string>(status.at(0, "SENT")), "1/3/2005 2:05:09 PM");
    EXPECT_EQ(std::get<std::string>(status.at(1, "SENT")), "12/1/2004 10:00:00 AM");  // sent before: kept
    EXPECT_TRUE(dbf::isNull(status.at(3, "SENT")));  // another carrier's file of the same name
    auto history = db.queryAll("SELECT DATE_SENT FROM HISTORY");
    EXPECT_EQ(std::get<std::string>(history.rows[0][0]), "2005-01-03");
    EXPECT_EQ(std::get<std::string>(history.rows[1][0]), "2004-12-01");
    EXPECT_TRUE(dbf::isNull(history.rows[2][0]));

    for (const char* name : {"", "/dir/", "050103.F0", "*", "ab050103.f00"})
        EXPECT_EQ(stampSentFile(db, name, "NL", kDay), 0) << name;
    EXPECT_TRUE(dbf::isNull(db.queryAll("SELECT SENT FROM STATUS").rows[3][0]));
}

TEST_F(Filing, TheWorkingFileSendLeavesTheHistoryAlone) {
    db::Database db(data);
    db.exec("INSERT INTO STATUS (FILE, ABBR) VALUES (?, 'AB')", {(carrierFolder("AB") / "SEND").string()});
    db.exec("INSERT INTO HISTORY (ELEXFXD) VALUES ('SEND')");
    EXPECT_EQ(stampSentFile(db, (carrierFolder("AB") / "SEND").string(), "AB", kDay), 1);
    EXPECT_TRUE(dbf::isNull(db.queryAll("SELECT DATE_SENT FROM HISTORY WHERE ELEXFXD = 'SEND'").rows[0][0]));
}

}  // namespace
}  // namespace qm::transmission::test
