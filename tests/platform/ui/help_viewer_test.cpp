#include "platform/ui/help_viewer.h"

#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/qt_file_chooser.h"
#include "support/temp_folder.h"

namespace qm::ui {
namespace {

TEST(HelpViewer, ShowsTheSetsPageOrSaysThereIsNone) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "altapoint");
    testsupport::writeBytes(folder / "altapoint/11000.html", "<html><body>AltaPoint setup page</body></html>");
    dlg::ScriptedPrompter prompter;
    HelpViewer viewer(folder.path(), prompter);
    viewer.showHelp(11000, dlg::HelpSet::AltaPoint);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(viewer.window()->findChild<QTextBrowser*>("txtHelpPage")->toPlainText().contains("AltaPoint setup page"));
    EXPECT_TRUE(prompter.calls().empty());

    prompter.reply(dlg::UserReply::OK);
    viewer.showHelp(11000, dlg::HelpSet::General);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, dlg::missingHelpText(11000));
}

TEST(HelpViewer, FindsPagesWhateverTheirCaseFollowsLinksAndFallsBackToTheContents) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "general");
    testsupport::writeBytes(folder / "general/4000.HTML",
                            "<html><body><p>New files page</p><p><a href=\"6000.html\">Interrupted</a></p></body></html>");
    testsupport::writeBytes(folder / "general/6000.Html", "<html><body>Interrupted files page</body></html>");
    testsupport::writeBytes(folder / "general/Contents.html", "<html><body>All help pages</body></html>");
    dlg::ScriptedPrompter prompter;
    HelpViewer viewer(folder.path(), prompter);
    viewer.showHelp(4000, dlg::HelpSet::General);
    ASSERT_NE(viewer.window(), nullptr);
    auto* browser = viewer.window()->findChild<QTextBrowser*>("txtHelpPage");
    EXPECT_TRUE(browser->toPlainText().contains("New files page"));

    // The link is taken from the keyboard, as a user would: Tab to it, Enter.
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_TRUE(browser->toPlainText().contains("Interrupted files page")) << browser->toPlainText().toStdString();

    // A topic without a page opens the contents; no box.
    viewer.showHelp(12345, dlg::HelpSet::General);
    EXPECT_TRUE(browser->toPlainText().contains("All help pages"));
    EXPECT_TRUE(prompter.calls().empty());
}

TEST(HelpViewer, TheProgramsPagesCoverTheCarrierSetupInBothSets) {
    for (const char* set : {"general", "altapoint"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QM_SOURCE_DIR) / "help" / set / "11000.html")) << set;
}

TEST(QtFileChooser, ClassicFiltersBecomeQtFilters) {
    EXPECT_EQ(qtFileFilter("Uncorrected Claims Files (*.unc)|*.unc|All Files (*.*)|*.*").toStdString(),
              "Uncorrected Claims Files (*.unc);;All Files (*)");
    EXPECT_EQ(qtFileFilter("Lytec NSF Form(*.lns)|*.lns|All Files(*.*)|*.*").toStdString(),
              "Lytec NSF Form (*.lns);;All Files (*)");
    EXPECT_EQ(qtFileFilter("Tables|*.dbf;*.dbt").toStdString(), "Tables (*.dbf *.dbt)");
}

}  // namespace
}  // namespace qm::ui
