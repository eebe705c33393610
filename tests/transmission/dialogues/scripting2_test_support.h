// What the tests of the second procedure's dialogues add to the shared
// dialogue checks: a fresh line per table case, what the board got before
// the hang-up, the warning box, the paths of the reports filed, and the
// password check over several spellings and the step words.
//
// Their board transcripts start a transfer program once the peer's program
// has shown itself ("rz\r" and the first header of a sender, the first
// header of a receiver), so neither side answers a stale header.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transmission/dialogues/dialogue_checks.h"

namespace qm::transmission::test {

// The loss-of-connection box as boxes() lists it, up to its step words.
inline const std::string kWarningStart =
    "Warning: Loss of connection detected: We have lost the connection to the carrier while attempting to ";

struct Scripting2Dialogue : DialogueOnLine {
    void SetUp() override {
        freshLine(*this);
        DialogueOnLine::SetUp();
    }
    // Dials with the board following a transcript (its "{name}" marks filled
    // in), the trace log on.
    Terminal& dialWith(const std::string& relativePath, const std::string& mode,
                       const std::vector<std::pair<std::string, std::string>>& marks = {}) {
        shared.TroubleshooterLogOn = true;
        std::string plan = boardPlan(relativePath);
        for (const auto& [name, value] : marks) {
            const std::string mark = "{" + name + "}";
            for (auto at = plan.find(mark); at != std::string::npos; at = plan.find(mark, at + value.size()))
                plan.replace(at, mark.size(), value);
        }
        return connect(plan, mode);
    }
    // For a session that is to complete: a generous wait time-out, since the
    // board's transfer program may take a moment to end before its next
    // prompt. (A time-out case keeps the fixture's 3 seconds.)
    void completing() { setNumber("Timeout", 10); }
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
    bool claimFileStamped() const { return outBoxStamped(data); }
    // No status text, box, trace line or step words hold any of `secrets`.
    void expectSecretsKept(const Terminal& t, std::initializer_list<std::string> secrets) {
        EXPECT_NE(testsupport::readBytes(data / "Log.txt").find("Scripting2"), std::string::npos);
        for (const std::string& secret : secrets) {
            expectSecretHidden(*this, secret);
            EXPECT_EQ(t.FailedStep.find(secret), std::string::npos);
        }
    }
};

}  // namespace qm::transmission::test
