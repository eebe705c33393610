// The routing and cross-check tables at practice sizes: a 20,000-row RCVIDS
// read into the receiver-ID list's rows (target: 200,000 rows a second or
// more), a reassignment of one carrier module over it (target: under 50 ms),
// and a CPT/ICD9 replacement of 10,000 and 100,000 pairs, a fifth of them
// duplicates (target: 20,000 pairs a second or more, 100,000 at most eleven
// times 10,000).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/temp_folder.h"
#include "carriers/cpt_icd9.h"
#include "carriers/receiver_ids.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"

namespace {

using namespace qm;
namespace stdfs = std::filesystem;

constexpr int kReceiverIds = 20000;

// RCVIDS with `rows` rows over five carrier modules, a type letter on every
// third ID, and an MCARRIER naming the modules.
void makeRoutingTables(const stdfs::path& folder, int rows) {
    using dbf::FieldType;
    auto table = dbf::Table::create(folder / "RCVIDS.dbf", {{"CARABBR", FieldType::Character, 50, 0},
                                                            {"DESTID", FieldType::Character, 30, 0},
                                                            {"CARRIER_NA", FieldType::Character, 60, 0},
                                                            {"STATE", FieldType::Character, 2, 0},
                                                            {"ENROLLMENT", FieldType::Character, 10, 0},
                                                            {"NOTES", FieldType::Character, 60, 0}});
    {
        dbf::Table::Appender appender(table);
        const char* modules[] = {"MC", "BS", "AE", "CU", "UH"};
        for (int i = 0; i < rows; ++i) {
            std::string id = std::to_string(10000 + i);
            if (i % 3 == 0) id = std::string(1, "CDFGH"[i % 5]) + id;
            appender.append({std::string(modules[i % 5]), id, "PAYER NUMBER " + std::to_string(i), std::string("OH"),
                             dbf::Value{}, dbf::Value{}});
        }
    }
    auto master = dbf::Table::create(folder / "MCARRIER.dbf", {{"CAR_ABBR", FieldType::Character, 2, 0},
                                                               {"CAR_ABBRNM", FieldType::Character, 30, 0}});
    for (const char* m : {"MC", "BS", "AE", "CU", "UH"}) master.append({std::string(m), std::string("Module ") + m});
    dbf::Table::create(folder / "CARRIER.dbf",
                       {{"CAR_NAME", FieldType::Character, 14, 0}, {"CAR_ABBR", FieldType::Character, 2, 0}});
}

void BM_ReceiverIdsIntoListRows(benchmark::State& state) {
    bench::TempFolder folder("qm_bench_rcvids");
    makeRoutingTables(folder.path, kReceiverIds);
    db::Database db(folder.path);
    const auto modules = carriers::CarrierModules(db);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = carriers::ReadReceiverIds(db, modules);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_ReceiverIdsIntoListRows)->Unit(benchmark::kMillisecond);

void BM_ReassignOneModule(benchmark::State& state) {
    bench::TempFolder folder("qm_bench_reassign");
    makeRoutingTables(folder.path, kReceiverIds);
    db::Database db(folder.path);
    carriers::ReceiverIdTable table(db, {});
    bool forth = true;
    for (auto _ : state) {
        table.reassign(forth ? "MC" : "ZQ", forth ? "ZQ" : "MC");
        forth = !forth;
    }
}
BENCHMARK(BM_ReassignOneModule)->Unit(benchmark::kMillisecond);

class AnswerYes : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string&, const std::string&, dlg::Buttons, dlg::Icon, int) override {
        return dlg::UserReply::Yes;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
};

void BM_CptReplacement(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    // Five-digit codes in CPT order, as the editor's list stands after loading
    // the table, every procedure with seven diagnoses.
    std::vector<carriers::CptPair> list;
    list.reserve(static_cast<std::size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
        const int n = i % 5 == 4 ? i - 1 : i;  // every fifth pair repeats the one before it
        list.push_back({std::to_string(10000 + n / 7), std::to_string(100 + n % 7) + "." + std::to_string(n % 10)});
    }
    bench::TempFolder folder("qm_bench_cpt");
    AnswerYes prompter;
    for (auto _ : state) carriers::ReplaceCptTableFromList(prompter, folder.path, "MC", list);
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_CptReplacement)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
