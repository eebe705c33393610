/*
 * Plays scripted answers into the masked login window and checks which typed texts get in, what
 * the user is told and which setting supplies the password. A window test queues its answers on a
 * ScriptedPrompter, runs GetLoginWithMaskedInputBox against the fixture's store and passes the
 * recorded calls to expectWindowCalls. The expected password is read from that same store, so the
 * built-in default is never spelled out here. The SameSecret test checks the text comparison
 * alone, without store or window.
 */
#include "common/technician_login.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/registry_routines.h"
#include "common/settings_fixture.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::common {
namespace {

using dlg::PromptCall;
using dlg::ScriptedPrompter;
using dlg::UserReply;

class TechnicianLoginTest : public SettingsStoreTest {
protected:
    // Every box is the login window's: a masked input titled "Login", or the
    // wrong-password message; none shows the password.
    void expectWindowCalls(const ScriptedPrompter& prompter, const std::string& password, int messages) {
        int shown = 0;
        for (const PromptCall& call : prompter.calls()) {
            EXPECT_EQ(call.title, "Login");
            if (call.kind == PromptCall::Kind::Input) {
                EXPECT_TRUE(call.masked);
                EXPECT_EQ(call.defaultText, "");
            } else {
                EXPECT_EQ(call.text, "Invalid Password, try again!");
                ++shown;
            }
            // Needs a non-empty password: find on an empty string returns 0, not npos, and both
            // checks would fail on every call.
            EXPECT_EQ(call.text.find(password), std::string::npos);
            EXPECT_EQ(call.title.find(password), std::string::npos);
        }
        EXPECT_EQ(shown, messages);
        // An answer still queued means the window closed before it had asked for everything the
        // test scripted.
        EXPECT_EQ(prompter.pending(), 0u);
    }
};

TEST_F(TechnicianLoginTest, RightPasswordIsAccepted) {
    std::string password = technicianPassword(store());
    // An empty password would make the search for it in the window texts meaningless, so the test
    // stops here.
    ASSERT_FALSE(password.empty());
    ScriptedPrompter prompter;
    prompter.input(password);
    EXPECT_TRUE(GetLoginWithMaskedInputBox(prompter, store()));
    EXPECT_EQ(prompter.calls().size(), 1u);
    expectWindowCalls(prompter, password, 0);
}

TEST_F(TechnicianLoginTest, WrongPasswordIsToldAndAskedAgain) {
    std::string password = technicianPassword(store());
    ScriptedPrompter prompter;
    // The answers are used in this order: a wrong text, OK on the message, then the right
    // password. The recorded calls are therefore input, message, input, with the message at index
    // 1.
    prompter.input("guess").reply(UserReply::OK).input(password);
    EXPECT_TRUE(GetLoginWithMaskedInputBox(prompter, store()));
    // An ASSERT, because the next check indexes calls()[1].
    ASSERT_EQ(prompter.calls().size(), 3u);
    EXPECT_EQ(prompter.calls()[1].kind, PromptCall::Kind::Message);
    expectWindowCalls(prompter, password, 1);
}

TEST_F(TechnicianLoginTest, CancelRefuses) {
    std::string password = technicianPassword(store());
    ScriptedPrompter first;
    first.cancelInput();
    EXPECT_FALSE(GetLoginWithMaskedInputBox(first, store()));
    expectWindowCalls(first, password, 0);

    // A second prompter keeps the two runs apart, so each message count covers one window only.
    ScriptedPrompter later;
    std::string lowered = password;
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values. The lowered text is a wrong password only if the real one holds a capital letter.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    later.input(lowered).reply(UserReply::OK).cancelInput();  // letter case counts
    EXPECT_FALSE(GetLoginWithMaskedInputBox(later, store()));
    expectWindowCalls(later, password, 1);
}

TEST_F(TechnicianLoginTest, PasswordIsASetting) {
    // Read before the setting is written, since afterwards the store answers with the site's
    // password. It serves below first as a wrong password and then as the expected fallback.
    std::string builtIn = technicianPassword(store());
    auto troubleshooting = RegistryRoutines::at(store(), kTroubleshooting);
    ASSERT_TRUE(troubleshooting.CreateKey());
    ASSERT_TRUE(troubleshooting.SetRegistryValue("TechnicianPassword", std::string("s1te-Pw"), reg::ValueType::String));
    EXPECT_EQ(technicianPassword(store()), "s1te-Pw");

    ScriptedPrompter prompter;
    // The setting replaces the built-in password instead of adding a second one, so the old one
    // now brings up the message.
    prompter.input(builtIn).reply(UserReply::OK).input("s1te-Pw");
    EXPECT_TRUE(GetLoginWithMaskedInputBox(prompter, store()));
    expectWindowCalls(prompter, "s1te-Pw", 1);

    // An empty setting does not open the window to an empty password.
    ASSERT_TRUE(troubleshooting.SetRegistryValue("TechnicianPassword", std::string(), reg::ValueType::String));
    EXPECT_EQ(technicianPassword(store()), builtIn);
}

TEST_F(TechnicianLoginTest, SupportArchivePasswordIsItsOwnSetting) {
    const std::string builtIn = supportArchivePassword(store());
    EXPECT_EQ(builtIn, technicianPassword(store()));  // one built-in default for both

    auto troubleshooting = RegistryRoutines::at(store(), kTroubleshooting);
    ASSERT_TRUE(troubleshooting.CreateKey());
    ASSERT_TRUE(troubleshooting.SetRegistryValue("TechnicianPassword", std::string("s1te-Pw"), reg::ValueType::String));
    EXPECT_EQ(supportArchivePassword(store()), builtIn);  // a site's technician password leaves the archive's alone

    ASSERT_TRUE(troubleshooting.SetRegistryValue("SupportArchivePassword", std::string("Arch1ve"), reg::ValueType::String));
    EXPECT_EQ(supportArchivePassword(store()), "Arch1ve");
    EXPECT_EQ(technicianPassword(store()), "s1te-Pw");
}

// The rows "ab" and "abcd" against "abc" catch a comparison that stops at the end of the shorter
// text.
TEST(SameSecret, ComparesWholeTexts) {
    struct Case {
        const char* typed;
        const char* secret;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{"abc", "abc", true},
                                           {"", "", true},
                                           {"abd", "abc", false},
                                           {"ab", "abc", false},
                                           {"abcd", "abc", false},
                                           {"", "abc", false},
                                           {"ABC", "abc", false}}) {
        EXPECT_EQ(sameSecret(c.typed, c.secret), c.same) << c.typed << " / " << c.secret;
    }
}

}  // namespace
}  // namespace qm::common
