// The history and purge windows offscreen over a real HISTORY table: the
// first fill on its own thread, a lookup, sorting, Clear Filters, the focus
// rule, the purge with its question, the report over TMPHXRPT, F1, closing
// the whole child window, and whole captions.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "finishing/ui/pdf_pages.h"
#include "fixture_tables.h"
#include "history/ui/frmHx.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/history_report_definitions.h"
#include "platform/report/report_fill.h"
#include "platform/ui/child_window.h"
#include "platform/ui/report_renderer.h"
#include "temp_folder.h"

namespace qm::history {
namespace {

using testsupport::TempFolder;

struct NoReportWindow : finishing::ReportWindow {
    void show() override { ++shown; }
    int shown = 0;
};
struct NoTextViewer : finishing::TextReportViewer {
    void preview(const std::string& f) override { previewed.push_back(f); }
    void print(const std::string&) override {}
    std::vector<std::string> previewed;
};

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeTableFromCsv(std::filesystem::path(QM_FIXTURES_DIR) / "history" / "HISTORY.csv", tmp_.path(),
                                      "HISTORY");
        shared_.DataFolder = tmp_.path().string();
        area_.resize(1200, 900);
    }
    HistoryServices services() {
        return {shared_, settings_, prompter_, &files_, &reportWindow_, &textViewer_, &help_};
    }

    template <class T>
    T* child(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    frmHx* openFilled() {
        frmHx* form = frmHx::open(&area_, services());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->model().rowCount() == 30 && !form->filling(); }, 60000))
            << "the first fill did not list the 30 history rows";
        return form;
    }
    // Lookup, and the fill it starts run to its end.
    void lookup(frmHx* form) {
        child<QPushButton>(form, "cmdLookup")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->filling(); }, 60000)) << "the lookup's fill did not end";
    }
    // Print this List with a current template: the rows TMPHXRPT then holds.
    std::int64_t printedRows(frmHx* form) {
        testsupport::writeBytes(tmp_.path() / "Hxdbf1.rpt", "template");
        const int shown = reportWindow_.shown;
        child<QPushButton>(form, "cmdPrintLookup")->click();
        EXPECT_EQ(reportWindow_.shown, shown + 1);
        return count("TMPHXRPT");
    }
    std::int64_t count(const char* table) {
        db::Database database(tmp_.path());
        return std::get<std::int64_t>(
            database.queryAll(std::string("SELECT COUNT(*) FROM ") + table).rows.at(0).at(0));
    }

    TempFolder tmp_;
    TempFolder regFolder_;
    reg::Store settings_{regFolder_.path() / "registry"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    NoReportWindow reportWindow_;
    NoTextViewer textViewer_;
    dlg::RecordingHelp help_;
    QMdiArea area_;
};

TEST_F(HistoryWindowTest, OpensOnceFillsAndNarrowsByALookup) {
    frmHx* form = openFilled();
    EXPECT_EQ(shared_.HelpTopicID, 9000);
    EXPECT_EQ(form->windowTitle(), "Claims Submission History");
    EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "TMPHXRPT.dbf"));  // opening writes no report table
    EXPECT_EQ(printedRows(form), 30);  // the report holds what the list shows
    EXPECT_EQ(frmHx::open(&area_, services()), form);
    EXPECT_EQ(area_.subWindowList().size(), 1);
    EXPECT_EQ(form->model().headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), "Claim File");

    // A refused lookup focuses the control and changes the caption only.
    auto* lblShowing = child<QLabel>(form, "lblShowing");
    prompter_.reply(dlg::UserReply::OK);
    child<QPushButton>(form, "cmdLookup")->click();
    EXPECT_EQ(prompter_.calls().back().title, kRefusalTitle);
    EXPECT_EQ(prompter_.calls().back().text, "Please select which kind of date you are searching for.");
    EXPECT_EQ(lblShowing->text(), "Showing Some Claims");
    EXPECT_EQ(form->model().rowCount(), 30);

    // Focusing the contains value chooses the contains kind.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(child<QLineEdit>(form, "txtContainsValue"), &focusIn);
    EXPECT_TRUE(child<QRadioButton>(form, "optContainsLookup")->isChecked());
    child<QComboBox>(form, "cboContainsField")->setEditText("Last Name");
    child<QLineEdit>(form, "txtContainsValue")->setText("smith");
    lookup(form);
    EXPECT_EQ(form->model().rowCount(), 18);
    EXPECT_EQ(printedRows(form), 18);

    // Add to Lookup lists the matches again.
    child<QRadioButton>(form, "optAdd")->setChecked(true);
    lookup(form);
    EXPECT_EQ(form->model().rowCount(), 36);
    EXPECT_EQ(printedRows(form), 36);

    // A Replace lookup without a match empties both list and report table.
    child<QRadioButton>(form, "optReplace")->setChecked(true);
    child<QLineEdit>(form, "txtContainsValue")->setText("nobody");
    prompter_.reply(dlg::UserReply::OK);
    lookup(form);
    EXPECT_EQ(prompter_.calls().back().text, kNoMatchText);
    EXPECT_EQ(form->model().rowCount(), 0);
    EXPECT_EQ(printedRows(form), 0);

    // Clear Filters empties the five fields and keeps the kind.
    child<QPushButton>(form, "cmdClearFilters")->click();
    EXPECT_TRUE(child<QComboBox>(form, "cboContainsField")->currentText().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(form, "txtContainsValue")->text().isEmpty());
    EXPECT_TRUE(child<QRadioButton>(form, "optContainsLookup")->isChecked());
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(HistoryWindowTest, HeaderClicksSortByText) {
    frmHx* form = openFilled();
    auto* header = form->list()->header();
    const auto cell = [&](int row, int column) {
        return form->model().data(form->model().index(row, column), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(cell(0, 0), "C0001");
    form->lstHx_ColumnClick(0);  // the list is sorted by Chart: a click on it flips the order
    EXPECT_EQ(cell(0, 0), "PCT%_1");
    form->lstHx_ColumnClick(7);
    EXPECT_EQ(child<QLabel>(form, "lblSortedBy")->text(), "Sorted by Charge");
    EXPECT_EQ(cell(0, 7), "100.00");  // 100 before 20: text order
    form->lstHx_ColumnClick(7);
    EXPECT_EQ(cell(0, 7), "40.00");
    EXPECT_TRUE(header->sectionsClickable());
}

TEST_F(HistoryWindowTest, EmptyHistoryTellsWhatTheFeatureIsFor) {
    TempFolder empty;
    testsupport::writeBytes(empty.path() / "h.csv", "CHARTNO:C:17,LNAME:C:20\n");
    testsupport::makeTableFromCsv(empty.path() / "h.csv", empty.path(), "HISTORY");
    shared_.DataFolder = empty.path().string();
    prompter_.reply(dlg::UserReply::OK);
    frmHx* form = frmHx::open(&area_, services());
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompter_.calls().size() == 1; }, 60000));
    EXPECT_EQ(prompter_.calls()[0].text, kEmptyHistoryText);
    EXPECT_EQ(form->model().rowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "TMPHXRPT.dbf"));
}

TEST_F(HistoryWindowTest, PurgeAsksThenDeletesAndCloses) {
    frmPurgeHx* purge = frmPurgeHx::open(&area_, services());
    EXPECT_EQ(shared_.HelpTopicID, 8000);
    QPointer<frmPurgeHx> alive(purge);
    child<QComboBox>(purge, "cboDateField")->setEditText("Date Sent");
    child<QComboBox>(purge, "cboDateSign")->setEditText("Before");
    child<QLineEdit>(purge, "txtDateValue")->setText("10/1/2009");

    prompter_.reply(dlg::UserReply::No);
    child<QPushButton>(purge, "cmdPurge")->click();
    EXPECT_EQ(prompter_.calls().back().text, "15 rows of the history table match. Do you want to delete them?");
    EXPECT_EQ(count("HISTORY"), 30);
    ASSERT_FALSE(alive.isNull());

    prompter_.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    child<QPushButton>(purge, "cmdPurge")->click();
    EXPECT_EQ(prompter_.calls().back().text, "All done purging information from this table!");
    EXPECT_EQ(count("HISTORY"), 15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull() && area_.subWindowList().isEmpty(); }, 60000))
        << "the purge window or its frame stayed open";
}

// A purge while the history window still fills: the list ends at the
// table as the purge left it, not at a mix of before and after.
TEST_F(HistoryWindowTest, APurgeDuringTheFillRefillsTheList) {
    frmHx* history = frmHx::open(&area_, services());
    history->tmrAddlstHx_Timer();  // the first fill, now rather than after its 100 ms
    ASSERT_TRUE(history->filling());
    frmPurgeHx* purge = frmPurgeHx::open(&area_, services());
    child<QComboBox>(purge, "cboDateField")->setEditText("Date Sent");
    child<QComboBox>(purge, "cboDateSign")->setEditText("Before");
    child<QLineEdit>(purge, "txtDateValue")->setText("10/1/2009");
    prompter_.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
    child<QPushButton>(purge, "cmdPurge")->click();
    EXPECT_EQ(count("HISTORY"), 15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !history->filling() && history->model().rowCount() == 15; }, 60000))
        << "the list holds " << history->model().rowCount() << " rows after the purge";
    EXPECT_EQ(history->model().rowCount(), 15);
}

// Done (and the purge's end, above) closes the whole child window: no empty
// frame stays, and opening again shows one window.
TEST_F(HistoryWindowTest, DoneClosesTheFrameToo) {
    const std::function<QWidget*()> opens[] = {
        [&] { return openFilled(); },
        [&] { return frmPurgeHx::open(&area_, services()); },
    };
    for (const auto& open : opens) {
        QWidget* form = open();
        SCOPED_TRACE(form->objectName().toStdString());
        child<QPushButton>(form, "cmdDone")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return area_.subWindowList().isEmpty(); }, 60000))
            << "an empty frame stayed in the area";
        open();
        EXPECT_EQ(area_.subWindowList().size(), 1);
        area_.closeAllSubWindows();
        ASSERT_TRUE(QTest::qWaitFor([&] { return area_.subWindowList().isEmpty(); }, 60000));
    }
}

// The fill runs on its own thread: while it reads, the progress bar shows,
// Lookup, Print and Export wait, and the window can be closed at once.
TEST_F(HistoryWindowTest, TheWindowStaysLiveWhileItFills) {
    frmHx* form = frmHx::open(&area_, services());
    QPointer<frmHx> alive(form);
    form->tmrAddlstHx_Timer();  // the first fill, now rather than after its 100 ms
    EXPECT_TRUE(form->filling());
    EXPECT_FALSE(child<QProgressBar>(form, "prbGettingData")->isHidden());
    for (const char* name : {"cmdLookup", "cmdPrintLookup", "cmdExport"})
        EXPECT_FALSE(child<QPushButton>(form, name)->isEnabled()) << name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->filling(); }, 60000)) << "the fill did not end";
    EXPECT_EQ(form->model().rowCount(), 30);
    EXPECT_TRUE(child<QProgressBar>(form, "prbGettingData")->isHidden());
    for (const char* name : {"cmdLookup", "cmdPrintLookup", "cmdExport"})
        EXPECT_TRUE(child<QPushButton>(form, name)->isEnabled()) << name;

    // Closed in the middle of a lookup: the fill is dropped, nothing is asked.
    child<QComboBox>(form, "cboContainsField")->setEditText("Last Name");
    child<QLineEdit>(form, "txtContainsValue")->setText("smith");
    child<QRadioButton>(form, "optContainsLookup")->setChecked(true);
    child<QPushButton>(form, "cmdLookup")->click();
    EXPECT_TRUE(form->filling());
    ui::frameOf(form)->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull() && area_.subWindowList().isEmpty(); }, 60000))
        << "the window did not close while it filled";
    EXPECT_TRUE(prompter_.calls().empty());
}

// F1 asks the help port for the page of HelpTopicID, in the mode's set.
TEST_F(HistoryWindowTest, F1ShowsTheWindowsHelpPage) {
    area_.show();
    QApplication::setActiveWindow(&area_);
    frmHx* form = openFilled();
    auto* field = child<QLineEdit>(form, "txtDateValue");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    frmPurgeHx* purge = frmPurgeHx::open(&area_, services());
    shared_.IsAltaPoint = true;
    auto* purgeField = child<QLineEdit>(purge, "txtContainsValue");
    purgeField->setFocus();
    QTest::keyClick(purgeField, Qt::Key_F1);
    ASSERT_EQ(help_.requests.size(), 2u);
    EXPECT_EQ(help_.requests[0].context, 9000);
    EXPECT_EQ(help_.requests[0].set, dlg::HelpSet::General);
    EXPECT_EQ(help_.requests[1].context, 8000);
    EXPECT_EQ(help_.requests[1].set, dlg::HelpSet::AltaPoint);
}

// The history report over TMPHXRPT: filled texts and a PDF.
TEST_F(HistoryWindowTest, HistoryReportFillsFromTheReportTable) {
    printedRows(openFilled());
    const report::FilledReport filled =
        report::fillReport(report::historyReport(), (tmp_.path() / "TMPHXRPT.dbf").string(), "", "10/5/2009");
    EXPECT_EQ(filled.title, "Zararudoru Ririvo History Report");
    EXPECT_EQ(filled.body.rowCount, 30u);
    ASSERT_EQ(filled.body.groups.size(), 3u);
    EXPECT_EQ(filled.body.groups[0].heading, "Carrier: AETNA");
    EXPECT_EQ(filled.body.groups[0].rows[0].cells[0], "C0003");
    EXPECT_EQ(filled.body.groups[0].rows[0].cells[2], "9/3/2009");
    const auto pdf = (tmp_.path() / "history.pdf").string();
    EXPECT_GE(ui::writeReportPdf(filled, QString::fromStdString(pdf)), 1);
    EXPECT_GE(finishing::testing::pdfPageCount(pdf), 1);
}

// Every caption shows whole at the default fonts.
TEST_F(HistoryWindowTest, CaptionsFit) {
    frmHx* form = openFilled();
    frmPurgeHx* purge = frmPurgeHx::open(&area_, services());
    for (QWidget* window : {static_cast<QWidget*>(form), static_cast<QWidget*>(purge)}) {
        for (auto* b : window->findChildren<QAbstractButton*>()) {
            const int need = QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&'));
            EXPECT_GE(b->width(), need) << b->objectName().toStdString() << " " << b->text().toStdString();
        }
        for (auto* l : window->findChildren<QLabel*>()) {
            if (l->wordWrap()) continue;
            EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text()))
                << l->text().toStdString();
        }
        for (auto* g : window->findChildren<QGroupBox*>())
            EXPECT_GE(g->width(), QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16) << g->title().toStdString();
    }
}

}  // namespace
}  // namespace qm::history
