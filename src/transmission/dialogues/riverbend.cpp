// The Riverbend board (TR): logs in and works the "Select:" menu with
// one-letter choices: "U" and an upload at "**", "D" and a download at "**"
// (or "No files"), then "G" and a second upload at "to send". Mode "S"
// skips the download, mode "R" the first upload; every mode ends with the
// "G" upload. No log-off of its own: the completion hangs up.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kLogIn = "log in to Riverbend";
const char* const kSendFile = "send the file";

const Dialogue kRiverbend{30, std::nullopt, nullptr, {
    status("Attempting to log onto the Riverbend system"),
    step(kLogIn),
    wait("User ID:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("PASSWORD:", kLogIn),
    line(&Terminal::BBSPassword),
    wait("Select:", kLogIn),
    ifMode({"R"}, "download"),
    line("U"),
    wait("**", kLogIn),
    upload(kSendFile),
    ifMode({"S"}, "send"),

    label("download"),
    wait("Select:", kLogIn),
    line("D"),
    branch("**|No files", {"", "send"}, orFail(kLogIn)),
    download(),

    label("send"),
    wait("Select:", kLogIn),
    line("G"),
    step(kSendFile),
    wait("to send", kSendFile),
    upload(kSendFile),
    done(),
}};

}  // namespace

Ending runRiverbend(Session& s) { return runDialogue(s, kRiverbend); }

}  // namespace qm::transmission::dialogues
