/*
 * Drives one dialogue run over the terminal's line: it waits for prompts, sends answers, moves
 * files and closes the run with an ending. The call number taken at construction ties the run to
 * its call; callEnded and hangUpAndClose compare against it so that a later call is left alone. A
 * failing upload or download stores a box title and text for lostConnection to show; the next wait
 * wipes them, so the ending has to follow the failure directly. nextFile puts another pending
 * claim file into the shared gloTermSendFile, from which the following upload takes its path.
 */
#include "transmission/dialogues/session.h"

#include <algorithm>
#include <exception>

#include "batch/sent_marks.h"
#include "common/logs.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "transmission/dialogues/banners.h"
#include "transmission/terminal/session_rows.h"

namespace qm::transmission::dialogues {

namespace {

const char* const kBanner[] = {
    "**************************************************************************",
    "**                    All Done!                                         **",
    "**      The Quillmark has completed it's session and will disconnect    **",
    "** from the carrier for you. You may close the terminal window once you **",
    "** have had the opportunity to read this message. If you have selected  **",
    "** additional claims to send you will see the terminal screen load for  **",
    "** the next carrier. If you have new reports available, you will see    **",
    "** the Reports and Mail screen load for you.                            **",
    "**************************************************************************",
};
const char* const kAutoClose = "**  This Screen will close automatically for you in 10 seconds          **";

}  // namespace

const char* endingName(Ending ending) {
    switch (ending) {
    case Ending::AllDone: return "AllDone";
    case Ending::LostConnection: return "LostConnection";
    case Ending::UserDisconnected: return "UserDisconnected";
    case Ending::LeftUp: return "LeftUp";
    }
    return "";
}

namespace {

// The longest and shortest wait time-out a session uses: a setting outside
// them would make every wait fail at once or never end.
constexpr int kShortestWaitMs = 1000;
constexpr int kLongestWaitMs = 24 * 60 * 60 * 1000;

// The range is tested before multiplying, so the largest accepted value, 86400 s, becomes 86400000
// ms and fits a 32-bit int. With a default of 30, a setting of 0 or 90000 gives 30000 ms. The
// default itself is not range-checked here; wait clamps the result.
int sensibleTimeoutMs(long long seconds, int defaultSeconds) {
    if (seconds < 1 || seconds > kLongestWaitMs / 1000) seconds = defaultSeconds;
    return static_cast<int>(seconds * 1000);
}

}  // namespace

Session::Session(Terminal& terminal, Procedure procedure)
    : term_(terminal), procedure_(procedure), settings_(terminal.transmissionSettings()),
      call_(terminal.comm().callNumber()) {
    ++term_.dialoguesRunning;
}

void Session::useTimeoutSetting(int defaultSeconds) {
    timeoutMs = sensibleTimeoutMs(settings_.getNumber("Timeout", defaultSeconds), defaultSeconds);
}

bool Session::callEnded() { return term_.UserDisconnected || comm().callNumber() != call_; }

void Session::failed(std::string title, std::string text) {
    failureTitle_ = std::move(title);
    failureText_ = std::move(text);
}

void Session::trace(std::string_view text) { common::TLog(shared(), text); }

bool Session::enter(std::string_view name) {
    comm().UserControlMode = 15;
    trace(name);
    // Text already received is kept: a board's first prompt can come in the
    // same read as the modem's CONNECT.
    return !(comm().TransferBusy() || comm().waiting());
}

bool Session::prepare(int defaultSeconds, std::optional<std::string> downloadFolder, std::optional<int> protocolNumber) {
    useTimeoutSetting(defaultSeconds);
    if (!online()) return false;
    comm().DownloadFolder = downloadFolder ? *downloadFolder : term_.CarrierFolder;
    if (protocolNumber) protocol(*protocolNumber);
    return true;
}

int Session::wait(std::string_view alternatives) {
    // Clears the box of an earlier transfer, so a time-out here leads lostConnection to the
    // loss-of-connection warning and not to an old upload's message.
    failed({}, {});
    // A call that has ended sends nothing more: the wait fails at once.
    int result = -1;
    // timeoutMs is a public field that a dialogue can set directly, so it is clamped at the point
    // of use: 200 becomes 1000.
    if (!callEnded() && online())
        result = comm().WaitFor(alternatives, "|", std::clamp(timeoutMs, kShortestWaitMs, kLongestWaitMs));
    lastWaitText_ = alternatives;
    lastWaitResult_ = result;
    lastWaitValid_ = true;
    if (result < 0) trace("WaitFor timed out: " + std::string(alternatives));
    return result;
}

// A match is handed back once. After wait("**") returned 0, the first waitAgain("**") gives 0
// without reading the line; a second one waits anew, as does a call with different text or one
// after a send.
int Session::waitAgain(std::string_view alternatives) {
    if (lastWaitValid_ && lastWaitResult_ >= 0 && lastWaitText_ == alternatives) {
        lastWaitValid_ = false;
        return lastWaitResult_;
    }
    return wait(alternatives);
}

void Session::send(std::string_view text) {
    // What the carrier says next answers this text, so a match made before it must not satisfy a
    // later waitAgain.
    lastWaitValid_ = false;
    if (!comm().SendText(text)) trace("The text could not be sent");
}

void Session::sendLine(std::string_view text) {
    lastWaitValid_ = false;
    if (!comm().SendLine(text)) trace("The line could not be sent");
}

void Session::print(std::string_view line) { comm().DisplayLine(line); }

bool Session::online() { return comm().Online(); }

void Session::pause(int seconds) {
    if (!callEnded()) term_.WaitTime(seconds);
}

void Session::status(const std::string& text) { term_.setStatus(text); }

bool Session::modeIs(std::initializer_list<std::string_view> modes) const {
    for (auto m : modes)
        if (term_.SessionMode == m) return true;
    return false;
}

void Session::protocol(int number) { comm().Protocol = number; }

std::string Session::protocolLetter() {
    switch (comm().Protocol) {
    case 0:
    case 1:
    case 2: return "x";
    case 3: return "y";
    case 5: return "z";
    case 6: return "k";
    default: return "";
    }
}

bool Session::upload() {
    // A copy, so the messages and the sentThisRun_ entry name the file that was started even if
    // the shared path changes while the transfer runs.
    const std::string file = shared().gloTermSendFile;
    // Only this session's claim file is ever sent: a mail-only session has none.
    if (shared().MailOnlySession) {
        trace("Upload not started: a mail-only session sends no claim file");
        failed("No claims sent",
               "This session only collects mail and reports, so no claim file was sent. To send claims, use "
               "Connect and Auto-Send.");
        return false;
    }
    if (file.empty() || !fs::exists(file)) {
        trace("Upload not started: no claim file for this session (" + file + ")");
        failed("No claim file to send",
               file.empty() ? std::string("There is no claim file to send for this carrier, so nothing was sent.")
                            : "The claim file " + file + " could not be found, so nothing was sent. Please check "
                                                         "that the file is still there and send it again.");
        return false;
    }
    // Not cleared in this method; download or the dialogue's own uploadFlag(false) step does that.
    uploadFlag(true);
    // Named on the screen and in the log as it goes, since a session may send
    // more than one pending file of the carrier.
    print("Sending the claim file " + file);
    trace("Sending the claim file " + file);
    if (!term_.startUpload(file)) {
        trace("Upload not started: " + term_.uploadError());
        if (term_.uploadHeldBack())
            failed("Claims not sent", term_.uploadError());
        else
            failed("Claims not sent", "The claim file " + file + " could not be sent: " + term_.uploadError() +
                                          " The file is not marked as sent.");
        return false;
    }
    // The outcome is read from comm() only after this wait, and the order of the tests below
    // matters: a skipped file, then one the carrier acknowledged, then one that may have arrived,
    // then an ended call, then a plain failure.
    term_.WaitUntilTransferFinished();
    if (comm().UploadSkipped()) {
        trace("Upload skipped: " + comm().TransferError());
        failed("Claims not sent", term_.skippedText(file));
        return false;
    }
    if (!comm().SessionEndError().empty()) {
        // Sent and marked (the user was told); the session's end failed, and
        // the dialogue's next step finds out whether the call still stands.
        trace("Upload acknowledged, then the transfer failed: " + comm().SessionEndError());
        // Counts as sent even though the session ended in error, so nextFile will not offer the
        // same file a second time.
        sentThisRun_.insert(file);
        return true;
    }
    // A file whose end went out may have reached the carrier, also when the
    // line dropped or the user hung up during its last exchange.
    if (!comm().TransferError().empty() && comm().UploadMayHaveGone()) {
        trace("Upload failed after its end went out: " + comm().TransferError());
        failed(batch::kMayHaveBeenSentTitle, term_.mayHaveGoneText(file));
        return false;
    }
    // Tested after the case above, so a hang-up cannot hide the news that the file may have
    // arrived, and before the one below, so the user's own hang-up is not reported as a failed
    // transfer.
    if (callEnded()) return false;
    if (!comm().TransferError().empty()) {
        trace("Upload failed: " + comm().TransferError());
        failed("Claims not sent", "The claim file " + file + " could not be sent: " + comm().TransferError() +
                                      " The file is not marked as sent; please send it again.");
        return false;
    }
    sentThisRun_.insert(file);
    return true;
}

bool Session::download(bool clearFlag) {
    if (clearFlag) uploadFlag(false);
    if (callEnded()) return false;
    term_.filedThisTransfer.clear();
    if (!comm().ReceiveFile("")) {
        trace("Download not started: " + comm().TransferError());
    } else {
        term_.WaitUntilTransferFinished();
        if (callEnded()) return false;
    }
    if (comm().TransferError().empty()) return true;
    trace("Download: " + comm().TransferError());
    // Example: two files arrive whole and the third breaks off. Both paths are listed in the box,
    // yet the answer is false, so the dialogue takes its failure ending.
    if (!term_.filedThisTransfer.empty()) {
        // The files that arrived whole are filed; the batch still failed.
        std::string filed;
        for (const auto& path : term_.filedThisTransfer) filed += "\r\n" + path;
        trace("Download: the batch did not complete; filed:" + filed);
        failed("Reports not all received",
               "The carrier's batch of files did not complete: " + comm().TransferError() +
                   " The files that arrived whole were filed:" + filed +
                   "\r\nAny file the carrier had still to send was not received; please collect your reports "
                   "again.");
        return false;
    }
    failed("Report not received",
           "A file from the carrier could not be received: " + comm().TransferError() +
               " It was not filed, and the carrier was not told that it arrived; please collect your reports "
               "again.");
    return false;
}

// A missing row and a std::exception are both traced and not passed on, so a caller such as
// nextFile goes on with whatever the row then holds.
void Session::reloadSessionRow() {
    try {
        if (!term_.reloadSessionRow()) trace("The session carrier row is gone");
    } catch (const std::exception& e) {
        trace(std::string("Reloading the session carrier row failed: ") + e.what());
    }
}

std::string Session::claimFileOf(const std::optional<std::string>& file) const {
    if (!file || file->empty()) return {};
    // A name with either kind of slash is used as it stands, even a relative one such as
    // sub/a.txt; only a bare name like a.txt is put behind the carrier's CAR_PATH.
    if (file->find_first_of("\\/") != std::string::npos) return *file;
    return fs::EndingSlash(term_.row.CAR_PATH.value_or("")) + *file;
}

bool Session::nextFile() {
    reloadSessionRow();
    if (!shared().globlnStatusAvailable) return false;
    if (settings_.getNumber("DisableMultipleFileSending", 1) == 1) return false;
    std::vector<std::string> pending;
    try {
        db::Database data(term_.dataFolder());
        bool fromOutBox = false;
        auto rows = sessionRows(data, term_.dataFolder(), shared().TermCarrierAbbr, fromOutBox, shared().TermFirstFile);
        if (!rows || !fromOutBox) return false;
        do {
            // Declared anew for each row, so a null FILE becomes an empty path and is left out of
            // the list instead of repeating the previous row's file.
            std::optional<std::string> file;
            if (!rows->isNull("FILE")) file = rows->text("FILE");
            std::string path = claimFileOf(file);
            if (!path.empty()) pending.push_back(path);
        } while (rows->next());
    } catch (const std::exception& e) {
        trace(std::string("Reading the pending claim files failed: ") + e.what());
        return false;
    }
    // Fixed at the first check that gets this far and never raised afterwards: with three files
    // pending it starts at 3, and each chosen file takes one. This ends the passes even if new
    // rows keep coming. An empty first list sets 0, so later checks answer false too.
    if (passesLeft_ < 0) passesLeft_ = static_cast<int>(pending.size());
    if (passesLeft_ <= 0) return false;
    for (const auto& path : pending) {
        // Paths are compared as exact text. Files already sent or missing cost no pass; only the
        // one chosen lowers passesLeft_.
        if (sentThisRun_.count(path)) continue;
        if (!fs::exists(path)) {
            trace("Pending claim file missing, skipped: " + path);
            continue;
        }
        --passesLeft_;
        shared().gloTermSendFile = path;
        return true;
    }
    return false;
}

dlg::UserReply Session::box(const std::string& text, const std::string& title, dlg::Buttons buttons,
                            dlg::Icon icon) {
    return prompter().messageBox(text, title, buttons, icon);
}

void Session::hangUpAndClose() {
    // A session that outlived its call leaves a newer call alone.
    if (comm().callNumber() != call_) return;
    try {
        if (comm().TransferBusy()) comm().AbortTransfer();
        if (comm().Online()) comm().hangUp();
    } catch (const std::exception& e) {
        trace(std::string("Hanging up failed: ") + e.what());
    }
    // Outside the try block, so the mode, the transfer menu and the window are reset even when
    // hanging up threw a std::exception.
    comm().UserControlMode = 15;
    term_.controls["mnuTransfer"].enabled = false;
    term_.refreshWindow();
}

Ending Session::allDone() {
    // The user's Disconnect ends a run the user's way, even one that was
    // only logging off when it came.
    if (term_.UserDisconnected) return userDisconnected();
    for (int i = 0; i < 5; ++i) print("");
    for (const char* line : kBanner) print(line);
    // With the setting absent the default 0 applies: no closing notice is printed and
    // startAutoClose is not called.
    if (settings_.getNumber("AutoCloseTerm", 0) == 1) {
        print("");
        print(kStars);
        print(kAutoClose);
        print(kStars);
        print("");
        term_.startAutoClose();
    }
    hangUpAndClose();
    return Ending::AllDone;
}

Ending Session::lostConnection() {
    if (callEnded()) {
        // The call's end is the user's (or the line's), but a claim file
        // that may have reached the carrier is still told of.
        if (failureTitle_ == batch::kMayHaveBeenSentTitle) {
            box(failureText_, failureTitle_, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            failed({}, {});
        }
        return userDisconnected();
    }
    if (procedure_ == Procedure::First && term_.FailedStep.empty()) term_.FailedStep = "transmit";
    status("An Error Occurred");
    // A stored text comes from a transfer that failed with no wait since, and it takes the place
    // of the general warning below.
    if (!failureText_.empty()) {
        box(failureText_, failureTitle_, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        failed({}, {});
        // The call number is compared inside, after the box has been answered, so a call that
        // began while the box stood open is not hung up.
        hangUpAndClose();
        return Ending::LostConnection;
    }
    box("We have lost the connection to the carrier while attempting to " + term_.FailedStep +
            ". This can be for several reasons, from poor line conditions, to someone picking up the telephone on "
            "the line you are dialing out from. We recommend you attempt to send the file again. If you still get "
            "this message, you may have the wrong user ID, the wrong password, or there may be something wrong "
            "with your modem.",
        "Warning: Loss of connection detected", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    hangUpAndClose();
    return Ending::LostConnection;
}

Ending Session::userDisconnected() {
    // The status bar of a newer call is not this session's.
    if (comm().callNumber() == call_) status("User disconnected");
    hangUpAndClose();
    return Ending::UserDisconnected;
}

// Unlike the other endings this skips hangUpAndClose, so the call can go on after the Session
// object is destroyed and has left the dialoguesRunning count.
Ending Session::leaveLineUp() {
    comm().UserControlMode = 15;
    return Ending::LeftUp;
}

}  // namespace qm::transmission::dialogues
