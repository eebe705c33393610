// Throughput of the claim-file intake on a generated professional 837:
// recognition and normalisation, claim count and the load into RAW_ANSI with
// one HIST_TMP row per claim; the same followed by the split into the
// carriers' work tables; and the whole road for a file whose one payer routes
// to a carrier that is not installed (every claim logged and excluded).
//
// Counters: claims_per_second (claims of the file / wall time of one pass);
// per phase the wall seconds (recognition_s, load_s, split_s) and the CPU
// seconds of the process (*_cpu_s), which a busy machine inflates less;
// split_claims_per_second (claims / split_s). Memory: peak_rss_MB is the
// process's peak resident memory during a pass, measured from a fresh peak
// at the start of every pass (Linux), so a 100,000 claim run does not inherit
// the 10,000 claim run's peak; rss_growth_MB is that peak less the resident
// memory when the pass starts (after the heap has given back what earlier
// passes freed). The claim file is generated onto disk and
// copied for each pass, so the benchmark itself holds no copy of it. The
// 10,000 and 100,000 claim runs show whether time and memory grow linearly.
//
// One untimed pass runs first, so that the timed passes write into page
// cache the system has already handed out (on a virtual machine the first
// touch of fresh memory costs the host's time, not the program's).
#include <benchmark/benchmark.h>

#include <malloc.h>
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

struct Payer {
    const char* receiverId;
    const char* name;
};

// The three payers of a mixed file (routed to MC, BS and QQ) and one routed
// to NI, which no installed carrier has.
const std::vector<Payer> kThreePayers = {
    {"12345", "MEDICARE PART B"}, {"C67890", "BLUE SHIELD"}, {"99999", "UNLISTED HEALTH PLAN"}};
const std::vector<Payer> kNotInstalledPayer = {{"55555", "RETIRED HEALTH PLAN"}};

// Writes a file of `claims` claims spread over `payers`, one interchange
// each; every subscriber has two claims of two service lines; one segment per
// line. Written in blocks.
void generate(const fsys::path& file, int claims, const std::vector<Payer>& payers) {
    std::ofstream outFile(file, std::ios::binary);
    if (!outFile) throw std::runtime_error("cannot write " + file.string());
    std::string out;
    auto add = [&](const std::string& s) {
        out += s;
        out += "~\r\n";
        if (out.size() >= (1u << 20)) {
            outFile.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    };
    const int count = static_cast<int>(payers.size());
    int claim = 0;
    for (int p = 0; p < count; ++p) {
        const int mine = claims / count + (p < claims % count ? 1 : 0);
        const std::string rid = payers[std::size_t(p)].receiverId;
        const std::string name = payers[std::size_t(p)].name;
        add(isa(p + 1, rid).substr(0, 105));
        add("GS*HC*QMSUBMIT01*" + rid + "*20261212*0930*" + std::to_string(p + 1) + "*X*004010X098A1");
        add("ST*837*000" + std::to_string(p + 1));
        add("BHT*0019*00*" + std::to_string(p + 1) + "*20261212*0930*CH");
        add("REF*87*004010X098A1");
        add("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01");
        add("PER*IC*TERRY BILLER*TE*5555550100");
        add("NM1*40*2*" + name + "*****46*" + rid);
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
                add("NM1*PR*2*" + name + "*****PI*" + rid);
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
    outFile.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!outFile.flush()) throw std::runtime_error("cannot write " + file.string());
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
    for (const auto& column : splitCsv(line)) {
        const auto a = column.find(':'), b = column.find(':', a + 1);
        const auto type = static_cast<dbf::FieldType>(column[a + 1]);
        fields.push_back({column.substr(0, a), type, std::stoi(column.substr(b + 1)), 0});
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
    fsys::path root, data, claimFile;
    std::uintmax_t claimFileBytes = 0;

    DataFolder(int claims, const std::vector<Payer>& payers) {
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
                "('55555', 'NI', 'RETIRED PLAN'), ('UNMATCHED', 'QQ', 'UNLISTED PAYER')");
        common::tables::CreateCarrierTable(data);
        for (const char* abbr : {"MC", "BS", "QQ"}) {
            fsys::create_directories(data / "carriers" / abbr);
            db.exec("INSERT INTO CARRIER (CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH) VALUES (?, ?, ?, ?)",
                    {std::string("Carrier ") + abbr, std::string("Contractor ") + abbr, std::string(abbr),
                     (data / "carriers" / abbr).string()});
        }
        claimFile = root / "claims.837";
        generate(claimFile, claims, payers);
        claimFileBytes = fsys::file_size(claimFile);
    }
    ~DataFolder() {
        std::error_code ec;
        fsys::remove_all(root, ec);
    }
};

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

enum class Road {
    Load,           // recognition, claim count and load
    Split,          // the same and the split, three installed carriers
    NotInstalled,   // the same and the split, one payer whose carrier is not installed
};

void runIntake(benchmark::State& state, Road road) {
    const int claims = static_cast<int>(state.range(0));
    const bool split = road != Road::Load;
    DataFolder folder(claims, road == Road::NotInstalled ? kNotInstalledPayer : kThreePayers);
    reg::Store settings(folder.root / "registry");
    settings.createKey(kAppSettingsKey);
    const fsys::path work = folder.data / "carriers" / "MC" / "MC261212.pef";
    double seconds = 0, recognitionSeconds = 0, loadSeconds = 0, splitSeconds = 0;
    double recognitionCpu = 0, loadCpu = 0, splitCpu = 0;
    long peakKb = 0, growthKb = 0;

    // One pass; returns an error text or "".
    auto pass = [&](bool timed) -> std::string {
        if (!fs::copyFile(folder.claimFile, work, true)) return "cannot copy the claim file";
        fs::removeFile(folder.data / "HIST_TMP.dbf");
        fs::removeFile(folder.data / "Errors.dbf");
        common::SharedValues shared;
        shared.DataFolder = folder.data.string();
        shared.CurrentClaimFile = work.string();
        SilentPrompter prompter;
        intake::NullIntakeProgress progress;
        Outbox outbox;
        ::malloc_trim(0);  // what earlier passes freed goes back, so it does not hide this pass's growth
        resetPeakRss();
        const long rssBefore = procStatusKb("VmRSS");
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
            const long peak = procStatusKb("VmHWM");
            peakKb = std::max(peakKb, peak);
            growthKb = std::max(growthKb, peak - rssBefore);
        }

        if (shared.TotalClaimCount != claims || shared.ClaimUCNCounter != claims)
            return "unexpected result: " + std::to_string(shared.ClaimUCNCounter) + " claims, " + prompter.last;
        if (road == Road::NotInstalled) {
            // The carrier that is not installed, then no payer left.
            if (prompter.boxes != 2 || !outbox.rows.empty()) return "unexpected boxes: " + prompter.last;
            db::Database db(folder.data);
            const auto logged = db.queryAll("SELECT COUNT(*) FROM ERRORS").rows.at(0).at(0);
            const auto excluded = db.queryAll("SELECT COUNT(*) FROM HIST_TMP WHERE EXCLUDED = 1").rows.at(0).at(0);
            if (logged != db::Value{std::int64_t{claims}} || excluded != db::Value{std::int64_t{claims}})
                return "the claims were not all logged and excluded";
            return {};
        }
        if (prompter.boxes != 0) return "unexpected box: " + prompter.last;
        if (split && outbox.rows.size() != 3) return "the split made no three carrier files";
        return {};
    };

    if (const std::string error = pass(false); !error.empty()) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        if (const std::string error = pass(true); !error.empty()) state.SkipWithError(error.c_str());
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] = benchmark::Counter(static_cast<double>(claims) * n / seconds);
    state.counters["recognition_s"] = recognitionSeconds / n;  // recognition, normalisation, claim count
    state.counters["load_s"] = loadSeconds / n;
    state.counters["recognition_cpu_s"] = recognitionCpu / n;
    state.counters["load_cpu_s"] = loadCpu / n;
    if (split) {
        state.counters["split_s"] = splitSeconds / n;
        state.counters["split_cpu_s"] = splitCpu / n;
        state.counters["split_claims_per_second"] = static_cast<double>(claims) * n / splitSeconds;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["rss_growth_MB"] = static_cast<double>(growthKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(folder.claimFileBytes) / (1024.0 * 1024.0);
}

void BM_RecognitionAndLoad(benchmark::State& state) { runIntake(state, Road::Load); }
void BM_RecognitionLoadAndSplit(benchmark::State& state) { runIntake(state, Road::Split); }
void BM_NotInstalledCarrier(benchmark::State& state) { runIntake(state, Road::NotInstalled); }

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
BENCHMARK(BM_NotInstalledCarrier)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
