// The Medicare board (TB): log in, upload the claim file from the transmit
// menu, then look for the acknowledgement report, the submission analysis
// report and the reconciliation (ERA) files, each of which may be waiting or
// not, and log off. Transfers use the carrier's own protocol.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/banners.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const Dialogue kMedicare{30, std::nullopt, nullptr, {
    // Log-in.
    status("Attempting to log onto the Medicare system"),
    wait("LOGIN:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Waiting for password request"),
    wait("PASSWORD:", "Log In"),
    line(&Terminal::BBSPassword),
    status("Password has been sent"),
    ifMode({"R"}, "receiveOnly"),

    // The claim file.
    wait("==>", "send the claim file"),
    status("Choosing to Transmit Claims"),
    line("s"),
    wait("==>", "send the claim file"),
    status("Yes, we are ready to Transmit"),
    line("Y"),
    uploadFlag(true),
    wait("**", "send the claim file"),
    status("Sending your claim file!"),
    upload("send the claim file"),
    ifMode({"S"}, "logOff"),
    jump("acknowledgement"),

    label("receiveOnly"),
    status("Choosing to Download Files"),

    // The acknowledgement report.
    label("acknowledgement"),
    status("Downloading Acknowledgement Report"),
    wait("==>", "get the acknowledgement report"),
    uploadFlag(false),
    line("G"),
    wait("==>", "get the acknowledgement report"),
    line("Y"),
    status("Waiting for start indicator"),
    branch("PROCESS...|SELECTION", {"", "noAcknowledgement"}, orFail("get the acknowledgement report")),
    status("Downloading Confirmation Report"),
    download(),
    jump("analysis"),
    label("noAcknowledgement"),
    status("No Reports Available at this time"),
    printLines(kNoReportsBanner),
    send("\r\n"),

    // The submission analysis report.
    label("analysis"),
    status("Downloading Submission Analysis Report"),
    wait("==>", "get the Submission Analysis report"),
    line("a"),
    status("Waiting for start indicator"),
    wait("(Y/N) ==>", "get the claims report"),
    line("y"),
    branch("PROCESS...|CONTINUE.....", {"", "noAnalysis"}, orFail("get the Submission Analysiss report")),
    status("Downloading Submission Analysis Reports"),
    download(),
    jump("reconciliation"),
    label("noAnalysis"),
    status("No Submission Analysis Report Available at this time"),
    printLines(kNoAnalysisBanner),

    // The reconciliation (ERA) files.
    label("reconciliation"),
    status("Attempting to get reconciliation reports"),
    wait("==>", "get the acknowledgement report"),
    line("r"),
    send("\r\n"),
    status("Waiting for YES/NO Prompt"),
    wait("N) ==>", "get the acknowledgement report"),
    line("Y"),
    branch("PROCESS...|CONTINUE.....", {"", "noEra"}, orFail("get the ERA files")),
    status("Downloading ERA Files"),
    download(),
    jump("logOff"),
    label("noEra"),
    status("No New ERA Files"),
    print(""), print(""),
    print(kStars),
    print("**              No ERA Files at this time!                              **"),
    print(kStars),
    print(""), print(""),

    // Log-off: a board that no longer answers is simply hung up on.
    label("logOff"),
    status("Logging Off"),
    wait("==>", orGo("completeLogOff")),
    line("l"),
    label("completeLogOff"),
    status("Completing Log Off"),
    wait("==>", orGo("end")),
    line("y"),
    label("end"),
    done(),
}};

}  // namespace

Ending runMedicare(Session& s) { return runDialogue(s, kMedicare); }

}  // namespace qm::transmission::dialogues
