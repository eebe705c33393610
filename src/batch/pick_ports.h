// What the pick lists need of the rest of the program to start a batch run.
// The main window implements it over the progress window.
#pragma once

#include <string_view>

namespace qm::batch {

// Shown when a pick is confirmed while a run is going; the pick window
// stays open and the queue is left to the running batch.
inline constexpr std::string_view kRunInProgressTitle = "Batch Already Running";
inline constexpr std::string_view kRunInProgressText =
    "Quillmark is processing a batch of claims right now. Please make your choice again when it has finished.";

class RunStarter {
public:
    virtual ~RunStarter() = default;

    // True while a batch run waits for its start or is going on (not merely
    // while its progress window stays loaded after an Abort). A pick
    // confirmed then is refused: the running batch reads the queue.
    virtual bool runInProgress() const = 0;

    // Loads the progress window frmCheckingProgress, modeless; its first
    // timer tick runs the batch over ClaimFileQueue.
    virtual void showProgressWindow() = 0;
};

}  // namespace qm::batch
