// What a report template is in this program: a layout of our own, found by
// the template's file name (Summary1.rpt, Error1.rpt, ...). A layout has a
// title, column headings, rows grouped by one column of the data table, lines
// under each row, and totals; an explanation-of-benefit layout adds a
// sub-report over a second table. Layouts are plain data; the engine fills
// them from the data tables (report_fill.h) and the renderers draw the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::report {

// How a cell shows the values of its fields.
enum class CellFormat {
    Text,        // the fields' texts joined by one blank (empty ones left out)
    PersonName,  // fields last, first, middle: "LAST, FIRST M"
    Date,        // a date field in the short date form, 6/7/2010
    Money,       // a number in the currency form, $1,234.50
    Number,      // a number in its plain form, 125.5
};

struct ReportColumn {
    std::string heading;
    std::vector<std::string> fields;  // data columns read, in the order the format takes them
    CellFormat format = CellFormat::Text;
    int width = 10;       // relative width: the share of the line the column takes
    bool total = false;   // Money and Number columns: summed per group and for the report
};

// A line under each row (or under a group heading), across the whole width:
// the label and the field's text in the given format.
struct ReportLine {
    std::string label;
    std::string field;
    CellFormat format = CellFormat::Text;
    // Under a top group's heading: the value of the first row of that group
    // that has one, for a field that only some of its rows carry.
    bool anyRowOfGroup = false;
    // Under a top group's heading: one line for each row of the group that
    // has a value, in the rows' order (one line with the label alone when
    // none has).
    bool everyRowOfGroup = false;
    // No line at all when the value is empty.
    bool omitWhenEmpty = false;
};

// Rows ordered and grouped by the value of one field; each group opens with a
// heading line (label + value), then its heading lines, and closes with its
// count and totals. A top group with newPage starts each group after the
// first on a new page.
struct ReportGroup {
    std::string field;
    std::string label;
    std::vector<ReportLine> lines;  // under the heading, from the group's first row
    bool newPage = false;
    // Fields that tell apart two groups of the same `field` value: the next
    // row opens a new group where one of them changes.
    std::vector<std::string> breakFields;
};

// The body of a report or of its sub-report.
struct ReportSection {
    std::string name;   // the sub-report's name (the main body has none)
    std::string title;  // a heading printed above the section; may be empty
    std::vector<ReportColumn> columns;
    std::vector<ReportLine> lines;
    std::optional<ReportGroup> group;
    // A second level inside `group`: rows are grouped by `group`, then by
    // this field; the inner groups carry the count and totals.
    std::optional<ReportGroup> subgroup;
    // What the rows are called in the count lines: "Claims" gives
    // "Claims: 3" under each group and "Total Claims: 5" at the end. Empty:
    // no count line, and totals stand alone.
    std::string countLabel;
    // A row with a value in this field only carries values for its top
    // group's heading lines: it is not printed, counted or summed, and a top
    // group made of such rows alone shows its heading and nothing under it.
    std::string headingOnlyField;

    // Every data column the section reads (case as written here).
    std::vector<std::string> fieldsUsed() const;
};

struct ReportDefinition {
    std::string templateName;  // the template file name it stands for, "Summary1.rpt"
    std::string title;         // the report's title (also the report window's caption)
    bool landscape = false;
    ReportSection body;
    std::optional<ReportSection> subreport;
};

}  // namespace qm::report
