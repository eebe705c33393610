// frmNewFile: the pick list of the new claim files waiting in the carriers'
// input locations.
//
// Entry point for the main window, when its search found more than one file:
//   frmNewFile::open(area, shared, prompter, settings, runs)
// loads the window (filled from FoundFileList) or, when it is open already,
// brings it to the front as it is.
#pragma once

#include "batch/ui/pick_file_window.h"

namespace qm::batch {

class frmNewFile : public PickFileWindow {
    Q_OBJECT
public:
    static frmNewFile* open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
                            RunStarter& runs);

    // PrevSortKey of this window, kept for the life of the program.
    static SortMemory& sortMemory();

private:
    frmNewFile(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings, RunStarter& runs);
};

}  // namespace qm::batch
