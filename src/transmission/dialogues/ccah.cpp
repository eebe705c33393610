// The CCAH dialogue (script code CC): logs on with the submitter's first and
// last name, opens the File menu's Upload entry, answers the protocol
// question with a letter, uploads the session's claim file and leaves with
// "g". Every mode sends; nothing is downloaded.
#include <string>

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/login_names.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const Dialogue kCcah{30, std::nullopt, nullptr, {
    status("Waiting for CCAH to answer..."),
    wait("first name?", "Log on"),
    status("entering first name"),
    line(Text(firstName)),
    wait("last name?", "Log on"),
    status("entering last name"),
    line(Text(lastName)),
    wait("password?", "Log on"),
    status("entering password"),
    line(&Terminal::BBSPassword),
    wait("Q]uit", "Log on"),
    status("logon accepted"),
    line("c"),
    wait("continue?", "Log on"),
    send("\r\n"),
    wait("Command", "Log on"),
    status("Choosing the File menu"),
    line("f"),
    wait("Command", "Log on"),
    status("Choosing the Upload menu"),
    line("u"),
    wait("protocol", "Log on"),
    protocolLetter(),
    wait("upload", "Log on"),
    send("\r\n"),
    wait("now...", "Log on"),
    status("Transmitting Claim File"),
    upload("send the claim file"),
    wait("chars max)", "Log on"),
    send("\r\n"),
    wait("[y/N]", "Log on"),
    line("N"),
    wait("Q]uit", "Log on"),
    line("c"),
    wait("Command", "Log on"),
    line("g"),
    done(),
}};

}  // namespace

Ending runCcah(Session& s) {
    // A login ID that cannot be split into two names is refused before
    // anything is sent; the line stays up.
    if (!holdsTwoNames(s.terminal().BBSLoginID)) return refuseLoginWithoutTwoNames(s);
    return runDialogue(s, kCcah);
}

}  // namespace qm::transmission::dialogues
