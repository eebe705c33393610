// The carrier setup window's matrix and CPT/ICD9 buttons open the real
// rule-table windows on the carrier on screen.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "carriers/carrier_setup_fixture.h"
#include "carriers/ui/frmAddCPTCrossChecking.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "carriers/ui/frmMatrix.h"
#include "carriers/ui/frmSelectMatrix.h"
#include "carriers/ui/rule_table_windows.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/ui/modal_helper.h"
#include "support/fixture_tables.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::testing::whenModal;

class RuleSetupButtons : public testing::CarrierSetupTest {
protected:
    std::unique_ptr<frmCarrierOptions1> open() {
        CarrierSetupServices services{shared_, store_, prompter_, files_, help_, {}, tmp_ / "home", {}};
        // The callback reads window_ when it is called, not here: the window does not exist yet,
        // because the services must be filled before they are moved into it.
        addRuleTableWindows(services.windows, shared_, prompter_, files_, help_, [this] { return window_; });
        auto w = std::make_unique<frmCarrierOptions1>(std::move(services));
        window_ = w.get();
        return w;
    }
    dlg::ScriptedFileChooser files_;
    dlg::RecordingHelp help_;
    frmCarrierOptions1* window_ = nullptr;
};

TEST_F(RuleSetupButtons, MatrixAndCrossCheckButtonsOpenTheirWindowsOnTheCarrier) {
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "carriers/rules/MC", data_ / "carriers/MC");
    auto w = open();
    w->cboSelectCarrier_Click(1);  // Medicare
    EXPECT_FALSE(w->findChild<QPushButton*>("cmdMatrix")->isHidden());
    EXPECT_FALSE(w->findChild<QPushButton*>("cmdCPTICD")->isHidden());

    // Three matrix files: the choice window, then the viewer on the professional matrix.
    prompter_.input(common::technicianPassword(store_));
    int listed = 0;
    // Each hook is set before the click that opens its window, since a modal window holds its
    // caller until it closes. The viewer's hook is therefore nested, ahead of the click on
    // cmdANSI.
    whenModal<frmSelectMatrix>([&](frmSelectMatrix* choice) {
        whenModal<frmMatrix>([&](frmMatrix* viewer) {
            // Running the timer's handler by hand fills the list at once, so the rows can be
            // counted before accept() closes the viewer.
            viewer->tmrFillListBox_Timer();
            listed = viewer->findChild<QTreeWidget*>("lsvMatrix")->topLevelItemCount();
            viewer->accept();
        });
        choice->findChild<QPushButton*>("cmdANSI")->click();
    });
    w->cmdMatrix_Click();
    EXPECT_GT(listed, 200);
    EXPECT_EQ(w->matrixTag(), "MCMATRIX");

    QString heading;
    whenModal<frmAddCPTCrossChecking>([&](frmAddCPTCrossChecking* editor) {
        heading = editor->findChild<QLabel*>("lblCarrierAdding")->text();
        editor->accept();
    });
    w->cmdCPTICD_Click();
    EXPECT_EQ(heading, "CPT cross-code checking for: Medicare");
    // The password was the one scripted answer, so nothing pending means that it was asked for.
    EXPECT_EQ(prompter_.pending(), 0u);
}

}  // namespace
}  // namespace qm::carriers::ui
