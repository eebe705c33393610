// The dial-up terminal's logic: the session set-up for one carrier, the
// connection-state display, the dial, redial and auto-dial commands, the
// manual transfers, the filing of received files and stamping of sent ones,
// and the closing. The window (frmTerm) shows the state kept here (status
// panels, captions, the enabled and shown state of its buttons and menu
// items) and forwards its events; the dialogues read and write the session
// variables.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/event/driver.h"
#include "platform/registry/registry.h"
#include "platform/serial/comm.h"
#include "transmission/scripting.h"

namespace qm::db {
class Database;
}

namespace qm::transmission {

// The session carrier row: CARRIER joined with the carrier's first pending
// out-box row (FILE is nullopt when there is none or no out-box). Blank
// columns, and columns an old table lacks, are nullopt.
struct SessionRow {
    std::optional<std::string> FILE, CAR_ABBR, CAR_NAME, CAR_PATH, BBSPHONE, BBSUSERID, BBSUSERPW, BBSPW2, SCRIPT,
        SUB_ID, TEST_PROD, MODEM_NAME, COMSET, WEB_ADDR;
    std::optional<int> PROTOCOL, EMULATION;
};

// What only the window can do for the logic.
class TerminalHost {
public:
    virtual ~TerminalHost() = default;
    // Shows the state again (status bar, buttons, menus, captions).
    virtual void refresh() {}
    // Closes the window (its closing runs Terminal::unload first).
    virtual void closeWindow() = 0;
    // The carrier chooser: an abbreviation, or nullopt after Cancel.
    virtual std::optional<std::string> chooseCarrier() = 0;
    // The send-file chooser: sets gloTermSendFile (kept on Cancel) and the
    // line's Protocol; false after Cancel.
    virtual bool chooseSendFile() = 0;
    // The receive-file chooser: sets gloTermReceiveFile ("" on Cancel) and the line's Protocol.
    virtual bool chooseReceiveFile() = 0;
    // Lays the terminal area out again (the View items, the size button).
    virtual void layOut() {}
    // The carrier setup dialog, modal, on the carrier SetupPreselectCarrier names.
    virtual void showCarrierSetup() {}
};

// The Transmission setting that ends a transfer without progress, in seconds.
inline constexpr const char* kTransferTimeoutSetting = "TransferTimeout";
inline constexpr int kDefaultTransferTimeout = 60;

struct ControlState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// The protocol as a word, "" for numbers outside 0 to 6.
std::string protocolWord(int protocol);
// 0 NONE, 1 TTY, 2 ANSI, 3 VT52, 4 VT100; "" for any other number.
std::string GetEnglishEmulation(int emulation);

// Where the terminal area goes, in twips, from the window's inner size.
struct TerminalArea {
    int width;
    int height;  // the last height when the rule gives none
    int top;
};
TerminalArea fitTerminalArea(int innerHeight, int innerWidth, bool toolbarShown, bool statusBarShown,
                             bool bigToolbar, int lastHeight);

class Terminal {
public:
    Terminal(common::SharedValues& shared, reg::Store& settings, serial::CommControl& comm, dlg::Prompter& prompter,
             TerminalHost& host, Scripting& scripting, ev::Driver& driver);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // ---- session variables ----
    bool WasOnline = false;
    std::string SessionMode, CapabilityCode, SubmitterID, CarrierFolder;
    int ProtocolNumber = 0;
    bool blnUploadFlag = false, UserDisconnected = false, ManualDownload = false;
    int RedialCountdown = 0, DialAttempts = 0, AutoDialCountdown = 0;
    std::string BBSLoginID, BBSPassword, BBSNewPassword, TestProdFlag, ScriptCode, FailedStep, ProtocolName;
    SessionRow row;  // the session carrier row (TermCarrierRS)
    int dialoguesRunning = 0;  // payer dialogues under way (each raises it while it lives)

    // ---- what the window shows ----
    std::array<std::string, 5> panels;  // CommStatus, Port, Message, Emulation, Time
    std::string caption = "Terminal";
    std::string carrierLabel;           // lblCarName
    std::string loginCaption;           // mnuBBSIDandPass
    bool toolbarShown = true, statusBarShown = true;
    std::string sizeTooltip = "Make Toolbar Larger";
    // How far the running transfer has come (file, bytes, per cent where the
    // size is known); "" when none runs.
    std::string transferProgress;
    // Buttons by key ("Connect") and menu items by name ("mnuConnect").
    std::map<std::string, ControlState> controls;
    bool closed = false;  // the set-up or a command closed the window

    // Where the files of the last receive were filed, in order.
    std::vector<std::string> filedThisTransfer;

    // ---- opening ----
    void load();   // the window's load: files what earlier receives kept, arms the one-shot set-up
    // Files the received files an ended session kept (it was killed or
    // could not file them) and tells the user which were filed.
    void fileKeptFiles();
    // A file an earlier session moved to its place: where its row was made
    // now (none when it had one, or is gone), and whether it is in the
    // report list (false: its row could not be made, and its kept entry
    // stays for the next start).
    struct MovedFile {
        std::optional<std::string> where;
        bool listed = true;
    };
    MovedFile finishMovedFile(const std::string& target, const std::string& carrierAbbr);
    void setUp();  // the session set-up (also Select Carrier's second half)
    void SetConnectionOptions();
    void ChangeButtonsOnCommStatus();
    void setStatus(const std::string& text);

    // ---- commands ----
    enum class Dial { Manual, Send, Receive, SendReceive, Era };
    void dial(Dial kind);
    void disconnect();
    void takeControl();
    void downloadOnly();
    void selectCarrier();
    void properties();
    void exitTerminal();
    void sendFile();
    void receiveFile();
    void beginCapture();
    void endCapture();
    void toolbarButtonClick(const std::string& key);
    void viewStatusBar();
    void viewToolbar();
    void keyDown(int keyCode);
    void lineEvent();  // comm_CarrierChanged and comm_OnComm
    // The close: false when the user keeps the window open.
    bool unload();
    void ShutdownAllTimers();
    // Starts the upload of a claim file (Send File and the dialogues): false
    // with uploadError() when it did not start.
    bool startUpload(const std::string& file);
    const std::string& uploadError() const { return uploadError_; }
    // The upload was held back because another program sent the file or is
    // sending it: uploadError() is then the whole text for the user.
    bool uploadHeldBack() const { return uploadHeldBack_; }
    // What the user is told of a claim file the carrier's system skipped.
    std::string skippedText(const std::string& file) const;
    // What the user is told of a claim file whose upload failed after its end
    // went out: the carrier may have it.
    std::string mayHaveGoneText(const std::string& file) const;

    // ---- waits the dialogues use ----
    void WaitTime(int seconds);
    void WaitUntilTransferFinished();
    // The auto-close after a completed dialogue (AutoCloseTerm).
    void startAutoClose();
    // How long one second of WaitTime lasts (tests shorten it).
    std::chrono::milliseconds secondLength{1000};

    // ---- what the dialogues use besides the line ----
    dlg::Prompter& prompter() { return prompter_; }
    // Shows the state again after a dialogue changed it.
    void refreshWindow() { host_.refresh(); }
    // Reads the session carrier row again (the set-up's query); false when
    // the carrier is gone.
    bool reloadSessionRow() { return readSessionRow(); }

    // ---- timers, exposed so the window and tests can see them ----
    struct Timer {
        int id = 0;
        bool running = false;
        ev::Duration period{};
    };
    Timer tmrRunOnOpen, tmrAutoDial, tmrRetry, tmrCloseConn, tmrAutoCloseTerm, tmrWait;
    bool running(const Timer& t) const { return t.running; }

    serial::CommControl& comm() { return comm_; }
    common::SharedValues& shared() { return shared_; }
    common::RegistryRoutines transmissionSettings() const;
    std::filesystem::path dataFolder() const;

private:
    void setUpSession();
    void trace(std::string_view text) const;
    void start(Timer& t);
    void makeTimer(Timer& t, ev::Duration period, std::function<void()> tick);
    void stop(Timer& t);
    void enable(const std::string& button, const std::string& item, bool on);
    void show(const std::string& button, const std::string& item, bool on);
    bool settleCarrier();
    bool countOrChoose(db::Database& data);
    bool readSessionRow();
    bool readPhoneNumber();
    void chooseFileToSend();
    void afterFailedDial();
    void useTransferLimit();
    void toggleBar(const std::string& itemName, bool& shown);
    void autoDialTick();
    void retryTick();
    void closeConnTick();
    void finishFile(const serial::FinishedTransfer& done);
    void fileManualDownload(const serial::FinishedTransfer& done);
    enum class ChosenName { Filed, NotMoved, NoRow };
    ChosenName fileAtChosenName(const std::string& received, const std::string& chosen, const std::string& keptEntry,
                                const std::string& carrierAbbr);
    void tellSendsThatMayHaveGone();
    void showProgress(const serial::TransferProgress& progress);
    void endProgress();

    std::string uploadError_;
    bool uploadHeldBack_ = false;
    std::string chosenNameWhy_;              // why the last name chosen for a received file could not be used
    std::string manualTarget_;               // the name chosen for a manual Receive File
    std::vector<std::string> manualFiled_;   // where its files were filed

    common::SharedValues& shared_;
    reg::Store& settings_;
    serial::CommControl& comm_;
    dlg::Prompter& prompter_;
    TerminalHost& host_;
    Scripting& scripting_;
    ev::Driver& driver_;
};

}  // namespace qm::transmission
