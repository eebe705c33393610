/*
 * Writes a corrected claim value back into the AltaPoint table it came from. planWriteBack goes
 * from the table kind and chart number to the bill, takes the key of the target row from it and
 * prepares one UPDATE with bound values, or gives a refusal text. writeBackCorrection runs that
 * statement and lets the user decide after each failure. The lookups all come before the change,
 * and an UPDATE is prepared only when exactly one row matches.
 */
#include "errordialogs/altapoint_write_back.h"

#include <algorithm>
#include <vector>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/vbformat.h"
#include "errordialogs/altapoint_data.h"
#include "errordialogs/trim_blanks.h"
#include "platform/ascii.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::errordialogs {

namespace {

// Says how a kind reaches its table: the value of billColumn in the bill is looked up in keyColumn
// of the target. For GUARANTOR1, the bill's INS1_GUAR is matched with CODE in the practice's table
// 04.
struct KindTarget {
    std::string_view kind;
    std::string_view billColumn;  // empty: no key read from the bill
    std::string_view table;       // two-digit table number
    std::string_view keyColumn;   // empty: the table's one row
};

// FACILITY with a blank key goes to the practice table instead.
constexpr KindTarget kTargets[] = {
    {"PRACTICE", "", "01", ""},
    {"BILL", "", "11", "INVOICE"},
    {"GUARANTOR1", "INS1_GUAR", "04", "CODE"},
    {"PRIMARY", "INS1_CODE", "16", "CODE"},
    {"CLIENT", "CLIENT", "04", "CODE"},
    {"PATIENT", "PATIENT", "04", "CODE"},
    {"EMPLOYEE", "EMPLOYEE", "02", "EMPLOYEE"},
    {"REFERRAL", "REF_CODE", "16", "CODE"},
    {"FACILITY", "FACILITY", "16", "CODE"},
    {"GUARANTOR2", "INS2_GUAR", "04", "CODE"},
    {"SECONDARY", "INS2_CODE", "16", "CODE"},
};

const KindTarget* targetOf(std::string_view fixTable) {
    const std::string kind = common::UCase(fixTable);
    for (const KindTarget& target : kTargets)
        if (target.kind == kind)
            return &target;
    return nullptr;
}

// The table's own spelling of the column; nullopt when it has none of that name.
std::optional<std::string> realColumn(AltaPointData& data, const std::string& table, std::string_view column) {
    // Doubles as the check that the name exists: the column spelling put into the SQL is the one
    // the table reports, and a missing table, having no columns, gives nullopt.
    for (const std::string& name : data.columns(table))
        if (ascii::equalsCaseBlind(name, column))
            return name;
    return std::nullopt;
}

bool isBlank(const db::Value& value) {
    if (dbf::isNull(value))
        return true;
    if (const auto* text = std::get_if<std::string>(&value))
        return trimBlanks(*text).empty();
    return false;
}

// A count may arrive as an integer or a floating value; anything else, or no row, reads as 0 and
// so fails the callers' test for exactly 1.
std::int64_t countOf(const db::RowSet& rows) {
    if (rows.rows.empty() || rows.rows.front().empty())
        return 0;
    const db::Value& v = rows.rows.front().front();
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return *n;
    if (const auto* d = std::get_if<double>(&v))
        return static_cast<std::int64_t>(*d);
    return 0;
}

// Keeps what the plan already holds, such as the invoice; the absent update is what makes
// writeBackCorrection stop.
WriteBackPlan refused(WriteBackPlan plan, std::string why) {
    plan.update.reset();
    plan.refusal = std::move(why);
    return plan;
}

}  // namespace

// With a dash, the text after the first one must be digits only: "AB-1042" gives 1042, while
// "12-34-5" leaves "34-5" and gives none. Without a dash the whole text is converted as a number,
// and a conversion that throws gives none.
std::optional<std::int64_t> invoiceNumberOf(const std::optional<std::string>& chartNo) {
    if (!chartNo)
        return std::nullopt;
    const std::size_t dash = chartNo->find('-');
    if (dash == std::string::npos) {
        try {
            return common::CLng(common::Val(*chartNo));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const std::string_view part = trimBlanks(std::string_view(*chartNo).substr(dash + 1));
    // Eighteen digits always fit in 64 bits, so stoll below cannot overflow.
    if (part.empty() || part.size() > 18 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(std::string(part));
}

bool isWritableKind(std::string_view fixTable) { return targetOf(fixTable) != nullptr; }

WriteBackPlan planWriteBack(AltaPointData& data, const WriteBackRequest& request) {
    WriteBackPlan plan;
    const KindTarget* target = targetOf(request.fixTable);
    if (!target)
        return refused(plan, "no AltaPoint table is written for the kind " + request.fixTable);
    if (!request.claimFound)
        return refused(plan, "the error belongs to no claim of the run");
    // The prefix becomes part of each table name in the SQL below, so it has to pass before a
    // statement is built.
    if (!common::IsUsableTablePrefix(request.practicePrefix))
        return refused(plan, "no AltaPoint practice is chosen");
    const std::optional<std::int64_t> invoice = invoiceNumberOf(request.chartNo);
    if (!invoice)
        return refused(plan, "the chart number names no invoice");
    plan.invoice = *invoice;

    const std::string& prefix = request.practicePrefix;
    const std::string bills = prefix + "11";
    std::string tableNumber(target->table);
    std::string keyColumn(target->keyColumn);
    // For BILL the invoice number stays the key; kinds with a billColumn replace it with the value
    // read from the bill.
    db::Value key = *invoice;

    // The bill the claim came from: exactly one row with its invoice number.
    if (target->kind != "PRACTICE") {
        const std::optional<std::string> invoiceColumn = realColumn(data, bills, "INVOICE");
        if (!invoiceColumn)
            return refused(plan, "the practice has no bill table " + bills);
        std::string column = *invoiceColumn;
        if (!target->billColumn.empty()) {
            const std::optional<std::string> billColumn = realColumn(data, bills, target->billColumn);
            if (!billColumn)
                return refused(plan, "the bill table has no column " + std::string(target->billColumn));
            column = *billColumn;
        }
        const db::RowSet bill =
            data.select({"SELECT " + column + " FROM " + bills + " WHERE " + *invoiceColumn + " = ?", {*invoice}});
        if (bill.rows.size() != 1)
            return refused(plan, "invoice " + std::to_string(*invoice) + " is not one bill of the practice");
        if (!target->billColumn.empty()) {
            key = bill.rows.front().front();
            // Only a facility key is trimmed; other text keys go into the comparison as read,
            // blanks included.
            if (auto* text = std::get_if<std::string>(&key))
                *text = std::string(target->kind == "FACILITY" ? trimBlanks(*text) : std::string_view(*text));
            if (isBlank(key)) {
                if (target->kind != "FACILITY")
                    return refused(plan, "the bill names no " + std::string(target->billColumn));
                tableNumber = "01";  // no facility: the practice itself
                keyColumn.clear();
            }
        }
    }

    // Built only now, because a blank facility may have switched tableNumber to 01; the field is
    // then looked for in the practice table.
    const std::string table = prefix + tableNumber;
    const std::optional<std::string> field = realColumn(data, table, request.fixField);
    if (!field)
        return refused(plan, "the table " + table + " has no column " + request.fixField);

    apdb::Command update;
    if (keyColumn.empty()) {
        // The UPDATE below has no WHERE clause and would change every row, hence the demand for
        // exactly one.
        if (countOf(data.select({"SELECT COUNT(*) FROM " + table, {}})) != 1)
            return refused(plan, "the practice table " + table + " does not hold exactly one row");
        update = {"UPDATE " + table + " SET " + *field + " = ?", {request.value}};
    } else {
        const std::optional<std::string> keyName = realColumn(data, table, keyColumn);
        if (!keyName)
            return refused(plan, "the table " + table + " has no column " + keyColumn);
        // Counts with the same condition as the UPDATE below, so a key with no row or several is
        // refused before data changes.
        if (countOf(data.select({"SELECT COUNT(*) FROM " + table + " WHERE " + *keyName + " = ?", {key}})) != 1)
            return refused(plan, "the key does not name exactly one row of " + table);
        update = {"UPDATE " + table + " SET " + *field + " = ? WHERE " + *keyName + " = ?", {request.value, key}};
    }
    plan.update = std::move(update);
    return plan;
}

std::string writeBackRefusedText(const std::string& refusal) {
    return "The correction was not written into your AltaPoint Practice: " + refusal + ".";
}

std::string recordInUseText(std::int64_t invoice) {
    return "Error 5035: The AltaPoint claim that you are trying to update, (Invoice Number " +
           std::to_string(invoice) +
           " ) is currently in use. Please close the billing and try again, or choose <Cancel> to choose not to "
           "update the data. ";
}

// Errors thrown while planning go to the caller; only the execute step can be retried. A refused
// plan returns without a prompt, its reason in plan.refusal.
WriteBackOutcome writeBackCorrection(AltaPointData& data, dlg::Prompter& prompter, const WriteBackRequest& request) {
    WriteBackOutcome outcome;
    outcome.plan = planWriteBack(data, request);
    if (!outcome.plan.update)
        return outcome;

    // Each Retry sends the same prepared statement again; the bill and the key are not read anew.
    for (;;) {
        std::string errorText;
        try {
            data.execute(*outcome.plan.update);
            outcome.result = WriteBackResult::Written;
            return outcome;
        } catch (const apdb::ApdbError& error) {
            // A record in use gets its own box, so the user can close the bill and try again; a
            // reply other than Retry ends as Cancelled.
            if (error.kind() == apdb::ErrorKind::RecordInUse) {
                const dlg::UserReply reply =
                    prompter.messageBox(recordInUseText(outcome.plan.invoice), common::kErrorBoxTitle,
                                        dlg::Buttons::RetryCancel, dlg::Icon::Critical);
                if (reply == dlg::UserReply::Retry)
                    continue;
                outcome.result = WriteBackResult::Cancelled;
                return outcome;
            }
            errorText = common::errorBoxText(error.number(), common::errorDescription(error), kOkProcedure,
                                             kWriteBackStep);
        } catch (const dlg::UnscriptedPrompt&) {
            // Passed on before the std::exception handler can turn it into another message box.
            throw;
        } catch (const std::exception& error) {
            errorText = common::errorBoxText(common::errorNumber(error), common::errorDescription(error),
                                             kOkProcedure, kWriteBackStep);
        }
        const dlg::UserReply reply = prompter.messageBox(errorText, common::kErrorBoxTitle,
                                                         dlg::Buttons::AbortRetryIgnore, dlg::Icon::Critical);
        if (reply == dlg::UserReply::Retry)
            continue;
        // Ignore gives NotWritten; Abort, or another reply that is not Retry, gives Aborted.
        outcome.result = reply == dlg::UserReply::Ignore ? WriteBackResult::NotWritten : WriteBackResult::Aborted;
        return outcome;
    }
}

}  // namespace qm::errordialogs
