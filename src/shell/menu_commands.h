// The main window's menus: every command with its menu, caption and
// shortcut, and whether the window it opens is part of the program yet.
// frmMain builds its menus from this table, and it is the one place that
// says which commands can be offered: an unavailable command stays hidden,
// whatever a setting asks.
#pragma once

#include <span>
#include <string_view>

namespace qm::shell {

struct MenuDef {
    std::string_view objectName;  // mnuProcess
    std::string_view caption;     // "&Process"
};

struct MenuCommand {
    std::string_view menu;        // the object name of its menu
    std::string_view objectName;  // mnuNewFile
    std::string_view caption;     // "&New File"
    std::string_view shortcut;    // "Ctrl+H", "F11"; "" for none
    bool available;               // the command's window is part of the program
    bool shownBySetting;          // hidden until the start-up shows it by a setting or a file
    bool separatorBefore;
};

// The menu bar, left to right.
std::span<const MenuDef> mainMenus();
// Every command, in menu order.
std::span<const MenuCommand> menuCommands();

// nullptr when there is no command of that name.
const MenuCommand* findMenuCommand(std::string_view objectName);
// False for an unknown name.
bool commandAvailable(std::string_view objectName);

// Whether a window that the start-up hands over to (frmStatus,
// frmCheckingProgress, frmNotepadEx, frmFileAssociationAsk, frmNewInstall,
// frmMigrationWizard ...) is part of the program yet.
bool windowAvailable(std::string_view formName);

// The New File command's caption in AltaPoint mode.
inline constexpr std::string_view kGetClaimsCaption = "&Get Claims";

}  // namespace qm::shell
