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
//
// Many tiny members: an archive of 1,000 (the member limit: every file is
// unpacked and listed as a report) and of 20,000 members of 10 bytes (refused
// for its member count) clicked in the mailbox, from the click to the rows in
// RPTS. The target is well under a second for 1,000 members and a fraction of
// that for the refusal. Counters: rows (reports listed), progress_reports
// (how often the progress was told, through the whole of it).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "bench/support/ports.h"
#include "bench/support/temp_folder.h"
#include "common/tables/report_tables.h"
#include "platform/dbf/dbf.h"
#include "common/shared_values.h"
#include "platform/dialogs/file_chooser.h"
#include "responses/mailbox_commands.h"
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

namespace {

class NoHandOvers : public responses::MailboxHandOvers {
public:
    void openInNotepad(const std::string&) override {}
    void getMail(const std::string&) override {}
    void showAckDetail(const std::string&) override {}
};

void BM_MailboxUnpackManyTinyMembers(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    bench::TempFolder folder("qmbench-tiny-");
    const fsys::path archive = folder.path / "TINY.zip";
    const std::string bytes = "0123456789";
    {
        int err = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (int i = 0; i < members; ++i) {
            zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
            zip_file_add(z, ("r" + std::to_string(100000 + i) + ".txt").c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(z) != 0) state.SkipWithError("the archive could not be built");
    }
    common::SharedValues shared;
    shared.DataFolder = folder.path.string();
    bench::CountingPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    NoHandOvers handOvers;
    std::size_t rows = 0;
    std::size_t reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fsys::remove_all(folder.path / "TINY");
        for (const auto& entry : fsys::directory_iterator(folder.path))
            if (entry.path().extension() == ".dbf") fsys::remove(entry.path());
        {
            dbf::Table table = dbf::Table::open(common::tables::CreateReportsTable(folder.path));
            std::vector<dbf::Value> row(table.fields().size());
            row[static_cast<std::size_t>(table.fieldIndex("FILE"))] = archive.string();
            table.append(row);
        }
        responses::MailboxContext context{shared, prompter, chooser, handOvers};
        reports = 0;
        context.unpackProgress = [&](std::uint64_t, std::uint64_t) {
            ++reports;
            return true;
        };
        responses::MailboxList list;
        list.rows = responses::FillReportsListView(folder.path, "INBOX", prompter);
        list.selected.assign(list.rows.size(), true);
        state.ResumeTiming();
        responses::PreviewReport(context, list);
        rows = list.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["progress_reports"] = static_cast<double>(reports);
}

}  // namespace

BENCHMARK(BM_MailboxUnpackManyTinyMembers)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
