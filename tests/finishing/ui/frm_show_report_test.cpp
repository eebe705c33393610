// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include "finishing/ui/frmShowReport.h"

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include "platform/ui/report_renderer.h"
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

#include "common/routines.h"
#include "finishing/report_fixtures.h"
#include "finishing/ui/pdf_pages.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/template_files.h"
#include "platform/ui/modal_helper.h"

namespace qm::finishing {
namespace {

// A fixed clock makes dated file names predictable: June 7, 2010 becomes the 100607 in the saved
// report's name.
const common::DateTime kToday = *common::DateTime::fromParts(2010, 6, 7, 10, 0);

using testing::pdfPageCount;

// Closes a modal window still open after a generous while, so a window that
// should have closed itself (or never opened) fails the test instead of
// hanging it.
class OpenTooLong {
public:
    // Must be created before the window is shown, since show() blocks; the timer then fires inside
    // the modal window's own event loop.
    explicit OpenTooLong(int milliseconds = 60000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* open = QApplication::activeModalWidget()) {
                // Set only when a modal window was really open. If the time runs out with none
                // open, it stays false, which is not counted as a failure.
                fired = true;
                open->close();
            }
        });
        timer_.start(milliseconds);
    }
    bool fired = false;

private:
    QTimer timer_;
};

// Builds a report window's surroundings in a temporary folder: two claims of two carriers, the
// installed templates, and a summary report as the default request. Tests change the output
// setting, the template or the data file before showing the window.
class ShowReportWindow : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    testing::Settings settings{folder.path()};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    report::ReportRegistry registry = report::ReportRegistry::standard();
    ReportWindowState state;
    std::string printed;  // the PDF the "printer" writes
    // Declared after the members it is built from, because members are initialized in declaration
    // order. The printer callback reads the output path when it is called, so SetUp can still fill
    // that path in afterwards.
    ReportWindowServices services{shared, settings.store(), prompter, registry, state,
                                  [this] {
                                      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                                      printer->setOutputFormat(QPrinter::PdfFormat);
                                      printer->setOutputFileName(QString::fromStdString(printed));
                                      return printer;
                                  },
                                  [] { return kToday; }};
    std::string data;

    void SetUp() override {
        shared.DataFolder = folder.path().string();
        data = common::EndingSlash(shared.DataFolder);
        printed = data + "printed.pdf";
        report::installTemplateFiles(folder.path(), registry);
        testing::addClaims(folder.path(), {
            {"MEDICARE", "1001", "DOE", "JOHN", "Q", "2010-06-01", "99213", 125.5},
            {"BLUE SHIELD", "2002", "ROE", "RICHARD", "", "2010-05-30", "99214", 100.0},
        });
        // The leading percent sign stands for the data folder; the preview test checks that the
        // full path replaces it.
        shared.ReportTemplate = "%\\Summary1.rpt";
        shared.ReportDataFile = data + "HIST_TMP.dbf";
        shared.ReportKind = kKindSummary;
    }
};

TEST_F(ShowReportWindow, PreviewShowsTheReportInsideTheWindow) {
    QtReportWindow window(services);
    bool seen = false;
    // Registered before show(), which does not return until the window closes. The flag proves
    // that the callback ran, since its checks would otherwise be skipped silently.
    ui::testing::whenModal<frmShowReport>([&](frmShowReport* shown) {
        seen = true;
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Zararudoru Ririvo Summary Report"));
        // A preview stays open until the user closes it, unlike print and save, where the window
        // closes by itself.
        EXPECT_FALSE(shown->closeTimerOn());
        auto* preview = shown->findChild<ui::ReportPageView*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_NE(shown->findChild<QWidget*>(QStringLiteral("RptGen")), nullptr);
        EXPECT_EQ(shown->output().previewPageCount(), 1);
        shown->resize(shown->width() + 40, shown->height() + 40);  // the resize step keeps it shown
        EXPECT_EQ(shown->output().previewPageCount(), 1);
        // Ends the modal loop, so that show() below can return.
        shown->close();
    });
    window.show();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shared.ReportTemplate, data + "Summary1.rpt") << "the resolved template is written back";
    EXPECT_EQ(state.engineResult, 0);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ShowReportWindow, PrintAndSaveCloseTheWindowByThemselves) {
    QtReportWindow window(services);
    {
        // The same window object serves both runs, so the output setting has to be read again on
        // each show(). Each block has its own guard, giving each run the full time limit.
        settings.text("SumOutput", "PRINT");
        OpenTooLong guard;
        window.show();
        EXPECT_FALSE(guard.fired);
        EXPECT_EQ(pdfPageCount(printed), 1);
    }
    {
        settings.text("SumOutput", "SAVE");
        OpenTooLong guard;
        window.show();
        EXPECT_FALSE(guard.fired);
    }
    const std::string saved = data + "Reports/ZUZ_Summary100607-0.rtf";
    const std::string rtf = fs::readFile(saved).value_or("");
    EXPECT_NE(rtf.find("DOE, JOHN Q"), std::string::npos);
    // Both claims from SetUp are counted, one for each carrier.
    EXPECT_NE(rtf.find("Total Claims: 2"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the saved report may be read
    // and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ShowReportWindow, AnUnknownTemplateShowsTheNotFoundMessageAndCloses) {
    // The file exists, but its contents match no installed template, and that too ends in the
    // not-found message.
    std::ofstream(folder.path() / "Custom.rpt") << "someone else's layout";
    shared.ReportTemplate = data + "Custom.rpt";
    prompter.reply(dlg::UserReply::OK);
    OpenTooLong guard;
    QtReportWindow(services).show();
    EXPECT_FALSE(guard.fired);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error Generating Report");
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins.
    EXPECT_EQ(prompter.calls()[0].text.rfind("The report file (*.rpt) you specified", 0), 0u);
    // The engine's result stays in the shared state after the window has gone, where a successful
    // preview leaves 0.
    EXPECT_EQ(state.engineResult, 20504);
}

TEST_F(ShowReportWindow, MismatchedDataUnloadsWithoutShowing) {
    testing::addErrors(folder.path(), testing::numberedErrors(1));
    // The data file is now an errors table while the template and report kind are still those of a
    // summary, so the fields do not match.
    shared.ReportDataFile = data + "Errors.dbf";
    prompter.reply(dlg::UserReply::OK);
    // A window that opened and stayed would be closed after one second and set the flag; show()
    // returning without that means no window was left waiting.
    OpenTooLong guard(1000);
    QtReportWindow(services).show();
    EXPECT_FALSE(guard.fired) << "the window never opens";
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error: Incorrect or outdated Report Format");
}

}  // namespace
}  // namespace qm::finishing
