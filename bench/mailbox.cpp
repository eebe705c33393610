// Speed of the report mailbox's folder fill: the query of one folder over an
// RPTS of 5,000 and 50,000 rows (a tenth of them in another folder, none
// duplicated), the duplicate check and the rows of the list. The target is
// under 0.5 s for 50,000 rows, growing linearly with the rows.
//
// Counters: rows (listed), rows_per_second (RPTS rows read / wall time).
//
// Header click: the list of 24,000 and 48,000 rows, every third selected,
// sorted by a column with each row keeping its selection. The target is a
// small fraction of a second, growing linearly with the rows.
//
// Refused zip: an archive of 2,000 members of 1 MiB of zeros each (2 GB
// unpacked from about 2 MB) clicked in the mailbox: the time until it is
// refused and everything it wrote is gone. The target is a fraction of a
// second, whatever the number of members. Counter: written_kb (the largest
// unpack folder seen before the refusal cleared it, at most a few MB).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "bench/support/ports.h"
#include "bench/support/temp_folder.h"
#include "common/tables/report_tables.h"
#include "platform/dbf/dbf.h"
#include "responses/mailbox_list.h"
#include "responses/report_unpack.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

void BM_MailboxFolderFill(benchmark::State& state) {
    const int reports = static_cast<int>(state.range(0));
    bench::TempFolder folder("qmbench-mailbox-");
    const fsys::path data = folder.path;
    {
        dbf::Table table = dbf::Table::open(common::tables::CreateReportsTable(data));
        const std::vector<dbf::FieldDef> fields = table.fields();
        dbf::Table::Appender append(table, 4 << 20);
        for (int i = 0; i < reports; ++i) {
            std::vector<dbf::Value> row(fields.size());
            for (std::size_t f = 0; f < fields.size(); ++f) {
                const std::string& name = fields[f].name;
                if (name == "FILE") row[f] = (data / "Reports" / ("MC" + std::to_string(i) + ".997")).string();
                else if (name == "DATE") row[f] = std::string("12/13/2026");
                else if (name == "FROM") row[f] = std::string("Medicare");
                else if (name == "TYPE") row[f] = std::string("997 Acknowledgement");
                else if (name == "NOTE") row[f] = std::string("Claim Batch 1 OK");
                else if (name == "CATEGORY" && i % 10 == 0) row[f] = std::string("Payers");
            }
            append.append(row);
        }
    }
    bench::CountingPrompter prompter;
    std::size_t rows = 0;
    for (auto _ : state) rows = responses::FillReportsListView(data, "INBOX", prompter).size();
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_second"] = benchmark::Counter(
        static_cast<double>(reports) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (prompter.boxes != 0) state.SkipWithError("the fill showed a message");
}

}  // namespace

BENCHMARK(BM_MailboxFolderFill)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

void BM_MailboxHeaderClick(benchmark::State& state) {
    responses::MailboxList list;
    const int rows = static_cast<int>(state.range(0));
    for (int i = 0; i < rows; ++i) {
        list.rows.push_back({"/data/Reports/MC" + std::to_string(i) + ".997", i % 2 ? "997 Acknowledgement" : "",
                             "Medicare", "Claim Batch " + std::to_string(i % 97) + " OK", "12/13/2026", "", ""});
        list.selected.push_back(i % 3 == 0);
    }
    responses::MailboxSort sort;
    for (auto _ : state) {
        sort.columnClick(3);
        responses::sortMailboxList(list, sort);
    }
    state.counters["rows"] = static_cast<double>(list.rows.size());
}

}  // namespace

BENCHMARK(BM_MailboxHeaderClick)->Arg(24000)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

void BM_RefuseManySmallMemberZip(benchmark::State& state) {
    bench::TempFolder folder("qmbench-zip-");
    const fsys::path archive = folder.path / "MANY.zip";
    const std::string zeros(1 << 20, '\0');
    {
        int err = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (int i = 0; i < state.range(0); ++i) {
            zip_source_t* src = zip_source_buffer(z, zeros.data(), zeros.size(), 0);
            zip_file_add(z, ("r" + std::to_string(i) + ".txt").c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(z) != 0) state.SkipWithError("the archive could not be built");
    }
    std::uintmax_t written = 0;
    for (auto _ : state) {
        const responses::ReportUnpack unpacked = responses::unpackReport(
            folder.path, archive.string(), responses::reportUnpackLimits(), [](const std::string&) { return true; }, {},
            [&](std::uint64_t bytes, std::uint64_t) {
                written = std::max<std::uintmax_t>(written, bytes);
                return true;
            });
        if (unpacked.code != zip::Code::TooLarge) state.SkipWithError("the archive was not refused");
        if (fsys::exists(unpacked.folder)) state.SkipWithError("the refused unpacking left its folder");
    }
    state.counters["written_kb"] = static_cast<double>(written / 1024);
}

}  // namespace

BENCHMARK(BM_RefuseManySmallMemberZip)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
