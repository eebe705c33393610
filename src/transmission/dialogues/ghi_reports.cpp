// The GHI Reports board: logs in, opens the file area, lists every waiting
// file page by page and receives them all in one transfer into the data
// folder's Reports folder. It sends nothing and runs the same in every mode.
#include <string>

#include "platform/fs/fs.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

std::string reportsFolder(Session& s) { return fs::EndingSlash(s.shared().DataFolder) + "Reports"; }

// The received files are filed there: make it when it is missing.
Flow makeReportsFolder(Session& s) {
    std::string folder = reportsFolder(s);
    std::string error;
    if (!fs::isFolder(folder) && !fs::makeFolders(folder, &error))
        s.trace("The Reports folder " + folder + " could not be made: " + error);
    return Flow::next();
}

// The board asked for the password again. The box names the field only: the
// password itself is never shown.
const char* const kRefused =
    "The password we attempted to use for GHI was not accepted. This means either your BBS Login ID or your BBS "
    "Password is incorrect. Please check the numbers in your carrier setup screen and try again.";

const Dialogue kGhiReports{30, std::nullopt, reportsFolder, {
    code(makeReportsFolder),
    status("Attempting to log onto the GHI Reports system"),
    step("log in to GHI"),
    wait("wise type", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("password"),
    line(&Terminal::BBSPassword),
    branch("X to exit):|password:", {"", "refused"}),
    line("F"),
    status("Choosing File Upload Option"),
    wait("exit):"),
    line("r"),
    wait("help:"),
    line("d"),
    wait("help:"),
    line("*.*"),
    // One more page of the list on "(C)ontinue?", the end of it on "exit):".
    label("list"),
    branch("(C)ontinue?|exit):", {"more", "listed"}),
    label("more"),
    line("c"),
    jump("list"),
    label("listed"),
    uploadFlag(false),
    line(""),
    pause(5),
    line("z"),
    wait("abort)"),
    download(),
    done(),
    label("refused"),
    box("Incorrect Password", kRefused),
    status("Password Incorrect"),
    fail(),
}};

}  // namespace

Ending runGhiReports(Session& s) { return runDialogue(s, kGhiReports); }

}  // namespace qm::transmission::dialogues
