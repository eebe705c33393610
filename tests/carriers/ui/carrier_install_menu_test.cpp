// The main window's "A&dd/Remove Carriers" and "Add New C&ustom Carrier",
// and the setup window's "Add\Remove": each opens its window; the carrier
// table is compacted once when the program ends after the add or remove
// carriers window was opened.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "carriers/carrier_install_fixture.h"
#include "carriers/ui/frmAddCustomCarrier.h"
#include "carriers/ui/frmAddorRemoveCarriers.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "platform/ui/modal_helper.h"

namespace qm::carriers::ui {
namespace {

namespace stdfs = std::filesystem;
using InstallFromTheMenu = testing::CarrierInstallTest;
using qm::ui::testing::whenModal;

// Goes the whole way from the menu command to the program's end: the removal is applied while the
// modal window is open, and the compaction only when the queued tasks are run. The callback and
// the reply must both be in place before trigger(), which does not return until the window has
// closed.
TEST_F(InstallFromTheMenu, RemovalAppliedThenCompactedAtProgramEnd) {
    shell::frmMain main(store_, shared_, prompter_, shell::StartupEnvironment{});
    QAction* command = main.findChild<QAction*>("mnuAddCarriers");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    // Nothing may wait yet, or the later check could not show that opening the window queued the
    // task.
    EXPECT_FALSE(main.programEnd().waiting("PackDBF"));
    whenModal<frmAddorRemoveCarriers>([](frmAddorRemoveCarriers* window) {
        auto* installed = window->findChild<QTreeWidget*>("lstCarrier");
        // The list leaves out ZZ, so row 1 is BS, though BS is the third record of the table.
        installed->topLevelItem(1)->setSelected(true);  // Blue Shield
        window->cmdRemove_Click();
        window->cmdOK_Click();
    });
    prompter_.reply(dlg::UserReply::Yes);
    command->trigger();
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "CU"}));
    // Measured after the removal and before the tasks run, so the drop in size can come only from
    // the compaction.
    const auto before = stdfs::file_size(data_ / "CARRIER.dbf");
    ASSERT_TRUE(main.programEnd().waiting("PackDBF"));
    main.programEnd().run(prompter_);
    EXPECT_LT(stdfs::file_size(data_ / "CARRIER.dbf"), before);
    // The compaction must keep the remaining records and their order.
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "CU"}));
}

TEST_F(InstallFromTheMenu, CustomCarrierWizardOpensOnItsFirstPage) {
    shell::frmMain main(store_, shared_, prompter_, shell::StartupEnvironment{});
    QAction* command = main.findChild<QAction*>("mnuAddCustomCarrier");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    EXPECT_EQ(command->text(), "Add New C&ustom Carrier");
    // Set only inside the callback; without it a command that opened no window would still pass.
    bool seen = false;
    whenModal<frmAddCustomCarrier>([&](frmAddCustomCarrier* window) {
        seen = true;
        EXPECT_EQ(window->page(), 0);
        window->cmdCancel_Click();
    });
    command->trigger();
    EXPECT_TRUE(seen);
    // The wizard queues no compaction, unlike the add or remove window.
    EXPECT_FALSE(main.programEnd().waiting("PackDBF"));
}

TEST_F(InstallFromTheMenu, SetupWindowsAddRemoveButtonOpensTheWindow) {
    shell::frmMain main(store_, shared_, prompter_, shell::StartupEnvironment{});
    bool opened = false;
    whenModal<frmCarrierOptions1>([&](frmCarrierOptions1* setup) {
        auto* button = setup->findChild<QPushButton*>("cmdAddRemove");
        EXPECT_FALSE(button->isHidden());
        // Armed from inside the outer callback, since the second window opens on top of the setup
        // window, during click().
        whenModal<frmAddorRemoveCarriers>([&](frmAddorRemoveCarriers* window) {
            opened = true;
            window->cmdCancel_Click();
        });
        button->click();
        setup->cmdCancel_Click();
    });
    main.findChild<QAction*>("mnuCarrierSetup")->trigger();
    EXPECT_TRUE(opened);
    // The inner window was cancelled, so opening it is enough to queue the compaction.
    EXPECT_TRUE(main.programEnd().waiting("PackDBF"));
}

}  // namespace
}  // namespace qm::carriers::ui
