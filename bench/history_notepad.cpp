// The claim history list and the notepad's Replace All at size.
//
//   HistoryFill     : filling the list from a HISTORY table of 100,000 rows,
//                     TMPHXRPT written beside it (target: 50,000 rows/s or
//                     more; counter rows_per_s).
//   HistoryContains : a "contains" lookup on the last name over those rows
//                     (target: under 0.5 s).
//   ReplaceAll      : 100,000 occurrences in a 5 MB text (target: under 1 s;
//                     run at 1 and 5 MB to see it grow with the text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/tables/history_tables.h"
#include "history/history_list.h"
#include "notepad/notepad_text.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace {

namespace stdfs = std::filesystem;
using qm::dbf::Value;

const stdfs::path& historyFolder() {
    static qm::bench::TempFolder folder("qmbench-history");
    static bool made = false;
    if (!made) {
        const auto file = qm::common::tables::CreateHistoryTable(folder.path);
        auto table = qm::dbf::Table::open(file);
        const auto fields = table.fields();
        qm::dbf::Table::Appender app(table, 4 << 20);
        const char* const names[] = {"SMITH", "JONES", "BROWN", "GARCIA", "MILLER"};
        for (int i = 0; i < 100000; ++i) {
            std::vector<Value> row(fields.size());
            char chart[16], dos[16];
            std::snprintf(chart, sizeof chart, "C%06d", i);
            std::snprintf(dos, sizeof dos, "2009%02d%02d", 1 + i % 12, 1 + i % 28);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                const std::string& n = fields[f].name;
                if (n == "CHARTNO") row[f] = std::string(chart);
                else if (n == "LNAME") row[f] = std::string(names[i % 5]);
                else if (n == "FNAME") row[f] = std::string("PAT");
                else if (n == "DOS1" || n == "DATE_CREA" || n == "DATE_SENT") row[f] = std::string(dos);
                else if (n == "PROCMOD") row[f] = std::string("99213");
                else if (n == "CHARGE") row[f] = 40.0 + i % 100;
                else if (n == "DXCODE1") row[f] = std::string("25000");
                else if (n == "PROVIDER") row[f] = std::string("WELBY MARCUS");
                else if (n == "CARRIER") row[f] = std::string("MEDICARE");
                else if (n == "ELEXFXD") row[f] = std::string("MC0930.X12");
            }
            app.append(row);
        }
        app.flush();
        made = true;
    }
    return folder.path;
}

void BM_HistoryFill(benchmark::State& state) {
    const auto& folder = historyFolder();
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<qm::history::HistoryRow> list;
        qm::history::fillHistoryList(folder, nullptr, true, list);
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
        qm::history::fillHistoryList(folder, &condition, true, list);
        rows = list.size();
    }
    state.counters["matches"] = double(rows);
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
BENCHMARK(BM_ReplaceAll)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
