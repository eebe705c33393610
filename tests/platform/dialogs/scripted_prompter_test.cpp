/*
 * Pins the replies each button set offers, then exercises a prompter that answers from a script.
 * Answers are queued on the concrete object first, the boxes are asked through the Prompter
 * interface, and the recorded calls are read back last. An answer has to fit the box that asks,
 * both in kind and among its buttons; otherwise UnscriptedPrompt is thrown, naming the box's text.
 */
#include "platform/dialogs/scripted_prompter.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::dlg {
namespace {

TEST(Prompter, ButtonSetsListTheirRepliesLeftToRight) {
    using R = UserReply;
    EXPECT_EQ(repliesOf(Buttons::OKOnly), (std::vector<R>{R::OK}));
    EXPECT_EQ(repliesOf(Buttons::OKCancel), (std::vector<R>{R::OK, R::Cancel}));
    EXPECT_EQ(repliesOf(Buttons::AbortRetryIgnore), (std::vector<R>{R::Abort, R::Retry, R::Ignore}));
    EXPECT_EQ(repliesOf(Buttons::YesNoCancel), (std::vector<R>{R::Yes, R::No, R::Cancel}));
    EXPECT_EQ(repliesOf(Buttons::YesNo), (std::vector<R>{R::Yes, R::No}));
    EXPECT_EQ(repliesOf(Buttons::RetryCancel), (std::vector<R>{R::Retry, R::Cancel}));
    // The numeric values are pinned as well, so reordering the enum fails here; these three equal
    // IDOK, IDIGNORE and IDNO on Windows.
    EXPECT_EQ(static_cast<int>(R::OK), 1);
    EXPECT_EQ(static_cast<int>(R::Ignore), 5);
    EXPECT_EQ(static_cast<int>(R::No), 7);
}

TEST(ScriptedPrompter, AnswersInQueuedOrderAndRecordsEveryCall) {
    ScriptedPrompter prompter;
    prompter.reply(UserReply::No).input("HX0412").cancelInput().reply(UserReply::OK);
    Prompter& port = prompter;

    EXPECT_EQ(port.messageBox("Save Edits Thus Far?", "Question", Buttons::YesNoCancel, Icon::Question, 2),
              UserReply::No);
    EXPECT_EQ(port.inputBox("Enter the password", "Login", "", true), std::optional<std::string>("HX0412"));
    // A queued cancel comes back as nullopt, not as an empty string or the default text "12".
    EXPECT_EQ(port.inputBox("Go to line", "Go To Line", "12"), std::nullopt);
    port.processEvents();
    // A lone 0x96 is not valid UTF-8, so any conversion on the way to the record would change it.
    // The space after it also ends the hex escape, which would otherwise take in the digit 3.
    EXPECT_EQ(port.messageBox("Done \x96 3 files", "", Buttons::OKOnly, Icon::None), UserReply::OK);
    EXPECT_EQ(prompter.pending(), 0u);
    EXPECT_EQ(prompter.processEventsCalls(), 1);

    const auto& calls = prompter.calls();
    // Four boxes were asked; the processEvents call has its own counter and adds no entry here.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, PromptCall::Kind::Message);
    EXPECT_EQ(calls[0].text, "Save Edits Thus Far?");
    EXPECT_EQ(calls[0].title, "Question");
    EXPECT_EQ(calls[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(calls[0].icon, Icon::Question);
    EXPECT_EQ(calls[0].defaultButton, 2);
    EXPECT_EQ(calls[1].kind, PromptCall::Kind::Input);
    EXPECT_EQ(calls[1].text, "Enter the password");
    EXPECT_EQ(calls[1].title, "Login");
    EXPECT_TRUE(calls[1].masked);
    EXPECT_EQ(calls[2].defaultText, "12");
    EXPECT_FALSE(calls[2].masked);
    EXPECT_EQ(calls[3].text, "Done \x96 3 files");  // bytes pass untouched
}

struct LoudFailure {
    const char* name;
    std::function<void(ScriptedPrompter&)> script;
    std::function<void(Prompter&)> ask;
    const char* mentioned;  // what the failure message must name
};

TEST(ScriptedPrompter, UnscriptedBoxesFailLoudly) {
    // Two cases queue nothing, two queue an answer of the other kind, and the last queues Yes for
    // a box offering just Abort, Retry and Ignore.
    const std::vector<LoudFailure> cases = {
        {"message with nothing queued", [](ScriptedPrompter&) {},
         [](Prompter& p) { p.messageBox("Overwrite CLAIMS.TXT?", "Confirm", Buttons::YesNo, Icon::Question); },
         "Overwrite CLAIMS.TXT?"},
        {"input with nothing queued", [](ScriptedPrompter&) {},
         [](Prompter& p) { p.inputBox("Find what:", "Find"); }, "Find what:"},
        {"message while an input answer waits", [](ScriptedPrompter& s) { s.input("x"); },
         [](Prompter& p) { p.messageBox("Carrier not found", "Error", Buttons::OKOnly, Icon::Critical); },
         "Carrier not found"},
        {"input while a reply waits", [](ScriptedPrompter& s) { s.reply(UserReply::OK); },
         [](Prompter& p) { p.inputBox("Chart number:", "Search"); }, "Chart number:"},
        {"reply the buttons do not offer", [](ScriptedPrompter& s) { s.reply(UserReply::Yes); },
         [](Prompter& p) { p.messageBox("Disk full", "Error", Buttons::AbortRetryIgnore, Icon::Critical); },
         "Disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        c.script(prompter);
        // Caught by hand because the message text has to be inspected; ADD_FAILURE does not
        // return, so the remaining cases still run.
        try {
            c.ask(prompter);
            ADD_FAILURE() << "no exception";
        } catch (const UnscriptedPrompt& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos) << e.what();
        }
        EXPECT_EQ(prompter.calls().size(), 1u);  // the call is on record all the same
    }
}

}  // namespace
}  // namespace qm::dlg
