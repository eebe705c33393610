#include "shell/menu_commands.h"

#include <array>

namespace qm::shell {

namespace {

constexpr std::array kMenus = {
    MenuDef{"mnuProcess", "&Process"},  MenuDef{"mnuHistory", "H&istory"},
    MenuDef{"mnuReportsMenu", "&Reports"}, MenuDef{"mnuSetup", "&Setup"},
    MenuDef{"mnuTools", "&Tools"},      MenuDef{"mnuHelp", "&Help"},
};

// available: the window behind the command exists in this program. The
// routing windows come with their own parts
// of the program; their commands stay hidden until then.
constexpr std::array kCommands = {
    // menu, object name, caption, shortcut, available, shownBySetting, separatorBefore
    MenuCommand{"mnuProcess", "mnuNewFile", "&New File", "", true, false, false},
    MenuCommand{"mnuProcess", "mnuLastFile", "&Last File", "", true, false, false},
    MenuCommand{"mnuProcess", "mnuPendingClaims", "Pending &Claims", "", true, false, false},
    MenuCommand{"mnuProcess", "mnuPreviousFile", "Prev&ious File", "", true, false, false},
    MenuCommand{"mnuProcess", "mnuTovrel", "&Tovrel", "", true, true, false},
    MenuCommand{"mnuProcess", "mnuExit", "E&xit", "", true, false, true},

    MenuCommand{"mnuHistory", "mnuView", "&View/Search History", "Ctrl+H", true, false, false},
    MenuCommand{"mnuHistory", "mnuPurge", "Pur&ge History", "Ctrl+G", true, false, false},

    MenuCommand{"mnuReportsMenu", "mnuReports", "View &Reports", "F9", true, false, false},
    MenuCommand{"mnuReportsMenu", "mnuQMail", "Report &Mailbox", "", true, true, false},
    MenuCommand{"mnuReportsMenu", "mnuERASearchAssistant", "ERA &Search Assistant", "", true, false, false},
    MenuCommand{"mnuReportsMenu", "mnuEligibility", "&Eligibility", "", true, true, false},

    MenuCommand{"mnuSetup", "mnuOptions", "Program &Options", "", true, false, false},
    MenuCommand{"mnuSetup", "mnuCarrierSetup", "&Carrier Setup Options", "", true, false, false},
    MenuCommand{"mnuSetup", "mnuAddCarriers", "A&dd/Remove Carriers", "", true, false, false},
    MenuCommand{"mnuSetup", "mnuAddCustomCarrier", "Add New C&ustom Carrier", "", true, false, false},
    MenuCommand{"mnuSetup", "mnuRcvIds", "&Receiver IDs", "", true, false, false},

    MenuCommand{"mnuTools", "mnuNotePadEx", "Quillmark &Notepad", "F11", true, false, false},
    MenuCommand{"mnuTools", "mnuSecureFTP", "&Secure FTP", "", true, true, false},

    MenuCommand{"mnuHelp", "mnuRemoteSupport", "&Remote Assistance", "", true, true, false},
    MenuCommand{"mnuHelp", "mnuAbout", "&About Quillmark", "", true, false, true},
};

}  // namespace

std::span<const MenuDef> mainMenus() { return kMenus; }

std::span<const MenuCommand> menuCommands() { return kCommands; }

const MenuCommand* findMenuCommand(std::string_view objectName) {
    for (const MenuCommand& command : kCommands)
        if (command.objectName == objectName)
            return &command;
    return nullptr;
}

bool commandAvailable(std::string_view objectName) {
    const MenuCommand* command = findMenuCommand(objectName);
    return command != nullptr && command->available;
}

bool windowAvailable(std::string_view formName) {
    // The windows of the shell itself (splash, about, reminder, remote
    // support) are opened directly; of the windows the start-up hands over
    // to, only the out-box, the progress window, the notepad and the
    // file-association question are here yet.
    static constexpr std::array<std::string_view, 6> kAvailable{"frmStatus", "frmCheckingProgress", "frmNotepadEx",
                                                                "frmFileAssociationAsk", "frmNewInstall",
                                                                "frmMigrationWizard"};
    for (std::string_view name : kAvailable)
        if (name == formName)
            return true;
    return false;
}

}  // namespace qm::shell
