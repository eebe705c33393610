// The plain error dialog, frmFoundError, without its window: what it shows
// for the error in the descriptor and what each of its actions does. The Qt
// window (errordialogs/ui) draws this state and calls these actions; tests
// drive them directly.
//
// The dialog serves every error code but "C-" and "X-". Its load fills the
// window (claim identity, error code, field, current value, explanation,
// the text box or the list of valid values) and may end the dialog by
// itself: outside AltaPoint mode a rendering provider's name or taxonomy that
// the user corrected before is taken from RENDPROV at once. In AltaPoint mode
// it offers to write the correction back into the practice data.
//
// Run-time errors of a handler show the common error box naming the handler
// (Form_Load, tmrFocus_Timer, cmdOK_Click, cmdExclude_Click); Retry repeats
// the step, Ignore goes on with the next one, Abort leaves the handler.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errordialogs/altapoint_data.h"
#include "errordialogs/altapoint_template.h"
#include "errordialogs/claim_log.h"
#include "errordialogs/dialog_environment.h"
#include "errordialogs/found_error_texts.h"

namespace qm::errordialogs {

// What the window shows once the load has run.
struct FoundErrorView {
    std::string caption = kFoundErrorCaption;
    std::string patientName;                    // lblPtNameIs
    std::string provider;                       // lblProviderIs
    std::string errorCode;                      // lblErrorCodeIs
    ChartNumberDisplay chart{kChartAndBillHeading, {}, kAccountWidthInitial, false, {}};
    std::string fieldName;                      // lblFieldNameIs
    std::string currentValue;                   // lblCurrentValueIs
    std::vector<std::string> messages;          // lstMessage
    bool listInput = false;                     // cboValidValues shown instead of txtNewValue
    std::vector<std::string> validValues;       // cboValidValues' list
    bool excludeEnabled = true;                 // cmdExclude
    bool fixVisible = false;                    // ckFixInAP
    bool fixEnabled = false;
    bool fixChecked = false;
    // The load answered the error itself (remembered rendering provider): the
    // window hides and closes 10 ms later with ErrorDecision set.
    bool closesByItself = false;
    // The load ran to its end: the focus timer starts and the beep sounds.
    // Abort in the load's error box leaves it false, and nothing more of the
    // load happens (no automatic exclusion either).
    bool focusTimerStarts = false;
};

class FoundErrorDialog {
public:
    FoundErrorDialog(DialogEnvironment env, RuleInFocus rule, AltaPointOpener openAltaPoint = {});

    // Form_Load: sets ErrorDecision to the empty text, then fills the view.
    void load();
    const FoundErrorView& view() const { return view_; }
    const WriteBackOffer& writeBackOffer() const { return offer_; }

    // tmrFocus_Timer, 10 ms after the load (not run when the dialog closes by
    // itself, nor after a load ended by Abort): shows a CCYYMMDD date of a
    // "D8"/"D" field as MM/DD/CCYY, and with the setting AutoExclude 1
    // performs the Exclude action. True when the dialog has ended.
    bool focusTimer();

    // What the user has entered when OK is pressed (or Enter).
    struct OkInput {
        std::string comboText;  // cboValidValues' text (list input)
        std::string typedText;  // txtNewValue's text (other errors)
        bool fixInAltaPoint = false;  // ckFixInAP checked
    };
    enum class OkResult {
        Accepted,         // ErrorDecision holds the value; the dialog ends
        ReenterValue,     // Yes at "Re-enter Valid Value?": select the combo text
        ReenterDate,      // a date message was shown; the dialog stays open
        StayOpen,         // Abort in the error box; the dialog stays open
    };
    OkResult ok(const OkInput& input);

    // The other actions; each ends the dialog.
    void exclude();
    void ignore();
    void stop();
    // The window closed some other way (Alt+F4, Escape): taken as Ignore, so
    // no earlier reply is ever acted on again.
    void closedWithoutAnswer();

    // True once an action (or the load's own correction) has answered.
    bool answered() const { return answered_; }

private:
    void loadWriteBackOffer();
    bool loadRememberedProvider();
    void loadIdentity();
    void loadExplanation();
    bool writeBack(const std::string& value, bool& aborted);
    std::string slot(std::size_t index) const { return env_.shared.ErrorDescriptor[index]; }

    DialogEnvironment env_;
    RuleInFocus rule_;
    AltaPointOpener openAltaPoint_;
    FoundErrorView view_;
    WriteBackOffer offer_;
    std::optional<ClaimRow> claim_;
    bool answered_ = false;
};

}  // namespace qm::errordialogs
