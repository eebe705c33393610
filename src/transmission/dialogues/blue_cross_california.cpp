// The Blue Cross of California board: logs in by mailbox number and
// password and talks to the board's "cmd>" prompt with mailbox commands.
// $$ADD announces the claim file under a batch ID that tells ANSI from NSF
// and test from production, then the file goes up by ZModem; $$REQ asks for
// the waiting acknowledgements, or the remittance files in mode "E".
#include <fstream>
#include <string>

#include "common/routines.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The format of the claim file when the out-box named none: a file of more
// than 106 bytes that begins "ISA" is ANSI, anything else (a shorter file, a
// missing or unreadable one) NSF.
std::string formatOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "NSF";
    in.seekg(0, std::ios::end);
    auto size = static_cast<long long>(in.tellg());
    if (size <= 106) return "NSF";
    in.seekg(0);
    char head[3] = {};
    if (!in.read(head, 3)) return "NSF";
    return std::string(head, 3) == "ISA" ? "ANSI" : "NSF";
}

// The board's answer on "ERROR": nothing waiting for the request.
const char* const kStars69 = "*********************************************************************";

bool isTest(Session& s) { return s.terminal().TestProdFlag == "TEST"; }

Script stepsFor(const std::string& format) {
    const bool ansi = format == "ANSI";
    return {
        // The mailbox number goes up in capitals, the password in small
        // letters, here and in every later command.
        code([](Session& s) {
            s.terminal().BBSLoginID = common::UCase(s.terminal().BBSLoginID);
            s.terminal().BBSPassword = common::LCase(s.terminal().BBSPassword);
            return Flow::next();
        }),
        status("Waiting for Blue Cross of CA to answer..."),
        send("\r\n"),
        wait("Enter logon id:", "log in"),
        line(&Terminal::BBSLoginID),
        status("Sending Logon ID (Mailbox Number)"),
        wait("Enter password:", "log in"),
        line(&Terminal::BBSPassword),
        status("Sending Password"),
        ifMode({"R", "E"}, "fetch"),

        wait("cmd>", "Select Test\\Prod indicator"),
        status(Text([](Session& s) { return isTest(s) ? "Selecting Test Mode" : "Selecting Production Mode"; })),
        line(Text([ansi](Session& s) {
            const bool test = isTest(s);
            const char* batch = ansi ? (test ? "PCBC4ANT" : "PCBC4ANP") : (test ? "PROFNSFT" : "PROFNSFP");
            return "$$ADD ID=" + s.terminal().BBSLoginID + " BID='" + batch + "'";
        })),
        wait("fed", "Send your claims"),
        status("Selecting ZModem Protocol"),
        protocol(5),
        uploadFlag(true),
        status("Sending Claims"),
        upload("Send your claims"),
        status("Claims have been sent!"),
        ifMode({"S"}, "end"),

        label("fetch"),
        uploadFlag(false),
        wait("cmd>", "Download files"),
        status("Downloading Files..."),
        protocol(5),
        line(Text([](Session& s) {
            return "$$REQ ID=" + s.terminal().BBSLoginID +
                   (s.mode() == "E" ? " BID='ERABLUEX' ONEBATCH=N" : " BID='ACKRPTS' ONEBATCH=N");
        })),
        timeout(10),
        // "ERROR" within the ten seconds: nothing to send; silence: the board
        // has begun to send.
        branch("ERROR", {"none"}, orGo("sending")),
        label("none"),
        ifMode({"E"}, "no era"),
        status("No New Acknowledgements"),
        print(kStars69),
        print("** No New Acknowledgement Files to Download                        **"),
        print(kStars69),
        jump("log off"),
        label("no era"),
        status("No New ERA Files"),
        print(kStars69),
        print("** No New Remittance Advice Files to Download                      **"),
        print(kStars69),
        jump("log off"),
        label("sending"),
        status(Text([](Session& s) {
            return s.mode() == "E" ? "Downloading ERA Files" : "Downloading Acknowledgement";
        })),
        download(false),
        label("log off"),
        status("Logging off"),
        label("end"),
        done(),
    };
}

}  // namespace

Ending runBlueCrossCalifornia(Session& s) {
    // The format the out-box set, else the file's own. What the file says
    // serves this session only: the shared value keeps what the out-box set.
    std::string format = s.shared().CarrierFileFormat;
    if (format.empty()) format = formatOfFile(s.shared().gloTermSendFile);
    const Dialogue dialogue{30, std::nullopt, nullptr, stepsFor(format)};
    return runDialogue(s, dialogue);
}

}  // namespace qm::transmission::dialogues
