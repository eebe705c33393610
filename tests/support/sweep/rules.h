// The rules every road keeps, after every run of every sweep; one checker
// each. A checker adds what it found to a Findings list, each finding named
// by its rule, so that a sweep can report (and a list of known faults can
// name) which rule broke at which step.
#pragma once

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "eligibility/x12_270_checks.h"
#include "pipeline/x12_837_checks.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/sweep/sweep_runner.h"
#include "support/temp_folder.h"

namespace qm::sweep {

inline constexpr const char* kOneFilePerClaim = "every claim in exactly one finished file, sent or waiting";
inline constexpr const char* kBilledOnce = "a claim billed exactly when its file exists, once";
inline constexpr const char* kPayerFilesOnce = "what a payer sent whole is filed once";
inline constexpr const char* kTablesWhole = "every table whole, no rows doubled";
inline constexpr const char* kFailureTold = "a call that failed is told to the user";
inline constexpr const char* kNothingOutside = "nothing written outside the data folder";
inline constexpr const char* kRunsEnd = "every run ends";
inline constexpr const char* kNoFailureAsSuccess = "a failure is never reported as success";
inline constexpr const char* kStartupTells = "the user is told what the start-up settled";
inline constexpr const char* kToldIsOnDisk = "what the user was told is on the disk when the power goes";
inline constexpr const char* kSecondIsTold = "the program that could not go on was told why";

struct Finding {
    std::string rule;
    std::string what;
};

struct Findings {
    std::vector<Finding> list;
    void add(const std::string& rule, const std::string& what) { list.push_back({rule, what}); }
    bool empty() const { return list.empty(); }
    std::set<std::string> rules() const {
        std::set<std::string> out;
        for (const auto& f : list) out.insert(f.rule);
        return out;
    }
    std::string text() const {
        std::string s;
        for (const auto& f : list) s += "  [" + f.rule + "] " + f.what + "\n";
        return s;
    }
};

// ---- reading the data folder -------------------------------------------------

// The CLM01 of every claim in an X12 837 text, read by its own separators.
inline std::vector<std::string> claimsInX12(const std::string& text) {
    std::vector<std::string> out;
    if (text.size() < 106 || text.rfind("ISA", 0) != 0) return out;
    const char element = text[3];
    const char terminator = text[105];
    std::string rest;
    for (const auto& seg : testsupport::x12check::segmentsOf(text, element, terminator, rest))
        if (!seg.empty() && seg[0] == "CLM" && seg.size() > 1) out.push_back(seg[1]);
    return out;
}

// A table's rows, each its columns' texts joined by '|'; none (and `error`
// set) when it cannot be read.
inline std::vector<std::string> tableRows(const stdfs::path& folder, const std::string& table,
                                          const std::vector<std::string>& columns, std::string* error = nullptr) {
    std::vector<std::string> out;
    try {
        db::Database d(folder);
        if (!d.tableExists(table)) return out;
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
        auto rows = d.query(sql + " FROM " + table);
        while (rows.next()) {
            std::string line;
            for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? "|" : "") + rows.text(static_cast<int>(i));
            out.push_back(line);
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return out;
}

// The out-box as stored: FILE and SENT of every STATUS row.
struct StatusRow {
    std::string file, sent, status;
};
inline std::vector<StatusRow> statusRows(const stdfs::path& data) {
    std::vector<StatusRow> out;
    for (const auto& line : tableRows(data, "STATUS", {"FILE", "SENT", "STATUS"})) {
        const auto a = line.find('|'), b = line.find('|', a + 1);
        out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return out;
}

// Finished claim files: those the out-box lists, and every file under the
// data folder named as a finished file is (<carrier><yymmdd>.F<nn>).
inline std::set<stdfs::path> finishedFiles(const stdfs::path& data) {
    std::set<stdfs::path> out;
    for (const auto& row : statusRows(data))
        if (!row.file.empty() && stdfs::exists(row.file)) out.insert(stdfs::weakly_canonical(row.file));
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string ext = it->path().extension().string();
        if (ext.size() == 4 && (ext[1] == 'F' || ext[1] == 'f') && std::isdigit(static_cast<unsigned char>(ext[2])) &&
            std::isdigit(static_cast<unsigned char>(ext[3])))
            out.insert(stdfs::weakly_canonical(it->path()));
    }
    return out;
}

// Every file under the folder and a digest of its bytes.
inline std::map<std::string, std::size_t> folderDigest(const stdfs::path& folder) {
    std::map<std::string, std::size_t> out;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        // A lock file holds who holds it, not data.
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
        if (it->is_regular_file(ec))
            out[stdfs::relative(it->path(), folder).string()] = std::hash<std::string>{}(testsupport::readBytes(it->path()));
    }
    return out;
}

// The changes from `before` to `after`, each as "+NAME" (made), "~NAME"
// (changed) or "-NAME" (removed).
inline std::set<std::string> digestChangeSet(const std::map<std::string, std::size_t>& before,
                                             const std::map<std::string, std::size_t>& after) {
    std::set<std::string> s;
    for (const auto& [name, digest] : after) {
        auto it = before.find(name);
        if (it == before.end()) s.insert("+" + name);
        else if (it->second != digest) s.insert("~" + name);
    }
    for (const auto& [name, digest] : before)
        if (!after.count(name)) s.insert("-" + name);
    return s;
}

// The changes, each after a blank, leaving out those `passOver` holds: a
// file it makes or changes, made or changed; a file it removes, removed.
inline std::string digestChanges(const std::map<std::string, std::size_t>& before,
                                 const std::map<std::string, std::size_t>& after,
                                 const std::set<std::string>& passOver = {}) {
    std::string s;
    for (const auto& change : digestChangeSet(before, after)) {
        const std::string name = change.substr(1);
        const bool written = change[0] != '-';
        if (written ? passOver.count("+" + name) || passOver.count("~" + name) : passOver.count(change)) continue;
        s += " " + change;
    }
    return s;
}

// ---- what a clean run of the road leaves -------------------------------------

// The state the rules compare with: the road run whole, without a kill and
// without a second program.
struct RoadState {
    std::map<std::string, int> claimFiles;  // CLM01 -> finished files holding it
    std::multiset<std::string> history;     // HISTORY rows by claim, line and carrier
    std::map<std::string, std::size_t> tableCounts;  // rows of each table of the data folder
    std::vector<std::string> unreadable;             // tables that could not be read
    // The rows of each table, each its columns' texts; the columns by name.
    std::map<std::string, std::vector<std::vector<std::string>>> tableRows;
    std::map<std::string, std::vector<std::string>> tableColumns;
    // "TABLE.COLUMN" whose values differ between two clean runs of the road
    // (a time, a sequence): left out of the comparison of rows.
    std::set<std::string> volatileColumns;
};

// A value as the comparison of rows sees it: a date near today and a time of
// day hold when the road ran, not what it did.
inline std::string comparableValue(const std::string& value, bool isDate) {
    // A date column reads as "yyyymmdd" or "yyyy-mm-dd".
    if (isDate && (value.size() == 8 || value.size() == 10)) {
        const std::time_t now = std::time(nullptr);
        for (int day = -1; day <= 2; ++day) {
            const std::time_t t = now + day * 86400;
            std::tm tm{};
            ::localtime_r(&t, &tm);
            char ymd[16];
            std::strftime(ymd, sizeof ymd, value.size() == 8 ? "%Y%m%d" : "%Y-%m-%d", &tm);
            if (value == ymd) return "<today>";
        }
        return value;
    }
    static const std::regex timeOfDay(R"(\b\d{1,2}:\d{2}(:\d{2})?(\.\d+)?( ?[AaPp][Mm])?\b)");
    // A sort key of the day and the minute ("yymmdd hhmm").
    static const std::regex dayAndMinute(R"(\b\d{6} \d{4}\b)");
    std::string v = std::regex_replace(value, dayAndMinute, "<stamp>");
    // A date written in a text ("SENT 12/15/2026 ...") near today: the day the
    // road ran (a sweep may run its programs the next morning).
    if (v.find('/') != std::string::npos) {
        const std::time_t now = std::time(nullptr);
        for (int day = -1; day <= 2; ++day) {
            const std::time_t t = now + day * 86400;
            std::tm tm{};
            ::localtime_r(&t, &tm);
            char mdy[16], mdyShort[16];
            std::strftime(mdy, sizeof mdy, "%m/%d/%Y", &tm);
            std::strftime(mdyShort, sizeof mdyShort, "%m/%d/%y", &tm);
            for (const char* d : {static_cast<const char*>(mdy), static_cast<const char*>(mdyShort)})
                for (std::size_t at; (at = v.find(d)) != std::string::npos;) v.replace(at, std::strlen(d), "<today>");
        }
    }
    return v.find(':') == std::string::npos ? v : std::regex_replace(v, timeOfDay, "<time>");
}

inline const std::vector<std::string>& historyKeyColumns() {
    static const std::vector<std::string> columns{"CHARTNO", "LNAME", "PROCMOD", "DOS1", "CHARGE", "CARRIER"};
    return columns;
}

inline RoadState readRoadState(const stdfs::path& data) {
    RoadState s;
    for (const auto& file : finishedFiles(data))
        for (const auto& claim : claimsInX12(testsupport::readBytes(file))) ++s.claimFiles[claim];
    for (const auto& row : tableRows(data, "HISTORY", historyKeyColumns())) s.history.insert(row);
    for (const auto& entry : fs::list(data, "*.dbf")) {
        const std::string table = stdfs::path(entry.name).stem().string();
        try {
            db::Database d(data);
            std::vector<bool> isDate;
            std::vector<std::string> columns;
            for (const auto& field : d.fields(table)) {
                columns.push_back(field.name);
                isDate.push_back(field.type == dbf::FieldType::Date);
            }
            auto rows = d.query("SELECT * FROM \"" + table + "\"");
            auto& kept = s.tableRows[table];
            while (rows.next()) {
                std::vector<std::string> row;
                for (int i = 0; i < rows.columnCount(); ++i)
                    row.push_back(comparableValue(rows.text(i), i < static_cast<int>(isDate.size()) && isDate[i]));
                kept.push_back(std::move(row));
            }
            s.tableColumns[table] = columns;
            s.tableCounts[table] = kept.size();
        } catch (const std::exception& e) {
            s.unreadable.push_back(entry.name + ": " + e.what());
            s.tableRows.erase(table);
        }
    }
    return s;
}

// Two data folders' states as one (two workstations on one practice): the
// claims' files, the history rows and the tables' rows of both together.
inline RoadState mergedRoadState(const RoadState& a, const RoadState& b) {
    RoadState s = a;
    for (const auto& [claim, files] : b.claimFiles) s.claimFiles[claim] += files;
    s.history.insert(b.history.begin(), b.history.end());
    for (const auto& [table, count] : b.tableCounts) s.tableCounts[table] += count;
    for (const auto& [table, rows] : b.tableRows) {
        s.tableRows[table].insert(s.tableRows[table].end(), rows.begin(), rows.end());
        if (!s.tableColumns.count(table)) s.tableColumns[table] = b.tableColumns.at(table);
    }
    s.unreadable.insert(s.unreadable.end(), b.unreadable.begin(), b.unreadable.end());
    return s;
}

// ---- the checkers --------------------------------------------------------------

// Every claim the clean run put in a finished file is in exactly one, every
// other claim in none; every finished file is sent or waits in the out-box.
inline void checkOneFilePerClaim(const stdfs::path& data, const RoadState& clean, const RoadState& now,
                                 Findings& f) {
    for (const auto& [claim, files] : clean.claimFiles) {
        auto it = now.claimFiles.find(claim);
        const int n = it == now.claimFiles.end() ? 0 : it->second;
        if (n != 1) f.add(kOneFilePerClaim, claim + " is in " + std::to_string(n) + " finished files");
    }
    for (const auto& [claim, files] : now.claimFiles)
        if (!clean.claimFiles.count(claim))
            f.add(kOneFilePerClaim, claim + " (left out by the clean run) is in " + std::to_string(files) +
                                        " finished files");
    std::set<std::string> listed;
    for (const auto& row : statusRows(data))
        if (!row.file.empty()) listed.insert(stdfs::path(row.file).filename().string());
    for (const auto& file : finishedFiles(data))
        if (!listed.count(file.filename().string()))
            f.add(kOneFilePerClaim, stdfs::relative(file, data).string() + " is finished but not in the out-box");
}

// HISTORY holds the clean run's rows, each once; every row names a finished
// file that exists and holds its claim; a row is stamped sent exactly when
// its file's out-box row is.
inline void checkBilledOnce(const stdfs::path& data, const RoadState& clean, const RoadState& now, Findings& f) {
    std::set<std::string> reported;
    for (const auto& row : clean.history) {
        if (!reported.insert(row).second) continue;
        const auto want = clean.history.count(row), have = now.history.count(row);
        if (have != want)
            f.add(kBilledOnce, "HISTORY row " + row + " " + std::to_string(have) + " times (clean run: " +
                                   std::to_string(want) + ")");
    }
    for (const auto& row : now.history)
        if (!clean.history.count(row) && reported.insert(row).second)
            f.add(kBilledOnce, "HISTORY row " + row + " that the clean run does not make");
    std::map<std::string, std::string> sentOf;  // file name -> SENT
    for (const auto& s : statusRows(data)) sentOf[stdfs::path(s.file).filename().string()] = s.sent;
    std::map<std::string, stdfs::path> files;
    for (const auto& file : finishedFiles(data)) files[file.filename().string()] = file;
    for (const auto& row : tableRows(data, "HISTORY", {"CHARTNO", "ELEXFXD", "DATE_SENT", "BATCH"})) {
        std::vector<std::string> c;
        std::size_t a = 0;
        for (std::size_t b; (b = row.find('|', a)) != std::string::npos; a = b + 1) c.push_back(row.substr(a, b - a));
        c.push_back(row.substr(a));
        const std::string& file = c[1];
        if (file.empty()) continue;  // a row from before finished files were named
        auto it = files.find(file);
        if (it == files.end()) {
            f.add(kBilledOnce, c[0] + " is in HISTORY with file '" + file + "', which does not exist");
            continue;
        }
        const bool sent = !sentOf[file].empty();
        if (sent != !c[2].empty())
            f.add(kBilledOnce, c[0] + " in " + file + ": DATE_SENT '" + c[2] + "' while its out-box row is " +
                                   (sent ? "sent" : "not sent"));
    }
}

// The work tables of the last run: what they hold depends on which run was
// last, not on whether a run was whole (ECLAIMS: the last claim selection's).
inline bool workTable(const std::string& table) {
    static const std::set<std::string> work{"RAW_ANSI", "RAW_NSF", "Errors", "TMPHXRPT", "ECLAIMS", "TEMPCAR"};
    return work.count(table) > 0;
}

// The columns whose values differ between two clean runs of a road (each
// column's values compared as a whole, whatever the rows' order).
inline std::set<std::string> volatileColumnsBetween(const RoadState& a, const RoadState& b) {
    std::set<std::string> out;
    for (const auto& [table, rowsA] : a.tableRows) {
        auto it = b.tableRows.find(table);
        if (it == b.tableRows.end() || !a.tableColumns.count(table)) continue;
        const auto& columns = a.tableColumns.at(table);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::multiset<std::string> va, vb;
            for (const auto& r : rowsA)
                if (c < r.size()) va.insert(r[c]);
            for (const auto& r : it->second)
                if (c < r.size()) vb.insert(r[c]);
            if (va != vb) out.insert(table + "." + columns[c]);
        }
    }
    return out;
}

// Columns that hold a number the program hands out in turn (a batch, the
// finished file named by it): a run that was stopped used its numbers, and the
// run after it takes the next ones. Whether each claim is in one file and
// billed once is judged by the rules on claims, not here.
inline bool numberingColumn(const std::string& column) {
    static const std::set<std::string> numbering{"BATCH", "ELEXFXD", "FILE"};
    return numbering.count(column) > 0;
}

// A table's rows as the comparison sees them: the columns that hold when the
// road ran, or a number handed out in turn, left out.
inline std::multiset<std::string> comparableRows(const RoadState& s, const std::string& table,
                                                 const std::set<std::string>& volatileColumns) {
    std::multiset<std::string> out;
    auto it = s.tableRows.find(table);
    if (it == s.tableRows.end()) return out;
    const auto columns = s.tableColumns.count(table) ? s.tableColumns.at(table) : std::vector<std::string>{};
    for (const auto& row : it->second) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c < columns.size() && (volatileColumns.count(table + "." + columns[c]) || numberingColumn(columns[c])))
                continue;
            std::string v = row[c];
            while (!v.empty() && v.back() == ' ') v.pop_back();
            line += (line.empty() ? "" : "|") + (c < columns.size() ? columns[c] + "=" : "") + v;
        }
        out.insert(line);
    }
    return out;
}

// Every table of the data folder reads, and holds the clean run's rows: the
// same rows, each as many times, column by column (but those that hold when
// the road ran).
inline void checkTablesWhole(const RoadState& clean, const RoadState& now, Findings& f,
                             const std::set<std::string>& judgedElsewhere = {}) {
    for (const auto& u : now.unreadable) f.add(kTablesWhole, "unreadable: " + u);
    for (const auto& [table, count] : clean.tableCounts) {
        if (workTable(table) || judgedElsewhere.count(table)) continue;
        auto it = now.tableCounts.find(table);
        if (it == now.tableCounts.end()) {
            f.add(kTablesWhole, table + " is missing");
            continue;
        }
        if (it->second != count)
            f.add(kTablesWhole, table + " holds " + std::to_string(it->second) + " rows (clean run: " +
                                    std::to_string(count) + ")");
        if (!clean.tableRows.count(table) || !now.tableRows.count(table)) continue;
        const auto want = comparableRows(clean, table, clean.volatileColumns);
        const auto have = comparableRows(now, table, clean.volatileColumns);
        if (want == have) continue;
        int shown = 0;
        std::set<std::string> seen;
        for (const auto& row : want)
            if (seen.insert(row).second && have.count(row) < want.count(row) && shown++ < 2)
                f.add(kTablesWhole, table + " lacks the clean run's row " + row.substr(0, 160));
        for (const auto& row : have)
            if (seen.insert(row).second && want.count(row) < have.count(row) && shown++ < 4)
                f.add(kTablesWhole, table + " holds a row the clean run does not: " + row.substr(0, 160));
        for (const auto& row : have)
            if (want.count(row) && want.count(row) < have.count(row) && shown++ < 4 && seen.insert("+" + row).second)
                f.add(kTablesWhole, table + " holds the row " + row.substr(0, 160) + " " +
                                        std::to_string(have.count(row)) + " times (clean run: " +
                                        std::to_string(want.count(row)) + ")");
    }
    for (const auto& [table, count] : now.tableCounts)
        if (!clean.tableCounts.count(table) && !workTable(table))
            f.add(kTablesWhole, table + " (" + std::to_string(count) + " rows) is left that the clean run does not leave");
}

// Nothing of the step log's outside effects lies outside `allowed`.
inline void checkNothingOutside(const StepLog& log, const std::vector<stdfs::path>& allowed, Findings& f) {
    for (const auto& line : log.outside) {
        const auto space = line.find(' ');
        const std::string path = line.substr(space + 1);
        bool ok = false;
        for (const auto& a : allowed) ok = ok || path.rfind(a.string(), 0) == 0;
        if (!ok) f.add(kNothingOutside, line);
    }
}

inline void checkRunEnded(const std::string& which, const Ended& e, Findings& f) {
    if (!e.ended) f.add(kRunsEnd, which + " " + e.describe());
    else if (!e.killed && e.exitCode != 0) f.add(kNoFailureAsSuccess, which + " " + e.describe());
}

// What a program showed, from its outcome file: each start's part apart.
struct Outcome {
    std::vector<std::pair<std::string, std::string>> lines;  // kind, text
    bool saw(const std::string& kind, const std::string& lead = {}) const {
        for (const auto& [k, t] : lines)
            if (k == kind && t.rfind(lead, 0) == 0) return true;
        return false;
    }
};
inline Outcome readOutcome(const stdfs::path& file) {
    Outcome o;
    for (const auto& line : linesOf(file)) {
        const auto tab = line.find('\t');
        o.lines.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return o;
}

// Every file the out-box lists (waiting or sent) is there and whole; no
// step threw; a run that stopped said why.
inline void checkOutboxWhole(const stdfs::path& data, Findings& f) {
    for (const auto& row : statusRows(data)) {
        if (row.file.empty()) continue;
        if (!stdfs::exists(row.file)) {
            f.add(kNoFailureAsSuccess, "the out-box lists " + row.file + " (" + row.status + " " + row.sent +
                                           "), which does not exist");
            continue;
        }
        // An eligibility request is a 270 interchange, checked as one.
        const std::string bytes = testsupport::readBytes(row.file);
        const auto problems = stdfs::path(row.file).extension() == ".270"
                                  ? eligibility_testing::x12_270Problems(bytes)
                                  : pipeline_testing::x12Problems(bytes);
        if (!problems.empty())
            f.add(kNoFailureAsSuccess, "the out-box lists " + stdfs::path(row.file).filename().string() +
                                           " though it is not whole: " + problems.front());
    }
}

inline void checkNoFailureAsSuccess(const std::string& which, const Outcome& o, Findings& f) {
    bool boxSinceStart = false;
    for (const auto& [kind, text] : o.lines) {
        if (kind == "thrown") f.add(kNoFailureAsSuccess, which + " threw: " + text);
        if (kind == "send" && text.rfind("missing", 0) == 0) f.add(kNoFailureAsSuccess, which + " " + text);
        if (kind == "box") boxSinceStart = true;
        if (kind == "end" && text.find("Aborted") != std::string::npos && !boxSinceStart)
            f.add(kNoFailureAsSuccess, which + ": '" + text + "' without a word to the user");
    }
}

// A start-up that changed the data folder told the user what it settled, in
// a message (the everyday question whether to send the unsent files, and the
// out-box it opens, say nothing of what was settled). What the start after
// the road run whole changes too (`everyday`: the first start of a new
// installation brings its tables to the program's layout) settles nothing of
// a kill.
inline void checkStartupTells(const std::map<std::string, std::size_t>& before,
                              const std::map<std::string, std::size_t>& after, const Outcome& start, Findings& f,
                              const std::set<std::string>& everyday = {}) {
    // The temporary file of a copy whose program is gone, and a table of no
    // bytes (a run's work table made without a flush before a power cut),
    // held nothing the user saved: the start removes them without a word.
    std::set<std::string> passOver = everyday;
    const std::size_t noBytes = std::hash<std::string>{}(std::string());
    for (const auto& [name, digest] : before) {
        const stdfs::path file = stdfs::path(name).filename();
        const bool emptyTable = digest == noBytes && (file.extension() == ".dbf" || file.extension() == ".DBF");
        if ((file.string().rfind(".qm-copy-", 0) == 0 || emptyTable) && !after.count(name)) passOver.insert("-" + name);
    }
    // A report template the start writes where it is missing (a setup or an
    // earlier start that could not write it said so) is the program's own
    // layout: writing it again settles nothing the user made.
    for (const auto& [name, digest] : after) {
        std::string extension = stdfs::path(name).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".rpt" && !before.count(name)) passOver.insert("+" + name);
    }
    const std::string changes = digestChanges(before, after, passOver);
    if (changes.empty()) return;
    bool told = false;
    for (const auto& [kind, text] : start.lines)
        told = told || kind == "box";
    if (!told) f.add(kStartupTells, "the start-up changed" + changes + " and said nothing");
}

// After a call that failed (the outcome's "fault" line: "<k> <call> <path>
// <ERRNO>"), the user was told: a message after it names the failure (the
// system's words for it, or the name of a file it concerns), or the doing it
// came in ends without claiming success (Aborted, stopped, refused, not done).
inline void checkFailureTold(const Outcome& o, Findings& f) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::size_t at = 0;
    while (at < o.lines.size() && o.lines[at].first != "fault") ++at;
    if (at == o.lines.size()) return;  // the step was not reached this time
    const std::string fault = o.lines[at].second;
    const std::string errName = fault.substr(fault.rfind(' ') + 1);
    const int err = errName == "EACCES" ? EACCES : errName == "EIO" ? EIO : ENOSPC;
    std::vector<std::string> words{lower(std::strerror(err)), lower(errName)};
    // The names of the files it concerns ("<k> <call> <path>[ -> <path>] <ERRNO>").
    const auto first = fault.find(' '), second = fault.find(' ', first + 1);
    std::string paths = fault.substr(second + 1, fault.rfind(' ') - second - 1);
    for (std::size_t arrow; (arrow = paths.find(" -> ")) != std::string::npos; paths.replace(arrow, 4, "\n")) {}
    std::stringstream list(paths);
    for (std::string p; std::getline(list, p);) {
        const std::string name = stdfs::path(p).filename().string();
        if (!name.empty() && name != "(unnamed)") words.push_back(lower(name));
        const std::string folder = stdfs::path(p).parent_path().filename().string();
        if (name == "(unnamed)" && !folder.empty()) words.push_back(lower(folder));
    }
    for (std::size_t i = at + 1; i < o.lines.size(); ++i) {
        const auto& [kind, text] = o.lines[i];
        if (kind == "box") {
            const std::string t = lower(text);
            for (const auto& w : words)
                if (t.find(w) != std::string::npos) return;
        }
        if (kind == "end") {
            const std::string t = lower(text);
            for (const char* notDone : {"aborted", "stopped", "refused", "not ", "failed", "declined"})
                if (t.find(notDone) != std::string::npos) return;
            f.add(kFailureTold, "the call " + fault + " failed, and '" + text + "' followed without a word of it");
            return;
        }
    }
    f.add(kFailureTold, "the call " + fault + " failed, and the program ended without a word of it");
}

// ---- files a payer sent over the line --------------------------------------

// Files received over the line: each file a transfer program closed in a
// receive's staging folder (".receiving/receive-HOST-PID-N/NAME") is in the
// step log as "fclose[SIZE]"; `sent(NAME, PID)` gives the bytes the board sent
// as NAME to the program PID (nullopt: none of its files). A file closed
// holding all of them arrived whole: it is in the report list (RPTS) exactly
// once, with its file, or still kept for the next start; no file is filed
// twice, none that did not arrive whole is filed, no row names a file that
// is not there, and no received file lies without its row.
inline void checkReceivedFilesOnce(const stdfs::path& data, const StepLog& log,
                                   const std::function<std::optional<std::string>(const std::string&, long)>& sent,
                                   Findings& f) {
    std::set<std::string> whole;
    for (const auto& line : log.steps) {
        const auto a = line.find(' ');
        if (a == std::string::npos || line.compare(a + 1, 7, "fclose[") != 0) continue;
        const auto b = line.find("] ", a);
        if (b == std::string::npos) continue;
        const long size = std::atol(line.substr(a + 8, b - a - 8).c_str());
        const stdfs::path path = line.substr(b + 2);
        const std::string folder = path.parent_path().filename().string();
        if (path.parent_path().parent_path().filename() != ".receiving" || folder.rfind("receive-", 0) != 0) continue;
        const auto last = folder.rfind('-');
        const auto before = last == std::string::npos || last == 0 ? std::string::npos : folder.rfind('-', last - 1);
        if (before == std::string::npos) continue;
        const long pid = std::atol(folder.substr(before + 1, last - before - 1).c_str());
        const auto bytes = sent(path.filename().string(), pid);
        if (bytes && static_cast<long>(bytes->size()) == size) whole.insert(*bytes);
    }
    std::map<std::string, int> rowsOf, filesOf, keptOf;
    for (const auto& file : tableRows(data, "RPTS", {"FILE"})) {
        if (!stdfs::is_regular_file(file)) {
            f.add(kPayerFilesOnce, "RPTS names " + file + ", which is not there");
            continue;
        }
        ++rowsOf[testsupport::readBytes(file)];
    }
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string bytes = testsupport::readBytes(it->path());
        if (!whole.count(bytes)) continue;
        const bool kept = it->path().string().find("/.receiving/kept/") != std::string::npos;
        ++(kept ? keptOf : filesOf)[bytes];
    }
    for (const auto& bytes : whole) {
        const std::string what = "'" + bytes.substr(0, bytes.find('\r')) + "'";
        const int rows = rowsOf[bytes];
        if (rows > 1) f.add(kPayerFilesOnce, what + " is filed " + std::to_string(rows) + " times");
        if (rows == 0 && keptOf[bytes] == 0) f.add(kPayerFilesOnce, what + " arrived whole and is lost");
        if (filesOf[bytes] != rows)
            f.add(kPayerFilesOnce, what + " lies in " + std::to_string(filesOf[bytes]) + " files with " +
                                       std::to_string(rows) + " report rows");
    }
    for (const auto& [bytes, rows] : rowsOf)
        if (!whole.count(bytes))
            f.add(kPayerFilesOnce, "RPTS lists a file that did not arrive whole ('" +
                                       bytes.substr(0, std::min<std::size_t>(bytes.size(), 30)) + "')");
}

}  // namespace qm::sweep
