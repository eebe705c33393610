// The main window's "Carrier Setup Options" opens the setup window on the
// first carrier of the table.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "carriers/carrier_setup_fixture.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "platform/ui/modal_helper.h"

namespace qm::carriers::ui {
namespace {

using SetupFromTheMenu = testing::CarrierSetupTest;

TEST_F(SetupFromTheMenu, OpensOnTheFirstCarrier) {
    shell::frmMain main(store_, shared_, prompter_, shell::StartupEnvironment{});
    QAction* command = main.findChild<QAction*>("mnuCarrierSetup");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    EXPECT_EQ(command->text(), "&Carrier Setup Options");
    bool seen = false;
    qm::ui::testing::whenModal<frmCarrierOptions1>([&](frmCarrierOptions1* window) {
        seen = true;
        EXPECT_EQ(window->findChild<QComboBox*>("cboSelectCarrier")->currentText(), "Mixed");
        EXPECT_EQ(window->findChild<QLabel*>("lblCARAbbr")->text(), "ZZ");
        window->cmdCancel_Click();
    });
    command->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(prompter_.calls().empty());
}

}  // namespace
}  // namespace qm::carriers::ui
