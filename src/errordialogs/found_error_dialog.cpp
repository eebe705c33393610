/*
 * Runs the plain error dialog's logic on the error descriptor's slots and leaves the reply in the
 * shared ErrorDecision. load must come first: it fills view_, offer_ and claim_, which focusTimer,
 * ok and writeBack then rely on. After that, ok, exclude, ignore or stop sets the reply and marks
 * the dialog answered, unless load has already answered from a remembered provider value. Work
 * that can fail runs as numbered steps of an ErrorGuard, and the code tests for an abort before it
 * goes on to an answer.
 */
#include "errordialogs/found_error_dialog.h"

#include <stdexcept>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "errordialogs/altapoint_write_back.h"
#include "errordialogs/correction_acceptance.h"
#include "errordialogs/explanation_texts.h"
#include "errordialogs/rendering_provider_memory.h"
#include "finishing/x12_values.h"

namespace qm::errordialogs {

namespace {

// The same hyphen test as in plainDialogQuery, so both agree on which keys count as X12.
bool isX12Key(const std::string& key) { return key.find('-') != std::string::npos; }

// The practice data, or none where it cannot be reached from here (AltaPoint
// 6 and 7 data); any other failure goes to the caller.
std::unique_ptr<AltaPointData> openReachableAltaPoint(const AltaPointOpener& open,
                                                      const common::SharedValues& shared) {
    try {
        return open(shared);
    } catch (const apdb::ApdbError& e) {
        if (e.kind() == apdb::ErrorKind::NotAvailable)
            return nullptr;
        throw;
    }
}

}  // namespace

FoundErrorDialog::FoundErrorDialog(DialogEnvironment env, RuleInFocus rule, AltaPointOpener openAltaPoint)
    : env_(env), rule_(std::move(rule)), openAltaPoint_(std::move(openAltaPoint)) {
    // An empty std::function would throw when called, so a missing opener is replaced here and
    // later calls need no test.
    if (!openAltaPoint_)
        openAltaPoint_ = [](const common::SharedValues& shared) { return openAltaPointData(shared); };
}

// Meant to run once per dialog: the caption suffix and the message lines are appended to what
// view_ already holds, so a second run would double them.
void FoundErrorDialog::load() {
    common::SharedValues& shared = env_.shared;
    common::ErrorGuard guard(env_.prompter, "Form_Load");

    guard.step(1, [&] { shared.ErrorDecision.clear(); });
    if (shared.IsAltaPoint && !shared.APPracticePrefix.empty())
        guard.step(4, [&] { loadWriteBackOffer(); });
    // Stays false when the step fails and the user chooses Ignore; the window is then filled as
    // for an error without a remembered value.
    bool corrected = false;
    guard.step(5, [&] { corrected = loadRememberedProvider(); });
    // Leaving here keeps focusTimerStarts false, so focusTimer returns at once and an automatic
    // exclusion cannot replace the remembered value in ErrorDecision.
    if (corrected || guard.aborted())
        return;
    guard.step(6, [&] { loadIdentity(); });
    guard.step(7, [&] { view_.errorCode = slot(1); });
    guard.step(8, [&] { loadExplanation(); });
    // The value as the claim file reads its letters: the window shows
    // Windows-1252 text ("MÜLLER", never the bytes of its UTF-8 letters).
    guard.step(9, [&] {
        view_.currentValue = shownCurrentValue(
            finishing::ShownValue(slot(4), common::textEncodingFromName(shared.ClaimFileEncoding)));
    });
    // Runs after the explanation step so that the extra line stands below the explanation lines.
    guard.step(10, [&] {
        const ErrorKindTexts texts = errorKindTexts(slot(1));
        view_.caption += texts.captionSuffix;
        if (texts.extraLine)
            view_.messages.push_back(*texts.extraLine);
    });
    guard.step(11, [&] {
        view_.listInput = slot(1).rfind("V-", 0) == 0;
        if (view_.listInput) {
            view_.validValues = shared.ValidValueList;
            // An element without valid-value rows still lists its one empty entry.
            if (view_.validValues.empty())
                view_.validValues.emplace_back();
        }
    });
    guard.step(12, [&] { view_.fieldName = slot(6); });
    // Errors passed over with Ignore still let the timer start; an abort does not.
    view_.focusTimerStarts = !guard.aborted();
}

void FoundErrorDialog::loadWriteBackOffer() {
    view_.fixVisible = true;
    // The box is shown but greyed and unchecked before the data is opened, so it is left that way
    // when the practice data cannot be reached or opening it fails.
    view_.fixEnabled = view_.fixChecked = false;
    offer_ = {};
    const std::unique_ptr<AltaPointData> data = openReachableAltaPoint(openAltaPoint_, env_.shared);
    if (!data)
        return;  // no offer
    // The view takes just the two flags. offer_ also keeps the table and field names, which
    // writeBack needs when OK is pressed.
    offer_ = errordialogs::writeBackOffer(
        findTemplateResult(*data, env_.shared.ClaimType, templateKey(slot(1))));
    view_.fixEnabled = offer_.enabled;
    view_.fixChecked = offer_.checked;
}

// Returns true when the error has been answered without the user. The tests on mode, key and
// segment match those under which ok() stores a value, so what is remembered there is found again
// here.
bool FoundErrorDialog::loadRememberedProvider() {
    common::SharedValues& shared = env_.shared;
    if (shared.IsAltaPoint || !isX12Key(slot(2)) || !isRenderingProviderSegment(rule_.segIndex))
        return false;
    const std::optional<std::string> remembered =
        rememberedRenderingProviderValue(env_.dataDb, shared.RenderingProviderID, rule_.elementId);
    // An empty remembered value counts as none; otherwise the dialog would close by itself with an
    // empty reply.
    if (!remembered || remembered->empty())
        return false;
    shared.ErrorDecision = *remembered;

    // Slot 9 is the claim number. Without one no search is made and the log row is built from no
    // claim.
    ErrorLogRow row = plainDialogLogRow(slot(9).empty() ? std::nullopt : findClaim(env_.dataDb, slot(9)));
    row.rCode = slot(1);
    // The reason holds the raw value, while the action shows a blank one as "{BLANK}". For the
    // field "Last Name" with no value and the remembered "SMITH", the reason is "Last Name was "
    // and the action ends in "from {BLANK} to SMITH".
    row.reason = slot(6) + " was " + slot(4);
    row.action = "The value for " + slot(6) + " was changed automatically from " + shownCurrentValue(slot(4)) +
                 " to " + *remembered;
    appendErrorRow(env_.dataDb, row);
    view_.closesByItself = true;
    answered_ = true;
    return true;
}

// Two cases show "Not Applicable" but differ in Exclude: without a claim number there is nothing
// to mark, so the button is disabled; with a number that matches no row it stays enabled.
void FoundErrorDialog::loadIdentity() {
    if (slot(9).empty()) {
        view_.patientName = kNotApplicable;
        view_.chart.account = kNotApplicable;
        view_.excludeEnabled = false;
        return;
    }
    claim_ = findClaim(env_.dataDb, slot(9));
    if (!claim_) {
        // No row of the run has this claim number: nothing to show of it.
        view_.patientName = kNotApplicable;
        view_.chart.account = kNotApplicable;
        return;
    }
    view_.patientName = claim_->patientName();
    view_.chart = chartNumberDisplay(claim_->chartNo, env_.shared.IsAltaPoint);
    view_.provider = claim_->provider.value_or("");
}

void FoundErrorDialog::loadExplanation() {
    // A carrier column settles the matter before the support tables are read, so no lookup is made
    // for such a rule.
    if (!rule_.carrierColumn.empty()) {
        // The value comes from the carrier's own settings, not from the
        // practice: that is where it is corrected.
        const std::vector<std::string> shown = carrierValueLines(rule_.carrierColumn);
        view_.messages.insert(view_.messages.end(), shown.begin(), shown.end());
        return;
    }
    const std::string key = slot(2);
    const std::string pms =
        common::RegistryRoutines::at(env_.settings, common::kApplicationSettings).getText("PMS", "");
    const std::optional<std::vector<std::string>> lines =
        lookupExplanation(env_.dataDb, plainDialogQuery(key, pms), env_.shared.CurrentCarrierAbbr, key);
    // The default lines stand in when no row matched. A matching row with an empty memo gives an
    // empty list, and then no line is added.
    const std::vector<std::string> shown = lines ? *lines : defaultExplanationLines(slot(1));
    view_.messages.insert(view_.messages.end(), shown.begin(), shown.end());
}

bool FoundErrorDialog::focusTimer() {
    if (!view_.focusTimerStarts)
        return false;
    common::ErrorGuard guard(env_.prompter, "tmrFocus_Timer");
    // The view's value itself is replaced, so ok() later logs the date in this form: "19991231" in
    // a "D8" field becomes "12/31/1999". Running it again changes nothing, as the new text has ten
    // characters and not eight.
    guard.step(3, [&] { view_.currentValue = shownDateValue(view_.currentValue, slot(10)); });
    // Stays false when the setting cannot be read and the user chooses Ignore, so a failed read
    // never excludes a claim.
    bool autoExclude = false;
    guard.step(5, [&] {
        autoExclude =
            common::RegistryRoutines::at(env_.settings, common::kApplicationSettings).getNumber("AutoExclude", 0) ==
            1;
    });
    if (!autoExclude || guard.aborted())
        return false;
    exclude();
    return true;
}

// Returns true when the value was written to the practice data. An abort chosen inside
// writeBackCorrection comes back as a result and not as an exception, so the guard in ok() cannot
// see it; the aborted argument carries it out.
bool FoundErrorDialog::writeBack(const std::string& value, bool& aborted) {
    // Opened anew, because the handle that load used was released when loadWriteBackOffer
    // returned.
    const std::unique_ptr<AltaPointData> data = openReachableAltaPoint(openAltaPoint_, env_.shared);
    // Data that cannot be reached is no error here: ok() goes on and logs an ordinary change.
    if (!data)
        return false;
    WriteBackRequest request;
    request.practicePrefix = env_.shared.APPracticePrefix;
    request.fixTable = offer_.fixTable;
    request.fixField = offer_.fixField;
    request.value = value;
    request.claimFound = claim_.has_value();
    if (claim_)
        request.chartNo = claim_->chartNo;
    const WriteBackOutcome outcome = writeBackCorrection(*data, env_.prompter, request);
    aborted = outcome.result == WriteBackResult::Aborted;
    // The user asked for the practice to be fixed too: a write-back refused
    // for a table the template names is reported in the OK action's error
    // box (Retry plans it again, Ignore goes on without it).
    if (!outcome.plan.update && isWritableKind(request.fixTable))
        throw std::runtime_error(writeBackRefusedText(outcome.plan.refusal));
    // A refusal for a table that is not of a writable kind also arrives here, without an error
    // box.
    return outcome.result == WriteBackResult::Written;
}

// Goes in stages: take the value from the input, set the reply, write it back or remember it, then
// log it. Nothing is stored before the value has been accepted, and each stage that aborts returns
// StayOpen with answered_ still unset.
FoundErrorDialog::OkResult FoundErrorDialog::ok(const OkInput& input) {
    common::SharedValues& shared = env_.shared;
    common::ErrorGuard guard(env_.prompter, kOkProcedure);
    std::string value;
    // A return inside the step leaves just the lambda, so the wish to go back to the input is
    // carried out through this variable.
    std::optional<OkResult> backToInput;

    guard.step(10, [&] {
        if (view_.listInput) {
            const std::string& text = input.comboText;
            // The question is asked only for a text that matches no valid value. Any answer but
            // Yes takes the text as it was entered.
            if (!matchesValidValue(text, view_.validValues) &&
                env_.prompter.messageBox(reenterQuestion(), kReenterTitle, dlg::Buttons::YesNo, dlg::Icon::None,
                                         1) == dlg::UserReply::Yes) {
                backToInput = OkResult::ReenterValue;
                return;
            }
            value = acceptedListValue(text);
            return;
        }
        const TypedValue typed = acceptTypedValue(input.typedText, slot(10));
        if (typed.message) {
            env_.prompter.messageBox(dateMessageText(*typed.message), kDateMessageTitle, dlg::Buttons::OKOnly,
                                     dlg::Icon::None);
            backToInput = OkResult::ReenterDate;
            return;
        }
        value = *typed.value;
    });
    if (guard.aborted())
        return OkResult::StayOpen;
    if (backToInput)
        return *backToInput;

    // If a later step aborts, ErrorDecision already holds the value while the dialog stays open;
    // whichever action ends the dialog afterwards sets it again.
    guard.step(30, [&] { shared.ErrorDecision = value; });

    bool writtenBack = false;
    if (shared.IsAltaPoint && input.fixInAltaPoint && offer_.enabled) {
        bool aborted = false;
        guard.step(kWriteBackStep, [&] { writtenBack = writeBack(value, aborted); });
        if (aborted || guard.aborted())
            return OkResult::StayOpen;
    } else if (!shared.IsAltaPoint && isX12Key(slot(2)) && isRenderingProviderSegment(rule_.segIndex) &&
               !shared.RenderingProviderID.empty()) {
        // Keeps the value for loadRememberedProvider. Without a provider identifier nothing is
        // stored, since corrections for different unidentified providers would otherwise share one
        // row.
        guard.step(50, [&] {
            rememberRenderingProvider(env_.dataDb, shared.RenderingProviderID, rule_.elementId, value);
        });
    }
    if (guard.aborted())
        return OkResult::StayOpen;

    guard.step(60, [&] {
        ErrorLogRow row = plainDialogLogRow(slot(9).empty() ? std::nullopt : findClaim(env_.dataDb, slot(9)));
        row.rCode = slot(1);
        row.reason = slot(6) + " was " + slot(4);
        // The log quotes the value as the window showed it, with "{BLANK}" or the reformatted
        // date, while the reason above keeps the descriptor's raw text.
        const std::string& field = view_.fieldName;
        const std::string& current = view_.currentValue;
        row.action = writtenBack
                         ? "** The value for " + field + " was AutoFixed from " + current + " to " + value + " **"
                         : "The value for " + field + " was changed from " + current + " to " + value;
        appendErrorRow(env_.dataDb, row);
    });
    if (guard.aborted())
        return OkResult::StayOpen;
    answered_ = true;
    return OkResult::Accepted;
}

// Serves both the button and the automatic exclusion in focusTimer. The reply is set before the
// claim is marked and answered_ is set afterwards in any case, so a failed marking, even one ended
// by Abort, still ends the dialog as excluded.
void FoundErrorDialog::exclude() {
    env_.shared.ErrorDecision = kExcludeReply;
    if (!slot(9).empty()) {
        common::ErrorGuard guard(env_.prompter, "cmdExclude_Click");
        guard.step(3, [&] { markClaimExcluded(env_.dataDb, slot(9)); });
    }
    answered_ = true;
}

void FoundErrorDialog::ignore() {
    env_.shared.ErrorDecision = kIgnoreReply;
    answered_ = true;
}

void FoundErrorDialog::stop() {
    env_.shared.ErrorDecision = kStopReply;
    answered_ = true;
}

// Leaves answered_ as it is. Call it only while answered() is false, because it would replace an
// accepted value with the Ignore reply.
void FoundErrorDialog::closedWithoutAnswer() {
    env_.shared.ErrorDecision = kIgnoreReply;
}

}  // namespace qm::errordialogs
