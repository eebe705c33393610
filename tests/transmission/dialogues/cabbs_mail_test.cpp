// The CABBS mailbox listing: which lines are items, and the download of each
// item over the line from the simulated board.
#include <gtest/gtest.h>

#include <chrono>

#include "board_plans.h"
#include "transmission/dialogues/cabbs_mail.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;

// Reads listing text with no terminal or line involved. An item's number is its letter's place in
// the alphabet, so "a" gives 1, "c" 3, "q" 17 and "z" 26, whatever line it stands on.
TEST(CabbsMailListing, OnlyStarLinesBeginningWithASmallLetterAreItems) {
    struct Case {
        std::string text;
        std::string items;  // letter and number of each item
        std::vector<std::string> skipped;
    };
    // A line with no star lands in neither list: of "a*", an empty line, "b" and "*", the first is
    // an item, the last is skipped and the two between leave no trace. The NUL case passes its
    // length because the literal would otherwise end at its first byte.
    const Case cases[] = {
        {DialogueOnLine::transcript("cabbs/CABBSMAIL.txt"), "a1 c3",
         {"*****************************************", "A  *  SYSTEM NOTICE",
          "*****************************************", "   * = new item"}},
        {"", "", {}},
        {"no items here\r\nnone at all\r\n", "", {}},
        {"z*\nb*\rq *", "z26 b2 q17", {}},   // LF, CR and no line end at the end
        {"a*\r\n\r\nb\r\n*\r\n", "a1", {"*"}},
        {"Z* upper\r\n1* digit\r\n", "", {"Z* upper", "1* digit"}},
        {std::string("\x00*", 2) + "\r\n\xe9*\r\n", "", {std::string("\x00*", 2), "\xe9*"}},
    };
    for (const auto& c : cases) {
        const CabbsMailListing listing = readCabbsMailListing(c.text);
        std::string items;
        for (const auto& item : listing.items)
            items += (items.empty() ? "" : " ") + std::string(1, item.letter) + std::to_string(item.number);
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(listing.skipped, c.skipped) << c.text;
    }
}

struct CabbsMail : PayerDialogue {
    // Runs the listing download on a logged-in line.
    bool fetch(Terminal& t) {
        // The session is opened here by hand, with no login dialogue before it, so the plans need
        // steps for the items only.
        Session s(t, Procedure::First);
        EXPECT_TRUE(s.enter("Test"));
        EXPECT_TRUE(s.prepare(60));
        // Drops what dialing and preparing showed, so that a test can compare the whole list with
        // what the download alone shows.
        statuses.clear();
        return CabbsMailEvaluator(s);
    }
    // Puts the listing where the download looks for it, in place of a mail menu that would have
    // captured it. `name` lets a case spell the file differently.
    void listing(const std::string& text, const char* name = "CABBSMAIL.txt") {
        testsupport::writeBytes(data / name, text);
    }
};

// A listing that is missing or has no items counts as success: fetch returns true, nothing is
// filed and the line stays up. The "CabbsMail.TXT" case shows that the file is found whatever the
// case of its name, and "ASCII" that an unknown protocol name still gets the item filed.
TEST_F(CabbsMail, FetchesEachItemInTheOrderOfItsLines) {
    struct Case {
        const char* name;
        std::optional<std::string> listing;  // nullopt: no listing file
        const char* fileName;
        std::string plan;
        const char* protocolName;
        std::size_t reports;
    };
    const std::string fixture = transcript("cabbs/CABBSMAIL.txt");
    const Case cases[] = {
        {"no listing", std::nullopt, "", "[]", "ZMODEM", 0},
        {"no star", "Mailbox empty\r\nSelection:\r\n", "CABBSMAIL.txt", "[]", "ZMODEM", 0},
        {"a and c", fixture, "CabbsMail.TXT", plan("cabbs", {"item_a", "item_c"}), "ZMODEM", 2},
        {"unknown protocol", "a * one\r\n", "CABBSMAIL.txt", plan("cabbs", {"item_a_no_protocol"}), "ASCII", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest sets the fixture up once per test, so each case ends the previous setup and starts
        // its own. The board files must be written after SetUp, which empties the board's folder.
        TearDown();
        SetUp();
        boardFile("ack997.txt", "ISA*997 ACK\r\n");
        boardFile("status.txt", "CLAIM STATUS\r\n");
        Terminal& t = connect(c.plan, "R");
        if (c.listing) listing(*c.listing, c.fileName);
        t.ProtocolName = c.protocolName;
        EXPECT_TRUE(fetch(t));
        EXPECT_EQ(rowCount(data, "RPTS"), c.reports);
        EXPECT_TRUE(comm->Online());
        EXPECT_TRUE(prompter.calls().empty());
        // The status is shown once per download, not once per item: the case with items a and c
        // files two reports under a single status.
        if (c.reports)
            EXPECT_EQ(statuses, std::vector<std::string>{"Downloading Mail from Carrier"});
        else {
            // Nothing between the dial and a marker sent now, once the board
            // has logged the marker.
            comm->SendText("MARK");
            const int look = loop->addTimer(std::chrono::milliseconds(20), true, [] {});  // looks again each tick
            const bool logged = loop->runUntil(
                [&] {
                    // Searches from the last dial, so that a marker counts only if it was logged
                    // during this call.
                    const std::string all = line->received();
                    const auto dial = all.rfind("ATDT5551234\r");
                    return dial != std::string::npos && all.find("MARK", dial) != std::string::npos;
                },
                kEventBound);
            // Removed before the assertion below, which leaves the test at once on failure and
            // would otherwise leave the timer running.
            loop->removeTimer(look);
            ASSERT_TRUE(logged) << "the board never logged the marker";
            const std::string all = line->received();
            const auto dial = all.rfind("ATDT5551234\r");
            ASSERT_NE(dial, std::string::npos);
            // The dial string is 12 characters long, "ATDT" and seven digits and the CR, so the
            // rest starts right behind it. Any byte the download had sent would stand before the
            // marker and break the equality.
            EXPECT_EQ(all.substr(dial + 12), "MARK");
        }
    }
}

// Item a arrives and is filed; the board then goes quiet during item c. The download returns false
// and hangs up, yet the row of the first item stays.
TEST_F(CabbsMail, ASilentBoardEndsWithTheWarningAndKeepsWhatCame) {
    boardFile("ack997.txt", "ISA*997 ACK\r\n");
    setNumber("Timeout", 4);  // the prompt after the transfer comes; the next one does not
    Terminal& t = connect(plan("cabbs", {"item_a", "item_c_silent"}), "R");
    listing(transcript("cabbs/CABBSMAIL.txt"));
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(fetch(t));
    EXPECT_EQ(rowCount(data, "RPTS"), 1u);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "Warning: Loss of connection detected: We have lost the connection to the carrier. This "
                           "can be for several reasons, from poor line conditions, to someone picking up the "
                           "telephone on the line you are dialing out from. We recommend that you attempt to send "
                           "the file again. If you still get this message, you may have the wrong user ID, the "
                           "wrong password, or there may be something wrong with your modem."});
    EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::Exclamation);
    EXPECT_EQ(t.panels[2], "An Error Occurred");
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
    EXPECT_EQ(comm->UserControlMode, 15);
}

}  // namespace
}  // namespace qm::transmission::test
