// Trailblazers (MT): logs on, uploads the claim file through the upload menu
// choice "U", then fetches one file from the mailbox through "D" and ends
// without a log-off command. The session mode is not looked at: every
// session uploads and then downloads.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// Answers the protocol prompt with the protocol's letter; nothing for
// YModem-G and numbers above Kermit, "x" for numbers below XModem.
Step protocolAnswer() {
    return code([](Session& s) {
        std::string letter = s.protocol() < 0 ? "x" : s.protocolLetter();
        if (!letter.empty()) s.sendLine(letter);
        return Flow::next();
    });
}

const Dialogue kTrailblazers{30, std::nullopt, nullptr, {
    status("Attempting to log onto the Trailblazers system"),
    wait("Login:"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("Password?"),
    line(&Terminal::BBSPassword),
    wait("continue"),
    send("\r\n"),
    wait("Selection"),
    line("U"),
    wait("or Q to QUIT"),
    protocolAnswer(),
    wait("**"),
    // A session without a claim file of its own (mail only) sends nothing.
    upload("transmit"),
    uploadFlag(false),
    wait("continue"),
    send("\r\n"),
    wait("Selection"),
    line("D"),
    wait("or Q to QUIT"),
    protocolAnswer(),
    wait("mailbox"),
    line("Y"),
    wait("**"),
    download(),
    wait("continue"),
    send("\r\n"),
    done(),
}};

}  // namespace

Ending runTrailblazers(Session& s) { return runDialogue(s, kTrailblazers); }

}  // namespace qm::transmission::dialogues
