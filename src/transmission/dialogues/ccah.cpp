// The CCAH dialogue (script code CC): logs on with the submitter's first and
// last name, opens the File menu's Upload entry, answers the protocol
// question with a letter, uploads the session's claim file and leaves with
// "g". Every mode sends; nothing is downloaded.
#include <string>

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The board logs users in by name: the login ID holds the first name, a
// space and the last name (everything after the first space).
bool holdsTwoNames(const std::string& loginId) {
    const auto first = loginId.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const auto last = loginId.find_last_not_of(' ');
    return loginId.find(' ', first) < last;
}

std::string firstName(Session& s) {
    const std::string& id = s.terminal().BBSLoginID;
    return id.substr(0, id.find(' '));
}

std::string lastName(Session& s) {
    const std::string& id = s.terminal().BBSLoginID;
    const auto space = id.find(' ');
    return space == std::string::npos ? std::string() : id.substr(space + 1);
}

// The protocol letter, then the status text naming the protocol; nothing
// for a protocol without a letter.
Flow selectProtocol(Session& s) {
    const std::string letter = s.protocolLetter();
    if (letter.empty()) return Flow::next();
    s.sendLine(letter);
    if (letter == "x") s.status("Selecting XModem");
    if (letter == "y") s.status("Selecting YModem");
    if (letter == "z") s.status("Selecting ZModem");
    if (letter == "k") s.status("Selecting Kermit");
    return Flow::next();
}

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
    code(selectProtocol),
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
    if (!holdsTwoNames(s.terminal().BBSLoginID)) {
        s.box("Instead of using the Submitter ID to log in, this carrier uses the first and last name of the "
              "submitter. The Quillmark pulls this information from the 'BBS Login ID' field by allowing you to "
              "type in both the first and last name of the submitter. For example, you would type 'Ned Quarrow' "
              "with the first and last name separated by a space. Since this has not been done, we are unable to "
              "continue. Please correct this information and try again.",
              "You have an incorrect BBS Login ID");
        return s.leaveLineUp();
    }
    return runDialogue(s, kCcah);
}

}  // namespace qm::transmission::dialogues
