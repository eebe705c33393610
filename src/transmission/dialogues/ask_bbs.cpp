// The ASK BBS (UW): passes the board's system login (a fixed login name and
// an empty password), logs in with the user's own ID and password, uploads
// the claim file (menu choice "1"), receives one report per "**" the board
// announces (menu choice "2") until it says all were "processed", and logs
// off with "LO". Mode "S" skips the reports, mode "R" the upload.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The board's system login, the same for every user; its password is empty.
const char* const kSystemLogin = "tormelk";
const char* const kLogIn = "Log In";

const Dialogue kAskBbs{60, std::nullopt, nullptr, {
    status("Attempting to log onto the ASK BBS"),
    wait("login:", kLogIn),
    line(kSystemLogin),
    wait("Password:", kLogIn),
    send("\r\n"),
    wait("Logon:", kLogIn),
    line(&Terminal::BBSLoginID),
    wait("Password:", kLogIn),
    line(&Terminal::BBSPassword),
    ifMode({"R"}, "menu"),

    wait("Logoff", kLogIn),
    line("1"),
    wait("**", "transmit the file"),
    status("Transmitting Claim File"),
    upload("transmit the file"),
    uploadFlag(false),
    wait("continue", "finish transmitting the file"),
    send("\r\n"),

    label("menu"),
    wait("Logoff", "navigate to receive report files"),
    ifMode({"S"}, "logoff"),
    status("Receiving Report Files"),
    line("2"),
    uploadFlag(false),
    status("Waiting for response..."),

    label("reports"),
    status("waiting for '**' or 'Logoff'..."),
    branch("**|processed", {"", "processed"}, orFail("receive report file(s)")),
    status("Got ** response..."),
    download(),
    jump("reports"),

    label("processed"),
    status("...Logging Off..."),
    label("logoff"),
    send("LO"),
    done(),
}};

}  // namespace

Ending runAskBbs(Session& s) { return runDialogue(s, kAskBbs); }

}  // namespace qm::transmission::dialogues
