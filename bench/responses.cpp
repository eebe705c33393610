// Speed of the received-report work: the 997 detail report on a generated
// professional 837 kept as batch 1 (the reload of every sent segment into
// RAW997D, then the second pass over 500 reported errors), and a search of
// the report list over 2,000 report files of 50 KB each.
//
// Counters: segments_per_second (segments of the sent file / wall time of
// one pass), errors (rows of 997RPT), boxes (messages the run showed; a clean
// run shows none). The 1,000 and 10,000 claim runs show whether the time
// grows linearly with the file; the target is under 10 s for 10,000 claims
// and under 2 s for the search.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "responses/ack_detail_report.h"
#include "responses/report_register.h"
#include "support/claim_files.h"
#include "support/data_folder.h"
#include "support/ports.h"
#include "support/temp_folder.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

// A 997 for batch 1 reporting `errors` element errors at positions spread
// over the first transaction set of `segments` segments.
std::string ackWithErrors(int errors, int segments) {
    std::string ack =
        "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*000000777*0*P*:~"
        "GS*FA*12345*QMSUBMIT01*20261213*1015*77*X*004010~ST*997*0001~AK1*HC*1~AK2*837*0001~";
    const int usable = segments - 6;  // ST is position 1; the trailer segments are left alone
    for (int i = 0; i < errors; ++i) {
        const int position = 2 + static_cast<int>(static_cast<long long>(i) * usable / errors);
        ack += "AK3*NM1*" + std::to_string(position) + "**8~AK4*3*1035*1~";
    }
    ack += "AK5*R*5~AK9*R*1*1*0~SE*10*0001~GE*1*77~IEA*1*000000777~";
    return ack;
}

int segmentCount(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "\r") ++count;
    return count;
}

void BM_DetailReport(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    bench::SampleDataFolder folder("qmbench-997-");
    const fsys::path data = folder.data;
    fs::writeFile(data / "997CODES", "AK304,8,\"Segment Has Data Element Errors\"\r\nAK403,1,Mandatory data element missing\r\n");
    fsys::create_directories(data / "ClaimFiles");
    const fsys::path claimFile = data / "ClaimFiles" / "1.txt";
    bench::writeProfessionalFile(claimFile, claims, {bench::kMedicarePartB});
    const int segments = segmentCount(claimFile);
    const fsys::path ackFile = data / "ack.997";
    const std::string ack = ackWithErrors(500, segments);

    common::SharedValues shared;
    shared.DataFolder = data.string();
    bench::CountingPrompter prompter;
    responses::NullAckReportProgress progress;
    std::size_t rows = 0;
    for (auto _ : state) {
        fs::writeFile(ackFile, ack);
        const responses::AckReport report = responses::Build997Report(shared, prompter, progress, ackFile);
        if (report.outcome != responses::AckReportOutcome::Ready) state.SkipWithError("the report did not build");
        rows = report.rows.size();
    }
    state.counters["segments_per_second"] =
        benchmark::Counter(static_cast<double>(segments) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["errors"] = static_cast<double>(rows);
    state.counters["boxes"] = prompter.boxes;
}

void BM_ReportSearch(benchmark::State& state) {
    const int reports = static_cast<int>(state.range(0));
    bench::TempFolder folder("qmbench-search-");
    const fsys::path data = folder.path;
    common::tables::CreateReportsTable(data);
    fsys::create_directories(data / "Reports");
    {
        db::Database db(data);
        std::string body(50 * 1024, 'x');
        for (std::size_t i = 0; i < body.size(); i += 80) body[i] = '\n';
        for (int i = 0; i < reports; ++i) {
            const fsys::path file = data / "Reports" / ("report" + std::to_string(i) + ".txt");
            std::string text = body;
            if (i % 100 == 0) text.replace(text.size() / 2, 6, "needle");
            fs::writeFile(file, text);
            db.exec("INSERT INTO RPTS (FILE, SORTDATE) VALUES (?, '20261213')", {file.string()});
        }
    }
    std::size_t found = 0;
    for (auto _ : state) found = responses::FillReportsListBox(data, true, "NEEDLE").size();
    state.counters["found"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_DetailReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReportSearch)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
