// Throughput of the claim validation engine alone: a generated clean
// professional 837 for carrier MC is taken in (recognition, load, split) by
// the batch driver, untimed, and the engine's call made by the driver is the
// only thing timed. The carrier's finishing step is left out (a port that
// does nothing), so the figure is the check of the work table against MC's
// rule tables and nothing else.
//
// The claims are built to pass MC's rule tables: an error dialog fails the
// benchmark, and so does a run that checked fewer claims than the file has.
// Counter claims_per_second: claims of the file / time of the engine call.
// The 10,000 and 50,000 claim runs show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "common/shared_values.h"
#include "intake/pending_search.h"
#include "platform/dbf/dbf.h"
#include "support/batch_run.h"
#include "support/claim_files.h"
#include "validation/validation_service.h"

namespace {

using namespace qm;

// The engine as the driver calls it, with a clock around the call.
class TimedValidation : public batch::ValidationEngine {
public:
    TimedValidation(batch::ValidationEngine& engine, const common::SharedValues& shared)
        : engine_(engine), shared_(shared) {}
    void dbfCheckforErrors() override {
        const std::uint64_t writesBefore = dbf::changeCount();
        const auto start = std::chrono::steady_clock::now();
        engine_.dbfCheckforErrors();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writes += dbf::changeCount() - writesBefore;
        ++calls;
        checked = shared_.ClaimsCheckedCount;
        decision = shared_.ErrorDecision;
    }
    double seconds = 0;
    int calls = 0;
    long checked = 0;
    std::uint64_t writes = 0;  // table writes made by the engine
    std::string decision;

private:
    batch::ValidationEngine& engine_;
    const common::SharedValues& shared_;
};

void BM_Validation(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    const std::string file = bench::cleanMedicareFile(claims);
    double seconds = 0;
    int dialogs = 0;
    double writes = 0;
    std::string error;
    for (auto _ : state) {
        bench::SampleBatchRun run("qmcheck-", file);
        validation::NoCarrierFinishing finishing;

        intake::DAOGetClaimsPendingList(run.shared, run.prompter, "NEW");
        run.shared.ClaimFileQueue = run.shared.FoundFileList;
        batch::IntakeStepsOverIntake intake(run.shared, run.prompter, run.progress, run.settings, run.outbox);
        validation::ValidationService engine(validation::EnginePorts{run.shared, run.settings, run.prompter,
                                                                     run.dialogs, run.progress, run.outbox, finishing});
        TimedValidation timed(engine, run.shared);
        batch::BatchDriver driver(batch::BatchRunPorts{run.shared, run.settings, run.prompter, run.progress, intake,
                                                       timed, run.reports, run.mark, run.outbox});
        // The driver takes the file in and calls the engine once; only that
        // call is timed (the iteration's own time is set to it).
        driver.tmrGo_Timer();
        seconds += timed.seconds;
        state.SetIterationTime(timed.seconds);

        dialogs += run.dialogs.shown;
        writes += static_cast<double>(timed.writes);
        if (error.empty()) {
            if (timed.calls != 1)
                error = "the engine was called " + std::to_string(timed.calls) +
                        " times; last box: " + run.prompter.last;
            else if (run.dialogs.shown)
                error = "error dialog shown: " + run.dialogs.first;
            else if (timed.checked != claims || !timed.decision.empty())
                error = "claims checked: " + std::to_string(timed.checked) + " " + timed.decision +
                        "; last box: " + run.prompter.last;
        }
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims) * static_cast<double>(state.iterations()) / seconds);
    state.counters["dialogs"] = dialogs;
    state.counters["table_writes"] = writes;
}

BENCHMARK(BM_Validation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
