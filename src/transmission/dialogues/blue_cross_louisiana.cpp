// Blue Cross of Louisiana (BL): logs in at "logon id:", answers the command
// prompt "cmd>" with file commands ("$$ADD" names the claim file it sends,
// "$$REQ" a file it asks for) and, by the session mode, uploads the claim
// file, fetches the acknowledgement and the accept/reject report, or both.
// "E" runs as "SR".
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kRefused =
    "Your login ID and password were not accepted by Blue Cross of Louisiana. Please check the number in your carrier "
    "setup screen and try again";

const Dialogue kBlueCrossLouisiana{30, std::nullopt, nullptr, {
    status("Waiting for Blue Cross of LA to answer..."),
    wait("logon id:", "log in"),
    line(&Terminal::BBSLoginID),
    status("Sending Logon ID (Submitter Number)"),
    wait("Enter password:", "log in"),
    status("Sending Password"),
    line(&Terminal::BBSPassword),
    status("Waiting for command prompt"),
    branch("cmd>|incorrect", {"", "refused"}),
    ifMode({"R"}, "downloads"),

    status("Choosing to Upload Claims"),
    line("$$ADD BID='X12Claims.in'"),
    wait("**", "Send your claims"),
    status("Selecting ZModem Protocol"),
    protocol(5),
    status("Sending Claims"),
    upload("Send your claims"),
    status("Claims have been sent!"),
    ifMode({"S"}, "end"),

    label("downloads"),
    uploadFlag(false),
    protocol(5),
    line("$$REQ BID='BCTA1.out'"),
    wait("**", "download mail"),
    status("Downloading Acknowledgement"),
    download(),
    // Asked for as soon as the first one is in; no prompt comes between.
    uploadFlag(false),
    protocol(5),
    line("$$REQ BID='BCCLREDI.html'"),
    wait("**", "download your acceptions\\rejections report"),
    status("Downloading Accept\\Reject Report"),
    download(),
    status("Logging off"),
    // A board that does not answer any more still completes the session.
    wait("cmd>", orGo("end")),
    line("exit"),

    label("end"),
    done(),

    label("refused"),
    box("", kRefused),
    fail(),
}};

}  // namespace

Ending runBlueCrossLouisiana(Session& s) { return runDialogue(s, kBlueCrossLouisiana); }

}  // namespace qm::transmission::dialogues
