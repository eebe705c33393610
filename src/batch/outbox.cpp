/*
 * Carries out-box rows between the list in memory and the STATUS table, and picks the program that
 * opens a listed file. Filling writes an amount as "$" text and saving reads that text back into a
 * number, so both directions must agree on the format. Filling and saving both create the table
 * first if it is missing, and do their database work inside guarded steps that report failures
 * through the prompter.
 */
#include "batch/outbox.h"

#include <charconv>
#include <cstdint>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/outbox_table.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/db/recordset.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::batch {

namespace {

constexpr int kTypeMismatch = 13;
constexpr std::string_view kStatusFile = "STATUS.dbf";

// An all-blank text returns early, so the second search always finds a character.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A number written with '.' (never the locale's sign): optional sign,
// digits, one '.', an optional exponent; blanks around it are allowed.
std::optional<double> plainNumber(std::string_view text) {
    text = trimmed(text);
    // std::from_chars refuses a leading '+', so it is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || !(digits.front() == '.' || (digits.front() >= '0' && digits.front() <= '9')))
        return std::nullopt;  // also keeps out "inf" and "nan"
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1,234.50" stops at the comma after reading 1 and so counts
    // as no number.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view fileNameOf(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void ensureStatusTable(const std::string& dataFolder) {
    // The search ignores letter case, so an existing "status.dbf" is used and no second table is
    // made beside it.
    if (!fs::findCaseBlind(dataFolder, kStatusFile)) common::tables::OutBoxCreateStatusTable(dataFolder);
}

}  // namespace

std::string AmountField(double amount) { return "$" + common::CStr(amount); }

std::string AmountShown(std::string_view field) {
    const auto amount = AmountFromField(field);
    return amount ? common::FormatNumber(*amount, "$#,##0.00") : std::string(field);
}

std::optional<double> AmountFromField(std::string_view field) {
    if (field.empty()) return std::nullopt;
    // Only a '$' in first place is dropped: "$ 12.5" reads as 12.5, but " $12.5" is no number.
    if (field.front() == '$') field.remove_prefix(1);
    return plainNumber(field);
}

void OutBoxFillList(intake::OutboxList& list, const std::string& dataFolder, dlg::Prompter& prompter) {
    common::ErrorGuard guard(prompter, "OutBoxFillList");
    list.clear();
    guard.step(10, [&] { ensureStatusTable(dataFolder); });
    guard.step(20, [&] {
        db::Database dataDb(dataFolder);
        auto rows = dataDb.query("SELECT * FROM STATUS WHERE SENT IS NULL OR SENT = ''");
        while (rows.next()) {
            intake::OutboxRow row;
            row.text() = rows.text("BATCH");
            row.field(1) = rows.text("PAYER");
            row.field(2) = rows.text("ABBR");
            row.field(3) = rows.text("STATUS");
            row.field(4) = rows.text("FILE");
            // A null count or amount leaves its field empty, not "0". On saving, an empty count is
            // stored as 0, while an empty amount leaves CLMAMT alone.
            if (!rows.isNull("CLMCNT")) row.field(5) = common::CStr(rows.integer("CLMCNT"));
            if (!rows.isNull("CLMAMT")) row.field(6) = AmountField(rows.real("CLMAMT"));
            row.field(11) = rows.text("SENT");
            list.add(std::move(row));
        }
    });
}

void OutBoxSaveList(const intake::OutboxList& list, const std::string& dataFolder, dlg::Prompter& prompter) {
    common::ErrorGuard guard(prompter, "OutBoxSaveList");
    // Declared outside the step so that both last through the row loop, and in this order so that
    // the recordset is destroyed before its database.
    std::optional<db::Database> dataDb;
    std::optional<db::Recordset> status;
    guard.step(10, [&] {
        ensureStatusTable(dataFolder);
        dataDb.emplace(dataFolder);
        status.emplace(db::Recordset::openTable(*dataDb, "STATUS"));
    });
    // Still empty when the opening step failed; the loop below could not use it.
    if (!status) return;
    for (const intake::OutboxRow& row : list.rows()) {
        if (guard.aborted()) break;
        guard.step(20, [&] {
            if (status->editMode() != db::EditMode::None) status->cancelUpdate();  // a retried row
            const std::string& file = row.field(4);
            // A match also makes that row the current one, which edit() below then changes.
            const bool found = status->findFirst("FILE = ?", {file});
            if (!found && row.field(6).empty()) return;  // no amount yet: not stored
            // A file of this batch that another program (another
            // workstation, the terminal, the web window) marked sent since
            // the list was read stays sent: a list read before a send never
            // takes it back. (A new file that took the path of one sent
            // long ago comes of another batch, and is pending again.)
            if (found && row.field(11).empty() && !status->text("SENT").empty() &&
                status->text("BATCH") == row.text())
                return;
            if (found)
                status->edit();
            else
                status->addNew();
            status->set("BATCH", row.text());
            status->set("PAYER", row.field(1));
            status->set("ABBR", row.field(2));
            status->set("STATUS", row.field(3));
            status->set("FILE", file);
            std::int64_t count = 0;
            if (!row.field(5).empty()) {
                const auto number = plainNumber(row.field(5));
                // Thrown before update(), so none of the row's values are stored; the open edit is
                // cancelled on a retry or after the step.
                if (!number) throw NumberedError(kTypeMismatch, "Type mismatch");
                count = common::CLng(*number);
            }
            status->set("CLMCNT", count);
            if (const auto amount = AmountFromField(row.field(6))) status->set("CLMAMT", *amount);
            // Written even when empty, so a found row of another batch becomes pending again.
            status->set("SENT", row.field(11));
            status->update();
        });
        // Runs after the step has ended, so an edit left open by the last row or by an abort is
        // dropped too.
        if (status->editMode() != db::EditMode::None) status->cancelUpdate();  // an ignored row
    }
}

ViewerCommand OutBoxViewFile(reg::Store& settings, const std::string& dataFolder) {
    const std::string value = common::RegistryRoutines::at(settings, common::kReports).getText("OpenWith", "Qnote.exe");
    ViewerCommand command;
    const std::string_view name = fileNameOf(value);
    // Only the file name is compared, so a full path ending in NOTEPAD.EXE also opens the
    // program's own notepad.
    if (ascii::equalsCaseBlind(name, "NOTEPAD.EXE") || ascii::equalsCaseBlind(name, "QNOTE.EXE")) {
        command.ownNotepad = true;
        return command;
    }
    // A bare "view.exe" becomes the data folder's path plus that name, resolved without regard to
    // letter case.
    if (value.find_first_of("/\\") == std::string::npos)
        command.program = fs::resolveCaseBlind(common::EndingSlash(dataFolder) + value).string();
    else
        command.program = value;
    return command;
}

}  // namespace qm::batch
