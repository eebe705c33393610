/*
 * Times claim generator runs, with the clock stopped while each iteration's starting state is put
 * back, and fails the benchmark if a run ends early, miscounts its claims or shows a message box.
 */
#include "generator_runs.h"

#include "common/shared_values.h"
#include "ports.h"
#include "tests/support/pipeline_ports.h"

namespace qm::bench {

void TimeGeneratorRuns(benchmark::State& state, const std::filesystem::path& data, reg::Store& settings, int claims,
                       const std::function<altapoint::GeneratorEnd(const altapoint::GeneratorPorts&)>& run) {
    for (auto _ : state) {
        // Claim files left by the previous iteration, those whose extension starts with .U, are
        // removed so that each run begins alike.
        state.PauseTiming();
        for (const char* abbr : {"MC", "BS"})
            for (const auto& e : std::filesystem::directory_iterator(data / "carriers" / abbr))
                if (e.path().extension().string().rfind(".U", 0) == 0)
                    std::filesystem::remove(e.path());
        common::SharedValues shared;
        shared.DataFolder = data.string();
        CountingPrompter prompter;
        testsupport::ListOutbox outbox;
        testsupport::NoGeneratorView view;
        state.ResumeTiming();

        const auto end = run({shared, settings, prompter, outbox, view});
        if (end != altapoint::GeneratorEnd::Completed || shared.TotalClaimCount != claims || prompter.boxes != 0)
            state.SkipWithError(("the run did not generate every claim: " + prompter.last).c_str());
    }
    // The rate counts the claims once per iteration: 100 claims in 5 iterations lasting 2 seconds
    // give 250.
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace qm::bench
