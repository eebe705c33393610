// The notepad window with long lines, offscreen.
//
//   LoadOneLineClaim/<MB>   : opening a claim file written as one line, until
//                             the decision after opening has run and the
//                             editor has painted (target: bytes_per_second
//                             about the same at 1, 4 and 10 MB, so the time
//                             grows in step with the size).
//   TypeInOneLineClaim/<MB> : one character typed into that file and painted
//                             again (target: under 50 ms, the same at 1 and
//                             10 MB).
//   WrapLineWithoutBlanks/<KB> : word wrap switched on for one line with no
//                             blank in it, laid out and painted (target:
//                             bytes_per_second about the same at 256 KB,
//                             512 KB and 1 MB).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <map>
#include <string>

#include "common/shared_values.h"
#include "notepad/ui/frmNotepadEx.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/temp_folder.h"

namespace {

using qm::notepad::frmNotepadEx;
using qm::notepad::NotepadServices;

// A professional claim file of about `bytes` bytes, all on one line.
std::string oneLineClaim(std::size_t bytes) {
    std::string s =
        "ISA*00*          *00*          *ZZ*SUBMITTER      *ZZ*RECEIVER       *091005*1200*U*00401*000000001*0*P*:~"
        "GS*HC*SUB*REC*20091005*1200*1*X*004010X098A1~ST*837*0001~";
    int n = 0;
    while (s.size() < bytes) {
        s += "CLM*PAT" + std::to_string(n++) + "*125.00***11::1*Y*A*Y*Y*C~";
        s += "NM1*QC*1*DOE*JANE****MI*123456789~SV1*HC:99213*125*UN*1***1~DTP*472*D8*20091001~";
    }
    return s + "SE*1*0001~GE*1*1~IEA*1*000000001~";
}

struct Window {
    explicit Window(const std::string& file) {
        shared.DataFolder = folder.path.string();
        shared.NotepadFile = file;
        window = new frmNotepadEx(NotepadServices{shared, prompter});
        window->show();
        while (!window->openingDecided()) QApplication::processEvents();
        window->editor()->viewport()->repaint();
    }
    ~Window() {
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }
    qm::bench::TempFolder folder{"qmbench-notepad"};
    qm::common::SharedValues shared;
    qm::dlg::ScriptedPrompter prompter;
    frmNotepadEx* window = nullptr;
};

const std::string& claimFile(std::size_t megabytes) {
    static qm::bench::TempFolder folder("qmbench-claims");
    static std::map<std::size_t, std::string> files;
    auto& file = files[megabytes];
    if (file.empty()) {
        file = (folder.path / ("claim" + std::to_string(megabytes) + ".837")).string();
        qm::fs::writeFile(file, oneLineClaim(megabytes << 20));
    }
    return file;
}

void LoadOneLineClaim(benchmark::State& state) {
    const std::string& file = claimFile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Window w(file);
        benchmark::DoNotOptimize(w.window);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (state.range(0) << 20));
}
BENCHMARK(LoadOneLineClaim)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

void TypeInOneLineClaim(benchmark::State& state) {
    Window w(claimFile(static_cast<std::size_t>(state.range(0))));
    QPlainTextEdit* editor = w.window->editor();
    QTextCursor c = editor->textCursor();
    c.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(c);
    for (auto _ : state) {
        editor->textCursor().insertText(QStringLiteral("x"));
        editor->viewport()->repaint();
    }
}
BENCHMARK(TypeInOneLineClaim)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

void WrapLineWithoutBlanks(benchmark::State& state) {
    Window w("");
    w.window->setText(std::string(static_cast<std::size_t>(state.range(0)) << 10, 'x'));
    for (auto _ : state) {
        w.window->mnuWordWrap_Click();  // on
        w.window->editor()->viewport()->repaint();
        state.PauseTiming();
        w.window->mnuWordWrap_Click();  // off again
        w.window->editor()->viewport()->repaint();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (state.range(0) << 10));
}
BENCHMARK(WrapLineWithoutBlanks)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
