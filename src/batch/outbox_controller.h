// The out-box window's behaviour (frmStatus) as plain logic: the list and
// its STATUS storage, clicks that mark rows "SELECTED" or open a file in the
// viewer, the header sort, Transmit Selected / Transmit All / Discard
// Selected, and the automatic-transmission countdown. The window draws the
// list and the labels from this object and runs its timers; everything it
// decides is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/outbox.h"
#include "batch/outbox_ports.h"
#include "batch/pick_sort.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::batch {

// ---- transmission methods ----

enum class TransmitMethod {
    Terminal,   // frmTerm: anything but the two below, also empty
    Web,        // frmWebFloat: "WEB" in any letter case
    SecureFtp,  // the companion program BRSFT.exe: exactly kSecureFtpMethod
};
inline constexpr std::string_view kSecureFtpMethod = "Brellin Secure FTP";
inline constexpr std::string_view kCompanionProgram = "BRSFT.exe";

// The method of a carrier by its MODEM_NAME.
TransmitMethod TransmitMethodFor(std::string_view modemName);

// The arguments BRSFT.exe takes, in this order: the carrier's BBSPHONE, "U",
// the file to send, BBSUSERID and BBSUSERPW. Each is one argument whatever
// blanks it holds. The program expects its login on the command line; while
// it runs, other users of the machine can read that command line.
std::vector<std::string> CompanionArguments(const std::string& phone, const std::string& file, const std::string& user,
                                            const std::string& password);

// ---- texts ----

inline constexpr std::string_view kNothingToTransmitText =
    "In order to use the transmit selected feature, you must have selected a file to transmit. In order to "
    "select a file, simply click on the name of the file you wish to transmit so that under the status of that "
    "file, it says 'SELECTED'. You may also choose the 'Transmit All' button to select all files to be "
    "transmitted.";
inline constexpr std::string_view kDiscardTitle = "Are you sure you do not wish to ever send these files?";
inline constexpr std::string_view kDiscardQuestion =
    "Discarding files will mark these files as discarded. While this does not actually delete the files from "
    "your hard disk, it does keep them from ever showing up again on your list of files that need to be sent. "
    "Are you sure you want to mark these files as discarded files?";
inline constexpr std::string_view kNothingToDiscardText =
    "This feature will only discard the files that you MARK as 'SELECTED' from the statusbox. To choose a file "
    "to discard, simply click the file in the list box so that the status says 'SELECTED'";
inline constexpr std::string_view kAutoXmitCaption = "Transmission will begin automatically in        seconds";
inline constexpr std::string_view kTimerStoppedCaption = "Timer Stopped by User";

// The registry value under Transmission that starts the countdown (1).
inline constexpr std::string_view kAutoXmitValue = "AutoXmit";
inline constexpr std::int16_t kCountdownSeconds = 15;

// What the window keeps from one opening to the next.
struct OutBoxMemory {
    SortMemory sort;          // PrevSortKey of the out-box list
    bool altKeyDown = false;  // AltKeyDown: Alt is held down over the list
};

// The countdown labels as the window shows them.
struct CountdownLabels {
    std::string autoXmitCaption{kAutoXmitCaption};  // lblAutoXmit
    std::string seconds = "15";                     // lblSeconds
    bool autoXmitVisible = true;
    bool secondsVisible = true;
    bool stopVisible = true;  // lblStopAutoTransmit
};

class OutBoxController {
public:
    OutBoxController(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter, OutBoxPort& port,
                     OutBoxMemory& memory);

    intake::OutboxList& list() { return list_; }
    const intake::OutboxList& list() const { return list_; }
    const ListSort& sort() const { return sort_; }

    // Called whenever this object changed the list, so the window repaints.
    void setListChanged(std::function<void()> listChanged) { listChanged_ = std::move(listChanged); }

    // Form_Load: the pending STATUS rows listed, SecondsLeft 15.
    void load();
    // Form_Unload: both timers off (the countdown here), the list stored.
    void unload();

    // OutBoxFillList / OutBoxSaveList on this list and the data folder.
    void fillList();
    void saveList();
    // Puts the rows back in sort order after a writer changed them.
    void resort();

    // lsvReadyFiles_Click with the indexes of the selected rows: with Alt
    // held, opens each row's file in the viewer; otherwise toggles the
    // rows between "SELECTED" and "Ready to Send!". Stops the countdown.
    void click(const std::vector<std::size_t>& selectedRows);
    // lsvReadyFiles_KeyDown (altOnly: the shift state is exactly Alt) and _KeyUp.
    void keyDown(bool altOnly);
    void keyUp();
    bool altKeyDown() const { return memory_.altKeyDown; }
    // lsvReadyFiles_ColumnClick, `column` counted from 0 ("Batch").
    void columnClick(int column);

    // cmdNext_Click and cmdXmitAll_Click. True when the out-box is to close
    // (it stores its list when it closes).
    bool transmitSelected();
    bool transmitAll();
    // cmdDiscard_Click.
    void discardSelected();
    // The step Close, the buttons, a background click and a list click
    // share: only while the countdown runs, stop it and say so.
    void stopCountdown();

    // The slide has arrived: with AutoXmit 1 under Transmission a fresh
    // 15-second countdown starts (true); otherwise the labels hide.
    bool settle();
    // One tick of tmrCountdown. At 0 the countdown ends and Transmit All
    // runs (not on an empty list).
    struct Tick {
        bool reachedZero = false;
        bool close = false;  // Transmit All ran and the out-box is to close
    };
    Tick countdownTick();
    bool countdownRunning() const { return countdownRunning_; }
    std::int16_t secondsLeft() const { return secondsLeft_; }
    const CountdownLabels& labels() const { return labels_; }

private:
    void changed();
    // False when a file about to be sent holds claims another run has sent
    // since, and the user chose not to send it.
    bool noClaimSentElsewhere();
    void showSendsInDoubt();
    bool askAboutSendsInDoubt();

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    OutBoxPort& port_;
    OutBoxMemory& memory_;
    intake::OutboxList list_;
    ListSort sort_;
    std::function<void()> listChanged_;
    bool countdownRunning_ = false;
    std::int16_t secondsLeft_ = kCountdownSeconds;
    CountdownLabels labels_;
};

}  // namespace qm::batch
