#include "validation/validation_run.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "common/registry_routines.h"
#include "common/tables/run_tables.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "validation/engine_internals.h"
#include "validation/record_walk.h"
#include "validation/segment_log.h"
#include "validation/stop_and_save.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

// Passed over: NSF work tables are not checked.
void SkipNonANSICarrier() {}

std::optional<common::DateTime> dateOf(const db::Value& value) {
    auto* text = std::get_if<std::string>(&value);
    if (!text) return std::nullopt;
    std::string digits;
    for (char c : *text)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() != 8) return std::nullopt;
    return common::DateTime::fromParts(std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                                       std::stoi(digits.substr(6, 2)));
}

// S1 to S14. Returns false when the user chose Abort. When a step the check
// cannot do without (the databases, the CARRIER table, the work table, the
// rule matrix) failed and the user chose Ignore, `started` turns false and
// the set-up ends there.
bool setUpCarrier(EngineContext& ctx, common::ErrorGuard& guard, bool& started) {
    auto& in = ctx.internals();
    auto& shared = ctx.shared;
    const common::CarrierCheckRow& carrier = ctx.carrierRow();
    in.forgetCarrierTables();

    guard.step(1010, [&] {
        shared.CurrentCarrierPath = fs::EndingSlash(carrier.folder);
        shared.CurrentCarrierAbbr = carrier.carrierAbbr;
        shared.CarrierFileFormat = carrier.isX12() ? "ANSI" : "NSF";
    });
    started = false;
    const bool opened = guard.step(1020, [&] {
        in.carrierDB.emplace(shared.CurrentCarrierPath);
        in.dataDB.emplace(shared.DataFolder);
    });
    if (!opened) return !guard.aborted();
    const bool carrierRead = guard.step(1030, [&] {
        in.carrierRow = in.dataDB->queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = ?", {shared.CurrentCarrierAbbr});
    });
    if (!carrierRead) return !guard.aborted();
    // Which of the carrier's five dates today has reached; an error reading
    // them is passed over.
    ctx.DateReached.fill(false);
    try {
        static constexpr std::array<const char*, 5> kColumns = {"DATE1", "DATE2", "Date3", "Date4", "Date5"};
        const common::DateTime today = common::DateTime::now();
        for (std::size_t n = 1; n <= 5; ++n) {
            if (!ctx.hasCarrierRow() || !ctx.carrierHasColumn(kColumns[n - 1])) continue;
            ctx.DateReached[n] = effectiveDateReached(ctx.carrierField(kColumns[n - 1]), today);
        }
    } catch (const std::exception&) {
    }
    guard.step(1050, [&] { in.dataDB->query("SELECT * FROM HIST_TMP LIMIT 1"); });
    guard.step(1060, [&] {
        if (!in.dataDB->tableExists("ERRORS")) common::tables::CreateErrorTable(in.dataDB->folder());
        in.dataDB->query("SELECT * FROM ERRORS LIMIT 1");
    });
    const bool workOpened = guard.step(1070, [&] {
        in.workRows.open(*in.carrierDB, ctx.workTableName(), in.workRS);
    });
    if (!workOpened) return !guard.aborted();
    const bool matrixOpened = guard.step(1080, [&] {
        db::Recordset matrix =
            db::Recordset::openTable(*in.carrierDB, ctx.matrixTableName(), {}, "SEGINDEX, ELEMENT, SUBELEMENT");
        in.matrixRS.emplace(matrix, in.ruleTexts);
        loadRule(ctx);
    });
    if (!matrixOpened) return !guard.aborted();
    started = true;
    guard.step(1090, [&] {
        const std::string carrierList = checkedTableName(shared.CurrentCarrierAbbr + "ICD9s");
        if (in.carrierDB->tableExists(carrierList)) {
            in.icd9Place = EngineContext::Internals::Icd9Place::CarrierFolder;
            in.icd9Table = carrierList;
            ctx.icd9ListAvailable = true;
        } else if (in.dataDB->tableExists("ICD9s")) {
            in.icd9Place = EngineContext::Internals::Icd9Place::DataFolder;
            in.icd9Table = "ICD9s";
            ctx.icd9ListAvailable = true;
        } else {
            ctx.icd9ListAvailable = false;
        }
    });
    guard.step(1100, [&] {
        ctx.progress.setCurrentAction("Now Checking for errors with your " + carrier.carrierName + " claims...");
        in.barValue = 0;
        ctx.progress.setBarValue(0);
    });
    guard.step(1110, [&] {
        shared.BatchNumber = common::CLng(common::Val(carrier.batch));
        if (auto* row = carrierOutboxRow(ctx)) {
            row->field(3) = "Checking for Errors...";
            row->field(12) = shared.CarrierFileFormat;
            ctx.outbox.refresh();
        }
    });
    guard.step(1120, [&] {
        in.carrierClaimCount = 0;
        in.barMax = in.workRS ? in.workRS->recordCount() : 0;
        ctx.progress.setBarMax(in.barMax);
        if (in.workRS && in.barMax > 0) in.workRS->moveFirst();
    });
    emptyDescriptor(ctx);
    guard.step(1140, [&] { openSegmentLog(ctx); });
    in.cursorsOpen = in.workRS.has_value() && in.matrixRS.has_value();
    return !guard.aborted();
}

std::string carrierNotCheckedText(const std::string& carrierName, const std::optional<std::filesystem::path>& saved) {
    std::string text = "The claims for " + carrierName +
                       " could not be checked for errors because the carrier's tables could not be opened. They "
                       "were not finished and will not be sent.";
    if (saved)
        text += "\r\nThey were kept in the file " + saved->string() +
                ": use Last File to check them once the carrier's tables are in order.";
    else
        text += "\r\nUse Previous File to check the claim file again once the carrier's tables are in order.";
    return text;
}

// A carrier whose check could not be set up is not finished unchecked: it
// ends as a stopped carrier. Its work table, when it can be read, is kept
// as the partially edited file for Last File; its claims stay out of this
// run's history. False when the user chose Abort.
bool endUncheckedCarrier(EngineContext& ctx, common::ErrorGuard& guard) {
    auto& in = ctx.internals();
    std::optional<std::filesystem::path> saved;
    guard.step(1210, [&] {
        if (in.carrierDB && in.workRS) saved = SavePartiallyEditedFile(ctx);
    });
    guard.step(1220, [&] { ExcludeUnfinishedClaims(ctx); });
    guard.step(1230, [&] {
        ctx.prompter.messageBox(carrierNotCheckedText(ctx.carrierRow().carrierName, saved), kEngineAppTitle,
                                dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    });
    if (guard.aborted()) return false;
    EndStoppedCarrier(ctx);
    return true;
}

// End of a carrier walked to its end.
void endOfCarrier(EngineContext& ctx, common::ErrorGuard& guard) {
    closeSegmentLog(ctx);
    // The walk is over: the rows it held go to the finishing, in the form it
    // reads the table in (the cursors read the file when asked).
    auto& rows = ctx.internals().workRows;
    std::optional<finishing::WorkRowsRead> handed;
    try {
        handed = rows.handOver();
    } catch (const std::exception&) {
        // The finishing reads the table itself.
    }
    rows.clear();
    guard.step(1500, [&] {
        if (handed)
            ctx.finishing.AnsiPostFormatsOfRows(ctx.carrierIndex, *handed);
        else
            ctx.finishing.AnsiPostFormats(ctx.carrierIndex);
    });
    closeCarrierCursors(ctx);
}

}  // namespace

bool effectiveDateReached(const db::Value& date, const common::DateTime& today) {
    auto day = dateOf(date);
    return day && *day <= today.dateOnly();
}

void dbfCheckforErrors(const EnginePorts& ports, RuleApplier applier) {
    EngineContext ctx(ports);
    auto& in = ctx.internals();
    in.applier = applier ? std::move(applier) : RuleApplier(applyRuleRow);
    common::ErrorGuard guard(ports.prompter, "dbfCheckforErrors");

    guard.step(10, [&] {
        auto app = common::RegistryRoutines::at(ports.settings, common::kApplicationSettings);
        ctx.neverBundle = common::toText(app.GetRegistryValue("NeverBundle", std::string())) == "Y";
    });
    if (guard.aborted()) return;

    const auto& carriers = ports.shared.CarriersToCheck;
    for (int i = 1; i <= carriers.count(); ++i) {
        if (!carriers.row(i).isX12()) {
            SkipNonANSICarrier();
            continue;
        }
        ctx.carrierIndex = i;
        bool started = true;
        if (!setUpCarrier(ctx, guard, started)) return;
        if (!started) {
            if (!endUncheckedCarrier(ctx, guard)) return;
            continue;
        }
        const StepResult r = walkCarrier(ctx, guard);
        if (guard.aborted() || r == StepResult::EndRun) return;
        if (r == StepResult::EndCarrier) continue;
        endOfCarrier(ctx, guard);
        if (guard.aborted()) return;
    }
}

}  // namespace qm::validation
