/*
 * Lists the receiver IDs in RCVIDS with the carriers they belong to, and writes changes to that
 * table and, where copies_.altaPoint is set, to the copies found in the copies folder.
 * CarrierModules supplies the names that ReadReceiverIds attaches to its rows. Changes take two
 * paths: ReceiverIdTable's insert, update, remove and reassign go through change(), while
 * ReceiverIdEditor::apply does the work in separate steps under an ErrorGuard. Both send one
 * Command unchanged to the table and the copies, which keeps them alike.
 */
#include "carriers/receiver_ids.h"

#include "carriers/typed_text.h"

#include <unordered_map>

#include "common/error_guard.h"
#include "platform/ascii.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"

namespace qm::carriers {
namespace stdfs = std::filesystem;

namespace {

// Keeps Null, empty, "ZZ" and "XX" abbreviations out of both halves of the CarrierModules list.
// The comparison is exact, so "zz" passes.
bool offered(const db::Value& abbr) {
    if (dbf::isNull(abbr)) return false;
    const std::string a = db::asText(abbr);
    return !a.empty() && a != "ZZ" && a != "XX";
}

constexpr std::string_view copyFile(ReceiverIdCopy copy) { return copy == ReceiverIdCopy::Adt ? "RCVIDS.adt" : "RCVIDS.dbf"; }

}  // namespace

// The first letter moves to type only when kPayerTypeLetters has it in that very case; otherwise
// the whole ID stays in id. composeDestId joins the two again.
SplitDestId splitDestId(std::string_view destId) {
    if (!destId.empty() && kPayerTypeLetters.find(destId.front()) != std::string_view::npos)
        return {std::string(1, destId.front()), std::string(destId.substr(1))};
    return {"", std::string(destId)};
}

std::vector<CarrierModule> CarrierModules(db::Database& data) {
    std::vector<CarrierModule> modules;
    // The LEFT JOIN keeps master rows that have no CARRIER row; with no installed name to show,
    // these fall back to the master's CAR_ABBRNM.
    db::RowSet master = data.queryAll(
        "SELECT MCARRIER.CAR_ABBR, CARRIER.CAR_NAME, MCARRIER.CAR_ABBRNM FROM MCARRIER LEFT JOIN CARRIER ON "
        "MCARRIER.CAR_ABBR = CARRIER.CAR_ABBR");
    for (const auto& row : master.rows) {
        if (!offered(row[0])) continue;
        const std::string installed = db::asText(row[1]);
        modules.push_back({db::asText(row[0]), installed.empty() ? db::asText(row[2]) : installed});
    }
    // Adds the carriers the master list lacks: the IS NULL test on the joined key keeps rows
    // without a match, so no abbreviation comes out of both queries. The columns are the other way
    // round here, with the abbreviation in row[1].
    db::RowSet custom = data.queryAll(
        "SELECT DISTINCT CARRIER.CAR_NAME, CARRIER.CAR_ABBR FROM CARRIER LEFT JOIN MCARRIER ON "
        "CARRIER.CAR_ABBR = MCARRIER.CAR_ABBR WHERE MCARRIER.CAR_ABBR IS NULL");
    for (const auto& row : custom.rows) {
        if (!offered(row[1])) continue;
        const std::string name = db::asText(row[0]);
        modules.push_back({db::asText(row[1]), name.empty() ? "?" : name});
    }
    return modules;
}

std::vector<ReceiverIdRow> ReadReceiverIds(db::Database& data, const std::vector<CarrierModule>& modules,
                                           const std::function<void(int, int)>& progress) {
    std::unordered_map<std::string, std::string> names;
    // emplace keeps the first name when an abbreviation occurs twice.
    for (const CarrierModule& m : modules) names.emplace(m.abbr, m.name);
    db::RowSet rows = data.queryAll("SELECT DESTID, CARRIER_NA, CARABBR FROM RCVIDS");
    std::vector<ReceiverIdRow> list;
    list.reserve(rows.rows.size());
    const int total = static_cast<int>(rows.rows.size());
    int done = 0;
    for (const auto& row : rows.rows) {
        const std::string destId = db::asText(row[0]);
        if (!destId.empty()) {
            SplitDestId split = splitDestId(destId);
            ReceiverIdRow item{std::move(split.id), std::move(split.type), db::asText(row[1]), {}, db::asText(row[2])};
            if (auto it = names.find(item.abbr); it != names.end()) item.module = it->second;
            list.push_back(std::move(item));
        }
        // Rows skipped for an empty DESTID count too, so the last call reports total of total.
        if (progress) progress(++done, total);
    }
    return list;
}

CopyConnector programCopyConnector() {
    return [](ReceiverIdCopy copy, const stdfs::path& folder) {
        apdb::ConnectionSettings settings;
        settings.tableType = copy == ReceiverIdCopy::Adt ? "ADS_ADT" : "ADS_CDX";
        settings.dataFolder = folder.string();
        return apdb::openConnection(settings);
    };
}

ReceiverIdTable::ReceiverIdTable(db::Database& data, ReceiverIdCopies copies) : data_(data), copies_(std::move(copies)) {}

std::vector<std::unique_ptr<apdb::Connection>> ReceiverIdTable::openCopies() {
    std::vector<std::unique_ptr<apdb::Connection>> open;
    if (!copies_.altaPoint) return open;
    for (ReceiverIdCopy copy : {ReceiverIdCopy::Adt, ReceiverIdCopy::Dbf})
        if (fs::findCaseBlind(copies_.folder, copyFile(copy))) open.push_back(copies_.connect(copy, copies_.folder));
    return open;
}

// openCopiesFirst decides what an exception while opening a copy leaves behind: with true (insert,
// update) RCVIDS is still untouched, with false (remove, reassign) it has already been changed.
// The copies are written after RCVIDS in both cases.
void ReceiverIdTable::change(const apdb::Command& command, bool openCopiesFirst) {
    std::vector<std::unique_ptr<apdb::Connection>> copies;
    if (openCopiesFirst) copies = openCopies();
    data_.exec(command.text, command.params);
    if (!openCopiesFirst) copies = openCopies();
    for (auto& copy : copies) {
        copy->execute(command);
        copy->close();
    }
}

bool ReceiverIdTable::holds(const std::string& destId) {
    // Stored IDs may carry blanks typed around them: compared without, and
    // without regard to letter case, as routing finds them.
    return !data_.queryAll("SELECT DESTID FROM RCVIDS WHERE TRIM(DESTID) = ? COLLATE NOCASE", {TrimBlanks(destId)})
                .rows.empty();
}

// Names the copies without opening them, so that apply can open each one in a guarded step of its
// own.
std::vector<ReceiverIdCopy> ReceiverIdTable::presentCopies() const {
    std::vector<ReceiverIdCopy> present;
    if (!copies_.altaPoint) return present;
    for (ReceiverIdCopy copy : {ReceiverIdCopy::Adt, ReceiverIdCopy::Dbf})
        if (fs::findCaseBlind(copies_.folder, copyFile(copy))) present.push_back(copy);
    return present;
}

std::unique_ptr<apdb::Connection> ReceiverIdTable::openCopy(ReceiverIdCopy copy) {
    return copies_.connect(copy, copies_.folder);
}

// Touches RCVIDS alone; the caller has to run the same command on the copies, as apply does.
void ReceiverIdTable::changeLocal(const apdb::Command& command) { data_.exec(command.text, command.params); }

apdb::Command ReceiverIdTable::insertCommand(const std::string& abbr, const std::string& destId,
                                             const std::string& payer) {
    return {"INSERT INTO RCVIDS (CARABBR, DESTID, CARRIER_NA) VALUES (?, ?, ?)", {abbr, destId, payer}};
}

// key is the DESTID the row holds now, passed exactly as stored: the WHERE compares it as it is,
// unlike holds(), which ignores surrounding blanks and case.
apdb::Command ReceiverIdTable::updateCommand(const std::string& key, const std::string& abbr,
                                             const std::string& destId, const std::string& payer) {
    return {"UPDATE RCVIDS SET CARABBR = ?, DESTID = ?, CARRIER_NA = ? WHERE DESTID = ?", {abbr, destId, payer, key}};
}

void ReceiverIdTable::remove(const std::string& destId) {
    change({"DELETE FROM RCVIDS WHERE DESTID = ?", {destId}}, false);
}

void ReceiverIdTable::reassign(const std::string& oldAbbr, const std::string& newAbbr) {
    change({"UPDATE RCVIDS SET CARABBR = ? WHERE CARABBR = ?", {newAbbr, oldAbbr}}, false);
}

void ReceiverIdTable::insert(const std::string& abbr, const std::string& destId, const std::string& payer) {
    change(insertCommand(abbr, destId, payer), true);
}

void ReceiverIdTable::update(const std::string& key, const std::string& abbr, const std::string& destId,
                             const std::string& payer) {
    change(updateCommand(key, abbr, destId, payer), true);
}

std::string moduleAbbrBeforeEquals(std::string_view item) {
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return {};
    return TrimBlanks(item.substr(0, eq));
}

// Index 0 stands for no type. Otherwise just the first character of typeText counts: index 1 with
// "G something" and "12345" gives "G12345".
std::string composeDestId(int typeIndex, std::string_view typeText, std::string_view typedId) {
    std::string id;
    if (typeIndex != 0 && !typeText.empty()) id += typeText.front();
    id += typedId;
    return id;
}

// The carrier text is read by position: "ABC  Some Name" gives "ABC" here and "Some Name" from
// entryModuleName, which skips the two characters in between.
std::string entryAbbr(std::string_view carrier) { return TrimBlanks(carrier.substr(0, 3)); }

std::string entryModuleName(std::string_view carrier) {
    return carrier.size() <= 5 ? std::string() : TrimBlanks(carrier.substr(5));
}

ApplyOutcome ReceiverIdEditor::apply(const ReceiverIdEntry& typed) {
    ReceiverIdEntry entry = typed;
    entry.typedId = TrimBlanks(entry.typedId);
    entry.payer = TrimBlanks(entry.payer);
    if (entry.carrier.size() < 4) {
        prompter_.messageBox(std::string(kInvalidCarrierText), "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return ApplyOutcome::CarrierRefused;
    }
    // The length is that of the ID without its type letter, so "1234" asks even when a type is
    // chosen. An answer other than Yes ends before anything is looked up or written.
    if (entry.typedId.size() < 5) {
        const dlg::UserReply answer = prompter_.messageBox(
            "This receiver ID you have entered, " + entry.typedId +
                ", does not appear to be a valid one. These numbers are usually 5 characters long, and are primarily "
                "numeric. Are you sure you wish to proceed?",
            "Proceed with this receiver ID?", dlg::Buttons::YesNo, dlg::Icon::None, 2);
        if (answer != dlg::UserReply::Yes) return ApplyOutcome::IdDeclined;
    }
    const std::string destId = composeDestId(entry.typeIndex, entry.typeText, entry.typedId);
    const std::string abbr = entryAbbr(entry.carrier);
    // A row must not count as its own duplicate: with key_ "ab123", typing "AB123" is an edit in
    // place and skips the lookup. Adding has no row of its own, so it looks in every case.
    const bool movesToAnotherId = add_ || !ascii::equalsCaseBlind(destId, TrimBlanks(key_));
    if (movesToAnotherId && table_.holds(destId)) {
        prompter_.messageBox("The receiver ID " + destId +
                                 " is already in your receiver ID table. Each receiver ID can be listed only once: "
                                 "edit that entry instead.",
                             "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return ApplyOutcome::Duplicate;
    }
    const apdb::Command command = add_ ? ReceiverIdTable::insertCommand(abbr, destId, entry.payer)
                                       : ReceiverIdTable::updateCommand(key_, abbr, destId, entry.payer);
    common::ErrorGuard guard(prompter_, "cmdApply_Click");
    // The copies are opened before anything is written.
    std::vector<std::unique_ptr<apdb::Connection>> open;
    for (ReceiverIdCopy copy : table_.presentCopies()) guard.step(3, [&] { open.push_back(table_.openCopy(copy)); });
    // After an abort no further write is started, yet the opened copies are still closed below.
    // Aborted can therefore follow a write that already went through.
    if (!guard.aborted()) guard.step(4, [&] { table_.changeLocal(command); });
    for (auto& copy : open)
        if (!guard.aborted()) guard.step(5, [&] { copy->execute(command); });
    for (auto& copy : open) copy->close();
    if (guard.aborted()) return ApplyOutcome::Aborted;
    // The row now carries the new ID, so a second Apply from the same editor must look for it
    // under that one.
    if (!add_) key_ = destId;
    return ApplyOutcome::Written;
}

}  // namespace qm::carriers
