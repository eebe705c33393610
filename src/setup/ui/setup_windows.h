// What the setup wizard needs of the AltaPoint windows and data: the server
// settings dialog, the practice list and the program's menu entry.
#pragma once

#include <string>

#include "setup/ui/frmNewInstall.h"

class QWidget;

namespace qm::setup::ui {

void addAltaPointServices(NewInstallServices& services, reg::Store& store, common::SharedValues& shared,
                          dlg::Prompter& prompter, QWidget* parent, const std::string& programPath);

}  // namespace qm::setup::ui
