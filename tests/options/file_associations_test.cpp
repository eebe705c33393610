// FILE_EXT and the associations: the action texts, loading and applying the
// table with the Extensions values and the desktop entries, and the
// question's stored choice.
#include "options/file_associations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "common/registry_routines.h"
#include "common/settings_fixture.h"
#include "common/tables/layouts.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::options {
namespace {

namespace stdfs = std::filesystem;

// The path handed to the associations as our own program. It is the value expected in the store
// for an associated extension and the command in the desktop entry; any other path in the store
// stands for a different program. The tests create no file there.
const std::string kProgram = "/opt/quillmark/bin/quillmark";

// Points $XDG_DATA_HOME and $XDG_CONFIG_HOME at temporary folders for one
// test, and $XDG_DATA_DIRS at a system MIME database of one type, text/plain
// for *.txt.
class XdgHomes {
public:
    // All three variables are saved before the first is overwritten, so the destructor can put
    // them back. Anything that reads the environment, such as DesktopPaths::fromEnvironment(), has
    // to be built after this object, or it picks up the real folders of whoever runs the tests.
    XdgHomes() {
        save("XDG_DATA_HOME", data_);
        save("XDG_CONFIG_HOME", config_);
        save("XDG_DATA_DIRS", dirs_);
        ::setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_.path() / "system").c_str(), 1);
        // Only the system folder is made here. The "data" and "config" folders stay absent until a
        // test or the code under test creates them, and the last test of the file relies on that.
        stdfs::create_directories(root_.path() / "system/mime");
        // A globs2 line reads weight:type:pattern, so this one gives *.txt the type text/plain
        // with weight 50.
        testsupport::writeBytes(root_.path() / "system/mime/globs2", "# comment\n50:text/plain:*.txt\n");
    }
    // The body runs before the members are destroyed, so the variables no longer point into root_
    // when the temporary folder goes.
    ~XdgHomes() {
        restore("XDG_DATA_HOME", data_);
        restore("XDG_CONFIG_HOME", config_);
        restore("XDG_DATA_DIRS", dirs_);
    }
    // Every file and folder below the user's two homes.
    std::set<std::string> userFiles() const {
        // The paths are relative to the root, so entries start with "data/" or "config/", and the
        // set makes the comparison independent of directory order. Only names are collected: two
        // equal sets say nothing about the contents of the files.
        std::set<std::string> out;
        for (const char* home : {"data", "config"}) {
            std::error_code ec;
            // With the error code, a home that does not exist gives an empty range instead of an
            // exception, so the function also works before anything was written.
            for (const auto& e : stdfs::recursive_directory_iterator(root_.path() / home, ec))
                out.insert(stdfs::relative(e.path(), root_.path()).string());
        }
        return out;
    }
    const stdfs::path& root() const { return root_.path(); }

private:
    static void save(const char* name, std::optional<std::string>& slot) {
        // The text is copied because a later setenv may invalidate the pointer from getenv. An
        // unset variable leaves the slot empty, which differs from a variable set to the empty
        // string.
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        // A variable that was unset before is unset again rather than left behind as an empty
        // string, which a program can tell apart.
        if (slot) ::setenv(name, slot->c_str(), 1);
        else ::unsetenv(name);
    }
    testsupport::TempFolder root_{"qm-xdg"};
    std::optional<std::string> data_;
    std::optional<std::string> config_;
    std::optional<std::string> dirs_;
};

// Each test gets its own settings store from the base class, its own table folder and its own
// prompter. The table is absent until fixture() or the code under test makes it.
class FileAssociationsTest : public common::SettingsStoreTest {
protected:
    // Without an argument the desktop pointer is null and only the table and the store take part.
    // A desktop passed in is borrowed, so it has to outlive the call that uses the places.
    AssociationPlaces places(desktop::DesktopAssociations* desktop = nullptr) {
        return {data_.path(), &store(), kProgram, desktop};
    }
    // Builds the tables from the fixture folder. FILE_EXT then has five rows, UNC, F00, PEF, UNC
    // again and TXT, and the tests address them by these positions.
    void fixture() { testsupport::makeTablesFromFolder(QM_FIXTURES_DIR "/options", data_.path()); }
    common::RegistryRoutines extensions() {
        common::RegistryRoutines key(store());
        key.setSubKey(kExtensionsKey);
        return key;
    }
    // Opens the database afresh on each call, so the result is what lies in the folder and not
    // what an earlier object remembers. The query has no ORDER BY; the tests count on rows coming
    // back in stored order.
    db::RowSet table() {
        db::Database db(data_.path());
        return db.queryAll("SELECT EXT, FILE_DESC, ASSOC, ACTION FROM FILE_EXT");
    }

    testsupport::TempFolder data_{"qm-fileext"};
    // Replies are queued before the step that should show a box, and calls() keeps the boxes
    // shown. The list grows over the whole test, so its size counts the boxes of all earlier steps
    // too.
    dlg::ScriptedPrompter prompter_;
};

TEST(FileExtActions, TextsAndCodes) {
    // Codes 0 to 4 have a text; a code outside that range, such as 9 or -1, gives the empty text
    // instead of an error.
    const std::pair<int, const char*> shown[] = {
        {0, "Do Nothing"}, {1, "Process The File"}, {2, "Edit the File"}, {3, "Transmit the File"}, {4, "Ask Me"},
        {9, ""},           {-1, ""}};
    for (const auto& [code, text] : shown) EXPECT_EQ(actionText(code), text) << code;
    // The leading letters decide, with their case: "Traffic" shares just "Tra" with "Transmit the
    // File" and still gives 3, while "do nothing" is not recognised. A text that is empty, unknown
    // or too short, like "Pr", falls back to 4, Ask Me.
    const std::pair<const char*, int> decoded[] = {
        {"Do Nothing", 0},        {"Process The File", 1}, {"Edit the File", 2}, {"Edit The File", 2},
        {"Transmit the File", 3}, {"Ask Me", 4},           {"", 4},              {"do nothing", 4},
        {"Pr", 4},                {"Traffic", 3}};
    for (const auto& [text, code] : decoded) EXPECT_EQ(actionCode(text), code) << text;
    // Four characters are enough to tell the five texts apart, and a difference further on, as
    // between "Edit The File" and "Edit the File", does not count.
    for (std::string_view item : actionListItems()) EXPECT_EQ(actionText(actionCode(item)).substr(0, 4), item.substr(0, 4));
}

TEST_F(FileAssociationsTest, MissingTableShowsOneEmptyRowAndIsNotCreated) {
    // The folder is empty here. Loading answers with one blank row rather than an empty list, and
    // applying accepts such a row in turn.
    const auto rows = loadAssociations(places());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], AssociationRow{});
    // A separate database object looks at the folder, so a table created as a side effect of
    // loading would be found.
    EXPECT_FALSE(db::Database(data_.path()).tableExists("FILE_EXT"));
}

TEST_F(FileAssociationsTest, LoadShowsStoredRowsAndAssociationsFromTheStore) {
    fixture();
    store().createKey(std::string(reg::kLocalMachine) + "\\" + std::string(kExtensionsKey));
    // The value names a different program, yet the row below shows "Yes": on loading, the presence
    // of a value decides, not whose path it holds.
    extensions().SetRegistryValue("F00", "/other/program", reg::ValueType::String);
    const auto rows = loadAssociations(places());
    // Rows keep the table's order and both UNC rows stay, as nothing is merged by extension. The
    // TXT row holds action code 9, which has no text and so loads as an empty action.
    const std::vector<AssociationRow> expected = {
        {"UNC", "Uncorrected Claim Files", "No", "Ask Me"},
        {"F00", "Finished Claim Files", "Yes", "Ask Me"},  // ASSOC 0 in the table: the store decides
        {"PEF", "Partially Edited Claim Files", "No", "Edit the File"},
        {"UNC", "Second row for UNC", "No", "Process The File"},
        {"TXT", "Odd action", "No", ""},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(FileAssociationsTest, ApplyRoundTripsTheTableAndTheStore) {
    fixture();
    auto rows = loadAssociations(places());
    rows[1].associate = "Yes";
    // The other spelling of the action, which must still decode to code 2 and come back as "Edit
    // the File".
    rows[2].action = "Edit The File";
    rows.push_back({"abc", "lower case", "No", "Do Nothing"});
    ASSERT_TRUE(applyAssociations(places(), rows, prompter_));
    EXPECT_TRUE(prompter_.calls().empty());

    const db::RowSet stored = table();
    // The five fixture rows plus the appended one; positions 0 to 4 are unchanged, and the new row
    // is at 5 with its lower case letters kept.
    ASSERT_EQ(stored.rows.size(), 6u);
    EXPECT_EQ(stored.at(1, "ASSOC"), db::Value(std::int64_t{1}));
    EXPECT_EQ(stored.at(2, "ACTION"), db::Value(std::int64_t{2}));
    EXPECT_EQ(stored.at(4, "ACTION"), db::Value(std::int64_t{4}));  // 9 is written back as Ask Me
    EXPECT_EQ(stored.at(5, "EXT"), db::Value(std::string("abc")));
    // "Yes" is stored twice: as 1 in the ASSOC column and as the program's path under the
    // extension's name in the store.
    EXPECT_EQ(extensions().getText("F00"), kProgram);
    // The new name may not remain beside the table once applying has succeeded.
    EXPECT_FALSE(stdfs::exists(data_.path() / "FILE_EXT.new"));
    // The file keeps the layout every user of the table expects.
    const auto fields = db::Database(data_.path()).fields("FILE_EXT");
    const auto& layout = common::tables::FILE_EXT().fields;
    // Equal counts are asserted first because the loop indexes both lists with the same i.
    ASSERT_EQ(fields.size(), layout.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, layout[i].name);
        EXPECT_EQ(fields[i].type, layout[i].type);
        EXPECT_EQ(fields[i].length, layout[i].length);
    }

    auto reloaded = loadAssociations(places());
    // Two rows come back changed. Row 2 returns in the standard spelling, and row 4 goes from code
    // 9 to the empty text on loading, to 4 on applying, and so to "Ask Me".
    rows[2].action = "Edit the File";
    rows[4].action = "Ask Me";
    EXPECT_EQ(reloaded, rows);
}

TEST_F(FileAssociationsTest, AssociateNoRemovesOnlyOurProgramsValue) {
    store().createKey(std::string(reg::kLocalMachine) + "\\" + std::string(kExtensionsKey));
    extensions().SetRegistryValue("UNC", kProgram, reg::ValueType::String);
    extensions().SetRegistryValue("F00", "/other/program", reg::ValueType::String);
    extensions().SetRegistryValue("PEF", "/other/program", reg::ValueType::String);
    // The rows cover the combinations: UNC is "No" over our own value, which goes; F00 is "No"
    // over another program's value, which stays; PEF is "Yes" over another program's value, which
    // is not overwritten. The blank row must not upset any of this.
    const std::vector<AssociationRow> rows = {
        {"UNC", "", "No", "Ask Me"}, {"F00", "", "No", "Ask Me"}, {"PEF", "", "Yes", "Ask Me"}, {"", "", "", ""}};
    ASSERT_TRUE(applyAssociations(places(), rows, prompter_));
    EXPECT_EQ(extensions().find("UNC"), std::nullopt);
    EXPECT_EQ(extensions().getText("F00"), "/other/program");
    EXPECT_EQ(extensions().getText("PEF"), "/other/program");  // left as another program wrote it
    // The table records the user's choice even though the store still names the other program, so
    // the two can differ for one extension.
    EXPECT_EQ(table().at(2, "ASSOC"), db::Value(std::int64_t{1}));
    EXPECT_EQ(table().at(3, "ACTION"), db::Value(std::int64_t{4}));  // the empty row
}

TEST_F(FileAssociationsTest, ApplyRefusesALongExtensionAndKeepsTheTable) {
    fixture();
    const std::string before = testsupport::readBytes(data_.path() / "FILE_EXT.dbf");
    auto rows = loadAssociations(places());
    // Four characters, one more than the extensions accepted elsewhere. The message counts rows
    // from 1, so index 1 is reported as row 2.
    rows[1].extension = "F001";
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_FALSE(applyAssociations(places(), rows, prompter_));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("\"F001\" in row 2"), std::string::npos);
    // Comparing the raw bytes also catches a table that was rewritten with the same rows.
    EXPECT_EQ(testsupport::readBytes(data_.path() / "FILE_EXT.dbf"), before);
}

TEST_F(FileAssociationsTest, AFailedWriteLeavesTheOldTable) {
    fixture();
    const std::string before = testsupport::readBytes(data_.path() / "FILE_EXT.dbf");
    auto rows = loadAssociations(places());
    rows[0].description = std::string(60, 'x');  // wider than the column
    // Abort ends the apply with false. The table must then be as before, and the partly written
    // FILE_EXT.new must not be left in the folder.
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_FALSE(applyAssociations(places(), rows, prompter_));
    EXPECT_EQ(prompter_.calls().at(0).title, "Error");
    EXPECT_EQ(testsupport::readBytes(data_.path() / "FILE_EXT.dbf"), before);
    EXPECT_FALSE(stdfs::exists(data_.path() / "FILE_EXT.new"));
}

TEST_F(FileAssociationsTest, StoredChoiceCreatesTheTableOrUpdatesTheFirstRow) {
    // No table exists yet, so this call creates one with three rows. Only the first gets the
    // chosen code 1; the second shows the starting code 4, Ask Me.
    storeFileAction(data_.path(), "UNC", 1);
    db::RowSet t = table();
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.at(0, "ACTION"), db::Value(std::int64_t{1}));
    EXPECT_EQ(t.at(1, "ACTION"), db::Value(std::int64_t{4}));
    EXPECT_EQ(t.at(2, "FILE_DESC"), db::Value(std::string("Partially Edited Claim Files")));

    struct Added {
        const char* ext;
        const char* description;
    };
    // None of these extensions has a row, so each is appended at the end. UN3 and F01 receive a
    // description for their kind of file, TXT and O'K receive none. The quote in O'K would end a
    // string literal early if the extension were pasted into the SQL text.
    for (const Added& a : {Added{"UN3", "Uncorrected Claim File"}, Added{"F01", "Finished Claim File"},
                           Added{"TXT", ""}, Added{"O'K", ""}}) {
        storeFileAction(data_.path(), a.ext, 0);
        t = table();
        EXPECT_EQ(t.at(t.rows.size() - 1, "EXT"), db::Value(std::string(a.ext)));
        // The extension is bound as a parameter, so the lookup works for O'K as well. A missing
        // description is expected as a null value, not as an empty string.
        EXPECT_EQ(db::Database(data_.path()).queryAll("SELECT FILE_DESC FROM FILE_EXT WHERE EXT = ?",
                                                      {std::string(a.ext)})
                      .rows.at(0)
                      .at(0),
                  *a.description ? db::Value(std::string(a.description)) : db::Value());
    }
}

TEST_F(FileAssociationsTest, StoredChoiceChangesOnlyTheFirstOfTwoRows) {
    fixture();
    // UNC stands at positions 0 and 3. The first row takes code 0 and keeps its description, while
    // the second keeps its code 1.
    storeFileAction(data_.path(), "UNC", 0);
    const db::RowSet t = table();
    EXPECT_EQ(t.at(0, "ACTION"), db::Value(std::int64_t{0}));
    EXPECT_EQ(t.at(0, "FILE_DESC"), db::Value(std::string("Uncorrected Claim Files")));
    EXPECT_EQ(t.at(3, "ACTION"), db::Value(std::int64_t{1}));
}

TEST_F(FileAssociationsTest, DesktopEntriesFollowTheAssociateColumn) {
    XdgHomes homes;
    desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);
    // This stops the test if the paths do not lead into the temporary folder, before anything is
    // written to a real home.
    ASSERT_EQ(desktop.paths().dataHome, homes.root() / "data");
    std::vector<AssociationRow> rows = {{"UNC", "", "Yes", "Ask Me"}, {"F00", "", "Yes", "Ask Me"}};
    ASSERT_TRUE(applyAssociations(places(&desktop), rows, prompter_)) << (prompter_.calls().empty() ? "" : prompter_.calls()[0].text);

    const std::string entry = testsupport::readBytes(desktop.desktopFile());
    // The program's path is quoted so that a path with spaces stays one argument, and %f is where
    // the desktop puts the single file to open.
    EXPECT_NE(entry.find("Exec=\"" + kProgram + "\" %f"), std::string::npos) << entry;
    // The types are in lower case and sorted, f00 before unc, although the rows name UNC first.
    EXPECT_NE(entry.find("MimeType=application/x-quillmark-f00;application/x-quillmark-unc;"), std::string::npos);
    EXPECT_NE(testsupport::readBytes(desktop.packageFile("UNC")).find("<glob pattern=\"*.unc\"/>"), std::string::npos);
    // update-mime-database built the user's cache from our package.
    EXPECT_NE(testsupport::readBytes(homes.root() / "data/mime/globs2").find("application/x-quillmark-unc:*.unc"),
              std::string::npos);
    const stdfs::path mimeapps = homes.root() / "config/mimeapps.list";
    EXPECT_NE(testsupport::readBytes(mimeapps).find("application/x-quillmark-unc=quillmark.desktop"), std::string::npos);

    // Only UNC changes. Its package file, its default and its entry in the MimeType line must go,
    // while everything of F00 stays, which shows that the desktop files follow the whole list.
    rows[0].associate = "No";
    ASSERT_TRUE(applyAssociations(places(&desktop), rows, prompter_));
    EXPECT_FALSE(stdfs::exists(desktop.packageFile("UNC")));
    EXPECT_TRUE(stdfs::exists(desktop.packageFile("F00")));
    EXPECT_EQ(testsupport::readBytes(mimeapps).find("application/x-quillmark-unc="), std::string::npos);
    EXPECT_NE(testsupport::readBytes(mimeapps).find("application/x-quillmark-f00=quillmark.desktop"), std::string::npos);
    EXPECT_EQ(testsupport::readBytes(desktop.desktopFile()).find("x-quillmark-unc"), std::string::npos);
}

// Undoing every association leaves the user's homes as they were, whether
// the rows say "No" or are removed from the grid; a removed row loses its
// value and its desktop type.
TEST_F(FileAssociationsTest, UndoingEveryAssociationLeavesTheDesktopAsItWas) {
    struct Case {
        const char* name;
        std::vector<AssociationRow> undone;
    };
    // Three ways to undo: saying "No", leaving the rows out in favour of an unrelated one, and the
    // single blank row of an emptied grid.
    const Case cases[] = {
        {"No on every row", {{"UNC", "", "No", "Ask Me"}, {"F00", "", "No", "Ask Me"}}},
        {"rows removed", {{"PEF", "", "No", "Ask Me"}}},
        {"the grid emptied", {{"", "", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The homes are new for each case, but the table folder, the store and the prompter are
        // shared by the whole test, so a case starts from what the one before it left there.
        XdgHomes homes;
        stdfs::create_directories(homes.root() / "data");
        stdfs::create_directories(homes.root() / "config");
        // Both homes exist and are empty, so this is the empty set. Any leftover, even an empty
        // folder or an empty mimeapps.list, makes the later comparison fail.
        const auto before = homes.userFiles();
        desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);
        const std::vector<AssociationRow> both = {{"UNC", "", "Yes", "Ask Me"}, {"F00", "", "Yes", "Ask Me"}};
        ASSERT_TRUE(applyAssociations(places(&desktop), both, prompter_));
        ASSERT_TRUE(desktop.isAssociated("UNC"));
        // Proves that associating did write something; otherwise the comparison after undoing
        // would hold without testing anything.
        ASSERT_NE(homes.userFiles(), before);

        ASSERT_TRUE(applyAssociations(places(&desktop), c.undone, prompter_));
        EXPECT_EQ(homes.userFiles(), before);
        EXPECT_EQ(extensions().find("UNC"), std::nullopt);
        EXPECT_EQ(extensions().find("F00"), std::nullopt);
        EXPECT_TRUE(prompter_.calls().empty());
    }
}

// A mimeapps.list that is a link to the user's own file stays a link: the
// defaults are written into the file it points to, whose other lines stay.
TEST_F(FileAssociationsTest, AMimeappsListThatIsALinkIsWrittenThroughIt) {
    XdgHomes homes;
    const stdfs::path config = homes.root() / "config";
    stdfs::create_directories(config / "dotfiles");
    const stdfs::path kept = config / "dotfiles" / "mimeapps.list";
    testsupport::writeBytes(kept, "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\n");
    // The link target is relative and resolves against the folder of the link, here config.
    stdfs::create_symlink("dotfiles/mimeapps.list", config / "mimeapps.list");
    desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);

    ASSERT_TRUE(applyAssociations(places(&desktop), {{"UNC", "", "Yes", "Ask Me"}}, prompter_))
        << (prompter_.calls().empty() ? "" : prompter_.calls()[0].text);
    // is_symlink does not follow the link, so it fails if the list was replaced by a plain file of
    // the same name.
    ASSERT_TRUE(stdfs::is_symlink(config / "mimeapps.list"));
    std::string text = testsupport::readBytes(kept);
    EXPECT_NE(text.find("application/x-quillmark-unc=quillmark.desktop"), std::string::npos) << text;
    EXPECT_NE(text.find("text/plain=editor.desktop"), std::string::npos) << text;
    // The new line has to stand in the [Default Applications] group, that is before the next
    // group's heading; after it the line would mean something else.
    EXPECT_LT(text.find("application/x-quillmark-unc="), text.find("[Added Associations]")) << text;

    ASSERT_TRUE(applyAssociations(places(&desktop), {{"UNC", "", "No", "Ask Me"}}, prompter_));
    ASSERT_TRUE(stdfs::is_symlink(config / "mimeapps.list"));
    text = testsupport::readBytes(kept);
    EXPECT_EQ(text.find("application/x-quillmark-unc="), std::string::npos) << text;
    EXPECT_NE(text.find("text/plain=editor.desktop"), std::string::npos) << text;
}

// Removing one row of two undoes that row's association only.
TEST_F(FileAssociationsTest, ARemovedRowLosesItsAssociation) {
    XdgHomes homes;
    desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);
    ASSERT_TRUE(applyAssociations(places(&desktop), {{"UNC", "", "Yes", "Ask Me"}, {"F00", "", "Yes", "Ask Me"}},
                                  prompter_));
    // The second list does not mention UNC at all, so applying has to find out by itself that an
    // extension is gone, without a row that says "No".
    ASSERT_TRUE(applyAssociations(places(&desktop), {{"F00", "", "Yes", "Ask Me"}}, prompter_));
    EXPECT_EQ(extensions().find("UNC"), std::nullopt);
    EXPECT_EQ(extensions().getText("F00"), kProgram);
    EXPECT_FALSE(desktop.isAssociated("UNC"));
    EXPECT_TRUE(desktop.isAssociated("F00"));
    const std::string list = testsupport::readBytes(homes.root() / "config/mimeapps.list");
    EXPECT_EQ(list.find("x-quillmark-unc"), std::string::npos);
    EXPECT_NE(list.find("application/x-quillmark-f00=quillmark.desktop"), std::string::npos);
    EXPECT_EQ(testsupport::readBytes(desktop.desktopFile()).find("x-quillmark-unc"), std::string::npos);
}

// An extension the desktop already types keeps its type and default: no
// files of ours, and a box that says so; the table and the store still hold
// the choice.
TEST_F(FileAssociationsTest, AnExtensionTheDesktopAlreadyTypesIsNamedInABox) {
    XdgHomes homes;
    desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);
    // The system pattern is *.txt and the question is asked with TXT, so letter case does not
    // matter here. An empty answer, as for UNC, means the extension is free to take.
    EXPECT_EQ(desktop.otherTypeFor("TXT"), "text/plain");
    EXPECT_EQ(desktop.otherTypeFor("UNC"), "");
    prompter_.reply(dlg::UserReply::OK);
    ASSERT_TRUE(applyAssociations(places(&desktop), {{"TXT", "", "Yes", "Ask Me"}, {"UNC", "", "Yes", "Ask Me"}},
                                  prompter_));
    // One box serves the whole list. It names the extension that kept its type and leaves out UNC,
    // which was associated as usual; applying still succeeds.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find(kKeptDefaultsText), std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find(".TXT (text/plain)"), std::string::npos);
    EXPECT_EQ(prompter_.calls()[0].text.find("UNC"), std::string::npos);
    EXPECT_FALSE(desktop.isAssociated("TXT"));
    EXPECT_TRUE(desktop.isAssociated("UNC"));
    EXPECT_EQ(testsupport::readBytes(desktop.desktopFile()).find("x-quillmark-txt"), std::string::npos);
    EXPECT_EQ(extensions().getText("TXT"), kProgram);
}

TEST(DesktopAssociations, ExtensionsThatCannotNameAFileAreRefused) {
    XdgHomes homes;
    desktop::DesktopAssociations desktop(desktop::DesktopPaths::fromEnvironment(), kProgram);
    // The extension becomes part of a file name and of the package's XML, so the empty one, path
    // parts, spaces and markup are refused with an error text.
    for (const char* bad : {"", "../x", "a b", "x/y", "<a>"}) {
        std::string error;
        EXPECT_FALSE(desktop.associate(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // The fixture never made this folder, so its absence shows that the refusal comes before
    // anything is created.
    EXPECT_FALSE(stdfs::exists(homes.root() / "data"));
}

}  // namespace
}  // namespace qm::options
