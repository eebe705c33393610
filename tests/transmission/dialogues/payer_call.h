// What the payer dialogue tests share: a call to the simulated board
// following one of a dialogue's transcripts, a fresh line per table case,
// the session's out-box row, and the check that the password never leaves
// the line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/fs.h"
#include "transmission/dialogue_support.h"
#include "transmission/dialogues/board_plans.h"
#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {

struct PayerCall : DialogueOnLine {
    static constexpr const char* kPassword = "s3cret";

    // A failed case shows the trace log and the bytes the board got.
    void TearDown() override {
        if (HasFailure() && line && !dumped_) {
            dumped_ = true;
            std::string log;
            if (std::filesystem::exists(data / "Log.txt")) log = testsupport::readBytes(data / "Log.txt");
            ADD_FAILURE() << "trace log:\n" << log << "\nthe board got:\n" << testing::PrintToString(sent());
        }
        DialogueOnLine::TearDown();
    }

    // Dials with the board following <dialogue>/<name>.json, the trace log
    // on, the login `loginId`, the fixture password and the line's protocol.
    Terminal& call(const std::string& dialogue, const std::string& name, const std::string& mode, int protocol,
                   const std::string& loginId = "JDOE") {
        shared.TroubleshooterLogOn = true;
        Terminal& t = connect(zmodemReceivesThroughRelay(transcript(dialogue + "/" + name + ".json")), mode);
        t.BBSLoginID = loginId;
        t.BBSPassword = kPassword;
        comm->Protocol = protocol;
        return t;
    }
    // The plan with the board's ZModem receives (rz without --xmodem or
    // --ymodem) run through board_zmodem.py: the receive ends when rz has
    // answered the sender's closing ZFIN, whether or not the sender's "OO"
    // survives its flush, and rz never holds the line itself, so nothing
    // the dialogue sends after the transfer can reach it.
    static std::string zmodemReceivesThroughRelay(const std::string& plan) {
        return replaced(plan, R"("run", "rz", "-q")",
                        std::string(R"("run", "/usr/bin/python3", ")") + QM_SOURCE_DIR +
                            R"(/tests/transmission/dialogues/board_zmodem.py", "rz", "-q")");
    }
    // Prompts that follow an upload wait longer: the sender's closing
    // exchange can hold the line a few seconds on a busy machine.
    void waitLongerAfterUploads() { setNumber("Timeout", 8); }
    // The STATUS text of the session's out-box row.
    std::string sessionRowStatus() {
        auto rows =
            db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
        return std::get<std::string>(rows.rows.at(0).at(0));
    }
    // The received files filed in RPTS (made by the first one filed).
    std::size_t reportsFiled() {
        if (!fs::exists(data / "RPTS.dbf")) return 0;
        return db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size();
    }
    // The one box shown: the failure box for `words` (see failureBoxFor).
    void expectWarningNaming(const std::string& words) {
        ASSERT_EQ(prompter.calls().size(), 1u) << testing::PrintToString(boxes());
        EXPECT_TRUE(failureBoxFor(0, words)) << prompter.calls()[0].title << ": " << prompter.calls()[0].text;
        EXPECT_EQ(statuses.back(), "An Error Occurred");
        EXPECT_FALSE(comm->Online());
    }
    bool bannerShown() const {
        return onScreen(kAllDoneLine);
    }
    // No status text, box, screen line or trace line holds the password.
    void expectPasswordKeptOut() {
        expectSecretHidden(*this, kPassword);
        EXPECT_FALSE(onScreen(kPassword));
        EXPECT_FALSE(testsupport::readBytes(data / "Log.txt").empty());
    }

private:
    bool dumped_ = false;
};

}  // namespace qm::transmission::test
