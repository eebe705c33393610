// The GHI dialogue (script code G3): logs on, names the upload after the
// time and the login, picks a protocol from the board's menu and uploads the
// session's claim file. Every mode sends; nothing is downloaded.
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/vbformat.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

// The name the board is given for the upload: the last digit of the year,
// the day of the year, hour and minute, a dot and the first three
// characters of the login ID ("5661405.AB1" on 7 March 2005 at 14:05 for AB123).
std::string ghiUploadName(const common::DateTime& at, std::string_view loginId) {
    const std::string year = common::FormatDate(at, "yy");
    return year.substr(year.size() - 1) + common::FormatDate(at, "y") + common::FormatDate(at, "HhNn") + "." +
           std::string(loginId.substr(0, 3));
}

namespace {

Flow sendUploadName(Session& s) {
    const std::string name = ghiUploadName(common::DateTime::now(), s.terminal().BBSLoginID);
    s.sendLine(name);
    s.status("File Name:" + name);
    return Flow::next();
}

// The board's protocol menu: YModem is answered with YModem-G, and what the
// menu lacks (YModem-G, Kermit) with ZModem; the line follows the answer.
Flow chooseProtocol(Session& s) {
    struct Choice {
        const char* sent;
        int protocol;  // the line's protocol afterwards
        const char* status;
    };
    Choice choice{"Z!", 5, "Choosing Z-Modem"};
    switch (s.protocol()) {
    case 0: choice = {"M!", 0, "Choosing X-Modem Checksum"}; break;
    case 1: choice = {"C!", 1, "Choosing X-Modem CRC"}; break;
    case 2: choice = {"1!", 2, "Choosing X-Modem 1K"}; break;
    case 3: choice = {"G!", 4, "Choosing Y-Modem"}; break;
    default: break;
    }
    s.sendLine(choice.sent);
    s.protocol(choice.protocol);
    s.status(choice.status);
    return Flow::next();
}

const Dialogue kGhi{30, std::nullopt, nullptr, {
    status("Attempting to log onto the GHI system"),
    step("log in to GHI"),
    wait("Otherwise Type", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("password:"),
    line(&Terminal::BBSPassword),
    status("Password Sent"),
    // A board that refuses the password asks for it again: the second wait
    // on the same prompts sees that request.
    branch("X to exit):|password:", {"menu"}, orNext()),
    branchAgain("X to exit):|password:", {"lost", "refused"}),
    label("refused"),
    box("Incorrect Password",
        "The password we attempted to use for GHI was not accepted. This means either your BBS Login ID or your "
        "BBS Password is incorrect. Please check the numbers in your carrier setup screen and try again."),
    status("Password Incorrect"),
    label("lost"),
    fail(),
    label("menu"),
    line("F"),
    status("Choosing File Upload Option"),
    step("choose a file name"),
    wait("X to exit:"),
    code(sendUploadName),
    step("choose a file transfer protocol"),
    wait("'X' to exit"),
    code(chooseProtocol),
    wait("upload of the file"),
    pause(5),
    status("Transmitting File"),
    upload("send the claim file"),
    status("Transfer complete!"),
    done(),
}};

}  // namespace

Ending runGhi(Session& s) { return runDialogue(s, kGhi); }

}  // namespace qm::transmission::dialogues
