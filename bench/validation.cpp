// Throughput of the claim validation engine alone: a generated clean
// professional 837 for carrier MC is taken in (recognition, load, split) by
// the batch driver, untimed, and the engine's call made by the driver is the
// only thing timed. The carrier's finishing step is left out (a port that
// does nothing), so the figure is the check of the work table against MC's
// rule tables and nothing else.
//
// The claims are built to pass MC's rule tables: an error dialog fails the
// benchmark, and so does a run that checked fewer claims than the file has.
// Counter claims_per_second: claims of the file / time of the engine call.
// The 10,000 and 50,000 claim runs show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "intake/pending_search.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"

// The sample tables kept as CSV (the test fixtures' reader).
#include "../tests/support/fixture_tables.cpp"

namespace {

namespace fsys = std::filesystem;
using namespace qm;

constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";
const fsys::path kFixtures = fsys::path(__FILE__).parent_path().parent_path() / "tests/fixtures";

// Answers every box with its first button and counts them.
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

// A clean file raises no error: a dialog is a failure of the benchmark
// (answered Ignore so the run still ends).
class FailingDialogs : public validation::ErrorDialogPort {
public:
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override { return fail(r); }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override { return fail(r); }
    int shown = 0;
    std::string first;

private:
    validation::DialogClose fail(validation::ErrorDialogRequest& r) {
        if (shown++ == 0) first = r.ctx.shared.ErrorDescriptor.items[1];
        r.ctx.shared.ErrorDecision = "{Ignore}";
        return validation::DialogClose::Answered;
    }
};

class ListOutbox : public intake::OutboxView, public validation::OutboxWindowPort, public batch::OutboxHandOver {
public:
    intake::OutboxList& list() override { return rows; }
    void showIfHidden() override {}
    void refresh() override {}
    void hide() override {}
    void unload() override {}
    int rowCount() override { return static_cast<int>(rows.rows().size()); }
    void slideIntoView() override {}
    intake::OutboxList rows;
};

class NoMark : public batch::APMarkQuestion {
public:
    std::string ask() override { return "0"; }
};

// The engine as the driver calls it, with a clock around the call.
class TimedValidation : public batch::ValidationEngine {
public:
    TimedValidation(batch::ValidationEngine& engine, const common::SharedValues& shared)
        : engine_(engine), shared_(shared) {}
    void dbfCheckforErrors() override {
        const std::uint64_t writesBefore = dbf::changeCount();
        const auto start = std::chrono::steady_clock::now();
        engine_.dbfCheckforErrors();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writes += dbf::changeCount() - writesBefore;
        ++calls;
        checked = shared_.ClaimsCheckedCount;
        decision = shared_.ErrorDecision;
    }
    double seconds = 0;
    int calls = 0;
    long checked = 0;
    std::uint64_t writes = 0;  // table writes made by the engine
    std::string decision;

private:
    batch::ValidationEngine& engine_;
    const common::SharedValues& shared_;
};

// `claims` clean claims for MC (receiver 12345), one interchange; every
// subscriber has two claims of one service line each.
std::string generate(int claims) {
    std::string out;
    out.reserve(static_cast<std::size_t>(claims) * 420);
    auto add = [&](const std::string& s) { out += s; out += "~\r\n"; };
    add("ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:");
    add("GS*HC*QMSUBMIT01*12345*20261212*0930*1*X*004010X098A1");
    add("ST*837*0001");
    int segments = 1;
    auto seg = [&](const std::string& s) { add(s); ++segments; };
    seg("BHT*0019*00*000001*20261212*0930*CH");
    seg("REF*87*004010X098A1");
    seg("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01");
    seg("PER*IC*TERRY BILLER*TE*5555550100");
    seg("NM1*40*2*MEDICARE PART B*****46*12345");
    seg("HL*1**20*1");
    seg("PRV*BI*ZZ*207Q00000X");
    seg("NM1*85*2*SUNNYDALE FAMILY CLINIC*****24*990000001");
    seg("N3*100 MAPLE AVENUE");
    seg("N4*SPRINGFIELD*OH*45501");
    seg("REF*1C*PV0000001");
    int hl = 1;
    for (int claim = 1; claim <= claims; ++claim) {
        if (claim % 2 == 1) {
            const std::string member = std::to_string(100000 + claim);
            seg("HL*" + std::to_string(++hl) + "*1*22*0");
            seg("SBR*P*18*GRP100******MB");
            seg("NM1*IL*1*PATIENT*ALEX*Q***MI*" + member + "A");
            seg("N3*" + std::to_string(claim % 900 + 1) + " OAK STREET");
            seg("N4*SPRINGFIELD*OH*45502");
            seg("DMG*D8*19600115*F");
            seg("NM1*PR*2*MEDICARE PART B*****PI*12345");
        }
        seg("CLM*CH" + std::to_string(claim) + "*150***11::1*Y*A*Y*Y*C");
        seg("HI*BK:4019");
        seg("LX*1");
        seg("SV1*HC:99213*150*UN*1***1");
        seg("DTP*472*D8*20261201");
    }
    ++segments;
    add("SE*" + std::to_string(segments) + "*0001");
    add("GE*1*1");
    add("IEA*1*000000001");
    return out;
}

// A data folder with the sample carriers and MC's rule tables.
struct DataFolder {
    fsys::path root, data;
    explicit DataFolder() {
        std::string tmpl = (fsys::temp_directory_path() / "qmcheck-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        data = root / "data";
        fsys::create_directories(data);
        testsupport::makeTablesFromFolder(kFixtures / "support", data);
        const std::string prefix = data.string() + "/";
        db::Database(data).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                                {prefix, prefix});
        for (const char* folder : {"carriers/MC", "carriers/BS", "Mixed", "input/mc", "input/bs", "input/zz"})
            fsys::create_directories(data / folder);
        for (const auto& entry : fsys::directory_iterator(kFixtures / "validation/carrier")) {
            if (entry.path().extension() != ".csv") continue;
            const std::string table = entry.path().stem().string();
            const std::string abbr = table.substr(0, 2);
            const fsys::path folder = abbr == "MC" || abbr == "BS" ? data / "carriers" / abbr : data;
            testsupport::makeTableFromCsv(entry.path(), folder, table);
        }
    }
    ~DataFolder() {
        std::error_code ec;
        fsys::remove_all(root, ec);
    }
};

void BM_Validation(benchmark::State& state) {
    const int claims = static_cast<int>(state.range(0));
    const std::string file = generate(claims);
    double seconds = 0;
    int dialogs = 0;
    double writes = 0;
    std::string error;
    for (auto _ : state) {
        DataFolder folder;
        reg::Store settings(folder.root / "registry");
        settings.createKey(kAppSettingsKey);
        fs::writeFile(folder.data / "input/mc/MCELEX.UNC", file);
        common::SharedValues shared;
        shared.DataFolder = folder.data.string();
        CountingPrompter prompter;
        FailingDialogs dialogPort;
        batch::RecordingProgress progress;
        ListOutbox outbox;
        batch::NoRunReports reports;
        NoMark mark;
        validation::NoCarrierFinishing finishing;

        intake::DAOGetClaimsPendingList(shared, prompter, "NEW");
        shared.ClaimFileQueue = shared.FoundFileList;
        batch::IntakeStepsOverIntake intake(shared, prompter, progress, settings, outbox);
        validation::ValidationService engine(
            validation::EnginePorts{shared, settings, prompter, dialogPort, progress, outbox, finishing});
        TimedValidation timed(engine, shared);
        batch::BatchDriver driver(
            batch::BatchRunPorts{shared, settings, prompter, progress, intake, timed, reports, mark, outbox});
        // The driver takes the file in and calls the engine once; only that
        // call is timed (the iteration's own time is set to it).
        driver.tmrGo_Timer();
        seconds += timed.seconds;
        state.SetIterationTime(timed.seconds);

        dialogs += dialogPort.shown;
        writes += static_cast<double>(timed.writes);
        if (error.empty()) {
            if (timed.calls != 1)
                error = "the engine was called " + std::to_string(timed.calls) + " times; last box: " + prompter.last;
            else if (dialogPort.shown)
                error = "error dialog shown: " + dialogPort.first;
            else if (timed.checked != claims || !timed.decision.empty())
                error = "claims checked: " + std::to_string(timed.checked) + " " + timed.decision +
                        "; last box: " + prompter.last;
        }
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
    state.counters["claims"] = claims;
    state.counters["claims_per_second"] =
        benchmark::Counter(static_cast<double>(claims) * static_cast<double>(state.iterations()) / seconds);
    state.counters["dialogs"] = dialogs;
    state.counters["table_writes"] = writes;
}

BENCHMARK(BM_Validation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
