/*
 * Turns the request list into eligibility request files, one for each pair of carrier and
 * receiver. CreateRequestFiles locks the data folder, makes table 270 afresh, stores the rows
 * there and reads them back sorted. BuildRequestTexts splits the sorted rows by carrier and then
 * by receiver, and levelsOf folds each part into payer, provider, subscriber and dependent levels.
 * The grouping compares neighbouring rows, so it depends on that sort order. Rows whose pair got
 * no file are returned, so they stay on the list.
 */
#include "eligibility/request_batch.h"

#include <algorithm>
#include <optional>
#include <set>

#include "batch/claim_run_lock.h"
#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/create_table.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::eligibility {

namespace {

constexpr std::string_view kTable = "270";

// A memo text is kept outside the row, so a long segment group is not cut to the width of a
// character field. The 10 is the width of the row's reference to it in a dBase table.
dbf::FieldDef memo(const char* name) { return dbf::FieldDef{name, dbf::FieldType::Memo, 10, 0}; }

// Not empty and different, with letter case told apart.
bool changed(const std::string& value, const std::string& last) { return !value.empty() && value != last; }

}  // namespace

const common::tables::TableDef& ELIGIBILITY_REQUESTS() {
    static const common::tables::TableDef def{
        std::string(kTable), "270.dbf",
        {memo("CAR_ABBR"), memo("PYR"), memo("PRV"), memo("SBR"), memo("PAT"), memo("OTHER")},
        true};
    return def;
}

void DBFCreateEmptyEligibilityTable(const std::filesystem::path& dataFolder) {
    common::tables::createTable(dataFolder, ELIGIBILITY_REQUESTS());
}

namespace {

// The element `index` of the first segment of `group`.
std::string elementOf(const std::string& group, std::size_t index) {
    // Without a "~" the whole group counts as the first segment. In "NM1*PR*2*ACME~", index 0
    // gives "NM1" and index 3 gives "ACME"; index 4 runs out of "*" and gives "".
    const std::string first = group.substr(0, group.find('~'));
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = first.find('*', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // For the last element find gives npos, and npos - start is still larger than what is left, so
    // substr stops at the segment's end.
    return first.substr(start, first.find('*', start) - start);
}

// The levels of rows of one carrier and one receiver, in their order.
std::vector<RequestLevel> levelsOf(const std::vector<const RequestGroups*>& rows) {
    std::vector<RequestLevel> levels;
    // The text last opened at each level. A row opens a level only where its text differs from
    // these; an empty text opens nothing and leaves the row under the level already there.
    std::string payer, provider, subscriber, patient;
    for (const RequestGroups* row : rows) {
        if (changed(row->payer, payer)) {
            levels.push_back({Level::Payer, row->payer});
            payer = row->payer;
            // The lower levels are forgotten so that they open again under the new payer. If payer
            // A and payer B both have provider P, P has to appear twice, once below each.
            provider.clear();
            subscriber.clear();
            patient.clear();
        }
        if (changed(row->provider, provider)) {
            provider = row->provider;
            levels.push_back({Level::Provider, row->provider});
            subscriber.clear();
            patient.clear();
        }
        if (changed(row->subscriber, subscriber)) {
            subscriber = row->subscriber;
            levels.push_back({Level::Subscriber, row->subscriber});
            patient.clear();
        }
        if (row->patient.empty()) {
            // The subscriber is the patient: the inquiry goes on the subscriber.
            for (auto it = levels.rbegin(); it != levels.rend(); ++it)
                if (it->level == Level::Subscriber) {
                    // The search runs from the end, so it marks the subscriber opened last, which
                    // is the one this row belongs to. An empty patient sorts first, so this
                    // happens before the same subscriber's dependents are added.
                    it->asked = true;
                    break;
                }
        } else if (changed(row->patient, patient)) {
            patient = row->patient;
            levels.push_back({Level::Dependent, row->patient});
        }
        // Joined to the level opened last, which is the subscriber or dependent the row asks
        // about. Rows alike in all their other groups add their texts to the same level, one after
        // the other.
        if (!row->other.empty() && !levels.empty()) levels.back().group += row->other;
    }
    return levels;
}

}  // namespace

void BuildRequestTexts(const std::vector<RequestGroups>& sorted, const std::function<common::DateTime()>& now,
                       const std::function<void(const RequestText& text, const std::string& abbr)>& handOver) {
    // The rows of each carrier, in order (a blank abbreviation stays with
    // the carrier before it).
    std::vector<std::pair<std::string, std::vector<const RequestGroups*>>> carriers;
    for (const RequestGroups& row : sorted) {
        // The first row opens a carrier even when its abbreviation is blank. Only the last carrier
        // is compared, so rows of one carrier must stand next to each other or it would be opened
        // twice.
        if (carriers.empty() || changed(row.carrierAbbr, carriers.back().first))
            carriers.push_back({row.carrierAbbr, {}});
        // Points into `sorted`, which must therefore stay unchanged until the last text has been
        // handed over.
        carriers.back().second.push_back(&row);
    }
    for (const auto& [abbr, rows] : carriers) {
        // One text per receiver, so each interchange is addressed to the
        // payer its requests go to; receivers in the order they first come.
        std::vector<std::pair<std::string, std::vector<const RequestGroups*>>> receivers;
        // Starts empty for each carrier, so a row without a payer group never takes over the
        // receiver of the carrier before.
        std::string receiver;
        for (const RequestGroups* row : rows) {
            // A payer group that starts "NM1*PR*2*ACME*****PI*12345~" gives receiver "12345" as
            // element 9. A row with an empty payer group stays with the receiver of the row before
            // it.
            if (!row->payer.empty()) receiver = elementOf(row->payer, 9);
            auto it = std::find_if(receivers.begin(), receivers.end(),
                                   [&](const auto& r) { return r.first == receiver; });
            // All receivers so far are searched, not just the last one, so a receiver that comes
            // up again under another payer text joins its earlier rows.
            if (it == receivers.end()) it = receivers.insert(receivers.end(), {receiver, {}});
            it->second.push_back(row);
        }
        for (const auto& [id, ofReceiver] : receivers) {
            RequestText text;
            text.levels = levelsOf(ofReceiver);
            // Rows whose groups are all empty make no level. Nothing is handed over for them, so
            // they also remain on the request list.
            if (text.levels.empty()) continue;
            text.receiverId = id;
            text.made = now();
            handOver(text, abbr);
        }
    }
}

// The result is the new request list: the whole list when the work stopped before any file was
// made, otherwise the rows that were not written.
std::vector<RequestRow> CreateRequestFiles(const std::vector<RequestRow>& list, RequestFileContext& context) {
    common::ErrorGuard guard(context.prompter, "cmdCreateFile_Click");
    const std::string& folder = context.shared.DataFolder;
    std::vector<RequestGroups> sorted;
    bool read = false;
    // One Create File of the data folder at a time, held until each file is
    // in the out-box: a start that finds a request file no out-box row names
    // (see SettleUnlistedRequestFiles) knows no program is still listing it.
    std::optional<batch::ClaimRunHold> hold;
    guard.step(10, [&] {
        std::string holder;
        hold = batch::TakePracticeLock(folder, std::string(kRequestLockName), &holder);
        // Thrown inside the step so that the guard reports it. An empty holder name means the lock
        // file could not be made, while a name tells who is holding the lock.
        if (!hold->held())
            throw NumberedError(75, holder.empty()
                                        ? "The data folder " + folder + " cannot be locked to make eligibility "
                                              "requests (its lock file " + std::string(kRequestLockName) +
                                              " cannot be made there); no request file was made."
                                        : "Eligibility requests are being made in the data folder " + folder +
                                              " by " + holder + ", so no request file was made. Choose Retry "
                                              "once that has finished.");
    });
    // Without the lock the table must not be touched, since another program may be using it.
    if (guard.aborted() || !hold || !hold->held()) return list;
    guard.step(20, [&] {
        // The old table goes first, so rows of an earlier run cannot get into these files. The
        // file is looked for without regard to letter case.
        if (const auto old = fs::findCaseBlind(folder, "270.dbf")) {
            db::Database dataDb(folder);
            dataDb.dropTable(kTable);
        }
    });
    guard.step(30, [&] { DBFCreateEmptyEligibilityTable(folder); });
    guard.step(50, [&] {
        db::Database dataDb(folder);
        for (const RequestRow& row : list)
            dataDb.exec("INSERT INTO \"270\" (CAR_ABBR, PYR, PRV, SBR, PAT, OTHER) VALUES (?, ?, ?, ?, ?, ?)",
                        {row.carrierAbbr, row.payerLoop, row.prvLoop, row.sbrLoop, row.patLoop, row.otherLoop});
    });
    guard.step(70, [&] {
        // Emptied at the start so that running the step again does not list rows twice.
        sorted.clear();
        db::Database dataDb(folder);
        // Binary order tells letter case apart, as changed() does. With a case-blind order "AB"
        // and "Ab" could alternate, and each change would open a carrier or level again. The
        // columns are sorted from the outermost level inwards.
        auto rows = dataDb.query(
            "SELECT CAR_ABBR, PYR, PRV, SBR, PAT, OTHER FROM \"270\" ORDER BY CAR_ABBR COLLATE BINARY, "
            "PYR COLLATE BINARY, PRV COLLATE BINARY, SBR COLLATE BINARY, PAT COLLATE BINARY");
        while (rows.next())
            sorted.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5)});
        // Set last, so a read that broke off halfway is not taken for a complete one.
        read = true;
    });
    if (guard.aborted() || !read) return list;

    std::set<std::pair<std::string, std::string>> written;  // carrier and receiver
    BuildRequestTexts(sorted, context.now, [&](const RequestText& text, const std::string& abbr) {
        // A pair is recorded only when its file was made; one failed request does not keep the
        // others from leaving the list.
        if (CreateEligibilityRequest(text, abbr, context)) written.insert({abbr, text.receiverId});
    });
    std::vector<RequestRow> kept;
    // The key is worked out from the row as BuildRequestTexts does it, with element 9 of the payer
    // group. Both places must read the same element, or written rows would stay listed and be sent
    // again.
    for (const RequestRow& row : list)
        if (!written.count({row.carrierAbbr, elementOf(row.payerLoop, 9)})) kept.push_back(row);
    return kept;
}

}  // namespace qm::eligibility
