// A report filled from its data: every text as it is printed, in the order
// it is printed. Texts are bytes (Windows-1252), as the tables hold them.
// The renderers (preview, printer, PDF, rich text) draw only this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::report {

struct FilledRow {
    std::vector<std::string> cells;  // one per column
    std::vector<std::string> lines;  // the lines under the row, label and text joined
};

struct FilledGroup {
    // Where a new top group opens (two-level sections): its heading and
    // heading lines, printed before this group; newPage: on a new page.
    std::vector<std::string> outerHeading;
    bool newPage = false;
    std::string heading;             // "Carrier: Medicare"; empty when the section is not grouped
    std::vector<std::string> headingLines;  // lines under the heading, label and text joined
    std::vector<FilledRow> rows;
    std::vector<std::string> footer;  // one per column ("Claims: 3", totals); empty: no footer line
};

struct FilledSection {
    std::string title;
    std::vector<std::string> headings;
    std::vector<int> widths;          // relative widths of the columns
    std::vector<bool> rightAligned;   // numbers stand at the right
    std::vector<FilledGroup> groups;  // a section without grouping has one group without heading
    std::vector<std::string> totals;  // the report's count and totals, one per column; empty: none
    std::size_t rowCount = 0;
};

struct FilledReport {
    std::string title;
    std::string printedOn;  // the date the report was run, 6/7/2010
    bool landscape = false;
    FilledSection body;
    std::optional<FilledSection> subreport;
};

}  // namespace qm::report
