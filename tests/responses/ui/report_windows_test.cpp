// The report list window, the claim-file unwrap window and the 997 detail
// report window, offscreen, on real tables and files.
// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include "platform/ui/report_renderer.h"
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "finishing/report_fixtures.h"
#include "finishing/ui/frmShowReport.h"
#include "finishing/ui/pdf_pages.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/template_files.h"
#include "platform/ui/modal_helper.h"
#include "responses/ui/frm997Progress.h"
#include "responses/ui/frmReadClaimFile.h"
#include "responses/ui/frmReports.h"
#include "report_hand_overs.h"
#include "sample_installation.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// These tests build each window directly on sample files, call its slots as a click would, and
// then read the window's state, the recorded hand-overs and the prompter's calls. Message boxes
// and file choices are scripted, so the answers have to be queued before the step that asks for
// them. Two fixtures prepare a data folder each, one for the report list and one for the detail
// report, while the claim-file window needs just a temporary folder. The caption check serves all
// three windows and measures with the size and font in force when it is called.
const fs::path kFixtures = fs::path(QM_FIXTURES_DIR);

using testsupport::RecordingHandOvers;

// Every caption of the window's buttons, labels and combo boxes shows whole
// at the font in use.
void expectCaptionsFit(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // The ampersand marks a shortcut key and is not drawn, so it must not count in the width.
        // The 8 extra pixels are room for the frame: a caption 60 wide needs a button of at least
        // 68.
        const QString text = b->text().remove(QLatin1Char('&'));
        EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + 8, b->width()) << text.toStdString();
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        // The rectangle has the label's real width but ample height, so wrapped text can grow
        // downwards and its height shows whether the lines fit. Without word wrap a caption that
        // is too long shows up as excess width instead.
        const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000),
                                                           l->wordWrap() ? Qt::TextWordWrap : 0, l->text());
        EXPECT_LE(needed.width(), l->width()) << l->text().toStdString();
        EXPECT_LE(needed.height(), l->height()) << l->text().toStdString();
    }
    for (QComboBox* c : window->findChildren<QComboBox*>()) {
        // Each entry is measured, not just the current one, since a longer entry would be cut off
        // once chosen. With 24 pixels kept beside the text, an entry 100 wide needs a box of 124.
        for (int i = 0; i < c->count(); ++i)
            EXPECT_LE(c->fontMetrics().horizontalAdvance(c->itemText(i)) + 24, c->width()) << c->itemText(i).toStdString();
    }
    for (QTreeWidget* t : window->findChildren<QTreeWidget*>()) {
        for (int i = 0; i < t->columnCount(); ++i) {
            // A hidden column has width zero, so its header could never pass the comparison below.
            if (t->isColumnHidden(i)) continue;
            const QString header = t->headerItem()->text(i);
            EXPECT_LE(t->header()->fontMetrics().horizontalAdvance(header), t->columnWidth(i)) << header.toStdString();
        }
    }
}

// Gives the list two sources: two files waiting in downloads, and one report already registered
// and viewed. A new window therefore starts with two unread rows, and the third shows after a
// change of display.
class ReportListWindow : public ::testing::Test {
protected:
    ReportListWindow() : install("qmlist") {
        shared.DataFolder = install.data().string();
        fs::create_directories(install.data() / "downloads");
        writeBytes(install.data() / "downloads" / "ack.997", readBytes(kFixtures / "responses" / "ack_errors.997"));
        writeBytes(install.data() / "downloads" / "note.txt", "zebra note");
        fs::create_directories(install.data() / "Reports");
        writeBytes(install.data() / "Reports" / "old.txt", "an old report");
        AddReportByHand(install.data(), install.data() / "Reports" / "old.txt");
        // There is no WHERE, so this marks whatever RPTS holds at this moment. It has to run
        // before a window opens, because the two downloads become rows then and must stay unread.
        db::Database(install.data()).exec("UPDATE RPTS SET VIEWED = '991231'");
    }
    std::vector<std::string> names(const frmReports& window) {
        std::vector<std::string> out;
        for (const ReportListRow& row : window.state().rows) out.push_back(row.reportFile);
        return out;
    }
    testsupport::SampleInstallation install;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    RecordingHandOvers handOvers;
};

TEST_F(ReportListWindow, ListsUnreadAfterThePickUpSearchesSortsAndMarks) {
    frmReports window(shared, install.store(), prompter, chooser, handOvers);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("View Reports"));
    EXPECT_EQ(shared.HelpTopicID, 10000);
    EXPECT_EQ(names(window), (std::vector<std::string>{"ack.997", "note.txt"}));
    EXPECT_EQ(window.list()->topLevelItemCount(), 2);
    // The pick-up takes the files out of the folder instead of just listing them.
    EXPECT_TRUE(fs::is_empty(install.data() / "downloads"));
    expectCaptionsFit(&window);

    auto* display = window.findChild<QComboBox*>(QStringLiteral("cboDisplay"));
    // Index 1 shows read and unread reports together. The slot is called by hand, so the test does
    // not depend on the index change to reload the list.
    display->setCurrentIndex(1);
    window.cboDisplay_Click();
    ASSERT_EQ(window.state().rows.size(), 3u);
    EXPECT_EQ(window.state().rows[0].viewed, "12/31/99");

    // The word stands in the text of note.txt and not in its name, and in lower case: the search
    // reads file contents and ignores case.
    window.findChild<QLineEdit*>(QStringLiteral("txtSearchWithin"))->setText(QStringLiteral("ZEBRA"));
    window.cmdSearch_Click();
    EXPECT_EQ(names(window), std::vector<std::string>{"note.txt"});

    // Reloading ends the search. Without it the sorts below would have a single row to work on.
    window.cboDisplay_Click();
    window.lsvReports_ColumnClick(1);  // ascending by name
    EXPECT_EQ(names(window), (std::vector<std::string>{"ack.997", "note.txt", "old.txt"}));
    window.lsvReports_ColumnClick(1);  // every click reverses
    EXPECT_EQ(names(window), (std::vector<std::string>{"old.txt", "note.txt", "ack.997"}));
    window.lsvReports_ColumnClick(2);  // Viewed by its hidden key, ascending again: unread first
    // Both unread rows have the same key and keep the order of the descending name sort before it,
    // note.txt ahead of ack.997.
    EXPECT_EQ(names(window), (std::vector<std::string>{"note.txt", "ack.997", "old.txt"}));

    // Marking works on the selected rows, so a selection left over from earlier could mark more
    // than note.txt.
    window.list()->clearSelection();
    window.list()->topLevelItem(0)->setSelected(true);  // note.txt
    window.cmdMark_Click();
    display->setCurrentIndex(0);
    window.cboDisplay_Click();
    EXPECT_EQ(names(window), std::vector<std::string>{"ack.997"});

    // View: the 997 opens in the notepad and is marked read.
    window.list()->topLevelItem(0)->setSelected(true);
    window.cmdView_Click();
    EXPECT_EQ(handOvers.notepad.size(), 1u);
    // The display is still at unread, and ack.997 was the last unread report, so reloading must
    // leave the list empty.
    window.cboDisplay_Click();
    EXPECT_TRUE(window.state().rows.empty());
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ReportListWindow, UnloadDeletesTheTemporaryFiles) {
    auto* window = new frmReports(shared, install.store(), prompter, chooser, handOvers);
    writeBytes(install.data() / "temp1.txt", "t");
    // The path is added after the window was built, so the window has to read the shared list when
    // it goes, not when it opens.
    shared.TempFileList.push_back((install.data() / "temp1.txt").string());
    window->close();
    delete window;
    EXPECT_FALSE(fs::exists(install.data() / "temp1.txt"));
}

TEST(ReadClaimFileWindow, ShowsTheUnwrappedCopy) {
    testsupport::TempFolder folder;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    RecordingHandOvers handOvers;
    frmReadClaimFile window(chooser, handOvers, prompter);
    window.show();
    expectCaptionsFit(&window);
    window.cmdShow_Click();  // empty: nothing
    EXPECT_TRUE(handOvers.notepad.empty());
    writeBytes(folder.path() / "claims.txt", "ISA*1~IEA*2~");
    // The answer is queued first, because the browse step asks the chooser for it at once.
    chooser.choose((folder.path() / "claims.txt").string());
    window.cmdBrowse_Click();
    window.cmdShow_Click();
    ASSERT_EQ(handOvers.notepad.size(), 1u);
    // Each segment keeps its terminator and gets a line of its own, and an empty line ends the
    // text.
    EXPECT_EQ(readBytes(handOvers.notepad[0]), "ISA*1~\r\nIEA*2~\r\n\r\n");
}

class DetailReportWindow : public ::testing::Test {
protected:
    DetailReportWindow() : install("qm997ui") {
        shared.DataFolder = install.data().string();
        fs::copy_file(kFixtures / "responses" / "data" / "997CODES", install.data() / "997CODES");
        writeBytes(install.data() / "ClaimFiles" / "1.txt", readBytes(kFixtures / "claims" / "prof_small.837"));
        writeBytes(install.data() / "ack.997", readBytes(kFixtures / "responses" / "ack_errors.997"));
        // The registry is declared further down but is ready here, because members are initialised
        // before the constructor's body runs.
        report::installTemplateFiles(install.data(), registry);
        // The printer function reads this path when it is called, not when services is built, so
        // setting it here is early enough.
        printed = (install.data() / "printed.pdf").string();
    }
    testsupport::SampleInstallation install;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    report::ReportRegistry registry = report::ReportRegistry::standard();
    finishing::ReportWindowState state;
    std::string printed;
    // This takes the store, registry and state declared above it, so it must stay below them. Its
    // last entry makes a new printer on each call that writes a PDF file, so no real printer is
    // needed.
    finishing::ReportWindowServices services{shared, install.store(), prompter, registry, state, [this] {
                                                 auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                                                 printer->setOutputFormat(QPrinter::PdfFormat);
                                                 printer->setOutputFileName(QString::fromStdString(printed));
                                                 return printer;
                                             }};
};

TEST_F(DetailReportWindow, BuildsTheReportAndShowsItInThePreview) {
    finishing::QtReportWindow reportWindow(services);
    frm997Progress window(shared, prompter, reportWindow, (install.data() / "ack.997").string());
    expectCaptionsFit(&window);
    // The checks on the preview sit inside the callback and would be skipped silently if no
    // preview opened; this flag makes that a failure.
    bool previewed = false;
    // The callback must be registered before exec, which does not return while the preview is
    // open. Closing the preview in it lets the test go on.
    ui::testing::whenModal<finishing::frmShowReport>([&](finishing::frmShowReport* shown) {
        previewed = true;
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("997 Acknowledgement Detail Report"));
        EXPECT_NE(shown->findChild<ui::ReportPageView*>(), nullptr);
        EXPECT_GE(shown->output().previewPageCount(), 1);
        shown->close();
    });
    window.exec();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(window.outcome(), AckReportOutcome::Ready);
    EXPECT_EQ(shared.ReportKind, "997");
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(DetailReportWindow, PrintsTheReportAsPdf) {
    finishing::testing::Settings settings(install.root() / "pdf");
    (void)settings;
    install.store().createKey(std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kReports));
    // The value sends the report to the printer function instead of the preview, so it has to be
    // stored before the window runs.
    install.store().set(std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kReports), "997Output",
                        reg::Value::string("PRINT"));
    finishing::QtReportWindow reportWindow(services);
    frm997Progress window(shared, prompter, reportWindow, (install.data() / "ack.997").string());
    window.exec();
    EXPECT_EQ(window.outcome(), AckReportOutcome::Ready);
    EXPECT_GE(finishing::testing::pdfPageCount(printed), 1);
}

TEST_F(DetailReportWindow, AMissingClaimFileShowsTheMessageInstead) {
    fs::remove(install.data() / "ClaimFiles" / "1.txt");
    // The missing claim file leads to one message, and its answer must be waiting when exec
    // reaches it.
    prompter.reply(dlg::UserReply::OK);
    finishing::QtReportWindow reportWindow(services);
    frm997Progress window(shared, prompter, reportWindow, (install.data() / "ack.997").string());
    window.exec();
    EXPECT_EQ(window.outcome(), AckReportOutcome::ClaimFileMissing);
    EXPECT_EQ(prompter.calls().size(), 1u);
}

}  // namespace
}  // namespace qm::responses
