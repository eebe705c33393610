// A data folder with the sample carriers MC and BS and their rule tables
// (tests/fixtures/validation/carrier), a claim file taken through the real
// intake (recognition, load, split by carrier) and the real engine walking
// the work tables with the rule checks. The error dialogs are scripted: each
// shown error is recorded and answered from a queue ("{Ignore}" when the
// queue is empty).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "fixture_tables.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "pipeline_ports.h"
#include "platform/registry/registry.h"
#include "temp_folder.h"
#include "validation/element_checks.h"
#include "validation/engine_context.h"
#include "validation/validation_run.h"

namespace qm::validation::checks_testing {

namespace fsys = std::filesystem;

inline const fsys::path kFixtures(QM_FIXTURES_DIR);
inline constexpr const char* kAppSettings = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// One error dialog as the engine showed it.
struct ShownError {
    bool conditional = false;  // frmFoundConditionalError
    std::array<std::string, 21> slots{};
    std::vector<std::string> validValues;  // ValidValueList
    std::vector<std::string> cptICD9;      // the ICD9 codes listed with the procedure code
    std::vector<std::string> conditValid;  // Valid of every conditional rule row
    std::size_t conditCurrent = 0;         // the conditional row current at the raise
    std::string carrier;                   // CurrentCarrierAbbr

    std::string code() const { return slots[1].substr(0, 2); }
};

// A reply to one dialog.
struct Reply {
    std::string decision;  // ErrorDecision
    std::string entry;     // slot 19 ("ONE"/"TWO") for the conditional dialog
};

class ScriptedDialogs : public ErrorDialogPort {
public:
    DialogClose showFoundError(ErrorDialogRequest& request) override { return show(request, false); }
    DialogClose showFoundConditionalError(ErrorDialogRequest& request) override { return show(request, true); }

    std::vector<ShownError> shown;
    std::deque<Reply> replies;

private:
    DialogClose show(ErrorDialogRequest& request, bool conditional) {
        EngineContext& ctx = request.ctx;
        ShownError e;
        e.conditional = conditional;
        e.slots = ctx.shared.ErrorDescriptor.items;
        e.validValues = ctx.shared.ValidValueList;
        e.cptICD9 = ctx.row.cptICD9;
        for (const auto& r : ctx.row.condit.rows) e.conditValid.push_back(r.Valid.value_or(""));
        e.conditCurrent = ctx.row.condit.current;
        e.carrier = ctx.shared.CurrentCarrierAbbr;
        shown.push_back(e);
        Reply reply{"{Ignore}", ""};
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
        ctx.shared.ErrorDecision = reply.decision;
        if (conditional) ctx.shared.ErrorDescriptor[19] = reply.entry;
        return DialogClose::Answered;
    }
};

using testsupport::ListOutbox;

class CountingFinishing : public CarrierFinishingPort {
public:
    void AnsiPostFormats(int carrierIndex) override { finished.push_back(carrierIndex); }
    std::vector<int> finished;
};

class CarrierChecks : public ::testing::Test {
protected:
    void SetUp() override {
        data = tmp.path() / "data";
        fsys::create_directories(data / "carriers/MC");
        fsys::create_directories(data / "carriers/BS");
        const fsys::path support = kFixtures / "support";
        for (const char* t : {"CARRIER", "RCVIDS", "ANSI_SEG", "UB92_SEG"})
            testsupport::makeTableFromCsv(support / (std::string(t) + ".csv"), data, t);
        const std::string prefix = data.string() + "/";
        db::Database(data).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                                {prefix, prefix});
        // The rule tables: MC* and BS* into their carrier folders, the rest
        // (explanation texts) into the data folder.
        for (const auto& entry : fsys::directory_iterator(kFixtures / "validation/carrier")) {
            if (entry.path().extension() != ".csv") continue;
            const std::string stem = entry.path().stem().string();
            fsys::path folder = data;
            if (stem.rfind("MC", 0) == 0) folder = data / "carriers/MC";
            if (stem.rfind("BS", 0) == 0) folder = data / "carriers/BS";
            testsupport::makeTableFromCsv(entry.path(), folder, stem);
        }
        shared.DataFolder = data.string();
        store = std::make_unique<reg::Store>(tmp.path() / "registry");
        ASSERT_TRUE(store->createKey(kAppSettings));
    }

    db::Database dataDb() { return db::Database(data); }
    db::Database carrierDb(const char* abbr) { return db::Database(data / "carriers" / abbr); }

    // Takes the claim file through recognition, load and split; answers OK to
    // the split's messages about carriers that are not installed.
    void takeIn(const fsys::path& claimFile, int notInstalledMessages = 0) {
        const fsys::path work = data / "MC261212.pef";
        ASSERT_TRUE(fs::writeFile(work, fs::readFile(claimFile).value()));
        shared.CurrentClaimFile = work.string();
        intake::RecordParseFile(shared, prompter, progress, work);
        ASSERT_NE(shared.CurrentClaimFile, "{STOP}");
        shared.TotalClaimCount = intake::GetClaimCount(shared, prompter, progress, work);
        intake::DBFMerge(shared, prompter, progress, work);
        for (int i = 0; i < notInstalledMessages; ++i) prompter.reply(dlg::UserReply::OK);
        intake::DBFParsebyCarrier(shared, prompter, *store, outbox);
        ASSERT_EQ(prompter.pending(), 0u);
        promptsBeforeCheck = prompter.calls().size();
    }
    void takeInClaims(const char* name) { takeIn(kFixtures / "validation/claims" / name); }

    // Runs the engine over the carriers of the file with the rule checks.
    void check() {
        EnginePorts ports{shared, *store, prompter, dialogs, progress, outbox, finishing};
        dbfCheckforErrors(ports, checkElement);
    }

    // The codes of the errors shown, in order ("V-1200-NM109", ...: slot 1).
    std::vector<std::string> shownKeys() const {
        std::vector<std::string> out;
        for (const auto& e : dialogs.shown) out.push_back(e.slots[1]);
        return out;
    }
    // The message boxes the check showed (the intake's left out).
    std::vector<dlg::PromptCall> checkPrompts() const {
        return {prompter.calls().begin() + static_cast<std::ptrdiff_t>(promptsBeforeCheck), prompter.calls().end()};
    }

    // The RAWDATA of a carrier's work-table rows, in stored order.
    std::vector<std::string> workRows(const char* abbr) {
        std::vector<std::string> out;
        auto rows = carrierDb(abbr).query(std::string("SELECT RAWDATA, RAWDATA2 FROM ") + abbr + "ANSI");
        while (rows.next()) out.push_back(rows.text(0) + rows.text(1));
        return out;
    }

    // The rows of a carrier's work table that begin with `prefix`.
    std::vector<std::string> rowsStartingWith(const char* abbr, const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& r : workRows(abbr))
            if (r.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }

    // RecheckValues under Application Settings.
    void setRecheckValues(std::uint32_t value) {
        ASSERT_TRUE(store->set(kAppSettings, "RecheckValues", reg::Value::dword(value)));
    }
    // One column of the MC row of CARRIER (`column` is the test's own text).
    void setCarrierColumn(const std::string& column, const db::Value& value) {
        dataDb().exec("UPDATE CARRIER SET " + column + " = ? WHERE CAR_ABBR = 'MC'", {value});
    }
    // Runs a statement on MC's carrier folder (the tests change rule rows).
    void changeMC(const std::string& sql, const db::Params& params = {}) { carrierDb("MC").exec(sql, params); }

    void reply(std::string decision, std::string entry = {}) {
        dialogs.replies.push_back({std::move(decision), std::move(entry)});
    }

    testsupport::TempFolder tmp;
    fsys::path data;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    std::unique_ptr<reg::Store> store;
    batch::RecordingProgress progress;
    ListOutbox outbox;
    CountingFinishing finishing;
    ScriptedDialogs dialogs;
    std::size_t promptsBeforeCheck = 0;
};

}  // namespace qm::validation::checks_testing
