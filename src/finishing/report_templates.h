// The lists of report templates (the template editor frmAddCrystalTemplate):
// three tables in the data folder, SUM_RPTS (Summary), ERR_RPTS (Error) and
// HX_RPTS (History), each row a template path REPORT_NM and its description
// DESCRIP. A REPORT_NM beginning with "%" stands for a file in the data folder
// ("%\Summary1.rpt"); any other value is a path as stored.
//
// TemplateList is the editor's record navigator over one of the tables: it
// moves through the rows, edits the current row, adds rows (stored when the
// navigator moves on or the list is saved) and removes rows, keeping at least
// one. Its closing check lists the rows whose template file does not exist.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/dialogs/prompter.h"

namespace qm::finishing {

struct TemplateListKind {
    int comboIndex;
    const char* comboText;  // "Summary Reports"
    const char* table;      // "SUM_RPTS"
    const char* tableFile;  // "SUM_RPTS.dbf": the record source, and what TableToPack names
};

// The kind combo's items, by index.
const std::vector<TemplateListKind>& templateListKinds();

// The kind for the combo's text, compared exactly: "Summary Reports" and ""
// give the Summary list, "Error Reports" and "History Reports" theirs, any
// other text none.
std::optional<TemplateListKind> templateListKind(const std::string& comboText);

// The file a REPORT_NM value names: "%" and the character after it become
// the data folder with one trailing '/'.
std::string listedTemplatePath(const std::string& reportName, const std::string& dataFolder);

struct MissingTemplate {
    std::string stored;  // REPORT_NM as stored
    std::string path;    // the file looked for
};

// The closing check's query: the rows of the kind's table, in table order,
// whose template file does not exist.
std::vector<MissingTemplate> missingTemplates(const std::string& dataFolder, const TemplateListKind& kind);

// Texts of the editor's boxes.
inline constexpr const char* kLastReportTitle = "Only one report is left in the table!";
// Played (in the data folder) when Remove is refused.
inline constexpr const char* kCantDoSound = "cantdo.wav";
inline constexpr const char* kLastReportText =
    "The program uses these tables to determine which Crystal Reports(tm) report template you would like to use "
    "with the program. There needs to be at least ONE entry in each of these tables or there will be an error "
    "generating the reports. We cannot allow you to remove all reports, unless you have some to add!";
inline constexpr const char* kMissingTemplateTitle = "File Not Found!";
std::string missingTemplateText(const std::string& path);

class TemplateList {
public:
    explicit TemplateList(std::filesystem::path dataFolder);

    // Stores any pending row, then shows the first row of the kind's table.
    // Throws the table layer's errors (a missing table: TableMissing).
    void open(const TemplateListKind& kind);
    const std::optional<TemplateListKind>& kind() const { return kind_; }

    long rowCount() const;
    // A row is current (or being added).
    bool hasRow() const;
    bool adding() const { return adding_; }

    // The current row's values, with the edits not yet stored.
    std::string description() const;
    std::string reportFile() const;
    void setDescription(const std::string& text);
    void setReportFile(const std::string& text);

    // The navigator's arrows: store the pending row, then move; they stop on
    // the first and the last row.
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();

    // Stores the pending row and starts a new, empty one.
    void addNew();
    // Stores the edits of the current row or the added row (an added row on
    // which nothing was typed is dropped).
    void save();

    // Removes the current row when the table holds two rows or more (true);
    // false, with nothing changed, when it holds fewer.
    bool removeCurrent();

    // Moves to the first row whose REPORT_NM equals the value.
    bool moveTo(const std::string& reportName);

    // The closing check: stores the pending row, then for each row whose file
    // is missing shows the "File Not Found!" box and moves to that row. True
    // when every file exists (the editor may close).
    bool closingCheck(dlg::Prompter& prompter);

    const std::filesystem::path& dataFolder() const { return folder_; }

private:
    void load();

    std::filesystem::path folder_;
    std::optional<TemplateListKind> kind_;
    std::optional<db::Database> database_;
    std::optional<db::Recordset> rows_;
    bool adding_ = false;
    bool dirty_ = false;
    std::string description_;
    std::string reportFile_;
};

}  // namespace qm::finishing
