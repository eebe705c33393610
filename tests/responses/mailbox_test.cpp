// The report mailbox's logic on a real data folder: the folder tree and the
// folder commands over CATEGORY, the report list over RPTS (duplicates, the
// old layout), the preview's kinds and unpacking, the report commands, the
// properties, the toolbar's dispatch and the pane geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "responses/claim_file_match.h"
#include "responses/mailbox_commands.h"
#include "responses/mailbox_folders.h"
#include "responses/mailbox_layout.h"
#include "responses/mailbox_list.h"
#include "responses/mailbox_properties.h"
#include "fixture_tables.h"
#include "forked_child.h"
#include "temp_folder.h"
#include "zip_builder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using dlg::UserReply;
using testsupport::readBytes;
using testsupport::writeBytes;

// Drives the mailbox functions on a new temporary data folder for each fixture test and checks
// what they leave behind. A test seeds rows straight through SQL, reads them into a MailboxList
// with the real fill, calls one command with a context, and then compares the list in memory, the
// table on disk and the boxes the scripted prompter recorded. Answers are queued before the call
// that asks for them, so the order of replies must follow the order of the boxes. Rules on
// sorting, toolbar keys and pane geometry touch no folder and run as plain tests without the
// fixture.
const fs::path kFixtures = fs::path(QM_FIXTURES_DIR);

// Stands in for the programs and windows the mailbox hands files to: a call is only written down,
// in call order, so a test can compare the exact sequence. Nothing here empties the vectors; a
// test that loops over cases clears notepad itself before the next round.
class RecordingMailboxHandOvers : public MailboxHandOvers {
public:
    void openInNotepad(const std::string& file) override { notepad.push_back(file); }
    void showAckDetail(const std::string& file) override { details.push_back(file); }
    void getMail(const std::string& carrier) override { mail.push_back(carrier); }
    std::vector<std::string> notepad, details, mail;
};

// Shared ground of the fixture tests. The test framework builds a new object for each test, so
// tables, queued answers and recorded calls do not leak from one test to another. Within one test
// they do pile up, which is why loops count boxes from a remembered size or look at the last one.
class Mailbox : public ::testing::Test {
protected:
    // The members below are already constructed when this body runs, so the temporary folder
    // exists. It becomes the data folder first and is then filled with the fixture tables; RPTS
    // and Category are not among them, as the helpers and several tests rely on making those
    // later.
    Mailbox() {
        shared.DataFolder = data().string();
        testsupport::makeTablesFromFolder(kFixtures / "responses" / "data", data());
    }
    fs::path data() const { return tmp.path(); }
    // Built anew for each call around the fixture's own objects. The day is fixed at 12/13/2026,
    // so the date written by a read mark can be compared as text. Tests that need a progress
    // callback or other unpacking limits change a local copy and leave the next context untouched.
    MailboxContext context() { return {shared, prompter, chooser, handOvers, *common::DateTime::fromParts(2026, 12, 13)}; }

    // Made on first need and not in the constructor, because some tests start with RPTS missing,
    // damaged or in the older layout. The check for the file lets addReport be called any number
    // of times without replacing the rows already there.
    void makeReports() {
        if (!fs::exists(data() / "RPTS.dbf")) common::tables::CreateReportsTable(data());
    }
    // A report row; `file` is a name in the data folder unless it holds a '/'.
    std::string addReport(const std::string& name, const std::string& category = "", const std::string& text = "x",
                          const std::string& type = "", const std::string& note = "", const std::string& batch = "") {
        // Inserts straight into the table, past the mailbox's own checks, so a test can also store
        // duplicates and rows whose file does not exist. SORTDATE and VIEWED stay unset; DATE and
        // FROM are fixed, and tests look for that "MC" again in rows derived from this one. The
        // returned path is what the FILE column holds.
        makeReports();
        // The slash decides: "a.txt" becomes a path in the data folder, while a full path, such as
        // that of a zip built beforehand, is taken unchanged.
        const std::string file = name.find('/') == std::string::npos ? (data() / name).string() : name;
        // An empty text means that no file is written. Zip tests depend on it, since writing here
        // would overwrite the archive they have just built, and so do the tests of reports whose
        // file is missing.
        if (!text.empty()) writeBytes(file, text);
        db::Database(data()).exec(
            "INSERT INTO RPTS (FILE, \"DATE\", \"FROM\", CATEGORY, TYPE, NOTE, BATCH) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {file, std::string("12/13/2026"), std::string("MC"), category, type, note, batch});
        return file;
    }
    // Stores the level as given, without comparing it to the parent's, so a test can create
    // orphans, children placed before their parents and rows with a fixed folder's key. KEY and
    // NAME get the same text.
    void addFolder(const std::string& key, const std::string& parent, int level) {
        if (!fs::exists(data() / "Category.dbf")) common::tables::CreateCategoriesTable(data());
        db::Database(data()).exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES (?, ?, ?, ?)",
                                  {key, key, parent, std::int64_t{level}});
    }
    // Reads the first column of every result row through a newly opened database, so what is
    // compared comes from the table and not from a list in memory. Without ORDER BY in the
    // queries, expected values follow the order in which the rows were added. A column that was
    // not set reads as an empty string.
    std::vector<std::string> column(const std::string& sql, const db::Params& params = {}) {
        std::vector<std::string> out;
        db::Rows r = db::Database(data()).query(sql, params);
        while (r.next()) out.push_back(r.text(0));
        return out;
    }
    // Runs the real fill, with its side effects: it may create or convert RPTS, and may ask about
    // duplicates. The selection is stretched or cut to the number of rows, so {true} marks the
    // first row and leaves the others unselected.
    MailboxList listOf(const std::string& folder, std::vector<bool> selected = {}) {
        MailboxList list;
        list.rows = FillReportsListView(data(), folder, prompter);
        list.selected = selected;
        list.selected.resize(list.rows.size(), false);
        return list;
    }
    // The inbox's list with only `file` selected.
    MailboxList inboxWithOnly(const std::string& file) {
        // Selects by path and not by position, because the reports of earlier cases stay in the
        // inbox and push later ones down.
        MailboxList list = listOf("INBOX");
        for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == file;
        return list;
    }
    // Changes the first occurrence only. A text that does not contain `from` makes replace throw
    // out_of_range, so a changed fixture file stops the test instead of passing an unaltered
    // acknowledgment to it.
    static std::string withAckSegment(std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    }

    // Declared first and so destroyed last: the other members are gone before the folder is.
    testsupport::TempFolder tmp{"qm_mailbox"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    RecordingMailboxHandOvers handOvers;
};

// Turns each node into "key<parent", so one comparison covers the order of the nodes and where
// each one hangs. The root has no parent and reads "QMAIL<".
std::vector<std::string> keysOf(const FolderTree& tree) {
    std::vector<std::string> keys;
    for (const FolderNode& n : tree.nodes) keys.push_back(n.key + "<" + n.parent);
    return keys;
}

// ---- the folder tree ----

TEST_F(Mailbox, TreeWithoutTableHasTheFixedFoldersAndCreatesTheTable) {
    // No Category.dbf exists yet, so this call both returns the three fixed folders and creates
    // the five-column table. Only a tree built from an existing table, even an empty one, comes
    // back with InBox expanded; that is why the second call at the end differs from this one.
    const FolderTree tree = GetCategories(data(), prompter);
    EXPECT_EQ(keysOf(tree), (std::vector<std::string>{"QMAIL<", "INBOX<QMAIL", "DELETED<QMAIL"}));
    EXPECT_FALSE(tree.inBoxExpanded);
    ASSERT_TRUE(fs::exists(data() / "Category.dbf"));
    EXPECT_EQ(db::Database(data()).fields("CATEGORY").size(), 5u);
    EXPECT_TRUE(GetCategories(data(), prompter).inBoxExpanded);  // the empty table: expanded
}

// Nodes are placed level by level and not in table order: Mine and Top (level 2) come before Sub
// (level 3), although Sub is the first row. Three rows cannot be placed and each costs one box:
// Orphan has an unknown parent, OrphanChild hangs on the orphan that was left out, and INBOX
// repeats a fixed key.
TEST_F(Mailbox, TreePlacesRowsByLevelAndSkipsUnplaceableOnesOnIgnore) {
    addFolder("Sub", "Mine", 3);      // comes before its parent in the table
    addFolder("Mine", "", 2);         // empty parent: under InBox
    addFolder("Top", "QMAIL", 2);
    addFolder("Orphan", "GONE", 2);
    addFolder("OrphanChild", "Orphan", 3);
    addFolder("INBOX", "QMAIL", 2);   // a fixed key
    // One Ignore for each row that cannot be placed; the call count below confirms that there are
    // exactly three questions.
    prompter.reply(UserReply::Ignore).reply(UserReply::Ignore).reply(UserReply::Ignore);
    const FolderTree tree = GetCategories(data(), prompter);
    EXPECT_EQ(keysOf(tree), (std::vector<std::string>{"QMAIL<", "INBOX<QMAIL", "DELETED<QMAIL", "Mine<INBOX",
                                                      "Top<QMAIL", "Sub<Mine"}));
    EXPECT_TRUE(tree.inBoxExpanded);
    ASSERT_EQ(prompter.calls().size(), 3u);
    EXPECT_NE(prompter.calls()[0].text.find("in GetCategories"), std::string::npos);
    EXPECT_EQ(tree.find("Sub")->image, "Closed");
    // A branch starts with the folder itself and goes on with what lies under it. Deleting a
    // folder has to cover the same set.
    EXPECT_EQ(tree.branch("Mine"), (std::vector<std::string>{"Mine", "Sub"}));
}

// Later has an empty parent and could be placed, but the Abort given for Orphan ends the build
// before it. What remains are the three fixed nodes, the aborted flag, and an InBox that is not
// expanded.
TEST_F(Mailbox, TreeBuildEndsOnAbort) {
    addFolder("Orphan", "GONE", 2);
    addFolder("Later", "", 3);
    prompter.reply(UserReply::Abort);
    const FolderTree tree = GetCategories(data(), prompter);
    EXPECT_TRUE(tree.aborted);
    EXPECT_FALSE(tree.inBoxExpanded);
    EXPECT_EQ(tree.nodes.size(), 3u);
}

// The table exists but cannot be read. The user gets one box, the tree falls back to the fixed
// folders, and the bytes on disk must be the same afterwards: creating a new table is for a
// missing file, not for an unreadable one.
TEST_F(Mailbox, DamagedCategoryTableShowsTheErrorAndGivesTheFixedFolders) {
    writeBytes(data() / "Category.dbf", "not a table at all");
    prompter.reply(UserReply::Ignore);
    const FolderTree tree = GetCategories(data(), prompter);
    EXPECT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(readBytes(data() / "Category.dbf"), "not a table at all");
}

// ---- new, renamed and deleted folders ----

TEST_F(Mailbox, AddFolderTakesItsLevelFromTheParentAndRefusesTakenNames) {
    // Two seeded folders give parents at levels 2 and 3. A new folder lies one level below a
    // parent from the table, so under Deep (3) it gets 4, while directly under either QMAIL or
    // INBOX it gets 2.
    addFolder("Mine", "INBOX", 2);
    addFolder("Deep", "Mine", 3);
    // The taken names differ from the stored ones in case, "MINE" against Mine and "Inbox" or
    // "deleted" against the fixed keys, so the comparison must ignore case. The quoted name must
    // reach the table unchanged. An empty name is refused through the result alone, without a box.
    struct Case {
        std::string name, parent;
        AddFolderResult result;
        std::string level;
    } cases[] = {
        {"Payers", "INBOX", AddFolderResult::Added, "2"},
        {"Root kept", "QMAIL", AddFolderResult::Added, "2"},
        {"Deeper", "Deep", AddFolderResult::Added, "4"},
        {"has \"quote\"", "Mine", AddFolderResult::Added, "3"},
        {"MINE", "INBOX", AddFolderResult::AlreadyExists, ""},
        {"Inbox", "QMAIL", AddFolderResult::AlreadyExists, ""},
        {"deleted", "INBOX", AddFolderResult::AlreadyExists, ""},
        {"", "INBOX", AddFolderResult::EmptyName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a taken name brings up a box, so only then is an answer queued. The check on
        // pending answers after the loop shows that each one was used.
        if (c.result == AddFolderResult::AlreadyExists) prompter.reply(UserReply::OK);
        EXPECT_EQ(AddFolder(data(), c.name, c.parent, prompter), c.result);
        const auto level = column("SELECT LEVEL FROM CATEGORY WHERE \"KEY\" = ? AND PARENT = ?", {c.name, c.parent});
        if (c.result == AddFolderResult::Added) { EXPECT_EQ(level, std::vector<std::string>{c.level}); }
    }
    // The last case, the empty name, asks nothing, so the latest box is still the one for
    // "deleted".
    EXPECT_EQ(prompter.calls().back().text, "Please choose another name, that folder already exists.");
    // Two seeded folders and four added ones; the refused names left no row.
    EXPECT_EQ(column("SELECT COUNT(*) FROM CATEGORY"), std::vector<std::string>{"6"});
    EXPECT_EQ(prompter.pending(), 0u);
}

// Other rows refer to a folder by its key, so a rename has to change three places: the folder's
// own row, the PARENT of its sub-folders and the CATEGORY of its reports. If the second were left
// out, Sub would be an orphan at the next build; without the third, r1.txt would no longer be
// listed in its folder.
TEST_F(Mailbox, RenameMovesTheRowItsSubFoldersAndItsReports) {
    addFolder("Mine", "INBOX", 2);
    addFolder("Sub", "Mine", 3);
    const std::string report = addReport("r1.txt", "Mine");
    prompter.input("Renamed");
    std::string newKey;
    EXPECT_EQ(RenameFolder(data(), GetCategories(data(), prompter), "Mine", prompter, newKey), FolderChange::Done);
    EXPECT_EQ(newKey, "Renamed");
    EXPECT_EQ(prompter.calls().back().text, "Please enter a new name for the folder: Mine");
    EXPECT_EQ(column("SELECT CATEGORY FROM RPTS"), std::vector<std::string>{"Renamed"});
    const FolderTree tree = GetCategories(data(), prompter);  // no error box: Sub follows
    EXPECT_EQ(keysOf(tree).back(), "Sub<Renamed");
    EXPECT_EQ(listOf("Renamed").rows.at(0).file, report);
}

// One tree serves all the calls because none of them changes the table. The folder's own present
// name counts as taken too, as do another folder's name in other case and a fixed key. Cancelling
// the input gives a result of its own, Cancelled, with no further box.
TEST_F(Mailbox, RenameRefusesFixedFoldersTakenNamesAndTakesNothingEmpty) {
    addFolder("Mine", "INBOX", 2);
    addFolder("Other", "INBOX", 2);
    const FolderTree tree = GetCategories(data(), prompter);
    std::string newKey;
    prompter.reply(UserReply::OK);
    EXPECT_EQ(RenameFolder(data(), tree, "INBOX", prompter, newKey), FolderChange::Refused);
    for (const char* taken : {"Mine", "OTHER", "qmail"}) {
        // Each try needs two queued answers in this order: the text typed into the input box, then
        // the OK for the message that the name is taken.
        prompter.input(taken).reply(UserReply::OK);
        EXPECT_EQ(RenameFolder(data(), tree, "Mine", prompter, newKey), FolderChange::Refused) << taken;
        EXPECT_EQ(prompter.calls().back().title, "Folder Name must be unique");
    }
    prompter.cancelInput();
    EXPECT_EQ(RenameFolder(data(), tree, "Mine", prompter, newKey), FolderChange::Cancelled);
    EXPECT_EQ(column("SELECT \"KEY\" FROM CATEGORY"), (std::vector<std::string>{"Mine", "Other"}));
}

// The first Yes confirms the removal; the second answer decides once for the reports of the whole
// branch. Yes files them in INBOX, No in DELETED, both for a.txt in Mine and for b.txt in its
// sub-folder Sub. Other and its report stay as they were.
TEST_F(Mailbox, DeleteRemovesTheBranchAndRefilesAllItsReportsByOneAnswer) {
    for (UserReply keep : {UserReply::Yes, UserReply::No}) {
        SCOPED_TRACE(dlg::replyName(keep));
        addFolder("Mine", "INBOX", 2);
        addFolder("Sub", "Mine", 3);
        addFolder("Other", "INBOX", 2);
        addReport("a.txt", "Mine");
        addReport("b.txt", "Sub");
        addReport("c.txt", "Other");
        prompter.reply(UserReply::Yes).reply(keep);
        EXPECT_EQ(DeleteFolder(data(), GetCategories(data(), prompter), "Mine", prompter), FolderChange::Done);
        // Counted from the end, because the prompter keeps the boxes of both rounds: the last is
        // the question about the reports, the one before it the confirmation. With the second
        // button as default, a hasty Enter deletes nothing.
        EXPECT_EQ(prompter.calls().at(prompter.calls().size() - 2).defaultButton, 2);  // No is the default
        EXPECT_EQ(column("SELECT \"KEY\" FROM CATEGORY"), std::vector<std::string>{"Other"});
        const std::string target = keep == UserReply::Yes ? "INBOX" : "DELETED";
        EXPECT_EQ(column("SELECT CATEGORY FROM RPTS"), (std::vector<std::string>{target, target, "Other"}));
        // Both tables go, so the second round starts from empty ones; addFolder and addReport
        // create them again when they find them missing.
        fs::remove(data() / "Category.dbf");
        fs::remove(data() / "RPTS.dbf");
    }
}

// A fixed folder is refused after one message. A folder of the user's own is kept when the
// confirmation is answered No, and then the second question, about its reports, does not come:
// just one answer is queued.
TEST_F(Mailbox, DeleteRefusesFixedFoldersAndKeepsTheFolderOnNo) {
    addFolder("Mine", "INBOX", 2);
    const FolderTree tree = GetCategories(data(), prompter);
    prompter.reply(UserReply::OK);
    EXPECT_EQ(DeleteFolder(data(), tree, "DELETED", prompter), FolderChange::Refused);
    EXPECT_EQ(prompter.calls().back().text, "You cannot remove the Deleted Items folder. It is needed by the system.");
    prompter.reply(UserReply::No);
    EXPECT_EQ(DeleteFolder(data(), tree, "Mine", prompter), FolderChange::Cancelled);
    EXPECT_EQ(column("SELECT \"KEY\" FROM CATEGORY"), std::vector<std::string>{"Mine"});
}

// ---- the report list ----

TEST_F(Mailbox, FolderListsItsOwnReportsAndInBoxThoseWithoutFolder) {
    // A report with an empty CATEGORY belongs to InBox along with those filed there by name, so
    // both show in one list in table order. The other folders list exact matches only, and a
    // folder without reports gives an empty list and no message.
    const std::string none = addReport("none.txt", "");
    const std::string inbox = addReport("inbox.txt", "INBOX");
    const std::string bin = addReport("bin.txt", "DELETED");
    const std::string mine = addReport("mine.txt", "Mine");
    const std::string root = addReport("root.txt", "QMAIL");
    struct Case {
        std::string folder;
        std::vector<std::string> files;
    } cases[] = {{"INBOX", {none, inbox}}, {"DELETED", {bin}}, {"Mine", {mine}}, {"QMAIL", {root}}, {"Empty", {}}};
    for (const Case& c : cases) {
        std::vector<std::string> files;
        for (const MailboxRow& row : FillReportsListView(data(), c.folder, prompter)) files.push_back(row.file);
        EXPECT_EQ(files, c.files) << c.folder;
    }
}

// Duplicates are counted within one folder, where empty and INBOX are the same folder. The first
// row (Type1) stays, Type2 and Type3 each bring a box and are deleted, and the row in Mine is left
// alone although it names the same file.
TEST_F(Mailbox, LaterDuplicatesOfAFolderAreReportedAndDeleted) {
    const std::string twice = addReport("twice.txt", "", "x", "Type1");
    addReport("twice.txt", "", "x", "Type2");
    addReport("twice.txt", "INBOX", "x", "Type3");
    addReport("twice.txt", "Mine", "x", "Elsewhere");
    addReport("other.txt");
    // A row without a FILE value. It is not shown in the list, yet it must not be mistaken for a
    // duplicate or deleted: the count further down still finds it.
    db::Database(data()).exec("INSERT INTO RPTS (\"DATE\") VALUES ('no file')");
    prompter.reply(UserReply::OK).reply(UserReply::OK);
    const std::vector<MailboxRow> rows = FillReportsListView(data(), "INBOX", prompter);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, "Type1");
    EXPECT_EQ(prompter.calls().at(0).title, "Duplicate entry found");
    EXPECT_EQ(prompter.calls().at(0).text,
              "The File: " + twice +
                  "\r\n is referenced multiple times in your reports table. Multiple entries are not allowed. This "
                  "duplicate entry will be removed");
    EXPECT_EQ(column("SELECT TYPE FROM RPTS WHERE FILE = ?", {twice}),
              (std::vector<std::string>{"Type1", "Elsewhere"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE IS NULL"), std::vector<std::string>{"1"});
    // Only table rows were removed; the file itself is still needed by the row that stays.
    EXPECT_TRUE(fs::exists(twice));
}

// The seven-column table is kept as RptsOld and its rows are carried into a new ten-column RPTS,
// BATCH included.
TEST_F(Mailbox, OldSevenColumnTableMovesToTheFullLayout) {
    common::tables::CreateTerminalReportsTable(data());
    db::Database(data()).exec("INSERT INTO RPTS (FILE, BATCH) VALUES (?, ?)", {(data() / "old.txt").string(), std::string("12")});
    // An RptsOld from an earlier move is already in the way. It has to be replaced, or the
    // conversion could not put the old table aside; the seven fields read from it below show that
    // it was.
    writeBytes(data() / "RptsOld.dbf", "stale");
    const std::vector<MailboxRow> rows = FillReportsListView(data(), "INBOX", prompter);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].batch, "12");
    EXPECT_EQ(db::Database(data()).fields("RPTS").size(), 10u);
    EXPECT_EQ(db::Database(data()).fields("RptsOld").size(), 7u);
    // With both files gone, the fill meets a missing table, which is a different case from an old
    // one: it creates the ten columns and returns no rows.
    fs::remove(data() / "RPTS.dbf");
    fs::remove(data() / "RptsOld.dbf");
    EXPECT_TRUE(FillReportsListView(data(), "INBOX", prompter).empty());  // missing: created
    EXPECT_EQ(db::Database(data()).fields("RPTS").size(), 10u);
}

// Unlike a damaged Category table, a damaged RPTS ends in an exception, and its text must name the
// table. Neither the conversion nor the creation may start on it: the bytes stay the same and no
// RptsOld appears.
TEST_F(Mailbox, DamagedReportTableIsNamedAndLeftAsItIs) {
    writeBytes(data() / "RPTS.dbf", "not a table at all");
    try {
        FillReportsListView(data(), "INBOX", prompter);
        ADD_FAILURE() << "a damaged RPTS.dbf was read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("RPTS"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(data() / "RPTS.dbf"), "not a table at all");
    EXPECT_FALSE(fs::exists(data() / "RptsOld.dbf"));
}

// The direction flips with every click, even when the column changes: clicks on 2, 1, 1 and 4 give
// descending, ascending, descending, ascending. The same sort settings are then applied to bare
// rows and to a list with a selection.
TEST(MailboxSortRule, EveryClickAfterTheFirstReverses) {
    MailboxSort sort;
    struct Step {
        int column;
        bool ascending;
    } steps[] = {{2, false}, {1, true}, {1, false}, {4, true}};
    for (const Step& s : steps) {
        sort.columnClick(s.column);
        EXPECT_EQ(sort.column, s.column);
        EXPECT_EQ(sort.ascending, s.ascending) << s.column;
    }
    std::vector<MailboxRow> rows{{"a", "b"}, {"b", "A"}, {"c", "c"}};
    // Sets the state directly, so the clicks above do not matter: column 1 ascending, which orders
    // these rows by their second value. A, b, c puts the files in the order b, a, c.
    sort = {1, true, true, 1};
    sortMailboxRows(rows, sort);
    EXPECT_EQ(rows[0].file + rows[1].file + rows[2].file, "bac");

    // The list sorts with its selection: each selected row stays selected.
    MailboxList list;
    // The selection is a separate vector matched by position, so it has to be moved along with the
    // rows. a and c are selected at positions 0 and 2; after the sort they stand at 2 and 3 and
    // must still be the selected ones.
    list.rows = {{"a", "b"}, {"b", "A"}, {"c", "c"}, {"d", "a"}};
    list.selected = {true, false, true, false};
    sortMailboxList(list, sort);
    std::string order, chosen;
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        order += list.rows[i].file;
        if (list.isSelected(i)) chosen += list.rows[i].file;
    }
    EXPECT_EQ(order, "bdac");
    EXPECT_EQ(chosen, "ac");
}

// ---- preview: kinds, notes, unpacking ----

TEST_F(Mailbox, PreviewRecordsEachKindWithItsNote) {
    const std::string accepted = readBytes(kFixtures / "responses" / "ack_accepted.997");
    const std::string errors = readBytes(kFixtures / "responses" / "ack_errors.997");
    const std::string ta1 = readBytes(kFixtures / "responses" / "ta1_accepted.997");
    const std::string claim = readBytes(kFixtures / "claims" / "prof_small.837");
    // The altered acknowledgments show what decides a note: a reject in AK5, an E in AK9 or an R
    // in TA1 each makes it an error. For a TA1 the batch is its control number without the leading
    // zeros, so 000000042 gives 42. A type already set is kept while the note is still written.
    // short.txt has a zip's first four bytes but is just 105 bytes long, and is shown as plain
    // text.
    struct Case {
        std::string name, text, presetType, type, note;
        bool previewed;
    } cases[] = {
        {"errors.997", errors, "", "997 Acknowledgement", "Errors Reported on Batch 1!", true},
        {"clean.997", accepted, "", "997 Acknowledgement", "Claim Batch 1 OK", true},
        {"ak5.997", withAckSegment(accepted, "AK5*A", "AK5*R*5"), "", "997 Acknowledgement", "Errors Reported on Batch 1!", true},
        {"ak9.997", withAckSegment(accepted, "AK9*A", "AK9*E"), "", "997 Acknowledgement", "Errors Reported on Batch 1!", true},
        {"ta1r.997", withAckSegment(ta1, "*A*000", "*R*024"), "", "997 Acknowledgement", "Errors Reported on Batch 1!", true},
        {"ta1_42.997", withAckSegment(ta1, "TA1*000000001", "TA1*000000042"), "", "997 Acknowledgement", "Claim Batch 42 OK", true},
        {"ta1_big.997", withAckSegment(ta1, "TA1*000000001", "TA1*000123456"), "", "997 Acknowledgement", "Claim Batch 123456 OK", true},
        {"kept.997", accepted, "Payer Response", "Payer Response", "Claim Batch 1 OK", true},
        {"claim.txt", claim, "", "Claim File", "Claim File", false},
        {"plain.txt", std::string(300, 'p'), "", "", "", true},
        {"short.txt", "PK\x03\x04" + std::string(101, 'z'), "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = addReport(c.name, "", c.text, c.presetType);
        MailboxList list = inboxWithOnly(file);
        // Remembered before the preview so that the checks look at the row that was clicked.
        const std::size_t index = list.firstSelected();
        const PreviewOutcome shown = PreviewReport(context(), list);
        EXPECT_EQ(list.rows[index].type, c.type);
        EXPECT_EQ(list.rows[index].note, c.note);
        // The type and note have to be in the table as well as in the list, because the next fill
        // reads them from there.
        EXPECT_EQ(column("SELECT TYPE FROM RPTS WHERE FILE = ?", {file}), std::vector<std::string>{c.type});
        EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {file}), std::vector<std::string>{c.note});
        EXPECT_EQ(shown.text.has_value() && !shown.text->empty(), c.previewed);
        // Each case adds one more report to the same inbox, so the first is at index 0 and later
        // ones are further down; clearFirst is expected for any row but the first.
        EXPECT_EQ(shown.clearFirst, index > 0);
    }
    EXPECT_FALSE(fs::exists(data() / "errors.997_Translated.txt"));  // a preview writes nothing
}

// A 997 or TA1 cut short is never "OK": the note says it is incomplete,
// and a batch number the cut may have shortened is not taken.
TEST_F(Mailbox, ACutAcknowledgmentIsNotedIncomplete) {
    // Batch 1 becomes 101 so that a number can be cut in two: "AK1*HC*10" would otherwise look
    // like a good batch 10.
    const std::string accepted = withAckSegment(readBytes(kFixtures / "responses" / "ack_accepted.997"), "AK1*HC*1~", "AK1*HC*101~");
    const std::string errors = readBytes(kFixtures / "responses" / "ack_errors.997");
    const std::string ta1 = readBytes(kFixtures / "responses" / "ta1_rejected.997");
    // Keeps the text up to and including the mark, so each case states the last characters that
    // arrived. The mark must occur in the text.
    auto upTo = [](const std::string& text, const std::string& mark) { return text.substr(0, text.find(mark) + mark.size()); };
    // A number counts once its element is closed. After "AK1*HC*101~" the batch is 101, but after
    // "AK1*HC*10" it is unknown and BATCH stays empty. The TA1 is cut before its result code, yet
    // its control number is whole and gives batch 1. Errors that had already arrived are still
    // reported, with the incompleteness added in brackets.
    struct Case {
        std::string name, text, note, batch;
    } cases[] = {
        {"whole.997", accepted, "Claim Batch 101 OK", "101"},
        {"after_ak2.997", upTo(accepted, "AK2*837*0001~"), "Incomplete Report on Batch 101!", "101"},
        {"after_ak1.997", upTo(accepted, "AK1*HC*101~"), "Incomplete Report on Batch 101!", "101"},
        {"in_ak1.997", upTo(accepted, "AK1*HC*10"), "Incomplete Report on an Unknown Batch!", ""},
        {"in_iea.997", upTo(accepted, "IEA*1*0000"), "Incomplete Report on Batch 101!", "101"},
        {"ta1_code.997", upTo(ta1, "*0930*"), "Incomplete Report on Batch 1!", "1"},
        {"errors.997", upTo(errors, "AK3*CLM*20**8~"), "Errors Reported on Batch 1! (Incomplete Report)", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = addReport(c.name, "", c.text);
        MailboxList list = inboxWithOnly(file);
        const std::size_t index = list.firstSelected();
        PreviewReport(context(), list);
        EXPECT_EQ(list.rows[index].note, c.note);
        EXPECT_EQ(list.rows[index].batch, c.batch);
        EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {file}), std::vector<std::string>{c.note});
    }
    EXPECT_TRUE(prompter.calls().empty());
    // Cut at every character: never OK.
    for (const std::string& whole : {accepted, readBytes(kFixtures / "responses" / "ta1_accepted.997")}) {
        // Makes sure that the uncut text does read OK; without this the loop below could pass for
        // a text that is never OK in any form.
        ASSERT_TRUE(ackBatchNote(whole, 1).ends_with(" OK"));
        // Starts at 106, the fixed length of an ISA segment, since a shorter text does not hold a
        // whole header. The longest cut tried lacks two characters; losing just the final one is
        // not tried here.
        for (std::size_t n = 106; n + 1 < whole.size(); ++n)
            EXPECT_FALSE(ackBatchNote(whole.substr(0, n), 1).ends_with(" OK")) << whole.substr(0, n);
    }
}

// An interchange cut in the middle is never OK, whatever whole interchange
// follows it: an ISA inside an open interchange, or a GS inside an open
// group, makes the file incomplete; the note names the batch a whole
// segment named, or says the batch is unknown.
TEST_F(Mailbox, AnInterchangeCutInTheMiddleIsNeverOk) {
    // The elements are padded to their fixed widths, which makes the segment 106 characters long
    // as long as the control number has nine digits.
    auto isa = [](const std::string& control) {
        return "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1016*U*00401*" +
               control + "*0*P*:~";
    };
    // One transaction set answering batch 101, accepted for code A and rejected otherwise. The SE
    // count of 6 covers ST, AK1, AK2, AK5, AK9 and SE itself. n must be a single digit for the set
    // number to keep four characters.
    auto set = [](int n, const std::string& code) {
        const std::string st = "000" + std::to_string(n);
        return "ST*997*" + st + "~AK1*HC*101~AK2*837*" + st + "~AK5*" + code + "~AK9*" + code + "*1*1*" +
               (code == "A" ? "1" : "0") + "~SE*6*" + st + "~";
    };
    // The pieces are put together so that a case can leave out exactly one closing segment. `head`
    // opens interchange and group; `whole` closes both after two accepted sets.
    const std::string head = isa("000000778") + "GS*FA*12345*QMSUBMIT01*20261213*1016*78*X*004010~";
    const std::string sets12 = set(1, "A") + set(2, "A");
    // Has a third, rejected set before the closing segments, so a case built from it must report
    // errors even if something is missing afterwards.
    const std::string first = head + sets12 + set(3, "R") + "GE*3*78~IEA*1*000000778~";
    const std::string whole = head + sets12 + "GE*2*78~IEA*1*000000778~";
    // A complete, accepted interchange with control numbers of its own. Put behind a cut one, it
    // offers the closing GE and IEA that must not be counted for the first.
    const std::string second = isa("000000779") + "GS*FA*12345*QMSUBMIT01*20261213*1017*79*X*004010~" + set(1, "A") +
                               "GE*1*79~IEA*1*000000779~";
    // Missing GE, missing IEA or both make the first interchange incomplete, and a rejection in it
    // outranks that in the wording. In gs_in_group the IEA even counts two groups, but the first
    // was not closed. A single "I" after a complete interchange already counts as the start of
    // another one that was cut.
    struct Case {
        std::string name, text, note, batch;
    } cases[] = {
        {"whole_two.997", whole + second, "Claim Batch 101 OK", "101"},
        {"cut_after_set2.997", head + sets12 + second, "Incomplete Report on Batch 101!", "101"},
        {"no_iea.997", head + sets12 + set(3, "R") + "GE*3*78~" + second, "Errors Reported on Batch 101! (Incomplete Report)", "101"},
        {"no_ge_iea.997", head + sets12 + set(3, "R") + second, "Errors Reported on Batch 101! (Incomplete Report)", "101"},
        {"no_ge.997", head + sets12 + "IEA*1*000000778~" + second, "Incomplete Report on Batch 101!", "101"},
        {"gs_in_group.997", head + sets12 + "GS*FA*12345*QMSUBMIT01*20261213*1016*80*X*004010~" + set(3, "A") +
                                "GE*1*80~IEA*2*000000778~",
         "Incomplete Report on Batch 101!", "101"},
        // The second interchange answers a batch it was cut before naming: a part of its own.
        {"cut_in_second_ak1.997", first + second.substr(0, second.find("AK1*HC*10") + 9),
         "Errors Reported on Batch 101; Incomplete Report on an Unknown Batch", "101"},
        {"cut_in_first_ak1.997", head + "ST*997*0001~AK1*HC*1", "Incomplete Report on an Unknown Batch!", ""},
        {"one_into_isa.997", whole + "I", "Incomplete Report on Batch 101!", "101"},
        {"two_into_isa.997", whole + "IS", "Incomplete Report on Batch 101!", "101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = addReport(c.name, "", c.text);
        MailboxList list = inboxWithOnly(file);
        const std::size_t index = list.firstSelected();
        const PreviewOutcome shown = PreviewReport(context(), list);
        EXPECT_EQ(list.rows[index].note, c.note);
        EXPECT_EQ(list.rows[index].batch, c.batch);
        ASSERT_TRUE(shown.text);
        const std::string& translation = *shown.text;
        // The two sides can be compared like this because each case here whose note is not OK is a
        // cut one. A complete file with a rejection would have neither the warning nor an OK.
        EXPECT_EQ(translation.find("WARNING: THIS FILE IS INCOMPLETE") != std::string::npos,
                  !c.note.ends_with(" OK"))
            << translation;
    }
    EXPECT_TRUE(prompter.calls().empty());
    // The first interchange cut at every character, the whole second after it:
    // the cut part is never OK (a part cut before it named its batch is an
    // unknown batch of its own, and the whole second part's batch is OK).
    ASSERT_TRUE(ackBatchNote(first + second, 101).ends_with(" OK") == false);  // its third set rejects
    // The counterpart of the check before it: with two accepted interchanges the note is OK, so
    // the failures in the loop can only come from the cut.
    ASSERT_TRUE(ackBatchNote(whole + second, 101).ends_with(" OK"));
    // Goes one character further than the loop of the previous test: here even the cut that loses
    // just the last terminator counts, because the ISA that follows then runs into the unfinished
    // IEA.
    for (std::size_t n = 106; n < whole.size(); ++n) {
        const std::string note = ackBatchNote(whole.substr(0, n) + second, 101);
        EXPECT_NE(note.find("Incomplete Report"), std::string::npos) << whole.substr(0, n) << "\n" << note;
    }
}

// A 997 answering any number of batches is noted: the note fits RPTS's NOTE,
// leads with the batches that need a look and counts the others; the
// preview lists every batch.
TEST_F(Mailbox, AnAcknowledgmentOfManyBatchesIsNotedWithinItsField) {
    // Builds a complete 997 with one set for each batch. The entries of `rejected` are positions
    // counted from 0, and the batch at position b is 1001 + b, so {2} rejects batch 1003.
    auto ack = [](int batches, const std::vector<int>& rejected) {
        std::string text =
            "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1016*U*00401*000000778*0*P*:~"
            "GS*FA*12345*QMSUBMIT01*20261213*1016*78*X*004010~";
        for (int b = 0; b < batches; ++b) {
            const bool r = std::find(rejected.begin(), rejected.end(), b) != rejected.end();
            const std::string st = std::to_string(1001 + b);
            std::string set = "ST*997*" + st + "~AK1*HC*" + std::to_string(1001 + b) + "~AK2*837*0001~";
            // A rejected set has two more segments, AK3 and AK4, so the SE count below is 8 and
            // not 6. With a wrong count the file would not be a well-formed acknowledgment.
            set += r ? "AK3*NM1*15*2010*8~AK4*3**1~AK5*R*5~AK9*R*1*1*0~" : "AK5*A~AK9*A*1*1*1~";
            set += "SE*" + std::to_string(r ? 8 : 6) + "*" + st + "~";
            text += set;
        }
        return text + "GE*" + std::to_string(batches) + "*78~IEA*1*000000778~";
    };
    // An empty note means that the text is not compared in the loop. The thirteen accepted and the
    // sixty batches are checked after it; for nine_rejected it is the width and the stored value
    // that matter. With {2, 13} rejected out of 14, batches 1003 and 1014 are named and 12 others
    // counted.
    struct Case {
        std::string name, text, note;
    } cases[] = {
        {"thirteen_ok.997", ack(13, {}), ""},
        {"one_of_fourteen.997", ack(14, {2}), "Errors Reported on Batch 1003; 13 others OK"},
        {"two_of_fourteen.997", ack(14, {2, 13}), "Errors Reported on Batches 1003, 1014; 12 others OK"},
        {"nine_rejected.997", ack(9, {0, 1, 2, 3, 4, 5, 6, 7, 8}), ""},
        {"sixty_rejected.997", ack(60, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                                         48, 49}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = addReport(c.name, "", c.text);
        MailboxList list = inboxWithOnly(file);
        const std::size_t index = list.firstSelected();
        const PreviewOutcome shown = PreviewReport(context(), list);
        EXPECT_TRUE(prompter.calls().empty()) << (prompter.calls().empty() ? "" : prompter.calls().back().text);
        const std::string note = list.rows[index].note;
        EXPECT_EQ(list.rows[index].type, kTypeAck);
        // Memory and table are compared next: a note wider than the column would not come back the
        // same, so the width has to be kept when the note is composed.
        EXPECT_LE(note.size(), kNoteWidth);
        EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {file}), std::vector<std::string>{note});
        if (!c.note.empty()) {
            EXPECT_EQ(note, c.note);
        }
        ASSERT_TRUE(shown.text);
        // The preview names every batch.
        for (int b = 0; b < 60 && c.text.find("AK1*HC*" + std::to_string(1001 + b) + "~") != std::string::npos; ++b)
            EXPECT_NE(shown.text->find("Batch " + std::to_string(1001 + b) + "\r\n"), std::string::npos) << b;
    }
    // Fifty of the sixty batches are rejected, too many to name in the field. The note then gives
    // their number, the first ones by name, the mark of the cut, and still ends with the count of
    // the other ten, which must not be lost to the shortening.
    const std::string sixty = column("SELECT NOTE FROM RPTS WHERE FILE = ?", {(data() / "sixty_rejected.997").string()})[0];
    EXPECT_EQ(sixty.rfind("Errors Reported on 50 Batches: 1001, 1002, ", 0), 0u) << sixty;
    EXPECT_NE(sixty.find(std::string(kNoteCut) + "; 10 others OK"), std::string::npos) << sixty;
    EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {(data() / "thirteen_ok.997").string()})[0],
              "Claim Batches 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013 OK");
}

// A row of a report another workstation deleted (file and row) after the
// list was read: a click says so and drops the row.
TEST_F(Mailbox, AClickOnAReportDeletedElsewhereSaysSoAndDropsItsRow) {
    // A report, and an archive not yet unpacked (the payer's zipped mail).
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "report");
        const fs::path zip = data() / "GONE.zip";
        if (archive) testsupport::buildZip(zip, {{"one.txt", "first"}});
        const std::string gone = archive ? addReport(zip.string(), "", "") : addReport("gone.txt", "", "text");
        const std::string kept = addReport(archive ? "kept2.txt" : "kept.txt", "", "text");
        MailboxList list = listOf("INBOX");
        ASSERT_EQ(list.rows.size(), 2u);
        // File and row vanish after the list was read, so the list is out of date when the preview
        // starts. The archive round makes sure that this is noticed before any unpacking.
        fs::remove(gone);
        db::Database(data()).exec("DELETE FROM RPTS WHERE FILE = ?", {gone});
        for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == gone;
        prompter.reply(dlg::UserReply::OK);
        // The prompter also holds the box of the first round, so the new one is counted against
        // the number so far.
        const std::size_t boxes = prompter.calls().size();
        const PreviewOutcome shown = PreviewReport(context(), list);
        ASSERT_EQ(prompter.calls().size(), boxes + 1);
        EXPECT_EQ(prompter.calls().back().title, "Report no longer there");
        EXPECT_NE(prompter.calls().back().text.find(gone), std::string::npos);
        ASSERT_EQ(list.rows.size(), 1u);
        EXPECT_EQ(list.rows[0].file, kept);
        // The preview removes the row from the list in memory and marks the list as stale, so the
        // caller can tell that its rows no longer match what it had read.
        EXPECT_TRUE(list.stale);
        ASSERT_TRUE(shown.text);
        // Nothing was unpacked from a deleted archive.
        EXPECT_FALSE(fs::exists(data() / "GONE"));
        // Clears the inbox for the archive round, which again expects exactly two rows.
        db::Database(data()).exec("DELETE FROM RPTS WHERE FILE = ?", {kept});
    }
}

TEST_F(Mailbox, ZippedReportUnpacksIntoReportsOfItsOwn) {
    const fs::path zip = data() / "MAILBC1.zip";
    // The entry "sub/" is a folder and must not become a report: four members give three rows.
    testsupport::buildZip(zip, {{"one.txt", "first"}, {"two.txt", "second"}, {"sub/", ""}, {"sub/three.txt", "x"}});
    // The text is empty so that the helper leaves the finished archive alone.
    addReport(zip.string(), "", "", "", "");
    MailboxList list = listOf("INBOX", {true});
    const PreviewOutcome shown = PreviewReport(context(), list);
    EXPECT_EQ(shown.text.value_or(""), kZipPreviewText);
    const fs::path folder = data() / "MAILBC1";
    // The folder's own files first, then those of its sub-folders.
    const std::vector<std::string> expected{(folder / "one.txt").string(), (folder / "two.txt").string(),
                                            (folder / "sub" / "three.txt").string()};
    // The archive's one row has been replaced by three, in the list and in the table. They take
    // over its FROM value and are marked "Unzipped". The archive file itself stays on disk.
    ASSERT_EQ(list.rows.size(), 3u);
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        EXPECT_EQ(list.rows[i].file, expected[i]);
        EXPECT_EQ(list.rows[i].note, "Unzipped");
        EXPECT_EQ(list.rows[i].from, "MC");
    }
    EXPECT_EQ(column("SELECT FILE FROM RPTS"), expected);
    // The new rows also need both dates: DATE and the SORTDATE that the helper leaves unset must
    // have been filled in by the unpacking.
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE \"FROM\" = 'MC' AND SORTDATE IS NOT NULL AND \"DATE\" IS NOT NULL"),
              std::vector<std::string>{"3"});
    EXPECT_TRUE(fs::exists(zip));
}

// A payer's report whose received name ends in blanks (or holds line ends)
// is listed under a name that finds it: the table keeps no blank at the end
// of a value, so the report must not depend on one.
TEST_F(Mailbox, AReportWhoseReceivedNameEndsInABlankIsFoundWhereItIsListed) {
    const fs::path zip = data() / "MAILBC1.zip";
    // Three forms of the problem: blanks around a whole name, line ends at its end, and a blank
    // before the extension.
    testsupport::buildZip(zip, {{" R6 ", "sixth"}, {"R7\n\n", "seventh"}, {"R8 .txt", "eighth"}});
    addReport(zip.string(), "", "", "", "");
    MailboxList list = listOf("INBOX", {true});
    PreviewReport(context(), list);
    // Read again from the table on purpose. The list that the preview left in memory could still
    // hold a blank that the stored path has lost, and then the test would miss the mismatch.
    list = listOf("INBOX");
    ASSERT_EQ(list.rows.size(), 3u);
    // The files are recognised by their contents, since the names on disk may differ from those in
    // the archive. Sorting makes the order of the rows irrelevant.
    std::vector<std::string> texts;
    for (const MailboxRow& row : list.rows) {
        EXPECT_TRUE(fs::exists(row.file)) << "'" << row.file << "'";
        texts.push_back(readBytes(row.file));
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"eighth", "seventh", "sixth"}));
}

// Reports that all lie in sub-folders of the archive are listed, each where
// it was unpacked; the zip's row gives way to them.
TEST_F(Mailbox, ReportsInSubFoldersAreListed) {
    const fs::path zip = data() / "NESTED.zip";
    // Nothing lies at the top of the archive, so a listing that looked only there would find no
    // report at all. The nearer folder's file comes first, then that of the deeper one.
    testsupport::buildZip(zip, {{"reports/", ""}, {"reports/a.997", "first"}, {"reports/2026/b.txt", "second"}});
    addReport(zip.string(), "", "", "", "");
    MailboxList list = listOf("INBOX", {true});
    EXPECT_EQ(PreviewReport(context(), list).text.value_or(""), kZipPreviewText);
    const fs::path folder = data() / "NESTED";
    const std::vector<std::string> expected{(folder / "reports" / "a.997").string(),
                                            (folder / "reports" / "2026" / "b.txt").string()};
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].file, expected[0]);
    EXPECT_EQ(list.rows[1].file, expected[1]);
    EXPECT_EQ(column("SELECT FILE FROM RPTS"), expected);
    EXPECT_TRUE(prompter.calls().empty());
}

// An archive of many tiny members: at the member limit every file is
// listed, with the progress reported through the unpacking and the listing
// to its end; one over it is refused before anything is written, the
// reason in its row's note, and not tried again.
TEST_F(Mailbox, TheMemberCountOfAZipIsLimited) {
    // Members of ten bytes keep the total small, so that the number of members is what meets the
    // limit.
    auto tiny = [](std::size_t count) {
        std::vector<testsupport::ZipMember> members;
        for (std::size_t i = 0; i < count; ++i) members.push_back({"r" + std::to_string(10000 + i) + ".txt", "0123456789"});
        return members;
    };
    const fs::path atLimit = data() / "FULL.zip";
    const fs::path over = data() / "OVER.zip";
    testsupport::buildZip(atLimit, tiny(kMaxUnpackedMembers));
    testsupport::buildZip(over, tiny(kMaxUnpackedMembers + 1));
    addReport(atLimit.string(), "", "");
    addReport(over.string(), "", "");

    MailboxContext watched = context();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // Collects every progress report in order. Returning true lets the work go on.
    watched.unpackProgress = [&](std::uint64_t done, std::uint64_t whole) {
        reports.emplace_back(done, whole);
        return true;
    };
    // The archive at the limit was added first and is therefore row 0; the one over it stays
    // unselected for now.
    MailboxList list = listOf("INBOX", {true, false});
    PreviewReport(watched, list);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE LIKE ?", {(data() / "FULL").string() + "/%"}),
              std::vector<std::string>{std::to_string(kMaxUnpackedMembers)});
    ASSERT_FALSE(reports.empty());
    // The amount done must not go back and the total must stay the same across the change from
    // unpacking to listing; otherwise a progress bar would jump. The last report has to reach the
    // total.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_EQ(reports[i].second, reports[0].second);
    }
    EXPECT_EQ(reports.back().first, reports.back().second);
    EXPECT_GT(reports.size(), kMaxUnpackedMembers / 100);  // the listing reports as it goes

    // The inbox now holds the unpacked reports too, so the second archive has to be found by its
    // path.
    list = listOf("INBOX");
    for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == over.string();
    const std::size_t index = list.firstSelected();
    // Emptied so that the check below means something: for the refused archive no progress at all
    // may be reported, which shows that the count was tested before the unpacking began.
    reports.clear();
    prompter.reply(UserReply::OK);
    const PreviewOutcome shown = PreviewReport(watched, list);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error 6 unzipping the report file.");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(fs::exists(data() / "OVER"));
    const std::string limit = "more than the limit of " + std::to_string(kMaxUnpackedMembers);
    EXPECT_NE(list.rows[index].note.find(limit), std::string::npos) << list.rows[index].note;
    EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {over.string()}), std::vector<std::string>{list.rows[index].note});
    EXPECT_NE(shown.text.value_or("").find(limit), std::string::npos);
    // The list still has this row selected. Its note now records the refusal, so the preview shows
    // that and brings up no second box.
    PreviewReport(watched, list);
    EXPECT_EQ(prompter.calls().size(), 1u);
}

// A kill while an archive's reports are registered never doubles the
// mailbox. A child program previews the archive and is killed at every step
// from the end of the unpacking to the removal of the archive's row (each
// report of the progress past the unpacked bytes: before the first run of
// rows, after each run, after the last); the next preview of the archive
// lists every report once, in the one folder, and the archive's row goes.
TEST_F(Mailbox, AKillWhileAZipIsRegisteredNeverDoublesTheMailbox) {
    // Many enough that registering takes several runs and a kill can fall between two of them.
    constexpr std::size_t kFiles = 205;  // three runs of rows
    std::vector<testsupport::ZipMember> members;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < kFiles; ++i) {
        members.push_back({"r" + std::to_string(1000 + i) + ".txt", "report " + std::to_string(i)});
        bytes += members.back().bytes.size();
    }
    // Each round takes a new archive and kills the child one step later. The loop needs no known
    // number of steps: it ends with the first round in which the child finishes before its turn to
    // be killed comes.
    for (std::size_t stop = 0;; ++stop) {
        SCOPED_TRACE("killed at step " + std::to_string(stop));
        const fs::path zip = data() / ("L" + std::to_string(stop) + ".zip");
        const fs::path folder = data() / ("L" + std::to_string(stop));
        testsupport::buildZip(zip, members);
        addReport(zip.string(), "", "");
        // Chosen by path, as the reports of the earlier rounds are still in the inbox. Both the
        // child and, after a kill, the parent use it.
        auto selectZip = [&] {
            MailboxList list = listOf("INBOX");
            for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == zip.string();
            return list;
        };
        bool killed = false;
        {
            testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
                MailboxContext paused = context();
                paused.unpackProgress = [&](std::uint64_t done, std::uint64_t) {
                    // Once all the bytes are unpacked, each report stops the child until it is
                    // told to go on. The parent can therefore kill it at an exact step instead of
                    // at a random moment. Earlier reports pass without a stop.
                    if (done >= bytes) {
                        line.tell('p');
                        line.hear();
                    }
                    return true;
                };
                MailboxList list = selectZip();
                PreviewReport(paused, list);
                line.tell('d');
            });
            // Counts the child's stops. Any answer other than 'p' means that it has finished, so
            // `killed` stays false. Up to the chosen step the child is released again and again.
            for (std::size_t step = 0;; ++step) {
                const char heard = child.hear();
                if (heard != 'p') break;
                if (step == stop) {
                    child.kill();
                    killed = true;
                    break;
                }
                child.tell();
            }
            // The child must have ended before its tables are looked at, whichever way it went.
            child.wait();
        }
        // The archive's row goes last, so after a kill at any step it must still be there; it is
        // what lets the next preview take up the work. If the child finished by itself, there is
        // nothing to resume and the same checks apply to its result.
        if (killed) {
            ASSERT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"1"});
            MailboxList list = selectZip();
            EXPECT_EQ(PreviewReport(context(), list).text.value_or(""), kZipPreviewText);
        }
        EXPECT_TRUE(prompter.calls().empty());
        // A second unpacking next to the first would have made a folder with "(0)" in its name.
        // The half-registered folder has to be used again instead.
        EXPECT_FALSE(fs::exists(data() / ("L" + std::to_string(stop) + "(0)")));
        EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"0"});
        std::vector<std::string> listed = column("SELECT FILE FROM RPTS WHERE FILE LIKE ?", {folder.string() + "/%"});
        std::sort(listed.begin(), listed.end());
        // Already in sorted order, since the names run from r1000 to r1204 with the same number of
        // digits; only the lists compared with it need sorting.
        std::vector<std::string> expected;
        for (const testsupport::ZipMember& m : members) expected.push_back((folder / m.name).string());
        EXPECT_EQ(listed, expected);
        // Compared with the same list as the table: there may be no file without a row, nor
        // anything left over from the interrupted work.
        std::vector<std::string> onDisk;
        for (const auto& entry : fs::directory_iterator(folder)) onDisk.push_back(entry.path().string());
        std::sort(onDisk.begin(), onDisk.end());
        EXPECT_EQ(onDisk, expected);
        // The mailbox lists each report once.
        std::size_t rows = 0;
        for (const MailboxRow& row : listOf("INBOX").rows) rows += row.file.starts_with(folder.string() + "/");
        EXPECT_EQ(rows, kFiles);
        // The round without a kill is checked like the others and then ends the loop. The bound
        // after it stops the test if the number of steps ever grew without end.
        if (!killed) break;
        ASSERT_LT(stop, 20u);
    }
}

// A second program that previews an archive while the first unpacks it is
// told so; nothing is doubled, and the first lists every report.
TEST_F(Mailbox, AZipBeingUnpackedByAnotherProgramIsNotUnpackedTwice) {
    const fs::path zip = data() / "BUSY.zip";
    testsupport::buildZip(zip, {{"a.txt", "first"}, {"b.txt", "second"}});
    addReport(zip.string(), "", "");
    // The child plays the first program. It stops at its first progress report, in the middle of
    // its work, and afterwards runs through without stopping.
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        MailboxContext paused = context();
        bool told = false;
        paused.unpackProgress = [&](std::uint64_t, std::uint64_t) {
            if (!told) {
                told = true;
                line.tell('p');
                line.hear();
            }
            return true;
        };
        MailboxList list = listOf("INBOX", {true});
        PreviewReport(paused, list);
        line.tell('d');
    });
    // Waits until the child is inside the unpacking; without this the parent might preview first
    // and the roles would be exchanged.
    ASSERT_EQ(child.hear(), 'p');
    MailboxList list = listOf("INBOX", {true});
    prompter.reply(UserReply::OK);
    PreviewReport(context(), list);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("Another program is unpacking"), std::string::npos);
    // A busy archive is not a refused one. If the second program recorded a refusal here, the
    // archive would count as not unpackable although the first is just finishing it.
    EXPECT_EQ(column("SELECT TYPE FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{""});
    // Lets the child go on. Its 'd' and its exit status 0 show that the second program's attempt
    // did not disturb it, and the table then has each report once.
    child.tell();
    EXPECT_EQ(child.hear(), 'd');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(column("SELECT FILE FROM RPTS"),
              (std::vector<std::string>{(data() / "BUSY" / "a.txt").string(), (data() / "BUSY" / "b.txt").string()}));
    EXPECT_FALSE(fs::exists(data() / "BUSY(0)"));
}

// What a mailbox would not list (hidden names, folders more than 64 deep)
// is not kept on disk unseen: it is removed and the preview says how many;
// an archive holding nothing else is refused, saying why.
TEST_F(Mailbox, FilesAZipUnpacksButWouldNotListAreNotKept) {
    // 66 nested folders, two more than the 64 that are listed.
    std::string deep;
    for (int i = 0; i < 66; ++i) deep += "d/";
    const fs::path zip = data() / "MIXED.zip";
    // One file can be listed and three cannot: a hidden name, a visible name in a hidden folder,
    // and one too deep. That is the 3 in the preview text below.
    testsupport::buildZip(zip, {{"a.txt", "report"}, {".hidden.txt", "x"}, {".dir/b.txt", "y"}, {deep + "c.txt", "z"}});
    const fs::path only = data() / "DEEP.zip";
    testsupport::buildZip(only, {{deep + "c.txt", "z"}});
    addReport(zip.string(), "", "");
    addReport(only.string(), "", "");
    MailboxList list = listOf("INBOX", {true, false});
    const PreviewOutcome shown = PreviewReport(context(), list);
    EXPECT_EQ(shown.text.value_or(""), std::string(kZipPreviewText) + "\r\n\r\n3" + kLeftOutNote);
    EXPECT_EQ(column("SELECT FILE FROM RPTS WHERE FILE LIKE ?", {(data() / "MIXED").string() + "/%"}),
              std::vector<std::string>{(data() / "MIXED" / "a.txt").string()});
    std::vector<std::string> onDisk;
    // Looks at regular files alone; whether empty folders remain is not tested.
    for (const auto& entry : fs::recursive_directory_iterator(data() / "MIXED"))
        if (entry.is_regular_file()) onDisk.push_back(entry.path().string());
    EXPECT_EQ(onDisk, std::vector<std::string>{(data() / "MIXED" / "a.txt").string()});

    list = listOf("INBOX");
    for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == only.string();
    const std::size_t index = list.firstSelected();
    prompter.reply(UserReply::OK);
    PreviewReport(context(), list);
    // With nothing left to list, the archive counts as failed: the reason goes to its row and the
    // folder it was unpacked to is removed.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(list.rows[index].note.find("1 files under hidden names or in folders more than 64 deep"),
              std::string::npos)
        << list.rows[index].note;
    EXPECT_FALSE(fs::exists(data() / "DEEP"));
}

// A zip unpacked from another zip that is refused: its row shows the reason
// (not the "Unzipped" of the list), and neither another click nor View of
// the report list unpacks it again.
TEST_F(Mailbox, ARefusalOfAnInnerZipIsRemembered) {
    // The inner archive packs 3 MB of zeros into a few kilobytes: refused
    // for its ratio once its bytes come out.
    const fs::path inner = tmp.path() / "inner_build.zip";
    // 3 << 20 is 3,145,728 zeros. The archive is built in the data folder, read and then deleted,
    // so it exists only inside the outer one.
    testsupport::buildZip(inner, {{"zeros.txt", std::string(3 << 20, '\0')}});
    const std::string innerBytes = readBytes(inner);
    fs::remove(inner);
    const fs::path outer = data() / "OUTER.zip";
    testsupport::buildZip(outer, {{"INNER.zip", innerBytes}});
    addReport(outer.string(), "", "");
    MailboxList list = listOf("INBOX", {true});
    PreviewReport(context(), list);
    ASSERT_EQ(list.rows.size(), 1u);
    const std::string innerFile = (data() / "OUTER" / "INNER.zip").string();
    ASSERT_EQ(list.rows[0].file, innerFile);
    EXPECT_EQ(list.rows[0].note, "Unzipped");
    // The preview replaced the outer archive's row by that of the inner one, so the selection is
    // set anew for the one row there is.
    list.selected.assign(1, true);

    prompter.reply(UserReply::OK);
    const PreviewOutcome first = PreviewReport(context(), list);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error 6 unzipping the report file.");
    // The refusal overwrites both the type and the "Unzipped" note the row got from the outer
    // archive. Later attempts recognise the refusal from what is stored here.
    EXPECT_EQ(list.rows[0].type, kTypeZipNotUnpacked);
    EXPECT_TRUE(list.rows[0].note.starts_with(kNoteZipNotUnpacked)) << list.rows[0].note;
    EXPECT_EQ(first.text.value_or("").find("Unzipped"), std::string::npos);
    const fs::path innerFolder = data() / "OUTER" / "INNER";
    EXPECT_FALSE(fs::exists(innerFolder));

    for (int click = 0; click < 2; ++click) {
        const PreviewOutcome again = PreviewReport(context(), list);
        EXPECT_EQ(prompter.calls().size(), 1u);
        EXPECT_NE(again.text.value_or("").find(list.rows[0].note), std::string::npos);
        EXPECT_FALSE(fs::exists(innerFolder));
    }
    // The report list's road meets the same memory: the reason, nothing unpacked.
    const ReportUnpack viewed = unpackReport(data(), innerFile, reportUnpackLimits(), [](const std::string&) { return true; });
    EXPECT_TRUE(viewed.remembered);
    EXPECT_EQ(viewed.code, zip::Code::TooLarge);
    EXPECT_FALSE(fs::exists(innerFolder));
}

// In both cases the archive's row stays as the only trace in the table, beside an error number
// that tells a bad member path (2) from an unreadable archive (1).
TEST_F(Mailbox, FailingZipShowsTheErrorAndRecordsNothing) {
    struct Case {
        std::string name;
        std::vector<testsupport::ZipMember> members;
        std::string title;
    } cases[] = {
        {"climb.zip", {{"../x.txt", "evil"}}, "Error 2 unzipping the report file."},
        {"broken.zip", {}, "Error 1 unzipping the report file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = data() / c.name;
        // No members stands for an archive that cannot be built by the helper: the signature
        // followed by 200 zero bytes. The length 4 is passed explicitly, so exactly the four
        // signature bytes are taken.
        if (c.members.empty()) writeBytes(zip, std::string("PK\x03\x04", 4) + std::string(200, '\0'));
        else testsupport::buildZip(zip, c.members);
        addReport(zip.string(), "", "");
        MailboxList list = listOf("INBOX");
        for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == zip.string();
        prompter.reply(UserReply::OK);
        PreviewReport(context(), list);
        EXPECT_EQ(prompter.calls().back().title, c.title);
        EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"1"});
    }
    EXPECT_FALSE(fs::exists(data().parent_path() / "x.txt"));
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS"), std::vector<std::string>{"2"});
}

// Many small members of zeros: none past the limits alone, the archive past
// them together.
std::vector<testsupport::ZipMember> manySmallMembers() {
    std::vector<testsupport::ZipMember> members;
    // 256 << 10 is 262,144 bytes, so the 200 members unpack to 52,428,800 bytes in total.
    for (int i = 0; i < 200; ++i) members.push_back({"r" + std::to_string(1000 + i) + ".txt", std::string(256 << 10, '\0')});
    return members;
}

// A zip whose members unpack in part: nothing of that unpacking stays (no
// folder, no rows), the zip stays a report with the reason, and neither a
// refill's preview nor a click tries it again: the reason shows.
TEST_F(Mailbox, AZipThatFailsPartWayLeavesNothingAndIsNotRetried) {
    // With ".txt" the name has exactly 254 characters, so by itself it is not too long; the path
    // with the folder in front of it is what exceeds 254.
    const std::string longName(250, 'n');
    // In all but many.zip a good first member comes before the bad one, so a file may already be
    // out when the failure shows. A maxMemberSize of 0 keeps the limits of the context; big.zip
    // sets 2000 so that its member of 3000 bytes is refused.
    struct Case {
        std::string name;
        std::vector<testsupport::ZipMember> members;
        std::uint64_t maxMemberSize;
        std::string code, reason;
    } cases[] = {
        {"big.zip", {{"one.txt", "first"}, {"two.txt", std::string(3000, 'b')}}, 2000, "6", "unpacks to 3000 bytes"},
        {"bomb.zip", {{"one.txt", "first"}, {"zeros.txt", std::string(3 << 20, '\0')}}, 0, "6", "times its packed size"},
        {"many.zip", manySmallMembers(), 0, "6", "times their packed size"},
        {"climb.zip", {{"one.txt", "first"}, {"../x.txt", "evil"}}, 0, "2", "x.txt"},
        {"long.zip", {{"one.txt", "first"}, {longName + ".txt", "x"}}, 0, "3", "longer than 254"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = data() / c.name;
        testsupport::buildZip(zip, c.members);
        addReport(zip.string(), "", "");
        MailboxContext limited = context();
        if (c.maxMemberSize > 0) limited.unpackLimits.maxMemberSize = c.maxMemberSize;
        MailboxList list = listOf("INBOX");
        for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == zip.string();
        const std::size_t index = list.firstSelected();
        const std::size_t boxes = prompter.calls().size();
        prompter.reply(UserReply::OK);
        // The last argument marks a preview that comes from a refill. The first such preview does
        // try the archive, and brings up the one box allowed in this case.
        const PreviewOutcome shown = PreviewReport(limited, list, true);
        ASSERT_EQ(prompter.calls().size(), boxes + 1);
        EXPECT_EQ(prompter.calls().back().title, "Error " + c.code + " unzipping the report file.");
        EXPECT_NE(prompter.calls().back().text.find(c.reason), std::string::npos) << prompter.calls().back().text;
        // The folder is named after the archive without its extension, big.zip giving "big".
        // Neither the folder nor rows for the members unpacked before the failure may remain.
        const fs::path folder = data() / fs::path(c.name).stem();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE LIKE ?", {folder.string() + "/%"}),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(list.rows[index].type, kTypeZipNotUnpacked);
        EXPECT_TRUE(list.rows[index].note.starts_with(kNoteZipNotUnpacked)) << list.rows[index].note;
        EXPECT_EQ(column("SELECT TYPE FROM RPTS WHERE FILE = ?", {zip.string()}),
                  std::vector<std::string>{kTypeZipNotUnpacked});
        EXPECT_NE(shown.text.value_or("").find(kNoteZipNotUnpacked), std::string::npos);

        // Neither a refill nor a click tries it again: its reason shows.
        list = listOf("INBOX");
        // The list was read again from the table, so the refusal must be found in the stored row
        // and not in something the earlier list remembered. No further box may come, neither with
        // the refill argument nor without it.
        for (std::size_t i = 0; i < list.rows.size(); ++i) list.selected[i] = list.rows[i].file == zip.string();
        PreviewReport(limited, list, true);
        EXPECT_EQ(prompter.calls().size(), boxes + 1);
        const PreviewOutcome clicked = PreviewReport(limited, list, false);
        EXPECT_EQ(prompter.calls().size(), boxes + 1);
        EXPECT_NE(clicked.text.value_or("").find(list.rows[index].note), std::string::npos);
        EXPECT_TRUE(list.rows[index].note.starts_with(kNoteZipNotUnpacked));
        EXPECT_FALSE(fs::exists(folder));
    }
    EXPECT_FALSE(fs::exists(data().parent_path() / "x.txt"));
    // One row for each of the five archives, and none for their members.
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS"), std::vector<std::string>{"5"});
}

// A large report shows only its start, with a line saying so.
TEST_F(Mailbox, ALargeReportPreviewsItsStart) {
    // The limit falls between "b" and "c": the last byte shown is the b, and the note must follow
    // at once. A cut one byte too early or too late would change the compared text.
    const std::string text = std::string(kPreviewBytes - 1, 'a') + "bc" + std::string(50000, 'z');
    addReport("large.txt", "", text);
    MailboxList list = listOf("INBOX", {true});
    const PreviewOutcome shown = PreviewReport(context(), list);
    ASSERT_TRUE(shown.text);
    EXPECT_EQ(shown.text->substr(0, kPreviewBytes), text.substr(0, kPreviewBytes));
    EXPECT_EQ(shown.text->substr(kPreviewBytes), kPreviewCutNote);
}

// ---- opening reports and claim files ----

TEST_F(Mailbox, OpenReportShowsEachSelectedReportByItsKindAndMarksIt) {
    // The rows keep this order, and the selections and checks below use their positions: 2 is the
    // missing file, 6 the one of three characters. short.x12 starts like an interchange but is not
    // an acknowledgment, and is expected to open as it is.
    const std::string errors = addReport("errors.997", "", readBytes(kFixtures / "responses" / "ack_errors.997"));
    const std::string clean = addReport("clean.997", "", readBytes(kFixtures / "responses" / "ack_accepted.997"));
    const std::string gone = addReport("gone.txt", "", "");
    const std::string shortX12 = addReport("short.x12", "", "ISA" + std::string(104, '*'));
    const std::string claim = addReport("claim.837", "", readBytes(kFixtures / "claims" / "prof_small.837"));
    const std::string plain = addReport("plain.txt", "", "hello");
    const std::string tiny = addReport("tiny.txt", "", "abc");
    // A missing file and a file of three characters show nothing and stay unread.
    MailboxList list = listOf("INBOX", {false, false, true, false, false, false, true});
    // One answer for two rows: the missing file brings up a message, the tiny one is passed over
    // without any.
    prompter.reply(UserReply::OK);
    OpenReports(context(), list);
    EXPECT_EQ(prompter.calls().at(0).title, "File not found");
    EXPECT_TRUE(handOvers.notepad.empty());
    EXPECT_EQ(list.rows[2].viewed + list.rows[6].viewed, "");
    // Each shown report marks the selected rows read.
    list.selected.assign(list.rows.size(), true);
    // Again one box, for the missing file. It does not end the loop: the rows after it are still
    // opened.
    prompter.reply(UserReply::OK);
    OpenReports(context(), list);
    EXPECT_EQ(handOvers.details, std::vector<std::string>{errors});
    // The kind decides what is opened: the acknowledgment with errors goes to the detail window
    // and is not in this list, the accepted one opens as a translated copy, the claim file as an
    // unwrapped copy, the others as they are.
    EXPECT_EQ(handOvers.notepad, (std::vector<std::string>{clean + "_Translated.txt", shortX12,
                                                           claim + "_unwrapped.txt", plain}));
    const std::string unwrapped = readBytes(claim + "_unwrapped.txt");
    EXPECT_EQ(unwrapped.substr(0, 4), "ISA*");
    EXPECT_EQ(unwrapped.find("\r\n\r\n"), unwrapped.size() - 4);  // one closing line break only
    // The missing and the tiny file are marked too, though they were not shown: showing one report
    // marks the whole selection.
    for (const MailboxRow& row : list.rows) EXPECT_EQ(row.viewed, "12/13/2026") << row.file;
    EXPECT_EQ(list.rows[2].file + list.rows[6].file, gone + tiny);
    EXPECT_EQ(column("SELECT VIEWED FROM RPTS WHERE FILE = ?", {plain}), std::vector<std::string>{"12/13/2026"});
}

// The batch number leads to the file, 17 to ClaimFiles/17.txt. What opens is a copy beside it,
// entered in TempFileList, and the kept file must stay byte for byte the same. The source already
// has line breaks; unwrapping must not double them, so the single empty line is at the end.
TEST_F(Mailbox, ViewClaimFileUnwrapsTheKeptClaimFileOfTheBatch) {
    fs::create_directories(data() / "ClaimFiles");
    const fs::path kept = data() / "ClaimFiles" / "17.txt";
    writeBytes(kept, readBytes(kFixtures / "claims" / "prof_three_payers_crlf.837"));
    addReport("ack.997", "", "x", "", "", "17");
    MailboxList list = listOf("INBOX", {true});
    ViewClaimFiles(context(), list);
    const std::string copy = kept.string() + "_unwrapped.txt";
    EXPECT_EQ(handOvers.notepad, std::vector<std::string>{copy});
    EXPECT_EQ(shared.TempFileList, std::vector<std::string>{copy});
    const std::string text = readBytes(copy);
    EXPECT_EQ(text.find("\r\n\r\n"), text.size() - 4);
    EXPECT_EQ(readBytes(kept), readBytes(kFixtures / "claims" / "prof_three_payers_crlf.837"));
}

// A 997 whose preview shows "Claim Batch Number: 1": Claim File opens the
// kept claim file of batch 1 without asking, once viewed and also before.
TEST_F(Mailbox, ViewClaimFileOfAViewed997FindsTheBatchItsPreviewShows) {
    fs::create_directories(data() / "ClaimFiles");
    const fs::path kept = data() / "ClaimFiles" / "1.txt";
    writeBytes(kept, readBytes(kFixtures / "claims" / "prof_small.837"));
    for (const bool viewFirst : {true, false}) {
        SCOPED_TRACE(viewFirst);
        const std::string name = viewFirst ? "viewed.997" : "unviewed.997";
        // The row starts without a batch number. Where the preview ran, BATCH was filled from the
        // acknowledgment; in the other round the command has to read the number from the file
        // itself.
        const std::string file = addReport(name, "", readBytes(kFixtures / "responses" / "ack_errors.997"));
        MailboxList list = inboxWithOnly(file);
        if (viewFirst) {
            const PreviewOutcome shown = PreviewReport(context(), list);
            ASSERT_NE(shown.text.value_or("").find("Claim Batch Number:1"), std::string::npos);
            EXPECT_EQ(list.rows[list.firstSelected()].batch, "1");
            EXPECT_EQ(column("SELECT BATCH FROM RPTS WHERE FILE = ?", {file}), std::vector<std::string>{"1"});
        }
        // The recorder still holds what the first round opened.
        handOvers.notepad.clear();
        ViewClaimFiles(context(), list);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(handOvers.notepad, std::vector<std::string>{kept.string() + "_unwrapped.txt"});
    }
}

// Claim File on two 997s of batch 1, one to this folder's submitter and one
// to another (SUBMIT02), with another report between: the other
// submitter's is told, naming both ids, and its claim file shown only on
// Yes; the rows after it are still handled.
TEST_F(Mailbox, ViewClaimFileTellsAnAcknowledgmentOfAnotherSubmitter) {
    fs::create_directories(data() / "ClaimFiles");
    const fs::path kept = data() / "ClaimFiles" / "1.txt";
    writeBytes(kept, readBytes(kFixtures / "claims" / "prof_small.837"));
    const std::string ack = readBytes(kFixtures / "responses" / "ack_errors.997");
    // The two ids are padded to the same 15 characters, so the fixed-width ISA keeps its length.
    // This padded form is what the search meets first, in the interchange header.
    const std::string other = addReport("other.997", "", withAckSegment(ack, "QMSUBMIT01     ", "SUBMIT02       "));
    const std::string ours = addReport("ours.997", "", ack);
    for (const UserReply answer : {UserReply::No, UserReply::Yes}) {
        SCOPED_TRACE(answer == UserReply::Yes ? "Yes" : "No");
        MailboxList list = listOf("INBOX");
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            list.selected[i] = list.rows[i].file == other || list.rows[i].file == ours;
        handOvers.notepad.clear();
        // One answer for two selected reports: this folder's own acknowledgment must not ask.
        prompter.reply(answer);
        const std::size_t boxes = prompter.calls().size();
        ViewClaimFiles(context(), list);
        ASSERT_EQ(prompter.calls().size(), boxes + 1);
        const auto& box = prompter.calls().back();
        EXPECT_EQ(box.title, kAnotherSubmittersBatchTitle);
        EXPECT_NE(box.text.find("SUBMIT02"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("QMSUBMIT01"), std::string::npos) << box.text;
        EXPECT_EQ(box.buttons, dlg::Buttons::YesNo);
        const std::string shown = kept.string() + "_unwrapped.txt";
        // Both acknowledgments name batch 1 and so lead to the same claim file. No opens it once,
        // for the own report; Yes opens it twice.
        const std::vector<std::string> expected =
            answer == UserReply::Yes ? std::vector<std::string>{shown, shown} : std::vector<std::string>{shown};
        EXPECT_EQ(handOvers.notepad, expected);
    }
}

// Claim File on one 997 file of two interchanges answering batch 1, the
// first to another submitter (SUBMIT02) and the second to this folder's:
// the file answers this folder's batch too, so its claim file opens without
// a question.
TEST_F(Mailbox, ViewClaimFileOfAFileAnsweringTwoSubmittersOpensTheOwnBatchUnasked) {
    fs::create_directories(data() / "ClaimFiles");
    const fs::path kept = data() / "ClaimFiles" / "1.txt";
    writeBytes(kept, readBytes(kFixtures / "claims" / "prof_small.837"));
    const std::string ack = readBytes(kFixtures / "responses" / "ack_errors.997");
    // Joins two complete interchanges in one file, the foreign one first, so a check that looked
    // at the first submitter alone would ask here.
    const std::string both = addReport("both.997", "", withAckSegment(ack, "QMSUBMIT01     ", "SUBMIT02       ") + ack);
    MailboxList list = inboxWithOnly(both);
    ViewClaimFiles(context(), list);
    // The message after << is evaluated only if the check fails, so front() is not called on an
    // empty list of boxes.
    EXPECT_TRUE(prompter.calls().empty()) << prompter.calls().front().text;
    EXPECT_EQ(handOvers.notepad, std::vector<std::string>{kept.string() + "_unwrapped.txt"});
}

TEST_F(Mailbox, ViewClaimFileAsksWhenTheBatchNamesNoKeptFile) {
    // "../17" leads out of the ClaimFiles folder and 18 has no kept file; in both rows the batch
    // is filled but names nothing that could be opened.
    addReport("a.997", "", "x", "", "", "../17");
    addReport("b.997", "", "x", "", "", "18");
    MailboxList list = listOf("INBOX", {true, true});
    // OK on the message leads to the file chooser, which opens on the path that was tried.
    // Cancelling the chooser ends the whole command, so no box appears for the second row.
    prompter.reply(UserReply::OK);
    chooser.cancel();
    ViewClaimFiles(context(), list);
    ASSERT_EQ(prompter.calls().size(), 1u);  // the second row is not handled
    EXPECT_EQ(prompter.calls()[0].title, "File Not Found!");
    EXPECT_EQ(chooser.requests().at(0).fileName, (data() / "ClaimFiles" / "../17.txt").string());
    // A report with no batch at all takes another way: it is asked about first, and No means that
    // the chooser is not opened, so the number of its requests stays at one.
    addReport("c.txt");
    list = listOf("INBOX", {false, false, true});
    prompter.reply(UserReply::No);
    ViewClaimFiles(context(), list);
    EXPECT_EQ(prompter.calls().back().title, "Batch Number Unknown!");
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_TRUE(handOvers.notepad.empty());
}

// ---- notes, read marks, recycle bin, moving ----

TEST_F(Mailbox, NoteReadMarkAndMovesWriteTheirColumns) {
    // The four commands run on the same two reports, and after each one the whole column is
    // compared, so a write to the wrong row would show.
    const std::string a = addReport("a.txt", "", "x", "", "old note");
    const std::string b = addReport("b.txt");
    MailboxList list = listOf("INBOX", {true, true});
    // Both rows are selected, but the note goes to the first alone. The box offers its old note as
    // the default text, and the quotes in the new one must be stored as typed.
    prompter.input("Fixed and resent on \"10/2/03\"");
    AddNote(context(), list);
    EXPECT_EQ(prompter.calls().back().defaultText, "old note");
    EXPECT_EQ(column("SELECT NOTE FROM RPTS"), (std::vector<std::string>{"Fixed and resent on \"10/2/03\"", ""}));
    // A cancelled box gives an empty note, and the first row then holds that.
    prompter.cancelInput();
    AddNote(context(), list);
    EXPECT_EQ(list.rows[0].note, "");
    // Set in memory only. MarkRead passes over a row that already has a date, so the table still
    // shows nothing for b, while a gets the context's day.
    list.rows[1].viewed = "01/01/2026";
    MarkRead(context(), list);
    EXPECT_EQ(column("SELECT VIEWED FROM RPTS"), (std::vector<std::string>{"12/13/2026", ""}));
    MoveReports(context(), listOf("INBOX", {false, true}), "Payers");
    EXPECT_EQ(column("SELECT CATEGORY FROM RPTS"), (std::vector<std::string>{"", "Payers"}));
    // After the move a.txt is the one report left in InBox, so {true} means that one. Deleting
    // just files it under DELETED; both files are still on disk.
    DeleteReports(context(), listOf("INBOX", {true}));
    EXPECT_EQ(column("SELECT CATEGORY FROM RPTS"), (std::vector<std::string>{"DELETED", "Payers"}));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
}

TEST_F(Mailbox, EmptyRecycleBinDeletesTheBinsFilesAndRows) {
    const std::string binned = addReport("binned.txt", "DELETED");
    // A binned report whose file has already gone must not stop the emptying or bring up a
    // message; its row is removed like the others.
    addReport((data() / "already gone.txt").string(), "DELETED", "");
    const std::string kept = addReport("kept.txt", "INBOX");
    EmptyRecycleBin(context());
    EXPECT_FALSE(fs::exists(binned));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(column("SELECT FILE FROM RPTS"), std::vector<std::string>{kept});
    EXPECT_TRUE(prompter.calls().empty());
}

// ---- properties ----

TEST_F(Mailbox, PropertiesRewriteTheRowOrAddAReport) {
    const std::string a = addReport("a.txt");
    const std::string binned = addReport("binned.txt", "DELETED");
    MailboxList list = listOf("INBOX", {true});
    // Starts as a copy of the listed row, so the fields that are not edited, such as the received
    // date, must be written back as they were.
    ReportProperties fields = list.rows[0];
    fields.note = "checked";
    fields.batch = "42";
    fields.type = kReportTypes[4];
    // The flag is false for changing a row that exists; the path passed beside it names that row.
    EXPECT_EQ(ApplyReportProperties(data(), prompter, false, a, fields, list), ApplyResult::Saved);
    EXPECT_EQ(list.rows[0], fields);
    EXPECT_EQ(column("SELECT NOTE || '|' || BATCH || '|' || TYPE || '|' || \"DATE\" FROM RPTS WHERE FILE = ?", {a}),
              std::vector<std::string>{"checked|42|Payer Response|12/13/2026"});

    // The first case has two bad dates and reports the viewed one, which is therefore checked
    // first. Empty dates are accepted, as the last two cases get as far as the file checks. The
    // binned report is not in the list in memory, so finding it takes a look at the whole table,
    // and the message names its folder.
    struct Case {
        std::string viewed, received, file;
        bool add;
        ApplyResult result;
        std::string message;
    } cases[] = {
        {"13/45/2026", "nonsense", a, false, ApplyResult::BadViewedDate, "The First Viewed Date must be a Valid Date"},
        {"", "nonsense", a, false, ApplyResult::BadReceivedDate, "The Received Date must be a Valid Date"},
        {"", "", (data() / "missing.txt").string(), true, ApplyResult::FileNotFound, ""},
        {"", "", binned, true, ApplyResult::AlreadyListed,
         "This report file has already been added to your Qmail list, and can be found under the \"DELETED\" folder!"},
    };
    for (const Case& c : cases) {
        ReportProperties f;
        f.file = c.file;
        f.viewed = c.viewed;
        f.received = c.received;
        prompter.reply(UserReply::OK);
        EXPECT_EQ(ApplyReportProperties(data(), prompter, c.add, a, f, list), c.result);
        if (!c.message.empty()) { EXPECT_EQ(prompter.calls().back().text, c.message); }
    }
    const fs::path added = data() / "new.txt";
    writeBytes(added, "new");
    ReportProperties f;
    // Choosing a file also fills in the received date, so the new report can be saved without
    // typing one.
    takeChosenFile(f, added.string());
    EXPECT_FALSE(f.received.empty());
    // Adding has no existing row to name, hence the empty path. The report goes to the end of the
    // list and gets exactly one table row.
    EXPECT_EQ(ApplyReportProperties(data(), prompter, true, "", f, list), ApplyResult::Saved);
    EXPECT_EQ(list.rows.back().file, added.string());
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {added.string()}), std::vector<std::string>{"1"});
}

// ---- toolbar and carriers ----

TEST_F(Mailbox, GetMailCarriersLeaveOutTheMixedCarrier) {
    // The list text has three forms: empty for no carrier, the bare abbreviation for one, and for
    // several a comma and a blank before each of them, the first included.
    struct Case {
        std::vector<std::string> abbrs;
        std::string list;
    } cases[] = {{{}, ""}, {{"B3"}, "B3"}, {{"B3", "AN"}, ", B3, AN"}};
    for (const Case& c : cases) {
        // Removes the fixture's own table in the first round and that of the previous case in the
        // others, so that it can be created again. Each round also has the mixed carrier ZZ, which
        // must not be counted.
        fs::remove(data() / "CARRIER.dbf");
        db::Database db(data());
        db.createTable("CARRIER", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0}, {"CAR_NAME", dbf::FieldType::Character, 40, 0}});
        db.exec("INSERT INTO CARRIER VALUES ('ZZ', 'Mixed')");
        for (const std::string& abbr : c.abbrs) db.exec("INSERT INTO CARRIER VALUES (?, ?)", {abbr, "Name " + abbr});
        const std::vector<MailCarrier> carriers = mailCarriers(data());
        EXPECT_EQ(carriers.size(), c.abbrs.size());
        EXPECT_EQ(mailCarrierList(carriers), c.list);
        EXPECT_EQ(reportSourceNames(data()).size(), c.abbrs.size());
    }
}

TEST(MailboxToolbar, ButtonsAndEntriesDispatchByKey) {
    // The form that the carrier list has for several carriers, with the leading comma. A key found
    // in it is a carrier's abbreviation; MC is not in it and does nothing.
    const std::string carriers = ", B3, AN";
    // The same key can arrive from a button or from a menu entry, and most keys act in just one of
    // the two. An empty pair of braces means no action. The carrier AN acts in both, and passes
    // its abbreviation on, whereas mnuGetMail leaves the carrier empty.
    struct Case {
        std::string key;
        ToolbarAction button, entry;
    } cases[] = {
        {"mnuAddReport", {MailboxCommand::AddReport, ""}, {}},
        {"mnuGetMail", {MailboxCommand::GetMail, ""}, {}},
        {"View", {MailboxCommand::OpenReport, ""}, {}},
        {"Mark", {MailboxCommand::Mark, ""}, {}},
        {"Delete", {MailboxCommand::Delete, ""}, {}},
        {"ViewClaimFile", {MailboxCommand::ViewClaimFile, ""}, {}},
        {"Properties", {MailboxCommand::Properties, ""}, {}},
        {"Categories", {}, {}},
        {"AN", {MailboxCommand::GetMail, "AN"}, {MailboxCommand::GetMail, "AN"}},
        {"MC", {}, {}},
        {"AddCat", {}, {MailboxCommand::NewFolder, ""}},
        {"DelCat", {}, {MailboxCommand::DeleteFolder, ""}},
        {"EmptyRecycle", {}, {MailboxCommand::EmptyRecycle, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolbarButtonAction(c.key, carriers), c.button) << c.key;
        EXPECT_EQ(toolbarMenuAction(c.key, carriers), c.entry) << c.key;
    }
}

// ---- geometry ----

TEST(MailboxLayout, PanesFollowTheFractions) {
    // The splitters are 40 wide and the panes begin at 900. Across, 10040 - 40 leaves 10000, of
    // which 0.2 is 2000 for the tree and 8000 for the list, starting at 2040. Down, 5940 - 900 -
    // 40 leaves 5000: 4000 for the list and 1000 for the preview, starting at 4940. The tree has
    // no splitter below it and keeps the full 5040.
    const PaneLayout l = arrangePanes(10040, 5940, 0.2f, 0.8f);
    EXPECT_EQ(l.tree, (PaneRect{0, 900, 2000, 5040}));
    EXPECT_EQ(l.list, (PaneRect{2040, 900, 8000, 4000}));
    EXPECT_EQ(l.preview, (PaneRect{2040, 4940, 8000, 1000}));
    // Points exactly on a pane's edge (x 2000 or 2040, y 4900) do not belong to a splitter, only
    // those strictly between. The tree's splitter also answers above the panes, at y 100, while
    // the preview's does not reach into the tree at x 1000.
    struct Zone {
        float x, y;
        SplitterZone zone;
    } zones[] = {{2020, 100, SplitterZone::Tree},    {2000, 3000, SplitterZone::None},
                 {2040, 3000, SplitterZone::None},   {5000, 4920, SplitterZone::Preview},
                 {5000, 4900, SplitterZone::None},   {1000, 4920, SplitterZone::None}};
    for (const Zone& z : zones) EXPECT_EQ(splitterZoneAt(l, z.x, z.y), z.zone) << z.x << "," << z.y;
    // Fractions of 0 and 1 hide the tree and the preview. The tree's splitter must still be found,
    // now between 0 and 40, or the user could not drag the pane open again.
    const PaneLayout hidden = arrangePanes(10040, 5940, 0, 1);
    EXPECT_EQ(hidden.tree.width, 0);
    EXPECT_EQ(hidden.preview.height, 0);
    EXPECT_EQ(splitterZoneAt(hidden, 20, 3000), SplitterZone::Tree);
}

TEST(MailboxLayout, FractionsDragsAndScrollBands) {
    // A drag past either end is held at 0 or 1, so a pane cannot get a negative size or one larger
    // than the window.
    EXPECT_EQ(dragFraction(-5, 1000), 0);
    EXPECT_EQ(dragFraction(1200, 1000), 1);
    EXPECT_FLOAT_EQ(dragFraction(250, 1000), 0.25f);
    // 0.125 is exactly 12.5 percent and must give 12, not 13; 0.2345 gives 23.
    struct Percent {
        float fraction;
        int percent;
    } percents[] = {{0.2345f, 23}, {0.2f, 20}, {0.125f, 12}, {1, 100}, {0, 0}};
    for (const Percent& p : percents) EXPECT_EQ(fractionPercent(p.fraction), p.percent) << p.fraction;
    // For a height of 3000, a drag near the top (50) gives -1 and one near the bottom (2850) gives
    // 1. The limits 0, 100, 2800 and 3000 themselves give 0, as does the middle, so a pointer
    // resting on an edge does not scroll.
    struct Band {
        float y;
        int direction;
    } bands[] = {{50, -1}, {100, 0}, {0, 0}, {2850, 1}, {2800, 0}, {3000, 0}, {1500, 0}};
    for (const Band& b : bands) EXPECT_EQ(dragScrollDirection(b.y, 3000), b.direction) << b.y;
}

}  // namespace
}  // namespace qm::responses
