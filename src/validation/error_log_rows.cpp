/*
 * Builds and inserts one row of ERRORS from the error descriptor, the claim's history row and the
 * kind of event. The values are gathered as name and value pairs, then matched against the fields
 * the table really has, so that the INSERT names existing columns and binds one value to each
 * mark.
 */
#include "validation/error_log_rows.h"

#include <filesystem>
#include <vector>

#include "common/tables/run_tables.h"
#include "common/vbformat.h"
#include "validation/engine_internals.h"
#include "platform/ascii.h"

namespace qm::validation {
namespace {

std::string_view actionOf(LogRowKind kind) {
    switch (kind) {
        case LogRowKind::Ignore: return kActionIgnore;
        case LogRowKind::Stop: return kActionStop;
        case LogRowKind::Exclusion: return kActionExcluded;
    }
    // Reached by a kind without a case above; ACTION is then empty.
    return {};
}

}  // namespace

void appendErrorLogRow(EngineContext& ctx, LogRowKind kind, std::optional<long> claim) {
    // ERRORS only: the work table's rows read so far stay as read.
    WorkRowsWrite write(ctx.internals().workRows, WorkRowsWrite::kNoRow);
    db::Database& db = ctx.dataDB();
    if (!db.tableExists("ERRORS")) common::tables::CreateErrorTable(db.folder());

    const auto& d = ctx.shared.ErrorDescriptor;
    std::vector<std::pair<std::string, db::Value>> values;
    // With slot 9 empty no history is looked up: three columns are written blank, and CHARGE, DOS1
    // and CHARTNO stay out of the INSERT.
    if (d[9].empty()) {
        values.push_back({"PROVIDER", std::string()});
        values.push_back({"PROCMOD", std::string()});
        values.push_back({"PTNAME", std::string()});
    } else {
        // A loop-level exclusion logs several claims under one descriptor, so the caller's number
        // goes before slot 9. A number without a history row leaves out the claim's columns, but
        // the row is still written.
        long number = kind == LogRowKind::Exclusion && claim ? *claim : static_cast<long>(common::Val(d[9]));
        if (auto row = ctx.historyClaim(number)) {
            values.push_back({"CHARGE", row->CHARGE});
            values.push_back({"DOS1", row->DOS1});
            values.push_back({"PROVIDER", row->PROVIDER});
            values.push_back({"PROCMOD", row->PROCMOD});
            values.push_back({"PTNAME", row->LNAME + ", " + row->FNAME});
            std::string chart = row->CHARTNO.value_or(std::string());
            values.push_back({"CHARTNO", chart.empty() ? std::string(kNotApplicable) : chart});
        }
    }
    values.push_back({"R_CODE", d[1]});
    values.push_back({"REASON", d[6] + " was " + d[4]});
    values.push_back({"ACTION", std::string(actionOf(kind))});

    // Cut texts to their columns; leave out columns the table lacks.
    auto fields = db.fields("ERRORS");
    std::string columns, marks;
    db::Params params;
    for (auto& [name, value] : values) {
        const dbf::FieldDef* field = nullptr;
        for (const auto& f : fields)
            if (ascii::equalsCaseBlind(f.name, name)) field = &f;
        if (!field) continue;
        // The entry itself is changed: 45 characters for a column of 30 are cut here, before they
        // are bound.
        if (auto* s = std::get_if<std::string>(&value)) {
            if (field->type == dbf::FieldType::Character && static_cast<int>(s->size()) > field->length)
                s->resize(static_cast<std::size_t>(field->length));
        }
        // Tests what was appended so far, so a column left out leaves no stray comma.
        if (!columns.empty()) {
            columns += ", ";
            marks += ", ";
        }
        columns += field->name;
        marks += "?";
        params.push_back(value);
    }
    db.exec("INSERT INTO ERRORS (" + columns + ") VALUES (" + marks + ")", params);
}

}  // namespace qm::validation
