/*
 * Fills the AltaPoint callbacks of the setup wizard's services; the lambdas hold references to the
 * registry store, the shared values and the prompter, so those objects must outlive the services.
 */
#include "setup/ui/setup_windows.h"

#include "altapoint/ap7/ui/frmAP7ServerInfo.h"
#include "platform/apdb/connection.h"

namespace qm::setup::ui {

void addAltaPointServices(NewInstallServices& services, reg::Store& store, common::SharedValues& shared,
                          dlg::Prompter& prompter, QWidget* parent, const std::string& programPath) {
    services.serverSettings = [&store, &shared, &prompter, parent] {
        altapoint::ap7::AP7ServerInfo serverInfo(store, prompter, parent);
        serverInfo.edit(shared);
        serverInfo.load(shared);  // after Cancel the stored settings are the ones in force
    };
    services.practiceList = [&store, &shared, &prompter] {
        return GetAP7PracticeList(shared, store, prompter, apdb::openConnection);
    };
    // The path is captured by value, so the caller's string may be gone by then.
    services.addToPracticeMenu = [&store, &shared, &prompter, programPath] {
        AddQ5ToAPMenu(shared, store, prompter, apdb::openConnection, programPath);
    };
}

}  // namespace qm::setup::ui
