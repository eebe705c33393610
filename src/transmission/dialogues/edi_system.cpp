// The EDI system dialogue (OW): logs onto the payer's gateway with the
// gateway's own login (sent as name and as password), then onto the board
// behind it with the user's ID and password, trying once more with the
// alternate password when the first is refused. From the board's
// "Selection:" menus it uploads the claim file (mode "S" and every mode but
// "R") and downloads the BCL, Message and 997 files (every mode but "S").
//
// The gateway login and password are the Transmission settings
// "EDIGatewayLogin" and "EDIGatewayPassword" (both "qorvt" unless set); the
// second login attempt sends the alternate password when the carrier has
// one, else the password again.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

constexpr const char* kGatewayDefault = "qorvt";

Text gatewaySetting(const char* name) {
    return Text([name](Session& s) { return s.settings().getText(name, kGatewayDefault); });
}

// Asks the board for one of its files and downloads it when it has it.
Script fetch(const std::string& choice, const std::string& file, const std::string& words,
             const std::string& next) {
    const std::string missing = "no " + file;
    return {
        wait("Selection:", words),
        status("Downloading " + file + " File"),
        line(choice),
        branch("transfer now|to receive", {"", missing}, orFail(words)),
        status("Downloading " + file + " File"),
        download(),
        wait("continue", words),
        send("\r\n"),
        jump(next),
        label(missing),
        status("No " + file + " File"),
        send("\r\n"),
        label(next),
    };
}

Dialogue ediSystem() {
    Script steps{
        status("Attempting to log onto the EDI system"),
        wait("Login:", "Log In"),
        line(gatewaySetting("EDIGatewayLogin")),
        status("Waiting for password request"),
        wait("PASSWORD:", "Log In"),
        line(gatewaySetting("EDIGatewayPassword")),
        wait("Choice:", "Log In"),
        status("Logged into EDI BBS"),
        line("3"),
        status("Waiting for password request"),
        wait("Login:", "Log In using your login ID"),
        line(&Terminal::BBSLoginID),
        wait("Password:", "Log In using your password"),
        line(&Terminal::BBSPassword),
        branch("invalid login|Selection:", {"", "in"}, orFail("Log In")),
        // The second attempt, with the alternate password.
        wait("Login:", "Log In using your login ID"),
        line(&Terminal::BBSLoginID),
        wait("Password:", "Log In using your password"),
        line(Text([](Session& s) {
            const Terminal& t = s.terminal();
            return t.BBSNewPassword.empty() ? t.BBSPassword : t.BBSNewPassword;
        })),
        branch("invalid login|Selection:", {"", "in"}, orFail("Log In with the alternate password")),
        status("Alternate Password Failed"),
        jump("menu"),
        label("in"),
        line("3"),
        label("menu"),
        ifMode({"R"}, "mail"),

        wait("Selection:", "Log In"),
        line("1"),
        wait("Now...", "send the claim file"),
        upload("send the claim file"),
        uploadFlag(false),
        wait("continue", "verify the file was recieved"),
        print("***********************************"),
        print("******    File Was Received    ****"),
        print("***********************************"),
        status("Claim File Transferred Successfully!!!"),
        line(""),
        ifMode({"S"}, "logoff"),

        label("mail"),
        wait("Selection:", "download reports"),
        line("2"),
    };
    for (const Script& part : {fetch("2", "BCL", "download the BCL file", "message"),
                               fetch("3", "Message", "download the Message file", "997"),
                               fetch("5", "997", "download the 997 file", "logoff")})
        steps.insert(steps.end(), part.begin(), part.end());
    Script end{
        label("logoff"),
        wait("Selection:", "logoff"),
        line("8"),
        done(),
    };
    steps.insert(steps.end(), end.begin(), end.end());
    return Dialogue{60, std::nullopt, nullptr, std::move(steps)};
}

}  // namespace

Ending runEdiSystem(Session& s) {
    static const Dialogue kEdiSystem = ediSystem();
    return runDialogue(s, kEdiSystem);
}

}  // namespace qm::transmission::dialogues
