// The remittance (835) reader: parsing a large 835 into ERADATA and ERAFOOTE,
// and the search of many remittance files for chart numbers.
//
// Parse: a generated 835 of N claims with 4 service lines each (N = 1,250,
// 2,500 and 5,000; 5,000 claims are 20,000 lines), through the whole handler
// (tables made anew, every segment, the rows written). The target is under
// 3 s for 5,000 claims, linear in segments. Counter: segments_per_second.
//
// Search: 1,000 remittance files of about 200 KB listed in RPTS, 5 criteria
// (chart numbers, two with a date). The target is under 5 s.
//
// EOB preview: an 835 of N claims with 2 service lines each parsed into
// ERADATA, then the multiple-EOB report filled from it and shown in the
// report window's page preview (every page drawn), on the offscreen
// platform (N = 5,000, 10,000 and 20,000). The target is under 5 s for
// 10,000 claims (20,000 lines), and twice the claims at most 2.3 times the
// time. Counter: pages.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/report/remittance_report_definitions.h"
#include "platform/report/report_fill.h"
#include "platform/ui/report_renderer.h"
#include "responses/era_parser.h"
#include "responses/era_search.h"
#include "support/ports.h"
#include "support/temp_folder.h"

namespace {

using namespace qm;

const std::string kIsa =
    "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*000000101*0*P*:~";

// An 835 of `claims` claims with 4 service lines each; `segments` counts them.
std::string remittance(int claims, int first, std::size_t* segments = nullptr, int lines = 4) {
    std::string t = kIsa + "GS*HP*P*Q*20261212*0930*101*X*004010X091A1~ST*835*0001~BPR*I*1000*C*CHK~TRN*1*CHK1~"
                           "DTM*405*20261210~N1*PR*ACME~N3*1 WAY~N4*TOWN*IL*60000~PER*CX*DESK*TE*8005551234~"
                           "N1*PE*CLINIC*XX*1234567893~N3*2 ST~N4*CITY*IL*60001~REF*TJ*123~LX*1~";
    std::size_t n = 16;
    for (int c = 0; c < claims; ++c) {
        const std::string chart = std::to_string(first + c);
        t += "CLP*" + chart + "-1*1*400*300*40*MB*ICN" + chart + "~NM1*QC*1*DOE*JANE****MI*H" + chart +
             "~MOA***MA01~";
        n += 3;
        for (int l = 0; l < lines; ++l) {
            t += "SVC*HC:9921" + std::to_string(l) + "*100*75**1~DTM*472*20261101~CAS*CO*45*15~CAS*PR*1*10~AMT*B6*85~";
            n += 5;
        }
    }
    t += "PLB*1234567893*20261231*WO:ADJ1*-25.00~";
    ++n;
    t += "SE*" + std::to_string(n - 1) + "*0001~GE*1*101~IEA*1*000000101~";
    if (segments) *segments = n + 2;
    return t;
}

namespace fsys = std::filesystem;

struct NoReport : finishing::ReportWindow {
    void show() override {}
};

// Keeps copies of the tables the report showed in `folder` (a run removes
// its own once the report window has closed).
struct KeepTables : finishing::ReportWindow {
    KeepTables(const common::SharedValues& shared, fsys::path folder) : shared(shared), folder(std::move(folder)) {}
    void show() override {
        const fsys::path tables = fsys::path(shared.ReportDataFile).parent_path();
        for (const char* name : {"ERADATA.dbf", "ERAFOOTE.dbf", "ERAFOOTE.dbt"})
            if (fsys::exists(tables / name))
                fsys::copy_file(tables / name, folder / name, fsys::copy_options::overwrite_existing);
    }
    const common::SharedValues& shared;
    fsys::path folder;
};

void BM_ParseRemittance(benchmark::State& state) {
    bench::TempFolder data("qm_bench_era");
    common::SharedValues shared;
    shared.DataFolder = data.path.string();
    bench::CountingPrompter prompter;
    NoReport window;
    responses::EraHandlerContext context{shared, prompter, window};
    std::size_t segments = 0;
    const std::string text = remittance(static_cast<int>(state.range(0)), 1000, &segments);
    for (auto _ : state) {
        if (!responses::ERAHandler(text, true, context)) throw std::runtime_error("the parse did not finish");
    }
    if (prompter.boxes) throw std::runtime_error("the parse showed a box: " + prompter.last);
    state.counters["segments_per_second"] =
        benchmark::Counter(static_cast<double>(segments) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRemittance)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SearchRemittances(benchmark::State& state) {
    bench::TempFolder data("qm_bench_era_search");
    common::tables::CreateReportsTable(data.path);
    {
        dbf::Table rpts = dbf::Table::open(data.path / "RPTS.dbf");
        for (int f = 0; f < 1000; ++f) {
            const std::string file = (data.path / ("remit" + std::to_string(f) + ".835")).string();
            std::ofstream(file, std::ios::binary) << remittance(530, f * 1000);
            rpts.append({file});
        }
    }
    const std::vector<responses::EraSearchCriterion> criteria = {
        {"5000", ""}, {"999999", ""}, {"123456", "11/01/2026"}, {"777", ""}, {"42", "12/31/2026"}};
    responses::EraSearchProgress progress;
    std::size_t found = 0;
    for (auto _ : state) found = responses::searchRemittances(data.path, criteria, progress).size();
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchRemittances)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EobPreview(benchmark::State& state) {
    bench::TempFolder data("qm_bench_eob");
    common::SharedValues shared;
    shared.DataFolder = data.path.string();
    bench::CountingPrompter prompter;
    KeepTables window(shared, data.path);
    responses::EraHandlerContext context{shared, prompter, window};
    if (!responses::ERAHandler(remittance(static_cast<int>(state.range(0)), 1000, nullptr, 2), true, context))
        throw std::runtime_error("the parse did not finish");
    const std::string eradata = (data.path / "ERADATA.dbf").string();
    const std::string codes = (data.path / "ERAFOOTE.dbf").string();
    int pages = 0;
    for (auto _ : state) {
        QWidget host;
        host.resize(1000, 700);
        ui::WidgetReportOutput output(&host, [] { return std::unique_ptr<QPrinter>(); });
        const report::FilledReport filled = report::fillReport(report::erasReport(), eradata, codes, "12/13/2026");
        if (output.preview(filled) != 0) throw std::runtime_error("the preview failed");
        host.grab();  // the first page drawn
        pages = output.previewPageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_EobPreview)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
