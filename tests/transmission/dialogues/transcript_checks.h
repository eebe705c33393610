// Checks shared by the payer dialogue tests: what a run left behind (the
// bytes the board got, the reports filed, the out-box row stamped) and that
// the session's password showed up nowhere the user or the trace log sees.
//
// The board transcripts (tests/fixtures/transmission/dialogues/) keep the
// transfer programs from holding the line after a file is complete: the
// board's rz runs under `timeout 2` (lrzsz's receiver may wait up to 30
// seconds for the sender's last bytes), the board sends "OO" after its sz
// (which ends our receiver's same wait at once), and after G-Kermit the
// board's side of the line is made raw again with `stty raw -echo`. Replies
// after a transfer are awaited, not expected, as a transfer can leave bytes
// on the line.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "transmission/dialogue_support.h"

namespace qm::transmission::test {

inline constexpr const char* kLossTitle = "Warning: Loss of connection detected";

// `first` followed by `then`.
inline std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct PayerDialogue : DialogueOnLine {
    void SetUp() override {
        DialogueOnLine::SetUp();
        shared.TroubleshooterLogOn = true;  // the trace log is written, so it can be searched
        std::filesystem::remove_all(folder / "line");  // nothing left from an earlier case
    }
    // Starts a fresh terminal and board for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
    }
    // The files the board's transfer programs send: name and bytes.
    std::vector<std::pair<std::string, std::string>> offered;
    // Dials with a transcript of tests/fixtures/transmission/dialogues/.
    Terminal& connectTo(const std::string& transcriptPath, const std::string& mode) {
        for (const auto& [name, bytes] : offered) boardFile(name, bytes);
        return connect(transcript(transcriptPath), mode);
    }

    // The texts of the reports filed in <data>/Reports with their RPTS rows, sorted.
    std::vector<std::string> filedReports() {
        db::Database db(data);
        std::vector<std::string> out;
        if (!std::filesystem::exists(data / "RPTS.dbf") && !std::filesystem::exists(data / "rpts.dbf")) return out;
        for (const auto& row : db.queryAll("SELECT FILE FROM RPTS").rows) {
            std::filesystem::path file = std::get<std::string>(row[0]);
            EXPECT_EQ(file.parent_path(), data / "Reports");
            out.push_back(testsupport::readBytes(file));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // True when the session's claim file is stamped sent in the out-box.
    bool claimFileStamped() {
        db::Database db(data);
        auto rows = db.queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
        return rows.rows.size() == 1 && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // Each piece came in this order among the bytes the board received.
    void expectSentInOrder(const std::vector<std::string>& pieces) {
        const std::string all = sent();
        std::size_t at = 0;
        for (const auto& piece : pieces) {
            auto found = all.find(piece, at);
            ASSERT_NE(found, std::string::npos) << "not sent (in order): " << piece << " in " << ::testing::PrintToString(all);
            at = found + piece.size();
        }
    }
    // The password is in no status text, box, step words, screen line shown
    // by the dialogue, or trace line.
    void expectNoPassword() {
        const std::string& password = term->BBSPassword;
        ASSERT_FALSE(password.empty());
        for (const auto& s : statuses) EXPECT_EQ(s.find(password), std::string::npos) << s;
        for (const auto& b : boxes()) EXPECT_EQ(b.find(password), std::string::npos) << b;
        EXPECT_EQ(term->FailedStep.find(password), std::string::npos);
        std::string log = testsupport::readBytes(data / "Log.txt");
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(log.find(password), std::string::npos);
    }
    // The one failure box names `words` (see failureBoxFor).
    void expectLossNaming(const std::string& words) {
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(failureBoxFor(0, words)) << prompter.calls()[0].title << ": " << prompter.calls()[0].text;
        EXPECT_EQ(term->panels[2], "An Error Occurred");
        EXPECT_FALSE(comm->Online());
    }

    // One run of a dialogue over a transcript that completes.
    struct ModeCase {
        std::string transcript;             // under tests/fixtures/transmission/dialogues/
        std::string mode;
        std::vector<std::string> replies;   // what the board got, in order
        std::vector<std::string> statuses;  // the message panel's texts
        std::vector<std::string> shown;     // whole lines on the screen
        std::vector<std::string> reports;   // texts filed, sorted
        bool stamped = false;               // the claim file went up and was stamped
        bool flagAfter = false;             // the upload flag at the end
        std::function<void(Terminal&)> before = {};  // changes to the session before the run
    };
    // Runs each case on a fresh terminal and board.
    void runModeCases(const std::string& code, const std::vector<ModeCase>& cases) {
        for (const ModeCase& c : cases) {
            SCOPED_TRACE(c.transcript);
            if (&c != &cases.front()) restart();
            Terminal& t = connectTo(c.transcript, c.mode);
            if (c.before) c.before(t);
            prompter.reply(dlg::UserReply::OK);  // a box shown by mistake fails the checks below, not the run
            EXPECT_EQ(run(code), Ending::AllDone);
            expectSentInOrder(c.replies);
            EXPECT_EQ(statuses, c.statuses);
            for (const auto& text : c.shown) EXPECT_TRUE(onScreen(text + "\r\n")) << text;
            EXPECT_TRUE(onScreen(std::string(kAllDoneLine) + "\r\n"));
            EXPECT_EQ(filedReports(), c.reports);
            EXPECT_EQ(claimFileStamped(), c.stamped);
            if (c.stamped) {
                EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00").substr(0, 3003),
                          testsupport::readBytes(sessionFile()));
            }
            EXPECT_EQ(t.blnUploadFlag, c.flagAfter);
            EXPECT_EQ(lostKermitSendInit(), c.transcript.find("send_init_lost") != std::string::npos);
            EXPECT_TRUE(boxes().empty()) << boxes().front();
            EXPECT_FALSE(comm->Online());
            expectNoPassword();
        }
    }

    // One run that ends in the loss-of-connection warning.
    struct FailureCase {
        std::string transcript;
        std::string mode;
        std::string words;             // the step the warning names
        bool removeClaimFile = false;  // the session's claim file is gone before the run
        std::vector<std::string> reports = {};  // texts filed before the failure, sorted
        std::string lastStatus = {};  // when given, the status text the warning followed
    };
    void runFailureCases(const std::string& code, const std::vector<FailureCase>& cases) {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(c.transcript);
            if (&c != &cases.front()) restart();
            connectTo(c.transcript, c.mode);
            if (c.removeClaimFile) std::filesystem::remove(sessionFile());
            prompter.reply(dlg::UserReply::OK);
            EXPECT_EQ(run(code), Ending::LostConnection);
            expectLossNaming(c.words);
            if (!c.lastStatus.empty()) {
                ASSERT_GE(statuses.size(), 2u);
                EXPECT_EQ(statuses[statuses.size() - 2], c.lastStatus);
            }
            EXPECT_FALSE(claimFileStamped());
            EXPECT_EQ(filedReports(), c.reports);
            EXPECT_FALSE(onScreen(kAllDoneLine));
            expectNoPassword();
        }
    }
};

}  // namespace qm::transmission::test
