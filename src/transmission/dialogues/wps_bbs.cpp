// The WPS BBS (WP): logs in, chooses test or production mode and a transfer
// protocol in the upload menu and sends the claim file under its own name,
// then downloads the waiting mail and leaves through the exit menus. Mode
// "S" marks its protocol letter with "!" and completes as soon as the file
// is up; mode "R" goes from the password straight to the mail.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kMail = "download mail";
const char* const kExit = "Exit";

// The claim file's name as the board is told it.
std::string claimFileName(Session& s) { return lastPathPart(s.shared().gloTermSendFile); }

// The upload menu's protocol choice; in mode "S" the letter carries "!".
Flow uploadProtocol(Session& s) {
    struct Choice {
        const char* status;
        const char* letter;
    };
    static const Choice kChoices[] = {
        {"Choosing XModemChecksum FTP...", "M"}, {"Choosing XModemCRC FTP...", "C"},
        {"Choosing XModem1K FTP...", "1"},       {"Choosing YModem FTP...", "B"},
        {"Choosing YModemG FTP...", "G"},        {"Choosing ZModem FTP...", "Z"},
        {"Choosing Kermit FTP...", "K"},
    };
    int p = s.protocol();
    if (p < 0 || p > 6) return Flow::next();  // no letter for an unknown protocol
    s.status(kChoices[p].status);
    s.sendLine(std::string(kChoices[p].letter) + (s.modeIs({"S"}) ? "!" : ""));
    return Flow::next();
}

// The download menu's protocol choice: the XModem family is not offered
// there, so the line is switched to ZModem.
Flow downloadProtocol(Session& s) {
    switch (s.protocol()) {
    case 3: s.status("choosing YModem"); s.sendLine("B"); break;
    case 4: s.status("choosing YModem-G"); s.sendLine("G"); break;
    case 5: s.status("choosing ZModem"); s.sendLine("Z"); break;
    case 6: s.status("choosing Kermit"); s.sendLine("K"); break;
    default:
        s.protocol(5);
        s.sendLine("Z");
        s.status("Xfer Protocol is invalid, switching to ZModem");
    }
    return Flow::next();
}

const Dialogue kWpsBbs{60, std::nullopt, nullptr, {
    status("Attempting to log onto the WPS BBS"),
    wait("User-ID:", "Log In"),
    line(&Terminal::BBSLoginID),
    wait("password:", "Log In"),
    line(&Terminal::BBSPassword),
    ifMode({"R"}, "mail"),

    wait("exit):", "choose upload option"),
    line("u"),
    wait("exit):", "Choose Test or Production"),
    code([](Session& s) {
        if (s.terminal().TestProdFlag == "TEST") {
            s.sendLine("t");
            s.status("Choosing TEST MODE!");
        } else {
            s.sendLine("p");
            s.status("Choosing Production Mode");
        }
        return Flow::next();
    }),
    wait("exit:", "Log In"),
    line(Text(claimFileName)),
    wait("exit):", "Choose an Upload Protocol"),
    code(uploadProtocol),
    wait("**", "Log In"),
    upload("transmit the file"),
    uploadFlag(false),
    ifMode({"S"}, "end"),
    wait("exit:", "Log In"),
    line("X"),
    wait("exit):", "exit from uploading the file"),
    line("X"),

    label("mail"),
    uploadFlag(false),
    wait("exit):", kMail),
    line("d"),
    wait("help:", kMail),
    line("d"),
    wait("help:", kMail),
    line("*"),
    wait("help:|ontinue?", kMail),
    send("\r\n"),
    wait("exit)", kMail),
    code(downloadProtocol),
    wait("**", kMail),
    download(),
    wait("help", kMail),
    line("x"),
    wait("exit", kMail),
    line("x"),
    wait("logon", kMail),
    line("y"),
    wait("exit):", kExit),
    line("X"),
    branch("exit):|logon)", {"", "logon"}, orFail(kExit)),
    line("X"),
    jump("last"),
    label("logon"),
    line("Y"),
    label("last"),
    branch("re-logon)?|nice day", {"", "end"}, orFail(kExit)),
    line("Y"),
    label("end"),
    done(),
}};

}  // namespace

Ending runWpsBbs(Session& s) { return runDialogue(s, kWpsBbs); }

}  // namespace qm::transmission::dialogues
