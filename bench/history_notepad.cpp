// The claim history list and the notepad's Replace All at size.
//
//   HistoryFill     : reading and sorting the list's rows from a HISTORY
//                     table of 100,000 rows (target: 50,000 rows/s or more;
//                     counter rows_per_s).
//   HistoryContains : a "contains" lookup on the last name over those rows
//                     (target: under 0.5 s).
//   HistoryWindow   : the history window opened over 200,000 rows until they
//                     are all shown, header clicks on the full list (Last
//                     Name, again to flip it, Carrier), then a "Last Name
//                     contains" lookup and a header click; the longest the
//                     event loop went without running is the counter
//                     max_stall_ms (target: under 1,000 ms for each, and for
//                     a click on the full list full_click_stall_ms under
//                     300 ms; show_ms is the time to the rows). The rows
//                     carry names as a practice has them, sharing long
//                     beginnings.
//   ReplaceAll      : 100,000 occurrences in a 5 MB text (target: under 1 s;
//                     run at 1 and 5 MB to see it grow with the text).
#include <benchmark/benchmark.h>

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tables/history_tables.h"
#include "history/history_list.h"
#include "history/ui/frmHx.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "notepad/notepad_text.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace {

namespace stdfs = std::filesystem;
using qm::dbf::Value;

// Names as a practice has them: many distinct ones sharing long
// beginnings, so sort keys of the first eight bytes tie and whole texts are
// compared ("WILLIAMS", "WILLIAMSON", "WILLIAMS-JONES"; "MEDICARE A",
// "MEDICARE B"), with the few carriers and providers a practice bills.
struct PracticeNames {
    std::vector<std::string> last, first, carriers, providers;
    PracticeNames() {
        const char* const bases[] = {"WILLIAMS", "JOHNSTON", "ANDERSON", "THOMPSON", "MARTINEZ", "RODRIGUEZ",
                                     "HERNANDEZ", "GONZALEZ", "CHRISTENSEN", "MCDONALD", "SMITH", "PETERSON"};
        const char* const endings[] = {"", "ON", "EN", "-JONES", "-GARCIA", "-SMITH"};
        const char* const titles[] = {"", " JR", " SR", " II", " III", " IV", " MD", "E", "S", "-LEE"};
        for (const char* base : bases)
            for (const char* ending : endings)
                for (const char* title : titles) {
                    const std::string name = std::string(base) + ending + title;
                    if (name.size() <= 20) last.push_back(name);  // LNAME's width
                }
        first = {"CHRISTOPHER", "CHRISTINA", "CHRISTIAN", "CHRISTINE", "ALEXANDER", "ALEXANDRA",
                 "ALEXANDRIA", "JONATHAN", "JONATHON", "ELIZABETH", "ELIZABETHA", "MARGARET"};
        carriers = {"MEDICARE A", "MEDICARE B", "MEDICARE DME", "MEDICARE RR", "MEDICAID TX", "MEDICAID OK",
                    "BLUE CROSS TX", "BLUE CROSS OK", "BLUE SHIELD CA", "UNITEDHEALTH 1", "UNITEDHEALTH 2"};
        providers = {"WELBY MARCUS MD", "WELBY MARCIA DO", "WELBY MARCUS JR MD", "KILDARE JAMES MD",
                     "KILDARE JANET MD"};
    }
};

const stdfs::path& historyFolder(int count = 100000) {
    static std::map<int, std::unique_ptr<qm::bench::TempFolder>> folders;
    static const PracticeNames names;
    auto& slot = folders[count];
    if (!slot) {
        slot = std::make_unique<qm::bench::TempFolder>("qmbench-history");
        const auto file = qm::common::tables::CreateHistoryTable(slot->path);
        auto table = qm::dbf::Table::open(file);
        const auto fields = table.fields();
        qm::dbf::Table::Appender app(table, 4 << 20);
        // A fixed spread, the same on every run.
        std::uint64_t seed = 0x9E3779B97F4A7C15ull;
        const auto pick = [&seed](const std::vector<std::string>& list) -> const std::string& {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return list[seed % list.size()];
        };
        for (int i = 0; i < count; ++i) {
            std::vector<Value> row(fields.size());
            char chart[16], dos[16];
            std::snprintf(chart, sizeof chart, "C%06d", i);
            std::snprintf(dos, sizeof dos, "2009%02d%02d", 1 + i % 12, 1 + i % 28);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                const std::string& n = fields[f].name;
                if (n == "CHARTNO") row[f] = std::string(chart);
                else if (n == "LNAME") row[f] = pick(names.last);
                else if (n == "FNAME") row[f] = pick(names.first);
                else if (n == "DOS1" || n == "DATE_CREA" || n == "DATE_SENT") row[f] = std::string(dos);
                else if (n == "PROCMOD") row[f] = std::string("99213");
                else if (n == "CHARGE") row[f] = 40.0 + i % 100;
                else if (n == "DXCODE1") row[f] = std::string("25000");
                else if (n == "PROVIDER") row[f] = pick(names.providers);
                else if (n == "CARRIER") row[f] = pick(names.carriers);
                else if (n == "ELEXFXD") row[f] = std::string("MC0930.X12");
            }
            app.append(row);
        }
        app.flush();
    }
    return slot->path;
}

void BM_HistoryFill(benchmark::State& state) {
    const auto& folder = historyFolder();
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<qm::history::HistoryRow> list;
        qm::history::fillHistoryList(folder, nullptr, list);
        qm::history::sortHistoryRows(list, {0, false, true});
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HistoryContains(benchmark::State& state) {
    const auto& folder = historyFolder();
    qm::history::HistoryFilter filter;
    filter.kind = qm::history::FilterKind::Contains;
    filter.containsField = "Last Name";
    filter.containsValue = "mit";
    const auto condition = std::get<qm::history::HistoryCondition>(qm::history::buildCondition(filter));
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<qm::history::HistoryRow> list;
        qm::history::fillHistoryList(folder, &condition, list);
        rows = list.size();
    }
    state.counters["matches"] = double(rows);
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_history_notepad";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done`, and gives the longest time it went
// without running a 1 ms timer's tick.
double maxStallMs(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    }
    return double(worst);
}

void BM_HistoryWindow(benchmark::State& state) {
    application();
    const auto& folder = historyFolder(200000);
    qm::common::SharedValues shared;
    shared.DataFolder = folder.string();
    qm::bench::TempFolder registry("qmbench-history-registry");
    qm::reg::Store settings(registry.path / "registry");
    qm::dlg::ScriptedPrompter prompter;
    qm::dlg::ScriptedFileChooser files;
    qm::dlg::RecordingHelp help;
    double openStall = 0, lookupStall = 0, clickStall = 0, fullClickStall = 0, showMs = 0;
    // A header click run from the event loop; the longest stall while it runs.
    const auto clickStallOf = [](qm::history::frmHx* form, int column) {
        bool clicked = false;
        QTimer::singleShot(0, form, [&] {
            form->lstHx_ColumnClick(column);
            clicked = true;
        });
        return maxStallMs([&] { return clicked; });
    };
    for (auto _ : state) {
        QMdiArea area;
        area.resize(1200, 900);
        area.show();
        QElapsedTimer shown;
        shown.start();
        auto* form = qm::history::frmHx::open(
            &area, qm::history::HistoryServices{shared, settings, prompter, &files, nullptr, nullptr, &help});
        openStall = maxStallMs([&] { return form->model().rowCount() == 200000 && !form->filling(); });
        showMs = double(shown.elapsed());
        // Last Name, twice (the second flips it), and Carrier.
        fullClickStall = std::max({clickStallOf(form, 1), clickStallOf(form, 1), clickStallOf(form, 13)});

        form->findChild<QRadioButton*>("optContainsLookup")->setChecked(true);
        form->findChild<QComboBox*>("cboContainsField")->setEditText("Last Name");
        form->findChild<QLineEdit*>("txtContainsValue")->setText("mit");
        form->findChild<QPushButton*>("cmdLookup")->click();
        lookupStall = maxStallMs([&] { return !form->filling(); });

        clickStall = clickStallOf(form, 1);
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["max_stall_ms"] = std::max({openStall, lookupStall, clickStall, fullClickStall});
    state.counters["full_click_stall_ms"] = fullClickStall;
    state.counters["open_stall_ms"] = openStall;
    state.counters["lookup_stall_ms"] = lookupStall;
    state.counters["click_stall_ms"] = clickStall;
    state.counters["show_ms"] = showMs;
}

void BM_ReplaceAll(benchmark::State& state) {
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    std::string text;
    text.reserve(megabytes << 20);
    const std::size_t occurrences = 20000 * megabytes;
    const std::size_t gap = (megabytes << 20) / occurrences - 3;
    for (std::size_t i = 0; i < occurrences; ++i) {
        text.append(gap, 'x');
        text.append("NM1");
    }
    std::int64_t count = 0;
    for (auto _ : state) {
        const auto r = qm::notepad::replaceAll(text, "NM1", "NM1~\r\n", {});
        count = r.count;
        benchmark::DoNotOptimize(r.text.data());
    }
    state.counters["replaced"] = double(count);
}

}  // namespace

BENCHMARK(BM_HistoryFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryWindow)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ReplaceAll)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
