// Throughput of the claim-file intake on a generated professional 837:
// recognition and normalisation, claim count and the load into RAW_ANSI with
// one HIST_TMP row per claim; the same followed by the split into the
// carriers' work tables; and the whole road for a file whose one payer routes
// to a carrier that is not installed (every claim logged and excluded).
//
// Counters: claims_per_second (claims of the file / wall time of one pass);
// per phase the wall seconds (recognition_s, load_s, split_s) and the CPU
// seconds of the process (*_cpu_s), which a busy machine inflates less;
// split_claims_per_second (claims / split_s). Memory: peak_rss_MB is the
// process's peak resident memory during a pass, measured from a fresh peak
// at the start of every pass (Linux), so a 100,000 claim run does not inherit
// the 10,000 claim run's peak; rss_growth_MB is that peak less the resident
// memory when the pass starts (after the heap has given back what earlier
// passes freed). The claim file is generated onto disk and
// copied for each pass, so the benchmark itself holds no copy of it. The
// 10,000 and 100,000 claim runs show whether time and memory grow linearly.
//
// One untimed pass runs first, so that the timed passes write into page
// cache the system has already handed out (on a virtual machine the first
// touch of fresh memory costs the host's time, not the program's).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/claim_files.h"
#include "support/data_folder.h"
#include "support/memory.h"
#include "support/ports.h"
#include "support/temp_folder.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

// The three payers of a mixed file (routed to MC, BS and QQ) and one routed
// to NI, which no installed carrier has.
const std::vector<bench::Payer> kThreePayers = {
    bench::kMedicarePartB, {"C67890", "BLUE SHIELD"}, {"99999", "UNLISTED HEALTH PLAN"}};
const std::vector<bench::Payer> kNotInstalledPayer = {{"55555", "RETIRED HEALTH PLAN"}};

// Installed carriers MC, BS and QQ, and the claim file beside the data folder.
struct DataFolder {
    bench::TempFolder root{"qmbench-"};
    fsys::path data = root.path / "data", claimFile = root.path / "claims.837";
    std::uintmax_t claimFileBytes = 0;

    DataFolder(int claims, const std::vector<bench::Payer>& payers) {
        fsys::create_directories(data);
        bench::makeIntakeTables(data);

        db::Database db(data);
        db.exec("INSERT INTO RCVIDS VALUES ('12345', 'MC', 'MEDICARE'), ('67890', 'BS', 'BLUE SHIELD'), "
                "('55555', 'NI', 'RETIRED PLAN'), ('UNMATCHED', 'QQ', 'UNLISTED PAYER')");
        for (const char* abbr : {"MC", "BS", "QQ"}) {
            fsys::create_directories(data / "carriers" / abbr);
            db.exec("INSERT INTO CARRIER (CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH) VALUES (?, ?, ?, ?)",
                    {std::string("Carrier ") + abbr, std::string("Contractor ") + abbr, std::string(abbr),
                     (data / "carriers" / abbr).string()});
        }
        bench::writeProfessionalFile(claimFile, claims, payers);
        claimFileBytes = fsys::file_size(claimFile);
    }
};

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

enum class Road {
    Load,           // recognition, claim count and load
    Split,          // the same and the split, three installed carriers
    NotInstalled,   // the same and the split, one payer whose carrier is not installed
};

void runIntake(benchmark::State& state, Road road) {
    const int claims = static_cast<int>(state.range(0));
    const bool split = road != Road::Load;
    DataFolder folder(claims, road == Road::NotInstalled ? kNotInstalledPayer : kThreePayers);
    bench::RunSettings settings(folder.root.path);
    const fsys::path work = folder.data / "carriers" / "MC" / "MC261212.pef";
    double seconds = 0, recognitionSeconds = 0, loadSeconds = 0, splitSeconds = 0;
    double recognitionCpu = 0, loadCpu = 0, splitCpu = 0;
    long peakKb = 0, growthKb = 0;

    // One pass; returns an error text or "".
    auto pass = [&](bool timed) -> std::string {
        if (!fs::copyFile(folder.claimFile, work, true)) return "cannot copy the claim file";
        fs::removeFile(folder.data / "HIST_TMP.dbf");
        fs::removeFile(folder.data / "Errors.dbf");
        common::SharedValues shared;
        shared.DataFolder = folder.data.string();
        shared.CurrentClaimFile = work.string();
        bench::CountingPrompter prompter;
        intake::NullIntakeProgress progress;
        bench::ListOutbox outbox;
        ::malloc_trim(0);  // what earlier passes freed goes back, so it does not hide this pass's growth
        bench::resetPeakResident();
        const long rssBefore = bench::residentKb();
        if (timed) state.ResumeTiming();

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        intake::RecordParseFile(shared, prompter, progress, work);
        shared.TotalClaimCount = intake::GetClaimCount(shared, prompter, progress, work);
        const auto recognised = Clock::now();
        const double cpuRecognised = cpuSeconds();
        intake::DBFMerge(shared, prompter, progress, work);
        const auto loaded = Clock::now();
        const double cpuLoaded = cpuSeconds();
        if (split) intake::DBFParsebyCarrier(shared, prompter, settings, outbox);
        const auto done = Clock::now();
        const double cpuDone = cpuSeconds();
        if (timed) state.PauseTiming();
        if (timed) {
            seconds += std::chrono::duration<double>(done - start).count();
            recognitionSeconds += std::chrono::duration<double>(recognised - start).count();
            loadSeconds += std::chrono::duration<double>(loaded - recognised).count();
            splitSeconds += std::chrono::duration<double>(done - loaded).count();
            recognitionCpu += cpuRecognised - cpuStart;
            loadCpu += cpuLoaded - cpuRecognised;
            splitCpu += cpuDone - cpuLoaded;
            const long peak = bench::peakResidentKb();
            peakKb = std::max(peakKb, peak);
            growthKb = std::max(growthKb, peak - rssBefore);
        }

        if (shared.TotalClaimCount != claims || shared.ClaimUCNCounter != claims)
            return "unexpected result: " + std::to_string(shared.ClaimUCNCounter) + " claims, " + prompter.last;
        if (road == Road::NotInstalled) {
            // The carrier that is not installed, then no payer left.
            if (prompter.boxes != 2 || !outbox.rows.empty()) return "unexpected boxes: " + prompter.last;
            db::Database db(folder.data);
            const auto logged = db.queryAll("SELECT COUNT(*) FROM ERRORS").rows.at(0).at(0);
            const auto excluded = db.queryAll("SELECT COUNT(*) FROM HIST_TMP WHERE EXCLUDED = 1").rows.at(0).at(0);
            if (logged != db::Value{std::int64_t{claims}} || excluded != db::Value{std::int64_t{claims}})
                return "the claims were not all logged and excluded";
            return {};
        }
        if (prompter.boxes != 0) return "unexpected box: " + prompter.last;
        if (split && outbox.rows.size() != 3) return "the split made no three carrier files";
        return {};
    };

    if (const std::string error = pass(false); !error.empty()) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        if (const std::string error = pass(true); !error.empty()) state.SkipWithError(error.c_str());
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] = benchmark::Counter(static_cast<double>(claims) * n / seconds);
    state.counters["recognition_s"] = recognitionSeconds / n;  // recognition, normalisation, claim count
    state.counters["load_s"] = loadSeconds / n;
    state.counters["recognition_cpu_s"] = recognitionCpu / n;
    state.counters["load_cpu_s"] = loadCpu / n;
    if (split) {
        state.counters["split_s"] = splitSeconds / n;
        state.counters["split_cpu_s"] = splitCpu / n;
        state.counters["split_claims_per_second"] = static_cast<double>(claims) * n / splitSeconds;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["rss_growth_MB"] = static_cast<double>(growthKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(folder.claimFileBytes) / (1024.0 * 1024.0);
}

void BM_RecognitionAndLoad(benchmark::State& state) { runIntake(state, Road::Load); }
void BM_RecognitionLoadAndSplit(benchmark::State& state) { runIntake(state, Road::Split); }
void BM_NotInstalledCarrier(benchmark::State& state) { runIntake(state, Road::NotInstalled); }

BENCHMARK(BM_RecognitionAndLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RecognitionLoadAndSplit)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_NotInstalledCarrier)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
