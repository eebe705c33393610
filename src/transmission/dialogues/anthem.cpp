// The Anthem dialogue (script codes AN and BC): logs in, changes the
// password when the board asks for a new one, uploads the claim file in
// modes "S" and "SR", then collects reports ("R", "S", "SR") or payment files
// ("E") until the board announces its activity file. ZModem throughout.
#include <exception>

#include "platform/db/database.h"
#include "platform/numbered_error.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/password_rotation.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The carrier's second password (BBSPW2) set to `password`, so that a new
// password is in the carrier's row before the board is given it; false, with
// a trace line that never holds the value, when it cannot be.
bool storeSecondPassword(Session& s, const std::string& password) {
    bool stored = false;
    try {
        db::Database data(s.terminal().dataFolder());
        stored = data.exec("UPDATE CARRIER SET BBSPW2 = ? WHERE CAR_ABBR = ?",
                           {password, s.shared().TermCarrierAbbr}) > 0;
        if (!stored) s.trace("The new board password was not kept before it was sent: no carrier row");
    } catch (const NumberedError& e) {
        s.trace("The new board password was not kept before it was sent: error " + std::to_string(e.number()));
    } catch (const std::exception&) {
        s.trace("The new board password was not kept before it was sent");
    }
    s.reloadSessionRow();
    return stored;
}

// The new password: the configured second password, else the next of the
// rotation (which becomes the session password as well). A rotated one is
// kept as the carrier's second password before the board is given it: a
// call cut off after the board took it leaves it in the row, where the next
// login finds it (the stored board password stays the one the board had).
Flow choosePassword(Session& s) {
    Terminal& t = s.terminal();
    if (t.BBSNewPassword.empty()) {
        t.BBSNewPassword = NextPassword(t.BBSPassword);
        storeSecondPassword(s, t.BBSNewPassword);
    }
    return Flow::next();
}

Flow storePassword(Session& s) {
    storeBoardPassword(s, s.terminal().BBSNewPassword, true);
    return Flow::next();
}

// The board asked for the login again after the password: the stored board
// password was refused. A call cut off after the board took a new password
// left that one as the carrier's second password, so it is tried once; a
// second refusal (or no second password) fails the login.
Flow refused(Session& s) {
    Terminal& t = s.terminal();
    const std::string second = t.row.BBSPW2.value_or("");
    if (second.empty() || second == t.BBSPassword) return Flow::end(s.lostConnection());
    s.trace("The board refused the stored password; trying the second password");
    t.BBSPassword = second;
    return Flow::jump("login id");
}

// A login the board took with the second password: it is the board's
// password now, and is stored (the second password emptied).
Flow accepted(Session& s) {
    Terminal& t = s.terminal();
    const std::string second = t.row.BBSPW2.value_or("");
    if (!second.empty() && t.BBSPassword == second && second != t.row.BBSUSERPW.value_or("")) {
        storeBoardPassword(s, t.BBSPassword, true);
        t.BBSNewPassword.clear();
    }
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
    label("login id"),
    line(&Terminal::BBSLoginID),
    wait("Password:", "send a password"),
    line(&Terminal::BBSPassword),
    // A login prompt on a line of its own after the password is a refusal (a
    // banner's "Last login:" is not).
    branch("AECN: START|New password:|\nlogin:", {"accepted", "change", "refused"},
           orFail("choose the send command")),

    label("refused"),
    step("log in"),
    code(refused),
    label("accepted"),
    code(accepted),
    jump("mode"),

    label("change"),
    code(accepted),

    // The board asks for a new password. No password is ever shown.
    code(choosePassword),
    status("sending password"),
    line(&Terminal::BBSNewPassword),
    wait("again:", "send a new password"),
    status("sending password again"),
    line(&Terminal::BBSNewPassword),
    // The board took it once its START prompt follows: it becomes the stored
    // board password, the second password emptied.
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
