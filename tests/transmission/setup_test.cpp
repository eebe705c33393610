/*
 * Checks how a terminal sets itself up for a carrier, from the carrier's table row and folder
 * through to automatic dialling and the saved view settings. Two plain tests cover the functions
 * for the capability code and the layout; the others use TerminalFixture, whose open() loads a
 * Terminal and runs the event loop once, so the set-up's results can be checked as soon as it
 * returns. Box replies, typed input and chooser answers have to be queued before open(). The test
 * clock then moves only through seconds(), which is how the countdown and redial are stepped.
 */
#include <gtest/gtest.h>

#include "transmission/capabilities.h"
#include "terminal_support.h"

namespace qm::transmission::test {
namespace {

// The lookup is exact: "b3" in lower case and "B33" with an extra character both get the same
// "001" as an empty or unknown code. Only B3 and RR have a fourth position.
TEST(Capabilities, ComeFromTheScriptCodeAlone) {
    struct Case {
        const char* code;
        const char* caps;
    };
    for (const Case& c : {Case{"B3", "1111"}, Case{"RR", "1111"}, Case{"AB", "111"}, Case{"YD", "111"},
                          Case{"NV", "111"}, Case{"MD", "101"}, Case{"CC", "101"}, Case{"SE", "101"},
                          Case{"G2", "011"}, Case{"b3", "001"}, Case{"", "001"}, Case{"B33", "001"},
                          Case{"ZZ", "001"}}) {
        EXPECT_EQ(CarrierCapabilitiesCode(c.code), c.caps) << c.code;
    }
}

// The small toolbar takes 420, the big one 660 and the status bar 375. With both bars, 3000 - 420
// - 375 gives 2205, and 3000 - 660 - 375 gives 1965. The last argument, 777, is the current
// height, which stays when the rest would be negative (500 - 660) or, with both bars, when the
// window is not above 1035. That limit is 660 + 375 and holds for the small toolbar too: 1000
// keeps 777 although 205 would be left.
TEST(TerminalLayout, FitsTheTerminalAreaBetweenTheBars) {
    struct Case {
        int h;
        bool toolbar, status, big;
        TerminalArea want;
    };
    for (const Case& c : {Case{1000, true, true, false, {6000, 777, 420}},  // not above 1035: height kept
                          Case{3000, true, true, false, {6000, 2205, 420}},
                          Case{3000, true, true, true, {6000, 1965, 660}},
                          Case{800, true, false, true, {6000, 140, 660}},
                          Case{500, true, false, true, {6000, 777, 660}},  // would go below 0: kept
                          Case{400, true, false, false, {6000, 777, 420}},
                          Case{800, false, true, false, {6000, 425, 0}},
                          Case{300, false, true, false, {6000, 777, 0}},
                          Case{900, false, false, true, {6000, 900, 0}}}) {
        TerminalArea got = fitTerminalArea(c.h, 6000, c.toolbar, c.status, c.big, 777);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height) << c.h << c.toolbar << c.status << c.big;
        EXPECT_EQ(got.top, c.want.top);
    }
}

using TerminalSetUp = TerminalFixture;

// The plain good case: the pending file exists on disk, so it is chosen without a box, and every
// field the terminal takes from the carrier can be checked.
TEST_F(TerminalSetUp, APendingFileOfTheCarrierIsTheFileToSend) {
    testsupport::writeBytes(carrierFolder("AB") / "AB050103.F00", "ISA");
    Terminal& t = open("AB");
    EXPECT_TRUE(shared.globlnStatusAvailable);
    EXPECT_EQ(shared.gloTermSendFile, (carrierFolder("AB") / "AB050103.F00").string());
    EXPECT_EQ(t.CapabilityCode, "111");
    EXPECT_EQ(t.caption, "Terminal for Anthem Test - 5551234");
    EXPECT_EQ(t.carrierLabel, "Anthem Test");
    // The caption shows the password as asterisks, while BBSPassword below holds the real text.
    EXPECT_EQ(t.loginCaption, "BBS Login: JDOE Password: ********");
    EXPECT_EQ(t.BBSLoginID, "JDOE");
    EXPECT_EQ(t.BBSPassword, "s3cret");
    EXPECT_EQ(t.BBSNewPassword, "next1");
    EXPECT_EQ(t.SubmitterID, "SUB001");
    EXPECT_EQ(t.TestProdFlag, "P");
    EXPECT_EQ(t.ScriptCode, "AB");
    EXPECT_EQ(t.ProtocolName, "ZMODEM");
    EXPECT_EQ(comm->Protocol, 5);
    EXPECT_EQ(t.panels[0], "Off Line (Disconnected)");
    EXPECT_EQ(t.panels[2], "Auto-Send Available");
    EXPECT_EQ(t.panels[3], "VT100, 115200,n,8,1");
    EXPECT_TRUE(t.controls["mnuConnectSendReceive"].enabled);
    EXPECT_TRUE(t.controls["ConnectAndReceive"].enabled);
    // AB's code has three positions and GetERA is hidden; B3, whose code has four, shows it in a
    // later test.
    EXPECT_FALSE(t.controls["GetERA"].visible);
    EXPECT_FALSE(t.controls["Disconnect"].enabled);
    // AutoDial has not been set in the registry here, so opening starts no countdown.
    EXPECT_FALSE(t.running(t.tmrAutoDial));
    EXPECT_TRUE(t.blnUploadFlag);
    EXPECT_TRUE(prompter.calls().empty());
}

// What the set-up makes of each carrier: the capability string, the file
// to send and the boxes shown (their first 40 characters), with the
// carrier's SEND file present or not and STATUS.dbf present or not.
TEST_F(TerminalSetUp, SwitchesOffWhatTheCarrierCannotDo) {
    struct Case {
        const char* name;
        const char* abbr;
        bool send;          // the carrier folder holds SEND
        bool status;        // STATUS.dbf is there
        bool mailOnly;
        std::vector<dlg::UserReply> replies;
        const char* caps;
        const char* sendFile;  // relative to the carrier folder; "" = unchanged ("keep")
        std::vector<std::string> boxes;
        const char* statusText;
    };
    // Texts are cut to 40 characters because messages() cuts the recorded ones there. That is
    // enough to tell the three apart: the two that begin alike differ from the 28th character on.
    const std::string fileGone = std::string("Auto Send Capabilities have been disabled due").substr(0, 40);
    const std::string noLogin = std::string("The Auto-Send capabilities have been disabled due").substr(0, 40);
    const std::string lastFile = std::string("The Auto-Send capabilities require that a claim").substr(0, 40);
    // Losing the right to send changes the first position to 0, so AB goes from "111" to "011" and
    // B3 from "1111" to "0111". A missing login clears the second as well, giving "001". SEND
    // stands in silently for a pending file that is gone, but without STATUS.dbf the user is asked
    // first, and No leaves the send file as it was.
    for (const Case& c : std::vector<Case>{
             {"missing pending file, SEND there", "AB", true, true, false, {}, "111", "SEND", {},
              "Auto-Send Available"},
             {"missing pending file, no SEND", "AB", false, true, false, {dlg::UserReply::OK}, "011", "AB050103.F00",
              {fileGone}, "AutoSend is unavailable!"},
             {"no out-box, SEND there, Yes", "AB", true, false, false, {dlg::UserReply::Yes}, "111", "SEND",
              {lastFile}, "Auto-Send Available"},
             {"no out-box, SEND there, No", "AB", true, false, false, {dlg::UserReply::No}, "011", "", {lastFile},
              "AutoSend is unavailable!"},
             {"no out-box, no SEND", "AB", false, false, false, {dlg::UserReply::OK}, "011", "", {lastFile},
              "AutoSend is unavailable!"},
             {"no login", "NL", true, true, false, {dlg::UserReply::OK}, "001", "SEND", {noLogin},
              "AutoSend is unavailable!"},
             {"no test or production mark", "B3", true, true, false, {}, "0111", "SEND", {},
              "AutoSend is unavailable!"},
             {"mail only", "AB", false, true, true, {}, "011", "", {}, "AutoSend is unavailable!"},
         }) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh tables and empty carrier folders, since the one before may have
        // written SEND or removed STATUS.dbf. SetUp does not renew shared, so the fields that
        // matter are set below.
        SetUp();
        if (c.send) testsupport::writeBytes(carrierFolder(c.abbr) / "SEND", "ISA");
        if (!c.status) std::filesystem::remove(data / "STATUS.dbf");
        shared.MailOnlySession = c.mailOnly;
        // A marker no carrier path can equal: if it is still there afterwards, the set-up never
        // chose a file.
        shared.gloTermSendFile = "keep";
        // A new script drops the boxes recorded in the previous case, which messages() would
        // otherwise return too.
        prompter = dlg::ScriptedPrompter();
        for (auto r : c.replies) prompter.reply(r);
        Terminal& t = open(c.abbr);
        EXPECT_EQ(t.CapabilityCode, c.caps);
        EXPECT_EQ(shared.gloTermSendFile,
                  std::string(c.sendFile).empty() ? "keep" : (carrierFolder(c.abbr) / c.sendFile).string());
        EXPECT_EQ(messages(), c.boxes);
        EXPECT_EQ(t.panels[2], c.statusText);
        // The first position switches sending and the second receiving. Connect does not depend on
        // either, so a carrier with "001" can still be dialled by hand.
        EXPECT_EQ(t.controls["ConnectAndSend"].enabled, c.caps[0] == '1');
        EXPECT_EQ(t.controls["mnuConnectReceive"].enabled, c.caps[1] == '1');
        EXPECT_TRUE(t.controls["Connect"].enabled);
        // The host is kept across the cases, so a zero here also covers the ones already run.
        EXPECT_EQ(host.closes, 0);
        // Drops the terminal before the comm control and loop it uses. The framework's own
        // TearDown afterwards finds empty pointers and does nothing.
        TearDown();
        shared.MailOnlySession = false;
    }
}

TEST_F(TerminalSetUp, ACarrierWithoutAPhoneNumberAsksForOne) {
    testsupport::writeBytes(carrierFolder("NP") / "SEND", "ISA");
    // The number typed has to reach both the comm control and the caption.
    prompter.input("555 0101");
    Terminal& t = open("NP");
    EXPECT_EQ(comm->PhoneNumber, "555 0101");
    EXPECT_EQ(t.caption, "Terminal for No Phone - 555 0101");
    EXPECT_EQ(t.panels[3], "ANSI, 9600,e,7,1");
    EXPECT_EQ(t.ProtocolName, "YMODEM");
    EXPECT_EQ(host.closes, 0);

    // The first terminal goes before its prompter is replaced. Cancelling the input this time
    // leads to one message and a request to close the window.
    term.reset();
    prompter = dlg::ScriptedPrompter();
    prompter.cancelInput().reply(dlg::UserReply::OK);
    open("NP");
    EXPECT_EQ(prompter.calls().back().text, "You cannot use this communications module without a phone number.");
    EXPECT_EQ(host.closes, 1);
}

// Protocol 7 has no name, yet the number is still handed to the comm control unchanged. An unknown
// emulation likewise leaves an empty name before the comma and the line settings intact.
TEST_F(TerminalSetUp, OddProtocolAndEmulationNumbersAreCarriedThrough) {
    testsupport::writeBytes(carrierFolder("B3") / "SEND", "ISA");
    Terminal& t = open("B3");
    EXPECT_EQ(comm->Protocol, 7);
    EXPECT_EQ(t.ProtocolName, "");
    EXPECT_TRUE(t.controls["GetERA"].visible);
    EXPECT_EQ(t.panels[3], "NONE, 115200,n,8,1");
    term.reset();
    prompter.reply(dlg::UserReply::OK);  // no login
    testsupport::writeBytes(carrierFolder("NL") / "SEND", "ISA");
    Terminal& nl = open("NL");
    EXPECT_EQ(nl.panels[3], ", 115200,n,8,1");  // emulation 9 has no name
    EXPECT_EQ(nl.ProtocolName, "KERMIT");
}

// The host lives through all four openings, so chooserShown and closes are running totals.
TEST_F(TerminalSetUp, SettlesTheCarrierWithTheUserWhenNoneIsGiven) {
    host.carriers = {std::string("AB")};
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    // An empty abbreviation brings up the chooser, and its answer is written back to shared.
    Terminal& t = open("");
    EXPECT_EQ(host.chooserShown, 1);
    EXPECT_EQ(shared.TermCarrierAbbr, "AB");
    EXPECT_EQ(t.carrierLabel, "Anthem Test");
    term.reset();

    // A carrier that is gone: the message, then the chooser; Cancel closes.
    prompter.reply(dlg::UserReply::OK);
    host.carriers = {std::nullopt};
    open("QQ");
    // Still one box in total, which shows that the first opening raised none.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.substr(0, 47), "The Carrier you selected is no longer available");
    EXPECT_EQ(host.chooserShown, 2);
    EXPECT_EQ(host.closes, 1);
    term.reset();

    // Exactly one carrier besides ZZ: taken without the chooser.
    db::Database(data).exec("DELETE FROM CARRIER WHERE CAR_ABBR NOT IN ('ZZ', 'AB')");
    // The chooser count stays at 2 because the only candidate was taken directly.
    open("");
    EXPECT_EQ(shared.TermCarrierAbbr, "AB");
    EXPECT_EQ(host.chooserShown, 2);
    term.reset();

    // Only ZZ: nothing to count, the chooser offers nothing, Cancel closes.
    db::Database(data).exec("DELETE FROM CARRIER WHERE CAR_ABBR <> 'ZZ'");
    open("");
    EXPECT_EQ(host.chooserShown, 3);
    EXPECT_EQ(host.closes, 2);
}

// Interval is the wait in seconds before a redial and Retries the number of redials. With Retries
// at 1 there are two attempts in all, and then the window is asked to close.
TEST_F(TerminalSetUp, AutoDialCountsDownThenDialsAndRedials) {
    setNumber("AutoDial", 1);
    setNumber("Interval", 3);
    setNumber("Retries", 1);
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    Terminal& t = open("AB");
    EXPECT_TRUE(t.running(t.tmrAutoDial));
    EXPECT_TRUE(t.controls["mnuControll"].visible);
    EXPECT_EQ(t.AutoDialCountdown, 10);
    seconds(1);
    EXPECT_EQ(t.panels[2], "Auto-connecting in:9 Press F5 to take control");
    seconds(9);  // the tenth tick dials; there is no modem here, so the dial fails
    EXPECT_FALSE(t.running(t.tmrAutoDial));
    EXPECT_EQ(t.DialAttempts, 1);
    EXPECT_TRUE(t.running(t.tmrRetry));
    EXPECT_EQ(t.panels[2], comm->DialResult());
    // One second into the wait of 3 leaves 2 in the text.
    seconds(1);
    EXPECT_EQ(t.panels[2], comm->DialResult() + " Retry #1 in: 2 seconds");
    seconds(3);  // the redial fails too: the attempts are used up
    EXPECT_EQ(t.DialAttempts, 2);
    EXPECT_EQ(host.closes, 1);
}

// All three ways are tried two seconds into the countdown. The 12 seconds that follow would carry
// it past 10, so zero attempts proves it was stopped and not just slow.
TEST_F(TerminalSetUp, TakingControlOrAnyToolbarPressStopsTheCountdown) {
    setNumber("AutoDial", 1);
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    for (int how = 0; how < 3; ++how) {
        Terminal& t = open("AB");
        seconds(2);
        // 116 is the key code of F5.
        if (how == 0) t.keyDown(116);
        if (how == 1) t.takeControl();
        if (how == 2) t.toolbarButtonClick("Size");
        seconds(12);
        EXPECT_FALSE(t.running(t.tmrAutoDial));
        EXPECT_EQ(t.DialAttempts, 0);
        if (how == 0) {
            EXPECT_EQ(t.panels[2], "F5 Pressed: You have control");
        }
        if (how == 1) {
            EXPECT_EQ(t.panels[2], "You have taken control of the terminal.");
            EXPECT_FALSE(t.controls["mnuControll"].visible);
        }
        if (how == 2) {
            EXPECT_EQ(t.sizeTooltip, "Make Toolbar Smaller");
        }
        term.reset();
    }
}

// The default of 5 is a value the terminal does not write here, so reading it back would mean
// nothing was saved. A status bar in view is stored as -1, a hidden toolbar as 0 and the big
// toolbar as 1.
TEST_F(TerminalSetUp, ClosingSavesTheViewSettings) {
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    Terminal& t = open("AB");
    t.viewToolbar();
    t.toolbarButtonClick("Size");
    EXPECT_TRUE(t.unload());
    EXPECT_EQ(settings().getNumber("TermViewToolbar", 5), 0);
    EXPECT_EQ(settings().getNumber("TermViewStatusBar", 5), -1);
    EXPECT_EQ(settings().getNumber("BigToolbar", 5), 1);
    term.reset();
    // A second terminal on the same store has to come up the way the first was left.
    Terminal& again = open("AB");
    EXPECT_FALSE(again.toolbarShown);
    EXPECT_EQ(again.sizeTooltip, "Make Toolbar Smaller");
}

}  // namespace
}  // namespace qm::transmission::test
