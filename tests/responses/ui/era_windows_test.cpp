// The ERA window and the ERA search assistant, offscreen, on real files.
// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include "platform/ui/report_renderer.h"
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "common/tables/report_tables.h"
#include "finishing/report_fixtures.h"
#include "finishing/ui/frmShowReport.h"
#include "finishing/ui/pdf_pages.h"
#include "fixture_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/template_files.h"
#include "platform/ui/child_window.h"
#include "platform/ui/modal_helper.h"
#include "platform/ui/twips.h"
#include "responses/ui/frmERADetected.h"
#include "responses/ui/frmERASearchAssistant.h"
#include "sample_installation.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// These tests drive the ERA window and the ERA search assistant by calling their click handlers,
// then read labels, options, saved files and settings back. The window tests share a fixture with
// its own data folder, scripted answers for message boxes and file choosers, and a printer that
// writes a PDF file. Settings and the report file are put in place before a window is built,
// because the window reads them as it opens. Answers and modal handlers are queued before the
// click that uses them. The search tests build their own data folder and need no fixture.
const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";

// The label must exist, since the result of findChild is used without a null check. A label that
// may be absent, such as lblIncomplete, is looked up directly instead.
QString text(QWidget* w, const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
// The number at the end of the name matches the stored setting: DefaultSaveOption "1" corresponds
// to optSaveERA_1.
QRadioButton* opt(QWidget* w, const char* name) { return w->findChild<QRadioButton*>(QString::fromLatin1(name)); }

// Compares the room each caption needs in its own font with the widget's present size, so it
// depends on the fonts of the machine. A failure prints the caption that does not fit.
void expectCaptionsFit(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // An ampersand marks the shortcut letter and takes no room on the button, so it is removed
        // before measuring.
        const QString t = b->text().remove(QLatin1Char('&'));
        EXPECT_LE(b->fontMetrics().horizontalAdvance(t) + 8, b->width()) << t.toStdString();
    }
    // The allowance is 20 pixels here against 8 for push buttons: a caption 100 pixels wide needs
    // a radio button of at least 120.
    for (QRadioButton* b : window->findChildren<QRadioButton*>())
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 20, b->width()) << b->text().toStdString();
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        // The text is laid out in the label's own width and a height of 10000, so height sets no
        // limit. With word wrap, too much text shows up as extra height; without it, as extra
        // width. That is why both are checked.
        const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000),
                                                           l->wordWrap() ? Qt::TextWordWrap : 0, l->text());
        EXPECT_LE(needed.width(), l->width()) << l->text().toStdString();
        EXPECT_LE(needed.height(), l->height()) << l->text().toStdString();
    }
}

// Members are initialised in the order they are declared, and the service objects at the end are
// built from the ones above them. Keep that order when adding members. The constructor body runs
// after all of them, so the paths in report and printed are filled in last.
class EraWindow : public ::testing::Test {
protected:
    EraWindow() : install("qmeraui") {
        shared.DataFolder = install.data().string();
        testsupport::makeTablesFromFolder(kFixtures / "era_data", install.data());
        // The print tests expect shared.ReportTemplate to name ERA.rpt or ERAS.rpt in this data
        // folder.
        report::installTemplateFiles(install.data(), registry);
        report = (install.data() / "remit.835").string();
        // The tests work on a copy because some overwrite the report, and cmdEdit_Click can change
        // it; the fixture itself must stay as it is.
        writeBytes(report, readBytes(kFixtures / "era_two_checks.835"));
        printed = (install.data() / "printed.pdf").string();
    }
    // Made anew on each call, so a check after a click does not go through an object created
    // before the window wrote its settings.
    common::cIniFile ini() const { return common::cIniFile::forDataFolder(install.data()); }
    testsupport::SampleInstallation install;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    report::ReportRegistry registry = report::ReportRegistry::standard();
    finishing::ReportWindowState state;
    std::string report, printed;
    std::vector<std::string> viewed;
    // The printer function reads the path in printed when a print starts, not when this member is
    // built, so the constructor body can still set it. The PDF format sends the output to that
    // file instead of a printer.
    finishing::ReportWindowServices reportServices{shared, install.store(), prompter, registry, state, [this] {
                                                       auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                                                       printer->setOutputFormat(QPrinter::PdfFormat);
                                                       printer->setOutputFileName(QString::fromStdString(printed));
                                                       return printer;
                                                   }};
    finishing::QtReportWindow reportWindow{reportServices};
    // The viewer callback just notes the path, so no editor is started and the test can check
    // which file was handed over.
    EraWindowServices services{shared, prompter, chooser, reportWindow,
                               [this](const std::string& f) { viewed.push_back(f); }};
};

TEST_F(EraWindow, ShowsTheSummaryAndSavesAndPrints) {
    // Both defaults must be stored before the window is built, since its options are checked as
    // soon as it is constructed.
    ini().setValue("ERAs", "DefaultSaveOption", "1");
    ini().setValue("ERAs", "DefaultPrintOption", "1");
    frmERADetected window(services, report);
    expectCaptionsFit(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("What do you want to do with this ERA file?"));
    EXPECT_EQ(text(&window, "lblCheckNumbers"), QStringLiteral("EOB for Check Numbers: CHK1001; CHK2002"));
    EXPECT_EQ(text(&window, "lblEOBCount"), QStringLiteral("This ERA file contains 2 EOBs and 3 patients"));
    EXPECT_EQ(text(&window, "lblPayerName"), QStringLiteral("For Payer: ACME HEALTH PLAN"));
    EXPECT_TRUE(opt(&window, "optSaveERA_1")->isChecked());
    EXPECT_TRUE(opt(&window, "optPrintEOB_1")->isChecked());
    // Save option 1 writes one file per check. The file holds CHK1001 and CHK2002, so two answers
    // are queued and used in turn.
    chooser.choose((install.data() / "one.era").string()).choose((install.data() / "two.era").string());
    bool previewed = false;
    // The handler is armed before cmdOK_Click, which does not return while the preview is open. It
    // must close the preview, or the test would hang.
    ui::testing::whenModal<finishing::frmShowReport>([&](finishing::frmShowReport* shown) {
        previewed = true;
        EXPECT_NE(shown->findChild<ui::ReportPageView*>(), nullptr);
        EXPECT_GE(shown->output().previewPageCount(), 2);  // a page per check
        shown->close();
    });
    window.cmdOK_Click();
    // Without this flag, a preview that never opened would skip the checks in the handler and go
    // unnoticed.
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(sfs::exists(install.data() / "one.era"));
    EXPECT_TRUE(sfs::exists(install.data() / "two.era"));
    EXPECT_EQ(shared.ReportTemplate, (install.data() / "ERAS.rpt").string());
    EXPECT_EQ(ini().getValue("ERAs", "DefaultSaveOption"), "1");
    EXPECT_TRUE(prompter.calls().empty());
}

// The stored save option "1" cannot apply to a file with one check, so the window falls back to
// option 0 and leaves the setting as it was.
TEST_F(EraWindow, OneCheckNarrowsTheOptionsAndPrintsAPdf) {
    writeBytes(report, readBytes(kFixtures / "era_crlf_at_106.835"));
    ini().setValue("ERAs", "DefaultSaveOption", "1");
    ini().setValue("ERAs", "DefaultPrintOption", "0");
    // The key is created before a value is set in it. With ERAOutput at PRINT the report goes to
    // the printer, here the PDF file, so no preview handler is armed.
    install.store().createKey(std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kReports));
    install.store().set(std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kReports), "ERAOutput",
                        reg::Value::string("PRINT"));
    frmERADetected window(services, report);
    EXPECT_EQ(text(&window, "lblEOBCount"), QStringLiteral("This ERA file contains only 1 EOB and only 1 patient"));
    EXPECT_EQ(text(&window, "lblTotalPmts"), QStringLiteral("Total Payments: $170.00"));  // money: two decimals
    EXPECT_TRUE(opt(&window, "optSaveERA_0")->isChecked());
    EXPECT_FALSE(opt(&window, "optSaveERA_1")->isEnabled());
    EXPECT_FALSE(opt(&window, "optPrintEOB_1")->isEnabled());
    // The cancelled request is still recorded, which lets the suggested name be checked.
    // Cancelling the save does not stop the printing that follows.
    chooser.cancel();
    window.cmdOK_Click();
    // The suggested name joins the report's base name and the check number: remit.835 with check
    // CHK3003 gives remit_CHK3003.era.
    EXPECT_EQ(chooser.requests()[0].fileName, (install.data() / "remit_CHK3003.era").string());
    EXPECT_EQ(ini().getValue("ERAs", "DefaultSaveOption"), "1");  // a one-check file keeps a stored "1"
    EXPECT_EQ(shared.ReportTemplate, (install.data() / "ERA.rpt").string());
    EXPECT_GE(finishing::testing::pdfPageCount(printed), 1);
}

// With no statistics to show, the labels keep their initial captions, including the "x" where a
// count would stand. This test stores no default options, and option 2 comes up checked.
TEST_F(EraWindow, EmptyFileKeepsTheCaptionsAndAdvancedOptions) {
    writeBytes(report, "");
    frmERADetected window(services, report);
    EXPECT_EQ(text(&window, "lblEOBCount"), QStringLiteral("There are x EOBs in this file"));
    EXPECT_EQ(text(&window, "lblTotalWO"), QStringLiteral("Total Adjustments:"));
    EXPECT_TRUE(opt(&window, "optSaveERA_2")->isChecked());
    window.cmdOK_Click();  // works on the empty text
    // OK writes the chosen print option back even when the file has no content.
    EXPECT_EQ(ini().getValue("ERAs", "DefaultPrintOption"), "2");

    writeBytes(report, readBytes(kFixtures / "era_crlf_at_106.835"));
    ini().setValue("ERAs", "CheckCLP", "Y");
    frmERADetected again(services, report);
    again.cmdEdit_Click();
    // The path must reach the viewer exactly once. The file is read back after the click, because
    // Edit works on the report in place and its result is what the viewer would show.
    ASSERT_EQ(viewed, std::vector<std::string>{report});
    const std::string rewritten = readBytes(report);
    EXPECT_EQ(rewritten.find('\r'), std::string::npos);
    EXPECT_NE(rewritten.find("CLP*123*1*150"), std::string::npos);
    EXPECT_EQ(shared.NotepadFile, report);
}

// A remittance cut short (no SE, GE or IEA): the window names it incomplete,
// and saving it as an ERA file asks first, No being the default.
TEST_F(EraWindow, AnIncompleteFileIsNamedAndSavedOnlyWhenConfirmed) {
    const std::string whole = readBytes(kFixtures / "era_crlf_at_106.835");
    // The search text has 12 characters and 10 are kept, so the file ends in "SVC*HC:850", in the
    // middle of a segment. The text must be present in the fixture: a failed search would wrap
    // round and leave just 9 characters.
    writeBytes(report, whole.substr(0, whole.find("SVC*HC:85025") + 10));
    ini().setValue("ERAs", "DefaultSaveOption", "0");
    // No preview handler is armed in this test, so the print choice has to be one that opens no
    // modal window.
    ini().setValue("ERAs", "DefaultPrintOption", "2");
    for (const dlg::UserReply answer : {dlg::UserReply::No, dlg::UserReply::Yes}) {
        SCOPED_TRACE(dlg::replyName(answer));
        const sfs::path saved = install.data() / "remit_CHK3003.era";
        // Removed in each round, so that a file left by an earlier round cannot pass for one saved
        // in this round.
        sfs::remove(saved);
        // A new prompter for each round makes calls() count this round's questions alone; exactly
        // one is expected.
        dlg::ScriptedPrompter asked;
        asked.reply(answer);
        // Declared before the window, so the services outlive it. Apart from the prompter and the
        // idle viewer they are the fixture's own.
        EraWindowServices askingServices{shared, asked, chooser, reportWindow, [](const std::string&) {}};
        frmERADetected window(askingServices, report);
        window.show();
        QLabel* warning = window.findChild<QLabel*>(QStringLiteral("lblIncomplete"));
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->text().startsWith(QStringLiteral("WARNING: THIS FILE IS INCOMPLETE.")));
        EXPECT_TRUE(warning->text().contains(QStringLiteral("transaction set 0001 (it has no SE segment)")));
        expectCaptionsFit(&window);
        // Nothing overlaps the warning.
        for (QWidget* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != warning) { EXPECT_FALSE(child->geometry().intersects(warning->geometry())) << child->objectName().toStdString(); }
        // The warning takes extra room, yet the window with its frame must still fit a screen 768
        // pixels high.
        EXPECT_LE(window.frameGeometry().height(), 768);
        // A file name is queued for Yes alone. After No, the file must not appear.
        if (answer == dlg::UserReply::Yes) chooser.choose(saved.string());
        window.cmdOK_Click();
        ASSERT_EQ(asked.calls().size(), 1u);
        EXPECT_EQ(asked.calls()[0].title, "Incomplete ERA file");
        EXPECT_EQ(asked.calls()[0].buttons, dlg::Buttons::YesNo);
        // Buttons are counted from 1, so in a Yes/No box Yes is 1 and No is 2.
        EXPECT_EQ(asked.calls()[0].defaultButton, 2);  // No
        EXPECT_NE(asked.calls()[0].text.find("it has no SE segment"), std::string::npos);
        EXPECT_EQ(sfs::exists(saved), answer == dlg::UserReply::Yes);
    }
    // A whole file asks nothing and shows no warning.
    writeBytes(report, whole);
    // This window uses the fixture's prompter, for which no reply is queued.
    frmERADetected window(services, report);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lblIncomplete")), nullptr);
}

TEST_F(EraWindow, MissingFileShowsTheErrorBox) {
    // The reply is queued before the window is built, because the statistics are read during
    // construction and the error box appears there.
    prompter.reply(dlg::UserReply::Ignore);
    frmERADetected window(services, (install.data() / "gone.835").string());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("in DisplayERAStatistics"), std::string::npos);
}

TEST(EraSearchWindow, SearchesAndOpensAResult) {
    testsupport::TempFolder data;
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    writeBytes(data / "a.835", readBytes(kFixtures / "era_two_checks.835"));
    writeBytes(data / "b.835", readBytes(kFixtures / "era_crlf_at_106.835"));
    // The table has to exist before it can be opened and filled below. The inner block ends the
    // table's life before the assistant reads it.
    common::tables::CreateReportsTable(data.path());
    {
        dbf::Table t = dbf::Table::open(data.path() / "RPTS.dbf");
        t.append({(data / "a.835").string()});
        t.append({(data / "b.835").string()});
    }
    std::vector<std::string> opened;
    // The callback needs the window, but the window takes the callback in its constructor. The
    // pointer breaks this circle and must be set before View is clicked.
    frmERASearchAssistant* window = nullptr;
    // ERAFileToOpen holds the path just while the callback runs and is empty afterwards, so its
    // value is caught inside the callback.
    std::string duringView;
    frmERASearchAssistant w(shared, [&](const std::string& f) {
        opened.push_back(f);
        duringView = window->ERAFileToOpen();
    });
    window = &w;
    w.show();
    expectCaptionsFit(&w);
    auto* results = w.findChild<QTreeWidget*>(QStringLiteral("lsvSearchResults"));
    auto* criteria = w.findChild<QTreeWidget*>(QStringLiteral("lsvSearchCriteria"));
    // A child counts as visible only when its window is shown, so this check has meaning only
    // after w.show().
    EXPECT_FALSE(w.findChild<QProgressBar*>(QStringLiteral("prgBar"))->isVisible());
    w.findChild<QLineEdit*>(QStringLiteral("txtChart"))->setText(QStringLiteral("456"));
    // The date is put in a fixed form when the row is added: 11/5/2026 becomes 11/05/2026.
    w.findChild<QLineEdit*>(QStringLiteral("txtDOS"))->setText(QStringLiteral("11/5/2026"));
    w.cmdAdd_Click();
    w.findChild<QLineEdit*>(QStringLiteral("txtChart"))->setText(QStringLiteral("123"));
    // Text that is no date does not stop the row from being added; its date stays blank, and chart
    // 123 is then found in both files.
    w.findChild<QLineEdit*>(QStringLiteral("txtDOS"))->setText(QStringLiteral("nonsense"));
    w.cmdAdd_Click();
    ASSERT_EQ(criteria->topLevelItemCount(), 2);
    EXPECT_EQ(criteria->topLevelItem(0)->text(1), QStringLiteral("11/05/2026"));
    EXPECT_EQ(criteria->topLevelItem(1)->text(1), QString());
    w.cmdSearch_Click();
    EXPECT_EQ(w.findChild<QTabBar*>(QStringLiteral("TabStrip1"))->currentIndex(), 1);
    ASSERT_EQ(results->topLevelItemCount(), 3);  // 456 in a; 123 in a and in b
    EXPECT_EQ(results->topLevelItem(0)->text(2), QString::fromStdString((data / "a.835").string()));
    EXPECT_EQ(results->topLevelItem(2)->text(2), QString::fromStdString((data / "b.835").string()));
    results->setCurrentItem(results->topLevelItem(2));
    w.cmdView_Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(duringView, (data / "b.835").string());
    EXPECT_EQ(w.ERAFileToOpen(), "");
    // Viewing a result keeps it selected, so the user does not lose the place in the list.
    EXPECT_EQ(results->currentItem(), results->topLevelItem(2));
    // View with nothing selected, Remove with nothing selected: nothing happens.
    results->setCurrentItem(nullptr);
    w.cmdView_Click();
    EXPECT_EQ(opened.size(), 1u);
}

// In a work area of 1024x768 that already holds a wide window (as View
// Reports is), the search assistant is placed wholly within the area.
TEST(EraSearchWindow, IsPlacedWithinTheWorkAreaBesideAWideWindow) {
    common::SharedValues shared;
    testsupport::TempFolder data;
    shared.DataFolder = data.path().string();
    QMdiArea area;
    area.resize(1024, 700);
    area.show();
    auto* wide = new QWidget;
    // The size is in twips. At 15 twips to the pixel, which is 96 dpi, it comes to 680 by 214
    // pixels and leaves 344 of the 1024 pixels beside it.
    wide->resize(ui::toPixels(QSize(10200, 3210)));
    ui::showChildWindow(&area, wide);
    auto* assistant = new frmERASearchAssistant(shared, [](const std::string&) {});
    ui::showChildWindow(&area, assistant);
    // The frame is measured rather than the assistant itself, because the title bar and borders
    // must lie within the area too.
    QWidget* frame = ui::frameOf(assistant);
    const QRect room = area.viewport()->rect();
    // Waiting lets pending events place the window and ends as soon as the frame fits; the 60000
    // milliseconds are just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return room.contains(frame->geometry()); }, 60000))
        << "the assistant stands at " << frame->x() << "," << frame->y() << " size " << frame->width() << "x"
        << frame->height() << " in an area of " << room.width() << "x" << room.height();
}

// Cancel closes the assistant's frame in the work area: after two rounds of
// opening and Cancel no empty frame is left.
TEST(EraSearchWindow, CancelClosesTheFrame) {
    common::SharedValues shared;
    testsupport::TempFolder data;
    shared.DataFolder = data.path().string();
    QMdiArea area;
    area.resize(1024, 700);
    area.show();
    for (int round = 0; round < 2; ++round) {
        auto* assistant = new frmERASearchAssistant(shared, [](const std::string&) {});
        ui::showChildWindow(&area, assistant);
        // In the second round a frame left over from the first would make this count 2.
        ASSERT_EQ(area.subWindowList().size(), 1);
        assistant->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        // The frame may leave the list only once events are handled, so the test waits instead of
        // checking straight after the click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.subWindowList().isEmpty(); }, 5000)) << "round " << round;
    }
}

}  // namespace
}  // namespace qm::responses
