#include "batch/outbox_controller.h"

#include <optional>
#include <set>

#include "batch/finished_claims.h"
#include "batch/sent_marks.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/process/process.h"

namespace qm::batch {

namespace {

constexpr int kFileNotFound = 53;

struct CarrierMethod {
    TransmitMethod method = TransmitMethod::Terminal;
    std::string phone, user, password;
};

std::optional<CarrierMethod> carrierMethod(const std::string& dataFolder, const std::string& abbr) {
    db::Database dataDb(dataFolder);
    auto rows =
        dataDb.query("SELECT MODEM_NAME, BBSPHONE, BBSUSERID, BBSUSERPW FROM CARRIER WHERE CAR_ABBR = ?", {abbr});
    if (!rows.next()) return std::nullopt;
    CarrierMethod found;
    found.method = TransmitMethodFor(rows.text("MODEM_NAME"));
    if (found.method == TransmitMethod::SecureFtp) {
        found.phone = rows.text("BBSPHONE");
        found.user = rows.text("BBSUSERID");
        found.password = rows.text("BBSUSERPW");
    }
    return found;
}

std::string missingCarrierText(const intake::OutboxRow& row) {
    return "The carrier \"" + row.field(2) + "\" is not set up in Quillmark, so the file " + row.field(4) +
           " cannot be transmitted.";
}

}  // namespace

TransmitMethod TransmitMethodFor(std::string_view modemName) {
    if (ascii::equalsCaseBlind(modemName, "WEB")) return TransmitMethod::Web;
    if (modemName == kSecureFtpMethod) return TransmitMethod::SecureFtp;
    return TransmitMethod::Terminal;
}

std::vector<std::string> CompanionArguments(const std::string& phone, const std::string& file, const std::string& user,
                                            const std::string& password) {
    return {phone, "U", file, user, password};
}

OutBoxController::OutBoxController(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                                   OutBoxPort& port, OutBoxMemory& memory)
    : shared_(shared), settings_(settings), prompter_(prompter), port_(port), memory_(memory) {}

void OutBoxController::changed() {
    if (listChanged_) listChanged_();
}

void OutBoxController::load() {
    fillList();
    secondsLeft_ = kCountdownSeconds;
}

void OutBoxController::unload() {
    countdownRunning_ = false;
    saveList();
}

void OutBoxController::fillList() {
    // Sends whose marks an earlier failure left unmade are marked first, so
    // the list does not offer them again.
    // A send a stopped program had under way may have reached the carrier:
    // the user is told before the list offers the file again.
    std::vector<SendThatMayHaveGone> mayHaveGone;
    try {
        db::Database data(shared_.DataFolder);
        finishSentMarks(data);
        mayHaveGone = sendsThatMayHaveGone(data);
    } catch (const std::exception&) {
        // The data folder cannot be read: the list tells the user below.
    }
    if (!mayHaveGone.empty()) {
        prompter_.messageBox(sendsThatMayHaveGoneText(mayHaveGone), kMayHaveBeenSentTitle, dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
        dismissSendsThatMayHaveGone(mayHaveGone);
    }
    OutBoxFillList(list_, shared_.DataFolder, prompter_);
    showSendsInDoubt();
    resort();
}

// A file in doubt (the carrier may have it) shows so until the user settles
// it; a row settled since shows as ready again.
void OutBoxController::showSendsInDoubt() {
    try {
        db::Database data(shared_.DataFolder);
        for (intake::OutboxRow& row : list_.rows()) {
            if (sendInDoubt(data, row.field(4), row.field(2)))
                row.field(3) = kStatusMayHaveBeenSent;
            else if (row.field(3) == kStatusMayHaveBeenSent)
                row.field(3) = std::string(kStatusReadyToSend);
        }
    } catch (const std::exception&) {
        // The data folder cannot be read: every send of a file still asks.
    }
}

// Every send of a file in doubt asks first: Yes sends it again, No marks it
// as sent (it leaves the list), Cancel keeps it in doubt and not chosen.
// True when the user was asked.
bool OutBoxController::askAboutSendsInDoubt() {
    bool marked = false, asked = false;
    for (intake::OutboxRow& row : list_.rows()) {
        if (row.field(3) != kStatusSelected) continue;
        try {
            db::Database data(shared_.DataFolder);
            if (!sendInDoubt(data, row.field(4), row.field(2))) continue;
            asked = true;
            const dlg::UserReply reply =
                prompter_.messageBox(sendInDoubtQuestion(row.field(4), row.field(2)), kMayHaveBeenSentTitle,
                                     dlg::Buttons::YesNoCancel, dlg::Icon::Exclamation, 3);
            if (reply == dlg::UserReply::Yes) {
                settleSendInDoubt(data, row.field(4), row.field(2));
            } else if (reply == dlg::UserReply::No) {
                stampSentFile(data, row.field(4), row.field(2), common::DateTime::now());
                marked = true;
            } else {
                row.field(3) = kStatusMayHaveBeenSent;
            }
        } catch (const SentMarksLeft& e) {
            prompter_.messageBox(e.what(), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            row.field(3) = kStatusMayHaveBeenSent;
        } catch (const std::exception& e) {
            prompter_.messageBox("Quillmark cannot read whether the claim file " + row.field(4) +
                                     " may have been sent already (" + e.what() + "), so it is not sent now.",
                                 "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            row.field(3) = kStatusMayHaveBeenSent;
        }
    }
    if (marked) {
        // The rows still chosen keep their choice; the ones marked sent leave the list.
        saveList();
        fillList();
    }
    return asked;
}

void OutBoxController::saveList() { OutBoxSaveList(list_, shared_.DataFolder, prompter_); }

void OutBoxController::resort() {
    sortRows(list_.rows(), sort_,
             [](const intake::OutboxRow& row, int column) -> const std::string& { return row.field(column); });
    changed();
}

void OutBoxController::click(const std::vector<std::size_t>& selectedRows) {
    common::ErrorGuard guard(prompter_, "lsvReadyFiles_Click");
    for (std::size_t index : selectedRows) {
        if (guard.aborted() || index >= list_.size()) continue;
        intake::OutboxRow& row = list_.rows()[index];
        guard.step(10, [&] {
            if (memory_.altKeyDown) {
                const ViewerCommand viewer = OutBoxViewFile(settings_, shared_.DataFolder);
                if (viewer.ownNotepad) {
                    port_.openInNotepad(row.field(4));
                } else {
                    const proc::StartResult started = proc::start(viewer.program, {row.field(4)});
                    if (!started.started) throw NumberedError(kFileNotFound, "File not found: " + viewer.program);
                }
            } else {
                if (row.field(3) != kStatusSelected) {
                    row.field(3) = std::string(kStatusSelected);
                } else {
                    // A file in doubt shows so again.
                    bool inDoubt = false;
                    try {
                        inDoubt = sendInDoubt(db::Database(shared_.DataFolder), row.field(4), row.field(2));
                    } catch (const std::exception&) {
                    }
                    row.field(3) = inDoubt ? std::string(kStatusMayHaveBeenSent) : std::string(kStatusReadyToSend);
                }
            }
        });
    }
    stopCountdown();
    resort();
}

void OutBoxController::keyDown(bool altOnly) {
    if (altOnly) memory_.altKeyDown = true;
}

void OutBoxController::keyUp() { memory_.altKeyDown = false; }

void OutBoxController::columnClick(int column) {
    headerClickSort(sort_, memory_.sort, column);
    resort();
}

void OutBoxController::stopCountdown() {
    if (!countdownRunning_) return;
    countdownRunning_ = false;
    labels_.stopVisible = false;
    labels_.autoXmitCaption = std::string(kTimerStoppedCaption);
    labels_.secondsVisible = false;
}

bool OutBoxController::transmitSelected() {
    stopCountdown();
    sort_ = ListSort{2, false, true};
    resort();
    saveList();
    if (!noClaimSentElsewhere()) {
        resort();
        saveList();
        return false;
    }
    const bool askedAboutDoubts = askAboutSendsInDoubt();

    // The walk knows a row by its file (and a row of this run also by its
    // key), so a reload can neither make it skip a row nor hand one over twice.
    std::set<std::string> handedFiles, handedKeys;
    auto handed = [&](const intake::OutboxRow& row) {
        return (!row.field(4).empty() && handedFiles.count(row.field(4))) ||
               (!row.key.empty() && handedKeys.count(row.key));
    };
    // The chosen file is this walk's only: a session opened elsewhere later
    // starts from the carrier's first pending file again.
    struct ForgetFirstFile {
        std::string& file;
        ~ForgetFirstFile() { file.clear(); }
    } forget{shared_.TermFirstFile};
    bool anyMarked = false;
    for (;;) {
        const intake::OutboxRow* next = nullptr;
        for (const intake::OutboxRow& row : list_.rows())
            if (row.field(3) == kStatusSelected && !handed(row)) {
                next = &row;
                break;
            }
        if (!next) break;
        const intake::OutboxRow row = *next;  // the list is reloaded below
        anyMarked = true;
        if (!row.field(4).empty()) handedFiles.insert(row.field(4));
        if (!row.key.empty()) handedKeys.insert(row.key);

        shared_.TermCarrierAbbr = row.field(2);
        shared_.CarrierFileFormat = row.field(12);
        // The terminal and the web window send this row's file first.
        shared_.TermFirstFile = row.field(4);
        std::optional<CarrierMethod> carrier;
        common::ErrorGuard lookup(prompter_, "cmdNext_Click");
        lookup.step(40, [&] { carrier = carrierMethod(shared_.DataFolder, row.field(2)); });
        if (lookup.aborted()) return false;
        if (!carrier) {
            prompter_.messageBox(missingCarrierText(row), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            continue;
        }
        switch (carrier->method) {
            case TransmitMethod::Web:
                port_.showWebUpload();
                fillList();
                break;
            case TransmitMethod::Terminal:
                port_.showTerminal();
                fillList();
                break;
            case TransmitMethod::SecureFtp: {
                common::ErrorGuard start(prompter_, "cmdNext_Click");
                start.step(50, [&] {
                    std::string program = common::EndingSlash(shared_.DataFolder) + std::string(kCompanionProgram);
                    if (auto onDisk = fs::findCaseBlind(shared_.DataFolder, kCompanionProgram))
                        program = onDisk->string();
                    const proc::StartResult started = proc::start(
                        program, CompanionArguments(carrier->phone, row.field(4), carrier->user, carrier->password));
                    if (!started.started) throw NumberedError(kFileNotFound, "File not found: " + program);
                });
                // The pass ends here: later rows stay marked, no report list.
                return !start.aborted();
            }
        }
    }
    if (anyMarked) {
        port_.showReportList();
        return true;
    }
    if (askedAboutDoubts) {
        // The user chose not to send the files in doubt.
        resort();
        saveList();
        return false;
    }
    prompter_.messageBox(std::string(kNothingToTransmitText), "", dlg::Buttons::OKOnly, dlg::Icon::None);
    return false;
}

// A file whose claims another run (another workstation, another data
// folder on the practice) has sent and marked since is flagged before it is
// sent: it goes only at the user's word. A session sends every pending file
// of a carrier, so the files of each chosen carrier are looked at, chosen or
// not. No sends nothing now.
bool OutBoxController::noClaimSentElsewhere() {
    if (!shared_.IsAltaPoint)
        return true;
    std::set<std::string> carriers;
    for (const intake::OutboxRow& row : list_.rows())
        if (row.field(3) == kStatusSelected) carriers.insert(row.field(2));
    for (intake::OutboxRow& row : list_.rows()) {
        if (row.field(3) != kStatusSelected && !carriers.count(row.field(2))) continue;
        const std::vector<std::string> claims = ClaimsMarkedElsewhere(shared_, row.text());
        if (claims.empty()) continue;
        const dlg::UserReply reply = prompter_.messageBox(MarkedElsewhereOutboxText(row.text(), claims),
                                                          "Quillmark", dlg::Buttons::YesNo,
                                                          dlg::Icon::Exclamation, 2);
        if (reply != dlg::UserReply::Yes) {
            for (intake::OutboxRow& chosen : list_.rows())
                if (chosen.field(3) == kStatusSelected) chosen.field(3) = std::string(kStatusReadyToSend);
            return false;
        }
    }
    return true;
}

bool OutBoxController::transmitAll() {
    stopCountdown();
    for (intake::OutboxRow& row : list_.rows()) row.field(3) = std::string(kStatusSelected);
    changed();
    return transmitSelected();
}

void OutBoxController::discardSelected() {
    stopCountdown();
    const dlg::UserReply answer = prompter_.messageBox(std::string(kDiscardQuestion), std::string(kDiscardTitle),
                                                       dlg::Buttons::YesNoCancel, dlg::Icon::None);
    if (answer != dlg::UserReply::Yes) return;
    bool any = false;
    const std::string sent = std::string(kStatusDiscarded) + " " + common::ShortDate(common::DateTime::now());
    for (intake::OutboxRow& row : list_.rows())
        if (row.field(3) == kStatusSelected) {
            row.field(11) = sent;
            row.field(3) = std::string(kStatusDiscarded);
            any = true;
        }
    if (!any) {
        prompter_.messageBox(std::string(kNothingToDiscardText), "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    saveList();
    // A discarded file is never sent: its doubt, if any, goes with it.
    try {
        db::Database data(shared_.DataFolder);
        for (const intake::OutboxRow& row : list_.rows())
            if (row.field(3) == kStatusDiscarded) settleSendInDoubt(data, row.field(4), row.field(2));
    } catch (const std::exception&) {
        // The doubt stays: a send of the file still asks.
    }
    fillList();
}

bool OutBoxController::settle() {
    bool autoXmit = false;
    common::ErrorGuard guard(prompter_, "tmrMoveToCtr_Timer");
    guard.step(10, [&] {
        autoXmit = common::RegistryRoutines::at(settings_, common::kTransmission).getNumber(kAutoXmitValue, 0) == 1;
    });
    labels_ = CountdownLabels{};
    if (autoXmit) {
        secondsLeft_ = kCountdownSeconds;
        labels_.seconds = std::to_string(secondsLeft_);
        countdownRunning_ = true;
    } else {
        labels_.autoXmitVisible = labels_.secondsVisible = labels_.stopVisible = false;
        countdownRunning_ = false;
    }
    return autoXmit;
}

OutBoxController::Tick OutBoxController::countdownTick() {
    Tick tick;
    if (!countdownRunning_) return tick;
    --secondsLeft_;
    labels_.seconds = std::to_string(secondsLeft_);
    if (secondsLeft_ > 0) return tick;
    countdownRunning_ = false;
    tick.reachedZero = true;
    // An out-box emptied while counting has nothing to send.
    if (!list_.empty()) tick.close = transmitAll();
    return tick;
}

}  // namespace qm::batch
