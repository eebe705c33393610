// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include "finishing/ui/frmAddCrystalTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

#include "common/routines.h"
#include "finishing/template_list_table.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/modal_helper.h"
#include "support/temp_folder.h"

namespace qm::finishing {
namespace {

using testing::makeTemplateList;

// Each test gets a fresh temporary folder with three template tables. The summary table has two
// rows, so its tests can move between rows and remove one. The error and history tables have a
// single row each, and the error one is what the refusal to remove a last row is tested on.
class TemplateEditor : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;

    void SetUp() override {
        shared.DataFolder = folder.path().string();
        // The contents do not matter here, only that the files exist: Done refuses a row whose
        // template file is absent, as the missing-template test shows.
        for (const char* file : {"Summary1.rpt", "Summary2.rpt", "Error1.rpt", "Hxdbf1.rpt"})
            std::ofstream(folder.path() / file) << "x";
        makeTemplateList(folder.path(), "SUM_RPTS", {{"%\\Summary1.rpt", "Standard"}, {"%\\Summary2.rpt", "Wide"}});
        makeTemplateList(folder.path(), "ERR_RPTS", {{"%\\Error1.rpt", "Errors"}});
        makeTemplateList(folder.path(), "HX_RPTS", {{"%\\Hxdbf1.rpt", "History"}});
    }

    template <class T>
    static T* child(QWidget* window, const char* name) {
        // The check is an EXPECT because gtest's ASSERT macros need a function returning void, and
        // this one returns the widget.
        T* found = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void waitForList(frmAddCrystalTemplate& editor) {
        // Waits up to 60 seconds with the event loop running, until the list has a kind. The tests
        // call this after show() and before they read a field or press a button.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.list().kind().has_value(); }, 60000))
            << "the template list was never read";
    }
};

TEST_F(TemplateEditor, OpensOnTheListTheOpenerChose) {
    const struct {
        const char* text;
        const char* file;
        // An empty report type opens the summary list, so the second case expects its first row.
        const char* description;
    } cases[] = {{"History Reports", "%\\Hxdbf1.rpt", "History"}, {"", "%\\Summary1.rpt", "Standard"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        frmAddCrystalTemplate editor(shared, prompter);
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Add Crystal Reports Template"));
        editor.setReportType(QLatin1String(c.text));
        editor.show();
        waitForList(editor);
        EXPECT_EQ(child<QLineEdit>(&editor, "txtRptFile")->text(), QLatin1String(c.file));
        EXPECT_EQ(child<QLineEdit>(&editor, "txtRptDescription")->text(), QLatin1String(c.description));
        editor.close();
    }
}

TEST_F(TemplateEditor, EditsAreStoredWhenTheNavigatorMoves) {
    frmAddCrystalTemplate editor(shared, prompter);
    editor.setReportType(QStringLiteral("Summary Reports"));
    editor.show();
    waitForList(editor);
    auto* description = child<QLineEdit>(&editor, "txtRptDescription");
    // The old text has to be selected first, so that typing replaces "Standard" instead of being
    // added to it.
    description->selectAll();
    QTest::keyClicks(description, QStringLiteral("Standard layout"));
    // Next stores the edit and shows the second row in the same field. First then reads the first
    // row back, which shows that the edit was kept.
    child<QToolButton>(&editor, "cmdNext")->click();
    EXPECT_EQ(description->text(), QStringLiteral("Wide"));
    child<QToolButton>(&editor, "cmdFirst")->click();
    EXPECT_EQ(description->text(), QStringLiteral("Standard layout"));
    editor.close();
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(TemplateEditor, RemoveRefusesTheLastRow) {
    frmAddCrystalTemplate editor(shared, prompter);
    editor.setReportType(QStringLiteral("Error Reports"));
    editor.show();
    waitForList(editor);
    // The reply is queued before the click because the message is asked and answered while click()
    // runs.
    prompter.reply(dlg::UserReply::OK);
    child<QPushButton>(&editor, "cmdRemove")->click();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Only one report is left in the table!");
    EXPECT_TRUE(editor.isVisible());
    // A refused removal deletes nothing, so no table may be queued for compacting.
    EXPECT_TRUE(shared.TableToPack.empty());
    editor.close();
}

TEST_F(TemplateEditor, AMissingTemplateKeepsTheEditorOpen) {
    frmAddCrystalTemplate editor(shared, prompter);
    editor.setReportType(QStringLiteral("Summary Reports"));
    editor.show();
    waitForList(editor);
    child<QPushButton>(&editor, "cmdAdd")->click();
    // Add leaves the file field blank, so the typed keys make up the whole path that is compared
    // below.
    QTest::keyClicks(child<QLineEdit>(&editor, "txtRptFile"), QStringLiteral("%\\Gone.rpt"));
    prompter.reply(dlg::UserReply::OK);
    child<QPushButton>(&editor, "cmdDone")->click();
    EXPECT_TRUE(editor.isVisible());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "File Not Found!");
    // The typed path survives the refusal, so the user can correct it instead of entering it
    // again.
    EXPECT_EQ(child<QLineEdit>(&editor, "txtRptFile")->text(), QStringLiteral("%\\Gone.rpt"));

    // Once the file exists, the same row passes. No second reply is queued, since this Done should
    // ask nothing.
    std::ofstream(folder.path() / "Gone.rpt") << "x";
    child<QPushButton>(&editor, "cmdDone")->click();
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(TemplateEditor, RemovingARowClosesAndCompactsTheTable) {
    // The steps are registered before edit() is called, because edit() returns only after the
    // modal window has closed.
    ui::testing::whenModal<frmAddCrystalTemplate>([&](frmAddCrystalTemplate* editor) {
        waitForList(*editor);
        child<QToolButton>(editor, "cmdLast")->click();
        // Nothing here closes the window: a successful removal does that itself and lets edit()
        // return.
        child<QPushButton>(editor, "cmdRemove")->click();
    });
    frmAddCrystalTemplate::edit(QStringLiteral("Summary Reports"), shared, prompter);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(shared.TableToPack.empty()) << "emptied once the table is compacted";
    // Deleting a dBASE record only marks it, so the table file is opened directly to see that
    // compacting dropped the row. The navigator was on the last row, so Summary1 is the one left.
    const dbf::Table table = dbf::Table::open(folder.path() / "SUM_RPTS.dbf", dbf::Table::Mode::ReadOnly);
    ASSERT_EQ(table.recordCount(), 1u) << "the removed row is gone for good";
    EXPECT_EQ(std::get<std::string>(table.get(0, 0)), "%\\Summary1.rpt");
}

}  // namespace
}  // namespace qm::finishing
