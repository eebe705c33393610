// A small carrier for the engine's tests: a data folder with CARRIER,
// HIST_TMP and (made by the engine) ERRORS, a carrier folder with the work
// table and the rule matrix made from the CSV fixtures, scripted dialogs and
// message boxes, a plain out-box list and a finishing step that only counts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "fixture_tables.h"
#include "intake/outbox_row.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "temp_folder.h"
#include "validation/engine_context.h"
#include "validation/rule_dispatch.h"
#include "validation/validation_run.h"

namespace qm::validation::testing {

inline std::filesystem::path fixtureFile(const std::string& name) {
    return std::filesystem::path(QM_FIXTURES_DIR) / "validation" / "engine" / name;
}

// Answers each error dialog from a queue and remembers what it showed.
class ScriptedDialogs : public ErrorDialogPort {
public:
    struct Reply {
        std::string decision;
        DialogClose close = DialogClose::Answered;
        std::string slot19;  // the conditional dialog's "ONE"/"TWO"
    };
    struct Shown {
        bool conditional = false;
        // Copied when the dialog is shown, since the engine empties the shared descriptor once the
        // reply is handled.
        common::ErrorDescriptor descriptor;
        std::vector<std::string> validValues;
    };

    ScriptedDialogs& reply(std::string decision, std::string slot19 = {}) {
        replies.push_back({std::move(decision), DialogClose::Answered, std::move(slot19)});
        return *this;
    }
    // Queues a close without an answer. show() then leaves ErrorDecision alone, so a test can see
    // what the engine does with a stale decision.
    ScriptedDialogs& closeBox() {
        replies.push_back({{}, DialogClose::CloseBox, {}});
        return *this;
    }

    DialogClose showFoundError(ErrorDialogRequest& request) override { return show(request, false); }
    DialogClose showFoundConditionalError(ErrorDialogRequest& request) override { return show(request, true); }

    std::deque<Reply> replies;
    std::vector<Shown> shown;

private:
    // Both dialog kinds end here and differ in the flag. The request is recorded before the queue
    // is checked, so a dialog without a reply still appears in `shown` although the call throws.
    DialogClose show(ErrorDialogRequest& request, bool conditional) {
        auto& shared = request.ctx.shared;
        shown.push_back({conditional, shared.ErrorDescriptor, shared.ValidValueList});
        if (replies.empty()) throw dlg::UnscriptedPrompt("error dialog without a scripted reply: " + shared.ErrorDescriptor[1]);
        Reply r = replies.front();
        replies.pop_front();
        if (r.close == DialogClose::Answered) {
            shared.ErrorDecision = r.decision;
            // An empty slot19 means the test gave none; slot 19 then keeps what it held.
            if (!r.slot19.empty()) shared.ErrorDescriptor[19] = r.slot19;
        }
        return r.close;
    }
};

class ListOutbox : public OutboxWindowPort {
public:
    intake::OutboxList& list() override { return rows; }
    void hide() override { hidden = true; }
    void unload() override { ++unloads; }

    intake::OutboxList rows;
    bool hidden = false;
    int unloads = 0;
};

class CountingFinishing : public CarrierFinishingPort {
public:
    // Records the carrier's position in CarriersToCheck, counted from 1: with two carriers and the
    // first stopped, `calls` holds 2.
    void AnsiPostFormats(int carrierIndex) override { calls.push_back(carrierIndex); }
    std::vector<int> calls;
};

// Every rule row applied, as "<rule SEGINDEX>/<ELEMENT_ID>:<value under test>".
struct AppliedLog {
    std::vector<std::string> rows;
};

// Reads and trims the element; a value "BAD" raises `code` (again after a
// re-check request) for the rules `which` accepts.
inline RuleApplier raiseOnBad(AppliedLog* log = nullptr, std::string code = "M-",
                              std::function<bool(const EngineContext&)> which = {}) {
    // Captures by value, but `log` is a pointer: the AppliedLog has to outlive the run.
    return [=](EngineContext& ctx) {
        readRuleValue(ctx);
        // Logged before the loop, so a re-check adds no second row.
        if (log) log->rows.push_back(std::to_string(ctx.rule.SEGINDEX) + "/" + ctx.rule.ELEMENT_ID + ":" +
                                     ctx.row.valueUnderTest);
        for (;;) {
            // `which` is tested before it is called, because calling an empty std::function
            // throws.
            if (ctx.row.valueUnderTest != "BAD" || (which && !which(ctx))) return StepResult::Continue;
            StepResult r = RaiseValidationError(ctx, code);
            // The value is not read again here; the loop relies on RaiseValidationError having put
            // the reply into valueUnderTest. With RecheckValues on, the replies "BAD" and " c9 "
            // give two dialogs before the loop ends.
            if (r == StepResult::RecheckValue) continue;
            return r;
        }
    };
}

class EngineTest : public ::testing::Test {
protected:
    // Leaves a data folder, its two tables and the shared values but no carrier; a test calls
    // addCarrier() before run().
    void SetUp() override {
        data = tmp.path() / "data";
        std::filesystem::create_directories(data);
        testsupport::makeTableFromCsv(fixtureFile("CARRIER.csv"), data, "CARRIER");
        testsupport::makeTableFromCsv(fixtureFile("HIST_TMP.csv"), data, "HIST_TMP");
        shared.DataFolder = data.string();
        shared.ElementSeparator = "*";
        shared.SubElementSeparator = ":";
        shared.SegmentTerminator = "~";
        shared.ClaimType = "PROF";
        shared.CurrentClaimFile = (tmp.path() / "claims.837").string();
        // Fits the six claims of CASCADE_ANSI.csv; tests that check the total over another file
        // set it themselves.
        shared.TotalClaimCount = 6;
    }

    // A carrier folder <abbr> with <abbr>ANSI from `workCsv` and the matrix,
    // its CarriersToCheck row and its out-box row "BATCH <batch>".
    std::filesystem::path addCarrier(const std::string& abbr, const std::string& name, const std::string& workCsv,
                                     int batch, const std::string& x12 = "Y", const std::string& payer = "TEST PAYER") {
        // carrierDB() builds the same path from the abbreviation, so the two have to change
        // together.
        auto folder = tmp.path() / ("carrier" + abbr);
        std::filesystem::create_directories(folder);
        testsupport::makeTableFromCsv(fixtureFile(workCsv), folder, abbr + "ANSI");
        testsupport::makeTableFromCsv(fixtureFile("MATRIX.csv"), folder, abbr + "MATRIX");
        testsupport::makeTableFromCsv(fixtureFile("UBMTRX.csv"), folder, abbr + "UBMTRX");
        common::CarrierCheckRow row;
        row.carrierName = name;
        row.carrierAbbr = abbr;
        row.folder = folder.string();
        row.x12 = x12;
        // The batch carries a leading blank; outboxKey() turns " 7" into "BATCH 7", the key the
        // tests look up.
        row.batch = " " + std::to_string(batch);
        shared.CarriersToCheck.add(row);
        intake::OutboxRow out;
        out.key = intake::outboxKey(row.batch);
        out.field(1) = payer;
        out.field(2) = abbr;
        outbox.rows.add(out);
        return folder;
    }

    // Back to no carrier at all (for tests that run the engine several times).
    void resetCarriers() {
        // The folders are removed while CarriersToCheck still names them. The data folder, the
        // registry store and the shared counters stay, so a loop over cases resets those itself.
        for (const auto& row : shared.CarriersToCheck) std::filesystem::remove_all(row.folder);
        shared.CarriersToCheck.clear();
        outbox.rows.clear();
        outbox.hidden = false;
        outbox.unloads = 0;
        finishing.calls.clear();
        // New objects drop unused replies and recorded calls, so replies queued before this are
        // lost.
        prompter = dlg::ScriptedPrompter();
        dialogs = ScriptedDialogs();
    }

    void setSetting(std::string_view key, std::string_view name, const common::RegistryValue& value) {
        auto at = common::RegistryRoutines::at(store, key);
        ASSERT_TRUE(at.CreateKey());
        bool number = std::holds_alternative<std::int32_t>(value);
        ASSERT_TRUE(at.SetRegistryValue(name, value, number ? reg::ValueType::DWord : reg::ValueType::String));
    }

    // The engine works on the fixture's own members, so a test reads the results from them after
    // run().
    EnginePorts ports() { return {shared, store, prompter, dialogs, progress, outbox, finishing}; }
    void run(RuleApplier applier) { dbfCheckforErrors(ports(), std::move(applier)); }

    db::Database carrierDB(const std::string& abbr = "TT") { return db::Database(tmp.path() / ("carrier" + abbr)); }
    db::Database dataDB() { return db::Database(data); }

    // The work table's segments in stored order, and which are excluded.
    std::vector<std::string> segments(const std::string& abbr = "TT") {
        // Excluded rows are included and nothing sorts the query, so index 7 here is the same row
        // as 7 in excludedRows().
        std::vector<std::string> out;
        auto rows = carrierDB(abbr).query("SELECT RAWDATA, RAWDATA2 FROM " + abbr + "ANSI");
        while (rows.next()) out.push_back(rows.text(0) + rows.text(1));
        return out;
    }
    std::vector<int> excludedRows(const std::string& abbr = "TT") {
        std::vector<int> out;
        auto rows = carrierDB(abbr).query("SELECT Coalesce(EXCLUDED, 0) FROM " + abbr + "ANSI");
        int i = 0;
        while (rows.next()) {
            if (rows.integer(0)) out.push_back(i);
            ++i;
        }
        return out;
    }
    std::vector<long> excludedClaims() {
        std::vector<long> out;
        auto rows = dataDB().query("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1 ORDER BY UCN");
        while (rows.next()) out.push_back(static_cast<long>(rows.integer(0)));
        return out;
    }
    db::RowSet errorRows() {
        auto db = dataDB();
        // The table may not exist yet, since the engine makes it; a test then gets an empty set
        // and must not read row 0.
        if (!db.tableExists("ERRORS")) return {};
        return db.queryAll("SELECT * FROM ERRORS");
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& c : prompter.calls()) out.push_back(c.title);
        return out;
    }
    // Splits at CR LF pairs; a lone CR or LF stays in the line. "A\r\nB" gives "A" and "B", and
    // "A\r\n" gives "A" without an empty line after it.
    static std::vector<std::string> lines(const std::filesystem::path& file) {
        // Binary mode keeps Windows from turning CR LF into LF before the split.
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::vector<std::string> out;
        std::string text = buffer.str(), line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.push_back(line);
                line.clear();
                ++i;
            } else {
                line += text[i];
            }
        }
        if (!line.empty()) out.push_back(line);
        return out;
    }

    // Declared first because `store` is initialised from tmp.path() and members are built in order
    // of declaration; being destroyed last, it also outlives the objects that use the folder.
    testsupport::TempFolder tmp;
    std::filesystem::path data;
    common::SharedValues shared;
    reg::Store store{tmp.path() / "registry"};
    dlg::ScriptedPrompter prompter;
    ScriptedDialogs dialogs;
    batch::RecordingProgress progress;
    ListOutbox outbox;
    CountingFinishing finishing;
};

}  // namespace qm::validation::testing
