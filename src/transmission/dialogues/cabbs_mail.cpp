/*
 * Turns the captured mailbox screen into a list of items and downloads them one at a time over the
 * open session. CabbsMailEvaluator reads the whole listing first, then runs one menu exchange per
 * item, each starting and ending at the board's "Selection:" prompt. The first exchange that fails
 * stops the loop, and its false result travels up to the CABBS dialogue, which then ends the
 * session.
 */
#include "transmission/dialogues/cabbs_mail.h"

#include "platform/fs/fs.h"

namespace qm::transmission::dialogues {

CabbsMailListing readCabbsMailListing(std::string_view text) {
    CabbsMailListing listing;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        // Blank lines stop here too, so the line is never empty when its first character is taken
        // below.
        if (line.find('*') == std::string_view::npos) continue;
        const char first = line.front();
        // The menu number comes from the character code: "c" is 99, and 99 - 96 gives 3.
        if (first >= 'a' && first <= 'z')
            listing.items.push_back({first, first - 96});
        else
            listing.skipped.emplace_back(line);
    }
    return listing;
}

namespace {

const char* const kWarning =
    "We have lost the connection to the carrier. This can be for several reasons, from poor line conditions, to "
    "someone picking up the telephone on the line you are dialing out from. We recommend that you attempt to send "
    "the file again. If you still get this message, you may have the wrong user ID, the wrong password, or there "
    "may be something wrong with your modem.";

// The protocol choice of the board's download menu.
std::string protocolChoice(const std::string& name) {
    if (name == "XMODEM") return "1";
    if (name == "YMODEM") return "2";
    if (name == "ZMODEM") return "3";
    if (name == "KERMIT") return "4";
    return "";
}

// A prompt that did not come: the warning (none after the user's
// Disconnect), the line hung up, the Transfer menu off.
bool lost(Session& s) {
    // Checked first, so that a call the user ended gets no warning box and no second hang-up.
    if (s.callEnded()) {
        s.userDisconnected();
        return false;
    }
    s.status("An Error Occurred");
    s.box(kWarning, "Warning: Loss of connection detected", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    // A failure to abort or hang up is only traced, so the menu and window below are still brought
    // up to date.
    try {
        if (s.comm().TransferBusy()) s.comm().AbortTransfer();
        if (s.online()) s.comm().hangUp();
    } catch (const std::exception& e) {
        s.trace(std::string("Hanging up failed: ") + e.what());
    }
    s.comm().UserControlMode = 15;
    s.terminal().controls["mnuTransfer"].enabled = false;
    s.terminal().refreshWindow();
    return false;
}

// The nine-step exchange that fetches one item.
bool fetch(Session& s, const CabbsMailItem& item) {
    s.sendLine("6");
    if (s.wait("page :") != 0) return lost(s);
    s.sendLine(std::to_string(item.number));
    if (s.wait("Selection:") != 0) return lost(s);
    const std::string choice = protocolChoice(s.terminal().ProtocolName);
    // With any other protocol name nothing is sent, and the wait for "process." decides whether
    // the exchange goes on.
    if (!choice.empty()) s.sendLine(choice);
    if (s.wait("process.") != 0) return lost(s);
    s.send("\r\n");
    if (s.wait("**") != 0) return lost(s);
    s.status("Downloading Mail from Carrier");
    if (!s.download()) {
        // Nothing was filed: the item is not acknowledged, and the session
        // ends with what went wrong.
        s.lostConnection();
        return false;
    }
    if (s.wait("Selection:") != 0) return lost(s);
    // The item is named twice: by number to request it, by letter once it has arrived. Item "c"
    // sends "3" above and "c" here.
    s.sendLine(std::string(1, item.letter));
    if (s.wait("H)elp") != 0) return lost(s);
    s.sendLine("Q");
    if (s.wait("Q)uit:") != 0) return lost(s);
    s.sendLine("Q");
    // The next item's "6" answers this prompt, so it must be seen before returning.
    if (s.wait("Selection:") != 0) return lost(s);
    return true;
}

}  // namespace

bool CabbsMailEvaluator(Session& s) {
    s.trace("CabbsMailEvaluator");
    const auto path = fs::findCaseBlind(s.shared().DataFolder, kCabbsMailFile);
    // True lets the dialogue carry on and leave the menu normally; false would end the session as
    // a lost connection.
    if (!path) return true;
    std::string error;
    const auto text = fs::readFile(*path, &error);
    if (!text) {
        s.trace("The mailbox listing could not be read: " + error);
        return true;
    }
    const CabbsMailListing listing = readCabbsMailListing(*text);
    for (const std::string& line : listing.skipped) s.trace("Mailbox listing line skipped: " + line);
    for (const CabbsMailItem& item : listing.items)
        if (!fetch(s, item)) return false;
    return true;
}

}  // namespace qm::transmission::dialogues
