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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "common/tables/carrier_table.h"
#include "finishing/post_formats.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// Answers every box with its first button and counts them; a clean run shows none.
class CountingPrompter : public dlg::Prompter {
public:
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon,
                              int) override {
        ++boxes;
        last = title + ": " + text;
        return dlg::repliesOf(buttons).front();
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
    int boxes = 0;
    std::string last;
};

class Outbox : public intake::OutboxView {
public:
    void showIfHidden() override {}
    intake::OutboxList& list() override { return rows; }
    intake::OutboxList rows;
};

// `claims` claims for one payer (receiver 12345); every subscriber has two
// claims of two service lines; one segment per line. With `decimals` the
// first line's charge is written "100.00".
std::string generate(int claims, bool decimals) {
    std::string out;
    out.reserve(static_cast<std::size_t>(claims) * 520);
    auto add = [&](const std::string& s) {
        out += s;
        out += "~\r\n";
    };
    add("ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:");
    add("GS*HC*QMSUBMIT01*12345*20261212*0930*1*X*004010X098A1");
    add("ST*837*0001");
    add("BHT*0019*00*1*20261212*0930*CH");
    add("REF*87*004010X098A1");
    add("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01");
    add("PER*IC*TERRY BILLER*TE*5555550100");
    add("NM1*40*2*MEDICARE PART B*****46*12345");
    add("HL*1**20*1");
    add("PRV*BI*ZZ*207Q00000X");
    add("NM1*85*2*SUNNYDALE FAMILY CLINIC*****24*990000001");
    add("N3*100 MAPLE AVENUE");
    add("N4*SPRINGFIELD*OH*45501");
    add("REF*1C*PV0000001");
    int hl = 1;
    for (int claim = 1; claim <= claims; ++claim) {
        if (claim % 2 == 1) {
            const std::string member = std::to_string(100000 + claim);
            add("HL*" + std::to_string(++hl) + "*1*22*0");
            add("SBR*P*18*GRP100******MB");
            add("NM1*IL*1*PATIENT" + member + "*ALEX*Q***MI*" + member + "A");
            add("N3*" + std::to_string(claim % 900 + 1) + " OAK STREET");
            add("N4*SPRINGFIELD*OH*45502");
            add("DMG*D8*19600115*F");
            add("NM1*PR*2*MEDICARE PART B*****PI*12345");
        }
        const std::string chart = "CH" + std::to_string(claim);
        add("CLM*" + chart + "*150***11::1*Y*A*Y*Y*C");
        add("DTP*431*D8*20261120");
        add("HI*BK:4019*BF:25000");
        add("NM1*DN*1*WELBY*MARCUS****XX*1000000004");
        for (int line = 1; line <= 2; ++line) {
            add("LX*" + std::to_string(line));
            if (line == 1)
                add(decimals ? "SV1*HC:99213:25*100.00*UN*1***1" : "SV1*HC:99213:25*100*UN*1***1");
            else
                add("SV1*HC:81002*50*UN*1***1");
            add("DTP*472*D8*20261201");
            add("REF*6R*" + std::to_string(claim) + "000" + std::to_string(line));
        }
    }
    add("SE*0*0001");
    add("GE*1*1");
    add("IEA*1*000000001");
    return out;
}

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// A segment catalogue from the test fixtures (NAME:TYPE:LEN header line).
void makeCatalogue(const fsys::path& csv, const fsys::path& folder, const std::string& table) {
    std::ifstream in(csv);
    if (!in) throw std::runtime_error("cannot read " + csv.string());
    std::string line;
    std::getline(in, line);
    std::vector<dbf::FieldDef> fields;
    for (const auto& definition : splitCsv(line)) {
        const auto a = definition.find(':'), b = definition.find(':', a + 1);
        fields.push_back({definition.substr(0, a), static_cast<dbf::FieldType>(definition[a + 1]),
                          std::stoi(definition.substr(b + 1)), 0});
    }
    auto t = dbf::Table::create(folder / (table + ".dbf"), fields);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto cells = splitCsv(line);
        std::vector<dbf::Value> row;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].empty())
                row.emplace_back();
            else if (fields[i].type == dbf::FieldType::Numeric)
                row.emplace_back(static_cast<std::int64_t>(std::stoll(cells[i])));
            else
                row.emplace_back(cells[i]);
        }
        t.append(row);
    }
}

// A data folder with carrier MC whose work table holds the generated file,
// as the intake left it; the work table and HIST_TMP are kept aside so each
// pass starts from them.
struct Folder {
    fsys::path root, data, carrier, kept;
    int claims = 0;
    std::int64_t segments = 0;

    Folder(int claimCount, bool zip, bool decimals) : claims(claimCount) {
        std::string tmpl = (fsys::temp_directory_path() / "qmbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        data = root / "data";
        carrier = data / "carriers" / "MC";
        kept = root / "kept";
        fsys::create_directories(carrier);
        fsys::create_directories(data / "ClaimFiles");
        fsys::create_directories(kept);
        const fsys::path support = fsys::path(__FILE__).parent_path().parent_path() / "tests/fixtures/support";
        makeCatalogue(support / "ANSI_SEG.csv", data, "ANSI_SEG");
        makeCatalogue(support / "UB92_SEG.csv", data, "UB92_SEG");

        db::Database db(data);
        db.createTable("RCVIDS", {{"DESTID", dbf::FieldType::Character, 30, 0},
                                  {"CARABBR", dbf::FieldType::Character, 50, 0},
                                  {"CARRIER_NA", dbf::FieldType::Character, 60, 0}});
        db.exec("INSERT INTO RCVIDS VALUES ('12345', 'MC', 'MEDICARE')");
        common::tables::CreateCarrierTable(data);
        // Other separators, lines of 80 characters.
        db.exec("INSERT INTO CARRIER (CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH, ELEMENT, SUBEL, SEGMENT, UNWRAP, "
                "BLOCK, ZIPFILE, ZIPPW) VALUES ('Medicare', 'Medicare B', 'MC', ?, 124, 94, 39, 1, 80, ?, ?)",
                {carrier.string(), zip ? db::Value(std::string("CLAIMS##.ZIP")) : db::Value(),
                 zip ? db::Value(std::string("bench-pw")) : db::Value()});

        // The intake: recognition, load and split.
        reg::Store settings(root / "registry");
        settings.createKey(kAppSettingsKey);
        common::SharedValues shared;
        shared.DataFolder = data.string();
        const fsys::path work = carrier / "MC261212.pef";
        fs::writeFile(work, generate(claimCount, decimals));
        shared.CurrentClaimFile = work.string();
        CountingPrompter prompter;
        intake::NullIntakeProgress progress;
        Outbox outbox;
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
    ~Folder() {
        std::error_code ec;
        fsys::remove_all(root, ec);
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
        CountingPrompter prompter;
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
