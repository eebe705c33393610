// The Palmetto board (CA, CN, TC, TM, TH, OH, WV, RR): logs in (mode "E"
// under the ERA form of the login ID), answers the upload menu with "u" and
// the protocol letter and sends the claim file, again for each further
// pending file when several files may go in one call, and fetches the
// mailbox with "d", the protocol letter and "Y". A renewed "Please Login"
// after the password is a refused login: a box, then the completion.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kSendFile = "send the file";
const char* const kDownload = "download reports";

// Mode "E" logs in as the login ID with its first character made "E".
std::string loginName(Session& s) {
    const std::string& id = s.terminal().BBSLoginID;
    if (!s.modeIs({"E"})) return id;
    return "E" + (id.size() > 1 ? id.substr(1) : std::string());
}

const Dialogue kPalmetto{30, std::nullopt, nullptr, {
    status("Attempting to log onto the remote system"),
    step("log in to Palmetto"),
    wait("Please Login:", "Log In"),
    line(Text(loginName)),
    status("Logon has been sent, waiting for password request"),
    wait("Password?", "log in to Palmetto"),
    line(&Terminal::BBSPassword),
    branch("Please Login|Press <RETURN> to continue ->", {"refused", ""}, orFail("log in to Palmetto")),
    send("\r\n"),
    ifMode({"R", "E"}, "mailbox"),

    label("upload"),
    step("navigate the upload menu"),
    wait("to quit", "navigate the upload menu"),
    line("u"),
    step("select a transfer protocol"),
    wait("or Q to QUIT", "select a transfer protocol"),
    code([](Session& s) {
        // YModem-G has no letter: nothing is sent.
        s.send(s.protocolLetter());
        return Flow::next();
    }),
    step(kSendFile),
    wait("to send", kSendFile),
    upload(kSendFile),
    wait("**** Transfer Completed Successfully ****", kSendFile),
    status("**** Transfer Completed Successfully ****"),
    code([](Session& s) { return s.nextFile() ? Flow::jump("upload") : Flow::next(); }),
    wait("to continue", kDownload),
    send("\r\n"),
    ifMode({"S"}, "end"),

    label("mailbox"),
    step(kDownload),
    wait("Selection:", kDownload),
    line("d"),
    wait("or Q to QUIT", kDownload),
    code([](Session& s) {
        std::string letter = s.protocolLetter();
        if (!letter.empty()) s.sendLine(letter);
        return Flow::next();
    }),
    wait("in the mailbox?", kDownload),
    line("Y"),
    pause(5),
    download(),
    label("end"),
    done(),

    label("refused"),
    box("Login incorrect received",
        "Your password was not accepted by this carrier. Please check your User ID and password and try again"),
    done(),
}};

}  // namespace

Ending runPalmetto(Session& s) { return runDialogue(s, kPalmetto); }

}  // namespace qm::transmission::dialogues
