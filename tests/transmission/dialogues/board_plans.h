// Board plans made of transcript pieces: each piece a JSON list of plan
// steps, joined into one list in order.
#pragma once

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "transmission/dialogue_support.h"

namespace qm::transmission::test {

inline std::string joinPlans(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        const auto open = piece.find('['), close = piece.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close <= open) continue;
        std::string inner = piece.substr(open + 1, close - open - 1);
        if (inner.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (!out.empty()) out += ",";
        out += inner;
    }
    return "[" + out + "]";
}

// The transcripts of one dialogue's folder, joined.
inline std::string plan(const std::string& dialogue, const std::vector<const char*>& names) {
    std::string out = "[]";
    for (const char* name : names)
        out = joinPlans({out, DialogueOnLine::transcript(dialogue + "/" + name + ".json")});
    return out;
}

// The rows of a table, 0 when it is not there yet.
inline std::size_t rowCount(const std::filesystem::path& data, const std::string& table) {
    try {
        return db::Database(data).queryAll("SELECT * FROM " + table).rows.size();
    } catch (const std::exception&) {
        return 0;
    }
}

// The text with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The carrier's stored board passwords: BBSUSERPW, BBSPW2 and PASSWORD.
inline std::vector<std::string> storedPasswords(const std::filesystem::path& data, const std::string& abbr) {
    auto rows = db::Database(data).queryAll("SELECT BBSUSERPW, BBSPW2, PASSWORD FROM CARRIER WHERE CAR_ABBR = ?",
                                            {abbr});
    std::vector<std::string> out;
    if (rows.rows.empty()) return out;
    for (const auto& v : rows.rows[0])
        out.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
    return out;
}

// Whether `secret` shows in a status text, a box (its text, title or the
// default of an unmasked field) or the trace log.
inline void expectNotShown(const DialogueOnLine& f, const std::vector<std::string>& statuses,
                           const std::string& secret) {
    SCOPED_TRACE("secret " + secret);
    for (const auto& s : statuses) EXPECT_EQ(s.find(secret), std::string::npos) << s;
    for (const auto& c : f.prompter.calls()) {
        EXPECT_EQ(c.text.find(secret), std::string::npos) << c.text;
        EXPECT_EQ(c.title.find(secret), std::string::npos) << c.title;
        if (!c.masked) {
            EXPECT_EQ(c.defaultText.find(secret), std::string::npos) << c.defaultText;
        }
    }
    std::string log;
    if (std::filesystem::exists(f.data / "Log.txt")) log = testsupport::readBytes(f.data / "Log.txt");
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(f.term->loginCaption.find(secret), std::string::npos) << f.term->loginCaption;
}

// A payer dialogue's test: a fresh board folder per case (the board's
// receiver would skip a file an earlier case uploaded), the trace log on, and
// time for prompts that follow a transfer (lrzsz's closing handshake can keep
// the line a few seconds).
struct PayerDialogue : DialogueOnLine {
    void SetUp() override {
        DialogueOnLine::SetUp();
        std::filesystem::remove_all(boardFiles());
        setNumber("Timeout", 10);
        shared.TroubleshooterLogOn = true;
    }
    // Whether the session's claim file is stamped sent in the out-box.
    bool stamped() {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE FILE = 'AB050103.F00'");
        return !rows.rows.empty() && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // One mode's session: the transcripts of `dialogue` named by `pieces`.
    struct ModeCase {
        const char* mode;
        std::vector<const char*> pieces;
        bool sends;                         // the claim file goes up and is stamped
        std::size_t received;               // files filed with RPTS rows
        std::vector<std::string> statuses;  // the status texts, in order
    };
    // Runs the case on a fresh terminal and checks what every completed
    // session shows: the banner, no box, the stored passwords unchanged and
    // none of them shown. The caller checks what is its dialogue's own.
    Terminal& runMode(const std::string& dialogue, const std::string& code, const ModeCase& c) {
        TearDown();
        SetUp();
        Terminal& t = connect(plan(dialogue, c.pieces), c.mode);
        EXPECT_EQ(run(code), Ending::AllDone);
        EXPECT_EQ(stamped(), c.sends);
        if (c.sends) {
            EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                      testsupport::readBytes(sessionFile()));
        }
        EXPECT_EQ(rowCount(data, "RPTS"), c.received);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_TRUE(onScreen("All Done!"));
        EXPECT_EQ(storedPasswords(data, "AB"), (std::vector<std::string>{"s3cret", "next1", "PW1"}));
        expectNotShown(*this, statuses, "s3cret");
        return t;
    }
    // Box `at` is the failure box for `words` (see failureBoxFor).
    void expectWarningNames(std::size_t at, const std::string& words) {
        ASSERT_GT(prompter.calls().size(), at);
        EXPECT_TRUE(failureBoxFor(at, words)) << prompter.calls()[at].title << ": " << prompter.calls()[at].text;
    }
    // Box `at` offers `password`, which could not be stored, in a masked
    // field, and nothing else is shown.
    void expectOfferedMasked(std::size_t at, const std::string& password) {
        ASSERT_EQ(prompter.calls().size(), at + 1);
        EXPECT_EQ(prompter.calls()[at].kind, dlg::PromptCall::Kind::Input);
        EXPECT_EQ(prompter.calls()[at].title, "New password not saved");
        EXPECT_TRUE(prompter.calls()[at].masked);
        EXPECT_EQ(prompter.calls()[at].defaultText, password);
        expectNotShown(*this, statuses, password);
    }
    // Runs `code` in mode "S" on `session` (which leads to the upload) with
    // the claim file gone: nothing is sent and the warning names "transmit".
    void expectNoClaimFileSent(const std::string& session, const std::string& code) {
        connect(session, "S");
        std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run(code), Ending::LostConnection);
        // The box says what happened: no claim file, no lost connection.
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "No claim file to send");
        EXPECT_NE(prompter.calls()[0].text.find("could not be found, so nothing was sent"), std::string::npos)
            << prompter.calls()[0].text;
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(std::filesystem::exists(boardFiles() / "AB050103.F00"));
    }
};

}  // namespace qm::transmission::test
