// The Medi-Cal dialogue (MD, MP): logs on with the "qeltor" prefix, opens
// the file-upload menu, names and uploads the claim file, and goes through
// the upload menu again for each further claim file waiting for the carrier
// (when several files may go in one call). Every session is a send session.
//
// Each pass of the upload is numbered from 1; that number ends the upload
// name and is the file number the closing lines give.
#include "common/date_time.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

struct MediCalRun {
    int pass = 0;  // the upload pass under way, from 1
};

// Ends any capture of the session text.
Step endCapture() {
    return code([](Session& s) {
        s.comm().setCaptureFile("");
        return Flow::next();
    });
}

Dialogue mediCal(MediCalRun& run) {
    const std::string crlf = "\r\n";
    return Dialogue{30, std::nullopt, nullptr, {
        status("Attempting to log onto the Medi-Cal system"),
        wait("Please enter your user ID:"),
        line(Text([](Session& s) { return "qeltor" + s.terminal().BBSLoginID; })),
        status("Logon has been sent, waiting for password request"),
        wait("password?"),
        line(&Terminal::BBSPassword),
        branch("] to continue?|incorrect Password", {"", "refused"}),
        status("Logon Successful!"),
        send(crlf),
        wait("choose an option"),
        line("F"),
        status("File upload menu selected"),

        label("upload"),
        code([&run](Session&) {
            ++run.pass;
            return Flow::next();
        }),
        wait("select an option"),
        line("U"),
        status("File upload menu selected"),
        wait("protocol"),
        // YModem-G has no letter: nothing is sent and the dialogue goes on.
        code([](Session& s) {
            std::string letter = common::UCase(s.protocolLetter());
            if (!letter.empty()) s.sendLine(letter);
            return Flow::next();
        }),
        status(Text([](Session& s) { return "choosing " + s.terminal().ProtocolName + " protocol"; })),
        wait("upload", "Send the Claim file"),
        code([&run](Session& s) {
            const std::string name = common::FormatDate(common::DateTime::now(), "hmmss") + std::to_string(run.pass);
            s.sendLine(name);
            s.status("File named " + name);
            return Flow::next();
        }),
        wait("upload", "send the claim file"),
        send(crlf),
        status("Ready to send file"),
        pause(5),
        endCapture(),
        status("sending claims file"),
        upload("send the claim file"),
        send(crlf),
        code([](Session& s) { return s.nextFile() ? Flow::jump("upload") : Flow::next(); }),

        wait("option:", "Log off"),
        line("g"),
        endCapture(),
        status("File has been sent"),
        wait("Y/N", "Log In"),
        send(crlf),
        print(Text([&run](Session&) { return "Your Quillmark file number is " + std::to_string(run.pass); })),
        print("While Medi-Cal currently does not offer error summary reports via their BBS,"),
        print(" you may use the above Volume Number to determine the status of your claims"),
        print(Text([](Session& s) {
            return "24 hours after you have sent them. Simply log on to " + s.terminal().row.WEB_ADDR.value_or("") +
                   " or call";
        })),
        print("medi-cal for claims status."),
        done(),

        label("refused"),
        box("Login incorrect received",
            "Your password was not accepted by Medi-Cal. Please check your User ID and password and try again"),
        done(),
    }};
}

}  // namespace

Ending runMediCal(Session& s) {
    MediCalRun run;
    return runDialogue(s, mediCal(run));
}

}  // namespace qm::transmission::dialogues
