// The Administar board (AS): log in, tell the board by a command what the
// session is for, upload the claim file, then take every report the board
// announces, one transfer each, until it answers "ACTIVITY". Every transfer
// runs with ZModem.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

constexpr int kZModem = 5;

const Dialogue kAdministar{30, kZModem, nullptr, {
    // Log-in and the kind of session.
    status("Waiting for Administar to answer..."),
    wait("login:", "log in"),
    line(&Terminal::BBSLoginID),
    wait("Password:", "send a password"),
    line(&Terminal::BBSPassword),
    wait("AECN: START", "send or receive files"),
    ifMode({"R"}, "mail"),
    ifMode({"E"}, "remittances"),
    status("Telling Anthem we want to send"),
    line("@sndzmodem"),

    // The claim file; every other mode receives afterwards as well.
    wait("rz ready", "choose the send command"),
    protocol(kZModem),
    status("Sending Claims"),
    uploadFlag(true),
    upload("choose the send command"),
    uploadFlag(false),
    status("Claims have been sent!"),
    wait("RECEIVED CLAIMS", "Obtain Reports"),
    uploadFlag(false),
    line("MAILIT"),
    jump("reports"),

    label("mail"),
    line("@rcvzmodem"),
    jump("reports"),
    label("remittances"),
    line("@payzmodem"),

    // One transfer per announcement; the one after "ACTIVITY" is the last.
    label("reports"),
    branch("SENDING|ACTIVITY", {"", "last"}, orFail("Obtain Reports")),
    download(),
    wait("AECN: REPORT SENT", "log off after the file was sent"),
    line("GOTREPORT"),
    jump("reports"),
    label("last"),
    download(),

    // The board ends the call itself; hanging up is all that is left.
    status("Logging off"),
    done(),
}};

}  // namespace

Ending runAdministar(Session& s) { return runDialogue(s, kAdministar); }

}  // namespace qm::transmission::dialogues
