/*
 * Turns a report layout and its dBase tables into headings, rows and totals of finished text for a
 * renderer to draw. fillReport fills the body and, where the layout has one, the sub-report, both
 * through fillSection. That has readTable check the columns and return the rows already sorted by
 * group, then walks them once, opening a new group where a key or break field changes. Equal keys
 * are only merged when their rows are adjacent, so the sort order and the break tests have to
 * agree. Cells become text during the walk, while sums stay plain numbers until a footer is
 * written.
 */
#include "platform/report/report_fill.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <variant>

#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/sql_text.h"
#include "platform/fs/fs.h"
#include "platform/report/engine_errors.h"

namespace qm::report {

namespace {

namespace stdfs = std::filesystem;

using ascii::equalsCaseBlind;

// The size is compared first because the unsigned subtraction would wrap around for a text shorter
// than the tail.
bool endsWithCaseBlind(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equalsCaseBlind(text.substr(text.size() - tail.size()), tail);
}

// Accepts only letters, digits and underscores. An empty name is refused too, which is what a file
// called just ".dbf" leaves once its ending is cut off.
bool isTableName(std::string_view name) {
    if (name.empty())
        return false;
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// A real number goes through numberText, so a key or text cell shows 100 and not 100.000000. A
// value of no listed type gives empty text, which the callers treat as no value.
std::string valueText(const db::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value))
        return numberText(*real);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "True" : "False";
    return {};
}

// Text is read up to the first character that is not part of a number, so "12 units" counts as 12
// and "none" as 0. Null also gives 0 and leaves a sum unchanged; callers that must show null as
// blank test for it first.
double valueNumber(const db::Value& value) {
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*whole);
    if (const auto* text = std::get_if<std::string>(&value))
        return std::strtod(text->c_str(), nullptr);
    return 0.0;
}

// Strips blanks only, not tabs or line ends. A text of nothing but blanks becomes empty, so a
// blank-padded field counts as having no value.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The digits of a whole number with a comma between groups of three.
std::string grouped(unsigned long long whole) {
    std::string digits = std::to_string(whole);
    // Works from the right so that inserted commas do not shift the places still to come: 1234567
    // has seven digits, giving "1234,567" at 4 and then "1,234,567" at 1. The index is signed so
    // that it can drop below zero and end the loop.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Leaves out the separators of missing parts: "SMITH", "JOHN", "A" give "SMITH, JOHN A", without a
// last name "JOHN A", and without given names just "SMITH".
std::string personName(const std::string& last, const std::string& first, const std::string& middle) {
    std::string given = first;
    if (!middle.empty())
        given += (given.empty() ? "" : " ") + middle;
    if (last.empty())
        return given;
    return given.empty() ? last : last + ", " + given;
}

// One data table opened for a section: its rows in the order the section
// prints them, and where each column the section reads stands.
struct TableRows {
    std::vector<std::string> columns;
    std::vector<std::vector<db::Value>> rows;

    // Asked for every cell: the answers are kept by name.
    int index(const std::string& name) const {
        // A failed search is kept as well, as -1. The columns must therefore be complete before
        // the first lookup, because a later change to them would not reach the stored answers.
        if (const auto found = known_.find(name); found != known_.end())
            return found->second;
        int at = -1;
        for (std::size_t i = 0; i < columns.size() && at < 0; ++i)
            if (equalsCaseBlind(columns[i], name))
                at = static_cast<int>(i);
        known_.emplace(name, at);
        return at;
    }

private:
    mutable std::unordered_map<std::string, int> known_;
};

// Opens the folder of the file as the database and the file name without its ending as the table.
// All checks on the path come before the try block, so their kInvalidFileName errors are not
// turned into kUnableToOpenDatabase by the general handler below.
TableRows readTable(const ReportSection& section, const std::string& dataFile) {
    if (dataFile.empty())
        throw EngineError(kInvalidFileName, "No data file was given for the report.");
    const stdfs::path given(dataFile);
    const stdfs::path file = fs::resolveCaseBlind(given);
    const std::string fileName = file.filename().string();
    if (!fs::exists(file) || fs::isFolder(file) || !endsWithCaseBlind(fileName, ".dbf"))
        throw EngineError(kInvalidFileName, "The data file " + dataFile + " does not exist.");
    const std::string table = fileName.substr(0, fileName.size() - 4);
    if (!isTableName(table))
        throw EngineError(kInvalidFileName, "The data file " + dataFile + " names no table.");

    TableRows out;
    try {
        // A bare file name has an empty parent path, which stands for the current folder.
        db::Database database(file.parent_path().empty() ? stdfs::path(".") : file.parent_path());
        std::vector<std::string> missing;
        const std::vector<dbf::FieldDef> fields = database.fields(table);
        // Every lacking column is collected before the throw, so that one message names them all.
        for (const std::string& wanted : section.fieldsUsed()) {
            bool found = false;
            for (const dbf::FieldDef& field : fields)
                found = found || equalsCaseBlind(field.name, wanted);
            if (!found)
                missing.push_back(wanted);
        }
        if (!missing.empty()) {
            std::string names;
            for (const std::string& name : missing)
                names += (names.empty() ? "" : ", ") + name;
            throw StructureConflict("The data table " + dataFile + " lacks the column(s) " + names +
                                    " that the report reads.");
        }

        // For a section with both levels the order is group key, its break fields, inner key,
        // rowid. The break fields must come before the inner key, or rows of two outer groups with
        // the same key would mix and each switch would open a new group. The inner level's own
        // break fields are not sorted on: its groups split wherever those values change in stored
        // order. The rowid at the end keeps that stored order among equal rows.
        std::string sql = "SELECT * FROM " + db::quoteIdent(table);
        if (section.group) {
            sql += " ORDER BY " + db::quoteIdent(section.group->field) + " COLLATE NOCASE, ";
            // Groups of one key that their break fields tell apart stay apart.
            for (const std::string& field : section.group->breakFields)
                sql += db::quoteIdent(field) + ", ";
            if (section.subgroup)
                sql += db::quoteIdent(section.subgroup->field) + " COLLATE NOCASE, ";
            sql += "rowid";
        }
        db::Rows rows = database.query(sql);
        for (int i = 0; i < rows.columnCount(); ++i)
            out.columns.push_back(rows.columnName(i));
        while (rows.next()) {
            std::vector<db::Value> row;
            row.reserve(out.columns.size());
            for (int i = 0; i < rows.columnCount(); ++i)
                row.push_back(rows.get(i));
            out.rows.push_back(std::move(row));
        }
    } catch (const StructureConflict&) {
        // Passed on unchanged so that a template that does not fit its data keeps its own error
        // type, apart from a table that cannot be read.
        throw;
    } catch (const std::exception& error) {
        throw EngineError(kUnableToOpenDatabase,
                          "The data file " + dataFile + " cannot be read: " + error.what());
    }
    return out;
}

// Dates the tables hold for "no date" (the zero date, and the first of
// January 1900 that stands for a missing service date) print as blank.
std::string dateCellText(const std::string& isoDate) {
    const std::string text = trimmed(isoDate);
    if (text == "1899-12-30" || text == "1900-01-01")
        return {};
    return shortDateText(text);
}

// Formats the single field of a heading or detail line. Null money and numbers stay blank, while a
// stored zero prints as "$0.00" or "0". PersonName falls to the default and prints as plain text,
// since a line has just one field to give.
std::string formattedText(CellFormat format, const db::Value& value) {
    switch (format) {
    case CellFormat::Date:
        return dateCellText(valueText(value));
    case CellFormat::Money:
        return dbf::isNull(value) ? std::string() : moneyText(valueNumber(value));
    case CellFormat::Number:
        return dbf::isNull(value) ? std::string() : numberText(valueNumber(value));
    default:
        return trimmed(valueText(value));
    }
}

std::string cellText(const ReportColumn& column, const TableRows& table, const std::vector<db::Value>& row) {
    auto field = [&](std::size_t n) -> const db::Value& {
        // Static because the lambda returns a reference, which must outlive the call. It stands in
        // for fields the column does not list, so a PersonName column with two fields simply has
        // no middle name.
        static const db::Value kNull;
        if (n >= column.fields.size())
            return kNull;
        const int at = table.index(column.fields[n]);
        return at < 0 ? kNull : row[static_cast<std::size_t>(at)];
    };
    switch (column.format) {
    case CellFormat::PersonName:
        return personName(trimmed(valueText(field(0))), trimmed(valueText(field(1))),
                          trimmed(valueText(field(2))));
    case CellFormat::Date:
        return dateCellText(valueText(field(0)));
    case CellFormat::Money:
        return dbf::isNull(field(0)) ? std::string() : moneyText(valueNumber(field(0)));
    case CellFormat::Number:
        return dbf::isNull(field(0)) ? std::string() : numberText(valueNumber(field(0)));
    case CellFormat::Text:
        break;
    }
    std::string out;
    // Empty parts add no blank of their own, so "A", "" and "B" give "A B" with a single blank
    // between.
    for (std::size_t n = 0; n < column.fields.size(); ++n) {
        const std::string text = trimmed(valueText(field(n)));
        if (!text.empty())
            out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

std::string totalText(const ReportColumn& column, double sum) {
    return column.format == CellFormat::Money ? moneyText(sum) : numberText(sum);
}

// The count and totals line: the count in the first column, sums in theirs.
std::vector<std::string> footerCells(const ReportSection& section, const std::string& countText,
                                     const std::vector<double>& sums) {
    // Without a count text and without a total column the result is an empty vector, meaning no
    // footer line at all, rather than a row of blank cells.
    std::vector<std::string> cells(section.columns.size());
    bool any = !countText.empty();
    for (std::size_t c = 0; c < section.columns.size(); ++c) {
        if (section.columns[c].total) {
            cells[c] = totalText(section.columns[c], sums[c]);
            any = true;
        }
    }
    if (!any)
        return {};
    // When the first column is itself a total, the count and the sum share its cell, as in
    // "Claims: 3 $50.00".
    if (!cells.empty() && !countText.empty())
        cells[0] = cells[0].empty() ? countText : countText + " " + cells[0];
    return cells;
}

}  // namespace

std::string shortDateText(const std::string& isoDate) {
    const std::string text = trimmed(isoDate);
    int year = 0, month = 0, day = 0;
    char tail = 0;
    // The length test and the extra %c together demand exactly ten characters with nothing after
    // the day. A trailing character would make sscanf return 4 instead of 3, and the text would
    // then come back trimmed but otherwise as given.
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3 &&
        month >= 1 && month <= 12 && day >= 1 && day <= 31)
        return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
    return text;
}

std::string moneyText(double value) {
    // Rounds to whole cents before splitting, so that a carry reaches the dollars: 1.999 becomes
    // 200 cents and prints "$2.00". The sign is taken after rounding, so -0.001 prints "$0.00"
    // without parentheses.
    const long double cents = std::round(static_cast<long double>(value) * 100.0L);
    const bool negative = cents < 0;
    const unsigned long long whole = static_cast<unsigned long long>(std::fabs(cents));
    const unsigned long long fraction = whole % 100;
    // The added "0" keeps two decimals: 505 cents split into 5 and 5 and print "$5.05".
    std::string text = "$" + grouped(whole / 100) + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction);
    return negative ? "(" + text + ")" : text;
}

std::string numberText(double value) {
    // Covers negative zero too, which the format below would print as "-0".
    if (value == 0.0)
        return "0";
    char buffer[64];
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 prints as 0.3.
    // Trailing zeros are dropped.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// The whole table is held in memory, because heading lines may look ahead to later rows of their
// group. An inner group becomes a FilledGroup of its own, and the first one under an outer group
// also carries the outer heading.
FilledSection fillSection(const ReportSection& section, const std::string& dataFile) {
    const TableRows table = readTable(section, dataFile);

    FilledSection out;
    out.title = section.title;
    for (const ReportColumn& column : section.columns) {
        out.headings.push_back(column.heading);
        out.widths.push_back(column.width > 0 ? column.width : 1);
        out.rightAligned.push_back(column.format == CellFormat::Money || column.format == CellFormat::Number);
    }

    const int groupAt = section.group ? table.index(section.group->field) : -1;
    // An inner level counts only inside an outer one; without a group the rows stay ungrouped. -1
    // marks a level that is not there.
    const int subAt = section.subgroup && section.group ? table.index(section.subgroup->field) : -1;
    std::vector<double> groupSums(section.columns.size(), 0.0);
    std::vector<double> reportSums(section.columns.size(), 0.0);
    std::string currentKey;
    std::string currentSubKey;
    std::size_t topGroups = 0;

    // Writes the footer of the last group and clears the sums for the next one. It must run before
    // a new group is added, since it works on the last in the list. An ungrouped section gets no
    // group footer, only the report totals.
    auto closeGroup = [&] {
        if (!section.group || out.groups.empty())
            return;
        FilledGroup& group = out.groups.back();
        // A top group of heading-only rows has nothing to count or sum.
        if (group.rows.empty() && group.heading.empty())
            return;
        const std::string count =
            section.countLabel.empty() ? std::string() : section.countLabel + ": " + std::to_string(group.rows.size());
        group.footer = footerCells(section, count, groupSums);
        std::fill(groupSums.begin(), groupSums.end(), 0.0);
    };
    auto breakColumns = [&](const std::optional<ReportGroup>& level) {
        std::vector<std::size_t> at;
        if (level)
            for (const std::string& field : level->breakFields)
                if (const int i = table.index(field); i >= 0)
                    at.push_back(static_cast<std::size_t>(i));
        return at;
    };
    const std::vector<std::size_t> topBreaks = breakColumns(section.group);
    const std::vector<std::size_t> subBreaks = breakColumns(section.subgroup);
    // Compares stored values exactly, unlike the keys, which are trimmed and compared without
    // regard to case: "Aetna" and "AETNA" are one key but two break values. Row 0 has no row
    // before it and is opened by the test for an empty group list instead.
    auto changed = [&](const std::vector<std::size_t>& columns, std::size_t r) {
        if (r == 0)
            return false;
        for (std::size_t c : columns)
            if (table.rows[r][c] != table.rows[r - 1][c])
                return true;
        return false;
    };
    // The group of rows [first, end) that a heading opens: the rows up to
    // the next change of the top group's key or of one of its break fields.
    auto headingLines = [&](const ReportGroup& level, std::size_t first, const std::string& key) {
        const std::vector<db::Value>& row = table.rows[first];
        std::vector<std::string> lines;
        auto sameGroup = [&](std::size_t r) {
            // The first row is exempt from the break test: it may well differ from the row before
            // it, which belongs to another group, and the look-ahead would then stop before it
            // began.
            return equalsCaseBlind(trimmed(valueText(table.rows[r][static_cast<std::size_t>(groupAt)])), key) &&
                   (r == first || !changed(topBreaks, r));
        };
        for (const ReportLine& line : level.lines) {
            const int at = table.index(line.field);
            std::string text = at < 0 ? std::string() : formattedText(line.format, row[static_cast<std::size_t>(at)]);
            if (at >= 0 && line.everyRowOfGroup) {
                std::size_t listed = 0;
                for (std::size_t r = first; r < table.rows.size() && sameGroup(r); ++r) {
                    std::string each = formattedText(line.format, table.rows[r][static_cast<std::size_t>(at)]);
                    if (each.empty())
                        continue;
                    lines.push_back(line.label + each);
                    ++listed;
                }
                if (listed == 0 && !line.omitWhenEmpty)
                    lines.push_back(line.label);
                continue;
            }
            if (at >= 0 && line.anyRowOfGroup) {
                // Starts from the first row's value and goes on only while the text is empty, so
                // the first filled value wins.
                for (std::size_t r = first; text.empty() && r < table.rows.size() && sameGroup(r); ++r)
                    text = formattedText(line.format, table.rows[r][static_cast<std::size_t>(at)]);
            }
            if (text.empty() && line.omitWhenEmpty)
                continue;
            lines.push_back(line.label + text);
        }
        return lines;
    };

    const int headingOnlyAt = section.headingOnlyField.empty() ? -1 : table.index(section.headingOnlyField);
    // The last group opened holds a top group's heading and nothing else yet.
    bool bareTop = false;

    // Rows are added to the last group, so an ungrouped section needs one from the start. An empty
    // table thus gives one group without rows here, but no groups at all in a grouped section.
    if (!section.group)
        out.groups.emplace_back();
    // Take one check with a heading-only row, two rows of account A and one of account B. The
    // first row opens a group with just the outer heading. The second finds it bare and puts A's
    // heading into the same group, and the third joins it. The fourth closes it with a count of 2
    // and opens a second group for B, which has no outer heading.
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<db::Value>& row = table.rows[r];
        const bool headingOnly =
            headingOnlyAt >= 0 && !trimmed(valueText(row[static_cast<std::size_t>(headingOnlyAt)])).empty();
        if (section.group) {
            const std::string key = trimmed(valueText(row[static_cast<std::size_t>(groupAt)]));
            const std::string subKey = subAt < 0 ? std::string() : trimmed(valueText(row[static_cast<std::size_t>(subAt)]));
            // The test for an empty list is needed because the current key starts out empty, and a
            // first row with an empty key would otherwise open no group.
            const bool newTop = out.groups.empty() || !equalsCaseBlind(key, currentKey) || changed(topBreaks, r);
            // A new outer group always starts a new inner one, even when the inner key is the same
            // as before. A heading-only row never starts one.
            const bool newSub = subAt >= 0 && !headingOnly &&
                                (newTop || bareTop || !equalsCaseBlind(subKey, currentSubKey) || changed(subBreaks, r));
            if (newTop || newSub) {
                if (newTop || !bareTop) {
                    closeGroup();
                    out.groups.emplace_back();
                }
                FilledGroup& group = out.groups.back();
                if (newTop) {
                    std::vector<std::string>& heading = subAt >= 0 ? group.outerHeading : group.headingLines;
                    if (subAt >= 0)
                        group.outerHeading.push_back(section.group->label + key);
                    else
                        group.heading = section.group->label + key;
                    for (std::string& line : headingLines(*section.group, r, key))
                        heading.push_back(std::move(line));
                    // The first top group never asks for a new page, so the report does not begin
                    // with a blank one. Later inner groups of the same top group keep their
                    // default.
                    group.newPage = section.group->newPage && topGroups > 0;
                    ++topGroups;
                }
                if (newSub) {
                    group.heading = section.subgroup->label + subKey;
                    group.headingLines = headingLines(*section.subgroup, r, key);
                }
                bareTop = headingOnly;
                currentKey = key;
                currentSubKey = subKey;
            }
        }
        // Skipped only after the grouping step, because such a row may have to open its top
        // group's heading.
        if (headingOnly)
            continue;
        FilledRow filled;
        for (std::size_t c = 0; c < section.columns.size(); ++c) {
            const ReportColumn& column = section.columns[c];
            filled.cells.push_back(cellText(column, table, row));
            // Sums the stored value of the column's first field, not the rounded text: three rows
            // of 0.333 each show "$0.33", but their total shows "$1.00".
            if (column.total && !column.fields.empty()) {
                const int at = table.index(column.fields[0]);
                const double value = at < 0 ? 0.0 : valueNumber(row[static_cast<std::size_t>(at)]);
                groupSums[c] += value;
                reportSums[c] += value;
            }
        }
        for (const ReportLine& line : section.lines) {
            const int at = table.index(line.field);
            filled.lines.push_back(line.label +
                                   (at < 0 ? std::string() : formattedText(line.format, row[static_cast<std::size_t>(at)])));
        }
        out.groups.back().rows.push_back(std::move(filled));
        ++out.rowCount;
    }
    // The loop closes a group only when the next one opens, so the last one still needs its
    // footer.
    closeGroup();

    const std::string count = section.countLabel.empty()
                                  ? std::string()
                                  : "Total " + section.countLabel + ": " + std::to_string(out.rowCount);
    out.totals = footerCells(section, count, reportSums);
    return out;
}

// The second data file is read only when the layout has a sub-report, and may be empty otherwise.
// An error in either section leaves as an exception, so no half-filled report is returned.
FilledReport fillReport(const ReportDefinition& definition, const std::string& dataFile,
                        const std::string& subDataFile, const std::string& printedOn) {
    FilledReport out;
    out.title = definition.title;
    out.printedOn = printedOn;
    out.landscape = definition.landscape;
    out.body = fillSection(definition.body, dataFile);
    if (definition.subreport)
        out.subreport = fillSection(*definition.subreport, subDataFile);
    return out;
}

}  // namespace qm::report
