/*
 * Tests how report template lists are chosen, browsed, edited and checked on closing. The fixture
 * builds three list tables in a temporary folder, and each fixture test opens a TemplateList on
 * one of them through the kind that templateListKind returns. Edits go through the list object,
 * while storedNames reads the table back separately to show what was really stored. Message boxes
 * are answered by a scripted prompter, whose recorded calls are then compared with the expected
 * texts.
 */
#include "finishing/report_templates.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/routines.h"
#include "finishing/template_list_table.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/temp_folder.h"

namespace qm::finishing {
namespace {

using testing::makeTemplateList;

// Reads through its own Database, so the result shows what reached the table rather than what the
// list holds in memory. There is no ORDER BY; the tests compare the names in the order the rows
// come back.
std::vector<std::string> storedNames(const std::filesystem::path& folder, const std::string& table) {
    db::Database database(folder);
    std::vector<std::string> out;
    for (db::Rows rows = database.query("SELECT REPORT_NM FROM " + table); rows.next();)
        out.push_back(rows.text(0));
    return out;
}

class TemplateLists : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    std::string data;
    dlg::ScriptedPrompter prompter;

    // Only the two Summary files are created on disk, so the summary list starts with no missing
    // file. Its rows cover both path forms: one starting with "%\" and one written out in full
    // from data, which ends in a slash so that a file name can be appended directly.
    void SetUp() override {
        data = common::EndingSlash(folder.path().string());
        std::ofstream(folder.path() / "Summary1.rpt") << "x";
        std::ofstream(folder.path() / "Summary2.rpt") << "x";
        makeTemplateList(folder.path(), "SUM_RPTS", {{"%\\Summary1.rpt", "Standard"}, {data + "Summary2.rpt", "Wide"}});
        makeTemplateList(folder.path(), "ERR_RPTS", {{"%\\Error1.rpt", "Standard"}});
        makeTemplateList(folder.path(), "HX_RPTS", {{"%\\Hxdbf1.rpt", "History"}});
    }
};

TEST(TemplateListKinds, ComboTextsChooseTheTable) {
    const struct {
        const char* text;
        const char* table;  // nullptr: no change
    } cases[] = {{"Summary Reports", "SUM_RPTS.dbf"}, {"", "SUM_RPTS.dbf"}, {"Error Reports", "ERR_RPTS.dbf"},
                 {"History Reports", "HX_RPTS.dbf"}, {"history reports", nullptr}, {"Other", nullptr}};
    // An empty text selects the summary table, but matching is case-sensitive: "history reports"
    // gives no kind. The has_value check comes first so that kind is dereferenced only when it is
    // set.
    for (const auto& c : cases) {
        const auto kind = templateListKind(c.text);
        ASSERT_EQ(kind.has_value(), c.table != nullptr) << c.text;
        if (kind) {
            EXPECT_STREQ(kind->tableFile, c.table);
        }
    }
    // The leading "%" stands for the folder passed in and the backslash becomes a slash; a path
    // without the mark comes back unchanged.
    EXPECT_EQ(listedTemplatePath("%\\Summary1.rpt", "/data"), "/data/Summary1.rpt");
    EXPECT_EQ(listedTemplatePath("/opt/x.rpt", "/data"), "/opt/x.rpt");
}

TEST_F(TemplateLists, NavigatesEditsAndAddsRows) {
    TemplateList list(folder.path());
    list.open(*templateListKind("Summary Reports"));
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.reportFile(), "%\\Summary1.rpt");
    list.movePrevious();  // stays on the first row
    EXPECT_EQ(list.description(), "Standard");
    list.setDescription("Standard layout");
    list.moveNext();  // the edit is stored on the move
    EXPECT_EQ(list.description(), "Wide");
    list.moveNext();  // stays on the last row
    EXPECT_EQ(list.description(), "Wide");
    // Going back to the first row shows that the new description was kept, not just displayed
    // before the move.
    list.moveFirst();
    EXPECT_EQ(list.description(), "Standard layout");

    // Adding starts a blank row that reaches the table on save(), after the two existing ones.
    list.addNew();
    EXPECT_TRUE(list.adding());
    EXPECT_EQ(list.reportFile(), "");
    list.setReportFile("/opt/reports/Mine.rpt");
    list.setDescription("Mine");
    list.save();
    EXPECT_EQ(storedNames(folder.path(), "SUM_RPTS"),
              (std::vector<std::string>{"%\\Summary1.rpt", data + "Summary2.rpt", "/opt/reports/Mine.rpt"}));

    list.addNew();  // nothing typed: nothing stored
    // Moving off the untouched blank row drops it, so the count stays at the three stored rows.
    list.moveFirst();
    EXPECT_EQ(list.rowCount(), 3);
}

TEST_F(TemplateLists, RemoveKeepsTheLastRow) {
    TemplateList list(folder.path());
    list.open(*templateListKind("History Reports"));
    // HX_RPTS holds a single row, so the removal is refused and the row is still in the table
    // afterwards.
    EXPECT_FALSE(list.removeCurrent());
    EXPECT_EQ(storedNames(folder.path(), "HX_RPTS"), std::vector<std::string>{"%\\Hxdbf1.rpt"});

    // The same object is opened on another table. With two rows here, the second can be removed
    // and the first remains.
    list.open(*templateListKind("Summary Reports"));
    list.moveNext();
    EXPECT_TRUE(list.removeCurrent());
    EXPECT_EQ(storedNames(folder.path(), "SUM_RPTS"), std::vector<std::string>{"%\\Summary1.rpt"});
}

TEST_F(TemplateLists, TheClosingCheckNamesEveryMissingFileAndStopsOnTheLast) {
    TemplateList list(folder.path());
    list.open(*templateListKind("Summary Reports"));
    // Both files exist, so the check passes without a prompt; the count of two calls further down
    // would be off if it had asked anything.
    EXPECT_TRUE(list.closingCheck(prompter));

    list.addNew();  // a row typed but not yet stored is checked too
    list.setReportFile("%\\Gone.rpt");
    list.setDescription("Missing one");
    std::filesystem::remove(folder.path() / "Summary1.rpt");
    // One reply per expected message: of the three rows, Summary1.rpt was just deleted and
    // Gone.rpt never existed, while Summary2.rpt is still there.
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    EXPECT_FALSE(list.closingCheck(prompter));

    // ASSERT ends the test on a wrong count, before calls()[0] and calls()[1] are indexed.
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "File Not Found!");
    EXPECT_EQ(prompter.calls()[0].text,
              "Warning, we have found an error in the list of available reports! No report file could be found at " +
                  data + "Summary1.rpt !. Please check to assure you have spelled the path and name correctly.");
    EXPECT_NE(prompter.calls()[1].text.find(data + "Gone.rpt !."), std::string::npos);
    EXPECT_EQ(list.reportFile(), "%\\Gone.rpt") << "the navigator rests on the last missing row";
}

}  // namespace
}  // namespace qm::finishing
