// The CABBS dialogue (script codes BS, NG, ME, MA, NH, VT): logs in,
// recovering from a refused or expired password by the rotation rules or the
// carrier's alternate password; submits the claim file in the claim
// submission menu (again for each further pending file when the settings
// allow); walks the report view; and captures the mailbox listing, whose
// items CabbsMailEvaluator downloads.
#include <exception>
#include <optional>
#include <variant>

#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "transmission/dialogues/cabbs_mail.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/password_rotation.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::dialogues {

namespace {

// The login ends in the failure path at this refusal.
constexpr int kMaxRefusals = 4;
// The width of CARRIER.PASSWORD, which the swap fills from BBSUSERPW.
constexpr std::size_t kPasswordWidth = 10;

// The login caption shows the login, never the password.
void showLogin(Terminal& t) {
    t.loginCaption = "BBS Login: " + t.BBSLoginID + " Password: ********";
    t.refreshWindow();
}

// Exchanges the carrier's stored BBSUSERPW and PASSWORD (its alternate) and
// makes the new BBSUSERPW the session password. False when the swap would
// cut BBSUSERPW to PASSWORD's width, or cannot be made.
bool swapStoredPasswords(Session& s) {
    const std::string abbr = s.shared().TermCarrierAbbr;
    try {
        db::Database data(s.terminal().dataFolder());
        auto rows = data.queryAll("SELECT BBSUSERPW, PASSWORD FROM CARRIER WHERE CAR_ABBR = ?", {abbr});
        if (rows.rows.empty()) {
            s.trace("No carrier row to swap the passwords of: " + abbr);
            return false;
        }
        auto text = [&](const char* column) {
            const auto& v = rows.at(0, column);
            return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
        };
        const std::string boardPassword = text("BBSUSERPW"), alternate = text("PASSWORD");
        if (boardPassword.size() > kPasswordWidth) {
            s.trace("The stored passwords were not swapped: the board password is longer than the alternate "
                    "password's field");
            return false;
        }
        data.exec("UPDATE CARRIER SET PASSWORD = ?, BBSUSERPW = ? WHERE CAR_ABBR = ?",
                  {boardPassword, alternate, abbr});
    } catch (const NumberedError& e) {
        s.trace("The stored passwords were not swapped: error " + std::to_string(e.number()));
    } catch (const std::exception&) {
        s.trace("The stored passwords were not swapped");
    }
    s.reloadSessionRow();
    s.terminal().BBSPassword = s.terminal().row.BBSUSERPW.value_or("");
    showLogin(s.terminal());
    return true;
}

// Answers the protocol menu by the session's protocol; nothing for others.
Flow chooseProtocol(Session& s) {
    const std::string& name = s.terminal().ProtocolName;
    if (name == "XMODEM") s.sendLine("1");
    else if (name == "YMODEM") s.sendLine("2");
    else if (name == "ZMODEM") s.sendLine("3");
    else if (name == "KERMIT") s.sendLine("4");
    return Flow::next();
}

Flow chooseTestOrProduction(Session& s) {
    if (s.terminal().TestProdFlag == "TEST") {
        s.sendLine("2");
        s.status("Choosing TEST MODE!");
    } else {
        s.sendLine("1");
        s.status("Choosing Production Mode");
    }
    return Flow::next();
}

// Starts the capture of the mailbox listing, an old listing deleted first.
Flow startCapture(Session& s) {
    const std::string folder = s.shared().DataFolder;
    if (auto old = fs::findCaseBlind(folder, "CABBSMail.txt")) {
        if (!s.comm().CaptureFile().empty()) s.comm().setCaptureFile("");
        std::error_code ec;
        std::filesystem::remove(*old, ec);
        if (ec) s.trace("The old mailbox listing could not be deleted: " + ec.message());
    }
    if (!s.comm().setCaptureFile(fs::EndingSlash(folder) + kCabbsMailFile))
        s.trace("The mailbox listing capture could not be started");
    return Flow::next();
}

Flow stopCapture(Session& s) {
    s.comm().setCaptureFile("");
    return Flow::next();
}

Flow fetchMail(Session& s) {
    s.uploadFlag(false);
    if (CabbsMailEvaluator(s)) return Flow::next();
    // The evaluator has already shown why and hung up.
    return Flow::end(s.callEnded() ? Ending::UserDisconnected : Ending::LostConnection);
}

}  // namespace

Ending runCabbs(Session& session) {
    int refusals = 0;
    Terminal& t = session.terminal();
    // The rotated password first refused in this call, once the one before
    // it has been tried.
    std::optional<std::string> rotatedRefused;
    // Whether the new password being given to the board is stored already.
    bool newStored = false;

    // "Login Incorrect": another password by the kind of the one refused. A
    // rotated password is stored before the board is given it, so the board
    // may still hold the one before it (a call cut off before the board took
    // it): that one is tried first, then the ones after the stored one (a
    // board that took a rotation an earlier call did not store).
    auto refused = [&](Session& s) {
        if (++refusals >= kMaxRefusals) {
            s.trace("The board refused the login " + std::to_string(refusals) + " times");
            return Flow::end(s.lostConnection());
        }
        switch (ClassifyPassword(t.BBSPassword, defaultBoardPassword(s.settings()))) {
        case 1:
            if (!rotatedRefused) {
                rotatedRefused = t.BBSPassword;
                PreviousPassword(t.BBSPassword);
            } else {
                std::string before = *rotatedRefused;
                if (PreviousPassword(before) == t.BBSPassword) t.BBSPassword = *rotatedRefused;
                NextPassword(t.BBSPassword);
            }
            break;
        case 3: PreviousPassword(t.BBSPassword); break;
        default:
            s.status("Password was incorrect, trying alternate");
            if (!swapStoredPasswords(s)) return Flow::end(s.lostConnection());
        }
        return Flow::jump("login");
    };
    // A login the board took with a password other than the stored one: it
    // is the board's password now, and is stored.
    auto accepted = [&](Session& s) {
        if (t.BBSPassword != t.row.BBSUSERPW.value_or("")) storeBoardPassword(s, t.BBSPassword, false);
        return Flow::next();
    };
    // The new password is stored before the board is given it.
    auto expired = [&](Session& s) {
        s.status("Password has expired, incrementing last digit");
        NextPassword(t.BBSPassword);
        newStored = storePendingBoardPassword(s, t.BBSPassword);
        showLogin(t);
        return Flow::next();
    };
    auto refusedNew = [&](Session& s) {
        NextPassword(t.BBSPassword);
        newStored = storePendingBoardPassword(s, t.BBSPassword);
        s.sendLine(t.BBSPassword);
        return Flow::jump("again");
    };
    // Updated: a new password that could not be stored before it was given
    // is stored now, or shown to the user.
    auto storeNew = [&](Session& s) {
        if (!newStored) storeBoardPassword(s, t.BBSPassword, false);
        return Flow::next();
    };
    auto mailOrClaims = [&](Session& s) {
        if (s.modeIs({"R"}) || t.controls["mnuDownloadOnly"].checked) return Flow::jump("mail");
        s.sendLine("3");
        return Flow::jump("claims");
    };
    auto disconnectedYet = [&](Session& s) {
        return t.UserDisconnected ? Flow::end(s.userDisconnected()) : Flow::next();
    };
    auto anotherFile = [&](Session& s) { return s.nextFile() ? Flow::jump("claims") : Flow::next(); };

    const Dialogue cabbs{60, std::nullopt, nullptr, {
        status("Attempting to log onto the CABBS system"),
        line("+"),

        label("login"),
        wait("Submitter"),
        line(&Terminal::BBSLoginID),
        status("Logon has been sent, waiting for password request"),
        wait("Password"),
        line(&Terminal::BBSPassword),
        status("Password has been sent"),
        branch("password has expired|Login Incorrect|selection", {"expired", "refused", ""}),
        code(accepted),
        status("Password accepted, proceeding to claims submission menu"),
        ifMode({"R"}, "mail"),
        line("3"),
        jump("claims"),

        label("refused"),
        code(refused),

        label("expired"),
        code(expired),
        wait("new password"),
        line(&Terminal::BBSPassword),
        label("again"),
        wait("Password Again"),
        line(&Terminal::BBSPassword),
        branch("Updated|new password", {"", "refusedNew"}),
        status("Password Updated Successfully"),
        code(storeNew),
        wait("Selection"),
        code(mailOrClaims),
        label("refusedNew"),
        code(refusedNew),

        label("claims"),
        wait("selection"),
        line("1"),
        status("Claim Submission Menu"),
        wait("Selection"),
        code(chooseProtocol),
        status(Text([](Session& s) { return "Choosing " + s.terminal().ProtocolName + " protocol"; })),
        code(disconnectedYet),
        wait("election"),
        code(chooseTestOrProduction),
        pause(3),
        wait("fed4"),
        upload(),
        wait("processing"),
        status("Claims file has been sent!!!"),
        line("\r\n"),
        code(anotherFile),

        // The report view.
        wait("selection:"),
        line("5"),
        pause(5),
        wait("view:"),
        line("01"),
        wait("H)elp"),
        line("Q"),
        wait("election"),
        line("e"),
        ifMode({"S"}, "end"),
        wait("election"),

        // The mail part: the listing is captured, then its items fetched.
        label("mail"),
        uploadFlag(false),
        line("1"),
        step("download mail"),
        code(startCapture),
        wait("selection:", orGo("listingLost")),
        line("1"),
        step("download mail"),
        wait("selection:", orGo("listingLost")),
        code(stopCapture),
        code(fetchMail),
        line("q"),
        label("end"),
        done(),

        label("listingLost"),
        code(stopCapture),
        fail(),
    }};
    return runDialogue(session, cabbs);
}

}  // namespace qm::transmission::dialogues
