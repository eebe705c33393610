// The runtime every payer dialogue is built on: one object per dialogue run
// over the terminal's connected line. It offers the operations the dialogues
// are written in (wait, send, status text, transfers, pauses), the set-up
// they share and the three endings in which every dialogue finishes.
//
// A failing operation (the line, the tables, the file system) never stops a
// dialogue: it is traced and the dialogue goes on with its next step, except
// where an operation's result tells the dialogue to take an ending (a wait
// that times out, an upload that did not complete).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/registry_routines.h"
#include "transmission/terminal/terminal.h"

namespace qm::transmission::dialogues {

// How a dialogue run ended.
enum class Ending {
    AllDone,           // the completion banner; the line is hung up
    LostConnection,    // the loss-of-connection warning; the line is hung up
    UserDisconnected,  // "User disconnected", no box; the line is hung up
    LeftUp,            // returned early with the line still up
};
const char* endingName(Ending ending);

// The two dialogue procedures differ in one point of their endings: the
// first fills empty step words with "transmit", the second leaves them.
enum class Procedure { First, Second };

class Session {
public:
    Session(Terminal& terminal, Procedure procedure);
    ~Session() { --term_.dialoguesRunning; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Terminal& terminal() { return term_; }
    serial::CommControl& comm() { return term_.comm(); }
    common::SharedValues& shared() { return term_.shared(); }
    dlg::Prompter& prompter() { return term_.prompter(); }
    // The Transmission settings key.
    const common::RegistryRoutines& settings() const { return settings_; }
    Procedure procedure() const { return procedure_; }

    // ---- entry and set-up ----
    // Sets the control's interactive mode to 15, traces `name`, and answers
    // false (the caller returns at once, nothing else done) when a transfer
    // or a wait is under way.
    bool enter(std::string_view name);
    // The set-up every dialogue begins with: the wait time-out from the
    // "Timeout" setting (default `defaultSeconds`), the download folder
    // (`downloadFolder`, else the carrier folder) and, when given, the
    // protocol. False when the line is not online: the caller then takes
    // the All Done ending.
    bool prepare(int defaultSeconds, std::optional<std::string> downloadFolder = std::nullopt,
                 std::optional<int> protocol = std::nullopt);

    // The wait time-out from the "Timeout" setting (seconds); a value of 0,
    // a negative one or one above a day gives `defaultSeconds`.
    void useTimeoutSetting(int defaultSeconds);

    // ---- the line ----
    int timeoutMs = 30000;  // the wait time-out (kept within 1 s to 24 h by wait)
    // Waits for one of the "|"-separated alternatives; the 0-based position
    // of the one that came, -1 on a time-out, a drop or the user's Disconnect
    // (at once when the call has already ended).
    int wait(std::string_view alternatives);
    // A second wait on the same alternatives: the first wait's match when
    // the wait just before was on the same text and matched, else a new wait.
    int waitAgain(std::string_view alternatives);
    void send(std::string_view text);
    void sendLine(std::string_view text);  // with the line end
    void print(std::string_view line);     // one line on the terminal screen only
    bool online();
    void pause(int seconds);  // the terminal's WaitTime

    // ---- the window ----
    // Puts `text` into the status bar's message panel (shown at once).
    void status(const std::string& text);
    // The words that complete "...while attempting to " in the warning.
    void step(const std::string& words) { term_.FailedStep = words; }
    const std::string& mode() const { return term_.SessionMode; }
    bool modeIs(std::initializer_list<std::string_view> modes) const;

    // ---- transfers ----
    void protocol(int number);
    int protocol() { return comm().Protocol; }
    // The protocol letter of a menu answer: "x", "y", "z", "k"; "" for
    // YModem-G and unknown numbers.
    std::string protocolLetter();
    // Sets the upload flag and sends the session's claim file, waiting for
    // the end. False, traced, when there is no claim file, the transfer could
    // not start, or it did not complete; the caller then takes the failure
    // ending (lostConnection), which says what went wrong, or turns into the
    // user-disconnected one after a Disconnect.
    bool upload();
    // Clears the upload flag (unless `clearFlag` is false) and receives one
    // transfer into the download folder, waiting for the end. False when the
    // transfer could not start or did not complete (nothing of it is filed,
    // and nothing may be acknowledged to the board); the caller takes the
    // failure ending as for upload.
    bool download(bool clearFlag = true);
    void uploadFlag(bool up) { term_.blnUploadFlag = up; }

    // ---- the session carrier's rows ----
    // Reads the session carrier row again (after a password change or an
    // upload); the terminal's own query.
    void reloadSessionRow();
    // The check for another claim file after an upload: reloads the rows and,
    // when the out-box is in use and "DisableMultipleFileSending" (default 1)
    // is not 1, makes the next pending file of the carrier the session's claim
    // file and answers true. A file already sent in this run is never chosen
    // again, and at most one further pass is made per file pending at the
    // first upload.
    bool nextFile();

    // ---- boxes ----
    dlg::UserReply box(const std::string& text, const std::string& title,
                       dlg::Buttons buttons = dlg::Buttons::OKOnly, dlg::Icon icon = dlg::Icon::None);

    // ---- endings ----
    // The completion ending; the user-disconnected one instead after the
    // user's Disconnect (one that came while the dialogue was logging off).
    Ending allDone();
    // The failure ending: the loss-of-connection warning naming the step
    // words, or, after a transfer that failed or was refused, a box that says
    // what happened; the user-disconnected ending instead after the user's
    // Disconnect. A session whose call has ended and been followed by a new
    // one leaves the new call alone.
    Ending lostConnection();
    Ending userDisconnected();
    // Returns with the line up (interactive mode 15, nothing else).
    Ending leaveLineUp();
    // Whether the user hung up this session's call, or it is no longer the
    // call that is up.
    bool callEnded();

    // Traces a skipped failure.
    void trace(std::string_view text);
    // While true a failing step is traced and skipped; a dialogue that must
    // stop on a failure makes it false (the failure then reaches the caller).
    bool skipErrors = true;

private:
    void hangUpAndClose();
    void failed(std::string title, std::string text);
    std::string claimFileOf(const std::optional<std::string>& file) const;

    Terminal& term_;
    Procedure procedure_;
    common::RegistryRoutines settings_;
    std::string lastWaitText_;
    int lastWaitResult_ = -1;
    bool lastWaitValid_ = false;
    std::set<std::string> sentThisRun_;
    unsigned call_ = 0;         // the call this session runs on
    std::string failureTitle_;  // a failed transfer's box, shown by the failure ending
    std::string failureText_;
    int passesLeft_ = -1;  // -1 until the first next-file check
};

}  // namespace qm::transmission::dialogues
