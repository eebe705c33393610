// The Medicare system dialogue (PN, NJ, PA, BP): logs in, uploads the claim
// file with "xs" (every mode but "R"), then, in every mode but "S", fetches
// the acknowledgement reports ("xack"), the submission analysis report ("a"
// and a yes) and the ERA files ("xr"), each only when the system has one,
// and logs off with "l" and "y". The log-off never fails: a missing prompt
// only skips its answer.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/banners.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const Dialogue kMedicareSystem{60, std::nullopt, nullptr, {
    status("Attempting to log onto the Medicare system"),
    wait("LOGIN:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Waiting for password request"),
    wait("PASSWORD:", "Log In"),
    line(&Terminal::BBSPassword),
    status("Password has been sent"),
    send("\r\n"),
    ifMode({"R"}, "receive"),

    wait("==>", "send the claim file"),
    status("Choosing to Transmit Claims"),
    line("xs"),
    wait("START>", "send the claim file"),
    status("Sending your claim file!"),
    upload("send the claim file"),
    send("\r\n"),
    ifMode({"S"}, "logoff"),
    pause(20),
    jump("acknowledgements"),

    label("receive"),
    status("Choosing to Download Files"),
    label("acknowledgements"),
    status("Downloading Acknowledgement Report"),
    wait("==>", "get the acknowledgement report"),
    send("xack"),
    send("\r\n"),
    status("Waiting for start indicator"),
    branch("START>|SELECTION", {"", "no acknowledgements"}, orFail("get the acknowledgement report")),
    status("Downloading Acknowledgement Reports"),
    download(),
    jump("analysis"),
    label("no acknowledgements"),
    status("No Reports Available at this time"),
    printLines(kNoReportsBanner),
    send("\r\n"),

    label("analysis"),
    status("Downloading Submission Analysis Report"),
    wait("==>", "get the Submission Analysis report"),
    line("a"),
    status("Waiting for start indicator"),
    wait("(Y/N) ==>", "get the claims report"),
    line("y"),
    branch("PROCESS...|CONTINUE.....", {"", "no analysis"}, orFail("get the Submission Analysiss report")),
    status("Downloading Submission Analysis Reports"),
    download(),
    jump("era"),
    label("no analysis"),
    status("No Submission Analysis Report Available at this time"),
    printLines(kNoAnalysisBanner),

    label("era"),
    wait("==>", "get the acknowledgement report"),
    send("xr"),
    send("\r\n"),
    status("Waiting for start indicator"),
    branch("START>|SELECTION", {"", "no era"}, orFail("get the acknowledgement report")),
    status("Downloading ERA Files"),
    download(),
    jump("logoff"),
    label("no era"),
    status("No Reports Available at this time"),
    print(""), print(""), print(""),
    print(kStars),
    print("**                    No ERA files at this time                         **"),
    print(kStars),
    print(""), print(""),
    send("\r\n"),

    label("logoff"),
    status("Logging Off"),
    wait("==>", orGo("confirm")),
    line("l"),
    label("confirm"),
    status("Completing Log Off"),
    wait("==>", orGo("end")),
    line("y"),
    label("end"),
    done(),
}};

}  // namespace

Ending runMedicareSystem(Session& s) { return runDialogue(s, kMedicareSystem); }

}  // namespace qm::transmission::dialogues
