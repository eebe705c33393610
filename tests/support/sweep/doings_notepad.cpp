// The notepad's doing for the sweeps' program: its window, offscreen, on the
// data folder's Reports/notes.txt (a Windows-1252 file), its whole text
// replaced by the road's new text (typed as UTF-8, with letters the file's
// character set holds and one it holds only as its plain letters) and saved
// with Save, every box answered as a careful user does:
//   notepad-save
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "notepad/response_translators.h"
#include "platform/dbf/file_io.h"
#include "notepad/ui/frmNotepadEx.h"
#include "support/sweep/offscreen_application.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The text the road saves, as typed (UTF-8).
constexpr const char* kTyped = "CL\xC3\x8DNICA SAN JOS\xC3\x89\nPAID \xE2\x80\x94 SEE \xC5\x81\xC3\x93" "D\xC5\xB9\n";

const sweep_program::AddDoing notepadSave{"notepad-save", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    dbf::detail::setLockStallLimit(std::chrono::seconds(2));  // as the answers' roads wait
    QApplication& app = sweep_program::offscreenApplication();
    c.shared.NotepadFile = (stdfs::path(c.shared.DataFolder) / "Reports" / "notes.txt").string();
    notepad::ResponseTranslators translators(c.shared, c.user);
    dlg::ScriptedFileChooser files;
    QPointer<notepad::frmNotepadEx> window =
        new notepad::frmNotepadEx(notepad::NotepadServices{c.shared, c.user, &files, &translators});
    window->show();
    while (window && !window->openingDecided()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!window) {
        tell("end", "notepad-save the window closed");
        return;
    }
    QTextCursor all(window->editor()->document());
    all.select(QTextCursor::Document);
    all.insertText(QString::fromUtf8(kTyped));
    window->mnuSave_Click();
    const bool saved = !window->windowTitle().endsWith(" *");
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window.data();
    tell("end", std::string("notepad-save ") + (saved ? "saved" : "not saved"));
}};

}  // namespace
