// The Arkansas Medicaid board: logs in, answers its "COMMAND?" prompt with
// one-letter commands ("s" send, "r" receive, "g" leave), sends the claim
// file by ZModem, receives the waiting reports when the board lists any and
// confirms the log-off. Mode "S" only sends, "R" only receives, any other
// mode does both.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The upload flag is set before the upload and cleared before the download,
// so the terminal stamps the claim file and files the reports whatever the
// flag held when the session started.
const Dialogue kArkansasMedicaid{30, std::nullopt, nullptr, {
    status("Waiting for Arkansas Mediciad to answer..."),
    wait("Number?", "log in"),
    line(&Terminal::BBSLoginID),
    wait("password:", "send a password"),
    line(&Terminal::BBSPassword),
    ifMode({"R"}, "receive"),

    wait("COMMAND?", "choose the send command"),
    line("s"),
    pause(6),
    protocol(5),
    status("Sending Claims"),
    uploadFlag(true),
    upload("choose the send command"),
    status("Claims have been sent!"),
    ifMode({"S"}, "leave"),

    label("receive"),
    wait("COMMAND?", "recieve reports"),
    line("r"),
    branch("**|No Files", {"", "no files"}, orFail("Download Reports")),
    uploadFlag(false),
    download(),
    jump("leave"),
    label("no files"),
    print("Carrier says no reports"),
    status("No reports found to download"),

    label("leave"),
    wait("COMMAND?", "log off after the file was sent"),
    line("g"),
    wait("/N)?", "log off after the file was sent"),
    line("y"),
    done(),
}};

}  // namespace

Ending runArkansasMedicaid(Session& s) { return runDialogue(s, kArkansasMedicaid); }

}  // namespace qm::transmission::dialogues
