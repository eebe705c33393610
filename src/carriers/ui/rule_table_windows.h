// How the program opens the rule-table and routing windows: the carrier
// setup window's matrix and CPT/ICD9 buttons, and the main menu's "Receiver
// IDs" (after the technician login).
#pragma once

#include <functional>

#include "carriers/ui/frmCarrierOptions1.h"
#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QWidget;

namespace qm::carriers::ui {

// Fills the setup window's matrix and CPT/ICD9 entries. `setupWindow` answers
// the open setup window (the carrier on screen and the windows' parent).
void addRuleTableWindows(CarrierSetupWindows& windows, common::SharedValues& shared, dlg::Prompter& prompter,
                         dlg::FileChooser& files, dlg::HelpPort& help,
                         std::function<frmCarrierOptions1*()> setupWindow);

// "Receiver IDs": the technician login, then the receiver-ID window.
void showReceiverIds(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter, QWidget* parent);

}  // namespace qm::carriers::ui
