/*
 * Runs one conditional error from display to reply. load() reads the shared error descriptor and
 * the claim's row, fills view_ for the window and starts pending_, the log row. The window then
 * reports edits, which set changedEntry_, and ends with ok() or one of the other answers; these
 * complete pending_, append it to ERRORS and leave the reply in the shared ErrorDecision. load()
 * must come first, because the answers use the names, values and row it prepared.
 */
#include "errordialogs/conditional_error_dialog.h"

#include "common/error_guard.h"
#include "errordialogs/correction_acceptance.h"
#include "errordialogs/explanation_texts.h"
#include "errordialogs/found_error_texts.h"

namespace qm::errordialogs {

namespace {

// The entries of a list up to the first one that is Null or empty.
template <class Rows, class Get>
std::vector<std::string> leadingValues(const Rows& rows, Get get) {
    // Valid values "11", "12", Null, "21" give "11" and "12": the blank ends the list, and what
    // follows it is not offered.
    std::vector<std::string> values;
    for (const auto& row : rows) {
        const std::optional<std::string> value = get(row);
        if (!value || value->empty())
            break;
        values.push_back(*value);
    }
    return values;
}

// The lines are built once, on the first call, and load() copies them into the view.
const std::vector<std::string>& crossCheckDescription() {
    static const std::vector<std::string> lines{
        "YOUR ICD9 CODE IS NOT A VALID ICD9 CODE FOR THIS CPT CODE!",
        "When you set up the Quillmark, you indicated that some CPT",
        "codes had a list of valid ICD9 codes, and that we should warn",
        "you if we find a CPT code on that list and did not find a ",
        "matching ICD9 Code. We have found the following combinations do ",
        "not match. You will want to change either the CPT code or the",
        "ICD9 code that you are using...",
    };
    return lines;
}

const std::vector<std::string>& crossCheckEntryOne() {
    static const std::vector<std::string> lines{
        "If you wish to change your CPT code, enter a new code in the",
        "location provided below and click the OK button. You may also",
        "choose to ignore the error, or exclude the claim in question.",
    };
    return lines;
}

const std::vector<std::string>& crossCheckEntryTwo() {
    static const std::vector<std::string> lines{
        "If you wish to change your ICD9 code, you may select a VALID ICD9 ",
        "code from the combo-box below and then click the OK button. You may",
        "also choose to ignore the error, or exclude the claim in question.",
    };
    return lines;
}

}  // namespace

// env_ holds references, so the shared values, prompter and database must outlive the dialog; the
// two lists are its own.
ConditionalErrorDialog::ConditionalErrorDialog(DialogEnvironment env, std::vector<ConditionalRuleLine> rules,
                                               std::vector<std::string> acceptedDiagnoses)
    : env_(env), rules_(std::move(rules)), acceptedDiagnoses_(std::move(acceptedDiagnoses)) {}

// Call it once per object: pending_ starts afresh here, but view_ is not cleared and the rule
// messages are appended to it. Each step is guarded by itself under its own number.
void ConditionalErrorDialog::load() {
    common::SharedValues& shared = env_.shared;
    common::ErrorGuard guard(env_.prompter, "Form_Load");
    pending_ = ErrorLogRow{};

    guard.step(3, [&] {
        const std::optional<std::int64_t> number = claimNumberOf(slot(9));
        // Claim number 0 counts as no claim, like an unreadable slot. The log row then gets an
        // empty name and charge 0, as in plainDialogLogRow, and Exclude is disabled because there
        // is no claim to exclude.
        if (!number || *number == 0) {
            view_.patientName = kNotApplicable;
            view_.account = kNotApplicable;
            pending_.ptName = std::string();
            pending_.charge = 0.0;
            view_.excludeEnabled = false;
            return;
        }
        const std::optional<ClaimRow> claim = findClaim(env_.dataDb, slot(9));
        if (!claim) {
            // No row of the run has this claim number: nothing to show of it.
            view_.patientName = kNotApplicable;
            view_.account = kNotApplicable;
            return;
        }
        view_.patientName = claim->patientName();
        pending_.ptName = view_.patientName;
        view_.provider = claim->provider.value_or("");
        if (claim->provider)
            pending_.provider = *claim->provider;
        // A Null chart number shows as blank but stays Null in the log row.
        view_.account = claim->chartNo.value_or("");
        if (claim->chartNo)
            pending_.chartNo = *claim->chartNo;
        pending_.charge = claim->charge;
    });

    // The first two characters of the error code choose the mode. Any other code skips both
    // branches and still gets its names and log texts in step 6.
    const std::string kind = slot(1).substr(0, 2);
    if (kind == "C-") {
        // A rule without a message is skipped, not taken as the end: "A", Null, "B" shows "A" and
        // "B". The accepted values in step 44 do stop at the first blank.
        guard.step(41, [&] {
            for (const ConditionalRuleLine& rule : rules_)
                if (rule.msg && !rule.msg->empty())
                    view_.description.push_back(*rule.msg);
        });
        // Slots 2 and 3 hold the look-up keys for entries one and two; a key without an
        // explanation shows the kMayNotBeBlank line instead.
        const auto explanation = [&](const std::string& key, std::vector<std::string>& lines) {
            const auto found =
                lookupExplanation(env_.dataDb, conditionalDialogQuery(key), shared.CurrentCarrierAbbr, key);
            lines = found ? *found : std::vector<std::string>{kMayNotBeBlank};
        };
        guard.step(42, [&] { explanation(slot(2), view_.entryOneLines); });
        guard.step(43, [&] { explanation(slot(3), view_.entryTwoLines); });
        guard.step(44, [&] {
            view_.acceptedValues =
                leadingValues(rules_, [](const ConditionalRuleLine& rule) { return rule.valid; });
        });
        guard.step(45, [&] {
            view_.currentValueOne = slot(4);
            view_.currentValueTwo = slot(5);
        });
    } else if (kind == "X-") {
        // Must run before step 6, which reads slot 6 as the name of entry one and as part of the
        // logged reason.
        guard.step(51, [&] { shared.ErrorDescriptor[6] = "Procedure CPT Code"; });
        guard.step(52, [&] {
            view_.tabTwoCaption = "Change CPT Code";
            view_.tabThreeCaption = "Select ICD9 Code";
        });
        guard.step(53, [&] {
            view_.acceptedValues = leadingValues(
                acceptedDiagnoses_, [](const std::string& code) { return std::optional<std::string>(code); });
        });
        guard.step(54, [&] {
            view_.description = crossCheckDescription();
            view_.entryOneLines = crossCheckEntryOne();
            view_.entryTwoLines = crossCheckEntryTwo();
        });
        guard.step(55, [&] {
            view_.currentValueOne = slot(4);
            view_.currentValueTwo = slot(5);
        });
    }
    // Comes last because it needs slot 6 as the "X-" branch leaves it. With "99213" in slot 4,
    // "250.00" in slot 5 and "Diagnosis" in slot 7, that branch's reason reads "Procedure CPT Code
    // was 99213, Diagnosis was 250.00".
    guard.step(6, [&] {
        view_.entryOneName = slot(6);
        view_.entryTwoName = slot(7);
        view_.errorCode = slot(1);
        pending_.rCode = slot(1);
        // The two values in error, named as the plain dialog's rows name one.
        pending_.reason = slot(6) + " was " + slot(4) + ", " + slot(7) + " was " + slot(5);
    });
}

bool ConditionalErrorDialog::ok(const std::string& entryOneText, const std::string& entryTwoText) {
    common::ErrorGuard guard(env_.prompter, "cmdOK_Click");
    std::string value;
    bool one = false;
    guard.step(1, [&] {
        // With no edit reported, changedEntry_ is empty and entry two is taken. Entry one is used
        // exactly as typed, while a picked "250.00 = Diabetes" is reduced to "250.00".
        one = changedEntry_ == "ONE";
        value = one ? entryOneText : acceptedListValue(entryTwoText);
    });
    if (guard.aborted() || value.empty())
        return false;  // nothing to apply: the dialog stays open, the row pending
    const std::string& name = one ? view_.entryOneName : view_.entryTwoName;
    const std::string& current = one ? view_.currentValueOne : view_.currentValueTwo;
    pending_.action = "The value for " + name + " was changed from " + current + " to " + value;
    env_.shared.ErrorDescriptor[19] = one ? "ONE" : "TWO";
    env_.shared.ErrorDecision = value;
    // If this is aborted, answered_ stays false and pending_ is kept, so OK can be chosen again.
    guard.step(4, [&] { appendErrorRow(env_.dataDb, pending_); });
    if (guard.aborted())
        return false;
    answered_ = true;
    return true;
}

// Shared by the three answers that carry no new value. The reply also selects the procedure name
// given to the guard; decision is a std::string, so these comparisons are of text, not of
// pointers.
void ConditionalErrorDialog::answer(const std::string& decision, const std::string& action) {
    env_.shared.ErrorDecision = decision;
    pending_.action = action;
    common::ErrorGuard guard(env_.prompter, decision == kExcludeReply  ? "cmdExclude_Click"
                                            : decision == kIgnoreReply ? "cmdIgnore_Click"
                                                                       : "cmdStopChecking_Click");
    guard.step(3, [&] { appendErrorRow(env_.dataDb, pending_); });
    answered_ = true;
}

// Leaves only the reply and the log row; the claim's EXCLUDED mark is not set here.
void ConditionalErrorDialog::exclude() { answer(kExcludeReply, "This claim was EXCLUDED from the batch"); }
void ConditionalErrorDialog::ignore() { answer(kIgnoreReply, "This error was IGNORED"); }
void ConditionalErrorDialog::stop() { answer(kStopReply, "The user chose to STOP checking for errors"); }

// answered_ stays false, which tells this close apart from ignore(), although both leave the same
// reply.
void ConditionalErrorDialog::closedWithoutAnswer() { env_.shared.ErrorDecision = kIgnoreReply; }

}  // namespace qm::errordialogs
