// What a statement that changes records of a large table costs, in time and
// in bytes given to the disk:
//  - BM_HistoryStamp: the sent-date stamp of one batch (200 rows) of a
//    200,000-row HISTORY;
//  - BM_HistoryPurge: a purge of the rows before a date, a few of the table
//    (Arg 1: 1 %) or most of it (Arg 60: 60 %);
//  - BM_ClaimExclusion: what excluding one claim does to a carrier's work
//    table of 2,000 claims (20 rows each): its rows marked, then the checks
//    whether its patient, subscriber and provider have other claims left.
// Counters: written_KB per iteration (wchar of /proc/self/io), rows changed.
// Each iteration works on a fresh copy of the table (copied untimed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/memory.h"
#include "support/temp_folder.h"

namespace {

namespace stdfs = std::filesystem;
using namespace qm;

constexpr int kHistoryRows = 200000;
constexpr int kBatchRows = 200;
constexpr int kClaims = 2000;
constexpr int kRowsPerClaim = 20;

// The master copies, made once.
const stdfs::path& masters() {
    static bench::TempFolder folder("qm-table-changes-");
    static bool made = false;
    if (!made) {
        made = true;
        using dbf::FieldType;
        dbf::Table::create(folder.path / "HISTORY.dbf",
                           {{"UCN", FieldType::Numeric, 10, 0},
                            {"BATCH", FieldType::Numeric, 8, 0},
                            {"PATIENT", FieldType::Character, 40, 0},
                            {"CARRIER", FieldType::Character, 30, 0},
                            {"AMOUNT", FieldType::Numeric, 12, 2},
                            {"DATE_CRT", FieldType::Date, 8, 0},
                            {"DATE_SENT", FieldType::Date, 8, 0},
                            {"STATUS", FieldType::Character, 30, 0}});
        dbf::Table::create(folder.path / "WORK.dbf",
                           {{"CLAIM", FieldType::Numeric, 8, 0},
                            {"PRVHL", FieldType::Numeric, 8, 0},
                            {"SBRHL", FieldType::Numeric, 8, 0},
                            {"PATHL", FieldType::Numeric, 8, 0},
                            {"SEGINDEX", FieldType::Numeric, 6, 0},
                            {"SEGMENT", FieldType::Character, 200, 0},
                            {"EXCLUDED", FieldType::Numeric, 1, 0}});
        db::Database db(folder.path);
        db.exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < ?) "
                "INSERT INTO HISTORY (UCN, BATCH, PATIENT, CARRIER, AMOUNT, DATE_CRT, STATUS) "
                "SELECT n + 1, n / ? + 1, 'PATIENT ' || n, 'MEDICARE PART B', 150.25, "
                "date('2020-01-01', '+' || (n / 100) || ' days'), 'CREATED' FROM c",
                {std::int64_t(kHistoryRows), std::int64_t(kBatchRows)});
        db.exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < ?) "
                "INSERT INTO WORK (CLAIM, PRVHL, SBRHL, PATHL, SEGINDEX, SEGMENT) "
                "SELECT n / ? + 1, 2, n / ? + 3, 0, 5000 + n % ?, 'SEGMENT*' || n FROM c",
                {std::int64_t(kClaims * kRowsPerClaim), std::int64_t(kRowsPerClaim), std::int64_t(kRowsPerClaim),
                 std::int64_t(kRowsPerClaim)});
    }
    return folder.path;
}

// Runs `body(db)` once per iteration on fresh copies of the tables.
template <class Body>
void onFreshTables(benchmark::State& state, Body body) {
    const stdfs::path& from = masters();
    bench::TempFolder work("qm-table-changes-run-");
    double written = 0;
    std::int64_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* name : {"HISTORY.dbf", "WORK.dbf"})
            stdfs::copy_file(from / name, work.path / name, stdfs::copy_options::overwrite_existing);
        db::Database db(work.path);
        const double before = bench::writtenBytes();
        state.ResumeTiming();
        changed += body(db);
        state.PauseTiming();
        written += bench::writtenBytes() - before;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["written_KB"] = written / n / 1024.0;
    state.counters["rows_changed"] = double(changed) / n;
}

void BM_HistoryStamp(benchmark::State& state) {
    onFreshTables(state, [](db::Database& db) {
        return db.exec("UPDATE HISTORY SET DATE_SENT = ?, STATUS = ? WHERE BATCH = ?",
                       {std::string("2026-12-14"), std::string("SENT 12/14/2026"), std::int64_t(417)});
    });
}

void BM_HistoryPurge(benchmark::State& state) {
    const int percent = int(state.range(0));
    // Dates rise with the rows: 100 rows a day.
    const int days = kHistoryRows / 100 * percent / 100;
    onFreshTables(state, [&](db::Database& db) {
        return db.exec("DELETE FROM HISTORY WHERE DATE_CRT < date('2020-01-01', '+' || ? || ' days')",
                       {std::int64_t(days)});
    });
}

void BM_ClaimExclusion(benchmark::State& state) {
    const int exclusions = int(state.range(0));
    onFreshTables(state, [&](db::Database& db) {
        std::int64_t changed = 0;
        for (int k = 1; k <= exclusions; ++k) {
            const std::int64_t claim = std::int64_t(k) * 20;
            changed += db.exec("UPDATE WORK SET EXCLUDED = 1 WHERE CLAIM = ?", {claim});
            for (const char* check :
                 {"SELECT 1 FROM WORK WHERE CLAIM > 0 AND PATHL = ? AND SBRHL = ? AND PRVHL = ? AND "
                  "Coalesce(EXCLUDED, 0) = 0 LIMIT 1",
                  "SELECT 1 FROM WORK WHERE CLAIM > 0 AND SBRHL = ? AND PRVHL = ? AND Coalesce(EXCLUDED, 0) = 0 "
                  "LIMIT 1"}) {
                db::Params p = std::string(check).find("PATHL") != std::string::npos
                                   ? db::Params{std::int64_t(0), claim + 2, std::int64_t(2)}
                                   : db::Params{claim + 2, std::int64_t(2)};
                auto rows = db.query(check, p);
                benchmark::DoNotOptimize(rows.next());
            }
            changed += db.exec("UPDATE WORK SET EXCLUDED = 1 WHERE SBRHL = ? AND PRVHL = ?",
                               {claim + 2, std::int64_t(2)});
        }
        return changed;
    });
}

BENCHMARK(BM_HistoryStamp)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryPurge)->Arg(1)->Arg(60)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClaimExclusion)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
