// Throughput of the claim-file intake on a generated professional 837 with
// three payers: recognition and normalisation, claim count and the load into
// RAW_ANSI with one HIST_TMP row per claim; and the same followed by the
// split into the carriers' work tables.
//
// Counters: claims_per_second (claims of the file / wall time of one pass)
// and peak_rss_MB (the process's peak resident memory so far). The 10,000
// and 100,000 claim runs show whether time and memory grow linearly.
// Per phase: wall seconds (recognition_s, load_s, split_s) and CPU seconds
// of the process (*_cpu_s), which a busy machine inflates less. For the
// split: split_rss_before_MB (resident memory when it starts) and
// split_peak_rss_MB (the peak while it runs; Linux only, else 0).
//
// One untimed pass runs first, so that the timed passes write into page
// cache the system has already handed out (on a virtual machine the first
// touch of fresh memory costs the host's time, not the program's).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/tables/carrier_table.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// Answers every box with its first button; a run of the benchmark shows none.
class SilentPrompter : public dlg::Prompter {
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

// ---- the generated claim file ----

std::string isa(int control, const std::string& receiver) {
    std::string id = receiver;
    id.resize(15, ' ');
    char n[16];
    std::snprintf(n, sizeof n, "%09d", control);
    return "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*" + id + "*261212*0930*U*00401*" + n + "*0*P*:~";
}

// `claims` claims spread over three payers (receiver IDs 12345, C67890 and
// 99999), one interchange each; every subscriber has two claims of two
// service lines; one segment per line.
std::string generate(int claims) {
    const char* receivers[] = {"12345", "C67890", "99999"};
    const char* names[] = {"MEDICARE PART B", "BLUE SHIELD", "UNLISTED HEALTH PLAN"};
    std::string out;
    out.reserve(static_cast<std::size_t>(claims) * 560);
    int claim = 0;
    for (int p = 0; p < 3; ++p) {
        const int mine = claims / 3 + (p < claims % 3 ? 1 : 0);
        const std::string rid = receivers[p];
        auto add = [&](std::string s) { out += s; out += "~\r\n"; };
        add(isa(p + 1, rid).substr(0, 105));
        add("GS*HC*QMSUBMIT01*" + rid + "*20261212*0930*" + std::to_string(p + 1) + "*X*004010X098A1");
        add("ST*837*000" + std::to_string(p + 1));
        add("BHT*0019*00*" + std::to_string(p + 1) + "*20261212*0930*CH");
        add("REF*87*004010X098A1");
        add("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01");
        add("PER*IC*TERRY BILLER*TE*5555550100");
        add(std::string("NM1*40*2*") + names[p] + "*****46*" + rid);
        add("HL*1**20*1");
        add("PRV*BI*ZZ*207Q00000X");
        add("NM1*85*2*SUNNYDALE FAMILY CLINIC*****24*990000001");
        add("N3*100 MAPLE AVENUE");
        add("N4*SPRINGFIELD*OH*45501");
        add("REF*1C*PV0000001");
        int hl = 1;
        for (int c = 0; c < mine; ++c) {
            ++claim;
            if (c % 2 == 0) {
                const std::string member = std::to_string(100000 + claim);
                add("HL*" + std::to_string(++hl) + "*1*22*0");
                add("SBR*P*18*GRP100******MB");
                add("NM1*IL*1*PATIENT" + member + "*ALEX*Q***MI*" + member + "A");
                add("N3*" + std::to_string(claim % 900 + 1) + " OAK STREET");
                add("N4*SPRINGFIELD*OH*45502");
                add("DMG*D8*19600115*F");
                add(std::string("NM1*PR*2*") + names[p] + "*****PI*" + rid);
            }
            const std::string chart = "CH" + std::to_string(claim);
            add("CLM*" + chart + "*150***11::1*Y*A*Y*Y*C");
            add("DTP*431*D8*20261120");
            add("HI*BK:4019*BF:25000");
            add("NM1*DN*1*WELBY*MARCUS****XX*1000000004");
            for (int line = 1; line <= 2; ++line) {
                add("LX*" + std::to_string(line));
                add(line == 1 ? "SV1*HC:99213:25*100*UN*1***1" : "SV1*HC:81002*50*UN*1***1");
                add("DTP*472*D8*20261201");
                add("REF*6R*" + std::to_string(claim) + "000" + std::to_string(line));
            }
        }
        add("SE*0*000" + std::to_string(p + 1));
        add("GE*1*" + std::to_string(p + 1));
        add("IEA*1*00000000" + std::to_string(p + 1));
    }
    return out;
}

// ---- the data folder ----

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
    for (const auto& spec : splitCsv(line)) {
        const auto a = spec.find(':'), b = spec.find(':', a + 1);
        const auto type = static_cast<dbf::FieldType>(spec[a + 1]);
        fields.push_back({spec.substr(0, a), type, std::stoi(spec.substr(b + 1)), 0});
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

struct DataFolder {
    fsys::path root, data, input;
    std::string claimFile;
    int claims;

    explicit DataFolder(int claimCount) : claims(claimCount) {
        std::string tmpl = (fsys::temp_directory_path() / "qmbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        data = root / "data";
        fsys::create_directories(data);
        const fsys::path support = fsys::path(__FILE__).parent_path().parent_path() / "tests/fixtures/support";
        makeCatalogue(support / "ANSI_SEG.csv", data, "ANSI_SEG");
        makeCatalogue(support / "UB92_SEG.csv", data, "UB92_SEG");

        db::Database db(data);
        db.createTable("RCVIDS", {{"DESTID", dbf::FieldType::Character, 30, 0},
                                  {"CARABBR", dbf::FieldType::Character, 50, 0},
                                  {"CARRIER_NA", dbf::FieldType::Character, 60, 0}});
        db.exec("INSERT INTO RCVIDS VALUES ('12345', 'MC', 'MEDICARE'), ('67890', 'BS', 'BLUE SHIELD'), "
                "('UNMATCHED', 'QQ', 'UNLISTED PAYER')");
        common::tables::CreateCarrierTable(data);
        for (const char* abbr : {"MC", "BS", "QQ"}) {
            fsys::create_directories(data / "carriers" / abbr);
            db.exec("INSERT INTO CARRIER (CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH) VALUES (?, ?, ?, ?)",
                    {std::string("Carrier ") + abbr, std::string("Contractor ") + abbr, std::string(abbr),
                     (data / "carriers" / abbr).string()});
        }
        claimFile = generate(claimCount);
    }
    ~DataFolder() {
        std::error_code ec;
        fsys::remove_all(root, ec);
    }
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A "Vm...:" line of /proc/self/status, in kB; 0 when not there.
long procStatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

// Starts a new peak for VmHWM (Linux: writing 5 to clear_refs).
void resetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void runIntake(benchmark::State& state, bool split) {
    const int claims = static_cast<int>(state.range(0));
    DataFolder folder(claims);
    reg::Store settings(folder.root / "registry");
    settings.createKey(kAppSettingsKey);
    const fsys::path work = folder.data / "carriers" / "MC" / "MC261212.pef";
    double seconds = 0, recognitionSeconds = 0, loadSeconds = 0, splitSeconds = 0;
    double recognitionCpu = 0, loadCpu = 0, splitCpu = 0;
    long splitRssBeforeKb = 0, splitPeakKb = 0;
    long processPeakKb = 0;  // kept here: measuring the split's own peak resets the kernel's

    // One pass; returns an error text or "".
    auto pass = [&](bool timed) -> std::string {
        fs::writeFile(work, folder.claimFile);
        fs::removeFile(folder.data / "HIST_TMP.dbf");
        common::SharedValues shared;
        shared.DataFolder = folder.data.string();
        shared.CurrentClaimFile = work.string();
        SilentPrompter prompter;
        intake::NullIntakeProgress progress;
        Outbox outbox;
        if (timed) state.ResumeTiming();

        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        intake::RecordParseFile(shared, prompter, progress, work);
        shared.TotalClaimCount = intake::GetClaimCount(shared, prompter, progress, work);
        const auto recognised = Clock::now();
        const double cpuRecognised = cpuSeconds();
        intake::DBFMerge(shared, prompter, progress, work);
        const auto loaded = Clock::now();
        const double cpuLoaded = cpuSeconds();
        long rssBefore = 0;
        if (split) {
            rssBefore = procStatusKb("VmRSS");
            processPeakKb = std::max(processPeakKb, procStatusKb("VmHWM"));
            resetPeakRss();
        }
        // The split of the file by carrier joins here.
        if (split) intake::DBFParsebyCarrier(shared, prompter, settings, outbox);
        const auto done = Clock::now();
        const double cpuDone = cpuSeconds();
        if (timed) state.PauseTiming();
        if (timed) {
            seconds += std::chrono::duration<double>(done - start).count();
            recognitionSeconds += std::chrono::duration<double>(recognised - start).count();
            loadSeconds += std::chrono::duration<double>(loaded - recognised).count();
            splitSeconds += std::chrono::duration<double>(done - loaded).count();
            recognitionCpu += cpuRecognised - cpuStart;
            loadCpu += cpuLoaded - cpuRecognised;
            splitCpu += cpuDone - cpuLoaded;
            if (split) {
                splitRssBeforeKb = std::max(splitRssBeforeKb, rssBefore);
                splitPeakKb = std::max(splitPeakKb, procStatusKb("VmHWM"));
            }
        }

        if (shared.TotalClaimCount != claims || shared.ClaimUCNCounter != claims || prompter.boxes != 0)
            return "unexpected result: " + std::to_string(shared.ClaimUCNCounter) + " claims, " + prompter.last;
        if (split && outbox.rows.size() != 3) return "the split made no three carrier files";
        return {};
    };

    if (const std::string error = pass(false); !error.empty()) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        if (const std::string error = pass(true); !error.empty()) state.SkipWithError(error.c_str());
        state.ResumeTiming();
    }
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims) * static_cast<double>(state.iterations()) / seconds);
    const double n = static_cast<double>(state.iterations());
    state.counters["recognition_s"] = recognitionSeconds / n;  // recognition, normalisation, claim count
    state.counters["load_s"] = loadSeconds / n;
    state.counters["recognition_cpu_s"] = recognitionCpu / n;
    state.counters["load_cpu_s"] = loadCpu / n;
    if (split) {
        state.counters["split_s"] = splitSeconds / n;
        state.counters["split_cpu_s"] = splitCpu / n;
        state.counters["split_rss_before_MB"] = static_cast<double>(splitRssBeforeKb) / 1024.0;
        state.counters["split_peak_rss_MB"] = static_cast<double>(splitPeakKb) / 1024.0;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(std::max(processPeakKb, peakRssKb())) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(folder.claimFile.size()) / (1024.0 * 1024.0);
}

void BM_RecognitionAndLoad(benchmark::State& state) { runIntake(state, false); }
void BM_RecognitionLoadAndSplit(benchmark::State& state) { runIntake(state, true); }

BENCHMARK(BM_RecognitionAndLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RecognitionLoadAndSplit)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
