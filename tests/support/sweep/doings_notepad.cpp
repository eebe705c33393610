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
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The text the road saves, as typed (UTF-8).
constexpr const char* kTyped = "CL\xC3\x8DNICA SAN JOS\xC3\x89\nPAID \xE2\x80\x94 SEE \xC5\x81\xC3\x93" "D\xC5\xB9\n";

// The application, offscreen, made once and left to the end of the process
// (its windows are gone by then). Its runtime folder lies beside the
// program's outcome, outside the data folder and the user's home.
QApplication& application() {
    static int argc = 1;
    static char name[] = "qm_sweep_program";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);
        if (const char* outcome = std::getenv("QM_SWEEP_OUTCOME"); outcome && *outcome) {
            const stdfs::path runtime =
                stdfs::path(outcome).parent_path() / ("runtime-" + std::to_string(::getpid()));
            std::error_code ec;
            stdfs::create_directories(runtime, ec);
            stdfs::permissions(runtime, stdfs::perms::owner_all, ec);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

const sweep_program::AddDoing notepadSave{"notepad-save", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    dbf::detail::setLockStallLimit(std::chrono::seconds(2));  // as the answers' roads wait
    QApplication& app = application();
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
