// The payers' answers swept: an 835 in which one check number pays several
// payees saved as one .era file per check; the mailbox's 997 and 277 reports
// previewed and opened (a 997's translation written beside it); the
// mailbox's folder commands (a new folder, reports moved into it, one
// deleted, a folder deleted, the recycle bin emptied); and the notepad's
// save of a Windows-1252 file. Each killed after every step, held after
// every step while another workstation on the same data folder goes the
// same road, cut off by a power cut and failed at every step. Their answers
// are drawn from the run's seed (support/random_inputs/answers.h, printed
// once): remittances of 2 to 5 payees under one check number, 997s of 1 to 60
// batches (of this submitter or another's), reports under received names
// with line feeds and label-like words whose lines look like a report's
// labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "responses/ack_translation.h"
#include "responses/era_summary.h"
#include "responses/mailbox_commands.h"
#include "support/fixture_tables.h"
#include "support/random_inputs/answers.h"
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

// The remittance the road saves: a check number paying 2 to 5 payees, and
// half the time a second interchange of another check.
std::vector<random_inputs::DrawnRemittance> drawnEraSave() {
    random_inputs::Draw d("remittance saved per check");
    const int number = d.between(1000, 4999);
    std::vector<random_inputs::DrawnRemittance> out{random_inputs::drawRemittance(d, "CHK" + std::to_string(number))};
    if (d.chance(0.5)) out.push_back(random_inputs::drawRemittance(d, "CHK" + std::to_string(number + d.between(1, 5000))));
    return out;
}

// The segments of an X12 text, without their terminators and line ends.
std::vector<std::string> segmentsOf(const std::string& text) {
    std::vector<std::string> out;
    std::string segment;
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (c == '~') {
            out.push_back(segment);
            segment.clear();
        } else {
            segment += c;
        }
    }
    if (!segment.empty()) out.push_back(segment);
    return out;
}

// The transaction sets of an X12 text, ST to SE, each as its segments.
std::vector<std::vector<std::string>> setsOf(const std::string& text) {
    std::vector<std::vector<std::string>> sets;
    bool inSet = false;
    for (const std::string& s : segmentsOf(text)) {
        if (s.rfind("ST*", 0) == 0) {
            sets.emplace_back();
            inSet = true;
        }
        if (inSet) sets.back().push_back(s);
        if (s.rfind("SE*", 0) == 0) inSet = false;
    }
    return sets;
}

// Every .era file saved holds one payee's payment under its check number
// whole, each of its lines once and nothing of another payee's; every payee
// of every check has one.
void eraFilesWhole(const stdfs::path& data, Findings& f) {
    std::map<std::vector<std::string>, std::string> payeeOfSet;  // a payee's set -> "check payee"
    for (const auto& r : drawnEraSave())
        for (const auto& p : r.payees) payeeOfSet[setsOf(p.set).at(0)] = r.check + " " + p.name + " " + p.npi;
    std::map<std::string, int> filesOf;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(data / "ERAs", ec)) {
        if (e.path().extension() != ".era") continue;
        const auto sets = setsOf(fs::readFile(e.path()).value_or(""));
        const auto payee = sets.size() == 1 ? payeeOfSet.find(sets[0]) : payeeOfSet.end();
        if (payee == payeeOfSet.end()) {
            f.add(kTablesWhole, e.path().filename().string() + " holds " + std::to_string(sets.size()) +
                                    " transaction sets, not one payee's payment whole");
            continue;
        }
        ++filesOf[payee->second];
    }
    for (const auto& [set, payee] : payeeOfSet)
        if (filesOf[payee] == 0) f.add(kTablesWhole, "check " + payee + " has no .era file");
}

Road eraSaveRoad() {
    return roadOf(
        "remittance saved per check",
        [](const stdfs::path& root) {
            std::string text;
            for (const auto& r : drawnEraSave()) text += r.text;
            layAnswers(root, {{"ERA1.835", text}});
            static const bool shown = [] {
                for (const auto& r : drawnEraSave())
                    std::printf("[sweep] remittance saved per check: %s, %s\n", random_inputs::seedNote().c_str(),
                                random_inputs::describeRemittance(r).c_str());
                return true;
            }();
            (void)shown;
        },
        {"start", "era-save"}, {"start", "era-save"}, 4, 7, eraFilesWhole);
}

QM_ROAD_SWEEP_SUITE(EraSaveSweep, eraSaveRoad, answersKnownFaults);

// ---- the 997 and 277 translations ----

// The two 997s of the road: each of 1 to 60 batches, the second half the
// time from another submitter's interchange.
std::vector<random_inputs::DrawnAck> drawnAcks() {
    random_inputs::Draw d("997 and 277 translations");
    std::vector<random_inputs::DrawnAck> out;
    out.push_back(random_inputs::drawAck(d, d.between(1, 9000)));
    const std::string receiver = d.chance(0.5) ? "QMSUBMIT02" : "QMSUBMIT01";
    out.push_back(random_inputs::drawAck(d, d.between(1, 9000), 0, "12345", receiver));
    return out;
}

// The batch numbers a note names in one of its parts ("Batch 7", "Batches
// 7, 9", "12 Batches: 7, 9, \x85"), and the count it gives (or how many it
// names).
std::pair<std::vector<std::string>, std::size_t> namedBatches(const std::string& part) {
    std::size_t count = 0;
    std::string list;
    if (const std::size_t colon = part.find(" Batches: "); colon != std::string::npos) {
        count = std::strtoul(part.substr(0, colon).c_str(), nullptr, 10);
        list = part.substr(colon + 10);
    } else if (part.rfind("Batches ", 0) == 0) {
        list = part.substr(8);
    } else if (part.rfind("Batch ", 0) == 0) {
        list = part.substr(6);
    }
    std::vector<std::string> named;
    std::string number;
    for (char c : list + " ") {
        if (c >= '0' && c <= '9') {
            number += c;
            continue;
        }
        if (!number.empty()) named.push_back(number);
        number.clear();
        if (c != ',' && c != ' ') break;
    }
    return {named, count ? count : named.size()};
}

// The note of a 997 row: within its field; leading with the rejected
// batches, each named once in the 997's order, no accepted one among them,
// the first always named, the others counted; all OK said only when all are.
void ackNoteJudged(const std::string& name, const std::string& note, const random_inputs::DrawnAck& ack, Findings& f) {
    std::vector<std::string> rejected, accepted;
    for (const auto& b : ack.batches) (b.accepted ? accepted : rejected).push_back(b.batch);
    auto wrong = [&](const std::string& why) { f.add(kTablesWhole, name + "'s note '" + note + "' " + why); };
    if (note.size() > responses::kNoteWidth) wrong("passes the note's width");
    if (ack.batches.size() == 1) {
        const std::string expected = rejected.empty() ? "Claim Batch " + accepted[0] + " OK"
                                                      : "Errors Reported on Batch " + rejected[0] + "!";
        if (note != expected) wrong("is not '" + expected + "'");
        return;
    }
    const std::string lead = rejected.empty() ? "Claim " : "Errors Reported on ";
    if (note.rfind(lead, 0) != 0) return wrong("does not lead with '" + lead + "'");
    const std::string first = note.substr(lead.size(), note.find(';') == std::string::npos ? std::string::npos
                                                                                           : note.find(';') - lead.size());
    const auto [named, count] = namedBatches(first);
    const auto& own = rejected.empty() ? accepted : rejected;
    if (count != own.size())
        wrong("counts " + std::to_string(count) + " batches where the 997 has " + std::to_string(own.size()));
    if (named.empty() || named.size() > own.size() || !std::equal(named.begin(), named.end(), own.begin()))
        wrong("does not name the 997's own batches in its order");
    if (!rejected.empty() && !accepted.empty()) {
        const std::string others = "; " + std::to_string(accepted.size()) + (accepted.size() == 1 ? " other OK" : " others OK");
        if (note.size() < others.size() || note.compare(note.size() - others.size(), others.size(), others) != 0)
            wrong("does not end with '" + others + "'");
    }
}

// Every translation written is the whole translation of its report, and
// each 997 is noted as its batches are.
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
    const auto acks = drawnAcks();
    for (const auto& row : tableRows(data, "RPTS", {"FILE", "NOTE"})) {
        const std::string file = stdfs::path(row.substr(0, row.find('|'))).filename().string();
        const std::string note = row.substr(row.find('|') + 1);
        if (note.empty()) continue;  // not previewed yet
        if (file == "ACK1.997") ackNoteJudged(file, note, acks[0], f);
        if (file == "ACK2.997") ackNoteJudged(file, note, acks[1], f);
    }
}

void layAcknowledgements(const stdfs::path& root) {
    const auto acks = drawnAcks();
    layAnswers(root, {{"ACK1.997", acks[0].text},
                      {"ACK2.997", acks[1].text},
                      {"STAT1.277", fixture("claim_status_crlf.277")}});
    static const bool shown = [&] {
        for (const auto& a : acks)
            std::printf("[sweep] 997 and 277 translations: %s, %s\n", random_inputs::seedNote().c_str(),
                        random_inputs::describeAck(a).c_str());
        return true;
    }();
    (void)shown;
}

Road translationRoad() {
    return roadOf("997 and 277 translations", layAcknowledgements, {"start", "translate"}, {"start", "translate"}, 4, 7,
                  translationsWhole);
}

QM_ROAD_SWEEP_SUITE(TranslationSweep, translationRoad, answersKnownFaults);

// ---- the mailbox's folder commands ----

// The road's six reports (R1 to R6 by the order the road files them): drawn
// received names and texts whose lines look like a report's labels.
std::vector<std::pair<std::string, std::string>> folderReports() {
    return random_inputs::drawMailboxReports("report mailbox folders", 6);
}

// Each report kept lies in one registered row, in the folder the road files
// it in; the deleted one is gone with its file; the folders are the road's.
void reportsFiled(const stdfs::path& data, Findings& f) {
    const auto reports = folderReports();
    const std::map<std::string, std::string> folderOf{{reports[0].first, "Paid"},
                                                      {reports[1].first, "Paid"},
                                                      {reports[3].first, ""},
                                                      {reports[4].first, ""},
                                                      {reports[5].first, ""}};
    std::map<std::string, std::string> textOf(reports.begin(), reports.end());
    std::map<std::string, std::vector<std::string>> rowsOf;
    for (const auto& row : tableRows(data, "RPTS", {"FILE", "CATEGORY"})) {
        // The file's name may hold line ends and "|": the folder is what
        // follows the last "|".
        const std::size_t bar = row.rfind('|');
        rowsOf[stdfs::path(row.substr(0, bar)).filename().string()].push_back(
            bar == std::string::npos ? "" : row.substr(bar + 1));
    }
    for (const auto& [name, folder] : folderOf) {
        const std::string shown = random_inputs::shownName(name);
        const auto& rows = rowsOf[name];
        if (rows.size() != 1) {
            f.add(kTablesWhole, shown + " is registered " + std::to_string(rows.size()) + " times");
            continue;
        }
        const std::string in = rows[0] == "INBOX" ? "" : rows[0];
        if (in != folder) f.add(kTablesWhole, shown + " lies in \"" + in + "\", not \"" + folder + "\"");
        if (fs::readFile(data / "Reports" / name).value_or("") != textOf.at(name))
            f.add(kTablesWhole, shown + " is registered without its own text");
    }
    const std::string deleted = reports[2].first;
    if (!rowsOf[deleted].empty() || stdfs::exists(data / "Reports" / deleted))
        f.add(kTablesWhole, random_inputs::shownName(deleted) + ", deleted and its recycle bin emptied, is still there");
    std::map<std::string, int> folders;
    for (const auto& key : tableRows(data, "CATEGORY", {"\"KEY\""})) ++folders[key];
    if (folders.size() != 1 || folders.begin()->first != "Paid" || folders.begin()->second != 1) {
        std::string names;
        for (const auto& [key, n] : folders) names += " " + key + "(" + std::to_string(n) + ")";
        f.add(kTablesWhole, "the folders are not \"Paid\" alone:" + names);
    }
}

void layMailboxFolders(const stdfs::path& root) {
    const auto drawn = folderReports();
    std::vector<std::pair<std::string, std::string>> reports;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        reports.push_back({(i == 5 ? "Old/" : "") + drawn[i].first, drawn[i].second});
    layAnswers(root, reports);
    db::Database(root / "data")
        .exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES (?, ?, ?, ?)",
              {std::string("Old"), std::string("Old"), std::string("INBOX"), std::int64_t{2}});
    static const bool shown = [&] {
        std::string names;
        for (const auto& r : drawn) names += " " + random_inputs::shownName(r.first);
        std::printf("[sweep] report mailbox folders: %s, reports%s\n", random_inputs::seedNote().c_str(), names.c_str());
        return true;
    }();
    (void)shown;
}

Road mailboxFoldersRoad() {
    return roadOf("report mailbox folders", layMailboxFolders, {"start", "mailbox-file"}, {"start", "mailbox-file"}, 4,
                  7, reportsFiled);
}

QM_ROAD_SWEEP_SUITE(MailboxFoldersSweep, mailboxFoldersRoad, answersKnownFaults);

// ---- the notepad's save ----

// The file's text before: lines that look like a report's labels, drawn,
// with one line end throughout (CR LF or LF, drawn). A file of mixed line
// ends is left out here: its save keeps each break the editor's comparison
// takes for one the user left, so the bytes of a whole new text are not the
// file's one form (the notepad's own rule, tried by its own tests).
std::string lineEndOfNotes() { return random_inputs::Draw("notepad save line end").chance(0.5) ? "\r\n" : "\n"; }
std::string notesBefore() {
    random_inputs::Draw d("notepad save");
    std::string text;
    for (const char c : random_inputs::drawLabelledReport(d, 0))
        if (c != '\r') text += c == '\n' ? lineEndOfNotes() : std::string(1, c);
    return text;
}
// What the notepad road's text is as its Windows-1252 file holds it: the
// letters it has kept, Ł and Ź as their plain letters, the file's own line
// ends.
std::string savedNotes() {
    return "CL\xCDNICA SAN JOS\xC9" + lineEndOfNotes() + "PAID \x97 SEE L\xD3" "DZ" + lineEndOfNotes();
}

// The saved file is the new text whole.
void notesSaved(const stdfs::path& data, Findings& f) {
    const std::string now = fs::readFile(data / "Reports" / "notes.txt").value_or("(missing)");
    if (now != savedNotes())
        f.add(kTablesWhole, std::string("notes.txt holds ") + (now == notesBefore() ? "its old text" : "neither text: " + now));
}

// Most of its steps are the recent-file list's rewrites; each run starts a
// window: CI tries few.
Road notepadSaveRoad() {
    return roadOf(
        "notepad save", [](const stdfs::path& root) { layAnswers(root, {{"notes.txt", notesBefore()}}); },
        {"start", "notepad-save"}, {"start", "notepad-save"}, 14, 28, notesSaved);
}

QM_ROAD_SWEEP_SUITE(NotepadSaveSweep, notepadSaveRoad, answersKnownFaults);

}  // namespace
}  // namespace qm::sweep
