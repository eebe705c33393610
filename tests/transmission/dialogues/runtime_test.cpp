// The dialogue runtime on a real line: a small dialogue written as steps,
// run against the simulated board with the real transfer programs.
#include <gtest/gtest.h>

#include "transmission/dialogue_support.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;

// Logs in, uploads unless the mode is "R", downloads unless it is "S".
const Dialogue kSample{30, 5, nullptr, {
    status("Waiting for the board"),
    wait("login:", "log in"),
    line(&Terminal::BBSLoginID),
    branch("cmd>|refused", {"", "refused"}, orFail("log in")),
    ifMode({"R"}, "mail"),
    line("UPLOAD"),
    upload("send your claims"),
    status("Claims have been sent!"),
    wait("cmd>", "send your claims"),
    ifMode({"S"}, "end"),
    label("mail"),
    line("DOWNLOAD"),
    download(),
    label("end"),
    done(),
    label("refused"),
    box("Refused", Text([](Session& s) { return "Login " + s.terminal().BBSLoginID + " refused"; })),
    fail(),
}};

// Enters the session first and only then runs the steps, the order the other tests here use with
// runScript too. The check on enter is an EXPECT because ASSERT macros need a function returning
// void, and this one returns the ending.
Ending runSample(Terminal& t, Procedure procedure = Procedure::First) {
    Session s(t, procedure);
    EXPECT_TRUE(s.enter("Sample"));
    return runDialogue(s, kSample);
}

struct Runtime : DialogueOnLine {};

TEST_F(Runtime, SendsAndReceivesByModeAndEndsWithTheBanner) {
    // The board's sz sends this file by name, so it must exist before the session reaches
    // DOWNLOAD.
    boardFile("report.txt", "997 ACCEPTED\r\n");
    // The board expects both UPLOAD and DOWNLOAD, so neither ifMode step may jump: the run goes
    // straight through the upload and on to the mail. In the raw string, \r stays two characters
    // and is read as a JSON escape. The closing "OO" repeats the end of the ZModem transfer, which
    // sz can lose as it exits.
    Terminal& t = connect(R"([["send", "login: "], ["expect", "JDOE\r"], ["send", "cmd>"],
        ["expect", "UPLOAD\r"], ["pause", 0.3], ["run", "timeout", "5", "rz", "-q", "-b", "-u"], ["send", "cmd>"],
        ["await", "DOWNLOAD\r"], ["pause", 0.3], ["run", "sz", "-q", "-b", "report.txt"], ["send", "OO"]])");
    t.BBSLoginID = "JDOE";
    // Set before runSample, because the session takes its wait time-out from this setting when it
    // is prepared.
    setNumber("Timeout", 10);
    // Drops whatever dialling reported, so that the exact list compared below holds the dialogue's
    // own texts only.
    statuses.clear();
    EXPECT_EQ(runSample(t), Ending::AllDone);
    EXPECT_EQ(testsupport::readBytes(boardFiles() / "AB050103.F00"), testsupport::readBytes(sessionFile()));
    db::Database db(data);
    auto status = db.queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'AB' AND FILE = 'AB050103.F00'");
    ASSERT_EQ(status.rows.size(), 1u);
    // Only the first five characters are compared; what follows them is not checked here.
    EXPECT_EQ(std::get<std::string>(status.rows[0][0]).substr(0, 5), "SENT ");
    EXPECT_EQ(db.queryAll("SELECT FILE FROM RPTS").rows.size(), 1u);
    EXPECT_FALSE(t.blnUploadFlag);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Waiting for the board", "Claims have been sent!"}));
    EXPECT_TRUE(onScreen(kAllDoneLine));
    EXPECT_FALSE(onScreen("close automatically"));
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
    EXPECT_EQ(comm->UserControlMode, 15);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(Runtime, ATimeOutNamesTheStepWordsAndTheFirstProcedureFillsEmptyOnes) {
    struct Case {
        const char* session;
        Procedure procedure;
        const char* words;
    };
    // The board goes wrong at two points: in the first case the "login:" prompt never comes, in
    // the second the log-in is sent but neither "cmd>" nor "refused" follows. Both steps carry the
    // words "log in", one through wait and the other through orFail, so both boxes must name the
    // same step.
    for (const Case& c : {Case{R"([["send", "hello"]])", Procedure::First, "log in"},
                          Case{R"([["send", "login: "], ["expect", "JDOE\r"], ["send", "hello"]])",
                               Procedure::First, "log in"}}) {
        SCOPED_TRACE(c.words);
        nextCase();
        Terminal& t = connect(c.session, "S");
        t.BBSLoginID = "JDOE";
        // Queued before the run, since the box opens and needs its answer while runSample is still
        // under way.
        prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(runSample(t, c.procedure), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Warning: Loss of connection detected");
        // The search includes the ". This" that follows the words, so a longer step text that
        // merely begins with them would not match.
        EXPECT_NE(prompter.calls()[0].text.find("while attempting to " + std::string(c.words) + ". This"),
                  std::string::npos);
        EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::Exclamation);
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_FALSE(comm->Online());
    }
}

TEST_F(Runtime, EmptyStepWordsAreFilledOnlyByTheFirstProcedure) {
    for (Procedure p : {Procedure::First, Procedure::Second}) {
        TearDown();
        SetUp();
        Terminal& t = connect(R"([["send", "hello"]])");
        prompter.reply(dlg::UserReply::OK);
        Session s(t, p);
        ASSERT_TRUE(s.enter("Test"));
        // Cleared after enter, so that the wait, which is given no words, times out with nothing
        // to name. The first procedure then says "transmit", while the second leaves a gap:
        // "attempting to . This".
        t.FailedStep.clear();
        // One second is enough, as "never" does not come and each pass has to sit out the whole
        // time-out.
        s.timeoutMs = 1000;
        EXPECT_EQ(runScript(s, {wait("never")}), Ending::LostConnection);
        EXPECT_NE(prompter.calls().back().text.find(p == Procedure::First ? "attempting to transmit. This"
                                                                         : "attempting to . This"),
                  std::string::npos);
    }
}

TEST_F(Runtime, ARefusedLoginShowsItsBoxThenTheWarning) {
    // "refused" arrives as "ref" and, 0.2 seconds later, "used", with terminal escape sequences
    // around it. The branch has to match across the two arrivals, and it then takes the second
    // alternative's label, "refused".
    Terminal& t = connect(R"([["send", "login: "], ["expect", "JDOE\r"], ["send", "\u001b[1mref"], ["pause", 0.2],
                              ["send", "used\u001b[0m"]])");
    t.BBSLoginID = "JDOE";
    // Two answers, in the order the boxes open: the script's own "Refused" box, then the warning
    // that fail() leads to.
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    // fail() has no words of its own, so the warning below says "transmit" and not the "log in" of
    // the steps before it.
    EXPECT_EQ(runSample(t), Ending::LostConnection);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Refused: Login JDOE refused",
                           "Warning: Loss of connection detected: We have lost the connection to the carrier while "
                           "attempting to transmit. This can be for several reasons, from poor line conditions, to "
                           "someone picking up the telephone on the line you are dialing out from. We recommend you "
                           "attempt to send the file again. If you still get this message, you may have the wrong "
                           "user ID, the wrong password, or there may be something wrong with your modem."}));
}

TEST_F(Runtime, AnOfflineLineGetsTheBannerAndTheAutoCloseNotice) {
    Terminal& t = connect(R"([])");
    setNumber("AutoCloseTerm", 1);
    // The line goes down before the dialogue starts. That counts as a finished session, not a lost
    // one: the ending is AllDone and no box opens, although the board never sent a prompt.
    comm->hangUp();
    EXPECT_EQ(runSample(t), Ending::AllDone);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(onScreen("**  This Screen will close automatically for you in 10 seconds          **"));
    EXPECT_TRUE(t.running(t.tmrAutoCloseTerm));
}

// The program's own refusal to upload says what happened; it is no lost
// connection.
TEST_F(Runtime, ARefusedUploadSaysWhyAndSendsNothing) {
    struct Case {
        const char* name;
        bool mailOnly;
        const char* title;
        const char* text;
    };
    // The two refusals come from different places, a claim file that is gone and a session that
    // may not send, and each must show its own title and reason.
    for (const Case& c : {Case{"no claim file", false, "No claim file to send", "could not be found"},
                          Case{"mail-only session", true, "No claims sent", "only collects mail and reports"}}) {
        SCOPED_TRACE(c.name);
        nextCase();
        // The transcript stops after UPLOAD and starts no receiving program, because the upload
        // has to be refused on this side.
        Terminal& t = connect(R"([["send", "login: "], ["expect", "JDOE\r"], ["send", "cmd>"],
                                  ["expect", "UPLOAD\r"]])", "S");
        t.BBSLoginID = "JDOE";
        // Arranged after connect and before runSample, so the log-in goes as usual and the refusal
        // comes at the upload step.
        if (c.mailOnly)
            shared.MailOnlySession = true;
        else
            std::filesystem::remove(sessionFile());
        prompter.reply(dlg::UserReply::OK);
        // The ending is the same as for a lost line, so only the single box, checked below, tells
        // the two apart.
        EXPECT_EQ(runSample(t), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, c.title);
        EXPECT_NE(prompter.calls()[0].text.find(c.text), std::string::npos) << prompter.calls()[0].text;
        EXPECT_EQ(prompter.calls()[0].text.find("lost the connection"), std::string::npos);
        EXPECT_FALSE(stamped());
        EXPECT_FALSE(comm->Online());
        // The flag lives in state shared with the session, so it is put back at the end of each
        // pass.
        shared.MailOnlySession = false;
    }
}

// A Disconnect ends the wait under way at once, and a dialogue that goes on
// to another wait or pause takes the user-disconnected ending without
// waiting either out.
TEST_F(Runtime, ADisconnectDuringAWaitTakesTheUserDisconnectedEnding) {
    struct Case {
        const char* name;
        Script script;
    };
    // In the second case orNext lets the script go on after a wait that fails. Undisturbed, it
    // would last about 80 seconds: three waits of 20 seconds and a pause of 20.
    const Case cases[] = {
        {"one wait", {wait("never")}},
        {"waits and a pause after it", {wait("never", orNext()), pause(20), wait("never again", orNext()),
                                        wait("nor this")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        Terminal& t = connect(R"([["send", "login: "]])");
        // Makes a scripted second last a real one, so pause(20) would overrun the 10-second limit
        // below if it were not cut short.
        t.secondLength = std::chrono::milliseconds(1000);
        Session s(t, Procedure::First);
        ASSERT_TRUE(s.enter("Test"));
        s.timeoutMs = 20000;
        // Fires from the event loop while runScript is waiting, which is how a Disconnect reaches
        // a session in mid-wait.
        int timer = loop->addTimer(std::chrono::milliseconds(300), false, [&] { t.disconnect(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runScript(s, c.script), Ending::UserDisconnected);
        const auto took = std::chrono::steady_clock::now() - start;
        loop->removeTimer(timer);
        // Well before even one time-out (the hang-up takes its own moment).
        EXPECT_LT(took, std::chrono::milliseconds(s.timeoutMs / 2));
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(t.panels[2], "User disconnected");
        EXPECT_FALSE(comm->Online());
    }
}

// A session whose call the user ended, still running when a new call is
// made, ends quietly and leaves the new call up.
TEST_F(Runtime, ANewCallIsNeverHungUpByAnOldSession) {
    Terminal& t = connect(R"([["send", "login: "]])");
    Session old(t, Procedure::First);
    ASSERT_TRUE(old.enter("Test"));
    // The old session outlives its call: the same terminal hangs up and dials again while the
    // object still exists.
    t.disconnect();
    t.dial(Terminal::Dial::Manual);
    ASSERT_TRUE(comm->Online());
    old.timeoutMs = 20000;
    const auto start = std::chrono::steady_clock::now();
    // The new call brings the same greeting, yet the old session must not take it: -1 means no
    // match. The 20-second time-out set above makes a wait that is sat out show up against the
    // 10-second limit.
    EXPECT_EQ(old.wait("login: "), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Ends as disconnected by the user, without a box and without hanging up the line, which now
    // belongs to the new call.
    EXPECT_EQ(old.lostConnection(), Ending::UserDisconnected);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(comm->Online());
    // A session of the new call runs as usual.
    Session current(t, Procedure::First);
    ASSERT_TRUE(current.enter("Test"));
    current.timeoutMs = 5000;
    // 0 is the index of the first alternative, so the greeting still reaches the session it is
    // meant for.
    EXPECT_EQ(current.wait("login: "), 0);
}

// A transfer that stops moving ends by itself with the failure ending and a
// box that says so; nothing is filed.
TEST_F(Runtime, ATransferWithoutProgressEndsTheSessionByItself) {
    struct Case {
        const char* name;
        int protocol;
        std::string board;
    };
    const Case cases[] = {
        {"ZModem sender killed mid-way", 5,
         R"([["expect", "DOWNLOAD\r"], ["pause", 0.3], ["run", "timeout", "-s", "KILL", "0.5", "sz", "-q", "-b",
             "big.dat"]])"},
        {"Kermit download never started", 6, R"([["expect", "DOWNLOAD\r"]])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextCase();
        // A gigabyte (sparse) the sender cannot finish before it is killed.
        boardFile("big.dat", "");
        std::filesystem::resize_file(boardFiles() / "big.dat", 1ull << 30);
        Terminal& t = connect(c.board, "R");
        // Shortened so that the silent Kermit case ends quickly; the message checked after the
        // loop quotes these 2 seconds.
        comm->stallLimit = std::chrono::seconds(2);
        Session s(t, Procedure::First);
        ASSERT_TRUE(s.enter("Test"));
        s.protocol(c.protocol);
        prompter.reply(dlg::UserReply::OK);
        // GOTREPORT comes after the download, so its absence from the sent bytes proves that the
        // script stopped there. line is qualified because the fixture has a member of that name,
        // which would hide the step function.
        EXPECT_EQ(runScript(s, {dialogues::line("DOWNLOAD"), download(), dialogues::line("GOTREPORT"), done()}), Ending::LostConnection);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Report not received");
        EXPECT_NE(prompter.calls()[0].text.find("could not be received"), std::string::npos);
        EXPECT_EQ(t.panels[2], "An Error Occurred");
        EXPECT_EQ(sent().find("GOTREPORT"), std::string::npos);
        EXPECT_EQ(filed(), 0u);
        EXPECT_FALSE(comm->Online());
    }
    // With no progress for the whole limit the message names it.
    EXPECT_NE(prompter.calls()[0].text.find("made no progress for 2 seconds"), std::string::npos)
        << prompter.calls()[0].text;
}

// The wait time-out: a setting outside 1 s to a day gives the dialogue's
// own default; the setting is seconds.
TEST_F(Runtime, ATimeoutOutsideASensibleRangeGivesTheDefault) {
    Terminal& t = connect(R"([])");
    struct Case {
        std::int32_t setting;
        int ms;
    };
    // 86400 is the last value accepted and 86401 the first one too large. 2147484 seconds would be
    // 2,147,484,000 ms, just over the 2,147,483,647 a 32-bit int holds, so the range has to be
    // checked before multiplying.
    for (const Case& c : {Case{0, 30000}, Case{-5, 30000}, Case{2147484, 30000}, Case{86401, 30000},
                          Case{45, 45000}, Case{86400, 86400000}}) {
        SCOPED_TRACE(c.setting);
        setNumber("Timeout", c.setting);
        Session s(t, Procedure::First);
        ASSERT_TRUE(s.prepare(30));
        EXPECT_EQ(s.timeoutMs, c.ms);
    }
}

TEST_F(Runtime, ASecondWaitOnTheSameTextReusesTheFirstMatch) {
    Terminal& t = connect(R"([["pause", 0.3], ["send", "password:"], ["pause", 0.3], ["send", "menu"]])");
    Session s(t, Procedure::First);
    ASSERT_TRUE(s.enter("Test"));
    s.timeoutMs = 2000;
    // The result is the position in the pattern, not the order of arrival: "password:" is the
    // second alternative, hence 1.
    EXPECT_EQ(s.wait("menu|password:"), 1);
    // Answers from the match already made, without new text from the board.
    EXPECT_EQ(s.waitAgain("menu|password:"), 1);
    EXPECT_EQ(s.waitAgain("menu|password:"), 0);  // the match was used once; this one waits
}

TEST_F(Runtime, NextFileSendsEachPendingFileOnce) {
    Terminal& t = connect(R"([])");
    setNumber("DisableMultipleFileSending", 0);
    testsupport::writeBytes(carrierFolder("AB") / "AB050104.F00", "SECOND");
    // A row with an empty SENT counts as pending, so both the row and the file on disk are needed
    // for nextFile to offer it.
    db::Database(data).exec(
        "INSERT INTO STATUS (ABBR, FILE, SENT) VALUES ('AB', 'AB050104.F00', '')", {});
    Session s(t, Procedure::First);
    ASSERT_TRUE(s.enter("Test"));
    // As if the first file had just gone up and been stamped.
    db::Database(data).exec("UPDATE STATUS SET SENT = 'Y' WHERE FILE = 'AB050103.F00'", {});
    ASSERT_TRUE(s.nextFile());
    // nextFile hands over its choice through this shared path.
    EXPECT_EQ(shared.gloTermSendFile, (carrierFolder("AB") / "AB050104.F00").string());
    // One pass per file pending at the first check, even when a file is
    // left unstamped.
    EXPECT_FALSE(s.nextFile());
    setNumber("DisableMultipleFileSending", 1);
    EXPECT_FALSE(s.nextFile());
}

}  // namespace
}  // namespace qm::transmission::test
