// The Anthem dialogue (script codes AN and BC): logs in, changes the
// password when the board asks for a new one, uploads the claim file in
// modes "S" and "SR", then collects reports ("R", "S", "SR") or payment files
// ("E") until the board announces its activity file. ZModem throughout.
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/password_rotation.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The new password: the configured second password, else the next of the
// rotation (which becomes the session password as well).
Flow choosePassword(Session& s) {
    Terminal& t = s.terminal();
    if (t.BBSNewPassword.empty()) t.BBSNewPassword = NextPassword(t.BBSPassword);
    return Flow::next();
}

Flow storePassword(Session& s) {
    storeBoardPassword(s, s.terminal().BBSNewPassword, true);
    return Flow::next();
}

// The answer to each report or payment file the board sent.
Flow acknowledge(Session& s) {
    s.sendLine(s.modeIs({"E"}) ? "GOTPAYMENT" : "GOTREPORT");
    return Flow::jump("files");
}

const Dialogue kAnthem{30, 5, nullptr, {
    status("Waiting for Anthem to answer..."),
    wait("login:", "log in"),
    line(&Terminal::BBSLoginID),
    wait("Password:", "send a password"),
    line(&Terminal::BBSPassword),
    branch("AECN: START|New password:", {"mode", ""}, orFail("choose the send command")),

    // The board asks for a new password. No password is ever shown.
    code(choosePassword),
    status("sending password"),
    line(&Terminal::BBSNewPassword),
    wait("again:", "send a new password"),
    status("sending password again"),
    line(&Terminal::BBSNewPassword),
    // Stored only once the board has taken it: its START prompt follows.
    wait("AECN: START", "wait for the START prompt"),
    code(storePassword),

    label("mode"),
    ifMode({"R"}, "reports"),
    ifMode({"E"}, "payments"),
    status("Telling Anthem we want to send"),
    line("@sndzmode2"),
    wait("OK", "choose the send command"),
    status("Waiting 10 seconds"),
    pause(10),
    protocol(5),
    status("Sending Claims"),
    upload(),
    uploadFlag(false),
    status("Claims have been sent!"),
    wait("RECEIVED CLAIMS", "Indicate claims were sent"),
    uploadFlag(false),
    status("Sending MAILIT command"),
    line("MAILIT"),
    jump("files"),
    label("reports"),
    line("@rcvzmode2"),
    jump("files"),
    label("payments"),
    line("@payzmode2"),

    // One file per pass until the activity file.
    label("files"),
    branch("SENDING REPORT|ACTIVITY|PAYMENT", {"", "activity", ""}, orFail("Obtain Reports")),
    download(),
    wait("SENT", "log off after the file was sent"),
    code(acknowledge),
    label("activity"),
    download(),
    status("Logging off"),
    done(),
}};

}  // namespace

Ending runAnthem(Session& s) { return runDialogue(s, kAnthem); }

}  // namespace qm::transmission::dialogues
