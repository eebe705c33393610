// frmLastFile: the pick list of the interrupted claim files, whose checking
// an earlier run stopped.
//
// Entry point for the main window, when its search found more than one file:
//   frmLastFile::open(area, shared, prompter, settings, runs)
// loads the window (filled from FoundFileList) or, when it is open already,
// brings it to the front as it is.
#pragma once

#include "batch/ui/pick_file_window.h"

namespace qm::batch {

class frmLastFile : public PickFileWindow {
    Q_OBJECT
public:
    static frmLastFile* open(QMdiArea* area, common::SharedValues& shared, dlg::Prompter& prompter,
                             reg::Store& settings, RunStarter& runs);

    // PrevSortKey of this window, kept for the life of the program.
    static SortMemory& sortMemory();

private:
    frmLastFile(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings, RunStarter& runs);
};

}  // namespace qm::batch
