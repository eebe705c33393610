/*
 * Turns the receiver or payer ID held in a claim record into a carrier abbreviation, and an
 * abbreviation into the carrier's contractor name. GetCarAbbrFromCode cuts the ID out with
 * ReceiverIdFromRecord, then tries one RCVIDS lookup after another, from the exact ID to fixed
 * fallbacks, and stops at the first that answers. Its stages run as numbered steps of one
 * ErrorGuard and share the ID, the answer and the open database.
 */
#include "intake/routing.h"

#include <optional>

#include "common/error_guard.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace qm::intake {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void removeAll(std::string& text, std::string_view what) {
    // An empty text would be found at once without anything being erased, so the loop would not
    // end.
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

bool isPayerTypeLetter(char c) { return c == 'C' || c == 'D' || c == 'F' || c == 'G' || c == 'H'; }

db::Database& openDatabase(std::optional<db::Database>& db) {
    // Step 20 may have failed and been passed over with Ignore; throwing here shows that in the
    // error box of the step that needs the table.
    if (!db) throw db::DbError(db::ErrorKind::FolderMissing, "The data folder is not open.");
    return *db;
}

// The first stored RCVIDS row whose DESTID equals `id`, or nothing.
std::optional<db::RowSet> findDestination(db::Database& db, const std::string& id) {
    db::RowSet rows = db.queryAll("SELECT CARABBR, CARRIER_NA FROM RCVIDS WHERE DESTID = ?", {id});
    if (rows.rows.empty()) return std::nullopt;
    return rows;
}

std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

std::string ReceiverIdFromRecord(std::string_view record, std::string_view mode,
                                 std::string_view elementSeparator, std::string_view segmentTerminator) {
    if (mode == kModeNsf) {
        if (record.size() < 227) return {};
        return std::string(trimBlanks(record.substr(226, 16)));
    }
    std::string id(record);
    if (!elementSeparator.empty()) {
        // The cut keeps the separator itself: with * and ~, "NM1*40*2*ACME*****46*C1234~" becomes
        // "*C1234~", and the two removals below leave "C1234".
        const std::size_t last = record.rfind(elementSeparator);
        if (last != std::string_view::npos) id = std::string(record.substr(last));
    }
    removeAll(id, segmentTerminator);
    removeAll(id, elementSeparator);
    return id;
}

std::string GetCarAbbrFromCode(const common::SharedValues& shared, dlg::Prompter& prompter,
                               std::string_view record, std::string_view mode) {
    common::ErrorGuard guard(prompter, "GetCarAbbrFromCode");
    std::string id;
    std::string answer;
    // Kept apart from the answer, since a matching row with an empty CARABBR also ends the search.
    bool answered = false;
    std::optional<db::Database> db;

    guard.step(10, [&] { id = ReceiverIdFromRecord(record, mode, shared.ElementSeparator, shared.SegmentTerminator); });
    guard.step(20, [&] { db.emplace(shared.DataFolder); });
    guard.step(30, [&] {
        // Only this test ignores blanks: an X12 ID with blanks around its text is looked up with
        // them.
        if (trimBlanks(id).empty()) {
            answer = std::string(kNoCarrierAbbr);
            answered = true;
        }
    });
    if (answered || guard.aborted()) return answer;

    guard.step(40, [&] {
        if (auto row = findDestination(openDatabase(db), id)) {
            // Only this exact match gives the payer name in mode "NAME"; the two lookups below
            // answer with CARABBR in that mode too.
            answer = textOf(row->at(0, mode == kModeName ? "CARRIER_NA" : "CARABBR"));
            answered = true;
        }
    });
    if (answered || guard.aborted()) return answer;

    guard.step(50, [&] {
        // For "C1234" the row of "1234" is tried only after "C1234" itself gave no answer, so a
        // listed ID that begins with such a letter keeps its own row.
        if (!id.empty() && isPayerTypeLetter(id.front())) {
            if (auto row = findDestination(openDatabase(db), id.substr(1))) {
                answer = textOf(row->at(0, "CARABBR"));
                answered = true;
            }
        }
    });
    if (answered || guard.aborted()) return answer;

    guard.step(60, [&] {
        if (auto row = findDestination(openDatabase(db), std::string(kUnmatchedId))) {
            answer = textOf(row->at(0, "CARABBR"));
            answered = true;
        }
    });
    if (answered || guard.aborted()) return answer;

    return std::string(kLastResortAbbr);
}

std::string GetCarrierNameFromAbbr(const common::SharedValues& shared, dlg::Prompter& prompter,
                                   std::string_view abbreviation) {
    common::ErrorGuard guard(prompter, "GetCarrierNameFromAbbr");
    std::string answer;
    guard.step(10, [&] {
        db::Database db(shared.DataFolder);
        db::RowSet rows = db.queryAll("SELECT CONTRACTOR FROM CARRIER WHERE CAR_ABBR = ?", {std::string(abbreviation)});
        if (!rows.rows.empty()) answer = textOf(rows.at(0, "CONTRACTOR"));
    });
    return answer;
}

}  // namespace qm::intake
