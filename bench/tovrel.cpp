// The Tovrel run over an AltaPoint 5 practice of generated size: B bills,
// B/2 patients and 4 charge lines per bill, laid out by the fixture layout
// table (25 rows, a five-slot code block). Timed: one whole run, from the
// checks to the counted copy, for 10,000 and 100,000 bills. Counter
// bills_per_second; the 10x case shows whether a bill's look-ups grow with
// the tables (they must not: patients, providers and lines are read once).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/ports.h"
#include "bench/support/temp_folder.h"
#include "fixedfile/tovrel_generator.h"
#include "platform/dbf/dbf.h"
#include "tests/support/fixture_tables.h"

namespace {

namespace stdfs = std::filesystem;
using namespace qm;
using dbf::FieldDef;
using dbf::FieldType;

// Builds a temporary practice on disk and times the generator over it. makePractice writes the
// practice's tables into one folder while the fixture tables go into another, and TovrelRun names
// both in a SharedValues that each generator is built from. The two ports let a run go unattended:
// one counts each question and answers it with {Ignore}, the other discards progress. Tables must
// be in place before the timed loop starts, and the output folder is removed after each checked
// run.
struct NeverAsked : fixedfile::MissingFieldPort {
    long asked = 0;
    std::string ask(const common::ErrorDescriptor&) override {
        ++asked;
        return "{Ignore}";
    }
};

struct NoProgress : fixedfile::TovrelProgressPort {
    void showProgressPage() override {}
    void setCurrentPatient(std::string_view) override {}
    void setCurrentInvoice(std::string_view) override {}
    void setBarMax(std::int64_t) override {}
    void setBarValue(std::int64_t) override {}
};

// Bills must be 2 or more, because bills / 2 is both the patient count and the divisor that
// assigns patients to bills. Each block ends its table's lifetime before the next file is created,
// and an appender, declared after its table, is destroyed first.
void makePractice(const stdfs::path& folder, int bills) {
    stdfs::create_directories(folder);
    {
        auto t = dbf::Table::create(folder / "T101.dbf", {{"NAME", FieldType::Character, 40, 0},
                                                          {"TAX_ID", FieldType::Character, 12, 0},
                                                          {"CITY", FieldType::Character, 20, 0}});
        t.append({std::string("BENCH CLINIC"), std::string("12-3456789"), std::string("Springfield")});
    }
    {
        auto t = dbf::Table::create(folder / "T102.dbf", {{"EMPLOYEE", FieldType::Character, 10, 0},
                                                          {"LASTNAME", FieldType::Character, 30, 0},
                                                          {"NPI", FieldType::Character, 10, 0}});
        for (int e = 0; e < 20; ++e)
            t.append({"E" + std::to_string(e), "Doctor" + std::to_string(e), std::string("1234567890")});
    }
    {
        auto t = dbf::Table::create(folder / "T104.dbf",
                                    {{"CODE", FieldType::Character, 10, 0},     {"LASTNAME", FieldType::Character, 30, 0},
                                     {"FIRSTNAME", FieldType::Character, 20, 0}, {"SS", FieldType::Character, 11, 0},
                                     {"BIRTHDATE", FieldType::Date, 8, 0},        {"PHONE", FieldType::Character, 14, 0},
                                     {"ZIP", FieldType::Character, 10, 0},        {"TYPE1", FieldType::Character, 4, 0},
                                     {"TYPE2", FieldType::Character, 4, 0}});
        dbf::Table::Appender a(t);
        for (int p = 0; p < bills / 2; ++p) {
            // Nine digits and the terminator fit in 16 bytes. Starting from 100000000 keeps every
            // number nine digits long and distinct: p = 49999 gives 100049999.
            char ss[16];
            std::snprintf(ss, sizeof ss, "%09d", 100000000 + p);
            a.append({"P" + std::to_string(p), "Last" + std::to_string(p), std::string("First"), std::string(ss),
                      std::string("19700101"), std::string("(555) 123-4567"), std::string("62701-1234"),
                      std::string("A"), std::string("B")});
        }
    }
    {
        auto t = dbf::Table::create(folder / "T111.dbf",
                                    {{"INVOICE", FieldType::Numeric, 8, 0},    {"PATIENT", FieldType::Character, 10, 0},
                                     {"EMPLOYEE", FieldType::Character, 10, 0}, {"INS1_CODE", FieldType::Character, 10, 0},
                                     {"INS1_GUAR", FieldType::Character, 10, 0}, {"DATE", FieldType::Date, 8, 0},
                                     {"LAST_RX", FieldType::Date, 8, 0},        {"NOTE", FieldType::Character, 40, 0}});
        dbf::Table::Appender a(t);
        // Keys must stay within what the loops above wrote: E0 to E19 and P0 to P(bills / 2 - 1).
        // With 10,000 bills, b = 0 and b = 5000 both name P0, so each patient has two bills.
        // Invoice numbers start at 1.
        for (int b = 0; b < bills; ++b)
            a.append({std::int64_t{b + 1}, "P" + std::to_string(b % (bills / 2)), "E" + std::to_string(b % 20),
                      std::string("AET"), std::string("G1"), std::string("20100601"), db::Value{},
                      std::string("note")});
    }
    {
        auto t = dbf::Table::create(folder / "T112.dbf",
                                    {{"INVOICE", FieldType::Numeric, 8, 0},  {"CODE_TYPE", FieldType::Character, 2, 0},
                                     {"CODE", FieldType::Character, 10, 0},   {"MED_TOS", FieldType::Character, 2, 0},
                                     {"FEE", FieldType::Numeric, 10, 2},      {"MODIFIER", FieldType::Character, 4, 0}});
        dbf::Table::Appender a(t);
        // The lines of one invoice lie a full pass apart, not side by side. With 10,000 bills,
        // invoice 1 gets l = 0, 10000, 20000 and 30000; as 10,000 is a multiple of 5, all four
        // carry code 99210.
        for (int l = 0; l < bills * 4; ++l)
            a.append({std::int64_t{l % bills + 1}, std::string("CH"), "9921" + std::to_string(l % 5),
                      std::string("01"), 75.0, std::string("25")});
    }
    // Created with its columns but no rows, so a look-up here finds nothing for the bills' AET.
    dbf::Table::create(folder / "T116.dbf", {{"CODE", FieldType::Character, 10, 0},
                                             {"INS_TYPE", FieldType::Character, 4, 0}});
}

void TovrelRun(benchmark::State& state) {
    const int bills = static_cast<int>(state.range(0));
    bench::TempFolder tmp("qm_bench_tovrel");
    const stdfs::path data = tmp.path / "data";
    const stdfs::path alta = tmp.path / "alta";
    testsupport::makeTablesFromFolder(stdfs::path(QM_SOURCE_DIR) / "tests/fixtures/fixedfile/data", data);
    makePractice(alta, bills);
    common::SharedValues shared;
    shared.DataFolder = data.string();
    shared.APDataFolder = alta.string();
    shared.APTableType = "ADS_CDX";
    bench::CountingPrompter prompter;
    NeverAsked missing;
    NoProgress progress;
    fixedfile::TovrelRunOptions options;
    options.practiceEntry = "T1  -  BENCH CLINIC";
    // A fixed date keeps the input the same whatever day the benchmark runs.
    options.today = *common::DateTime::fromParts(2010, 6, 7);
    for (auto _ : state) {
        // Built inside the loop, so constructing the generator and its practice data counts in the
        // measured time.
        fixedfile::TovrelGenerator generator(shared, prompter, missing, progress,
                                             fixedfile::AltaPointPracticeData(shared.APTableType));
        const auto result = generator.run(options);
        // One record is due per bill, not per charge line: 10,000 bills with 40,000 lines must
        // give 10,000. SkipWithError does not leave the loop, hence the break.
        if (result.outcome != fixedfile::TovrelOutcome::Done || result.records != bills) {
            state.SkipWithError("the run did not write every bill");
            break;
        }
        // Deleting the output is kept off the clock, and the next iteration starts without the
        // earlier folder.
        state.PauseTiming();
        stdfs::remove_all(data / "Tovrel");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bills);
    // kIsRate divides the total by CPU time, as the registration does not ask for real time:
    // 10,000 bills in 2 CPU seconds show as 5,000.
    state.counters["bills_per_second"] =
        benchmark::Counter(static_cast<double>(bills) * state.iterations(), benchmark::Counter::kIsRate);
    // Summed over the iterations; a figure above zero does not fail the run.
    state.counters["questions"] = static_cast<double>(missing.asked);
}

BENCHMARK(TovrelRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
