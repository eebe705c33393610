// SQL over .dbf files against the same rows in a native SQLite table.
//
// A table of 10 columns (299-byte records) is written as a .dbf file and as
// an in-memory SQLite table, each with 100,000 and 1,000,000 rows. Timed:
//   CountText : SELECT COUNT(*) FROM BIG WHERE CARRIER = ?   (1% of rows match)
//   CountReal : SELECT COUNT(*) FROM BIG WHERE CHARGE > ?    (a numeric column)
//   InsertSelect, SelectInto : copying 100,000 rows into a new .dbf.
// Counter rss_growth_kb: how much the peak resident size grows while one
// CountText query scans the .dbf table, measured in a child process so that
// nothing else the benchmark holds is counted (it should not grow with the
// table).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"
#include "support/memory.h"

namespace {

namespace stdfs = std::filesystem;
namespace bench = qm::bench;
using qm::db::Database;
using qm::db::Value;
using qm::dbf::FieldDef;
using qm::dbf::FieldType;

const std::vector<FieldDef> kFields = {
    {"ID", FieldType::Numeric, 10, 0},   {"NAME", FieldType::Character, 40, 0},
    {"CITY", FieldType::Character, 30, 0}, {"STATE", FieldType::Character, 2, 0},
    {"ZIP", FieldType::Character, 10, 0}, {"CARRIER", FieldType::Character, 5, 0},
    {"CHARGE", FieldType::Numeric, 12, 2}, {"DOS", FieldType::Date, 8, 0},
    {"NOTE", FieldType::Character, 180, 0}, {"DONE", FieldType::Logical, 1, 0},
};

const char* const kStates[] = {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA"};

std::vector<Value> rowFor(std::int64_t i) {
    char carrier[8], zip[8], dos[16];
    std::snprintf(carrier, sizeof carrier, "AB%02d", int(i % 100));
    std::snprintf(zip, sizeof zip, "%05d", int(i % 100000));
    std::snprintf(dos, sizeof dos, "200501%02d", int(i % 28) + 1);
    return {i,
            "Patient Name " + std::to_string(i),
            "City " + std::to_string(i % 500),
            std::string(kStates[i % 10]),
            std::string(zip),
            std::string(carrier),
            double(i % 10000) / 100.0,
            std::string(dos),
            "Claim note for record " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.",
            i % 2 == 0};
}

// The data folder, made once and removed at exit.
const stdfs::path& folder() {
    static bench::TempFolder f("qm_bench_db_");
    return f.path;
}

std::string tableName(std::int64_t rows) { return "BIG" + std::to_string(rows); }

// A timed count: SELECT COUNT(*) ... WHERE <condition> with one bound value.
struct Count {
    const char* condition;
    Value value;
};
const Count kTextCount{"CARRIER = ?", std::string("ab42")};  // 1% of rows match
const Count kRealCount{"CHARGE > ?", 99.5};                   // a numeric column

void ensureDbf(std::int64_t rows) {
    const stdfs::path file = folder() / (tableName(rows) + ".dbf");
    if (stdfs::exists(file)) return;
    auto t = qm::dbf::Table::create(file, kFields);
    qm::dbf::Table::Appender app(t, 4 << 20);
    for (std::int64_t i = 0; i < rows; ++i) app.append(rowFor(i));
    app.flush();
}

struct Native {
    sqlite3* db = nullptr;
    ~Native() { sqlite3_close(db); }
};

sqlite3* native(std::int64_t rows) {
    static std::map<std::int64_t, std::unique_ptr<Native>> dbs;
    auto& slot = dbs[rows];
    if (slot) return slot->db;
    slot = std::make_unique<Native>();
    sqlite3_open(":memory:", &slot->db);
    sqlite3_exec(slot->db,
                 "CREATE TABLE BIG (ID INTEGER, NAME TEXT COLLATE NOCASE, CITY TEXT COLLATE NOCASE, "
                 "STATE TEXT COLLATE NOCASE, ZIP TEXT COLLATE NOCASE, CARRIER TEXT COLLATE NOCASE, CHARGE REAL, "
                 "DOS TEXT, NOTE TEXT COLLATE NOCASE, DONE INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(slot->db, "INSERT INTO BIG VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (std::int64_t i = 0; i < rows; ++i) {
        const auto r = rowFor(i);
        sqlite3_bind_int64(ins, 1, std::get<std::int64_t>(r[0]));
        for (int c : {1, 2, 3, 4, 5, 8}) {
            const auto& s = std::get<std::string>(r[std::size_t(c)]);
            sqlite3_bind_text(ins, c + 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_double(ins, 7, std::get<double>(r[6]));
        const auto& d = std::get<std::string>(r[7]);
        const std::string iso = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
        sqlite3_bind_text(ins, 8, iso.data(), int(iso.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 10, std::get<bool>(r[9]) ? 1 : 0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(slot->db, "COMMIT", nullptr, nullptr, nullptr);
    return slot->db;
}

std::int64_t nativeCount(sqlite3* db, const char* sql, const Value& v) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (const auto* t = std::get_if<std::string>(&v))
        sqlite3_bind_text(s, 1, t->data(), int(t->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_double(s, 1, std::get<double>(v));
    sqlite3_step(s);
    const std::int64_t n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

// Peak-RSS growth of one scan, in a fresh child process (the peak is reset
// through /proc/self/clear_refs so the parent's history does not count).
long scanGrowthKb(std::int64_t rows) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long growth = -1;
        try {
            Database db(folder());
            const std::string sql = "SELECT COUNT(*) FROM " + tableName(rows) + " WHERE " + kTextCount.condition;
            db.queryAll("SELECT COUNT(*) FROM " + tableName(rows) + " WHERE rowid = 1");  // warm-up
            bench::resetPeakResident();
            const long before = bench::peakResidentKb();
            db.queryAll(sql, {kTextCount.value});
            growth = bench::peakResidentKb() - before;
        } catch (...) {
        }
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    (void)!::read(fds[0], &growth, sizeof growth);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return growth;
}

void runDbfCount(benchmark::State& state, const Count& count) {
    const std::int64_t rows = state.range(0);
    ensureDbf(rows);
    Database db(folder());
    const std::string sql = "SELECT COUNT(*) FROM " + tableName(rows) + " WHERE " + count.condition;
    std::int64_t n = 0;
    for (auto _ : state) {
        auto r = db.query(sql, {count.value});
        r.next();
        n = r.integer(0);
        benchmark::DoNotOptimize(n);
    }
    state.counters["matches"] = double(n);
    state.SetItemsProcessed(state.iterations() * rows);
}

void runNativeCount(benchmark::State& state, const Count& count) {
    const std::int64_t rows = state.range(0);
    sqlite3* db = native(rows);
    const std::string sql = std::string("SELECT COUNT(*) FROM BIG WHERE ") + count.condition;
    std::int64_t n = 0;
    for (auto _ : state) {
        n = nativeCount(db, sql.c_str(), count.value);
        benchmark::DoNotOptimize(n);
    }
    state.counters["matches"] = double(n);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Dbf_CountText(benchmark::State& state) {
    runDbfCount(state, kTextCount);
    state.counters["rss_growth_kb"] = double(scanGrowthKb(state.range(0)));
}
void BM_Dbf_CountReal(benchmark::State& state) { runDbfCount(state, kRealCount); }
void BM_Native_CountText(benchmark::State& state) { runNativeCount(state, kTextCount); }
void BM_Native_CountReal(benchmark::State& state) { runNativeCount(state, kRealCount); }

// Bulk writes into a new table COPY (the old one dropped untimed): INSERT ...
// SELECT into an empty table made first, and SELECT ... INTO.
template <class Copy>
void runCopy(benchmark::State& state, bool createFirst, Copy copy) {
    const std::int64_t rows = state.range(0);
    ensureDbf(rows);
    Database db(folder());
    for (auto _ : state) {
        state.PauseTiming();
        if (db.tableExists("COPY")) db.dropTable("COPY");
        if (createFirst) db.createTable("COPY", kFields);
        state.ResumeTiming();
        benchmark::DoNotOptimize(copy(db, tableName(rows)));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Dbf_InsertSelect(benchmark::State& state) {
    runCopy(state, true,
            [](Database& db, const std::string& from) { return db.exec("INSERT INTO COPY SELECT * FROM " + from); });
}
void BM_Dbf_SelectInto(benchmark::State& state) {
    runCopy(state, false, [](Database& db, const std::string& from) {
        return db.selectInto("COPY", "SELECT * FROM " + from + " ORDER BY CARRIER");
    });
}

// The .dbf runs come first, before the native tables take memory.
BENCHMARK(BM_Dbf_CountText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbf_CountReal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbf_InsertSelect)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbf_SelectInto)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Native_CountText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Native_CountReal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
