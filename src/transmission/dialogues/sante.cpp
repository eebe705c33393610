// The Sante dialogue (SE): logs in, sets the payer's protocol to XModem
// through its menu, uploads the claim file with XModem CRC, captures what
// the payer shows for its "v" choice and leaves with "x". Every session is
// a send session.
//
// The capture goes to a file of its own in the carrier folder, named by the
// date and time ("Sante-YYYYMMDD-hhmmss.txt"), readable by the owner only;
// it is ended however the dialogue ends.
#include <filesystem>

#include "common/date_time.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// A capture name in the carrier folder that no file has yet.
std::string captureName(Session& s) {
    const std::string folder = fs::EndingSlash(s.terminal().CarrierFolder);
    const std::string stem = "Sante-" + common::FormatDate(common::DateTime::now(), "yyyymmdd-hhnnss");
    std::string path = folder + stem + ".txt";
    for (int n = 2; fs::exists(path) || std::filesystem::is_symlink(path); ++n)
        path = folder + stem + "-" + std::to_string(n) + ".txt";
    return path;
}

const Dialogue kSante{60, std::nullopt, nullptr, {
    status("Attempting to log in to Sante"),
    wait("login:", "Log In"),
    line(&Terminal::BBSLoginID),
    status("Logon has been sent, waiting for password request"),
    wait("Password:", "Log In"),
    line(&Terminal::BBSPassword),
    status("Waiting..."),
    wait("(dialup)", "Navigate the Menu"),
    send("\r\n"),
    wait("Enter Choice:", "Navigate the Menu"),
    line("p"),
    status("Making sure protocol is Xmodem"),
    wait("Enter Choice:", "Change the Protocol to X-Modem"),
    line("x"),
    status("Preparing to upload file"),
    wait("Enter Choice:", "Transmit the Claim File"),
    line("u"),
    wait("continue:", "Transmit the Claim File"),
    send("\r\n"),
    status("Transfering Claims file"),
    wait("transfer now..", "Transmit the Claim File"),
    protocol(1),
    upload("Transmit the Claim File"),
    wait("Enter Choice:"),
    line("v"),
    code([](Session& s) {
        const std::string path = captureName(s);
        if (!s.comm().setCaptureFile(path)) s.trace("The capture file could not be made: " + path);
        return Flow::next();
    }),
    wait("Enter Choice:", "Log off"),
    line("x"),
    code([](Session& s) {
        s.comm().setCaptureFile("");
        return Flow::next();
    }),
    pause(5),
    done(),
}};

}  // namespace

Ending runSante(Session& s) {
    const std::string before = s.comm().CaptureFile();
    Ending ending = runDialogue(s, kSante);
    // A capture this dialogue started ends with the session.
    if (!s.comm().CaptureFile().empty() && s.comm().CaptureFile() != before) s.comm().setCaptureFile("");
    return ending;
}

}  // namespace qm::transmission::dialogues
