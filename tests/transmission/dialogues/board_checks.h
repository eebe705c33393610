// Checks shared by the board dialogue tests: what arrived on the board's
// side, what was filed, and that the login password shows nowhere the user
// or a trace could read it.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "transmission/dialogue_support.h"
#include "transmission/dialogues/board_plans.h"
#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {

struct BoardDialogue : DialogueOnLine {
    static constexpr const char* kPassword = "Pw7!secret";

    // The board's plan from `transcriptPath` with its lrzsz programs run
    // through board_zmodem.py, whose pipes keep their closing bytes (an
    // XModem receiver's last ACK is lost on the line as often as ZModem's
    // "OO"). YModem runs stay on the line itself: through the relay a YModem
    // send loses the prompt that follows it.
    static std::string zmodemThroughRelay(const std::string& transcriptPath) {
        const std::string relay = std::string(R"("run", "/usr/bin/python3", ")") + QM_SOURCE_DIR +
                                  "/tests/transmission/dialogues/board_zmodem.py\", \"";
        std::string plan = boardPlan(transcriptPath);
        for (const char* program : {"rz", "sz"})
            plan = replaced(plan, relay + program + "\", \"--ymodem", std::string(R"("run", ")") + program + "\", \"--ymodem");
        return plan;
    }
    // Dials with the board following `transcriptPath` (see
    // zmodemThroughRelay), logs in as
    // `login` with kPassword, in `mode`, with the trace log on. The board
    // offers report.txt; write other board files after this call.
    Terminal& dialBoard(const std::string& transcriptPath, const std::string& mode,
                        const std::string& login = "JDOE") {
        std::filesystem::remove_all(folder / "line");  // the board files and log of an earlier case
        boardFile("report.txt", "997 ACCEPTED\r\n");
        shared.TroubleshooterLogOn = true;
        Terminal& t = connect(zmodemThroughRelay(transcriptPath), mode);
        comm->Protocol = 3;  // YModem unless the case sets another; ZModem goes through the relay
        t.BBSLoginID = login;
        t.BBSPassword = kPassword;
        return t;
    }
    // A session that should complete gets time for the prompt that follows a
    // transfer (lrzsz's closing handshake can hold the line a few seconds).
    void allowForTransfers() { setNumber("Timeout", 10); }
    // Runs the dialogue of `code` where no box is expected: a box shown
    // anyway is answered and reported with the end of the screen.
    Ending runWithoutBoxes(const std::string& code) {
        prompter.reply(dlg::UserReply::OK);
        Ending ending = run(code);
        EXPECT_EQ(boxes(), std::vector<std::string>{}) << screen.substr(screen.size() > 600 ? screen.size() - 600 : 0);
        return ending;
    }
    // Copies of the session's claim file the board received.
    int claimFilesOnBoard() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(boardFiles()))
            if (e.path().filename().string().rfind("AB050103.F00", 0) == 0) {
                std::string got = testsupport::readBytes(e.path());
                const std::string sent = testsupport::readBytes(sessionFile());
                // XModem fills its last 128-byte block with ^Z.
                if (got.size() > sent.size() && got.size() % 128 == 0) got.erase(got.find_last_not_of('\x1a') + 1);
                EXPECT_EQ(got, sent);
                ++n;
            }
        return n;
    }
    std::size_t reportsFiled() {
        try {
            return db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size();
        } catch (const std::exception&) {
            return 0;  // nothing was filed: no RPTS table yet
        }
    }
    bool claimFileStamped() {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE FILE = 'AB050103.F00'");
        return rows.rows.size() == 1 && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // The password is in no status text, box or trace line.
    void expectPasswordHidden() { expectSecretHidden(*this, kPassword); }
    // A session that ran to its end: the All Done banner, the line hung up,
    // the password nowhere.
    void expectCompleted() {
        EXPECT_TRUE(onScreen(kAllDoneLine));
        EXPECT_FALSE(comm->Online());
        expectPasswordHidden();
    }
    // The loss-of-connection box named these words.
    void expectLostWhile(const std::string& words) {
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Warning: Loss of connection detected");
        EXPECT_NE(prompter.calls()[0].text.find("while attempting to " + words + ". This"), std::string::npos)
            << prompter.calls()[0].text;
        EXPECT_FALSE(comm->Online());
    }
};

}  // namespace qm::transmission::test
