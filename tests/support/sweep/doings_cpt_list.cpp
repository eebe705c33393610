// The CPT/ICD-9 cross-check list's doings for the sweeps' program, on MC's
// table in its carrier folder:
//   cpt-import  the cross-check window, offscreen, as Carrier Setup opens it
//               for MC (the table's pairs listed): the list file of
//               more_roads.h imported, the road's drawn pairs typed into its
//               boxes and added one by one, then "Add CPT Error Checking"
//               (an existing table replaced, the question answered Yes). A
//               window whose list could not be read is closed unused, as
//               a careful user does after its error box.
//   cpt-export  the table's pairs exported to the list file of more_roads.h
// Each tells how it ended with "end".
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "carriers/cpt_icd9.h"
#include "carriers/ui/frmAddCPTCrossChecking.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/ui/cp1252.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/offscreen_application.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The user's answers, counting the boxes shown and the error boxes among them.
struct CountingPrompter : dlg::Prompter {
    explicit CountingPrompter(dlg::Prompter& user) : user(user) {}
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon icon,
                              int defaultButton) override {
        ++boxes;
        if (icon == dlg::Icon::Critical) ++errors;
        return user.messageBox(text, title, buttons, icon, defaultButton);
    }
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText, bool masked) override {
        return user.inputBox(prompt, title, defaultText, masked);
    }
    dlg::Prompter& user;
    int boxes = 0, errors = 0;
};

// Types `bytes` (Windows-1252) into `box` as a user does: the text, then the
// last key let go.
void typeInto(QLineEdit* box, const std::string& bytes) {
    box->setFocus();
    box->setText(ui::fromCp1252(bytes));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
}

const sweep_program::AddDoing cptImport{"cpt-import", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    sweep_program::offscreenApplication();
    c.shared.CurrentCarrierAbbr = "MC";
    c.shared.CurrentCarrierPath = (data / "carriers" / "MC").string();
    CountingPrompter user(c.user);
    dlg::ScriptedFileChooser files;
    files.choose((data / sweep_program::kCptImportList).string());
    dlg::RecordingHelp help;
    QPointer<carriers::ui::frmAddCPTCrossChecking> window =
        new carriers::ui::frmAddCPTCrossChecking(c.shared, "MEDICARE", user, files, help);
    const auto close = [&window] {
        if (window) delete window.data();
    };
    if (user.boxes > 0) {
        close();
        tell("end", "cpt-import not loaded");
        return;
    }
    window->show();
    window->cmdImport_Click();
    auto* cpt = window->findChild<QLineEdit*>("txtCPT");
    auto* icd9 = window->findChild<QLineEdit*>("txtICD9");
    for (const auto& pair : sweep_program::drawnCptPairs()) {
        typeInto(cpt, pair.cpt.bytes);
        typeInto(icd9, pair.icd9.bytes);
        window->cmdAddICD9_Click();
    }
    const int before = user.errors;
    window->cmdAddtoErrorChecking_Click();
    const bool replaced = window && window->result() == QDialog::Accepted;
    const bool told = user.errors > before;
    close();
    tell("end", std::string("cpt-import ") + (replaced ? "Replaced" : told ? "Aborted" : "Declined"));
}};

const sweep_program::AddDoing cptExport{"cpt-export", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    std::string error;
    const bool written = carriers::WriteCptListFile(data / sweep_program::kCptExportList,
                                                    carriers::ReadCptPairs(data / "carriers" / "MC", "MC"), error);
    if (!written) tell("box", "Export | " + error);
    tell("end", std::string("cpt-export ") +
                    (written ? "written " + std::string(sweep_program::kCptExportList) : "not written"));
}};

}  // namespace
