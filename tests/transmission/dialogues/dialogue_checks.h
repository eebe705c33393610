// What the dialogue tests share: board transcripts whose ZModem receives run
// through board_rz.py, what a session left in the out-box and the report
// list, and a check that a password it used shows in no status text, no box
// and no line of the trace log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "support/temp_folder.h"
#include "transmission/dialogue_support.h"

namespace qm::transmission::test {

// Before a case: a board folder of its own (no files or log of an earlier case).
inline void freshLine(DialogueOnLine& f) { std::filesystem::remove_all(f.folder / "line"); }

// A transcript from tests/fixtures/transmission/dialogues/ whose board runs
// its ZModem programs (rz, sz) through board_zmodem.py (see there why).
inline std::string boardPlan(const std::string& relativePath) {
    std::string plan = DialogueOnLine::transcript(relativePath);
    for (const char* program : {"rz", "sz"}) {
        const std::string run = std::string(R"("run", ")") + program + "\"";
        const std::string relay = std::string(R"("run", "/usr/bin/python3", ")") + QM_SOURCE_DIR +
                                  "/tests/transmission/dialogues/board_zmodem.py\", \"" + program + "\"";
        for (auto at = plan.find(run); at != std::string::npos; at = plan.find(run, at + relay.size()))
            plan.replace(at, run.size(), relay);
    }
    return plan;
}

// The STATUS text of the session's out-box row (AB050103.F00).
inline std::string outBoxStatus(const std::filesystem::path& data) {
    auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
    return rows.rows.empty() ? "" : std::get<std::string>(rows.rows[0][0]);
}
inline bool outBoxStamped(const std::filesystem::path& data) { return outBoxStatus(data).rfind("SENT ", 0) == 0; }

// The contents of the files RPTS lists, sorted; none when nothing made RPTS.
inline std::vector<std::string> filedReports(const std::filesystem::path& data) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(data / "RPTS.dbf")) return out;
    for (const auto& row : db::Database(data).queryAll("SELECT FILE FROM RPTS").rows)
        out.push_back(testsupport::readBytes(std::get<std::string>(row[0])));
    std::sort(out.begin(), out.end());
    return out;
}

inline void expectSecretHidden(const DialogueOnLine& f, const std::string& secret) {
    ASSERT_FALSE(secret.empty());
    for (const auto& text : f.statuses) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    for (const auto& text : f.boxes()) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    auto log = f.data / "Log.txt";
    ASSERT_TRUE(std::filesystem::exists(log)) << "the trace log was not written";
    EXPECT_EQ(testsupport::readBytes(log).find(secret), std::string::npos);
}

}  // namespace qm::transmission::test
