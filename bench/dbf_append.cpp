// Bulk appends through Table::Appender against the floor: the same bytes
// written to a file with one sequential write. Records are 300 bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace {

using namespace qm::dbf;
using qm::bench::TempFolder;
namespace stdfs = std::filesystem;

constexpr const char* kFolderPrefix = "qm-bench-dbf-";

// 1 (deletion flag) + 10 * 25 + 10 + 12 + 8 + 1 + 18 = 300 bytes.
std::vector<FieldDef> claimFields() {
    std::vector<FieldDef> f;
    for (int i = 0; i < 10; ++i) f.push_back({"TEXT" + std::to_string(i), FieldType::Character, 25, 0});
    f.push_back({"SEQ", FieldType::Numeric, 10, 0});
    f.push_back({"AMOUNT", FieldType::Numeric, 12, 2});
    f.push_back({"SERVICE", FieldType::Date, 8, 0});
    f.push_back({"PAID", FieldType::Logical, 1, 0});
    f.push_back({"PAYER", FieldType::Character, 18, 0});
    return f;
}

std::vector<Value> claimValues() {
    std::vector<Value> v;
    for (int i = 0; i < 10; ++i) v.emplace_back(std::string("value of text field ") + std::to_string(i));
    v.emplace_back(std::int64_t{0});
    v.emplace_back(1234.56);
    v.emplace_back(std::string("20240131"));
    v.emplace_back(true);
    v.emplace_back(std::string("PAYER NAME"));
    return v;
}

// Writes `size` bytes to a file once (one call) and deletes it; returns the
// bytes written.
std::size_t writeOnce(const stdfs::path& file, const char* data, std::size_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    return done;
}

// The first few hundred megabytes of page cache a process writes cost far more
// on some machines (pages handed to the system for the first time); one
// untimed write of the full size before each benchmark keeps that out of the
// comparison.
void warmUp(const stdfs::path& dir, std::size_t size) {
    static std::string junk;
    if (junk.size() < size) junk.assign(size, 'w');
    writeOnce(dir / "warm-up.bin", junk.data(), size);
    stdfs::remove(dir / "warm-up.bin");
}

// Untimed: the table holds every record; its file goes.
void checkAndRemove(benchmark::State& state, Table& t, const stdfs::path& file) {
    state.PauseTiming();
    if (t.recordCount() != state.range(0)) state.SkipWithError("wrong record count");
    stdfs::remove(file);
    state.ResumeTiming();
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 300);
}

// Values encoded field by field, as a bulk load from the SQL layer does.
void BM_AppenderValues(benchmark::State& state) {
    TempFolder dir(kFolderPrefix);
    std::vector<Value> values = claimValues();
    warmUp(dir.path, static_cast<std::size_t>(state.range(0)) * 300);
    int round = 0;
    for (auto _ : state) {
        const stdfs::path file = dir.path / ("t" + std::to_string(round++) + ".dbf");
        Table t = Table::create(file, claimFields());
        {
            Table::Appender app(t);
            for (std::int64_t i = 0; i < state.range(0); ++i) {
                values[10] = i;
                app.append(values);
            }
        }
        checkAndRemove(state, t, file);
    }
    setBytes(state);
}

// Records already encoded.
void BM_AppenderRaw(benchmark::State& state) {
    TempFolder dir(kFolderPrefix);
    warmUp(dir.path, static_cast<std::size_t>(state.range(0)) * 300);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const stdfs::path file = dir.path / ("t" + std::to_string(round++) + ".dbf");
        Table t = Table::create(file, claimFields());
        const std::string record = t.encodeRecord(claimValues());
        state.ResumeTiming();
        {
            Table::Appender app(t);
            for (std::int64_t i = 0; i < state.range(0); ++i) app.appendRaw(record);
        }
        checkAndRemove(state, t, file);
    }
    setBytes(state);
}

// The floor: every record's bytes in one buffer, written with one call.
void BM_SingleWrite(benchmark::State& state) {
    TempFolder dir(kFolderPrefix);
    static std::string bytes;  // kept between repetitions, like the warm-up buffer
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * 300;
    if (bytes.size() != size) {
        Table t = Table::create(dir.path / "model.dbf", claimFields());
        const std::string record = t.encodeRecord(claimValues());
        bytes.clear();
        bytes.reserve(size);
        for (std::int64_t i = 0; i < state.range(0); ++i) bytes += record;
    }
    warmUp(dir.path, size);
    int round = 0;
    for (auto _ : state) {
        const stdfs::path file = dir.path / ("w" + std::to_string(round++) + ".bin");
        const std::size_t done = writeOnce(file, bytes.data(), bytes.size());
        state.PauseTiming();
        if (done != bytes.size()) state.SkipWithError("write failed");
        stdfs::remove(file);
        state.ResumeTiming();
    }
    setBytes(state);
}

BENCHMARK(BM_SingleWrite)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppenderRaw)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppenderValues)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
