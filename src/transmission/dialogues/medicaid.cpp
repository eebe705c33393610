// The Medicaid board (YD): log in, page through three notices to the main
// menu, upload the claim file with the protocol the board offers first, then
// receive the waiting reports with Kermit and leave through the menus.
#include <array>

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kRetrieve = "Choosing 2. RETRIEVE (DOWNLOAD) FILE(S)";

// The board names the protocols it takes; the first name to arrive picks
// the one the claim file goes up with. Nothing is sent in answer.
Flow takeOfferedProtocol(Session& s) {
    static constexpr std::array<int, 4> kNumbers{6, 1, 3, 5};  // Kermit, XModem CRC, YModem, ZModem
    int offered = s.wait("KERMIT|XMODEM|YMODEM|ZMODEM");
    if (offered < 0 || offered >= static_cast<int>(kNumbers.size())) {
        s.step("send the claim file");
        return Flow::end(s.lostConnection());
    }
    s.protocol(kNumbers[static_cast<std::size_t>(offered)]);
    return Flow::next();
}

const Dialogue kMedicaid{30, std::nullopt, nullptr, {
    // Log-in and the way to the main menu.
    status("Attempting to log onto the Medicaid system"),
    wait("login:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Waiting for password request"),
    wait("Password:", "Log In"),
    line(&Terminal::BBSPassword),
    status("Password has been sent"),
    wait("continue...", "get to the main menu"),
    send("\r\n"),
    status("Awaiting main menu...1"),
    wait("continue...", "get to the main menu"),
    send("\r\n"),
    status("Awaiting main menu...2"),
    wait("continue...", "get to the main menu"),
    send("\r\n"),
    status("Awaiting main menu...3"),
    ifMode({"R"}, "receive"),

    // The claim file.
    wait("DESIRED ...", "upoload your claim file"),
    line("1"),
    status("Choosing 1. TRANSMIT (UPLOAD) FILE(S)"),
    wait("DESIRED ...", "upoload your claim file"),
    line("1"),
    status("Choosing 1. TRANSMIT PRODUCTION BATCH FILE"),
    uploadFlag(true),
    code(takeOfferedProtocol),
    status("Sending your claim file!"),
    upload("send the claim file"),
    wait("DESIRED ...", "upoload your claim file"),
    line("X"),
    status("Choosing X. EXIT TRASMIT MENU"),
    ifMode({"S"}, "leave"),

    // The reports, always with Kermit.
    label("receive"),
    wait("DESIRED ...", "download your reports"),
    line("2"),
    status(kRetrieve),
    uploadFlag(false),
    wait("DESIRED ...", "download your reports"),
    line("a"),
    status(kRetrieve),
    wait("receive", "download your reports"),
    protocol(6),
    status("Downloading Report Files"),
    download(),
    status(kRetrieve),
    wait("DESIRED ...", "download your reports"),
    line("x"),
    status(kRetrieve),

    // Leaving the board.
    label("leave"),
    wait("DESIRED ...", "download your reports"),
    line("x"),
    status(kRetrieve),
    done(),
}};

}  // namespace

Ending runMedicaid(Session& s) { return runDialogue(s, kMedicaid); }

}  // namespace qm::transmission::dialogues
