// Stand-ins for the parts a batch run hands over to, and a data folder with
// a settings store, for the batch tests.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "common/tables/history_tables.h"
#include "intake/outbox_row.h"
#include "platform/apdb/connection.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "support/temp_folder.h"

namespace qm::batch::testing {

inline constexpr const char* kAppSettingsKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// Intake steps that only record what they were asked and do what a test
// says: stop after a step of a file, add claim rows to HIST_TMP at its load.
class FakeIntake : public IntakeSteps {
public:
    explicit FakeIntake(common::SharedValues& shared) : s_(shared) {}

    void MoveClaimsFile(const std::string& claimFile, const std::string& carrierAbbr) override {
        file_ = claimFile;
        calls.push_back("move " + claimFile + " " + carrierAbbr);
        if (failMove.count(claimFile)) throw NumberedError(61, "Disk full");
        s_.CurrentClaimFile = stopAt("move") ? "{STOP}" : claimFile + ".pef";
    }
    void RecordParseFile(const std::string& claimFile) override {
        calls.push_back("parse " + claimFile);
        if (stopAt("parse")) s_.CurrentClaimFile = "{STOP}";
    }
    std::int32_t GetClaimCount(const std::string& claimFile) override {
        calls.push_back("count " + claimFile);
        if (stopAt("count")) s_.CurrentClaimFile = "{STOP}";
        return claimsOf(file_);
    }
    void DBFMerge(const std::string& claimFile) override {
        calls.push_back("merge " + claimFile);
        const std::filesystem::path data = s_.DataFolder;
        db::Database db(data);
        if (!db.tableExists("HIST_TMP")) common::tables::CreateTempHXTable(data);
        db::Database fresh(data);
        for (int i = 0; i < claimsOf(file_); ++i) {
            const std::int64_t ucn = ++s_.ClaimUCNCounter;
            fresh.exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, EXCLUDED) VALUES (?, 'MC', "
                       "'Medicare', ?, 'DOE', 0)",
                       {ucn, "CH" + std::to_string(ucn)});
        }
        if (stopAt("merge")) s_.CurrentClaimFile = "{STOP}";
    }
    void DBFParsebyCarrier() override {
        calls.push_back("split");
        if (stopAt("split")) s_.CurrentClaimFile = "{STOP}";
        s_.ClaimsReadyToCheck = !noCarrier.count(file_);
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> stopAfter;  // queued path -> "move", "parse", "count", "merge", "split"
    std::map<std::string, int> claims;             // queued path -> claims in the file (default 1)
    std::set<std::string> noCarrier;               // queued paths whose split makes no work table
    std::set<std::string> failMove;                // queued paths whose working copy fails

private:
    bool stopAt(const char* step) const {
        auto it = stopAfter.find(file_);
        return it != stopAfter.end() && it->second == step;
    }
    int claimsOf(const std::string& file) const {
        auto it = claims.find(file);
        return it == claims.end() ? 1 : it->second;
    }
    common::SharedValues& s_;
    std::string file_;
};

class FakeValidation : public ValidationEngine {
public:
    void dbfCheckforErrors() override {
        ++calls;
        if (onCheck) onCheck(calls);
    }
    int calls = 0;
    std::function<void(int call)> onCheck;
};

class FakeReports : public RunReports {
public:
    void ShowReports() override {
        ++calls;
        if (onShow) onShow();
    }
    int calls = 0;
    std::function<void()> onShow;
};

// The out-box as the split writes it and as the completion hands it over.
class FakeOutbox : public intake::OutboxView, public OutboxHandOver {
public:
    void showIfHidden() override { ++shown; }
    intake::OutboxList& list() override { return rows; }
    int rowCount() override { return static_cast<int>(rows.size()); }
    void slideIntoView() override { ++slid; }
    void unload() override { ++unloaded; }
    void dropRow(const std::string& key) override { rows.remove(key); }

    intake::OutboxList rows;
    int shown = 0, slid = 0, unloaded = 0;
};

// An AltaPoint connection that records each statement with its values.
class RecordingConnection : public apdb::Connection {
public:
    struct Log {
        std::vector<apdb::Command> executed;
        bool closed = false;
    };
    explicit RecordingConnection(std::shared_ptr<Log> log,
                                 std::function<void(const apdb::Command&)> failWith = {})
        : log_(std::move(log)), failWith_(std::move(failWith)) {}

    apdb::Dialect dialect() const override { return apdb::Dialect::LocalTables; }
    void execute(const apdb::Command& command) override {
        if (failWith_) failWith_(command);
        log_->executed.push_back(command);
    }
    db::RowSet query(const apdb::Command& command) override {
        if (failWith_) failWith_(command);
        log_->executed.push_back(command);
        return {};
    }
    void close() override { log_->closed = true; }

private:
    std::shared_ptr<Log> log_;
    std::function<void(const apdb::Command&)> failWith_;
};

// A data folder and a settings store in a temporary folder, the shared
// values pointing at them, and every port a run needs.
struct RunSetup {
    RunSetup()
        : data(tmp.path() / "data"),
          store(tmp.path() / "registry"),
          intake(shared),
          markQuestion(prompter) {
        std::filesystem::create_directories(data);
        store.createKey(kAppSettingsKey);
        shared.DataFolder = data.string();
    }

    BatchRunPorts ports(IntakeSteps& steps) {
        BatchRunPorts p{shared, store, prompter, progress, steps, validation, reports, markQuestion, outbox};
        if (opener) p.openAPConnection = opener;
        return p;
    }
    BatchRunPorts ports() { return ports(intake); }
    // The same with another progress window (the real one).
    BatchRunPorts portsWith(ProgressPort& window) {
        BatchRunPorts p{shared, store, prompter, window, intake, validation, reports, markQuestion, outbox};
        if (opener) p.openAPConnection = opener;
        return p;
    }

    db::Database db() { return db::Database(data); }
    bool tableThere(const char* name) { return db().tableExists(name); }
    void queue(const std::string& name, const std::string& abbr, const std::string& path) {
        auto& row = shared.ClaimFileQueue.add();
        row.carrierName = name;
        row.carrierAbbr = abbr;
        row.fullPath = path;
    }

    qm::testsupport::TempFolder tmp;
    std::filesystem::path data;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingProgress progress;
    FakeIntake intake;
    FakeValidation validation;
    FakeReports reports;
    PromptedAPMarkQuestion markQuestion;
    FakeOutbox outbox;
    APConnectionOpener opener;  // empty: apdb::openConnection
};

}  // namespace qm::batch::testing
