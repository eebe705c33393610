// The payers' answers swept: an 835 of two checks saved as one .era file per
// check; the mailbox's 997 and 277 reports previewed and opened (a 997's
// translation written beside it); the mailbox's folder commands (a new
// folder, reports moved into it, one deleted, a folder deleted, the recycle
// bin emptied); and the notepad's save of a Windows-1252 file. Each killed
// after every step, held after every step while another workstation on the
// same data folder goes the same road, cut off by a power cut and failed at
// every step.
#include <gtest/gtest.h>

#include <map>

#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "responses/ack_translation.h"
#include "responses/era_summary.h"
#include "support/fixture_tables.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/answers_known_faults.h"

namespace qm::sweep {
namespace {

const stdfs::path kResponses = stdfs::path(QM_FIXTURES_DIR) / "responses";

// A data folder with the sample carriers, the answers' code tables and
// `reports` (name, bytes) in its Reports folder, each registered in RPTS (in
// the InBox, or in the folder its name is given after a "/").
void layAnswers(const stdfs::path& root, const std::vector<std::pair<std::string, std::string>>& reports) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    testsupport::makeTablesFromFolder(kResponses / "data", data);
    nameDataFolder(root / "registry", data);
    if (!stdfs::exists(data / "RPTS.dbf")) common::tables::CreateReportsTable(data);
    common::tables::EnsureCategoriesTable(data);
    db::Database db(data);
    for (const auto& [named, bytes] : reports) {
        const std::size_t slash = named.find('/');
        const std::string folder = slash == std::string::npos ? "" : named.substr(0, slash);
        const std::string name = slash == std::string::npos ? named : named.substr(slash + 1);
        fs::writeFile(data / "Reports" / name, bytes);
        db.exec("INSERT INTO RPTS (FILE, \"DATE\", \"FROM\", CATEGORY) VALUES (?, ?, ?, ?)",
                {(data / "Reports" / name).string(), std::string("12/13/2026"), std::string("MC"), folder});
    }
}

std::string fixture(const char* name) { return fs::readFile(kResponses / name).value_or(""); }

// ---- the per-check remittance saves ----

// Every .era file saved is a whole remittance of one check, and each check
// of the report has one.
void eraFilesWhole(const stdfs::path& data, Findings& f) {
    dlg::ScriptedPrompter quiet;
    const responses::EraSummary report = responses::DisplayERAStatistics(fixture("era_two_checks.835"), quiet);
    std::map<std::string, int> filesOf;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(data / "ERAs", ec)) {
        if (e.path().extension() != ".era") continue;
        const responses::EraSummary saved =
            responses::DisplayERAStatistics(fs::readFile(e.path()).value_or(""), quiet);
        if (!saved.incomplete.empty() || saved.checkCount() != 1) {
            f.add(kTablesWhole, e.path().filename().string() + " is not one whole check's remittance: " +
                                    (saved.incomplete.empty() ? std::to_string(saved.checkCount()) + " checks"
                                                              : saved.incomplete));
            continue;
        }
        ++filesOf[saved.ERACheckNumbers[1]];
    }
    for (std::size_t k = 1; k < report.ERACheckNumbers.size(); ++k)
        if (filesOf[report.ERACheckNumbers[k]] == 0)
            f.add(kTablesWhole, "check " + report.ERACheckNumbers[k] + " has no .era file");
}

Road eraSaveRoad() {
    return roadOf(
        "remittance saved per check",
        [](const stdfs::path& root) { layAnswers(root, {{"ERA1.835", fixture("era_two_checks.835")}}); },
        {"start", "era-save"}, {"start", "era-save"}, 4, 7, eraFilesWhole);
}

QM_ROAD_SWEEP_SUITE(EraSaveSweep, eraSaveRoad, answersKnownFaults);

// ---- the 997 and 277 translations ----

// Every translation written is the whole translation of its report.
void translationsWhole(const stdfs::path& data, Findings& f) {
    dlg::ScriptedPrompter quiet;
    const responses::AckTranslationContext context{data, quiet};
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(data / "Reports", ec)) {
        const std::string name = e.path().filename().string();
        const std::size_t cut = name.find("_Translated.txt");
        if (cut == std::string::npos) continue;
        const auto expected = responses::TranslateAckFile(data / "Reports" / name.substr(0, cut), context);
        if (!expected || fs::readFile(e.path()).value_or("") != expected->text)
            f.add(kTablesWhole, name + " is not the whole translation of its report");
    }
}

void layAcknowledgements(const stdfs::path& root) {
    layAnswers(root, {{"ACK1.997", fixture("ack_accepted.997")},
                      {"ACK2.997", fixture("ack_errors.997")},
                      {"STAT1.277", fixture("claim_status_crlf.277")}});
}

Road translationRoad() {
    return roadOf("997 and 277 translations", layAcknowledgements, {"start", "translate"}, {"start", "translate"}, 4, 7,
                  translationsWhole);
}

QM_ROAD_SWEEP_SUITE(TranslationSweep, translationRoad, answersKnownFaults);

// ---- the mailbox's folder commands ----

// Each report kept lies in one registered row, in the folder the road files
// it in; the deleted one is gone with its file; the folders are the road's.
void reportsFiled(const stdfs::path& data, Findings& f) {
    const std::map<std::string, std::string> folderOf{
        {"R1.txt", "Paid"}, {"R2.txt", "Paid"}, {"R4.txt", ""}, {"R5.txt", ""}, {"R6.txt", ""}};
    std::map<std::string, std::vector<std::string>> rowsOf;
    for (const auto& row : tableRows(data, "RPTS", {"FILE", "CATEGORY"}))
        rowsOf[stdfs::path(row.substr(0, row.find('|'))).filename().string()].push_back(
            row.find('|') == std::string::npos ? "" : row.substr(row.find('|') + 1));
    for (const auto& [name, folder] : folderOf) {
        const auto& rows = rowsOf[name];
        if (rows.size() != 1) {
            f.add(kTablesWhole, name + " is registered " + std::to_string(rows.size()) + " times");
            continue;
        }
        const std::string in = rows[0] == "INBOX" ? "" : rows[0];
        if (in != folder) f.add(kTablesWhole, name + " lies in \"" + in + "\", not \"" + folder + "\"");
        if (!stdfs::exists(data / "Reports" / name)) f.add(kTablesWhole, name + " is registered without its file");
    }
    if (!rowsOf["R3.txt"].empty() || stdfs::exists(data / "Reports" / "R3.txt"))
        f.add(kTablesWhole, "R3.txt, deleted and its recycle bin emptied, is still there");
    std::map<std::string, int> folders;
    for (const auto& key : tableRows(data, "CATEGORY", {"\"KEY\""})) ++folders[key];
    if (folders.size() != 1 || folders.begin()->first != "Paid" || folders.begin()->second != 1) {
        std::string names;
        for (const auto& [key, n] : folders) names += " " + key + "(" + std::to_string(n) + ")";
        f.add(kTablesWhole, "the folders are not \"Paid\" alone:" + names);
    }
}

void layMailboxFolders(const stdfs::path& root) {
    std::vector<std::pair<std::string, std::string>> reports;
    for (int i = 1; i <= 6; ++i)
        reports.push_back({(i == 6 ? "Old/" : "") + std::string("R") + std::to_string(i) + ".txt",
                           "report " + std::to_string(i) + " of the payer\r\n"});
    layAnswers(root, reports);
    db::Database(root / "data")
        .exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES (?, ?, ?, ?)",
              {std::string("Old"), std::string("Old"), std::string("INBOX"), std::int64_t{2}});
}

Road mailboxFoldersRoad() {
    return roadOf("report mailbox folders", layMailboxFolders, {"start", "mailbox-file"}, {"start", "mailbox-file"}, 4,
                  7, reportsFiled);
}

QM_ROAD_SWEEP_SUITE(MailboxFoldersSweep, mailboxFoldersRoad, answersKnownFaults);

// ---- the notepad's save ----

// What the notepad road's text is as its Windows-1252 file holds it: the
// letters it has kept, Ł and Ź as their plain letters, its own line ends.
constexpr const char* kNotesBefore = "OLD NOTES\r\n";
constexpr const char* kNotesSaved = "CL\xCDNICA SAN JOS\xC9\r\nPAID \x97 SEE L\xD3" "DZ\r\n";

// The saved file is the new text whole.
void notesSaved(const stdfs::path& data, Findings& f) {
    const std::string now = fs::readFile(data / "Reports" / "notes.txt").value_or("(missing)");
    if (now != kNotesSaved)
        f.add(kTablesWhole, std::string("notes.txt holds ") + (now == kNotesBefore ? "its old text" : "neither text: " + now));
}

// Most of its steps are the recent-file list's rewrites; each run starts a
// window: CI tries few.
Road notepadSaveRoad() {
    return roadOf(
        "notepad save", [](const stdfs::path& root) { layAnswers(root, {{"notes.txt", kNotesBefore}}); },
        {"start", "notepad-save"}, {"start", "notepad-save"}, 14, 28, notesSaved);
}

QM_ROAD_SWEEP_SUITE(NotepadSaveSweep, notepadSaveRoad, answersKnownFaults);

}  // namespace
}  // namespace qm::sweep
