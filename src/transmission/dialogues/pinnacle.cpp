// The Pinnacle board (AB): log in, take the upload or the download menu from
// the main menu, tell the board the letter of the protocol the line already
// uses, upload the claim file, download the waiting reports and log off.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The answer to the board's protocol question, from the session's protocol
// name; another name is answered with nothing.
Flow answerWithProtocolLetter(Session& s) {
    struct Answer {
        const char* name;
        const char* status;
        const char* letter;
    };
    static const Answer kAnswers[] = {
        {"XMODEM", "Choosing X Modem", "X"},
        {"YMODEM", "Choosing Y Modem", "Y"},
        {"ZMODEM", "Choosing Z Modem", "Z"},
        {"KERMIT", "Choosing Kermit", "K"},
    };
    for (const Answer& a : kAnswers)
        if (s.terminal().ProtocolName == a.name) {
            s.status(a.status);
            s.sendLine(a.letter);
            break;
        }
    return Flow::next();
}

const Dialogue kPinnacle{30, std::nullopt, nullptr, {
    // Log-in: the board's first "Password:" takes the login ID.
    status("Waiting for Pinnacle to answer..."),
    send("\r\n"),
    wait("Password:", "log in"),
    line(&Terminal::BBSLoginID),
    wait("Password?", "send a password"),
    line(&Terminal::BBSPassword),
    wait("to continue", "send a password"),
    send("\r\n"),
    wait("system", "Navigate the Main Menu"),
    ifMode({"R"}, "downloadMenu"),
    status("Choosing Upload Menu"),
    line("1"),

    // The claim file.
    wait("to Quit", "Choose Upload"),
    line("1"),
    wait("SELECTION:", "Choose Upload"),
    code(answerWithProtocolLetter),
    wait("fed", "Choose Upload"),
    upload("Choose Upload"),
    status("Claims have been sent!"),
    wait("the Menu", "Choose Upload"),
    send("\r\n"),
    wait("system", "Choose Upload"),
    ifMode({"S"}, "logOff"),

    // The reports. The board's keys are the digits 2 and 7, not an escape.
    label("downloadMenu"),
    status("Choosing Download Menu"),
    line("2"),
    wait("to Quit", "Download Reports"),
    uploadFlag(false),
    send("274"),
    send("271"),
    wait("SELECTION:", "Download Reports"),
    code(answerWithProtocolLetter),
    wait("000", "Download Reports"),
    download(),
    wait("to Quit", "Download Reports"),
    send("27q"),
    wait("system", "log off"),
    line("lo"),
    done(),

    label("logOff"),
    status("Choosing to Logoff"),
    line("lo"),
    done(),
}};

}  // namespace

Ending runPinnacle(Session& s) { return runDialogue(s, kPinnacle); }

}  // namespace qm::transmission::dialogues
