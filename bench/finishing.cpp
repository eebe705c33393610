// Throughput of the finishing of a carrier file: a clean work table of a
// generated professional 837 (one payer, loaded and split by the intake
// before the timing starts) is cleaned, totalled, written with other
// separators in lines of 80 characters, named, copied and stamped into
// HIST_TMP. Further cases: the same packed into a zip archive with a
// password; and a file whose first service line of every claim carries
// "100.00", so that every claim has a segment the final pass rewrites.
//
// Counters: claims_per_second (claims of the file / wall time of one
// finishing) and segments (rows of the work table).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "finishing/post_formats.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "support/claim_files.h"
#include "support/data_folder.h"
#include "support/ports.h"
#include "support/temp_folder.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

// A data folder with carrier MC whose work table holds the generated file,
// as the intake left it; the work table and HIST_TMP are kept aside so each
// pass starts from them.
struct Folder {
    bench::TempFolder root{"qmbench-"};
    fsys::path data = root.path / "data", carrier = data / "carriers" / "MC", kept = root.path / "kept";
    int claims = 0;
    std::int64_t segments = 0;

    Folder(int claimCount, bool zip, bool decimals) : claims(claimCount) {
        fsys::create_directories(carrier);
        fsys::create_directories(data / "ClaimFiles");
        fsys::create_directories(kept);
        bench::makeIntakeTables(data);

        db::Database db(data);
        db.exec("INSERT INTO RCVIDS VALUES ('12345', 'MC', 'MEDICARE')");
        // Other separators, lines of 80 characters.
        db.exec("INSERT INTO CARRIER (CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH, ELEMENT, SUBEL, SEGMENT, UNWRAP, "
                "BLOCK, ZIPFILE, ZIPPW) VALUES ('Medicare', 'Medicare B', 'MC', ?, 124, 94, 39, 1, 80, ?, ?)",
                {carrier.string(), zip ? db::Value(std::string("CLAIMS##.ZIP")) : db::Value(),
                 zip ? db::Value(std::string("bench-pw")) : db::Value()});

        // The intake: recognition, load and split.
        bench::RunSettings settings(root.path);
        common::SharedValues shared;
        shared.DataFolder = data.string();
        const fsys::path work = carrier / "MC261212.pef";
        bench::writeProfessionalFile(work, claimCount, {bench::kMedicarePartB}, decimals);
        shared.CurrentClaimFile = work.string();
        bench::CountingPrompter prompter;
        intake::NullIntakeProgress progress;
        bench::ListOutbox outbox;
        intake::RecordParseFile(shared, prompter, progress, work);
        shared.TotalClaimCount = intake::GetClaimCount(shared, prompter, progress, work);
        intake::DBFMerge(shared, prompter, progress, work);
        intake::DBFParsebyCarrier(shared, prompter, settings, outbox);
        if (prompter.boxes != 0 || shared.CarriersToCheck.count() != 1)
            throw std::runtime_error("the intake did not leave one work table: " + prompter.last);
        segments = db::asInteger(db::Database(carrier).queryAll("SELECT Count(*) FROM MCANSI").rows.at(0).at(0));
        fsys::copy_file(carrier / "MCANSI.dbf", kept / "MCANSI.dbf");
        fsys::copy_file(data / "HIST_TMP.dbf", kept / "HIST_TMP.dbf");
        fsys::copy_file(work, kept / "working.pef");
    }

    // Back to the state the intake left.
    void restore() {
        for (const auto& entry : fsys::directory_iterator(carrier))
            if (entry.is_regular_file()) fsys::remove(entry.path());
        fsys::copy_file(kept / "MCANSI.dbf", carrier / "MCANSI.dbf");
        fsys::copy_file(kept / "HIST_TMP.dbf", data / "HIST_TMP.dbf", fsys::copy_options::overwrite_existing);
        fsys::copy_file(kept / "working.pef", carrier / "MC261212.pef");
    }
};

void runFinishing(benchmark::State& state, bool zip, bool decimals) {
    const int claims = static_cast<int>(state.range(0));
    Folder folder(claims, zip, decimals);
    double seconds = 0;

    for (auto _ : state) {
        state.PauseTiming();
        folder.restore();
        common::SharedValues shared;
        shared.DataFolder = folder.data.string();
        shared.CurrentCarrierAbbr = "MC";
        shared.CurrentCarrierPath = folder.carrier.string() + "/";
        shared.CurrentClaimFile = (folder.carrier / "MC261212.pef").string();
        shared.ElementSeparator = "*";
        shared.SubElementSeparator = ":";
        shared.SegmentTerminator = "~";
        shared.ClaimType = "PROF";
        shared.BatchNumber = 1;
        shared.CarriersToCheck.add({"Medicare", "MC", shared.CurrentCarrierPath, "Y", " 1"});
        bench::CountingPrompter prompter;
        batch::RecordingProgress progress;
        intake::OutboxList outbox;
        outbox.add({"BATCH 1", {}});
        finishing::FinishingPorts ports{shared, prompter, progress, outbox};
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const finishing::FinishResult result = finishing::AnsiPostFormats(ports, 1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        if (!result.finished || prompter.boxes != 0)
            state.SkipWithError(("the finishing did not complete: " + prompter.last).c_str());
        if (zip && result.zipFile.empty()) state.SkipWithError("no zip archive was made");
    }
    state.counters["claims"] = claims;
    state.counters["segments"] = static_cast<double>(folder.segments);
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims) * static_cast<double>(state.iterations()) / seconds);
}

void BM_Finishing(benchmark::State& state) { runFinishing(state, false, false); }
void BM_FinishingWithZip(benchmark::State& state) { runFinishing(state, true, false); }
void BM_FinishingDecimalAmounts(benchmark::State& state) { runFinishing(state, false, true); }

BENCHMARK(BM_Finishing)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FinishingWithZip)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FinishingDecimalAmounts)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
