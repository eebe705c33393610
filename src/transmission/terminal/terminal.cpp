/*
 * Drives one dial-up session with a carrier, from reading its row to recording what was sent or
 * received. load() first deals with files and sends an earlier session left, then a short timer
 * runs setUp(), which fills the row, the line settings and CapabilityCode; the digits of that code
 * decide which dial commands are offered. dial() connects and hands the line to the payer
 * dialogue. Transfers report back through the callbacks set on comm_, where finishFile() stamps a
 * sent claim file or files a received one. Waits keep the event loop running, so timers and
 * callbacks can come in the middle of a method, and state shared with them must be settled before
 * a wait begins.
 */
#include "transmission/terminal/terminal.h"

#include "common/tables/report_tables.h"

#include <utility>

#include "common/error_guard.h"
#include "common/tables/report_tables.h"
#include "common/logs.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "transmission/capabilities.h"
#include "transmission/terminal/filing.h"
#include "transmission/terminal/session_rows.h"

namespace qm::transmission {

namespace {

using namespace std::chrono_literals;

const char* const kNoCarrierMessage =
    "The Carrier you selected is no longer available, and thus no information could be loaded for that carrier "
    "(such as Telephone Number, etc.). You have two options:\r\n1) Choose another Carrier on the following dialog "
    "box\r\nor\r\n2) Check to make sure the carrier you selected is still available by pressing cancel on the "
    "following dialog box, and then going to the Add\\Remove carriers from the main menu. ";
const char* const kNoLoginMessage =
    "The Auto-Send capabilities have been disabled due to a lack of a login ID and password in the carrier setup "
    "screen for this carrier. You will want to put these things in by exiting the terminal, and going to carrier "
    "setup from your main menu.";

// The buttons and their menu items, in the order the display walks them.
struct Pair {
    // Both names are keys of Terminal::controls, and enable() and show() write the two together so
    // that a button and its menu item agree. The map is written with operator[], so a misspelt key
    // would quietly add an entry instead of failing.
    const char* button;
    const char* item;
};
constexpr Pair kConnect{"Connect", "mnuConnect"};
constexpr Pair kSendReceive{"SendReceive", "mnuConnectSendReceive"};
constexpr Pair kSend{"ConnectAndSend", "mnuConnectAutoSend"};
constexpr Pair kReceive{"ConnectAndReceive", "mnuConnectReceive"};
constexpr Pair kEra{"GetERA", "mnuGetERA"};
constexpr Pair kDisconnect{"Disconnect", "mnuDisconnect"};
constexpr Pair kTransfer{"Transfer", "mnuSendFile"};
constexpr Pair kReceiveFile{"Receive", "mnuReceiveFile"};

// Gives nullopt both for a NULL and for a column the result does not have, because the row may
// come from CARRIER alone, without the out-box columns. An empty string is a value and is kept as
// one.
std::optional<std::string> textOf(db::Rows& rows, std::string_view column) {
    int i = rows.columnIndex(column);
    if (i < 0 || rows.isNull(i)) return std::nullopt;
    return rows.text(i);
}

// Follows the same rule as textOf: a missing column and a NULL both give nullopt, so that callers
// keep their default instead of taking 0, which is itself a valid protocol and emulation number.
std::optional<int> numberOf(db::Rows& rows, std::string_view column) {
    int i = rows.columnIndex(column);
    if (i < 0 || rows.isNull(i)) return std::nullopt;
    return static_cast<int>(rows.integer(i));
}

// Copies the values out of the cursor, so that the session row can be used after readSessionRow
// has closed its database.
SessionRow readRow(db::Rows& rows) {
    SessionRow r;
    r.FILE = textOf(rows, "FILE");
    r.CAR_ABBR = textOf(rows, "CAR_ABBR");
    r.CAR_NAME = textOf(rows, "CAR_NAME");
    r.CAR_PATH = textOf(rows, "CAR_PATH");
    r.BBSPHONE = textOf(rows, "BBSPHONE");
    r.BBSUSERID = textOf(rows, "BBSUSERID");
    r.BBSUSERPW = textOf(rows, "BBSUSERPW");
    r.BBSPW2 = textOf(rows, "BBSPW2");
    r.SCRIPT = textOf(rows, "SCRIPT");
    r.SUB_ID = textOf(rows, "SUB_ID");
    r.TEST_PROD = textOf(rows, "TEST_PROD");
    r.MODEM_NAME = textOf(rows, "MODEM_NAME");
    r.COMSET = textOf(rows, "COMSET");
    r.WEB_ADDR = textOf(rows, "WEB_ADDR");
    r.PROTOCOL = numberOf(rows, "PROTOCOL");
    r.EMULATION = numberOf(rows, "EMULATION");
    return r;
}

// Changes ASCII letters only, whatever the locale. setUpSession compares modem names after this,
// so a name stored as "Com1" and one stored as "COM1" count as the same line.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// The numbers follow the order of kProtocolNames, and variants fold into one word: 4 (YModem-G)
// gives "YMODEM". A number outside 0 to 6 gives "", which setUpSession takes as a sign to leave
// ProtocolName as it was.
std::string protocolWord(int protocol) {
    if (protocol >= 0 && protocol <= 2) return "XMODEM";
    if (protocol == 3 || protocol == 4) return "YMODEM";
    if (protocol == 5) return "ZMODEM";
    if (protocol == 6) return "KERMIT";
    return {};
}

// A number outside 0 to 4 gives an empty name, so the status panel then starts with the comma that
// setUpSession adds.
std::string GetEnglishEmulation(int emulation) {
    static const char* const kNames[] = {"NONE", "TTY", "ANSI", "VT52", "VT100"};
    return emulation >= 0 && emulation <= 4 ? kNames[emulation] : "";
}

// Works out the terminal's size and the offset t that the toolbar takes from the height. With h =
// 6000, both bars shown and the small toolbar, t is 420 and the height is 6000 - (420 + 375) =
// 5205; with the big toolbar it is 6000 - (660 + 375) = 4965. When the window is too low for its
// bars, lastHeight is kept, so the height does not turn negative.
TerminalArea fitTerminalArea(int h, int w, bool toolbarShown, bool statusBarShown, bool bigToolbar, int lastHeight) {
    const int t = bigToolbar ? 660 : 420;
    // The bound 1035 is 660 + 375, the room both bars take with the big toolbar. It is used for
    // the small toolbar too, so a height of 900 keeps lastHeight there although 105 would be left.
    if (toolbarShown && statusBarShown) return {w, h > 1035 ? h - (t + 375) : lastHeight, t};
    // The second test matters for the big toolbar: a height of 500 passes the first one, but 500 -
    // 660 is negative, so lastHeight is kept.
    if (toolbarShown) return {w, h > 420 && h - t >= 0 ? h - t : lastHeight, t};
    if (statusBarShown) return {w, h > 375 ? h - 375 : lastHeight, 0};
    return {w, h, 0};
}

Terminal::Terminal(common::SharedValues& shared, reg::Store& settings, serial::CommControl& comm,
                   dlg::Prompter& prompter, TerminalHost& host, Scripting& scripting, ev::Driver& driver)
    : shared_(shared), settings_(settings), comm_(comm), prompter_(prompter), host_(host), scripting_(scripting),
      driver_(driver) {
    // Gives each known button and menu item a default state before the exceptions below are set. A
    // new control belongs in this list so that the display finds it from the start.
    for (const char* key : {"Select", "SendReceive", "ConnectAndSend", "ConnectAndReceive", "GetERA", "Connect",
                            "Disconnect", "Transfer", "Receive", "Properties", "Size", "mnuSelectCarrier",
                            "mnuProperties", "mnuExit", "mnuConnectSendReceive", "mnuConnectAutoSend",
                            "mnuConnectReceive", "mnuGetERA", "mnuConnect", "mnuDisconnect", "mnuViewStatusBar",
                            "mnuViewToolBar", "mnuTransfer", "mnuSendFile", "mnuReceiveFile", "mnuStartCapture",
                            "mnuEndCapture", "mnuControll", "mnuManual", "mnuDownloadOnly", "mnuBBSIDandPass"})
        controls[key] = ControlState{};
    controls["mnuGetERA"].visible = false;
    controls["mnuEndCapture"].enabled = false;
    controls["mnuControll"].visible = false;
    controls["mnuManual"].visible = false;
    controls["mnuDownloadOnly"].visible = false;
    panels[1] = panels[2] = panels[3] = "";
    // Set-up runs from the event loop and not inside load(), so its message boxes and the carrier
    // chooser come after load() has returned. The tick stops its own timer because set-up is to
    // run once for each start.
    makeTimer(tmrRunOnOpen, 1ms, [this] {
        stop(tmrRunOnOpen);
        setUp();
    });
    makeTimer(tmrAutoDial, 1000ms, [this] { autoDialTick(); });
    makeTimer(tmrRetry, 1000ms, [this] { retryTick(); });
    makeTimer(tmrCloseConn, 10ms, [this] { closeConnTick(); });
    makeTimer(tmrAutoCloseTerm, 10000ms, [this] {
        stop(tmrAutoCloseTerm);
        exitTerminal();
    });
    // The tick does nothing but clear the running flag, which WaitTime watches. The period given
    // here is a placeholder that WaitTime replaces before each start.
    makeTimer(tmrWait, 1000ms, [this] { stop(tmrWait); });
    // These callbacks capture this, and comm_ is only referred to, not owned. The destructor has
    // to clear each of them, so a callback added here needs a line there.
    comm_.onCarrierChanged = [this] { lineEvent(); };
    comm_.onPrepareFile = [this] {
        trace("comm_PrepareFile");
        comm_.receiveTag = shared_.TermCarrierAbbr;  // kept with each received file until it is filed
        // Emptied before files arrive, so that the list names what was filed since the last
        // prepare event and nothing from an earlier transfer.
        filedThisTransfer.clear();
    };
    comm_.onFinishFile = [this](const serial::FinishedTransfer& done) { finishFile(done); };
    comm_.onProgress = [this](const serial::TransferProgress& progress) { showProgress(progress); };
}

// The comm control and the driver belong to the caller and may live on after the terminal. Their
// callbacks and timers hold this, so they are taken away here; one left behind would call into a
// destroyed object. A new timer has to be added to this list as well.
Terminal::~Terminal() {
    comm_.onCarrierChanged = nullptr;
    comm_.onPrepareFile = nullptr;
    comm_.onFinishFile = nullptr;
    comm_.onProgress = nullptr;
    for (Timer* t : {&tmrRunOnOpen, &tmrAutoDial, &tmrRetry, &tmrCloseConn, &tmrAutoCloseTerm, &tmrWait})
        driver_.removeTimer(t->id);
}

void Terminal::trace(std::string_view text) const { common::TLog(shared_, text); }

// Registers the timer and stops it at once, so that construction leaves every timer idle until
// start() is called. The ticks that are meant to come once stop their own timer.
void Terminal::makeTimer(Timer& t, ev::Duration period, std::function<void()> tick) {
    t.period = period;
    t.id = driver_.addTimer(period, true, std::move(tick));
    driver_.stopTimer(t.id);
}

// Uses the period stored in the timer, so a caller may change t.period just before starting it, as
// WaitTime does. The running flag is kept by start() and stop() alone; code that called the driver
// directly would leave it wrong.
void Terminal::start(Timer& t) {
    driver_.restartTimer(t.id, t.period);
    t.running = true;
}

void Terminal::stop(Timer& t) {
    driver_.stopTimer(t.id);
    t.running = false;
}

// FilingContext holds its settings by reference, so callers keep the returned object in a local
// variable that lives as long as the context.
common::RegistryRoutines Terminal::transmissionSettings() const {
    return common::RegistryRoutines::at(settings_, common::kTransmission);
}

std::filesystem::path Terminal::dataFolder() const { return shared_.DataFolder; }

// Panel 2 holds the passing status text. Panel 0 shows whether the line is connected, 1 the modem
// name and 3 the emulation with the line settings.
void Terminal::setStatus(const std::string& text) {
    panels[2] = text;
    host_.refresh();
}

void Terminal::enable(const std::string& button, const std::string& item, bool on) {
    controls[button].enabled = on;
    controls[item].enabled = on;
}

void Terminal::show(const std::string& button, const std::string& item, bool on) {
    controls[button].visible = on;
    controls[item].visible = on;
}

// The order matters: files kept by an earlier session are filed and doubtful sends are told before
// the set-up timer starts, so the user has seen both before an automatic dial can begin.
void Terminal::load() {
    trace("frmTerm Loaded");
    blnUploadFlag = false;
    fileKeptFiles();
    tellSendsThatMayHaveGone();
    start(tmrRunOnOpen);
}

// A send an earlier session had under way when it stopped may have reached
// the carrier: the user is told before anything is sent again.
void Terminal::tellSendsThatMayHaveGone() {
    try {
        db::Database data(dataFolder());
        const auto sends = batch::sendsThatMayHaveGone(data);
        if (sends.empty()) return;
        const std::string text = batch::sendsThatMayHaveGoneText(sends);
        trace(text);
        prompter_.messageBox(text, batch::kMayHaveBeenSentTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        // Dismissed after the box has been shown, not before: should the program stop while the
        // box is open, the next start tells of the same sends again.
        batch::dismissSendsThatMayHaveGone(sends);
    } catch (const std::exception& e) {
        // A data folder that cannot be read here is only traced, so that the terminal still opens.
        // Set-up reads the database again under its own error box.
        trace(std::string("The sends under way could not be read: ") + e.what());
    }
}

// Starts the upload of a claim file. Its send is written down as under way
// first, so that the next start tells of it should the program stop before
// the carrier's answer is recorded; without the out-box nothing is stamped,
// and nothing is written down.
bool Terminal::startUpload(const std::string& file) {
    uploadError_.clear();
    // Tells a file held back on purpose (already sent, in doubt, or being sent elsewhere) from one
    // that failed to go. uploadError_ carries the text for the user in both cases.
    uploadHeldBack_ = false;
    std::optional<db::Database> data;
    if (shared_.globlnStatusAvailable && fs::findCaseBlind(dataFolder(), "STATUS.dbf")) {
        std::string error;
        try {
            data.emplace(dataFolder());
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The mark is written before other programs' sends are looked for. If both programs looked
        // first, two sends starting together could each find nothing and both go. A database that
        // would not open ends here too, with the exception's text in error.
        if (!data || !batch::markSendUnderWay(*data, file, shared_.TermCarrierAbbr, common::DateTime::now(), &error)) {
            uploadError_ = "Quillmark cannot write down in the data folder that the file is being sent (" + error +
                           "), so it could not mark it as sent either.";
            return false;
        }
        std::string outboxError;
        OtherSend other = otherSendOf(*data, file, shared_.TermCarrierAbbr, &outboxError);
        if (!outboxError.empty()) trace("The out-box could not be read before the send: " + outboxError);
        if (other == OtherSend::SentAlready) {
            // This program is not going to send, so its own mark is taken back. Each way out below
            // that does not send does the same; a mark left behind would be reported at the next
            // start as a send that may have gone.
            batch::endSendUnderWay(*data);
            uploadError_ = sentAlreadyText(file);
            uploadHeldBack_ = true;
            return false;
        }
        if (other == OtherSend::InDoubt) {
            trace("The send of " + file + " is in doubt: the carrier may have it");
            // Yes sends the file again, No marks it as sent, and Cancel or closing the box leaves
            // it in doubt. The third button, Cancel, is the default, so a hasty Enter neither
            // sends a claim twice nor marks one as sent.
            const dlg::UserReply reply =
                prompter_.messageBox(batch::sendInDoubtQuestion(file, shared_.TermCarrierAbbr),
                                     batch::kMayHaveBeenSentTitle, dlg::Buttons::YesNoCancel, dlg::Icon::Exclamation, 3);
            if (reply == dlg::UserReply::No) {
                uploadHeldBack_ = true;
                try {
                    // Stamped before the under-way mark is ended below. Should the program stop
                    // between the two steps, the mark is still there and the next start tells of
                    // the file.
                    stampSentFile(*data, file, shared_.TermCarrierAbbr, common::DateTime::now());
                    uploadError_ = "The claim file " + file + " was marked as sent, as you chose: it is not sent again.";
                } catch (const SentMarksLeft& e) {
                    // Some sent marks could not be made. The exception's text replaces the plain
                    // confirmation, so the user learns what is left; the file is held back all the
                    // same.
                    uploadError_ = e.what();
                }
                batch::endSendUnderWay(*data);
                return false;
            }
            if (reply != dlg::UserReply::Yes) {
                batch::endSendUnderWay(*data);
                uploadError_ = "The claim file " + file + " was not sent: it may have been sent already. It shows as \"" +
                               batch::kStatusMayHaveBeenSent + "\" in the out-box until you send it again or mark it "
                               "as sent.";
                uploadHeldBack_ = true;
                return false;
            }
            batch::settleSendInDoubt(*data, file, shared_.TermCarrierAbbr);
            // Looked for separately, because otherSendOf stops at InDoubt and does not say whether
            // another program's send is under way as well. Without this second look, a Yes to the
            // doubt would skip the question below.
            other = batch::sentElsewhereMayBeUnderWay(*data, file, shared_.TermCarrierAbbr) ? OtherSend::UnderWay
                                                                                           : OtherSend::None;
        }
        if (other == OtherSend::UnderWay) {
            trace("Another program's send of " + file + " is under way");
            // The second button, No, is the default: the file goes out beside another program's
            // send only when the user says so explicitly.
            if (prompter_.messageBox(sendUnderWayElsewhereText() + "\r\n\r\nSend " + file + " anyway?",
                                     batch::kMayHaveBeenSentTitle, dlg::Buttons::YesNo, dlg::Icon::Exclamation,
                                     2) != dlg::UserReply::Yes) {
                batch::endSendUnderWay(*data);
                uploadError_ = "The claim file " + file + " was not sent: another program is sending it or may have "
                               "sent it already. It still shows as waiting in the out-box.";
                uploadHeldBack_ = true;
                return false;
            }
        }
    }
    // A false result means the transfer did not begin, so the mark is ended here. Once it has
    // begun, finishFile is called with the outcome and deals with the mark.
    if (!comm_.SendFile(file)) {
        uploadError_ = comm_.TransferError();
        if (data) batch::endSendUnderWay(*data);
        return false;
    }
    // True means that the upload has started, not that it has arrived. The caller waits with
    // WaitUntilTransferFinished and then asks comm_ how it ended.
    return true;
}

namespace {

// What the user is told of received files another program holds until it
// files them.
std::string heldKeptFilesText(const std::vector<serial::HeldKeptFile>& held, const std::string& ownHost) {
    std::string text = held.size() == 1
                           ? "A received file is kept for another Quillmark program, which files it itself:"
                           : "Received files are kept for other Quillmark programs, which file them themselves:";
    // Adds one line for each file, for example "report.txt (process 4120 on this workstation)".
    // The process number alone would mislead for a file held on another workstation, so that host
    // is named.
    for (const auto& file : held)
        text += "\r\n" + (file.senderName.empty() ? std::string("(a file without a name)") : file.senderName) +
                " (process " + std::to_string(file.pid) +
                (file.host == ownHost ? std::string(" on this workstation") : " on the workstation " + file.host) + ")";
    text += held.size() == 1 ? "\r\n\r\nIt is filed when that program files its received files; should the program "
                               "have stopped, it is filed here once its process has ended."
                             : "\r\n\r\nThey are filed when those programs file their received files; should a "
                               "program have stopped, its files are filed here once its process has ended.";
    return text;
}

}  // namespace

// Finishes the filing that earlier sessions began. An entry without a path was already moved and
// may lack its report row; one with a path still lies where it was kept and goes to the chosen
// name or to the receive folder. An entry is released once nothing more has to be done for its
// file.
void Terminal::fileKeptFiles() {
    std::vector<serial::HeldKeptFile> held;
    // Returns the files this program may file now and puts those that other programs hold into
    // held. The latter are told to the user but not touched.
    const auto kept = comm_.claimKeptFiles(&held);
    if (!held.empty()) {
        const std::string text = heldKeptFilesText(held, serial::stagingHostName());
        trace(text);
        prompter_.messageBox(text, "Receive File", dlg::Buttons::OKOnly, dlg::Icon::Information);
    }
    if (kept.empty()) return;
    trace("Filing the received files an earlier session kept");
    auto settings = transmissionSettings();
    std::vector<std::string> filed;
    std::string elsewhere;  // the files of a Receive File not filed under the name the user chose
    for (const auto& file : kept) {
        if (file.path.empty()) {
            // Moved to its place before the session ended: its report row
            // is made unless it was.
            const auto moved = finishMovedFile(file.target, file.tag);
            // No path comes back for a file whose row was already there, so the closing message
            // names only files that were finished in this run.
            if (moved.where) filed.push_back(*moved.where);
            // A file whose row could not be made keeps its entry: the next
            // start makes it.
            if (moved.listed) comm_.releaseKept(file);
            continue;
        }
        // The two files are compared by content, since a different file may have taken the target
        // name. atTarget must hold something first: two files that cannot be read would otherwise
        // compare equal, as two empty optionals do.
        const auto atTarget = file.target.empty() ? std::nullopt : fs::readFile(file.target);
        if (atTarget && atTarget == fs::readFile(file.path)) {
            // Moved to its place, and a power cut brought back its kept name
            // too: the file at its place is the one filed.
            std::string error;
            if (fs::removeFile(file.path, &error)) {
                const auto moved = finishMovedFile(file.target, file.tag);
                if (moved.where) filed.push_back(*moved.where);
                if (moved.listed) comm_.releaseKept(file);
                continue;
            }
            // Nothing has been released at this point, so the kept copy goes on to the ordinary
            // filing below.
            trace("The kept copy of " + file.target + " could not be removed: " + error);
        }
        // Cleared for each file, so that the reason one chosen name could not be used is not told
        // of the next file.
        chosenNameWhy_.clear();
        if (!file.wanted.empty()) {
            // The one file of a Receive File goes to the name the user
            // chose, as it would have in its session.
            const auto chosen = fileAtChosenName(file.path, file.wanted, file.entry, file.tag);
            if (chosen == ChosenName::Filed) filed.push_back(file.wanted);
            if (chosen != ChosenName::NotMoved) {
                comm_.releaseKept(file);
                continue;
            }
        }
        // The tag is the carrier of the session that received the file, stored by the prepare
        // callback. The current session's carrier may be another one, and the report row would
        // then name the wrong sender.
        FilingContext context{dataFolder(), settings, file.tag, prompter_, kFilingTitle};
        // Records the target before the move. If the program stops between the move and the report
        // row, the entry names the place where the file lies and finishMovedFile makes the row at
        // the next start.
        context.beforeMove = [&](const std::string& target) { comm_.recordKeptTarget(file.entry, target); };
        bool unlisted = false;
        context.unlisted = [&] { unlisted = true; };
        if (auto where = fileReceivedFile(context, file.path, file.senderName, common::DateTime::now())) {
            filed.push_back(*where);
            if (!file.wanted.empty())
                elsewhere += "\r\n" + *where + " (the name chosen for it, " + file.wanted + ", could not be used: " +
                             (chosenNameWhy_.empty() ? std::string("its folder cannot be written") : chosenNameWhy_) +
                             ")";
        }
        // A file at its place without its row keeps its entry: the next start makes the row.
        if (!unlisted) comm_.releaseKept(file);
    }
    // Files that already had their rows add nothing to the list, so the user gets no box when
    // there is nothing new to tell.
    if (filed.empty()) return;
    std::string text = filed.size() == 1
                           ? "A file that arrived whole in an earlier session, which ended before it was filed, "
                             "has now been filed as:"
                           : "Files that arrived whole in an earlier session, which ended before they were filed, "
                             "have now been filed as:";
    for (const auto& path : filed) text += "\r\n" + path;
    if (!elsewhere.empty())
        text += "\r\n\r\nA file received by Receive File could not be saved under the name chosen for it, and "
                "was filed with the received reports instead:" + elsewhere;
    prompter_.messageBox(text, "Receive File", dlg::Buttons::OKOnly, dlg::Icon::Information);
}

void Terminal::setUp() {
    trace("tmrRunOnOpen_Timer");
    // selectCarrier calls this method directly, possibly while a set-up is still due from the
    // timer. Stopping the timer keeps set-up from running a second time.
    stop(tmrRunOnOpen);
    // A table that cannot be read (no CARRIER, STATUS or RPTS) shows the
    // error box; a set-up that did not run to its end closes the window.
    common::ErrorGuard guard(prompter_, "tmrRunOnOpen_Timer");
    // The closed flag is tested because setUpSession may have closed the window itself before a
    // step failed; the host is asked to close once.
    if (!guard.step(10, [&] { setUpSession(); }) && !closed) {
        closed = true;
        host_.closeWindow();
    }
}

// Loads the carrier and prepares the line. The order is fixed by what each part needs: the row
// before the phone number, the script code before the capability code, and everything that can
// turn sending off before the auto-dial decision.
void Terminal::setUpSession() {
    // Gives lineEvent the state it compares with. Set-up may run while the line is connected, for
    // instance after another carrier is chosen.
    WasOnline = comm_.Online();
    auto settings = transmissionSettings();
    RedialCountdown = settings.getNumber("Interval", 30);
    // Every set-up starts a fresh count of failed dials.
    DialAttempts = 0;
    // Compared with 0 and not with 1, because unload() stores a checked item as -1.
    controls["mnuViewToolBar"].checked = settings.getNumber("TermViewToolbar", 1) != 0;
    controls["mnuViewStatusBar"].checked = settings.getNumber("TermViewStatusBar", 1) != 0;
    toolbarShown = controls["mnuViewToolBar"].checked;
    statusBarShown = controls["mnuViewStatusBar"].checked;
    // The tooltip is also the record of the toolbar's size: it names what a click would do, so
    // "Make Toolbar Smaller" means that the toolbar is large now. unload() and the Size button
    // read the state from this text, so the wording must match in all three places.
    sizeTooltip = settings.getNumber("BigToolbar", 0) == 0 ? "Make Toolbar Larger" : "Make Toolbar Smaller";

    if (!settleCarrier()) {
        closed = true;
        host_.closeWindow();
        return;
    }
    if (!readPhoneNumber()) {
        closed = true;
        host_.closeWindow();
        return;
    }
    if (row.CAR_NAME) {
        caption = "Terminal for " + *row.CAR_NAME + " - " + comm_.PhoneNumber;
        carrierLabel = *row.CAR_NAME;
    }
    if (row.CAR_PATH) CarrierFolder = *row.CAR_PATH;
    // A NULL script falls back to the carrier's abbreviation. An empty script is a value and is
    // used as it stands.
    ScriptCode = row.SCRIPT ? *row.SCRIPT : row.CAR_ABBR.value_or("");
    if (row.PROTOCOL) {
        comm_.Protocol = *row.PROTOCOL;
        ProtocolNumber = *row.PROTOCOL;
        if (!protocolWord(*row.PROTOCOL).empty()) ProtocolName = protocolWord(*row.PROTOCOL);
    }
    // Kept for the comparison below. They have to be read before the new values are assigned, or a
    // change of line would go unnoticed and the old port would stay open.
    std::string oldSettings = comm_.CommSettings, oldModem = comm_.ModemName;
    comm_.CommSettings = row.COMSET ? *row.COMSET : "115200,n,8,1";
    if (row.EMULATION) comm_.Emulation = *row.EMULATION;
    comm_.ModemName = row.MODEM_NAME ? upper(*row.MODEM_NAME) : "";
    // Another carrier's line: the port opens again for the next dial.
    if (!comm_.Online() && (oldSettings != comm_.CommSettings || oldModem != comm_.ModemName)) comm_.closePort();

    // One digit for each ability: the first for sending, the second for receiving, the third for a
    // plain connection and, in codes long enough, the fourth for the ERA command. capable() counts
    // from 1, so CapabilityCode[0] is capability 1.
    CapabilityCode = CarrierCapabilitiesCode(ScriptCode);
    if (shared_.MailOnlySession && !CapabilityCode.empty()) CapabilityCode[0] = '0';

    // The password itself is never shown.
    loginCaption.clear();
    if (row.BBSUSERID && !row.BBSUSERID->empty()) loginCaption = "BBS Login: " + *row.BBSUSERID;
    if (row.BBSUSERPW && !row.BBSUSERPW->empty()) loginCaption += " Password: ********";

    // The codes 001 and 000 neither send nor receive, so they need no login and no claim file. In
    // a mail-only session "101" has become "001" by now and is passed over, while "111" has become
    // "011" and still needs its login.
    std::string head = CapabilityCode.substr(0, 3);
    if (head != "001" && head != "000") {
        if (!row.BBSUSERID || !row.BBSUSERPW) {
            prompter_.messageBox(kNoLoginMessage, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            // Without a login neither sending nor receiving can be offered, but the third digit is
            // left alone: "1110" becomes "0010", and the user can still connect by hand.
            CapabilityCode[0] = '0';
            CapabilityCode[1] = '0';
        } else {
            BBSLoginID = *row.BBSUSERID;
            BBSPassword = *row.BBSUSERPW;
            BBSNewPassword = row.BBSPW2.value_or("");
            if (row.SUB_ID) SubmitterID = *row.SUB_ID;
        }
        // May turn the first digit to 0, so it has to run before capability 1 is tested below. A
        // mail-only session sends nothing and is spared the questions about claim files.
        if (!shared_.MailOnlySession) chooseFileToSend();
        if (!row.TEST_PROD)
            CapabilityCode[0] = '0';
        else
            TestProdFlag = *row.TEST_PROD;
    }

    // Tested after the login, the claim file and TEST_PROD have had their say, so an automatic
    // dial is not counted down for a session that cannot send.
    if (capable(CapabilityCode, 1)) {
        setStatus("Auto-Send Available");
        if (settings.getNumber("AutoDial", 0) == 1) {
            start(tmrAutoDial);
            controls["mnuControll"].visible = true;
            // Ten one-second ticks before the dial. Setting it after the timer's start is
            // harmless, because a tick comes only from the event loop.
            AutoDialCountdown = 10;
        }
    } else {
        setStatus("AutoSend is unavailable!");
        controls["mnuControll"].visible = false;
    }
    panels[1] = comm_.ModemName;
    panels[3] = GetEnglishEmulation(comm_.Emulation) + ", " + comm_.CommSettings;
    host_.layOut();
    ChangeButtonsOnCommStatus();
    trace(std::string("globlnStatusAvailable=") + (shared_.globlnStatusAvailable ? "True" : "False"));
    // Set as the last step, so a set-up that ended early leaves the flag as load() or an earlier
    // command set it.
    blnUploadFlag = true;
}

// Repeats until a row has been read or no carrier is chosen. An abbreviation already in the shared
// values is tried first, without a question; if CARRIER no longer has it, the user is told and
// asked for another.
bool Terminal::settleCarrier() {
    db::Database data(dataFolder());
    for (;;) {
        if (shared_.TermCarrierAbbr.empty()) {
                        if (!countOrChoose(data)) return false;
        }
        if (readSessionRow()) return true;
        prompter_.messageBox(kNoCarrierMessage, "", dlg::Buttons::OKOnly, dlg::Icon::None);
        // The count and the chooser again, the abbreviation kept until then.
        if (!countOrChoose(data)) return false;
    }
}

// Exactly one carrier besides ZZ is taken as it is; otherwise the user
// chooses (when CARRIER holds only ZZ the chooser has nothing to offer).
bool Terminal::countOrChoose(db::Database& data) {
    // A NULL abbreviation drops out as well, since NULL <> 'ZZ' is not true in SQL. The full
    // result is fetched because the choice depends on whether there is exactly one row.
    auto rows = data.queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR <> 'ZZ'");
    if (rows.rows.size() == 1)
        shared_.TermCarrierAbbr = std::get<std::string>(rows.rows[0][0]);
    else
        shared_.TermCarrierAbbr = host_.chooseCarrier().value_or("");
    return !shared_.TermCarrierAbbr.empty();
}

bool Terminal::readSessionRow() {
    db::Database data(dataFolder());
    // This call also sets globlnStatusAvailable, which is true when the row came through the
    // out-box join. chooseFileToSend, startUpload and finishFile go by that flag, so they depend
    // on this row having been read.
    auto rows = sessionRows(data, dataFolder(), shared_.TermCarrierAbbr, shared_.globlnStatusAvailable,
                            shared_.TermFirstFile);
    if (!rows) return false;
    row = readRow(*rows);
    return true;
}

// A stored number is used even when it is empty; only a NULL leads to the question. A typed number
// is kept in comm_ and not written to the carrier, so the next set-up asks again.
bool Terminal::readPhoneNumber() {
    if (row.BBSPHONE) {
        comm_.PhoneNumber = *row.BBSPHONE;
        return true;
    }
    auto answer = prompter_.inputBox(
        "You have not yet specified a phone number for this carrier. Please let us know what number you would "
        "like for us to dial:",
        "What number would you like to dial?");
    if (answer && !answer->empty()) {
        comm_.PhoneNumber = *answer;
        return true;
    }
    prompter_.messageBox("You cannot use this communications module without a phone number.", "",
                         dlg::Buttons::OKOnly, dlg::Icon::None);
    return false;
}

// Settles the claim file for automatic sending, or turns the first capability digit to 0. With the
// carrier folder /q/acme/, a waiting FILE of C1.CLM gives /q/acme/C1.CLM, a FILE that holds a
// slash of either kind is taken as it is, and a blank one gives /q/acme/SEND.
void Terminal::chooseFileToSend() {
    const std::string folder = fs::EndingSlash(row.CAR_PATH.value_or(""));
    const std::string send = folder + "SEND";
    if (shared_.globlnStatusAvailable) {
        if (!row.FILE)
            shared_.gloTermSendFile = send;
        else if (row.FILE->find_first_of("\\/") != std::string::npos)
            shared_.gloTermSendFile = *row.FILE;
        else
            shared_.gloTermSendFile = folder + *row.FILE;
        if (fs::exists(shared_.gloTermSendFile)) return;
        // The file the out-box names is missing, but the carrier folder holds a SEND file, which
        // takes its place without a question.
        if (fs::exists(send)) {
            shared_.gloTermSendFile = send;
            return;
        }
        prompter_.messageBox("Auto Send Capabilities have been disabled due to a lack of known claim file to send",
                             "", dlg::Buttons::OKOnly, dlg::Icon::None);
        CapabilityCode[0] = '0';
        return;
    }
    if (!fs::exists(send)) {
        prompter_.messageBox(
            "The Auto-Send capabilities require that a claim file need be transmitted. Currently, we find no files "
            "that need to be transmitted, and no file in your output directory. The Auto-Send portion of the "
            "program will be disabled until that changes.",
            "", dlg::Buttons::OKOnly, dlg::Icon::None);
        CapabilityCode[0] = '0';
        return;
    }
    // No out-box row is waiting, so the SEND file may be one that has gone before. The user has to
    // agree before it counts as the file to send.
    auto reply = prompter_.messageBox(
        "The Auto-Send capabilities require that a claim file need be transmitted. Currently, we find no files that "
        "need to be transmitted. We have, however, found a claim file in your output directory for this carrier. "
        "Would you like to re-send this last file?\r\nYes: Use the most recent file, thus allowing Auto-Send "
        "capabilities\r\nNo: Disable Auto-Send capabilities",
        "Send Last File?", dlg::Buttons::YesNo, dlg::Icon::None);
    if (reply == dlg::UserReply::Yes)
        shared_.gloTermSendFile = send;
    else
        CapabilityCode[0] = '0';
}

void Terminal::SetConnectionOptions() {
    if (capable(CapabilityCode, 3)) enable(kConnect.button, kConnect.item, true);
    // The combined command needs both abilities: with "101" it stays off, while sending alone is
    // on.
    enable(kSendReceive.button, kSendReceive.item, capable(CapabilityCode, 1) && capable(CapabilityCode, 2));
    enable(kSend.button, kSend.item, capable(CapabilityCode, 1));
    enable(kReceive.button, kReceive.item, capable(CapabilityCode, 2));
    // This pair is hidden, not greyed, for carriers without the ability. The length is tested
    // first because three-digit codes have no fourth digit.
    show(kEra.button, kEra.item, CapabilityCode.size() > 3 && capable(CapabilityCode, 4));
}

// Sets the dial and transfer commands for the present state of the line. It has to run after a
// change to CapabilityCode as well as after a change of the line, since off line the dial commands
// follow that code.
void Terminal::ChangeButtonsOnCommStatus() {
    trace("ChangeButtonsOnCommStatus");
    bool online = comm_.Online();
    if (online) {
        for (const Pair& p : {kConnect, kSendReceive, kSend, kReceive}) enable(p.button, p.item, false);
        for (const Pair& p : {kDisconnect, kTransfer, kReceiveFile}) enable(p.button, p.item, true);
        panels[0] = "Connected";
    } else {
        SetConnectionOptions();
        for (const Pair& p : {kDisconnect, kTransfer, kReceiveFile}) enable(p.button, p.item, false);
        panels[0] = "Off Line (Disconnected)";
    }
    host_.refresh();
    // Noted last, so that lineEvent reacts to the next real change and not to the one just shown.
    WasOnline = comm_.Online();
}

void Terminal::lineEvent() {
    trace("comm_CarrierChanged");
    // Events that leave the line as it was are ignored. dial() calls this method itself after
    // connecting, so the buttons are right whether or not the control's event has already come.
    if (comm_.Online() != WasOnline) ChangeButtonsOnCommStatus();
}

// Connects for one of the dial commands and, except for Dial::Manual, runs the payer dialogue on
// the line. The method is also called by the auto-dial and redial timers, so it can be entered
// without a click.
void Terminal::dial(Dial kind) {
    // Indexed by the Dial value, as kModes is below. A new kind of dial needs an entry at the same
    // position in both tables.
    static const char* const kTrace[] = {"mnuConnect_Click", "mnuConnectAutoSend_Click", "mnuConnectReceive_Click",
                                         "mnuConnectSendReceive_Click", ""};
    if (kind != Dial::Era) trace(kTrace[static_cast<int>(kind)]);
    // Both countdowns end before anything else is decided; one left running could dial again while
    // this call is being made.
    stop(tmrRetry);
    stop(tmrAutoDial);
    if (kind == Dial::Receive) blnUploadFlag = false;
    bool allowed = true;
    switch (kind) {
    case Dial::Send: allowed = capable(CapabilityCode, 1); break;
    case Dial::Receive: allowed = capable(CapabilityCode, 2); break;
    case Dial::SendReceive: allowed = capable(CapabilityCode, 1) && capable(CapabilityCode, 2); break;
    case Dial::Era: allowed = CapabilityCode.size() >= 4 && capable(CapabilityCode, 4); break;
    case Dial::Manual: break;
    }
    // The command is refused and its own button greyed, since the code may have lost the ability
    // after the button was last set. Nothing is dialled and no failed attempt is counted.
    if (!allowed) {
        const Pair& p = kind == Dial::Send ? kSend : kind == Dial::Receive ? kReceive
                                                 : kind == Dial::SendReceive ? kSendReceive
                                                                             : kEra;
        enable(p.button, p.item, false);
        host_.refresh();
        return;
    }
    if (comm_.Online()) return;
    setStatus("Dialing :" + comm_.PhoneNumber);
    UserDisconnected = false;
    useTransferLimit();
    if (!comm_.dial()) {
        setStatus(comm_.DialResult());
        // The receive-only command counts its failed dial and redials like the others.
        afterFailedDial();
        return;
    }
    lineEvent();
    // A manual connection leaves the line to the user: no session mode is set and no dialogue
    // runs.
    if (kind == Dial::Manual) return;
    static const char* const kModes[] = {"", "S", "R", "SR", "E"};
    SessionMode = kModes[static_cast<int>(kind)];
    if (kind == Dial::Receive && !capable(CapabilityCode, 2)) return;
    scripting_.run(*this, ScriptCode);
}

void Terminal::useTransferLimit() {
    // Seconds without progress after which a transfer is stopped; a value
    // outside 1 s to a day gives the default.
    int seconds = transmissionSettings().getNumber(kTransferTimeoutSetting, kDefaultTransferTimeout);
    // 1 and 86400 are both accepted; 0, a negative number or 86401 gives the default. Because the
    // setting is read before each dial and each manual transfer, a change takes effect without
    // reopening the terminal.
    if (seconds < 1 || seconds > 24 * 60 * 60) seconds = kDefaultTransferTimeout;
    comm_.stallLimit = std::chrono::seconds(seconds);
}

void Terminal::afterFailedDial() {
    ++DialAttempts;
    auto settings = transmissionSettings();
    // With the default of 3, the first three failures each start a redial countdown and the fourth
    // closes the window, so the number is dialled four times in all. Set-up puts the count back to
    // 0.
    if (DialAttempts <= settings.getNumber("Retries", 3)) {
        RedialCountdown = settings.getNumber("Interval", 30);
        start(tmrRetry);
    } else {
        stop(tmrRetry);
        closed = true;
        host_.closeWindow();
    }
}

void Terminal::retryTick() {
    if (comm_.Online()) stop(tmrRetry);
    if (RedialCountdown > 0) {
        --RedialCountdown;
    } else {
        stop(tmrRetry);
        // The redial connects as a manual dial whichever command failed, so it skips the
        // capability test and starts no dialogue.
        dial(Dial::Manual);
        // A redial that failed has just set the countdown back to its full interval, say 30.
        // Counting this tick makes the status below begin at 29.
        --RedialCountdown;
        // The last permitted failure closes the terminal inside dial(), and the status is then
        // left alone.
        if (closed) return;
    }
    setStatus(comm_.DialResult() + " Retry #" + std::to_string(DialAttempts) + " in: " +
              std::to_string(RedialCountdown) + " seconds");
}

// Counts down once a second from the 10 that set-up gave and dials when it reaches 0. F5, the
// take-control item or a toolbar button stops the timer before that.
void Terminal::autoDialTick() {
    trace("tmrAutoDial_Timer");
    --AutoDialCountdown;
    setStatus("Auto-connecting in:" + std::to_string(AutoDialCountdown) + " Press F5 to take control");
    if (AutoDialCountdown > 0) return;
    stop(tmrAutoDial);
    // The timer has already been stopped, so a transfer running at this moment cancels the
    // automatic dial and does not merely put it off.
    if (comm_.TransferBusy()) return;
    // Takes the widest command that is enabled: both ways, then sending, then receiving in a
    // mail-only session. Without one of these it only connects, so an ordinary session does not
    // receive on its own.
    if (controls["mnuConnectSendReceive"].enabled)
        dial(Dial::SendReceive);
    else if (controls["mnuConnectAutoSend"].enabled)
        dial(Dial::Send);
    else if (controls["mnuConnectReceive"].enabled && shared_.MailOnlySession)
        dial(Dial::Receive);
    else
        dial(Dial::Manual);
}

void Terminal::disconnect() {
    trace("mnuDisconnect_Click");
    if (comm_.TransferBusy()) {
        // Set before the abort, so that a dialogue waiting on the transfer finds the reason when
        // its wait ends. The hang-up is left to tmrCloseConn, which waits for the transfer to wind
        // down.
        UserDisconnected = true;
        comm_.AbortTransfer();
        start(tmrCloseConn);
        return;
    }
    // A dialogue running on the call learns that the user broke it off: its
    // wait or pause ends at once and it takes the user-disconnected ending.
    if (comm_.waiting() || dialoguesRunning > 0) UserDisconnected = true;
    if (comm_.Online()) comm_.hangUp();
}

void Terminal::closeConnTick() {
    // The timer keeps running and looks again 10 ms later, until the aborted transfer has let go
    // of the line.
    if (comm_.TransferBusy()) return;
    // Stopped first: the hang-up keeps the loop running, and this tick must not come again inside it.
    stop(tmrCloseConn);
    if (comm_.Online()) comm_.hangUp();
}

void Terminal::takeControl() {
    trace("mnuManual_Click");
    controls["mnuControll"].visible = false;
    setStatus("You have taken control of the terminal.");
    comm_.UserControlMode = 15;
    stop(tmrAutoDial);
}

void Terminal::downloadOnly() {
    trace("mnuDownloadOnly_Click");
    controls["mnuDownloadOnly"].checked = !controls["mnuDownloadOnly"].checked;
}

void Terminal::selectCarrier() {
    trace("mnuSelectCarrier_Click");
    stop(tmrAutoDial);
    // A cancelled chooser gives an empty abbreviation. Set-up then takes the single carrier if
    // there is just one, or offers the chooser again; a second cancel closes the window.
    shared_.TermCarrierAbbr = host_.chooseCarrier().value_or("");
    setUp();
}

void Terminal::properties() {
    trace("mnuProperties_Click");
    if (comm_.Online() || comm_.TransferBusy()) {
        prompter_.messageBox(
            "You cannot modify dialing properties of a carrier while connected to that carrier. Please disconnect "
            "and try again",
            "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    // The set-up dialog is given the carrier's name, not its abbreviation, to open on.
    shared_.SetupPreselectCarrier = carrierLabel;
    host_.showCarrierSetup();
    // The set-up runs again right after the dialog and reloads the carrier.
    start(tmrRunOnOpen);
}

void Terminal::exitTerminal() {
    trace("mnuExit_Click");
    // Only asks the host to close. The question about a live connection and the cleaning up are in
    // unload().
    host_.closeWindow();
}

void Terminal::startAutoClose() { start(tmrAutoCloseTerm); }

// tmrWait is left out on purpose: stopping it would clear its running flag, and a WaitTime in
// progress would take that for the end of its pause.
void Terminal::ShutdownAllTimers() {
    stop(tmrAutoCloseTerm);
    stop(tmrAutoDial);
    stop(tmrCloseConn);
    stop(tmrRetry);
    stop(tmrRunOnOpen);
}

void Terminal::toolbarButtonClick(const std::string& key) {
    // A click shows that the user is at the terminal, so an auto-dial, redial or auto-close
    // countdown ends here, even for a key that matches none of the commands below.
    ShutdownAllTimers();
    if (key == "Select") selectCarrier();
    else if (key == "SendReceive") dial(Dial::SendReceive);
    else if (key == "ConnectAndSend") dial(Dial::Send);
    else if (key == "ConnectAndReceive") dial(Dial::Receive);
    else if (key == "GetERA") dial(Dial::Era);
    else if (key == "Connect") dial(Dial::Manual);
    else if (key == "Disconnect") disconnect();
    else if (key == "Transfer") sendFile();
    else if (key == "Receive") receiveFile();
    else if (key == "Properties") properties();
    else if (key == "Size") {
        sizeTooltip = sizeTooltip == "Make Toolbar Smaller" ? "Make Toolbar Larger" : "Make Toolbar Smaller";
        host_.layOut();
    }
}

void Terminal::viewStatusBar() { toggleBar("mnuViewStatusBar", statusBarShown); }

void Terminal::viewToolbar() { toggleBar("mnuViewToolBar", toolbarShown); }

// A View item: its check mark reversed, its bar shown while checked.
void Terminal::toggleBar(const std::string& itemName, bool& shown) {
    trace(itemName + "_Click");
    auto& item = controls[itemName];
    item.checked = !item.checked;
    shown = item.checked;
    host_.layOut();
}

void Terminal::keyDown(int keyCode) {
    // 116 is the key code of F5, the key the auto-dial countdown names.
    if (keyCode != 116) return;
    stop(tmrAutoDial);
    setStatus("F5 Pressed: You have control");
}

// Returns false when the user wants to stay connected, and then nothing has been saved or stopped.
// The second button, No, is the default, so Enter keeps the connection.
bool Terminal::unload() {
    trace("frmTerm_Unload");
    if (comm_.Online()) {
        auto reply = prompter_.messageBox(
            "You are currently connected to " + carrierLabel +
                ". Closing this terminal screen will also disconnect you from this carrier. Are you sure you wish "
                "to disconnect?",
            "Disconect from " + carrierLabel + "?", dlg::Buttons::YesNo, dlg::Icon::None, 2);
        if (reply != dlg::UserReply::Yes) return false;
    }
    auto settings = transmissionSettings();
    // A checked item is stored as -1 and an unchecked one as 0; setUpSession takes any value but 0
    // as checked.
    settings.SetRegistryValue("TermViewToolbar", std::int32_t(controls["mnuViewToolBar"].checked ? -1 : 0),
                              reg::ValueType::DWord);
    settings.SetRegistryValue("TermViewStatusBar", std::int32_t(controls["mnuViewStatusBar"].checked ? -1 : 0),
                              reg::ValueType::DWord);
    settings.SetRegistryValue("BigToolbar", std::int32_t(sizeTooltip == "Make Toolbar Smaller" ? 1 : 0),
                              reg::ValueType::DWord);
    stop(tmrAutoDial);
    stop(tmrRetry);
    stop(tmrRunOnOpen);
    stop(tmrAutoCloseTerm);
    // The transfer is aborted before the line is hung up, so that it ends as a cancelled transfer
    // and not as a lost line.
    if (comm_.TransferBusy()) comm_.AbortTransfer();
    if (comm_.Online()) comm_.hangUp();
    row = SessionRow{};
    return true;
}

void Terminal::sendFile() {
    trace("mnuSendFile_Click");
    blnUploadFlag = true;
    if (!host_.chooseSendFile()) return;  // Cancel keeps the session's file
    // Copied, because the event loop runs during the transfer and the shared value may change
    // before the messages below name the file.
    const std::string file = shared_.gloTermSendFile;
    if (file.empty()) return;
    if (!fs::exists(file)) {
        prompter_.messageBox("The Claim file " + file +
                                 "could not be found. Please check to make sure the file is still available",
                             "File Not Found", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    blnUploadFlag = true;
    useTransferLimit();
    // A false result covers files held back as well as failures; uploadError_ has the text for
    // either.
    if (!startUpload(file)) {
        prompter_.messageBox(uploadError_, "File Not Sent", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    } else {
        WaitUntilTransferFinished();
        endProgress();
        // Only reports the outcome; stamping the file as sent is done by finishFile. The order of
        // the tests matters: a skipped file or one that may have gone also leaves an error text
        // and would otherwise be reported as simply not sent.
        if (comm_.TransferError().empty()) {
            setStatus("File sent: " + file);
        } else if (comm_.UploadSkipped()) {
            setStatus("The file was not sent");
            prompter_.messageBox(skippedText(file), "File Not Sent", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        } else if (comm_.UploadMayHaveGone()) {
            setStatus("The file may have been sent");
            prompter_.messageBox(mayHaveGoneText(file), batch::kMayHaveBeenSentTitle, dlg::Buttons::OKOnly,
                                 dlg::Icon::Exclamation);
        } else {
            setStatus("The file was not sent");
            prompter_.messageBox("The file " + file + " could not be sent: " + comm_.TransferError() +
                                     " It is not marked as sent.",
                                 "File Not Sent", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        }
    }
    blnUploadFlag = false;
}

std::string Terminal::mayHaveGoneText(const std::string& file) const {
    return "The claim file " + file + " may have been sent: its end went to the carrier's system, but the "
           "system's acknowledgement never came (" + comm_.TransferError() +
           "). It is not marked as sent, and it shows as \"" + std::string(batch::kStatusMayHaveBeenSent) +
           "\" in the out-box until you send it again or mark it as sent: check with the carrier before you send "
           "it again.";
}

// What the user is told of a claim file the carrier's system skipped.
std::string Terminal::skippedText(const std::string& file) const {
    return "The claim file " + file + " was not sent: " + comm_.TransferError() +
           " It is not marked as sent. Sending it again under the same name would be skipped again: please ask "
           "the carrier about the file it holds before you send this one.";
}

void Terminal::receiveFile() {
    trace("mnuReceiveFile_Click");
    host_.chooseReceiveFile();
    if (shared_.gloTermReceiveFile.empty()) return;
    // Sends the received files through fileManualDownload when finishFile is called. It has to be
    // set before the transfer starts and dropped on every way out, or a later dialogue's files
    // would be treated as a manual download.
    ManualDownload = true;
    blnUploadFlag = false;
    // A copy of the chosen path, which fileManualDownload compares with each file's local name to
    // find the one the user named.
    manualTarget_ = shared_.gloTermReceiveFile;
    manualFiled_.clear();
    useTransferLimit();
    if (!comm_.ReceiveFile(manualTarget_)) {
        ManualDownload = false;
        prompter_.messageBox(comm_.TransferError(), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return;
    }
    WaitUntilTransferFinished();
    ManualDownload = false;
    endProgress();
    // Every file that came is filed (finishFile); the user learns where
    // each one went and whether the transfer completed.
    std::string text;
    if (!manualFiled_.empty()) {
        text = manualFiled_.size() == 1 ? "The file received was saved as:" : "The files received were saved as:";
        for (const auto& path : manualFiled_) text += "\r\n" + path;
    }
    const std::string error = comm_.TransferError();
    // An error does not mean that nothing came: a batch may break off after some files were filed.
    // The message then lists the saved files first and explains after them what is missing.
    if (!error.empty()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += "The file transfer did not complete: " + error +
                (manualFiled_.empty() ? " Nothing was saved."
                                      : " The sender's batch of files did not complete: only the files listed above "
                                        "were saved, and any file the sender had still to send was not received. A "
                                        "file that did not arrive whole was not saved.");
    } else if (manualFiled_.empty()) {
        text = "The file transfer completed, but no file arrived.";
    }
    setStatus(error.empty() ? (manualFiled_.empty() ? "The file was not received" : "File received")
                            : (manualFiled_.empty() ? "The file was not received" : "The batch of files did not complete"));
    prompter_.messageBox(text, "Receive File", dlg::Buttons::OKOnly,
                         error.empty() && !manualFiled_.empty() ? dlg::Icon::Information : dlg::Icon::Exclamation);
}

void Terminal::showProgress(const serial::TransferProgress& progress) {
    std::string text = (progress.upload ? "Sending " : "Receiving ") + progress.file + ": " +
                       std::to_string(progress.bytes) + " bytes";
    // The share is left out when the sender gave no size or a size of 0, which would divide by
    // zero. Whole numbers are used, with the multiplication first: 4096 of 16384 bytes gives 25%,
    // and 2 of 3 gives 66%.
    if (progress.size && *progress.size > 0)
        text += " of " + std::to_string(*progress.size) + " (" +
                std::to_string(progress.bytes * 100 / *progress.size) + "%)";
    transferProgress = text;
    host_.refresh();
}

void Terminal::endProgress() {
    // WaitUntilTransferFinished and the menu commands both call this, so the second call finds the
    // text empty and spares the display a refresh.
    if (transferProgress.empty()) return;
    transferProgress.clear();
    host_.refresh();
}

void Terminal::beginCapture() {
    trace("mnuStartCapture_Click");
    auto answer = prompter_.inputBox("Please enter the name and path of the file you wish to save this session to.",
                                     "Screen-Capture File Name",
                                     fs::EndingSlash(shared_.DataFolder) + "capture.txt");
    if (!answer || answer->empty()) return;
    // A file already lying under that name is deleted without a further question, so the capture
    // holds this session alone.
    if (fs::exists(*answer)) fs::removeFile(*answer);
    if (!comm_.setCaptureFile(*answer)) {
        prompter_.messageBox("The capture file " + *answer + " cannot be written.", "", dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
        return;
    }
    controls["mnuEndCapture"].enabled = true;
    controls["mnuStartCapture"].enabled = false;
    host_.refresh();
}

void Terminal::endCapture() {
    trace("mnuEndCapture_Click");
    comm_.setCaptureFile("");
    controls["mnuStartCapture"].enabled = true;
    host_.refresh();
}

// Pauses a dialogue while timers and line events go on. The pause ends when tmrWait ticks, when
// the user disconnects, or at a limit 5 seconds beyond the pause, which keeps it from hanging
// should the tick not come. With secondLength at one second, a pause of 3 has its limit at 8
// seconds.
void Terminal::WaitTime(int seconds) {
    tmrWait.period = secondLength * seconds;
    start(tmrWait);
    // The user's Disconnect ends the pause of a dialogue at once.
    const bool disconnected = UserDisconnected;
    driver_.runUntil([this, disconnected] { return !tmrWait.running || UserDisconnected != disconnected; },
                     secondLength * seconds + 5s);
    // Still running when the pause was cut short; a late tick would otherwise clear the flag
    // during the next pause.
    if (tmrWait.running) stop(tmrWait);
}

void Terminal::WaitUntilTransferFinished() {
    trace("WaitUntilTransferFinished");
    comm_.waitUntilTransferFinished();
    if (comm_.closingExchangeLost())
        trace("The transfer's closing exchange did not finish after the sender's end of the batch");
    endProgress();
}

// The report row of a received file an earlier session had moved to
// `target` and ended before the row was made (or before it let go of the
// file's kept entry).
Terminal::MovedFile Terminal::finishMovedFile(const std::string& target, const std::string& carrierAbbr) {
    // With no file at the target there is nothing to list. No path is returned, so the user is not
    // told of a file that has gone.
    if (target.empty() || !fs::exists(target)) return MovedFile{};
    try {
        ensureReportList(dataFolder());
        db::Database data(dataFolder());
        // The row names the file by its full path. One already there means the earlier session
        // stopped just before it let go of the entry, and a second row would list the file twice.
        auto rows = data.query("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {target});
        if (rows.next() && rows.integer(0) > 0) return MovedFile{};  // filed whole
    } catch (const std::exception& e) {
        // Not the end of the attempt: makeReportRow goes on to try the list again and shows its
        // error box if that fails as well.
        trace(std::string("The report list could not be read for ") + target + ": " + e.what());
    }
    if (!makeReportRow(dataFolder(), target, carrierAbbr, prompter_)) return MovedFile{std::nullopt, false};
    return MovedFile{target, true};
}

// Moves a received file to the name the user chose for it, never over
// another file, and makes its report row. Until the row is made the file's
// kept entry tells where it went, so that a kill in between loses nothing.
// NotMoved: the name is taken or the move failed, and the file is where it
// was. NoRow: the row could not be made, the file went back (the user is told).
Terminal::ChosenName Terminal::fileAtChosenName(const std::string& received, const std::string& chosen,
                                                const std::string& keptEntry, const std::string& carrierAbbr) {
    if (fs::exists(chosen)) {
        chosenNameWhy_ = "a file of that name already exists";
        return ChosenName::NotMoved;
    }
    // Recorded before the move, because a stop between the two steps would otherwise leave a file
    // at its place with nothing to tell where it went. If the move fails, the ordinary filing that
    // follows records its own target over this one.
    comm_.recordKeptTarget(keptEntry, chosen);
    std::string error;
    if (!fs::moveFile(received, chosen, false, &error)) {
        trace("The received file could not be moved to " + chosen + ": " + error);
        // The name was free at the start of the method, but another program may have taken it
        // since. Looking again gives the user the true reason instead of a bare move error.
        chosenNameWhy_ = fs::exists(chosen) ? "a file of that name already exists" : "it could not be moved there (" + error + ")";
        return ChosenName::NotMoved;
    }
    shareFiledFile(chosen);
    // The report list is made when the data folder has none, as for every
    // other file received.
    if (!makeReportRow(dataFolder(), chosen, carrierAbbr, prompter_)) {
        // A file without its row is lost to the report list: it goes back
        // to where it was kept, and a later filing takes it again.
        std::string back;
        // Moved back without overwriting, like the move out. If this fails too, the file stays
        // under the chosen name and the message says so.
        const bool kept = fs::moveFile(chosen, received, false, &back);
        prompter_.messageBox("The received file could not be added to the report list. " +
                                 (kept ? "It has been kept as " + received +
                                             " and is filed when you next receive files or open the terminal."
                                       : "It was saved as " + chosen + " without a report row."),
                             "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return ChosenName::NoRow;
    }
    return ChosenName::Filed;
}

// A file of a manual Receive File: the one file of a receive the user named
// is put there (never over another file) and gets its report row; any other
// is filed like a scripted download's. Until its row is made the file's kept
// entry tells where it went, so that a kill in between loses nothing.
void Terminal::fileManualDownload(const serial::FinishedTransfer& done) {
    chosenNameWhy_.clear();
    if (!done.localName.empty() && done.localName == manualTarget_) {
        const auto chosen = fileAtChosenName(done.localPath, manualTarget_, done.keptEntry, shared_.TermCarrierAbbr);
        if (chosen == ChosenName::Filed) {
            manualFiled_.push_back(manualTarget_);
            filedThisTransfer.push_back(manualTarget_);
        }
        // Filed and NoRow both end here, since the user has been told or the path is in the list.
        // After NotMoved the file still lies where it was received and goes on to the receive
        // folder, with chosenNameWhy_ explaining why.
        if (chosen != ChosenName::NotMoved) return;
    }
    auto settings = transmissionSettings();
    FilingContext context{dataFolder(), settings, shared_.TermCarrierAbbr, prompter_, kFilingTitle};
    context.beforeMove = [&](const std::string& target) { comm_.recordKeptTarget(done.keptEntry, target); };
    // The file lies at its place without a row, so its kept entry is held on to; fileKeptFiles
    // makes the row from it at a later start.
    context.unlisted = [&] { comm_.holdKept(done.keptEntry); };
    if (auto filed = fileReceivedFile(context, done.localPath, done.remoteName, common::DateTime::now())) {
        // The user learns why the file is not where they chose.
        manualFiled_.push_back(chosenNameWhy_.empty() ? *filed
                                                      : *filed + " (the name you chose, " + manualTarget_ +
                                                            ", could not be used: " + chosenNameWhy_ + ")");
        filedThisTransfer.push_back(*filed);
    }
    chosenNameWhy_.clear();
}

// Called when a file's transfer has ended, while the method that started the transfer is still
// waiting. An upload settles the out-box marks and a download is filed, so both are done by the
// time that wait returns.
void Terminal::finishFile(const serial::FinishedTransfer& done) {
    trace("comm_FinishFile");
    trace(std::string("blnUploadFlag=") + (blnUploadFlag ? "True" : "False"));
    trace("gloTermSendFile=" + shared_.gloTermSendFile);
    trace(std::string("globlnStatusAvailable=") + (shared_.globlnStatusAvailable ? "True" : "False"));
    if (ManualDownload) {
        // A download that did not arrive whole is not filed; receiveFile tells the user about it
        // from the transfer error.
        if (!done.upload && done.completed) fileManualDownload(done);
        return;
    }
    // What happens is decided by the transfer itself: a completed upload of
    // the session's claim file is stamped, a received file is filed, and
    // anything else (a cancelled or other upload) is only traced.
    if (done.upload) {
        // The same two conditions as in startUpload: without an out-box no mark was written there,
        // and there is none to settle here.
        const bool marked = shared_.globlnStatusAvailable && fs::findCaseBlind(dataFolder(), "STATUS.dbf");
        if (!done.completed || done.localPath != shared_.gloTermSendFile) {
            trace((done.skipped           ? "Skipped by the carrier, not stamped: "
                   : done.mayHaveBeenSent ? "Its end went out unacknowledged, not stamped: "
                                          : "Not stamped: ") +
                  done.localPath);
            // The file did not go, or may have: the send is no longer under
            // way, and one the carrier may have stays in doubt.
            if (marked) {
                db::Database data(dataFolder());
                // The doubt is written down before the under-way mark is removed. If it cannot be
                // written, the mark stays, so there is no moment at which a file the carrier may
                // hold looks like one that was not sent.
                if (done.mayHaveBeenSent && done.localPath == shared_.gloTermSendFile &&
                    !batch::keepSendInDoubt(data, done.localPath, shared_.TermCarrierAbbr, common::DateTime::now())) {
                    trace("The doubt could not be written down: the send's mark stays");
                    return;
                }
                batch::endSendUnderWay(data);
            }
            return;
        }
        if (!marked) return;
        db::Database data(dataFolder());
        try {
            stampSentFile(data, done.localPath, shared_.TermCarrierAbbr, common::DateTime::now());
        } catch (const SentMarksLeft& e) {
            // Not every sent mark could be made, although the carrier has the file. The user is
            // told here, because the sending command reports only how the transfer went.
            trace(e.what());
            prompter_.messageBox(e.what(), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        }
        if (done.sessionEndFailed) {
            // The carrier has the whole file; what failed came after it.
            const std::string text = "The carrier's system received the whole claim file " + done.localPath +
                                     " and acknowledged it, so it is marked as sent; do not send it again. The "
                                     "transfer session failed after that: " + comm_.SessionEndError();
            trace(text);
            prompter_.messageBox(text, "File Sent", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        }
        return;
    }
    if (!done.completed) return;
    auto settings = transmissionSettings();
    FilingContext context{dataFolder(), settings, shared_.TermCarrierAbbr, prompter_, kFilingTitle};
    context.beforeMove = [&](const std::string& target) { comm_.recordKeptTarget(done.keptEntry, target); };
    context.unlisted = [&] { comm_.holdKept(done.keptEntry); };
    if (auto filed = fileReceivedFile(context, done.localPath, done.remoteName, common::DateTime::now())) {
        // Now names the place where the file was filed, which may differ from the name it arrived
        // under. After several files it holds the last one; filedThisTransfer has the full list.
        shared_.gloTermReceiveFile = *filed;
        filedThisTransfer.push_back(*filed);
    }
}

}  // namespace qm::transmission
