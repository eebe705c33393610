/*
 * Loads a claim file record by record into RAW_NSF and writes one history row per claim. For each
 * line, takeRecord updates the shared LoadState and decides whether the record is stored;
 * DBFMergeNsf then derives the row's keys from that state and appends it. Records carry no carrier
 * or provider of their own here, so their order in the file matters: each belongs to the latest
 * AA0, BA0 and CA0 before it. Each step runs under the error guard, and an abort ends the load
 * with the stop text.
 */
#include "intake/nsf_load.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/raw_tables.h"
#include "common/vbformat.h"
#include "intake/claim_file_reader.h"
#include "intake/claim_rows.h"
#include "intake/routing.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"

namespace qm::intake {
namespace {

// Stands in for a real number in the keys so that closing records sort last; this holds while
// provider, claim and line numbers stay below it.
constexpr std::int64_t kLastKey = 999999;
// One record fills at most two columns of this width, 500 characters in all.
constexpr std::size_t kRawWidth = 250;

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The field of `length` characters from 1-based position `from`, blanks at
// both ends removed; what there is of it in a shorter record.
std::string field(std::string_view record, std::size_t from, std::size_t length = std::string_view::npos) {
    // Positions count from 1. A record that ends before the field gives an empty string, and one
    // that ends inside it gives the part that is there.
    if (from - 1 >= record.size()) return {};
    return std::string(trimBlanks(record.substr(from - 1, length)));
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// What has been seen so far in the file. The lists start with an empty entry, so the first
// provider gets index 1 and 0 is left for records before any BA0.
struct LoadState {
    std::string carrier;
    std::vector<std::string> headers{""};
    std::vector<std::string> trailers{""};
    std::vector<std::string> providers{""};
    std::int64_t provider = 0;
    bool newProvider = false;
    std::int32_t serviceLine = 0;
    ClaimValues claim;  // the provider's name and ID stay from claim to claim
};

// Takes the record's values into the state; false when the record is not stored.
bool takeRecord(const std::string& record, LoadState& st, common::SharedValues& shared, dlg::Prompter& prompter,
                std::string_view workingCopy, const ClaimLabelSink& showClaimLabel, bool& writeHistory) {
    const std::string type = record.substr(0, 3);
    if (type == "AA0") {
        // The carrier is switched even when this AA0 turns out to be a repeat and is not stored,
        // so the records after it still go to the right carrier.
        st.carrier = GetCarAbbrFromCode(shared, prompter, record, kModeNsf);
        if (st.carrier == kNoCarrierAbbr) {
            // Without a usable code the name decides: "data/MC0123.wrk" gives "MC".
            std::string_view name = workingCopy;
            if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
                name = name.substr(slash + 1);
            st.carrier = std::string(name.substr(0, 2));
        }
        if (contains(st.headers, st.carrier)) return false;
        st.headers.push_back(st.carrier);
        return true;
    }
    if (type == "BA0") {
        const std::string lastName = field(record, 198, 20);
        std::string& name = st.claim.providerName;
        std::string& id = st.claim.providerId;
        name = lastName.empty() ? field(record, 165, 33) : lastName + ", " + field(record, 218, 12);
        // The first of three positions that is not blank supplies the ID. Name and ID are set
        // before the lookup below, because a repeated provider must still replace the previous
        // one's values.
        id = field(record, 4, 15);
        if (id.empty()) id = field(record, 32, 9);
        if (id.empty()) id = field(record, 249, 15);
        // The whole record is compared, so a difference of one character makes a new provider. For
        // records A, B, A the provider numbers are 1, 2, 1, and the third is not stored.
        const auto known = std::find(st.providers.begin(), st.providers.end(), record);
        if (known != st.providers.end()) {
            st.provider = known - st.providers.begin();
            st.newProvider = false;
            return false;
        }
        st.providers.push_back(record);
        st.provider = static_cast<std::int64_t>(st.providers.size() - 1);
        st.newProvider = true;
        return true;
    }
    // These follow the decision made for the latest BA0; before any BA0 they are left out.
    if (type == "BA1" || type == "YA0") return st.newProvider;
    if (type == "CA0") {
        // Raised before the row is built, so the CA0 itself already carries the new claim number.
        ++shared.ClaimUCNCounter;
        if (showClaimLabel) showClaimLabel("Importing Claim Number " + common::CStr(shared.ClaimUCNCounter));
        st.serviceLine = 0;
        st.claim.chartNo = field(record, 6, 17);
        st.claim.lastName = field(record, 23, 20);
        st.claim.firstName = field(record, 43, 12);
        st.claim.middleInitial = field(record, 55, 1);
        return true;
    }
    if (type == "EA0") {
        st.claim.referringName = field(record, 120, 20) + ", " + field(record, 140, 12);
        // The four codes start at positions 179, 184, 189 and 194.
        for (int i = 0; i < 4; ++i)
            st.claim.diagnosis[i] = field(record, 179 + 5 * static_cast<std::size_t>(i), 5);
        return true;
    }
    if (type == "FA0") {
        ++st.serviceLine;
        // The history row describes the claim by its first service line; later lines raise only
        // the number used as their key.
        if (st.serviceLine == 1) {
            st.claim.serviceDate = common::DateFromString(field(record, 40, 8));
            st.claim.lastServiceDate = common::DateFromString(field(record, 48, 8));
            // HIST_TMP.PROCMOD holds 10 of the field's 11 characters.
            st.claim.procedure = field(record, 60, 11).substr(0, kProcedureWidth);
        }
        return true;
    }
    if (type == "HA0") return !field(record, 40).empty();
    if (type == "XA0") {
        // The amount is in hundredths: "0012550" gives 125.50. The history row is written at this
        // record, so the claim's values must have been gathered by now.
        st.claim.charge = common::Val(field(record, 78, 7)) * 0.01;
        writeHistory = true;
        return true;
    }
    if (type == "ZA0") {
        if (contains(st.trailers, st.carrier)) return false;
        st.trailers.push_back(st.carrier);
        return true;
    }
    // Record types not named above are stored under the current keys without changing the state.
    return true;
}

}  // namespace

void DBFMergeNsf(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view workingCopy,
                 const ClaimLabelSink& showClaimLabel) {
    common::ErrorGuard guard(prompter, "DBFMerge");
    auto stop = [&] { shared.CurrentClaimFile = std::string(kStopText); };

    std::optional<LineSource> lines;  // the file is read line by line, never whole
    std::optional<dbf::Table> raw;
    std::optional<dbf::Table::Appender> rows;  // declared after the table it writes to
    std::optional<HistoryRowWriter> history;
    guard.step(10, [&] { lines.emplace(std::filesystem::path(workingCopy)); });
    guard.step(20, [&] {
        db::Database db(shared.DataFolder);
        if (db.tableExists("RAW_NSF")) db.dropTable("RAW_NSF");
        raw.emplace(dbf::Table::open(common::tables::CreateRawNSFTable(db.folder())));
        rows.emplace(*raw);
    });
    guard.step(30, [&] { history.emplace(shared, prompter); });  // creates HIST_TMP when missing
    // A step can fail without an abort and leave its object unmade, so both are checked before the
    // loop uses them.
    if (guard.aborted() || !rows || !history) return stop();

    LoadState st;
    std::string record;
    for (;;) {
        bool more = false;
        guard.step(10, [&] {
            std::string_view line;
            more = lines && lines->next(line);
            if (more) record.assign(line);
        });
        if (guard.aborted()) return stop();
        if (!more) break;
        if (record.empty()) continue;
        bool writeHistory = false;
        if (!takeRecord(record, st, shared, prompter, workingCopy, showClaimLabel, writeHistory)) continue;

        if (writeHistory) {
            guard.step(40, [&] { history->write(st.claim, st.carrier, shared.ClaimUCNCounter); });
            // A claim routed to no carrier is excluded with its reason in ERRORS.
            if (st.carrier == kNoReceiverCode)
                guard.step(45, [&] { history->writeNoReceiverError(st.claim); });
            if (guard.aborted()) return stop();
            // Clearing comes after both history writes, which read these values, and keeps one
            // claim's data out of the next.
            st.claim.resetAfterRow();
            st.claim.clearNames();
        }

        // The stored row.
        const std::string type = record.substr(0, 3);
        const bool providerRecord = record.compare(0, 2, "BA") == 0;
        // The second service line of claim 3 under provider 1 gets the keys 1, 3, 2. A ZA0 changes
        // the provider key alone, which is enough to sort it behind the carrier's other records.
        const std::int64_t prvhl = type == "ZA0" ? kLastKey : st.provider;
        std::int64_t claim = shared.ClaimUCNCounter;
        std::int64_t detail = st.serviceLine;
        if (providerRecord) claim = detail = 0;
        if (type == "YA0") claim = detail = kLastKey;
        const std::string first = record.substr(0, kRawWidth);
        const std::string overflow = record.size() > kRawWidth ? record.substr(kRawWidth) : std::string();
        // A record of 320 characters splits into 250 and 70; one of 501 leaves 251 here and ends
        // the load before its row is appended.
        if (overflow.size() > kRawWidth) {
            prompter.messageBox(std::string(kRecordTooLongText), std::string(kRecordTooLongTitle),
                                dlg::Buttons::OKOnly, dlg::Icon::None);
            return stop();
        }
        // Columns: CARRIER, PRVHL, CLAIM, DETAIL, RAWDATA, RAWDATA2 (EXCLUDED stays blank).
        guard.step(50, [&] {
            rows->append({st.carrier, prvhl, claim, detail, first,
                          overflow.empty() ? dbf::Value{} : dbf::Value{overflow}});
        });
        if (guard.aborted()) return stop();
    }
    // Both tables are flushed before the load counts as done; an abort here sets the stop text as
    // well.
    guard.step(60, [&] {
        rows->flush();
        history->flush();
    });
    if (guard.aborted()) return stop();
}

}  // namespace qm::intake
