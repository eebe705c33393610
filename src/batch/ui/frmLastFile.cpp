// The shared values come before any Qt header.
#include "common/shared_values.h"

#include "batch/ui/frmLastFile.h"

#include "platform/ui/pick_child_window.h"

namespace qm::batch {

// Supplies the pick window for the LastFiles kind. open() activates a loaded window or builds one
// and then calls Form_Load(), and this static hands its one sort memory to each window built, so
// it outlasts them.
SortMemory& frmLastFile::sortMemory() {
    static SortMemory memory;
    return memory;
}

frmLastFile::frmLastFile(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings, RunStarter& runs)
    : PickFileWindow(PickListKind::LastFiles, shared, prompter, settings, runs, sortMemory()) {}

frmLastFile* frmLastFile::open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter,
                               reg::Store& settings, RunStarter& runs) {
    if (auto* window = activateLoaded<frmLastFile>(area)) return window;
    auto* window = new frmLastFile(shared, prompter, settings, runs);
    window->Form_Load(area);
    return window;
}

}  // namespace qm::batch
