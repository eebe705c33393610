#include "platform/ui/help_viewer.h"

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
