// The pick lists of new, interrupted and earlier claim files, over a real
// data folder: rows and their texts, the header-click sort with its
// remembered column, the queue each choice makes, and AutoAllNew.
#include <gtest/gtest.h>

#include <functional>

#include "batch/pick_list_helpers.h"
#include "batch/pick_lists.h"
#include "batch/pick_previous.h"
#include "common/registry_routines.h"
#include "common/tables/carrier_table.h"
#include "common/tables/history_tables.h"
#include "common/tables/outbox_table.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;
using dlg::UserReply;

// Drives the pick windows without a screen: a fixture builds claim files in a temporary folder, a
// list object loads them, and the tests click headers, select rows and ask for a run. Results are
// read back from the rows, from the shared claim file queue and from the count kept by
// RecordingRuns, so no run really starts. Message boxes are answered by replies that must be
// scripted before the call that raises them. List objects made in one test share the queue, the
// prompter and the sort memory, so making a second one stands for opening the window again.
const std::string kAppKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

using testing::makeFile;
using testing::RecordingRuns;

// ---- frmNewFile / frmLastFile ----

class PickListsTest : public ::testing::Test {
protected:
    // The store lives inside the temporary folder, so temp must be declared before store: members
    // are built in declaration order. The application key is created here because AutoAllNew can
    // only be stored under an existing key.
    PickListsTest() : store(temp / "registry") {
        shared.DataFolder = temp.path().string();
        store.createKey(kAppKey);
        // Three found files, in the search's order: not the order of their dates.
        found("Medicare", "MC", makeFile(temp / "in/mc.txt", 1234, 2004, 1, 2), "/data/", "");
        found("Blue Shield", "BS", makeFile(temp / "in/bs.txt", 2000, 2003, 12, 31), "", "/carriers/bs/");
        found("Mixed", "ZZ", makeFile(temp / "in/XXELEX.unc", 0, 2004, 3, 15, 9, 5, 7), "/data/", "");
    }
    // The row takes the folder before the path, the reverse of the parameters here, so the two are
    // swapped on the way in.
    void found(std::string name, std::string abbr, std::string path, std::string folder, std::string carrierFolder) {
        shared.FoundFileList.add({name, abbr, folder, path, carrierFolder});
    }
    // Builds a window over the same shared values and sort memory as the ones before it. Nothing
    // is listed until FormLoad or FillLstBoxFromArray is called.
    PickList list(PickListKind kind = PickListKind::NewFiles) {
        return PickList(kind, shared, prompter, store, runs, memory);
    }
    // Columns count from 0 while header clicks count from 1, so header 4 is column 3 here, the
    // abbreviation.
    static std::vector<std::string> column(const PickList& l, int c) {
        std::vector<std::string> out;
        for (const PickRow& row : l.rows()) out.push_back(row.column(c));
        return out;
    }

    testsupport::TempFolder temp;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingRuns runs;
    // Held by the fixture rather than by a list, so it outlives the windows and carries the last
    // sort column from one to the next.
    SortMemory memory;
};

// Loading sorts descending on column 5, the sort text, which turns the search order MC, BS, ZZ
// into ZZ (March 2004), MC (January 2004), BS (December 2003).
TEST_F(PickListsTest, RowsShowTheFoundFilesNewestFirst) {
    PickList l = list();
    l.FormLoad();
    EXPECT_EQ(shared.HelpTopicID, kNewFileHelpTopic);
    EXPECT_EQ(column(l, 0), (std::vector<std::string>{"Mixed", "Medicare", "Blue Shield"}));
    // A kb is 1000 bytes here and trailing zeros are dropped: 1234 bytes give 1.234 kb and 2000
    // give 2 kb.
    EXPECT_EQ(column(l, 2), (std::vector<std::string>{"0 kb", "1.234 kb", "2 kb"}));
    EXPECT_EQ(column(l, 3), (std::vector<std::string>{"ZZ", "MC", "BS"}));
    EXPECT_EQ(l.rows()[0].path, (temp / "in/XXELEX.unc").string());
    EXPECT_EQ(l.rows()[0].fileDate, "3/15/2004 9:05:07 AM");
    // Year first and zero-padded, so comparing texts gives date order. The displayed date would
    // not do: as text, "12/31/2003" comes before "3/15/2004" only by chance of its first digit.
    EXPECT_EQ(l.rows()[0].sortDate, "20040315, 09:05:07");
    EXPECT_EQ(l.sort().column, 5);
    EXPECT_TRUE(l.sort().descending);

    PickList last = list(PickListKind::LastFiles);
    last.FormLoad();
    EXPECT_EQ(shared.HelpTopicID, kLastFileHelpTopic);
    // The interrupted files' list writes the time in its sort text without colons, unlike the list
    // of new files.
    EXPECT_EQ(last.rows()[0].sortDate, "20040315, 090507");
}

TEST_F(PickListsTest, AFileThatHasGoneKeepsTheCellsNotReadFromIt) {
    found("Gone", "GN", (temp / "in/gone.txt").string(), "", "");
    // One reply for each of the three error boxes the missing file raises. Ignore lets the fill go
    // on, so the row is still added, with its three file-based cells left empty.
    prompter.reply(UserReply::Ignore).reply(UserReply::Ignore).reply(UserReply::Ignore);
    PickList l = list();
    l.FillLstBoxFromArray();
    ASSERT_EQ(prompter.calls().size(), 3u);
    for (const auto& call : prompter.calls()) EXPECT_NE(call.text.find("in FillLstBoxFromArray"), std::string::npos);
    ASSERT_EQ(l.rows().size(), 4u);
    const PickRow& gone = l.rows().back();  // an empty sort text sorts last, descending
    EXPECT_EQ(gone.carrierName, "Gone");
    EXPECT_EQ(gone.carrierAbbr, "GN");
    EXPECT_EQ(gone.path, (temp / "in/gone.txt").string());
    // The joined text is empty only if all three cells are.
    EXPECT_EQ(gone.fileDate + gone.fileSize + gone.sortDate, "");
}

// A click on a new header sorts it ascending; a click on the header the list
// is sorted by flips the order. A window opened again starts descending on
// "Sort Date" whatever was clicked before.
TEST_F(PickListsTest, HeaderClicksSortANewColumnAscendingAndFlipTheSameOne) {
    // One header click with the state expected after it: the sort column, its direction and the
    // abbreviations from top to bottom.
    struct Click {
        int header;
        int column;
        bool descending;
        std::vector<std::string> abbrs;
    };
    // The steps build on each other, so their order matters. The third click is ascending because
    // the list was sorted by column 3 just before, even though it had opened on column 5.
    const Click clicks[] = {
        {4, 3, false, {"BS", "MC", "ZZ"}},  // "Carrier Abbr": a new column, ascending
        {4, 3, true, {"ZZ", "MC", "BS"}},   // the same header again flips
        {2, 5, false, {"BS", "MC", "ZZ"}},  // "File Date" sorts by "Sort Date", ascending
        {2, 5, true, {"ZZ", "MC", "BS"}},   // and flips on the next click
        {3, 2, false, {"ZZ", "MC", "BS"}},  // "File Size" by text: "0 kb" < "1.234 kb" < "2 kb"
    };
    PickList l = list();
    l.FormLoad();
    for (const Click& click : clicks) {
        l.ColumnClick(click.header);
        EXPECT_EQ(l.sort().column, click.column) << click.header;
        EXPECT_EQ(l.sort().descending, click.descending) << click.header;
        EXPECT_EQ(column(l, 3), click.abbrs) << click.header;
    }
    // The memory holds the column, not the header: the last click was on header 3, which is column
    // 2.
    EXPECT_EQ(memory.prevSortKey, 2);

    // The memory still says column 2 at this point, yet loading puts the sort back on the sort
    // date.
    PickList again = list();  // opened again: descending on "Sort Date"
    again.FormLoad();
    EXPECT_TRUE(again.sort().descending);
    again.ColumnClick(2);  // the column it is sorted by: flips
    EXPECT_FALSE(again.sort().descending);
    EXPECT_EQ(column(again, 3), (std::vector<std::string>{"BS", "MC", "ZZ"}));
    PickList third = list();
    third.FormLoad();
    third.ColumnClick(1);  // a new column: ascending
    EXPECT_FALSE(third.sort().descending);
    EXPECT_EQ(column(third, 0), (std::vector<std::string>{"Blue Shield", "Medicare", "Mixed"}));
}

TEST_F(PickListsTest, ProcessSelectedQueuesTheSelectedRowsInListOrder) {
    PickList l = list();
    l.FormLoad();
    // An empty selection makes ProcessSelected answer false before it touches the queue or the run
    // starter.
    EXPECT_FALSE(l.ProcessSelected(false));  // nothing selected: nothing happens
    EXPECT_EQ(runs.started, 0);
    EXPECT_TRUE(shared.ClaimFileQueue.empty());

    l.ColumnClick(4);  // ascending by abbreviation: BS, MC, ZZ
    // Rows are indexed in their present order, so this must follow the click: 0 is BS and 2 is ZZ,
    // with MC left out between them.
    l.rows()[0].selected = l.rows()[2].selected = true;
    EXPECT_TRUE(l.ProcessSelected(false));
    EXPECT_EQ(runs.started, 1);
    ASSERT_EQ(shared.ClaimFileQueue.count(), 2);
    // Queued rows carry only name, abbreviation and path. The carrier folder found for BS and the
    // data folder found for ZZ are both left blank, whereas ProcessAll keeps them. Queue rows are
    // numbered from 1.
    const common::ClaimFileRow bs{"Blue Shield", "BS", "", (temp / "in/bs.txt").string(), ""};
    const common::ClaimFileRow zz{"Mixed", "ZZ", "", (temp / "in/XXELEX.unc").string(), ""};
    EXPECT_EQ(shared.ClaimFileQueue.row(1), bs);
    EXPECT_EQ(shared.ClaimFileQueue.row(2), zz);
}

TEST_F(PickListsTest, ProcessAllCopiesTheFoundListWhateverTheListShows) {
    PickList l = list();
    l.FormLoad();
    l.ColumnClick(1);
    l.rows()[1].selected = true;
    // A copy, so clearing the shared list below leaves the expected rows intact.
    const common::ClaimFileList shown = shared.FoundFileList;
    shared.FoundFileList.clear();  // a Last File search while the window is open
    found("Interrupted", "IN", makeFile(temp / "in/IN.pef", 10, 2004, 1, 1), "", "");
    // The window works from the list as it stood at loading. Neither the header click, the
    // selected row nor the replaced found list changes the outcome: MC, BS, ZZ are queued with
    // their folders, and the interrupted file is not.
    EXPECT_TRUE(l.ProcessAll(false));
    EXPECT_EQ(shared.ClaimFileQueue, shown);  // the files the window shows, in the search's order
    EXPECT_EQ(runs.started, 1);
}

TEST_F(PickListsTest, APickDuringARunIsRefusedAndLeavesTheQueue) {
    PickList l = list();
    l.FormLoad();
    // Stands for the file being run; it must survive both refused picks.
    shared.ClaimFileQueue.add({"Running", "RN", "", "/run/file", ""});
    runs.busy = true;
    // Two replies, one for the refusal box of each attempt.
    prompter.reply(UserReply::OK).reply(UserReply::OK);
    EXPECT_FALSE(l.ProcessAll(false));
    // A row is selected so that the second refusal comes from the running batch and not from an
    // empty selection. The box is ticked as well, to show that a refused pick does not store
    // AutoAllNew either.
    l.rows()[0].selected = true;
    EXPECT_FALSE(l.ProcessSelected(true));
    EXPECT_EQ(prompter.calls().at(0).title, kRunInProgressTitle);
    EXPECT_EQ(shared.ClaimFileQueue.count(), 1);
    EXPECT_EQ(shared.ClaimFileQueue.row(1).carrierAbbr, "RN");
    EXPECT_EQ(runs.started, 0);
    EXPECT_FALSE(store.get(kAppKey, kAutoAllNewValue));
}

TEST_F(PickListsTest, TheNeverShowAgainBoxStoresAutoAllNewAndTheNextSearchRunsAll) {
    // Three files are found and AutoAllNew is not stored yet, so the user has to choose.
    EXPECT_EQ(afterSearch(PickListKind::NewFiles, shared, store), FoundFilesAction::ShowPickList);

    PickList last = list(PickListKind::LastFiles);  // the box is frmNewFile's alone
    last.FormLoad();
    last.rows()[0].selected = true;
    EXPECT_TRUE(last.ProcessSelected(true));
    EXPECT_FALSE(store.get(kAppKey, kAutoAllNewValue));

    PickList l = list();
    l.FormLoad();
    l.rows()[0].selected = true;
    EXPECT_TRUE(l.ProcessSelected(true));
    // Ticking the box stores the number 1 even though only one row was picked; from then on a
    // search for new files runs all it finds.
    EXPECT_EQ(store.get(kAppKey, kAutoAllNewValue), reg::Value::dword(1));

    EXPECT_EQ(afterSearch(PickListKind::NewFiles, shared, store), FoundFilesAction::RunAll);
    // AutoAllNew does not count for interrupted files. With three found the list is shown, and
    // with a single one, as after the resize below, it is run without asking.
    EXPECT_EQ(afterSearch(PickListKind::LastFiles, shared, store), FoundFilesAction::ShowPickList);
    shared.FoundFileList.resize(1);
    EXPECT_EQ(afterSearch(PickListKind::LastFiles, shared, store), FoundFilesAction::RunAll);
    shared.FoundFileList.clear();
    // An empty result is decided first: AutoAllNew is still stored, but there is nothing to run.
    EXPECT_EQ(afterSearch(PickListKind::NewFiles, shared, store), FoundFilesAction::NoFiles);
}

TEST_F(PickListsTest, AutoAllNewThatCannotBeStoredStillStartsTheRun) {
    // Without the key the value has nowhere to go. The failure is passed over silently, with no
    // box shown, and the run starts all the same.
    store.deleteKey(kAppKey);
    PickList l = list();
    l.FormLoad();
    EXPECT_TRUE(l.ProcessAll(true));
    EXPECT_EQ(runs.started, 1);
    EXPECT_TRUE(prompter.calls().empty());
}

// ---- frmPreviousFile ----

class PreviousFileTest : public ::testing::Test {
protected:
    // The carrier table must exist before rows go into it. The folder of carrier GN is
    // deliberately never made, and two carriers share a name once trimmed, so that both cases can
    // be tried.
    PreviousFileTest() {
        shared.DataFolder = temp.path().string();
        common::tables::CreateCarrierTable(temp.path());
        carrier("Medicare", "MC", (temp / "mc").string());
        carrier("Blue", "BC", (temp / "bc").string());
        carrier(" Medicare ", "M2", (temp / "m2").string());  // the same name, trimmed
        carrier("Gone", "GN", (temp / "gone").string());
        makeFile(temp / "mc/MC0315.F01", 12345, 2004, 3, 15, 14, 5, 9);
        makeFile(temp / "mc/MC0101.F02", 2000, 2004, 1, 1);
        makeFile(temp / "mc/MC0210.U01", 12345, 2004, 2, 10);
        // Neither this file nor the next may be listed: the first has the wrong extension, and the
        // second has a finished file's extension but begins with a dot.
        makeFile(temp / "mc/notes.txt", 10, 2004, 2, 10);
        makeFile(temp / "mc/.MC0000.F01", 10, 2004, 2, 10);
        makeFile(temp / "bc/BC0101.U00", 2100, 2004, 1, 1);
        makeFile(temp / "m2/M20101.F01", 10, 2004, 1, 1);
    }
    void carrier(const std::string& name, const std::string& abbr, const std::string& folder) {
        db::Database(temp.path())
            .exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH) VALUES (?, ?, ?)", {name, abbr, folder});
    }
    // Opens a window on the tables and folders as they are now, so a test changes them before
    // calling this.
    PreviousFileList loaded() {
        PreviousFileList l(shared, prompter, runs, memory);
        l.FormLoad();
        return l;
    }
    static std::vector<std::string> names(const PreviousFileList& l) {
        std::vector<std::string> out;
        for (const auto& row : l.rows()) out.push_back(row.fileName);
        return out;
    }
    // The text is set first because CarrierClick looks up the carrier by the text it finds.
    void choose(PreviousFileList& l, const std::string& name) {
        l.setCarrierText(name);
        l.CarrierClick();
    }

    testsupport::TempFolder temp;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingRuns runs;
    SortMemory memory;
};

TEST_F(PreviousFileTest, OpensOnTheFirstCarrierWithFinishedThenUncorrectedFiles) {
    PreviousFileList l = loaded();
    EXPECT_EQ(shared.HelpTopicID, kPreviousFileHelpTopic);
    // All four carriers are kept, including the second one whose trimmed name is also Medicare.
    ASSERT_EQ(l.carriers().size(), 4u);
    EXPECT_EQ(l.carrierText(), "Medicare");
    EXPECT_EQ(l.carrierAbbr(), "MC");
    // Finished files come first, then uncorrected ones, by name within the finished group. This is
    // not date order, which would put the February file before the March one.
    EXPECT_EQ(names(l), (std::vector<std::string>{"MC0101.F02", "MC0315.F01", "MC0210.U01"}));
    const PreviousFileRow& finished = l.rows()[1];
    EXPECT_EQ(finished.fileSize, "12.345 kb");
    EXPECT_EQ(finished.fileDate, "3/15/2004 2:05:09 PM");
    EXPECT_EQ(finished.sortDate, "20040315, 14:05:09");
    EXPECT_EQ(l.rows()[0].fileSize, "2 kb");
    // An uncorrected file's size is written without the space before kb; both files here hold
    // 12345 bytes. The two texts therefore differ when sorted by size.
    EXPECT_EQ(l.rows()[2].fileSize, "12.345kb");
    // The sort column is already set to the sort date, but no sort has been applied to the rows
    // yet.
    EXPECT_EQ(l.sort().column, 3);
    EXPECT_FALSE(l.sort().sorted);
}

TEST_F(PreviousFileTest, TheCheckBoxesChooseWhichKindIsListed) {
    PreviousFileList l = loaded();
    // Changing the boxes takes effect here at the next CarrierClick, which lists the folder again.
    l.setShowFinished(false);
    l.setShowUncorrected(false);
    l.CarrierClick();
    EXPECT_TRUE(l.rows().empty());
    l.setShowUncorrected(true);
    l.CarrierClick();
    EXPECT_EQ(names(l), (std::vector<std::string>{"MC0210.U01"}));
}

TEST_F(PreviousFileTest, AMissingCarrierFolderIsReported) {
    PreviousFileList l = loaded();
    prompter.reply(UserReply::OK);
    choose(l, "Gone");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, kMissingCarrierPathTitle);
    // The carrier's path is stored without a final slash; the message shows it with one added.
    EXPECT_EQ(prompter.calls()[0].text, MissingCarrierPathText((temp / "gone/").string()));
    EXPECT_TRUE(l.rows().empty());
    // The abbreviation follows the chosen carrier even when its folder is missing.
    EXPECT_EQ(l.carrierAbbr(), "GN");

    l.setShowFinished(false);  // not tested first: the listing fails in the error box
    prompter.reply(UserReply::Ignore);
    l.CarrierClick();
    EXPECT_NE(prompter.calls().at(1).text.find("in FillPrevFileListBox"), std::string::npos);
}

TEST_F(PreviousFileTest, HeaderClicksSortANewColumnAscendingAndFlipTheSameOne) {
    PreviousFileList l = loaded();
    l.ColumnClick(1);  // "File Name": ascending
    EXPECT_FALSE(l.sort().descending);
    EXPECT_EQ(names(l), (std::vector<std::string>{"MC0101.F02", "MC0210.U01", "MC0315.F01"}));
    l.ColumnClick(3);  // "File Size": a new column, ascending by text
    EXPECT_FALSE(l.sort().descending);
    // Text order, not size: "2 kb" holds the smallest file but its first character is above the 1
    // of "12.345 kb" and "12.345kb".
    EXPECT_EQ(names(l).back(), "MC0101.F02");  // "2 kb" is the greatest text
    l.ColumnClick(3);
    EXPECT_TRUE(l.sort().descending);
    EXPECT_EQ(names(l).front(), "MC0101.F02");
    // The displayed date is column 1, but the click is turned into column 3, whose text sorts by
    // date.
    l.ColumnClick(2);  // "File Date" sorts by "Sort Date", ascending
    EXPECT_EQ(l.sort().column, 3);
    EXPECT_FALSE(l.sort().descending);
    EXPECT_EQ(names(l), (std::vector<std::string>{"MC0101.F02", "MC0210.U01", "MC0315.F01"}));
    l.ColumnClick(2);
    EXPECT_TRUE(l.sort().descending);
    EXPECT_EQ(names(l).front(), "MC0315.F01");
    choose(l, "Blue");  // a relisting keeps the sort column
    l.ColumnClick(1);
    EXPECT_FALSE(l.sort().descending);  // a new column: ascending
    // Header 1 is column 0, which is now remembered as the last sort.
    EXPECT_EQ(memory.prevSortKey, 0);
}

TEST_F(PreviousFileTest, ProcessQueuesTheSelectedFileOfTheFirstCarrierOfThatName) {
    PreviousFileList l = loaded();
    EXPECT_FALSE(l.Process());  // nothing selected
    EXPECT_EQ(runs.started, 0);

    // The lookup ignores the trailing space. Both MC and M2 match after trimming, and the first in
    // the table is taken.
    choose(l, "Medicare ");  // trimmed, the first of the two wins
    EXPECT_EQ(l.carrierAbbr(), "MC");
    // No header was clicked, so row 2 is the uncorrected file, listed after the two finished ones.
    l.rows()[2].selected = true;
    EXPECT_TRUE(l.Process());
    EXPECT_EQ(runs.started, 1);
    ASSERT_EQ(shared.ClaimFileQueue.count(), 1);
    // The queued name is the text as entered, trailing space included, while the abbreviation and
    // the path come from the carrier that was found.
    const common::ClaimFileRow queued{"Medicare ", "MC", "", (temp / "mc/MC0210.U01").string(), ""};
    EXPECT_EQ(shared.ClaimFileQueue.row(1), queued);

    // The row is still selected, so it is the unknown carrier name alone that stops this one.
    l.setCarrierText("Typed by hand");  // names no loaded carrier: nothing is queued
    EXPECT_FALSE(l.Process());
    EXPECT_EQ(runs.started, 1);
}

// A finished file the out-box holds, or that was sent (its out-box row, or
// only its claims in the history), is queued again only on Yes to a question
// naming it and its batch, No being the default; a file never put in the
// out-box, and an uncorrected one, is queued without a question.
TEST_F(PreviousFileTest, AFinishedFileAlreadyQueuedOrSentIsProcessedAgainOnlyOnYes) {
    // The fixture makes only the carrier table, so the out-box and history tables are added here,
    // both empty for the first case.
    common::tables::OutBoxCreateStatusTable(temp.path());
    common::tables::CreateHistoryTable(temp.path());
    db::Database data(temp.path());
    // A state of the out-box and history with the opening words of the question it leads to. Each
    // setUp works on what the case before it left behind, so the cases cannot be reordered.
    struct Case {
        const char* where;  // the file's out-box row or history, set up by `setUp`
        std::function<void()> setUp;
        const char* says;  // "" for no question
    };
    const std::string waiting = (temp / "mc/MC0315.F01").string();
    const Case cases[] = {
        {"never put in the out-box", [] {}, ""},
        {"waiting in the out-box",
         [&] {
             // The out-box row names the file by its full path; the last case uses the bare name,
             // and both must be recognised.
             data.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES (?, 'MC', 'Medicare', '1', "
                       "'Ready to Send!')",
                       {waiting});
         },
         "MC0315.F01 is already in the Out-Box as batch 1, waiting to be sent."},
        {"sent from the out-box",
         [&] { data.exec("UPDATE STATUS SET SENT = '12/13/2026 10:15:00 AM'"); },
         "MC0315.F01 was already sent as batch 1 on 12/13/2026 10:15:00 AM."},
        {"sent, its out-box row removed since",
         [&] {
             // With the out-box row gone, the batch and the date can only come from the claims in
             // the history.
             data.exec("DELETE FROM STATUS");
             data.exec("INSERT INTO HISTORY (CHARTNO, BATCH, ELEXFXD, DATE_SENT) VALUES ('C1', '4', 'MC0315.F01', "
                       "'2026-12-14')");
         },
         "MC0315.F01 was already sent as batch 4 on 2026-12-14."},
        {"waiting in the out-box under its bare name (in its carrier's folder)",
         [&] {
             data.exec("DELETE FROM HISTORY");
             data.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES ('MC0315.F01', 'MC', "
                       "'Medicare', '5', 'Ready to Send!')");
         },
         "MC0315.F01 is already in the Out-Box as batch 5, waiting to be sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.setUp();
        // No is tried before Yes on the same tables. RecordingRuns only counts, so neither answer
        // changes what the second pass sees.
        for (const UserReply answer : {UserReply::No, UserReply::Yes}) {
            PreviousFileList l = loaded();
            // Sets the flag on every row, so exactly the one file is selected.
            for (auto& row : l.rows()) row.selected = row.fileName == "MC0315.F01";
            // Runs and prompts add up over the whole test, so each pass compares with the counts
            // taken just before it.
            const int before = runs.started;
            const std::size_t asked = prompter.calls().size();
            shared.ClaimFileQueue.clear();
            const bool question = *c.says != '\0';
            // Scripted only when a question is due, so that no unused reply is left over for a
            // later pass.
            if (question) prompter.reply(answer);
            const bool started = l.Process();
            if (!question) {
                EXPECT_EQ(prompter.calls().size(), asked);
            } else {
                ASSERT_EQ(prompter.calls().size(), asked + 1);
                const dlg::PromptCall& call = prompter.calls().back();
                EXPECT_EQ(call.title, kProcessAgainTitle);
                // A match at position 0 means that the text begins with the expected words.
                EXPECT_EQ(call.text.rfind(c.says, 0), 0u) << call.text;
                EXPECT_NE(call.text.find("Process MC0315.F01 again?"), std::string::npos) << call.text;
                EXPECT_EQ(call.buttons, dlg::Buttons::YesNo);
                // Buttons count from 1, so 2 is No.
                EXPECT_EQ(call.defaultButton, 2);
            }
            const bool queued = !question || answer == UserReply::Yes;
            EXPECT_EQ(started, queued);
            EXPECT_EQ(runs.started, before + (queued ? 1 : 0));
            EXPECT_EQ(shared.ClaimFileQueue.count(), queued ? 1 : 0);
        }
    }
    // An uncorrected file is its carrier's working copy: no question.
    PreviousFileList l = loaded();
    for (auto& row : l.rows()) row.selected = row.fileName == "MC0210.U01";
    const std::size_t asked = prompter.calls().size();
    EXPECT_TRUE(l.Process());
    EXPECT_EQ(prompter.calls().size(), asked);
}

TEST_F(PreviousFileTest, AnEmptyCarrierTableLoadsAnEmptyWindow) {
    // The rows must go before the window is loaded. With no first carrier to open on, loading and
    // Process both end quietly, without a message box.
    db::Database(temp.path()).exec("DELETE FROM CARRIER");
    PreviousFileList l = loaded();
    EXPECT_TRUE(l.carriers().empty());
    EXPECT_TRUE(l.rows().empty());
    EXPECT_FALSE(l.Process());
    EXPECT_TRUE(prompter.calls().empty());
}

}  // namespace
}  // namespace qm::batch
