// Throughput of the AltaPoint claim generator: an AltaPoint 5 practice whose
// batch table holds N claims of three service lines each, routed to two
// carriers, generated with the professional template fixture into work
// tables, claim files, HIST_TMP and the trace log (always written).
//
// Counters: claims_per_second (N / wall time of one run). The runs of 1,000,
// 5,000 and 10,000 claims show whether the time grows linearly: the practice
// tables are read once per run and found by key, never scanned per claim.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "altapoint/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/template_table.h"
#include "common/shared_values.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/data_folder.h"
#include "support/generator_runs.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;
using FT = dbf::FieldType;

// N bills of patients DOE01, JONES01 and SMITH01 with three charge lines
// each, half routed to MC and half to BS.
void makeClaims(const fsys::path& alta, int n) {
    db::Database db(alta);
    db.createTable("ABC11", {{"INVOICE", FT::Numeric, 8, 0},
                             {"PATIENT", FT::Character, 15, 0},
                             {"EMPLOYEE", FT::Character, 4, 0},
                             {"CHARGES", FT::Numeric, 10, 2},
                             {"INS1_CODE", FT::Character, 6, 0},
                             {"INS1_GUAR", FT::Character, 15, 0}});
    db.createTable("ABC12", {{"INVOICE", FT::Numeric, 8, 0},
                             {"CODE", FT::Character, 8, 0},
                             {"EXTENDED", FT::Numeric, 10, 2},
                             {"DATE", FT::Date, 8, 0},
                             {"CODE_TYPE", FT::Character, 2, 0},
                             {"BILL_PAT", FT::Logical, 1, 0},
                             {"BILL_NEVER", FT::Logical, 1, 0},
                             {"UNITS", FT::Numeric, 4, 0},
                             {"DIAG", FT::Character, 4, 0}});
    db.createTable("ECLAIMS", {{"CAR_ABBR", FT::Character, 5, 0},   {"CARRIER", FT::Character, 30, 0},
                               {"PROVIDER", FT::Character, 30, 0},  {"PRVUNQID", FT::Character, 30, 0},
                               {"SBR_CODE", FT::Character, 15, 0},  {"PAT_CODE", FT::Character, 15, 0},
                               {"LNAME", FT::Character, 15, 0},     {"FNAME", FT::Character, 20, 0},
                               {"MIDDLE", FT::Character, 15, 0},    {"INVOICE", FT::Numeric, 11, 0}});
    const char* patients[] = {"DOE01", "JONES01", "SMITH01"};
    auto bills = dbf::Table::open(db.tablePath("ABC11"));
    auto lines = dbf::Table::open(db.tablePath("ABC12"));
    auto batch = dbf::Table::open(db.tablePath("ECLAIMS"));
    {
        dbf::Table::Appender b(bills), l(lines), e(batch);
        for (int i = 0; i < n; ++i) {
            const std::int64_t invoice = 10000 + i;
            const std::string patient = patients[i % 3];
            const bool mc = i % 2 == 0;
            b.append({invoice, patient, std::string("DR1"), 150.0, std::string(mc ? "MCR" : "BSO"), patient});
            for (int k = 0; k < 3; ++k)
                l.append({invoice, std::string(k == 0 ? "99213" : k == 1 ? "85025" : "93000"), 50.0,
                          std::string("20240105"), std::string("CH"), false, false, std::int64_t{1},
                          std::string("1")});
            e.append({std::string(mc ? "MC" : "BS"), std::string("CARRIER"), std::string("BAKER, ANNA"),
                      std::string(mc ? "LIC100P1MCR" : "LIC100P1BSO"), patient, patient, patient, std::string("A"),
                      std::string(), invoice});
        }
    }
}

void BM_GenerateClaims(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::SampleDataFolder folder("qmbench-apgen-");
    const fsys::path alta = folder.path / "alta";
    fsys::create_directories(alta);
    bench::makeAltaPointPractice(alta);
    makeClaims(alta, n);
    bench::RunSettings settings(folder.path);
    const auto cursor = altapoint::LoadTemplate(alta, "PROF");

    bench::TimeGeneratorRuns(state, folder.data, settings, n, [&](const altapoint::GeneratorPorts& ports) {
        // The practice as the program names it: each claim is held in it.
        ports.shared.APTableType = "ADS_CDX";
        ports.shared.APDataFolder = alta.string();
        ports.shared.APPracticePrefix = "ABC";
        apdb::DbfConnection connection(alta);
        altapoint::PracticeClaimData data(connection, "ABC");
        return altapoint::RunGenerator(ports, data, cursor, altapoint::AltaPoint5Policy(), common::DateTime::now());
    });
}
BENCHMARK(BM_GenerateClaims)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
