/*
 * Reads and edits the tables that list report templates, and finds the rows whose template file is
 * absent. TemplateList keeps the current row's two values as copies beside the recordset: the
 * setters change only the copies and mark them dirty, save writes them to the table, and load
 * refills them from wherever the recordset stands. Opening, moving, searching and adding therefore
 * call save first, since the load that follows overwrites the copies. Until open has succeeded
 * there is no recordset, and the navigation calls do nothing but blank the copies.
 */
#include "finishing/report_templates.h"

#include "common/routines.h"
#include "platform/db/sql_text.h"
#include "platform/fs/fs.h"

namespace qm::finishing {

namespace {
constexpr const char* kReportName = "REPORT_NM";
constexpr const char* kDescription = "DESCRIP";
}  // namespace

const std::vector<TemplateListKind>& templateListKinds() {
    static const std::vector<TemplateListKind> kinds = {
        {0, "Summary Reports", "SUM_RPTS", "SUM_RPTS.dbf"},
        {1, "Error Reports", "ERR_RPTS", "ERR_RPTS.dbf"},
        {2, "History Reports", "HX_RPTS", "HX_RPTS.dbf"},
    };
    return kinds;
}

std::optional<TemplateListKind> templateListKind(const std::string& comboText) {
    if (comboText.empty())
        return templateListKinds()[0];
    for (const TemplateListKind& kind : templateListKinds())
        if (comboText == kind.comboText)
            return kind;
    return std::nullopt;
}

std::string listedTemplatePath(const std::string& reportName, const std::string& dataFolder) {
    if (reportName.empty() || reportName[0] != '%')
        return reportName;
    // With the data folder "/data", "%\Summary1.rpt" gives "/data/Summary1.rpt". The size test is
    // for a lone "%", on which substr(2) would throw; it gives the folder itself.
    return common::EndingSlash(dataFolder) + (reportName.size() > 2 ? reportName.substr(2) : std::string());
}

std::vector<MissingTemplate> missingTemplates(const std::string& dataFolder, const TemplateListKind& kind) {
    std::vector<MissingTemplate> missing;
    db::Database database(dataFolder);
    db::Rows rows = database.query("SELECT " + std::string(kReportName) + " FROM " + db::quoteIdent(kind.table));
    while (rows.next()) {
        const std::string stored = rows.text(0);
        const std::string path = listedTemplatePath(stored, dataFolder);
        // A value of just "%" names the data folder, which exists, so the folder test is what
        // lists it as missing. A blank value is listed too.
        if (path.empty() || !fs::exists(path) || fs::isFolder(path))
            missing.push_back({stored, path});
    }
    return missing;
}

std::string missingTemplateText(const std::string& path) {
    return "Warning, we have found an error in the list of available reports! No report file could be found at " +
           path + " !. Please check to assure you have spelled the path and name correctly.";
}

TemplateList::TemplateList(std::filesystem::path dataFolder) : folder_(std::move(dataFolder)) {}

void TemplateList::open(const TemplateListKind& kind) {
    save();
    // The recordset was opened on the database, so it is released first.
    rows_.reset();
    database_.reset();
    adding_ = false;
    kind_ = kind;
    database_.emplace(folder_);
    rows_.emplace(db::Recordset::openTable(*database_, kind.table));
    load();
}

void TemplateList::load() {
    dirty_ = false;
    // An empty table has no current record to read, so both copies become blank.
    if (rows_ && !rows_->bof() && !rows_->eof()) {
        description_ = rows_->text(kDescription);
        reportFile_ = rows_->text(kReportName);
    } else {
        description_.clear();
        reportFile_.clear();
    }
}

long TemplateList::rowCount() const {
    return rows_ ? rows_->recordCount() : 0;
}

bool TemplateList::hasRow() const {
    // A row being added exists only in the copies, yet it must count here or the setters would
    // refuse its text.
    return adding_ || (rows_ && !rows_->bof() && !rows_->eof());
}

std::string TemplateList::description() const {
    return description_;
}

std::string TemplateList::reportFile() const {
    return reportFile_;
}

void TemplateList::setDescription(const std::string& text) {
    // Setting the same text again leaves the row clean, so save writes nothing for it.
    if (!hasRow() || text == description_)
        return;
    description_ = text;
    dirty_ = true;
}

void TemplateList::setReportFile(const std::string& text) {
    if (!hasRow() || text == reportFile_)
        return;
    reportFile_ = text;
    dirty_ = true;
}

void TemplateList::save() {
    if (!rows_)
        return;
    if (adding_) {
        adding_ = false;
        if (dirty_) {
            rows_->addNew();
            rows_->set(kReportName, reportFile_);
            rows_->set(kDescription, description_);
            rows_->update();
            rows_->moveLast();  // the stored row is the last one
        }
        load();
        return;
    }
    if (dirty_ && !rows_->bof() && !rows_->eof()) {
        rows_->edit();
        rows_->set(kReportName, reportFile_);
        rows_->set(kDescription, description_);
        rows_->update();
    }
    load();
}

void TemplateList::moveFirst() {
    save();
    // The count is also 0 when no table is open, which keeps rows_ from being used while unset.
    if (rowCount() > 0)
        rows_->moveFirst();
    load();
}

void TemplateList::movePrevious() {
    save();
    if (rowCount() > 0 && rows_->absolutePosition() > 0)
        rows_->movePrevious();
    load();
}

void TemplateList::moveNext() {
    save();
    // Positions count from 0: with three rows the last is 2, and 2 + 1 < 3 fails, so the navigator
    // stays there.
    if (rowCount() > 0 && rows_->absolutePosition() + 1 < rowCount())
        rows_->moveNext();
    load();
}

void TemplateList::moveLast() {
    save();
    if (rowCount() > 0)
        rows_->moveLast();
    load();
}

void TemplateList::addNew() {
    save();
    if (!rows_)
        return;
    // The recordset is not touched yet; save creates the record, and only if something was typed.
    // Until then it still stands on the previous row.
    adding_ = true;
    description_.clear();
    reportFile_.clear();
    dirty_ = false;
}

bool TemplateList::removeCurrent() {
    if (adding_) {  // the row being added was never stored: drop it
        adding_ = false;
        load();
    }
    if (!rows_ || rowCount() < 2 || rows_->bof() || rows_->eof())
        return false;
    // Pending edits belong to the row about to go, so they are discarded, not saved.
    dirty_ = false;
    rows_->deleteRecord();
    rows_->moveFirst();
    load();
    return true;
}

bool TemplateList::moveTo(const std::string& reportName) {
    save();
    if (!rows_ || rowCount() == 0)
        return false;
    // A blank field reads as null, so an empty value finds the blank rows.
    const bool found = reportName.empty() ? rows_->findFirst(std::string(kReportName) + " IS NULL")
                                          : rows_->findFirst(std::string(kReportName) + " = ?", {reportName});
    // Runs after a failed search too, so the copies match wherever the recordset now stands.
    load();
    return found;
}

bool TemplateList::closingCheck(dlg::Prompter& prompter) {
    if (!kind_)
        return true;
    // missingTemplates reads the table through a database object of its own, so pending edits must
    // be stored before it looks.
    save();
    const std::vector<MissingTemplate> missing = missingTemplates(folder_.string(), *kind_);
    for (const MissingTemplate& entry : missing) {
        prompter.messageBox(missingTemplateText(entry.path), kMissingTemplateTitle, dlg::Buttons::OKOnly,
                            dlg::Icon::None);
        // With two missing files the user sees two boxes, and the editor is left on the row of the
        // second.
        moveTo(entry.stored);
    }
    return missing.empty();
}

}  // namespace qm::finishing
