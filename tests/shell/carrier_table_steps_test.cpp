// The start-up's table steps: the carrier-table upgrade, the receiver-ID
// update, the reminders.
#include <gtest/gtest.h>

#include <chrono>

#include "common/tables/table_rebuild.h"
#include "platform/fs/fs.h"
#include "platform/db/recordset.h"
#include "shell/carrier_upgrade.h"
#include "shell/receiver_id_update.h"
#include "shell/reminders.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

// A carrier table of an old layout: no BLOCK, no OUTPUT_NM ...
void makeOldCarrierTable(const stdfs::path& folder) {
    db::Database db(folder);
    db.createTable("CARRIER", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0},
                               {"CAR_NAME", dbf::FieldType::Character, 14, 0},
                               {"SUB_ID", dbf::FieldType::Character, 16, 0}});
    // This one row is what a rebuild has to carry over; the upgrade test reads its name and SUB_ID
    // back.
    db.exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, SUB_ID) VALUES ('MC', 'MEDICARE', '111')");
}

// Each case gives a fresh folder with the old table at most one reason for a rebuild, runs the
// whole start and reads the outcome from disk. The first case is the control: no flag, no switch
// and a recorded date equal to the program file's must leave the table as it was.
TEST_F(StartupTest, CarrierTableIsUpgradedWhenTheProgramIsNewerTheFlagIsThereOrTheCommandLineAsks) {
    struct Case {
        std::string name;
        bool flag;
        std::string commandLine;
        std::string recordedDate;  // "" none; "old"; "new"
        bool rebuilt;
    };
    const std::vector<Case> cases = {
        {"nothing asks", false, "", "new", false},
        {"flag file", true, "", "new", true},
        {"command line", false, "/upcar", "new", true},
        {"program newer", false, "", "old", true},
        {"no date recorded", false, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once before the body, so each pass first takes that
        // state down and builds a new one. The framework's own TearDown then matches the last
        // SetUp.
        TearDown();
        SetUp();
        setText(kDataPathValue, data_.string());
        setNumber(kSplashValue, 0);
        makeOldCarrierTable(data_);
        writeFile(root_ / "program" / "quillmark", "");
        environment_.programFile = root_ / "program" / "quillmark";
        // The program file has to exist by now, since its modification time is read here. The
        // recorded date is this time in whole seconds, written as text.
        const auto programSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                        fs::lastWriteTime(environment_.programFile)->time_since_epoch())
                                        .count();
        // With a file time of 1000, "old" records 940 and "new" records 1000. Equal times do not
        // count as a newer program, and an empty recordedDate stores nothing, which must lead to a
        // rebuild too.
        if (c.recordedDate == "old")
            setText(kProgramDateValue, std::to_string(programSeconds - 60));
        else if (c.recordedDate == "new")
            setText(kProgramDateValue, std::to_string(programSeconds));
        if (c.flag)
            writeFile(data_ / "updatecar.FLG", "");
        environment_.commandLine = c.commandLine;

        EXPECT_EQ(run(), StartupEnd::Finished);
        EXPECT_EQ(common::tables::tableHasColumn(data_, "Carrier.dbf", "BLOCK"), c.rebuilt);
        // A rebuild leaves TEMPCAR.dbf behind, so its presence has to agree with the new column.
        EXPECT_EQ(stdfs::exists(data_ / "TEMPCAR.dbf"), c.rebuilt);
        // This bites in the flag case, where the start must delete the file so that the next start
        // does not rebuild again.
        EXPECT_FALSE(stdfs::exists(data_ / "updatecar.FLG"));
        if (c.rebuilt) {
            // After a rebuild the program's date is on record. The flag and command-line cases had
            // it there beforehand, so the check tells most in the "old" and undated cases.
            EXPECT_EQ(app().getText(kProgramDateValue), std::to_string(programSeconds));
            db::Database db(data_);
            db::Rows rows = db.query("SELECT CAR_NAME, SUB_ID FROM CARRIER WHERE CAR_ABBR = 'MC'");
            ASSERT_TRUE(rows.next());
            EXPECT_EQ(rows.text(0), "MEDICARE");
            EXPECT_EQ(rows.text(1), "111");
        }
    }
}

// A flag file that cannot be deleted (here a folder holding a file) after the
// rebuild: the table is up to date and the user is told that every start
// will rebuild it again.
TEST_F(StartupTest, AFlagThatCannotBeDeletedIsTold) {
    setText(kDataPathValue, data_.string());
    setNumber(kSplashValue, 0);
    makeOldCarrierTable(data_);
    // A folder takes the flag's name, and the file inside it makes a plain delete fail.
    writeFile(data_ / "UpdateCar.flg" / "held", "");
    // The answer is queued before the run because the box comes up while run() is still working.
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_TRUE(common::tables::tableHasColumn(data_, "Carrier.dbf", "BLOCK"));
    // An ASSERT, because the lines below index the first call.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Carrier Upgrade");
    EXPECT_NE(prompter_.calls()[0].text.find("UpdateCar.flg"), std::string::npos) << prompter_.calls()[0].text;
}

// MC with C00431 is in both tables and must take the shipped name, BS is new and must be added,
// and AE with F60054 is known only locally and must survive.
TEST_F(StartupTest, ReceiverIdUpdateKeepsLocalIdsTheShippedTableLacks) {
    install();
    const std::vector<dbf::FieldDef> layout = {{"CARABBR", dbf::FieldType::Character, 2, 0},
                                               {"DESTID", dbf::FieldType::Character, 15, 0},
                                               {"CARRIER_NA", dbf::FieldType::Character, 30, 0}};
    {
        db::Database db(data_);
        db.createTable("RCVIDS", layout);
        db.exec("INSERT INTO RCVIDS VALUES ('MC', 'C00431', 'OLD NAME'), ('AE', 'F60054', 'LOCAL ONE')");
        stdfs::create_directories(data_ / "Update");
        db::Database update(data_ / "Update");
        update.createTable("SHIPPED", layout);
        update.exec("INSERT INTO SHIPPED VALUES ('MC', 'C00431', 'NEW NAME'), ('BS', 'G00123', 'SHIPPED')");
    }
    // The shipped table is created under a plain table name and then renamed to the name the
    // update step picks up. The block above ends first, so both database objects are gone before
    // the file moves.
    stdfs::rename(data_ / "Update" / "SHIPPED.dbf", data_ / "Update" / "RCVIDS.dbf.app");
    // A leftover that is not even a table must not stop the update, and it has to be gone
    // afterwards.
    writeFile(data_ / "RCVIDS1.dbf", "left over");

    EXPECT_EQ(run(), StartupEnd::Finished);
    db::Database db(data_);
    const db::RowSet rows = db.queryAll("SELECT DESTID, CARRIER_NA FROM RCVIDS");
    std::vector<std::string> got;
    for (const auto& row : rows.rows)
        got.push_back(std::get<std::string>(row[0]) + " " + std::get<std::string>(row[1]));
    // The query has no ORDER BY, so this also pins the row order: the shipped rows first, then the
    // local one that was kept.
    EXPECT_EQ(got, (std::vector<std::string>{"C00431 NEW NAME", "G00123 SHIPPED", "F60054 LOCAL ONE"}));
    EXPECT_FALSE(stdfs::exists(data_ / "Update" / "RCVIDS.dbf.app"));
    EXPECT_FALSE(stdfs::exists(data_ / "RCVIDS1.dbf"));
}

TEST_F(StartupTest, DueRemindersAreShownAndTheirAnswersCarriedOut) {
    install();
    {
        db::Database db(data_);
        db.createTable("REM", reminderTableLayout());
        const char* insert = "INSERT INTO REM (REM_DATE, REM_MSG, REM_CHOICE, REM_DO) VALUES (?, ?, ?, ?)";
        // The lambda turns each literal into a std::string, so the four values are bound as text
        // in the order of the question marks.
        auto add = [&](const char* date, const char* msg, const char* choice, const char* window) {
            db.exec(insert, {std::string(date), std::string(msg), std::string(choice), std::string(window)});
        };
        add("2024-06-15", "today", "", "");
        add("2024-06-16", "tomorrow", "", "");
        add("2023-01-01", "migrate", "Retire the old program", "frmMigrationWizard");
        add("2024-01-01", "delete me", "", "");
        add("2024-02-01", "later", "", "");
    }
    // Replies are used up in the order the reminders appear: Close for "today", TakeAction for
    // "migrate", Delete for "delete me", Postpone for "later". The row dated 2024-06-16 is not due
    // and takes none; if it were shown, the later answers would shift by one.
    window_.reminderReplies = {ReminderReply{ReminderAction::Close, ""},
                               ReminderReply{ReminderAction::TakeAction, ""},
                               ReminderReply{ReminderAction::Delete, ""},
                               ReminderReply{ReminderAction::Postpone, "2024-07-01"}};

    EXPECT_EQ(run(), StartupEnd::Finished);
    std::vector<std::string> reminderEvents;
    for (const std::string& e : window_.events)
        if (e.rfind("reminder:", 0) == 0 || e.rfind("openWindow:", 0) == 0)
            reminderEvents.push_back(e);
    // Reminders come in table order, not by date: "migrate" of 2023 follows "today". Its window
    // opens before the next reminder is shown.
    EXPECT_EQ(reminderEvents, (std::vector<std::string>{"reminder:today", "reminder:migrate",
                                                        "openWindow:frmMigrationWizard", "reminder:delete me",
                                                        "reminder:later"}));
    db::Database db(data_);
    const db::RowSet rows = db.queryAll("SELECT REM_MSG, REM_DATE FROM REM");
    std::vector<std::string> left;
    for (const auto& row : rows.rows)
        left.push_back(std::get<std::string>(row[0]) + " " + std::get<std::string>(row[1]));
    // Close and TakeAction leave their rows unchanged, Delete removes its row, and Postpone
    // replaces 2024-02-01 with the date in the reply.
    EXPECT_EQ(left, (std::vector<std::string>{"today 2024-06-15", "tomorrow 2024-06-16",
                                              "migrate 2023-01-01", "later 2024-07-01"}));
}

}  // namespace
}  // namespace qm::shell::testing
