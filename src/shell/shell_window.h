// The main window as the start-up sees it: the few things the start-up asks
// of the window (captions, menu items, the windows it opens, the questions it
// asks in windows of their own). frmMain implements it over Qt; the tests
// implement it with a recording fake. Message boxes go through
// dlg::Prompter, not through this port.
//
// Calls that open a modal window return when that window has closed, with
// its answer as the return value.
#pragma once

#include <optional>
#include <string>

namespace qm::shell {

// A row of the REM table, as the reminder box shows it.
struct Reminder {
    std::string date;        // REM_DATE, "YYYY-MM-DD"
    std::string message;     // REM_MSG, the box's text
    std::string choice;      // REM_CHOICE, the caption of the row's own action ("" = none)
    std::string windowName;  // REM_DO, the window that action opens ("frmMigrationWizard")
};

enum class ReminderAction {
    Close,       // closed without an action: the row comes back at the next start
    TakeAction,  // the row's own action: open the window REM_DO names
    Delete,      // remove the row
    Postpone,    // move REM_DATE to postponeTo
};

struct ReminderReply {
    ReminderAction action = ReminderAction::Close;
    std::string postponeTo;  // "YYYY-MM-DD", for Postpone
};

class ShellWindow {
public:
    virtual ~ShellWindow() = default;

    virtual void setCaption(const std::string& caption) = 0;
    // Shows or hides a menu item by its object name (mnuTovrel). An item whose
    // window is not part of the program stays hidden whatever is asked.
    virtual void setMenuVisible(const std::string& objectName, bool visible) = 0;
    virtual void setMenuCaption(const std::string& objectName, const std::string& caption) = 0;

    // The splash window; it closes by itself.
    virtual void showSplash() = 0;

    // Asks the user for the data folder; nullopt when cancelled.
    virtual std::optional<std::string> askDataFolder() = 0;

    // The setup wizard (frmNewInstall), modal.
    virtual void runSetupWizard() = 0;

    // The reminder box, modal.
    virtual ReminderReply showReminder(const Reminder& reminder) = 0;
    // Shows the window a reminder row names (REM_DO), modeless.
    virtual void openWindow(const std::string& windowName) = 0;

    // The unsent-files prompt, modal: true when the user chose Transmit.
    virtual bool askTransmitUnsentFiles() = 0;
    // Shows the out-box (frmStatus) and starts its slide into view.
    virtual void showOutBox() = 0;

    // Loads the progress window (frmCheckingProgress), which runs the batch
    // on ClaimFileQueue.
    virtual void startBatchRun() = 0;
    // Shows the notepad window (frmNotepadEx) on NotepadFile.
    virtual void openNotepad() = 0;
    // The file-association question (frmFileAssociationAsk), modal, about a
    // file with this extension: "1" process, "2" edit, "0" nothing,
    // "4" cancel, the extension itself when the window was closed.
    virtual std::string askFileAssociation(const std::string& extension) = 0;

    // The New File command (Get Claims in AltaPoint mode).
    virtual void runNewFileCommand() = 0;

    // Ends the program.
    virtual void quit() = 0;
};

}  // namespace qm::shell
