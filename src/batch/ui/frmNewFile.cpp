// The shared values come before any Qt header.
#include "common/shared_values.h"

#include "batch/ui/frmNewFile.h"

#include "platform/ui/pick_child_window.h"

namespace qm::batch {

// Supplies the pick window for the NewFiles kind. open() activates a loaded window or builds one
// and then calls Form_Load(), and this static, separate from that of frmLastFile, gives successive
// windows the same sort memory.
SortMemory& frmNewFile::sortMemory() {
    static SortMemory memory;
    return memory;
}

frmNewFile::frmNewFile(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings, RunStarter& runs)
    : PickFileWindow(PickListKind::NewFiles, shared, prompter, settings, runs, sortMemory()) {}

frmNewFile* frmNewFile::open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter,
                             reg::Store& settings, RunStarter& runs) {
    if (auto* window = activateLoaded<frmNewFile>(area)) return window;
    auto* window = new frmNewFile(shared, prompter, settings, runs);
    window->Form_Load(area);
    return window;
}

}  // namespace qm::batch
