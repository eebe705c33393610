// The progress window of a batch run (frmCheckingProgress) as the run sees
// it: its caption, its labels and progress bar, and its end. The labels and
// the bar are the ones the intake steps write too (intake::IntakeProgress);
// the validation engine adds lblProcessing.
//
// The run does not return to the message loop between its steps, so every
// setter shows its change at once (the window repaints the control).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "intake/recognition.h"

namespace qm::batch {

class ProgressPort : public intake::IntakeProgress {
public:
    // The window's caption ("Processing Input File for Medicare").
    virtual void setCaption(std::string_view text) = 0;
    // lblProcessing.
    virtual void setProcessing(std::string_view text) = 0;
    // The run completion hides the window before the history append ...
    virtual void hideWindow() = 0;
    // ... and unloads it at the very end of the run.
    virtual void unloadWindow() = 0;
};

// A progress port that shows nothing and remembers what it was told; serves
// runs without a window and tests.
class RecordingProgress : public ProgressPort {
public:
    void setCurrentAction(std::string_view text) override { currentAction.assign(text); actions.emplace_back(text); }
    void setCheckingXofY(std::string_view text) override { checkingXofY.assign(text); }
    void setBarMax(std::int64_t max) override { barMax = max; }
    void setBarValue(std::int64_t value) override { barValue = value; }
    void setCaption(std::string_view text) override { caption.assign(text); captions.emplace_back(text); }
    void setProcessing(std::string_view text) override { processing.assign(text); }
    void hideWindow() override { hidden = true; }
    void unloadWindow() override { unloaded = true; }

    std::string caption, currentAction, checkingXofY, processing;
    std::vector<std::string> captions, actions;  // every caption and lblCurrentAction text, in order
    std::int64_t barMax = 0, barValue = 0;
    bool hidden = false, unloaded = false;
};

}  // namespace qm::batch
