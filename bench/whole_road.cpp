// Throughput of the whole road of a claim file: a generated clean
// professional 837 for carrier MC waiting in MC's input folder is found,
// taken in (recognition, load, split), checked against MC's rule tables and
// finished into MC's file in the out-box, all by the batch driver.
//
// The claims are built to pass MC's rule tables: an error dialog fails the
// benchmark. Counter claims_per_second: claims of the file / wall time of
// the run (data folder set-up and file generation not timed). The 10,000
// and 50,000 claim runs show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "intake/pending_search.h"
#include "support/batch_run.h"
#include "support/claim_files.h"
#include "validation/validation_service.h"

namespace {

using namespace qm;

void BM_WholeRoad(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    const std::string file = bench::cleanMedicareFile(claims);
    double seconds = 0;
    int dialogs = 0, boxes = 0, outboxRows = 0;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        bench::SampleBatchRun run("qmroad-", file);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        intake::DAOGetClaimsPendingList(run.shared, run.prompter, "NEW");
        run.shared.ClaimFileQueue = run.shared.FoundFileList;
        batch::IntakeStepsOverIntake intake(run.shared, run.prompter, run.progress, run.settings, run.outbox);
        finishing::FinishingPorts finishingPorts{run.shared, run.prompter, run.progress, run.outbox.rows};
        validation::PostFormatsFinishing finishing(finishingPorts);
        validation::ValidationService validation(validation::EnginePorts{
            run.shared, run.settings, run.prompter, run.dialogs, run.progress, run.outbox, finishing});
        batch::BatchDriver driver(batch::BatchRunPorts{run.shared, run.settings, run.prompter, run.progress, intake,
                                                       validation, run.reports, run.mark, run.outbox});
        driver.tmrGo_Timer();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        dialogs += run.dialogs.shown;
        boxes += run.prompter.boxes;
        outboxRows = run.outbox.rowCount();
        if (run.dialogs.shown && error.empty()) error = "error dialog shown: " + run.dialogs.first;
        if (outboxRows != 1 && error.empty())
            error = "out-box rows: " + std::to_string(outboxRows) + " " + run.prompter.last;
        state.ResumeTiming();
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims) * static_cast<double>(state.iterations()) / seconds);
    state.counters["dialogs"] = dialogs;
    state.counters["message_boxes"] = boxes;
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_WholeRoad)->Arg(1000)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
