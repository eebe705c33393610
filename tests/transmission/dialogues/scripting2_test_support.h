// Checks shared by the tests of the second dialogue procedure's dialogues:
// what the board got before the hang-up, the warning box, the report rows
// filed, the out-box stamp, and that the password went nowhere but the line.
//
// The board transcripts under tests/fixtures/transmission/dialogues/ start
// their transfer program once the peer's program has shown itself ("rz\r"
// and the first header of a sender, the first header of a receiver), so
// neither side answers a stale header. ZModem's closing "OO" can be lost
// between two programs on a pseudo-terminal, leaving the receiver waiting
// for it: a board that sent sends "OO" once more, and a board that received
// runs its receiver under a 2-second limit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/logs.h"
#include "transmission/dialogue_support.h"

namespace qm::transmission::test {

// The loss-of-connection box as boxes() lists it, up to its step words.
inline const std::string kWarningStart =
    "Warning: Loss of connection detected: We have lost the connection to the carrier while attempting to ";

struct Scripting2Dialogue : DialogueOnLine {
    // Each case of a table starts on a fresh line: the board's log and
    // files of the case before are gone.
    void SetUp() override {
        std::filesystem::remove_all(folder / "line");
        DialogueOnLine::SetUp();
    }
    // The bytes the board got before the hang-up escape.
    std::string beforeHangUp() const {
        std::string all = sent();
        return all.substr(0, all.find("+++"));
    }
    // Whether `boxText` is the loss-of-connection warning naming `words`.
    static bool warns(const std::string& boxText, const std::string& words) {
        return boxText.rfind(kWarningStart + words + ". This can be", 0) == 0;
    }
    // The FILE of every RPTS row, in name order (none when there is no RPTS).
    std::vector<std::string> reportsFiled() {
        std::vector<std::string> files;
        db::Database db(data);
        if (!db.tableExists("RPTS")) return files;
        for (const auto& row : db.queryAll("SELECT FILE FROM RPTS ORDER BY FILE").rows)
            files.push_back(std::get<std::string>(row[0]));
        return files;
    }
    // Whether the session's out-box row was stamped sent.
    bool claimFileStamped() {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = "
                                                "'AB050103.F00' AND SENT IS NOT NULL");
        return !rows.rows.empty() && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // For a session that is to complete: a generous wait time-out, since the
    // board's transfer program may take a moment to end before its next
    // prompt. (A time-out case keeps the fixture's 3 seconds.)
    void completing() { setNumber("Timeout", 10); }
    // Turns the trace log on for the run that follows.
    void traceOn() { shared.TroubleshooterLogOn = true; }
    // No status text, box, step words or trace line holds any of `secrets`.
    void expectSecretsKept(const Terminal& t, std::initializer_list<std::string> secrets) {
        std::string log = testsupport::readBytes(data / common::kTraceLogName);
        EXPECT_NE(log.find("Scripting2"), std::string::npos) << "the trace log was not written";
        for (const std::string& secret : secrets) {
            for (const auto& s : statuses) EXPECT_EQ(s.find(secret), std::string::npos) << s;
            for (const auto& b : boxes()) EXPECT_EQ(b.find(secret), std::string::npos) << b;
            EXPECT_EQ(t.FailedStep.find(secret), std::string::npos);
            EXPECT_EQ(log.find(secret), std::string::npos) << "the trace log holds a password";
        }
    }
    // `text` with every "{name}" replaced by `value`.
    static std::string fill(std::string text, const std::string& name, const std::string& value) {
        const std::string mark = "{" + name + "}";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
        return text;
    }
};

}  // namespace qm::transmission::test
