// The CHAMPUS dialogue (script code CH): logs in, uploads the claim file
// (again for each further pending file when several files may go in one
// call), then takes the mailbox's files one by one until the board reports
// none left. Mode "S" only sends, "R" only fetches mail, any other does both.
#include <string>

#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const Dialogue kChampus{30, std::nullopt, nullptr, {
    status("Attempting to log onto the CHAMPUS system"),
    step("log in to THIN"),
    wait("Please Login:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("Password?", "log in to THIN"),
    line(&Terminal::BBSPassword),
    // A refused login brings the login prompt back.
    branch("Please Login|Press <RETURN> to continue ->", {"refused", ""}, orFail("log in to THIN")),
    send("\r\n"),
    status("Logon Successful"),
    ifMode({"R"}, "mail"),

    label("upload"),
    step("navigate the upload menu"),
    wait("to quit"),
    status("Choosing to upload claims file"),
    line("u"),
    step("select a transfer protocol"),
    wait("or Q to QUIT"),
    protocolLetter(true),
    step("send the file"),
    wait("to send"),
    status("Transmitting Claim File"),
    upload("send the file"),
    wait("**** Transfer Completed Successfully ****", "send the file"),
    status("**** Transfer Completed Successfully ****"),
    code([](Session& s) { return s.nextFile() ? Flow::jump("upload") : Flow::next(); }),
    wait("to continue", "download reports"),
    send("\r\n"),
    ifMode({"S"}, "end"),

    // One file per pass until the mailbox is empty.
    label("mail"),
    step("download reports"),
    status("Downloading Reports"),
    wait("Selection:"),
    line("d"),
    wait("or Q to QUIT"),
    protocolLetter(false),
    uploadFlag(false),
    wait("in the mailbox?"),
    line("N"),
    branch("<RETURN> to continue:|No files in your mailbox", {"", "empty"}),
    status("Downloading Available Files"),
    line("1"),
    pause(5),
    download(false),
    wait("Transfer COMPLETED SUCCESSFULLY"),
    send("\r\n"),
    status("Received File: You've got Mail!"),
    jump("mail"),

    label("empty"),
    line("q"),
    status("No Files Left in the Mailbox"),
    label("end"),
    done(),

    label("refused"),
    box("Login incorrect received",
        "Your password was not accepted by Champus. Please check your User ID and password and try again"),
    done(),
}};

}  // namespace

Ending runChampus(Session& s) { return runDialogue(s, kChampus); }

}  // namespace qm::transmission::dialogues
