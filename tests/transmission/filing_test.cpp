#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/ini_file.h"
#include "platform/dbf/file_io.h"
#include "support/power_cut_child.h"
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

// Another workstation filing into the same folder takes the name between
// the search and the move: the file takes the next free name, with no box.
TEST_F(Filing, ANameTakenJustBeforeTheMoveGivesWayToTheNextFreeOne) {
    for (int source : {0, 1}) {
        SCOPED_TRACE(source);
        setNumber("DLUseSource", source);
        FilingContext context{data, settings(), "AB", prompter, kFilingTitle};
        const auto received = folder / "got";
        testsupport::writeBytes(received, "OURS");
        std::vector<std::string> targets;
        context.beforeMove = [&](const std::string& target) {
            if (targets.empty()) testsupport::writeBytes(target, "THEIRS");  // the other workstation's
            targets.push_back(target);
        };
        auto filed = fileReceivedFile(context, received, "R.TXT", kDay);
        ASSERT_TRUE(filed);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(*filed, targets[1]);
        EXPECT_EQ(testsupport::readBytes(targets[0]), "THEIRS");
        EXPECT_EQ(testsupport::readBytes(*filed), "OURS");
        EXPECT_TRUE(prompter.calls().empty()) << prompter.calls()[0].text;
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
    // From the carrier as the carrier list names it, as the list's other rows read.
    EXPECT_EQ(std::get<std::string>(rows.at(0, "FROM")), "Anthem Test");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SORTDATE")).size(), 11u);  // YYMMDD hhmm

    // A carrier the list does not hold: its abbreviation.
    FilingContext unlisted{data, settingsKey(), "ZQ", prompter, ""};
    auto received = folder / "got3";
    testsupport::writeBytes(received, "report");
    const auto filed = fileReceivedFile(unlisted, received, "R.TXT", kDay);
    ASSERT_TRUE(filed);
    rows = db.queryAll("SELECT \"FROM\" FROM RPTS WHERE FILE = ?", {*filed});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "FROM")), "ZQ");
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

// Another workstation sent a run's file before that run appended its
// claims to the history: the rows appended after take the send's date; a
// file not sent, and rows already dated, are left alone.
TEST_F(Filing, HistoryRowsAppendedAfterTheirFileWasSentTakeTheSendsDate) {
    db::Database db(data);
    EXPECT_EQ(stampSentFile(db, "/anywhere/AB050103.F00", "AB", kDay), 1);  // no history rows of it yet
    db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050103.F00', 'LATE ONE')");
    db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050103.F00', 'LATE TWO')");
    db.exec("INSERT INTO STATUS (FILE, ABBR) VALUES ('/anywhere/AB050104.F00', 'AB')");
    db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050104.F00', 'NOT SENT')");
    EXPECT_EQ(batch::stampHistoryOfSentFiles(db, {"AB050103.F00", "AB050104.F00", "SEND"}), 1);
    const auto dateOf = [&](const char* patient) {
        const auto rows = db.queryAll("SELECT DATE_SENT FROM HISTORY WHERE PATIENT = ?", {std::string(patient)});
        return dbf::isNull(rows.rows.at(0).at(0)) ? std::string() : std::get<std::string>(rows.rows[0][0]);
    };
    EXPECT_EQ(dateOf("LATE ONE"), "2005-01-03");
    EXPECT_EQ(dateOf("LATE TWO"), "2005-01-03");
    EXPECT_EQ(dateOf("NOT SENT"), "");
    EXPECT_EQ(batch::stampHistoryOfSentFiles(db, {"AB050103.F00"}), 0);  // nothing left to date
}

TEST_F(Filing, TheWorkingFileSendLeavesTheHistoryAlone) {
    db::Database db(data);
    db.exec("INSERT INTO STATUS (FILE, ABBR) VALUES (?, 'AB')", {(carrierFolder("AB") / "SEND").string()});
    db.exec("INSERT INTO HISTORY (ELEXFXD) VALUES ('SEND')");
    EXPECT_EQ(stampSentFile(db, (carrierFolder("AB") / "SEND").string(), "AB", kDay), 1);
    EXPECT_TRUE(dbf::isNull(db.queryAll("SELECT DATE_SENT FROM HISTORY WHERE ELEXFXD = 'SEND'").rows[0][0]));
}

// The marks of a sent file span HISTORY and STATUS. Whenever the disk fails
// part-way, the user hears that the file was sent and not marked, and the
// marks the failure left unmade are made later with the time of the send;
// once both are made, nothing waits any more.
TEST_F(Filing, MarksLeftUnmadeByAFailingDiskAreFinishedLater) {
    {
        db::Database db(data);
        for (int i = 0; i < 40; ++i)
            db.exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('AB050103.F00', ?)", {"CLAIM " + std::to_string(i)});
    }
    const std::string status = testsupport::readBytes(data / "STATUS.dbf");
    const std::string history = testsupport::readBytes(data / "HISTORY.dbf");
    auto unstampedClaims = [&](db::Database& db) {
        return db.queryAll("SELECT * FROM HISTORY WHERE ELEXFXD = 'AB050103.F00' AND DATE_SENT IS NULL").rows.size();
    };
    auto statusOfFile = [&](db::Database& db) {
        return db.queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'").rows[0][0];
    };
    bool failedInHistory = false, failedInStatus = false, succeeded = false;
    for (std::uint64_t budget = 0; !succeeded && budget < 4'000'000; budget += 211) {
        SCOPED_TRACE(budget);
        testsupport::writeBytes(data / "STATUS.dbf", status);
        testsupport::writeBytes(data / "HISTORY.dbf", history);
        db::Database db(data);
        std::string told;
        dbf::detail::failWritesAfter(budget);
        try {
            EXPECT_EQ(stampSentFile(db, "/anywhere/AB050103.F00", "AB", kDay), 1);
            succeeded = true;
        } catch (const SentMarksLeft& e) {
            told = e.what();
        }
        dbf::detail::stopFailingWrites();
        if (!succeeded) {
            EXPECT_NE(told.find("The claim file /anywhere/AB050103.F00 was sent"), std::string::npos) << told;
            EXPECT_NE(told.find("do not send it again"), std::string::npos) << told;
            // The out-box mark follows the history's: never the other way round.
            const bool historyStamped = unstampedClaims(db) == 0;
            EXPECT_TRUE(dbf::isNull(statusOfFile(db)) || std::get<std::string>(statusOfFile(db)) == "Waiting");
            (historyStamped ? failedInStatus : failedInHistory) = true;
            EXPECT_EQ(finishSentMarks(db), 0);
        }
        EXPECT_EQ(unstampedClaims(db), 0u);
        EXPECT_EQ(std::get<std::string>(statusOfFile(db)), "SENT 1/3/2005 2:05:09 PM");
        EXPECT_EQ(db.queryAll("SELECT * FROM HISTORY WHERE DATE_SENT = '2005-01-03'").rows.size(), 41u);
        EXPECT_EQ(std::get<std::string>(db.queryAll("SELECT DATE_SENT FROM HISTORY").rows[1][0]), "2004-12-01");
        EXPECT_EQ(finishSentMarks(db), 0);
        EXPECT_EQ(std::get<std::string>(statusOfFile(db)), "SENT 1/3/2005 2:05:09 PM");
    }
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(failedInHistory);
    EXPECT_TRUE(failedInStatus);
    EXPECT_FALSE(std::filesystem::exists(data / ".SentMarks.pending"));
}

// Marks still waiting while the tables cannot be written stay waiting, and
// the next send makes them before its own.
TEST_F(Filing, AWaitingMarkIsMadeByTheNextSend) {
    db::Database db(data);
    db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, STATUS) VALUES ('AB050104.F00', 'AB', 'Anthem Test', 'Waiting')");
    dbf::detail::failWritesAfter(0);
    EXPECT_THROW(stampSentFile(db, "AB050103.F00", "AB", kDay), SentMarksLeft);
    EXPECT_EQ(finishSentMarks(db), 1);  // the disk still fails
    dbf::detail::stopFailingWrites();
    const common::DateTime later = *common::DateTime::fromParts(2005, 1, 4, 9, 0, 0);
    EXPECT_EQ(stampSentFile(db, "AB050104.F00", "AB", later), 1);
    auto rows = db.queryAll("SELECT FILE, SENT FROM STATUS WHERE FILE IN ('AB050103.F00', 'AB050104.F00') ORDER BY FILE");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SENT")), "1/3/2005 2:05:09 PM");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "SENT")), "1/4/2005 9:00:00 AM");
    EXPECT_EQ(std::get<std::string>(db.queryAll("SELECT DATE_SENT FROM HISTORY").rows[0][0]), "2005-01-03");
    EXPECT_FALSE(std::filesystem::exists(data / ".SentMarks.pending"));
}

// A list of waiting marks whose read fails (a disk error, once) still holds
// its marks: the start does not take them for made, and the list is not
// written anew without them. The read fails in a child run under the step
// counter, right after a step the child makes for it.
TEST_F(Filing, AWaitingMarkWhoseListCannotBeReadIsNeitherToldMadeNorDropped) {
    if (!testsupport::powerCutChildRoot().empty()) {
        db::Database db(data);
        dbf::detail::failWritesAfter(0);
        try {
            stampSentFile(db, "AB050103.F00", "AB", kDay);
        } catch (const SentMarksLeft&) {
        }
        dbf::detail::stopFailingWrites();
        if (batch::waitingSentMarks(db) != std::vector<std::string>{"AB050103.F00"}) ::_exit(3);
        auto marked = [&] {
            const auto sent = db.queryAll("SELECT SENT FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
            return sent.rows.size() == 1 && sent.rows[0][0] == db::Value(std::string("1/3/2005 2:05:09 PM"));
        };
        testsupport::writeBytes(folder / "before-the-read", "-");  // the step the failing read follows
        const int left = finishSentMarks(db);
        if (left == 0 && !marked()) ::_exit(4);  // told made, though it was not
        if (left != 0 && batch::waitingSentMarks(db) != std::vector<std::string>{"AB050103.F00"}) ::_exit(5);
        // Readable again, the list's mark is made.
        if (finishSentMarks(db) != 0) ::_exit(6);
        ::_exit(marked() && batch::waitingSentMarks(db).empty() ? 0 : 7);
    }
    const std::filesystem::path root = folder / "child";
    std::filesystem::create_directories(root);
    std::vector<std::pair<std::string, std::string>> env{{testsupport::kPowerCutChildRoot, root.string()},
                                                         {"TMPDIR", root.string()},
                                                         {"QM_SWEEP_ROOTS", root.string()},
                                                         {"QM_SWEEP_LOG", (folder / "steps.log").string()}};
    // A first run finds the step; the second fails the read after it.
    const int status = testsupport::runFailingCallAfterMarker(env, folder / "steps.log", "before-the-read", "read",
                                                              folder / "outcome.txt");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's exit code names the check that failed";
    EXPECT_NE(testsupport::readBytes(folder / "outcome.txt").find(" read "), std::string::npos);
    EXPECT_NE(testsupport::readBytes(folder / "outcome.txt").find(".SentMarks.pending EIO"), std::string::npos)
        << testsupport::readBytes(folder / "outcome.txt");
}

// Two workstations whose sends end at once: the list of waiting marks is
// written by one at a time, so neither writes it from what it held before
// the other's write. The other workstation is a child run under the step
// counter, held once its list is written beside its name and not yet
// renamed over it; this workstation's send ends meanwhile, on tables that
// cannot be written. Its send is then marked, waits in the list, or is
// still under way (the next start tells it): never nothing.
TEST_F(Filing, TwoSendsEndingAtOnceNeverDropEachOthersMark) {
    if (const char* shared = std::getenv("QM_TEST_DATA")) {
        db::Database db{std::filesystem::path(shared)};
        try {
            stampSentFile(db, "/anywhere/AB050104.F00", "AB", kDay);
        } catch (const SentMarksLeft&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    {
        db::Database db(data);
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, STATUS) VALUES ('AB050104.F00', 'AB', 'Anthem Test', "
                "'Waiting')");
    }
    // A run on a copy finds the step before the other's list takes its name.
    const std::filesystem::path dry = folder / "dry";
    std::filesystem::copy(data, dry, std::filesystem::copy_options::recursive);
    int status = testsupport::runHookedChild(
        {{"QM_TEST_DATA", dry.string()}, {"QM_SWEEP_ROOTS", dry.string()}, {"QM_SWEEP_LOG", (folder / "dry.log").string()}});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::istringstream log(testsupport::readBytes(folder / "dry.log"));
    long renamed = 0;
    for (std::string line; std::getline(log, line) && !renamed;)
        if (line.find(" rename ") != std::string::npos && line.ends_with("/.SentMarks.pending")) renamed = std::stol(line);
    ASSERT_GT(renamed, 1);

    db::Database db(data);
    ASSERT_TRUE(batch::markSendUnderWay(db, "/anywhere/AB050103.F00", "AB", kDay));
    testsupport::HeldChild other({{"QM_TEST_DATA", data.string()}, {"QM_SWEEP_ROOTS", data.string()}}, renamed - 1);
    ASSERT_TRUE(other.waitHeld()) << "the other workstation was not held before its list's rename";
    dbf::detail::failWritesAfter(0);
    EXPECT_THROW(stampSentFile(db, "/anywhere/AB050103.F00", "AB", kDay), SentMarksLeft);
    dbf::detail::stopFailingWrites();
    status = other.letGo();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other send was not marked: " << status;

    auto sent = [&](const char* file) {
        const auto rows = db.queryAll("SELECT SENT FROM STATUS WHERE ABBR = 'AB' AND FILE = ?", {std::string(file)});
        return rows.rows.size() == 1 && !dbf::isNull(rows.rows[0][0]);
    };
    EXPECT_TRUE(sent("AB050104.F00"));
    const auto waiting = batch::waitingSentMarks(db);
    bool underWay = false;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        underWay = underWay || (entry.path().filename().string().starts_with(".SendUnderWay-") &&
                                testsupport::readBytes(entry.path()).starts_with("AB\tAB050103.F00\t"));
    EXPECT_TRUE(sent("AB050103.F00") || std::ranges::count(waiting, "AB050103.F00") == 1 || underWay)
        << "this workstation's send is neither marked, nor waiting, nor under way";
}

// Where not even the list of waiting marks can be written, a failure leaves
// both tables as they were and says the file still shows as waiting.
TEST_F(Filing, WithoutTheListAFailedStampLeavesBothTablesAsTheyWere) {
    std::filesystem::create_directories(data / ".SentMarks.pending");  // blocks the list
    const std::string status = testsupport::readBytes(data / "STATUS.dbf");
    const std::string history = testsupport::readBytes(data / "HISTORY.dbf");
    db::Database db(data);
    dbf::detail::failWritesAfter(0);
    std::string told;
    try {
        stampSentFile(db, "AB050103.F00", "AB", kDay);
    } catch (const SentMarksLeft& e) {
        told = e.what();
    }
    dbf::detail::stopFailingWrites();
    EXPECT_NE(told.find("still shows as waiting in the out-box"), std::string::npos) << told;
    EXPECT_EQ(testsupport::readBytes(data / "STATUS.dbf"), status);
    EXPECT_EQ(testsupport::readBytes(data / "HISTORY.dbf"), history);
}

}  // namespace
}  // namespace qm::transmission::test
