// The second dialogue procedure's entry and dispatch on a real line: codes
// without a dialogue, a line already offline, and a line busy at entry.
#include <gtest/gtest.h>

#include "transmission/dialogues/scripting2.h"
#include "transmission/dialogues/scripting2_test_support.h"

namespace qm::transmission::test {
namespace {

using dialogues::Scripting2;

// Compared as a whole, including the run of spaces before the closing asterisks.
const char* const kClosing = "**  This Screen will close automatically for you in 10 seconds          **";

struct Scripting2Dispatch : Scripting2Dialogue {};

TEST_F(Scripting2Dispatch, ACodeWithoutADialogueEndsAtOnce) {
    struct Case {
        const char* code;
        int autoClose;  // -1: the setting is absent
    };
    // Codes are compared exactly: "tb" is not "TB".
    for (const Case& c : {Case{"AR", -1}, Case{"tb", 0}, Case{"AR", 1}, Case{"", 0}}) {
        // Each case gets a fresh fixture, so a setting or banner from the case before cannot
        // decide this one.
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.autoClose));
        TearDown();
        SetUp();
        // expectSecretsKept looks for the procedure's name in Log.txt, so the trace has to be on
        // before the call.
        shared.TroubleshooterLogOn = true;
        if (c.autoClose >= 0) setNumber("AutoCloseTerm", c.autoClose);
        Terminal& t = connect("[]", "SR");
        t.BBSPassword = "b0ardpw";

        EXPECT_EQ(Scripting2(t, c.code), Ending::AllDone);
        // Nothing may reach the board ahead of the "+++" that starts the hang-up.
        EXPECT_EQ(beforeHangUp(), "");
        EXPECT_TRUE(onScreen(kAllDoneLine));
        // Only the value 1 brings the notice and starts its timer; 0 and an absent setting do
        // neither.
        EXPECT_EQ(onScreen(kClosing), c.autoClose == 1);
        EXPECT_EQ(t.running(t.tmrAutoCloseTerm), c.autoClose == 1);
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        EXPECT_EQ(comm->UserControlMode, 15);
        EXPECT_TRUE(prompter.calls().empty());
        expectSecretsKept(t, {"b0ardpw"});
    }
}

TEST_F(Scripting2Dispatch, AnOfflineLineGetsTheBannerWithoutAWarning) {
    for (const char* code : {"G2", "B3", "AD"}) {
        SCOPED_TRACE(code);
        TearDown();
        SetUp();
        Terminal& t = connect("[]", "SR");
        t.BBSLoginID = "lower";
        comm->hangUp();
        // The hang-up's own bytes must have arrived before the count is taken. Otherwise late ones
        // would look like something Scripting2 had sent.
        ASSERT_TRUE(line->hasReceived("ATH0\r"));  // the hang-up has reached the board
        const std::size_t board = line->received().size();

        EXPECT_EQ(Scripting2(t, code), Ending::AllDone);
        EXPECT_EQ(line->received().size(), board);
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_NE(t.panels[2], "An Error Occurred");
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        // Nothing of the dialogue ran, not even its set-up's case change.
        EXPECT_EQ(t.BBSLoginID, "lower");
    }
}

TEST_F(Scripting2Dispatch, ABusyLineReturnsWithNothingDone) {
    for (bool transfer : {true, false}) {
        SCOPED_TRACE(transfer ? "a transfer runs" : "a wait runs");
        TearDown();
        SetUp();
        Terminal& t = connect("[]", "SR");
        t.controls["mnuTransfer"].enabled = true;
        const std::size_t shown = screen.size();
        // The outer optional tells whether Scripting2 was called at all, which matters when a
        // timer makes the call; the inner one is its answer, empty when the line was busy.
        std::optional<std::optional<Ending>> result;
        if (transfer) {
            comm->Protocol = 5;
            // The board sends nothing, so the receive stays under way until it is aborted below.
            ASSERT_TRUE(comm->ReceiveFile(""));
            ASSERT_TRUE(comm->TransferBusy());
            // Cleared once the transfer has started, so any text found later comes from the
            // refused call.
            statuses.clear();
            result = Scripting2(t, "G2");
            comm->AbortTransfer();
            comm->waitUntilTransferFinished();
        } else {
            dialogues::Session s(t, dialogues::Procedure::Second);
            ASSERT_TRUE(s.enter("Test"));
            s.timeoutMs = 1000;
            statuses.clear();
            // Calls Scripting2 from inside the running wait: the timer fires after 100 ms, well
            // within the wait's 1000 ms.
            int timer = loop->addTimer(std::chrono::milliseconds(100), false, [&] { result = Scripting2(t, "G2"); });
            // The outer wait still runs to its own time-out, undisturbed by the call made within
            // it.
            EXPECT_EQ(s.wait("never"), -1);
            loop->removeTimer(timer);
        }
        ASSERT_TRUE(result.has_value());
        // An empty answer, unlike AllDone, says that no session took place.
        EXPECT_FALSE(result->has_value());
        EXPECT_EQ(screen.size(), shown);
        EXPECT_TRUE(comm->Online());
        EXPECT_TRUE(t.controls["mnuTransfer"].enabled);
        EXPECT_TRUE(statuses.empty());
        EXPECT_TRUE(prompter.calls().empty());
    }
}

}  // namespace
}  // namespace qm::transmission::test
