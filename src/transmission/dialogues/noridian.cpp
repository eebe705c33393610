// The Noridian dialogue (script codes NO, ND, NA, AK, AZ, CO, HI, IA, NV, OR,
// SD, UT, WA, WY): logs in, lets the user choose a new password when the
// board demands one, uploads the claim file by ZModem ("S", "SR", "E") and
// downloads the files the board offers ("R", "SR", "E").
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/password_rotation.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kReportBanner[] = {
    "",
    "",
    "**************************************************************************",
    "**                    Your claim file has been sent!                    **",
    "** The Quillmark is preparing to download your reports. The reports     **",
    "** offered include a file acknowledgement, batch acknowledgement, and   **",
    "** 'Gen-Report'. The Gen-Report is usually not available for about 30   **",
    "** seconds, so we will wait 30 seconds before attempting to download    **",
    "** your report files.                                                   **",
    "**************************************************************************",
};

// The user types the new password into a masked field; the prompt does not
// quote the current one. Cancel or an empty answer ends the session through
// the disconnect path with nothing stored.
Flow askNewPassword(Session& s) {
    auto answer = s.prompter().inputBox(
        "Noridian would like you to select a new password. The new password has to be significantly different "
        "than your current password and be 8 characters long, and contain both alpha and numeric characters.",
        "Please select a new password", "", true);
    if (!answer || answer->empty()) {
        s.trace("No new password given");
        return Flow::end(s.userDisconnected());
    }
    Terminal& t = s.terminal();
    t.BBSPassword = *answer;
    t.loginCaption = "BBS Login: " + t.BBSLoginID + " Password: ********";
    t.refreshWindow();
    return Flow::next();
}

// Stored once the board's "Logoff" shows it took the new password.
Flow storePassword(Session& s) {
    storeBoardPassword(s, s.terminal().BBSPassword, false);
    return Flow::next();
}

Flow reportBanner(Session& s) {
    for (const char* l : kReportBanner) s.print(l);
    return Flow::next();
}

const Dialogue kNoridian{30, std::nullopt, nullptr, {
    status("Attempting to log onto the Noridian system"),
    wait("Login:", "Log In"),
    line(&Terminal::BBSLoginID),
    wait("Password:", "Log In"),
    line(&Terminal::BBSPassword),
    branch("Logoff|password:", {"", "change"}, orFail("Log in")),
    status("Logon Successful!"),
    ifMode({"R"}, "receive"),
    line("1"),
    jump("upload"),
    label("receive"),
    uploadFlag(false),
    status("receiving files"),
    line("2"),
    jump("files"),

    // The board asks for the password again: a new one is due.
    label("change"),
    status("Password has expired, switching to alternate"),
    line(&Terminal::BBSPassword),
    wait("password:", "switch your password"),
    line(&Terminal::BBSPassword),
    status("Password has expired, incrementing last digit"),
    code(askNewPassword),
    wait("new password:", "switch your password"),
    line(&Terminal::BBSPassword),
    wait("new password:", "switch your password"),
    line(&Terminal::BBSPassword),
    wait("Logoff", "choose the upload option"),
    code(storePassword),
    ifMode({"R"}, "receiveAfterChange"),
    line("1"),
    jump("upload"),
    label("receiveAfterChange"),
    uploadFlag(false),
    status("receiving files"),
    line("2"),
    // Files until "Logoff"; anything else ends the session as done.
    label("filesUntilLogoff"),
    branch("file transfer|Logoff", {"", "end"}, orGo("end")),
    download(),
    jump("filesUntilLogoff"),

    label("upload"),
    status("Initiating Sending of Claims"),
    wait("file transfer", "send the claim file"),
    status("sending claims file"),
    protocol(5),
    upload("send the claim file"),
    uploadFlag(false),
    status("File has been sent!"),
    wait("enter to continue", "verify that the file has been sent"),
    send("\r\n"),
    protocol(5),
    wait("Logoff", "Log off"),
    ifMode({"S"}, "logOff"),
    uploadFlag(false),
    status("receiving files"),
    code(reportBanner),
    pause(30),
    line("2"),

    // Files until the board says "processed".
    label("files"),
    branch("file transfer|processed", {"", "listEnd"}, orGo("listEnd")),
    download(),
    jump("files"),
    label("listEnd"),
    branchAgain("file transfer|processed", {"noEnd", "end"}, orGo("noEnd")),
    label("noEnd"),
    fail("download reports"),

    label("logOff"),
    line("LO"),
    label("end"),
    done(),
}};

}  // namespace

Ending runNoridian(Session& s) { return runDialogue(s, kNoridian); }

}  // namespace qm::transmission::dialogues
