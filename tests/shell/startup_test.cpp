// The start-up as a whole: the order of its effects, its hand-overs to the
// window, and how it ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "common/default_places.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"
#include "common/tables/outbox_table.h"
#include "platform/dbf/dbf.h"
#include "platform/zip/zip.h"
#include "shell/file_association.h"
#include "shell/reminders.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

using dlg::UserReply;

// Fills four columns, with ABBR fixed to MC, the carrier that install() adds. SENT takes the text
// as given, so "" is stored as an empty string, which the tests below use for a file not yet sent.
// The STATUS table must exist first.
void addStatusRow(db::Database& db, const std::string& file, const std::string& status, const std::string& sent) {
    db.exec("INSERT INTO STATUS (FILE, ABBR, STATUS, SENT) VALUES (?, ?, ?, ?)",
            {file, std::string("MC"), status, sent});
}

// Creates the table as well as its rows, so a test that wants no FILE_EXT at all must not call
// this. Rows go in as listed and an extension may appear twice, which the command-line test uses
// to see which row counts.
void makeFileExt(db::Database& db, const std::vector<std::pair<std::string, std::int64_t>>& rows) {
    db.createTable("FILE_EXT", common::tables::FILE_EXT().fields);
    for (const auto& [ext, action] : rows)
        db.exec("INSERT INTO FILE_EXT (EXT, FILE_DESC, ASSOC, ACTION) VALUES (?, ?, 0, ?)",
                {ext, std::string("files"), action});
}

// Gives one start something to do at many of its steps, then compares the complete list of window
// events. An extra, missing or swapped event therefore fails the test.
TEST_F(StartupTest, FullStartRunsItsStepsInOrder) {
    install();
    setNumber(kSplashValue, 1);
    writeFile(data_ / "BRSFT.exe", "x");
    writeFile(data_ / "AcmeSupport.exe", "x");
    writeFile(root_ / "upd" / "Readme.txt", "new text");
    ASSERT_TRUE(zip::addFiles(data_ / "Update.zip", {root_ / "upd" / "Readme.txt"}).ok());
    // Nothing else here sets these values, and an unset QMAIL leaves mnuEligibility hidden, as the
    // command-line test shows. The shown menu among the expected events thus depends on the import
    // being read before the menus are set.
    writeFile(data_ / "RegImport.ini", "[Application Settings]\nTovrel=dword:1\nQMAIL=dword:2\nAutoSearch=dword:1\n");
    common::tables::createTable(data_, common::tables::HIST_TMP());
    {
        db::Database db(data_);
        db.createTable("REM", reminderTableLayout());
        // The fixture fixes today at 2024-06-15, so this reminder is two weeks old and due. No
        // reply is scripted, so showReminder returns a default ReminderReply and the start carries
        // on.
        db.exec("INSERT INTO REM (REM_DATE, REM_MSG) VALUES (?, ?)", {std::string("2024-06-01"), std::string("Back up")});
        common::tables::OutBoxCreateStatusTable(data_);
        // An interrupted send: SENT is empty though the status says otherwise. The start must turn
        // this text back to "Ready to Send!" and leave the dated row below it as it is.
        addStatusRow(db, "a.F01", "Sending...", "");
        addStatusRow(db, "b.F01", "SENT 06/01/24", "06/01/24");
        // Action 2 opens the file in the notepad without a question. The row says UNC while the
        // file is mixed.unc, so the match has to ignore case.
        makeFileExt(db, {{"UNC", 2}});
    }
    writeFile(root_ / "claims" / "mixed.unc", "ISA*...");
    environment_.commandLine = (root_ / "claims" / "mixed.unc").string();
    prompter_.reply(dlg::UserReply::OK);  // what was settled of the left-over run table

    EXPECT_EQ(run(), StartupEnd::Finished);

    const std::vector<std::string> expected = {
        "menu:mnuRemoteSupport=shown", "menu:mnuSecureFTP=shown", "caption:Quillmark", "menu:mnuTovrel=shown",
        "splash", "reminder:Back up", "askUnsent", "menu:mnuQMail=shown", "menu:mnuEligibility=shown",
        "notepad", "newFile"};
    EXPECT_EQ(window_.events, expected);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, kSettledRunTitle);

    EXPECT_EQ(readFile(data_ / "Readme.txt"), "new text");
    // The update archive, the import file and the left-over run table are used up by the start. If
    // one stayed, the next start would act on it again.
    EXPECT_FALSE(stdfs::exists(data_ / "Update.zip"));
    EXPECT_FALSE(stdfs::exists(data_ / "RegImport.ini"));
    EXPECT_FALSE(stdfs::exists(data_ / "HIST_TMP.dbf"));
    EXPECT_EQ(shared_.NotepadFile, (root_ / "claims" / "mixed.unc").string());
    EXPECT_EQ(shared_.DataFolder, data_.string());
    db::Database db(data_);
    // The row still to be sent reads "Ready to Send!"; the sent one keeps
    // the record of its send.
    const db::RowSet status = db.queryAll("SELECT STATUS FROM STATUS");
    // The query has no ORDER BY, so the checks below count on rows coming back in the order they
    // were added: a.F01, then b.F01.
    ASSERT_EQ(status.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(status.rows[0][0]), "Ready to Send!");
    EXPECT_EQ(std::get<std::string>(status.rows[1][0]), "SENT 06/01/24");
    for (std::string_view key : common::kSettingsKeys)
        EXPECT_TRUE(common::RegistryRoutines::at(store(), key).KeyExists()) << key;
    // The fallback passed is -1, so reading 0 shows that a value was really stored.
    EXPECT_EQ(app().getNumber("BATCHID", -1), 0);  // defaults filled in
}

TEST_F(StartupTest, TransmitAtTheUnsentPromptEndsTheStartUpAtTheOutBox) {
    install();
    // In the full start, the QMail menus and newFile come after the unsent prompt. With these
    // settings the later steps have work to do, so a missing newFile means the start stopped at
    // the out-box, not that it had nothing to open.
    setNumber(kQmailValue, 2);
    setNumber(kAutoSearchValue, 1);
    common::tables::OutBoxCreateStatusTable(data_);
    db::Database db(data_);
    addStatusRow(db, "a.F01", "Ready to Send!", "");
    window_.transmitAnswer = true;

    EXPECT_EQ(run(), StartupEnd::AtOutBox);
    // An ASSERT, because size() is unsigned: with fewer than two events, size() - 2 would wrap
    // round and index far outside the vector.
    ASSERT_GE(window_.events.size(), 2u);
    EXPECT_EQ(window_.events[window_.events.size() - 2], "askUnsent");
    EXPECT_EQ(window_.events.back(), "outbox");
    EXPECT_FALSE(window_.saw("newFile"));
}

// A program stopped while it had a send under way left its mark: the start
// says the file may have been sent, once, before it offers the unsent files.
TEST_F(StartupTest, ASendAStoppedProgramHadUnderWayIsToldBeforeTheUnsentPrompt) {
    install();
    common::tables::OutBoxCreateStatusTable(data_);
    {
        db::Database db(data_);
        addStatusRow(db, (data_ / "MC050103.F00").string(), "Ready to Send!", "");
    }
    // The mark is made by a process that then ends, so by the time of run() its maker is gone, as
    // after a stopped program. The block above has already closed the parent's database, and the
    // child opens its own.
    const pid_t child = ::fork();
    if (child == 0) {
        db::Database db(data_);
        ::_exit(batch::markSendUnderWay(db, (data_ / "MC050103.F00").string(), "MC", common::DateTime::now()) ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then it would remain as a zombie, whose process id still
    // exists. The exit status, 0 for a mark that was made, is the child's way of reporting to the
    // test.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    prompter_.reply(UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, batch::kMayHaveBeenSentTitle);
    EXPECT_NE(prompter_.calls()[0].text.find("MC050103.F00"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_TRUE(window_.saw("askUnsent"));

    // Told once: the next start only offers the file.
    window_ = RecordingWindow{};
    EXPECT_EQ(run(), StartupEnd::Finished);
    // The prompter is not reset between the two starts, so its calls add up: still 1 means that
    // the second start showed no box.
    EXPECT_EQ(prompter_.calls().size(), 1u);
    EXPECT_TRUE(window_.saw("askUnsent"));
}

// STATUS holds the same "x" in each case, so the prompt can depend only on SENT and the ignore
// setting. An empty SENT asks, unless existing files are ignored; a dated one does not.
TEST_F(StartupTest, UnsentPromptOnlyForPendingFilesWhenNotIgnored) {
    struct Case {
        std::string sent;
        int ignoreExisting;
        bool asked;
    };
    for (const Case& c : {Case{"", 0, true}, Case{"", 1, false}, Case{"06/01/24", 0, false}}) {
        SCOPED_TRACE("sent '" + c.sent + "' ignore " + std::to_string(c.ignoreExisting));
        // SetUp() has already run once for the test, so its folder is removed before a new one is
        // made, and the framework's own TearDown() removes the last. The window, prompter and
        // shared values are not renewed by this pair, hence the fresh RecordingWindow below.
        TearDown();
        SetUp();
        install();
        setNumber(kIgnoreExistingFilesValue, c.ignoreExisting);
        common::tables::OutBoxCreateStatusTable(data_);
        db::Database db(data_);
        addStatusRow(db, "a.F01", "x", c.sent);
        window_ = RecordingWindow{};
        EXPECT_EQ(run(), StartupEnd::Finished);
        EXPECT_EQ(window_.saw("askUnsent"), c.asked);
    }
}

// Actions 0 to 3 are carried out without asking. Action 4, an unknown number, a missing row and a
// missing table lead to the association question, where "1" processes, "2" edits and the other
// replies tried do nothing. Transmit leaves no window event at this step.
TEST_F(StartupTest, CommandLineFileIsHandledByItsExtensionsAction) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> stored;  // nullopt: no row; -1: no table
        std::string reply;                   // the association question's answer
        std::vector<std::string> events;     // from the file step on
    };
    const std::vector<Case> cases = {
        {"do nothing", 0, "", {}},
        {"process", 1, "", {"batch"}},
        {"edit", 2, "", {"notepad"}},
        {"transmit", 3, "", {}},
        {"ask, process", 4, "1", {"askAssociation:UNC", "batch"}},
        {"ask, edit", 4, "2", {"askAssociation:UNC", "notepad"}},
        {"ask, cancel", 4, "4", {"askAssociation:UNC"}},
        {"ask, closed", 4, "UNC", {"askAssociation:UNC"}},
        {"unknown action", 9, "0", {"askAssociation:UNC"}},
        {"no row", std::nullopt, "1", {"askAssociation:UNC", "batch"}},
        {"no table", -1, "2", {"askAssociation:UNC", "notepad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        install();
        db::Database db(data_);
        // UNC is listed twice to pin that the first row wins: with 0 stored, taking the second
        // row's 1 would give "batch" where no event is expected. The PEF row in front shows that
        // the extension is really looked up. For -1 neither branch runs, so the table does not
        // exist.
        if (c.stored && *c.stored >= 0)
            makeFileExt(db, {{"PEF", 1}, {"UNC", *c.stored}, {"UNC", 1}});
        else if (!c.stored)
            makeFileExt(db, {{"PEF", 1}});
        writeFile(root_ / "in" / "Claims.unc", "ISA");
        // Quoted here, bare in the full start: both forms must work. The paths checked below have
        // no quotes and keep the capital C.
        environment_.commandLine = "\"" + (root_ / "in" / "Claims.unc").string() + "\"";
        window_ = RecordingWindow{};
        window_.associationReply = c.reply;

        EXPECT_EQ(run(), StartupEnd::Finished);
        std::vector<std::string> fromFileStep;
        bool after = false;
        for (const std::string& e : window_.events) {
            if (after)
                fromFileStep.push_back(e);
            // QMAIL is unset, so this event is the last one before the file step. The flag is set
            // after the push above, which keeps the marker itself out: a list ending in the marker
            // and "batch" yields just "batch".
            after = after || e == "menu:mnuEligibility=hidden";
        }
        EXPECT_EQ(fromFileStep, c.events);
        if (window_.saw("batch")) {
            // The shared values live through the whole loop and three of the cases queue a file. A
            // count of 1 each time shows that rows from earlier cases do not pile up. Rows are
            // numbered from 1.
            ASSERT_EQ(shared_.ClaimFileQueue.count(), 1);
            const common::ClaimFileRow& row = shared_.ClaimFileQueue.row(1);
            // A file from the command line is queued under "Mixed" and "ZZ", not under the
            // installed carrier MC. The folder ends in a slash, which code joining it to a file
            // name can rely on.
            EXPECT_EQ(row.carrierName, "Mixed");
            EXPECT_EQ(row.carrierAbbr, "ZZ");
            EXPECT_EQ(row.folder, (root_ / "in").string() + "/");
            EXPECT_EQ(row.fullPath, (root_ / "in" / "Claims.unc").string());
        }
        if (window_.saw("notepad")) {
            EXPECT_EQ(shared_.NotepadFile, (root_ / "in" / "Claims.unc").string());
        }
    }
}

TEST_F(StartupTest, FirstRunWithoutCarrierTableRunsTheSetupWizardAndEndsWhenStillNone) {
    // Sets the two values by hand instead of calling install(), which would also create the
    // carrier table. The window's setupWizard is empty, so the table is still missing after the
    // wizard and the program has to quit.
    setText(kDataPathValue, data_.string());
    setNumber(kSplashValue, 0);
    EXPECT_EQ(run(), StartupEnd::ProgramEnds);
    ASSERT_GE(window_.events.size(), 2u);
    EXPECT_EQ(window_.events[window_.events.size() - 2], "setupWizard");
    EXPECT_EQ(window_.events.back(), "quit");
}

TEST_F(StartupTest, SetupWizardThatMakesTheCarrierTableLetsTheStartUpGoOn) {
    setText(kDataPathValue, data_.string());
    setNumber(kSplashValue, 0);
    // The table appears while the wizard runs, so the start must look for it again afterwards. A
    // table without carriers is enough to go on.
    window_.setupWizard = [&] { common::tables::CreateCarrierTable(data_); };
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_TRUE(window_.saw("setupWizard"));
    EXPECT_FALSE(window_.saw("quit"));
}

TEST_F(StartupTest, DamagedCarrierTableEndsTheProgramNamingTheFileAndLeavesItAlone) {
    install();
    const stdfs::path carrier = data_ / "Carrier.dbf";
    std::string bytes = readFile(carrier);
    bytes[0] = 'Z';  // not a dBase III file any more
    // A dBase header has 32 bytes before its field descriptors of 32 bytes each, so 40 bytes end
    // inside the first descriptor. Both the type byte and the layout are now unreadable.
    bytes.resize(40);
    writeFile(carrier, bytes);
    writeFile(data_ / "UpdateCar.flg", "");  // would rebuild the table
    prompter_.reply(UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::ProgramEnds);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find(carrier.string()), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_EQ(window_.events.back(), "quit");
    // Compared byte for byte: the start may report the damaged table but must not write to it,
    // even with the rebuild flag present.
    EXPECT_EQ(readFile(carrier), bytes);
    EXPECT_FALSE(stdfs::exists(data_ / "TEMPCAR.dbf"));
}

TEST_F(StartupTest, DamagedSettingsFileEndsTheProgramNamingTheFileAndLeavesItAlone) {
    const stdfs::path file = root_ / "config" / "registry";
    // SetUp() has already made the store object for this path, so the damage has to be noticed
    // when the start reads the file. The second line carries stray text after the quoted key.
    writeFile(file, "QUILLMARK-REGISTRY 1\nkey \"HKEY_LOCAL_MACHINE\\SOFTWARE\" garbage\n");
    const std::string before = readFile(file);
    prompter_.reply(UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::ProgramEnds);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find(file.string()), std::string::npos) << prompter_.calls()[0].text;
    // Quit is the sole event: with unreadable settings the start ends before it touches a menu or
    // the caption.
    EXPECT_EQ(window_.events, std::vector<std::string>{"quit"});
    EXPECT_EQ(readFile(file), before);
}

TEST_F(StartupTest, ErrorInAStepShowsTheErrorBoxAndIgnoreGoesOn) {
    install();
    // Gives a later step a visible effect. The newFile event checked at the end proves that Ignore
    // resumed the start after the failed reminder step.
    setNumber(kAutoSearchValue, 1);
    writeFile(data_ / "REM.dbf", std::string(600, 'x'));  // a damaged reminder table
    prompter_.reply(UserReply::Ignore);

    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const dlg::PromptCall& box = prompter_.calls()[0];
    EXPECT_EQ(box.title, "Error");
    // The box must name the procedure and the line as well as the error, so changing the step's
    // reported number breaks this check.
    EXPECT_NE(box.text.find("in tmrLoadfrmMain_Timer"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("The error occured at line: 140"), std::string::npos) << box.text;
    EXPECT_TRUE(window_.saw("newFile"));
}

TEST_F(StartupTest, AltaPointModeSetsCaptionsAndAltaPointValues) {
    struct Case {
        std::string pms;
        bool altaPoint;
    };
    for (const Case& c : {Case{"AltaPoint", true}, Case{"ALTA 7", true}, Case{"Lytec Medical", false}, Case{"", false}}) {
        SCOPED_TRACE(c.pms);
        TearDown();
        SetUp();
        install();
        // For the empty name the value is left unset rather than stored as "", so this case covers
        // an installation that never named a system.
        if (!c.pms.empty())
            setText(kPmsValue, c.pms);
        window_ = RecordingWindow{};
        // The start leaves these two alone outside AltaPoint mode. Without clearing, the "Lytec
        // Medical" case would still hold the folder and type set by "ALTA 7" and fail.
        shared_.APDataFolder.clear();
        shared_.APTableType.clear();
        EXPECT_EQ(run(), StartupEnd::Finished);
        EXPECT_EQ(shared_.IsAltaPoint, c.altaPoint);
        EXPECT_EQ(shared_.PMSName, c.pms);
        EXPECT_TRUE(window_.saw("caption:" + mainCaption(c.pms)));
        EXPECT_EQ(window_.saw("menuCaption:mnuNewFile=&Get Claims"), c.altaPoint);
        EXPECT_EQ(shared_.APDataFolder, c.altaPoint ? common::defaultPlace(common::DefaultPlace::AltaPointData) : "");
        EXPECT_EQ(shared_.APTableType, c.altaPoint ? "ADS_CDX" : "");
    }
    // Stored values win over the defaults.
    setText(kFormPathValue, "/srv/alta");
    // Goes on in the folder of the last case, whose name was empty, so the shared folder and type
    // are empty before this run and must come from the settings.
    setText(kTableTypeValue, "postgres");
    setText(kPmsValue, "AltaPoint");
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(shared_.APDataFolder, "/srv/alta");
    EXPECT_EQ(shared_.APTableType, "postgres");
}

// An AltaPoint 7 installation knows its practice's server from the start,
// so that a run that reaches the practice before Get Claims is opened (Last
// File's marks) finds it; other table types leave the server settings alone.
TEST_F(StartupTest, AnAltaPoint7InstallationKnowsItsPracticeServerFromTheStart) {
    for (const std::string type : {"postgres", "ADS_CDX"}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        install();
        setText(kPmsValue, "AltaPoint");
        setText(kTableTypeValue, type);
        // Written for both table types, so the ADS_CDX case shows that the type, not the presence
        // of the file, decides whether the server settings are read.
        writeFile(data_ / "Quillmark.INI", "[Alta]\r\nLAST_PGDB=smith_clinic\r\nPG_Port=6543\r\nPG_Server=db.example\r\n");
        shared_.PGServer.clear();
        shared_.PGPort = 0;
        shared_.PGLastDatabase.clear();
        EXPECT_EQ(run(), StartupEnd::Finished);
        const bool ap7 = type == "postgres";
        EXPECT_EQ(shared_.PGServer, ap7 ? "db.example" : "");
        EXPECT_EQ(shared_.PGPort, ap7 ? 6543 : 0);
        EXPECT_EQ(shared_.PGLastDatabase, ap7 ? "smith_clinic" : "");
    }
}

// The value 2 tells the rules apart: mnuTovrel is shown for exactly 1, mnuQMail for anything above
// 0 and mnuEligibility for exactly 2.
TEST_F(StartupTest, MenusShownBySettingsAndProgramFiles) {
    struct Case {
        int tovrel, qmail;
        bool files;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 1, true}, Case{2, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.tovrel) + "/" + std::to_string(c.qmail));
        TearDown();
        SetUp();
        install();
        setNumber(kTovrelValue, c.tovrel);
        setNumber(kQmailValue, c.qmail);
        if (c.files) {
            // The full start uses BRSFT.exe and AcmeSupport.exe. The other spelling and the other
            // support program here show that case does not matter and that the support file's name
            // may vary.
            writeFile(data_ / "brsft.EXE", "x");
            writeFile(data_ / "QuickSupport.exe", "x");
        }
        window_ = RecordingWindow{};
        run();
        // Looks for an explicit shown or hidden event, so a menu the start never sets fails the
        // check even when it should be hidden.
        auto shown = [&](const std::string& name, bool on) { return window_.saw("menu:" + name + (on ? "=shown" : "=hidden")); };
        EXPECT_TRUE(shown("mnuTovrel", c.tovrel == 1));
        EXPECT_TRUE(shown("mnuQMail", c.qmail > 0));
        EXPECT_TRUE(shown("mnuEligibility", c.qmail == 2));
        EXPECT_TRUE(shown("mnuSecureFTP", c.files));
        EXPECT_TRUE(shown("mnuRemoteSupport", c.files));
    }
}

TEST_F(StartupTest, LeftOverRunTableIsDeletedAndTheUserTold) {
    install();
    common::tables::createTable(data_, common::tables::HIST_TMP());
    // On a file system that tells case apart this is a different name, so the start must find the
    // table whatever its case. The table has no rows, which is why the message speaks of no claim
    // taken in.
    stdfs::rename(data_ / "HIST_TMP.dbf", data_ / "hist_tmp.DBF");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_FALSE(stdfs::exists(data_ / "hist_tmp.DBF"));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("The run had taken in no claim yet"), std::string::npos)
        << prompter_.calls()[0].text;
}

}  // namespace
}  // namespace qm::shell::testing
