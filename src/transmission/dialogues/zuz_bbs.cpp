// The ZUZ BBS (UM): logs in by the submitter's first and last name (kept in
// the BBS login ID as two words), uploads the claim file as a private upload
// with a blank description, waits for the board's first check of it, asks
// for the reports matching the submitter ID and downloads them, and logs off
// with "G". A login ID without a space, or a board that refuses the login,
// ends the dialogue early with the line left up. Once the first name has
// gone out, a failing operation is no longer passed over: it ends the
// dialogue and reaches the caller.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/login_names.h"

#include <exception>
#include <stdexcept>

#include "transmission/dialogues/banners.h"
#include "transmission/dialogues/script.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kLogIn = "Log In";
const char* const kDescription = "enter the file description as blank";
const char* const kFilename = "send the filename to download";
const char* const kReports = "download reports";

// The claim file's name as the board is told it.
std::string claimFileName(Session& s) { return lastPathPart(s.shared().gloTermSendFile); }

const Dialogue kZuzBbs{60, std::nullopt, nullptr, {
    status("Attempting to log onto the ZUZ BBS"),
    wait("(Enter)=no", kLogIn),
    status("we do not need graphics"),
    send("\r\n"),
    wait("first name?", kLogIn),
    status("entering first name"),
    line(Text(firstName)),
    code([](Session& s) {
        s.skipErrors = false;
        return Flow::next();
    }),
    wait("last name?", kLogIn),
    status("entering last name"),
    code([](Session& s) {
        // Cutting and sending the last name still passes over a failure.
        try {
            s.sendLine(lastName(s));
        } catch (const std::logic_error&) {
            throw;
        } catch (const std::exception& e) {
            s.trace(std::string("Dialogue step skipped: ") + e.what());
        }
        return Flow::next();
    }),
    branch("echo)?|(C)", {"", "refused"}, orFail(kLogIn)),
    status("sending password"),
    line(&Terminal::BBSPassword),
    wait("(Enter)=yes?", "get to the main board command"),
    status("password accepted"),
    line("N"),
    ifMode({"R"}, "download"),

    wait("Command?", "navigate to the upload menu"),
    status("choosing the upload option"),
    line("U"),
    code([](Session& s) {
        if (s.wait("none?") >= 0) return Flow::next();
        s.step("send the name of the file as " + claimFileName(s));
        return Flow::end(s.lostConnection());
    }),
    status(Text([](Session& s) { return "entering file name as " + claimFileName(s); })),
    line(Text(claimFileName)),
    wait("? ", kDescription),
    status("entering a blank description"),
    line("/PRIVATE"),
    pause(7),
    send("\r\n"),
    wait("none?", kDescription),
    send("\r\n"),
    wait("continue?", kDescription),
    send("\r\n"),
    wait("**", "transmit your file"),
    status("*** Sending Claim File ***"),
    upload("transmit your file"),
    uploadFlag(false),
    wait("online...", "wait to see if the file passsed the initial testing"),
    status("waiting for verification"),
    send("\r\n"),
    ifMode({"S"}, "logoff"),

    label("download"),
    status("choosing to download reports"),
    wait("Command?", "choose the download option (D) from the main board"),
    line("D"),
    wait("none?", kFilename),
    status("choosing all valid reports"),
    line(Text([](Session& s) { return s.terminal().SubmitterID + "*.*"; })),
    branch("continue?|not found on disk!", {"", "none"}, orFail(kFilename)),
    status("ready to download"),
    send("\r\n"),
    branch("(Enter)=none?|not found on disk!", {"", "none"}, orFail(kFilename)),
    status("ready to download"),
    send("\r\n"),
    branch("abort?|continue?", {"", "continue"}, orFail(kFilename)),
    status("ready to receive in ZModem"),
    protocol(5),
    uploadFlag(false),
    line("Z"),
    wait("continue? ", kReports),
    send("\r\n"),
    jump("transfer"),
    label("continue"),
    send("\r\n"),
    label("transfer"),
    wait("**", kReports),
    status("*** downloading reports ***"),
    download(),
    wait("continue?", "log off"),
    status("download finished"),
    send("\r\n"),

    label("logoff"),
    wait("Command?", "log off"),
    status("Goodbye"),
    line("G"),
    done(),

    label("none"),
    status("no reports found to be downloaded"),
    print(""),
    print(kStars),
    print("**                    No New Reports to be Downloaded!                  **"),
    print(kStars),
    print(""),
    send("\r\n"),
    pause(5),
    jump("logoff"),

    label("refused"),
    print(""),
    print(kStars),
    print("**            The BBS Login ID You Used was Not Accepted                **"),
    print("**            The Quillmark will not be able to log in                  **"),
    print(kStars),
    print(""),
    code([](Session& s) { return Flow::end(s.leaveLineUp()); }),
}};

}  // namespace

Ending runZuzBbs(Session& s) {
    if (!holdsTwoNames(s.terminal().BBSLoginID)) return refuseLoginWithoutTwoNames(s);
    return runDialogue(s, kZuzBbs);
}

}  // namespace qm::transmission::dialogues
