// Throughput of the whole road of a claim file: a generated professional 837
// waiting in MC's input folder is found, taken in (recognition, load,
// split), checked against its carriers' rule tables and finished into their
// files in the out-box, all by the batch driver, which ends with the run's
// completion (history append, clean-up).
//
// Two files:
//  - BM_WholeRoad: a light clean file for MC (one service line a claim, one
//    subscriber for two claims);
//  - BM_WholeRoadRealistic: a file in the shape of a practice's real claim
//    files (bench::writeRealisticFile: three payers routed to MC and BS,
//    every claim with its own subscriber, one to four service lines).
// The claims are built to pass the rule tables: an error dialog fails the
// benchmark, and so does an out-box without its rows.
//
// Counters: claims_per_second (claims of the file / wall time of the run;
// data folder set-up and file generation not timed), the share of the run
// each stage takes (search_share, intake_share for the working copy,
// recognition and load, split_share, validation_share for the checks
// without the finishing, finishing_share, completion_share for what the
// driver does after them), file_MB, and peak_MB, the growth of the peak
// resident memory during the run. The 10,000 and 100,000 claim runs show
// whether time and memory grow linearly.
//
// Side by side with another validator: run with
//   --write_claim_file=PATH [--claims=N]
// to write the realistic file of N claims (10,000 unless given) to PATH and
// exit, then time any tool on that very file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "intake/pending_search.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "support/batch_run.h"
#include "support/claim_files.h"
#include "support/memory.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Adds the time `body` takes to `seconds`.
template <class Body>
auto timed(double& seconds, Body&& body) {
    const auto start = Clock::now();
    struct Add {
        double& seconds;
        Clock::time_point start;
        ~Add() { seconds += secondsSince(start); }
    } add{seconds, start};
    return body();
}

// The intake as the driver calls it, with the split timed apart.
class TimedIntake : public batch::IntakeSteps {
public:
    explicit TimedIntake(batch::IntakeSteps& inner) : inner_(inner) {}
    void MoveClaimsFile(const std::string& file, const std::string& abbr) override {
        timed(intake, [&] { inner_.MoveClaimsFile(file, abbr); });
    }
    void RecordParseFile(const std::string& file) override {
        timed(intake, [&] { inner_.RecordParseFile(file); });
    }
    std::int32_t GetClaimCount(const std::string& file) override {
        return timed(intake, [&] { return inner_.GetClaimCount(file); });
    }
    void DBFMerge(const std::string& file) override {
        timed(intake, [&] { inner_.DBFMerge(file); });
    }
    void DBFParsebyCarrier() override {
        timed(split, [&] { inner_.DBFParsebyCarrier(); });
    }
    double intake = 0, split = 0;

private:
    batch::IntakeSteps& inner_;
};

class TimedFinishing : public validation::CarrierFinishingPort {
public:
    explicit TimedFinishing(validation::CarrierFinishingPort& inner) : inner_(inner) {}
    void AnsiPostFormats(int carrierIndex) override {
        timed(seconds, [&] { inner_.AnsiPostFormats(carrierIndex); });
    }
    void AnsiPostFormatsOfRows(int carrierIndex, finishing::WorkRowsRead& rows) override {
        timed(seconds, [&] { inner_.AnsiPostFormatsOfRows(carrierIndex, rows); });
    }
    double seconds = 0;

private:
    validation::CarrierFinishingPort& inner_;
};

// The engine's call, the finishing it makes included.
class TimedEngine : public batch::ValidationEngine {
public:
    explicit TimedEngine(batch::ValidationEngine& inner) : inner_(inner) {}
    void dbfCheckforErrors() override {
        timed(seconds, [&] { inner_.dbfCheckforErrors(); });
    }
    double seconds = 0;

private:
    batch::ValidationEngine& inner_;
};

struct RoadFigures {
    double total = 0, search = 0, intake = 0, split = 0, validation = 0, finishing = 0;
    double peakMB = 0;
    double writtenMB = 0;  // what the run gave the disk to write (wchar)
    int excluded = 0;
    std::string error;
};

// Answers every error dialog with Exclude, as a user excluding the claims
// the check found faulty.
class ExcludingDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return exclude(r); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        return exclude(r);
    }
    int shown = 0;

private:
    validation::DialogClose exclude(validation::ErrorDialogRequest& r) {
        ++shown;
        r.ctx.shared.ErrorDecision = "{Exclude}";
        return validation::DialogClose::Answered;
    }
};

// One run of the whole road over the claim file `writeClaimFile` writes;
// `outboxRows` is the number of finished files the run must list;
// `faultyClaims`, when given, the number of claims whose error dialog is
// answered with Exclude.
RoadFigures runRoad(benchmark::State& state, const std::function<void(const std::filesystem::path&)>& writeClaimFile,
                    int outboxRows, int faultyClaims = 0) {
    state.PauseTiming();
    RoadFigures figures;
    {
        bench::SampleBatchRun run("qmroad-", writeClaimFile);
        // The data folder as a practice has it: its tables were written long
        // before the run (by another program), and are on the disk.
        dbf::flushWrittenTables();
        ::sync();
        bench::resetPeakResident();
        const long residentBefore = bench::residentKb();
        ExcludingDialogs excluding;
        validation::ErrorDialogPort& dialogs =
            faultyClaims > 0 ? static_cast<validation::ErrorDialogPort&>(excluding) : run.dialogs;
        const double writtenBefore = bench::writtenBytes();
        state.ResumeTiming();

        const auto start = Clock::now();
        timed(figures.search, [&] { intake::DAOGetClaimsPendingList(run.shared, run.prompter, "NEW"); });
        run.shared.ClaimFileQueue = run.shared.FoundFileList;
        batch::IntakeStepsOverIntake intakeSteps(run.shared, run.prompter, run.progress, run.settings, run.outbox);
        TimedIntake intake(intakeSteps);
        finishing::FinishingPorts finishingPorts{run.shared, run.prompter, run.progress, run.outbox.rows};
        validation::PostFormatsFinishing postFormats(finishingPorts);
        TimedFinishing finishing(postFormats);
        validation::ValidationService service(validation::EnginePorts{
            run.shared, run.settings, run.prompter, dialogs, run.progress, run.outbox, finishing});
        TimedEngine engine(service);
        batch::BatchDriver driver(batch::BatchRunPorts{run.shared, run.settings, run.prompter, run.progress, intake,
                                                       engine, run.reports, run.mark, run.outbox});
        driver.tmrGo_Timer();
        figures.total = secondsSince(start);

        state.PauseTiming();
        figures.intake = intake.intake;
        figures.split = intake.split;
        figures.finishing = finishing.seconds;
        figures.validation = engine.seconds - finishing.seconds;
        figures.peakMB = static_cast<double>(bench::peakResidentKb() - residentBefore) / 1024.0;
        figures.writtenMB = (bench::writtenBytes() - writtenBefore) / (1024.0 * 1024.0);
        figures.excluded = excluding.shown;
        if (faultyClaims > 0 && excluding.shown != faultyClaims)
            figures.error = "excluded " + std::to_string(excluding.shown) + " claims of " + std::to_string(faultyClaims);
        else if (run.dialogs.shown)
            figures.error = "error dialog shown: " + run.dialogs.first;
        else if (run.outbox.rowCount() != outboxRows)
            figures.error = "out-box rows: " + std::to_string(run.outbox.rowCount()) + " " + run.prompter.last;
    }  // the run's folder goes while the clock is stopped
    state.ResumeTiming();
    return figures;
}

void reportRoad(benchmark::State& state, int claims, const RoadFigures& sum, double fileBytes) {
    if (!sum.error.empty()) state.SkipWithError(sum.error.c_str());
    const double total = sum.total > 0 ? sum.total : 1;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] = benchmark::Counter(static_cast<double>(claims) * iterations / total);
    state.counters["search_share"] = sum.search / total;
    state.counters["intake_share"] = sum.intake / total;
    state.counters["split_share"] = sum.split / total;
    state.counters["validation_share"] = sum.validation / total;
    state.counters["finishing_share"] = sum.finishing / total;
    state.counters["completion_share"] =
        (sum.total - sum.search - sum.intake - sum.split - sum.validation - sum.finishing) / total;
    state.counters["file_MB"] = fileBytes / (1024.0 * 1024.0);
    state.counters["peak_MB"] = sum.peakMB / iterations;
    state.counters["written_MB"] = sum.writtenMB / iterations;
    state.counters["excluded"] = sum.excluded / iterations;
}

void add(RoadFigures& sum, const RoadFigures& one) {
    sum.total += one.total;
    sum.search += one.search;
    sum.intake += one.intake;
    sum.split += one.split;
    sum.validation += one.validation;
    sum.finishing += one.finishing;
    sum.peakMB += one.peakMB;
    sum.writtenMB += one.writtenMB;
    sum.excluded += one.excluded;
    if (sum.error.empty()) sum.error = one.error;
}

void BM_WholeRoad(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    const std::string file = bench::cleanMedicareFile(claims);
    RoadFigures sum;
    for (auto _ : state)
        add(sum, runRoad(state, [&](const std::filesystem::path& path) { fs::writeFile(path, file); }, 1));
    reportRoad(state, claims, sum, static_cast<double>(file.size()));
}

// The light file with every claim in `every` faulty: one in 20 (set beside
// BM_WholeRoad of the same size, the exclusions' cost), or every claim (a run
// that is nothing but exclusions). Its written_MB shows the bytes the run
// writes grow with the change, not with the work table.
void runExcluding(benchmark::State& state, int every) {
    const int claims = static_cast<int>(state.range(0));
    std::string file = bench::cleanMedicareFile(claims);
    int faulty = 0;
    for (int claim = every; claim <= claims; claim += every) {
        const std::string clm = "CLM*CH" + std::to_string(claim) + "*";
        const auto at = file.find(clm);
        const auto date = file.find("DTP*472*D8*20261201", at);
        if (at == std::string::npos || date == std::string::npos) continue;
        file.replace(date + 11, 8, "20261301");
        ++faulty;
    }
    RoadFigures sum;
    for (auto _ : state)
        add(sum, runRoad(state, [&](const std::filesystem::path& path) { fs::writeFile(path, file); },
                         faulty < claims ? 1 : 0, faulty));
    reportRoad(state, claims, sum, static_cast<double>(file.size()));
}

// Each faulty claim has a service date that is no date and is excluded at its
// error dialog.
void BM_WholeRoadExcluding(benchmark::State& state) { runExcluding(state, 20); }
void BM_WholeRoadAllExcluded(benchmark::State& state) { runExcluding(state, 1); }

void BM_WholeRoadRealistic(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    double fileBytes = 0;
    const auto write = [&](const std::filesystem::path& path) {
        bench::writeRealisticFile(path, claims);
        fileBytes = static_cast<double>(std::filesystem::file_size(path));
    };
    RoadFigures sum;
    // One finished file for MC and one for BS.
    for (auto _ : state) add(sum, runRoad(state, write, 2));
    reportRoad(state, claims, sum, fileBytes);
}

BENCHMARK(BM_WholeRoad)->Arg(1000)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeRoadExcluding)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeRoadAllExcluded)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeRoadRealistic)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The value of "--name=value" among the arguments, removed from them; empty
// when it is not there.
std::string takeOption(int& argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, prefix.size()) != prefix) continue;
        std::string value(arg.substr(prefix.size()));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string claimFile = takeOption(argc, argv, "write_claim_file");
    const std::string claimCount = takeOption(argc, argv, "claims");
    if (!claimFile.empty()) {
        const int claims = claimCount.empty() ? 10000 : std::atoi(claimCount.c_str());
        if (claims <= 0) {
            std::fprintf(stderr, "--claims takes a number of claims above 0\n");
            return 2;
        }
        try {
            bench::writeRealisticFile(claimFile, claims);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::printf("%d claims written to %s\n", claims, claimFile.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
