// The Riverbend board (TR): logs in and works the "Select:" menu with
// one-letter choices: "U" and an upload at "**", "D" and a download at "**"
// (or "No files"). Mode "S" skips the download, mode "R" the upload; the
// claim file goes up once per call. No log-off of its own: the completion
// hangs up.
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
    ifMode({"S"}, "end"),

    label("download"),
    wait("Select:", kLogIn),
    line("D"),
    branch("**|No files", {"", "end"}, orFail(kLogIn)),
    download(),

    label("end"),
    done(),
}};

}  // namespace

Ending runRiverbend(Session& s) { return runDialogue(s, kRiverbend); }

}  // namespace qm::transmission::dialogues
