/*
 * Finds finished claim files in the carriers' folders that STATUS does not name, adds a row for
 * those whose HISTORY claims are all unsent, and returns a message naming them. The search runs
 * twice: first without the claim-run hold, to leave early when nothing is missing, then under it,
 * since the first result may be out of date by then. Files, STATUS rows and HISTORY groups are
 * matched by upper-cased file name. An empty result means that no row was added, whatever the
 * reason.
 */
#include "batch/unlisted_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/claim_run_lock.h"
#include "batch/outbox.h"
#include "common/routines.h"
#include "common/tables/outbox_table.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/text/blanks.h"

namespace qm::batch {

namespace {

// A null, or a value of any other type, gives an empty string.
std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    return {};
}

std::string trimmed(std::string_view text) { return std::string(text::trimBlanks(text)); }

std::string upper(std::string text) { return common::UCase(text); }

// carrierName may be empty; the payer is then taken from HISTORY.
struct Unlisted {
    std::filesystem::path file;
    std::string abbr, carrierName;
};

// The finished files of the carriers' folders no STATUS row names (by the
// file's name at the end of the row's path, case-blind, as the run's own
// listing of a left-over file compares them).
std::vector<Unlisted> unlistedFinishedFiles(db::Database& dataDb) {
    std::vector<Unlisted> found;
    if (!dataDb.tableExists("CARRIER")) return found;
    // The query below names these three columns, so a CARRIER table lacking one gives an empty
    // result here instead of a failing query.
    std::set<std::string> columns;
    for (const dbf::FieldDef& field : dataDb.fields("CARRIER")) columns.insert(upper(field.name));
    for (const char* column : {"CAR_ABBR", "CAR_NAME", "CAR_PATH"})
        if (!columns.count(column)) return found;
    // Two CARRIER rows can lead to the same file, for instance with the folders /out and /OUT/./.
    // The normalised, upper-cased path lets it in once, under the first carrier read.
    std::set<std::string> looked;
    auto carriers = dataDb.query("SELECT CAR_ABBR, CAR_NAME, CAR_PATH FROM CARRIER");
    while (carriers.next()) {
        const std::string abbr = trimmed(carriers.text(0)), folder = trimmed(carriers.text(2));
        // The abbreviation becomes part of the file pattern, so one with a wildcard or a slash
        // would match files of other carriers or folders.
        if (abbr.size() != 2 || abbr.find_first_of("*?/\\[") != std::string::npos || folder.empty() ||
            !fs::isFolder(folder))
            continue;
        // For the carrier AB this takes names such as AB000123.F01.
        for (const fs::Entry& entry : fs::list(folder, abbr + "??????.F??")) {
            if (entry.isLink || entry.isFolder) continue;
            const std::filesystem::path file = std::filesystem::path(common::EndingSlash(folder)) / entry.name;
            if (looked.insert(upper(file.lexically_normal().string())).second)
                found.push_back({file, abbr, trimmed(carriers.text(1))});
        }
    }
    // Without a STATUS table nothing is listed yet, so each file found counts as unlisted.
    if (found.empty() || !dataDb.tableExists("STATUS")) return found;
    std::set<std::string> listed;
    auto rows = dataDb.query("SELECT FILE FROM STATUS");
    while (rows.next()) {
        const std::string path = trimmed(rows.text(0));
        // Either slash may end the folder part: C:\OUT\AB000123.F01 is kept as AB000123.F01. A
        // file of the same name in another folder therefore counts as listed too.
        const auto slash = path.find_last_of("/\\");
        if (!path.empty()) listed.insert(upper(slash == std::string::npos ? path : path.substr(slash + 1)));
    }
    std::vector<Unlisted> unlisted;
    for (Unlisted& u : found)
        if (!listed.count(upper(u.file.filename().string()))) unlisted.push_back(std::move(u));
    return unlisted;
}

}  // namespace

std::string SettleUnlistedFinishedFiles(const std::string& dataFolder) {
    {
        // The block closes this first connection before the run is claimed.
        db::Database dataDb(dataFolder);
        if (!dataDb.tableExists("HISTORY") || unlistedFinishedFiles(dataDb).empty()) return {};
    }
    // A run of another workstation may be between a finished file and its
    // row: the files are listed only while no run goes on.
    std::optional<ClaimRunHold> hold;
    // The hold is declared outside the try so that it lasts until the function returns, covering
    // the second search and the inserts.
    try {
        hold.emplace(TakeClaimRun(dataFolder));
    } catch (const NumberedError&) {
        return {};  // the lock cannot be had: the next start looks again
    }
    if (!hold->held()) return {};
    db::Database dataDb(dataFolder);
    // Searched again because a run that ended since the first look may have written its row; the
    // old result could list that file twice.
    const std::vector<Unlisted> unlisted = unlistedFinishedFiles(dataDb);
    if (unlisted.empty()) return {};
    // The history rows of those files, in one pass over HISTORY.
    std::string marks;
    db::Params names;
    for (const Unlisted& u : unlisted) {
        // One mark for each name bound, so three files give "?, ?, ?". The list is never empty
        // here, as IN () would need at least one.
        marks += marks.empty() ? "?" : ", ?";
        names.emplace_back(u.file.filename().string());
    }
    // Count(DATE_SENT) skips nulls, so SENT is the number of claims with a sent date: three claims
    // with one stamped give CLAIMS 3 and SENT 1, and the file is passed over.
    const db::RowSet claims = dataDb.queryAll(
        "SELECT Trim(ELEXFXD) AS NAME, Count(*) AS CLAIMS, Count(DATE_SENT) AS SENT, Sum(Coalesce(CHARGE, 0)) AS "
        "AMOUNT, Max(Trim(BATCH)) AS NUMBER, Max(Trim(CARRIER)) AS PAYER FROM HISTORY WHERE Trim(ELEXFXD) IN (" +
            marks + ") GROUP BY Trim(ELEXFXD)",
        names);
    const auto number = [&](std::size_t row, const char* column) {
        const db::Value& v = claims.at(row, column);
        const auto* n = std::get_if<std::int64_t>(&v);
        return n ? *n : std::int64_t{0};
    };
    std::string listedText;
    int listedCount = 0;
    for (const Unlisted& u : unlisted) {
        const std::string name = upper(u.file.filename().string());
        std::optional<std::size_t> row;
        for (std::size_t r = 0; r < claims.rows.size() && !row; ++r)
            if (upper(textOf(claims.at(r, "NAME"))) == name) row = r;
        // A file no history row names is no run's of this folder; one with a
        // claim stamped sent went out already: neither is offered again.
        if (!row || number(*row, "CLAIMS") == 0 || number(*row, "SENT") != 0) continue;
        // Created only once a file qualifies, so a call that adds nothing leaves no empty table
        // behind.
        if (!dataDb.tableExists("STATUS")) common::tables::OutBoxCreateStatusTable(dataFolder);
        const std::string payer = u.carrierName.empty() ? textOf(claims.at(*row, "PAYER")) : u.carrierName;
        const std::string batch = textOf(claims.at(*row, "NUMBER"));
        const std::int64_t count = number(*row, "CLAIMS");
        dataDb.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {u.file.string(), u.abbr, payer, batch, std::string(kStatusReadyToSend), count,
                     claims.at(*row, "AMOUNT")});
        // Counted and described after the insert, so the message names only files that have their
        // row.
        ++listedCount;
        listedText += "\r\n" + u.file.string() + " (carrier " + u.abbr + ", batch " + batch + ", " +
                      std::to_string(count) + (count == 1 ? " claim" : " claims") + ")";
    }
    if (listedCount == 0) return {};
    // The wording follows the count: 1 gives "A finished claim file was", 2 gives "Finished claim
    // files were". Each entry of listedText brings its own leading line break.
    return std::string(listedCount == 1 ? "A finished claim file was" : "Finished claim files were") +
           " made by an earlier run, but the out-box list could not be written then, so " +
           (listedCount == 1 ? "it was" : "they were") + " not in the out-box and had not been sent. " +
           (listedCount == 1 ? "It is" : "They are") + " listed there now with the status \"" +
           std::string(kStatusReadyToSend) + "\", to be sent:" + listedText;
}

}  // namespace qm::batch
