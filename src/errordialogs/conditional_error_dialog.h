// The conditional error dialog, frmFoundConditionalError, without its window:
// for an error between two values of one claim ("C-" a conditional rule
// between two elements, "X-" a diagnosis code not accepted with a procedure
// code) it shows both values with their explanations; the user corrects
// entry one by typing or entry two by picking an accepted value, ignores,
// excludes or stops. Every answer stores the dialog's one ERRORS row; a
// correction also tells in slot 19 which entry it replaces ("ONE"/"TWO").
// The Qt window (errordialogs/ui) draws this state and calls these actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errordialogs/claim_log.h"
#include "errordialogs/dialog_environment.h"

namespace qm::errordialogs {

// One row of the element's conditional rule set, in SEQ order: its
// explanation line and its accepted value.
struct ConditionalRuleLine {
    std::optional<std::string> msg;    // nullopt when Null
    std::optional<std::string> valid;  // nullopt when Null
};

// What the window shows once the load has run.
struct ConditionalErrorView {
    std::string patientName;   // lblPatientNameIs
    std::string provider;      // lblProviderIs
    std::string account;       // lblAccountNumberIs
    std::string errorCode;     // lblErrorCode
    std::string tabTwoCaption = "Change Entry 1";
    std::string tabThreeCaption = "Change Entry 2";
    std::vector<std::string> description;    // lstMSG
    std::vector<std::string> entryOneLines;  // lstMSG1
    std::vector<std::string> entryTwoLines;  // lstMSG2
    std::string entryOneName;                // fraChangeEntryOne
    std::string entryTwoName;                // fraChangeEntryTwo
    std::string currentValueOne;             // lblCurrentValueOneIs
    std::string currentValueTwo;             // lblCurrentValueTwoIs
    std::vector<std::string> acceptedValues; // cboNewValueTwoIs' list
    bool excludeEnabled = true;              // cmdExclude
};

class ConditionalErrorDialog {
public:
    // `rules`: the conditional rules of the element under test ("C-");
    // `acceptedDiagnoses`: the ICD9 column of the procedure code's CPT rows
    // ("X-"). Each mode reads only its own.
    ConditionalErrorDialog(DialogEnvironment env, std::vector<ConditionalRuleLine> rules,
                           std::vector<std::string> acceptedDiagnoses);

    // Form_Load: starts the pending log row and fills the view. In the
    // cross-check mode it writes "Procedure CPT Code" into slot 6.
    void load();
    const ConditionalErrorView& view() const { return view_; }

    // txtNewValueOne_Change and cboNewValueTwoIs_Click: the entry the OK
    // action applies is the one edited last.
    void entryOneEdited() { changedEntry_ = "ONE"; }
    void entryTwoPicked() { changedEntry_ = "TWO"; }
    const std::string& changedEntry() const { return changedEntry_; }

    // cmdOK_Click (also F2): takes entry one's text when entry one was edited
    // last, otherwise entry two's text (the part before "=", trimmed, when it
    // holds "="). An empty value changes nothing and the dialog stays open:
    // false. Otherwise ErrorDecision, slot 19 and the log row are written and
    // the dialog ends: true.
    bool ok(const std::string& entryOneText, const std::string& entryTwoText);

    void exclude();
    void ignore();
    void stop();
    // Closed through the close box: ErrorDecision becomes "{Ignore}" (never
    // an earlier error's reply); the pending row is dropped and slot 19 is
    // left alone.
    void closedWithoutAnswer();

    bool answered() const { return answered_; }

private:
    void answer(const std::string& decision, const std::string& action);
    std::string slot(std::size_t index) const { return env_.shared.ErrorDescriptor[index]; }

    DialogEnvironment env_;
    std::vector<ConditionalRuleLine> rules_;
    std::vector<std::string> acceptedDiagnoses_;
    ConditionalErrorView view_;
    ErrorLogRow pending_;
    std::string changedEntry_;
    bool answered_ = false;
};

}  // namespace qm::errordialogs
