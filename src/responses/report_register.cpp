/*
 * Keeps RPTS in step with report files on disk and builds the report list from both. Files from
 * the drop folder are copied into Reports, removed from the drop folder and only then given a row;
 * a file added by hand gets its row where it lies. Such rows carry no Viewed value, which is what
 * the unread list selects on, until marking a report read fills it in. Dates are held twice, once
 * for display and once as year-first text, so that sorting by text sorts by time.
 */
#include "responses/report_register.h"

#include <stdexcept>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/report_tables.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/ini/ini.h"
#include "platform/numbered_error.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kIniFile = "Quillmark.INI";

// Cuts at either kind of slash, so a stored path such as C:\in\a.txt also shows as a.txt. A path
// without a slash is returned whole.
std::string fileName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::optional<common::DateTime> modified(const stdfs::path& file) {
    if (const auto when = fs::lastWriteTime(file)) return common::DateTime::fromTimePoint(*when);
    return std::nullopt;
}

void ensureReportsTable(const stdfs::path& dataFolder) {
    if (!fs::findCaseBlind(dataFolder, "RPTS.dbf")) common::tables::CreateReportsTable(dataFolder);
}

// VIEWED is left out on purpose: a row without it counts as unread in FillReportsListBox. The file
// must exist, since its time supplies both dates; if that cannot be read, error 53 is thrown
// before anything is written.
void insertUnread(db::Database& db, const stdfs::path& file) {
    const auto when = modified(file);
    if (!when) throw NumberedError(53, "File not found: " + file.string());
    db.exec("INSERT INTO RPTS (FILE, \"DATE\", SORTDATE) VALUES (?, ?, ?)",
            {file.string(), common::GeneralDate(*when), common::FormatDate(*when, "yyyymmdd")});
}

bool hasRow(db::Database& db, const std::string& path) {
    db::Rows rows = db.query("SELECT FILE FROM RPTS WHERE FILE = ?", {path});
    return rows.next();
}

// The Viewed cell, what goes back into RPTS, and the sort key.
struct ViewedForm {
    std::string shown;
    std::string rewrite;  // "" when nothing is written back
    std::string sortKey;
};

std::string sortKeyOf(const std::string& date) {
    if (const auto d = common::ParseDate(date)) return common::FormatDate(*d, "yyyymmdd");
    return {};
}

// A value with a slash is shown as it is and not written back. Six characters are read as yymmdd,
// so 990315 becomes 03/15/99; five are a year that lost its leading zero, so 50315 becomes
// 03/15/05. Any other length gives three empty texts: nothing shown, no sort key and no rewrite.
ViewedForm viewedForm(const std::string& v) {
    if (v.empty()) return {};
    if (v.find('/') != std::string::npos) return {v, "", sortKeyOf(v)};
    std::string text;
    if (v.size() == 6) text = v.substr(2, 2) + "/" + v.substr(4, 2) + "/" + v.substr(0, 2);
    else if (v.size() == 5) text = v.substr(1, 2) + "/" + v.substr(3, 2) + "/0" + v.substr(0, 1);
    else return {};
    return {text, text, sortKeyOf(text)};
}

}  // namespace

std::string& ReportListRow::cell(int subItem) {
    switch (subItem) {
        case 0: return reportFile;
        case 1: return viewed;
        case 2: return from;
        case 3: return size;
        case 4: return date;
        case 5: return sortDate;
        case 6: return sortViewed;
        case 7: return batch;
        case 8: return fileWithPath;
    }
    throw std::out_of_range("the report list has sub-items 0 to 8");
}

const std::string& ReportListRow::cell(int subItem) const { return const_cast<ReportListRow*>(this)->cell(subItem); }

std::string sizeText(std::uintmax_t bytes) { return common::FormatNumber(static_cast<double>(bytes), "##,###"); }

std::string keptReportName(const std::string& name) {
    const std::size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string("report") : name.substr(0, end + 1);
}

std::string nextFreeReportName(const stdfs::path& folder, const std::string& received) {
    const std::string name = keptReportName(received);
    if (!fs::exists(folder / name)) return name;
    // Only the last dot splits the name: when a.tar.gz is taken, the first candidate is
    // a.tar(1).gz.
    const std::size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (long n = 1;; ++n) {
        const std::string candidate = base + "(" + std::to_string(n) + ")" + extension;
        if (!fs::exists(folder / candidate)) return candidate;
    }
}

std::vector<stdfs::path> CheckDownloadedReports(const stdfs::path& dataFolder, dlg::Prompter& prompter) {
    std::vector<stdfs::path> filed;
    common::ErrorGuard guard(prompter, "CheckDownloadedReports");
    stdfs::path reports = dataFolder / "Reports";
    guard.step(10, [&] {
        if (auto found = fs::findCaseBlind(dataFolder, "Reports")) reports = *found;
        else if (!fs::makeFolders(reports)) throw NumberedError(75, "Path/File access error: " + reports.string());
    });
    const auto downloads = fs::findCaseBlind(dataFolder, "downloads");
    // The downloads folder acts as the switch for the whole pickup: it must exist even when the
    // INI file names another drop folder. Reports has been found or made before this test.
    if (guard.aborted() || !downloads || !fs::isFolder(*downloads)) return filed;

    stdfs::path drop = *downloads;
    const std::string configured = ini::getString(dataFolder / kIniFile, "Downloads", "DropFolder");
    if (!configured.empty() && fs::isFolder(configured)) drop = configured;

    guard.step(20, [&] { ensureReportsTable(dataFolder); });
    if (guard.aborted()) return filed;
    db::Database db(dataFolder);
    for (const fs::Entry& entry : fs::list(drop, "*.*", fs::ListKind::Files)) {
        // The name is chosen anew for each file, after the earlier ones were copied, so two files
        // whose names differ only in blanks at the end do not get the same target.
        const stdfs::path target = reports / nextFreeReportName(reports, entry.name);
        bool copied = false;
        guard.step(30, [&] {
            std::string error;
            if (!fs::copyFile(entry.path, target, false, &error))
                throw NumberedError(75, "Path/File access error: " + entry.path.string());
            copied = true;
            if (!fs::removeFile(entry.path, &error)) {
                // Left in the drop folder, the file would be filed again at
                // every load: its copy goes, and it waits there as it is.
                fs::removeFile(target);
                copied = false;
                throw NumberedError(75, "Path/File access error: the file " + entry.path.string() +
                                            " could not be removed from the drop folder");
            }
        });
        if (guard.aborted()) break;
        // A failed step that did not end the run leaves copied false: the file gets no row, and
        // the loop goes on to the next one.
        if (!copied) continue;
        guard.step(40, [&] {
            insertUnread(db, target);
            // Comes after the insert, so the returned paths are only those that have a row.
            filed.push_back(target);
        });
        if (guard.aborted()) break;
    }
    return filed;
}

ReportListRow listRowOfFile(const stdfs::path& file) {
    ReportListRow row;
    row.reportFile = file.filename().string();
    row.fileWithPath = file.string();
    if (const auto size = fs::fileSize(file)) row.size = sizeText(*size);
    if (const auto when = modified(file)) {
        row.date = common::GeneralDate(*when);
        row.sortDate = common::FormatDate(*when, "yyyymmdd");
    }
    return row;
}

bool AddReportByHand(const stdfs::path& dataFolder, const stdfs::path& file) {
    ensureReportsTable(dataFolder);
    db::Database db(dataFolder);
    // Paths are compared as stored text, so the same file spelled another way counts as a
    // different report. A missing file that has no row ends in the exception from insertUnread,
    // not in false.
    if (hasRow(db, file.string())) return false;
    insertUnread(db, file);
    return true;
}

std::vector<ReportListRow> FillReportsListBox(const stdfs::path& dataFolder, bool unreadOnly,
                                              const std::string& strSearchFor) {
    std::vector<ReportListRow> list;
    ensureReportsTable(dataFolder);
    db::Database db(dataFolder);
    const bool search = !strSearchFor.empty();
    // A search text overrides unreadOnly and goes through all rows.
    const std::string sql = !search && unreadOnly ? "SELECT * FROM RPTS WHERE VIEWED IS NULL" : "SELECT * FROM RPTS";
    const std::string wanted = common::UCase(strSearchFor);
    struct Rewrite {
        std::string file, from, to;
    };
    // Rewrites are collected and run after the loop, so RPTS is not changed while its rows are
    // still being read.
    std::vector<Rewrite> rewrites;
    db::Rows rows = db.query(sql);
    while (rows.next()) {
        if (rows.isNull("FILE")) continue;
        const std::string path = rows.text("FILE");
        const bool exists = fs::exists(path);
        if (search) {
            // A file that is missing or cannot be read counts as empty text and so drops out of a
            // search; without a search its row is still listed, with the not-found text as its
            // size.
            const std::string text = exists ? fs::readFile(path).value_or("") : std::string();
            if (common::UCase(text).find(wanted) == std::string::npos) continue;
        }
        ReportListRow row;
        row.reportFile = fileName(path);
        row.fileWithPath = path;
        if (!rows.isNull("DATE")) {
            const std::string stored = rows.text("DATE");
            const auto d = common::ParseDate(stored);
            // A stored date that does not parse is shown as it stands. Only a row with no stored
            // date falls back on the file's own time.
            row.date = d ? common::FormatDate(*d, "mm/dd/yyyy") : stored;
        } else if (exists) {
            row.date = modified(path) ? common::GeneralDate(*modified(path)) : std::string(kFileNotFound);
        } else {
            row.date = kFileNotFound;
        }
        const auto size = exists ? fs::fileSize(path) : std::nullopt;
        row.size = size ? sizeText(*size) : std::string(kFileNotFound);
        row.from = rows.text("FROM");
        const std::string viewed = rows.text("VIEWED");
        const ViewedForm form = viewedForm(viewed);
        row.viewed = form.shown;
        row.sortViewed = form.sortKey;
        if (!form.rewrite.empty()) rewrites.push_back({path, viewed, form.rewrite});
        row.sortDate = rows.text("SORTDATE");
        row.batch = rows.text("BATCH");
        list.push_back(std::move(row));
    }
    // The old value is part of the condition, so a Viewed date that was changed since the rows
    // were read is not overwritten.
    for (const Rewrite& r : rewrites)
        db.exec("UPDATE RPTS SET VIEWED = ? WHERE FILE = ? AND VIEWED = ?", {r.to, r.file, r.from});
    return list;
}

void markReportRead(const stdfs::path& dataFolder, ReportListRow& row, const common::DateTime& today) {
    ensureReportsTable(dataFolder);
    db::Database db(dataFolder);
    if (hasRow(db, row.fileWithPath)) {
        db.exec("UPDATE RPTS SET VIEWED = ? WHERE FILE = ?", {common::FormatDate(today, "mm/dd/yyyy"), row.fileWithPath});
    } else {
        const auto when = modified(row.fileWithPath);
        // The added row uses two-digit years where the update and the list row use four. For 15
        // March 2021 it stores 03/15/21 and 210315, while the list row shows 03/15/2021 with the
        // key 20210315. FillReportsListBox works out its key from VIEWED and does not read
        // SORTVIEW.
        db.exec("INSERT INTO RPTS (FILE, \"DATE\", SORTDATE, VIEWED, SORTVIEW) VALUES (?, ?, ?, ?, ?)",
                {row.fileWithPath, when ? db::Value(common::GeneralDate(*when)) : db::Value(),
                 when ? db::Value(common::FormatDate(*when, "yyyymmdd")) : db::Value(),
                 common::FormatDate(today, "mm/dd/yy"), common::FormatDate(today, "yymmdd")});
    }
    row.viewed = common::FormatDate(today, "mm/dd/yyyy");
    row.sortViewed = common::FormatDate(today, "yyyymmdd");
}

int sortSubItemForColumn(int header) {
    // Headers count from 1 and sub-items from 0, so header 3 sorts by sub-item 2. The two shown
    // dates are swapped for their hidden keys because month-first text sorts wrongly across years:
    // 01/02/2021 would come before 12/31/2020.
    if (header == 5) return 5;
    if (header == 2) return 6;
    return header - 1;
}

}  // namespace qm::responses
