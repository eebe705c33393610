// Dialogue tests: a terminal on carrier AB, dialled over a pseudo-terminal
// to the simulated board, which follows a transcript (the board's plan; see
// tests/support/sim_board.py). The test sets the session variables a
// dialogue reads, runs the first dialogue procedure with a script code and
// checks the bytes the board received, the status texts, the boxes, the
// screen and the ending.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/serial_line.h"
#include "transmission/dialogues/payer_scripting.h"
#include "transmission/terminal_support.h"

namespace qm::transmission::test {

// How long a test waits for an event it checks before it fails: a bound for
// a failure only, far beyond what a loaded machine takes.
inline constexpr std::chrono::seconds kEventBound{120};

// The line of the banner a completed session ends with.
inline constexpr const char* kAllDoneLine = "**                    All Done!                                         **";

using dialogues::Ending;

struct DialogueOnLine : TerminalFixture {
    std::unique_ptr<testsupport::SimulatedLine> line;
    std::string screen;                  // every byte shown on the terminal screen
    std::vector<std::string> statuses;   // the message panel's texts, in order

    void SetUp() override {
        realTime = true;
        TerminalFixture::SetUp();
        prompter = dlg::ScriptedPrompter{};
        screen.clear();
        statuses.clear();
        comm->guardTime = std::chrono::milliseconds(50);
        comm->commandTimeout = std::chrono::seconds(3);
        comm->dialTimeout = std::chrono::seconds(5);
        comm->onReceived = [this](std::string_view bytes) { screen.append(bytes); };
        host.onRefresh = [this] {
            if (term && (statuses.empty() || statuses.back() != term->panels[2])) statuses.push_back(term->panels[2]);
        };
        // Short waits: a prompt that is not coming fails the step in 3 seconds.
        setNumber("Timeout", 3);
    }
    void TearDown() override {
        TerminalFixture::TearDown();
        if (line) {
            EXPECT_EQ(line->finish(), "OK");
        }
        line.reset();
    }
    // Starts a table case afresh: new tables, a new board with an empty
    // folder and log.
    void fresh() {
        TearDown();
        std::filesystem::remove_all(folder / "line");
        SetUp();
    }
    // Starts each table case but the first afresh (see fresh()).
    void nextCase() {
        if (cases_++ > 0) fresh();
    }
    // Whether the session's out-box row (AB050103.F00) is stamped sent.
    bool stamped() {
        auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
        return !rows.rows.empty() && std::get<std::string>(rows.rows[0][0]).rfind("SENT ", 0) == 0;
    }
    // How many reports were filed (none while there is no RPTS table).
    std::size_t filed() {
        if (!std::filesystem::exists(data / "RPTS.dbf")) return 0;
        return db::Database(data).queryAll("SELECT FILE FROM RPTS").rows.size();
    }
    // The claim file of the session (AB's out-box row names it).
    std::filesystem::path sessionFile() { return carrierFolder("AB") / "AB050103.F00"; }
    // Files the board's transfer programs send or receive.
    std::filesystem::path boardFiles() { return folder / "line" / "board-files"; }
    void boardFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(boardFiles());
        testsupport::writeBytes(boardFiles() / name, bytes);
    }

    // Dials AB, whose board answers and then follows `session` (a JSON list of
    // steps), and sets the session mode. WaitTime seconds last 50 ms.
    Terminal& connect(const std::string& session, const std::string& mode = "SR") {
        line = std::make_unique<testsupport::SimulatedLine>(
            folder / "line", R"({"numbers": {"5551234": "CONNECT 33600"}, "run_may_fail": true, "session": )" +
                                 session + "}");
        db::Database(data).exec("UPDATE CARRIER SET MODEM_NAME = ? WHERE CAR_ABBR = 'AB'",
                                {line->linePath().string()});
        testsupport::writeBytes(sessionFile(), std::string(3000, 'C') + "END");
        Terminal& t = open("AB");
        t.secondLength = std::chrono::milliseconds(50);
        t.dial(Terminal::Dial::Manual);
        t.SessionMode = mode;
        return t;
    }
    // Runs the first dialogue procedure with `code`, recording the status texts.
    Ending run(const std::string& code) {
        statuses.clear();
        auto result = dialogues::runScripting(*term, code);
        EXPECT_TRUE(result.has_value()) << "the procedure returned at entry";
        return result.value_or(Ending::LeftUp);
    }
    // Every byte the board received after the dial.
    std::string sent() const {
        std::string all = line->received();
        auto at = all.find("ATDT5551234\r");
        return at == std::string::npos ? all : all.substr(at + 12);
    }
    // The title and text of each box shown.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& c : prompter.calls()) out.push_back(c.title + ": " + c.text);
        return out;
    }
    bool onScreen(const std::string& text) const { return screen.find(text) != std::string::npos; }
    // Whether a failure box (its title and text) is the one for a failure at
    // the step `words`: the loss-of-connection warning naming them; or, in a
    // mail-only session or where the session's claim file is missing (the
    // dialogue reached its upload), the box that says why nothing was sent.
    bool failureBoxFor(const std::string& title, const std::string& text, const std::string& words) {
        if (shared.MailOnlySession)
            return title == "No claims sent" && text.find("only collects mail and reports") != std::string::npos;
        if (!std::filesystem::exists(sessionFile()))
            return title == "No claim file to send" &&
                   text.find("could not be found, so nothing was sent") != std::string::npos;
        return title == "Warning: Loss of connection detected" &&
               text.find("while attempting to " + words + ". This") != std::string::npos;
    }
    bool failureBoxFor(std::size_t at, const std::string& words) {
        return prompter.calls().size() > at &&
               failureBoxFor(prompter.calls()[at].title, prompter.calls()[at].text, words);
    }
    // Whether the line lost a Kermit Send-Init on its way (the board's
    // "lost" file: ^A, the length, sequence and type "S" of the packet).
    bool lostKermitSendInit() {
        const auto lost = boardFiles() / "lost";
        if (!std::filesystem::exists(lost)) return false;
        const std::string bytes = testsupport::readBytes(lost);
        return bytes.size() > 3 && bytes[0] == '\x01' && bytes[3] == 'S' && bytes.back() == '\r';
    }
    // A board transcript (a JSON list of plan steps) from
    // tests/fixtures/transmission/dialogues/.
    static std::string transcript(const std::string& relativePath) {
        return testsupport::readBytes(std::filesystem::path(QM_FIXTURES_DIR) / "transmission" / "dialogues" /
                                      relativePath);
    }

private:
    int cases_ = 0;  // table cases started (nextCase)
};

}  // namespace qm::transmission::test
