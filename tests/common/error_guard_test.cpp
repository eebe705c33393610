/*
 * Exercises the guard that wraps numbered steps of a routine and asks the user what to do when one
 * throws. A scripted prompter stands in for the user: replies are queued first, the guard takes
 * one for each error box, and the tests then look at the recorded boxes and at the replies left
 * over. Retry runs the same body again, Ignore gives up that step only, and Abort gives up that
 * step and those after it. The last test covers the helpers that put the failing routine's name
 * before an error's text while keeping its number.
 */
#include "common/error_guard.h"
#include "common/guarded_step.h"

#include <gtest/gtest.h>

#include "platform/dialogs/scripted_prompter.h"

namespace qm::common {
namespace {

using dlg::Buttons;
using dlg::Icon;
using dlg::ScriptedPrompter;
using dlg::UserReply;

// A step of the fake routine. A failure count above the number of Retry replies means the step
// never succeeds: {20, 5} with a single Ignore runs once and is given up.
struct StepPlan {
    int number;
    int failures;  // times the step throws before it succeeds
};

// One scenario: the steps to run, the replies in the order the boxes ask for them, and what must
// be seen afterwards. The trace shows which bodies ran, while the results also cover steps that
// were skipped.
struct GuardCase {
    const char* name;
    std::vector<StepPlan> steps;
    std::vector<UserReply> replies;
    std::string trace;          // step numbers in the order their bodies ran
    std::vector<bool> results;  // what step() returned
    bool aborted;
};

TEST(ErrorGuard, RunsStepsAsTheUserDecides) {
    const std::vector<GuardCase> cases = {
        {"all steps succeed, no box", {{10, 0}, {20, 0}}, {}, "10 20 ", {true, true}, false},
        {"retry runs the step again, then it succeeds", {{10, 1}, {20, 0}}, {UserReply::Retry}, "10 10 20 ",
         {true, true}, false},
        {"retry as often as asked", {{10, 2}}, {UserReply::Retry, UserReply::Retry}, "10 10 10 ", {true}, false},
        {"ignore goes on with the next step", {{10, 0}, {20, 5}, {30, 0}}, {UserReply::Ignore}, "10 20 30 ",
         {true, false, true}, false},
        {"abort skips every later step", {{10, 0}, {20, 1}, {30, 0}, {40, 0}}, {UserReply::Abort}, "10 20 ",
         {true, false, false, false}, true},
        {"retry, then abort", {{10, 9}, {20, 0}}, {UserReply::Retry, UserReply::Abort}, "10 10 ", {false, false},
         true},
    };
    // Each case through step() and through runGuardedStep, which must act alike.
    for (const bool guardedStep : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (guardedStep ? " (runGuardedStep)" : " (step)"));
        ScriptedPrompter prompter;
        for (UserReply r : c.replies)
            prompter.reply(r);
        std::string trace;
        // Counts calls of the abort hook, which must run once when the user aborts, however many
        // steps are skipped afterwards.
        int hookCalls = 0;
        ErrorGuard guard(prompter, "FillCarrierList");
        guard.onAbort([&] { ++hookCalls; });
        std::vector<bool> results;
        for (const StepPlan& plan : c.steps) {
            // Lives outside the body and is captured by reference, so the count carries over from
            // one retry to the next. With one failure the first run takes it from 1 to 0 and
            // throws, and the second finds 0 and succeeds, which gives the trace "10 10 ".
            int failuresLeft = plan.failures;
            const auto body = [&] {
                // Recorded before the throw, so that failed runs appear in the trace too.
                trace += std::to_string(plan.number) + " ";
                if (failuresLeft-- > 0)
                    throw NumberedError(3265, "Item not found in this collection.");
            };
            // Called for the steps after an abort as well: the guard itself must skip the body and
            // return false, so the routine needs no check between steps.
            results.push_back(guardedStep ? runGuardedStep(guard, plan.number, body) : guard.step(plan.number, body));
        }
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(guard.aborted(), c.aborted);
        EXPECT_EQ(hookCalls, c.aborted ? 1 : 0);
        // As many boxes as replies, and none left over: a missing box and an extra one would both
        // be noticed.
        EXPECT_EQ(prompter.calls().size(), c.replies.size());
        EXPECT_EQ(prompter.pending(), 0u);
    }
}

// A way to fail and the exact text the box must show for it. An exception that carries no number
// is shown as error 5, and one with empty text gets a standard sentence, so the box is never
// without an explanation.
struct BoxCase {
    const char* name;
    std::function<void()> fail;
    std::string text;
};

TEST(ErrorGuard, ShowsTheErrorBox) {
    const std::vector<BoxCase> cases = {
        {"numbered error", [] { throw NumberedError(3265, "Item not found in this collection."); },
         "Error 3265: Item not found in this collection.\r\nin DBFPutRsCarS\r\nThe error occured at line: 40"},
        {"any other exception", [] { throw std::runtime_error("No space left on device"); },
         "Error 5: No space left on device\r\nin DBFPutRsCarS\r\nThe error occured at line: 40"},
        {"an exception without text", [] { throw std::runtime_error(""); },
         "Error 5: Invalid procedure call or argument\r\nin DBFPutRsCarS\r\nThe error occured at line: 40"},
    };
    // Each case through step() and through runGuardedStep, which must act alike.
    for (const bool guardedStep : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (guardedStep ? " (runGuardedStep)" : " (step)"));
        ScriptedPrompter prompter;
        // Ignore ends the step after one box, which leaves a single call to look at.
        prompter.reply(UserReply::Ignore);
        ErrorGuard guard(prompter, "DBFPutRsCarS");
        EXPECT_FALSE(guard.step(40, c.fail));
        // Must stop the test on failure, because the next line takes the first element.
        ASSERT_EQ(prompter.calls().size(), 1u);
        const auto& box = prompter.calls()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.buttons, Buttons::AbortRetryIgnore);
        EXPECT_EQ(box.icon, Icon::Critical);
        // The first button, Abort, is the one preselected.
        EXPECT_EQ(box.defaultButton, 1);
    }
}

// A prompt the test did not foresee must fail the test. If the guard treated it as an ordinary
// step error, the queued Ignore would answer the box and the mistake would stay hidden.
TEST(ErrorGuard, AnUnscriptedBoxInsideAStepIsNotSwallowed) {
    ScriptedPrompter prompter;
    prompter.reply(UserReply::Ignore);  // would answer an error box, must not be used
    ErrorGuard guard(prompter, "AskToSave");
    EXPECT_THROW(guard.step(10, [&] { prompter.inputBox("File name:", "Save As"); }), dlg::UnscriptedPrompt);
    // The Ignore is still queued, so no error box was shown on the way out.
    EXPECT_EQ(prompter.pending(), 1u);
}

TEST(ErrorGuard, RaisedOnwardKeepsTheNumberAndPilesUpPrefixes) {
    // Passed on through two routines, as nested calls would do it: each level puts its own name in
    // front, so the outermost comes first, and 16008 stays readable to the caller.
    const NumberedError inner =
        raisedOnward("CFtpClient.SendFtpCommand", NumberedError(16008, "The connection is not established."));
    const NumberedError outer = raisedOnward("CFtpClient.GetCurrentDirectory", inner);
    EXPECT_EQ(outer.number(), 16008);
    EXPECT_STREQ(outer.what(),
                 "CFtpClient.GetCurrentDirectory failed: CFtpClient.SendFtpCommand failed: "
                 "The connection is not established.");

    // A plain exception has no number to keep, so it gets the generic one.
    const NumberedError plain = raisedOnward("CFtpClient.OpenLocalFile", std::runtime_error("Permission denied"));
    EXPECT_EQ(plain.number(), kGenericErrorNumber);
    EXPECT_STREQ(plain.what(), "CFtpClient.OpenLocalFile failed: Permission denied");
    EXPECT_EQ(failedText("CFtpClient.Connect", "Invalid property value."),
              "CFtpClient.Connect failed: Invalid property value.");
}

}  // namespace
}  // namespace qm::common
