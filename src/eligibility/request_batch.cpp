#include "eligibility/request_batch.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/tables/create_table.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::eligibility {

namespace {

constexpr std::string_view kTable = "270";
// The one transaction set of an interchange carries this control number.
constexpr std::string_view kTransactionControl = "0001";
// The trace numbers' originator: "9" and a user-assigned number.
constexpr std::string_view kTraceOriginator = "9000000001";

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

// The levels of a request text: information source (the payer), receiver
// (the provider), subscriber and dependent.
enum class Level { Payer, Provider, Subscriber, Dependent };

struct Entry {
    Level level;
    std::string group;
    bool asked = false;  // a subscriber whose own eligibility is asked for
};

// The element `index` of the first segment of `group`.
std::string elementOf(const std::string& group, std::size_t index) {
    const std::string first = group.substr(0, group.find('~'));
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = first.find('*', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return first.substr(start, first.find('*', start) - start);
}

// The inquiry of a subscriber or dependent: the eligibility date and the
// health benefit plan coverage asked for.
std::string inquirySegments(const common::DateTime& now) {
    return "DTP*291*D8*" + common::FormatDate(now, "yyyymmdd") + "~EQ*30~";
}

// The transaction set of one carrier's entries, from ST to SE.
std::string transactionSet(const std::vector<Entry>& entries, const common::DateTime& now) {
    std::string body = "BHT*0022*13*BATCH*" + common::FormatDate(now, "yyyymmdd") + "*" +
                       common::FormatDate(now, "hhnn") + "~";
    int hl = 0, payerHl = 0, providerHl = 0, subscriberHl = 0;
    const std::string trace = common::FormatDate(now, "yymmddhhnn");
    auto traceSegment = [&] { return "TRN*1*" + trace + std::to_string(hl) + "*" + std::string(kTraceOriginator) + "~"; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool hasChild = i + 1 < entries.size() && entries[i + 1].level > e.level;
        ++hl;
        switch (e.level) {
            case Level::Payer:
                payerHl = hl;
                body += "HL*" + std::to_string(hl) + "**20*1~" + e.group;
                break;
            case Level::Provider:
                providerHl = hl;
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(payerHl) + "*21*1~" + e.group;
                break;
            case Level::Subscriber:
                subscriberHl = hl;
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(providerHl) + "*22*" +
                        (hasChild ? "1" : "0") + "~";
                body += e.asked ? traceSegment() + e.group + inquirySegments(now) : e.group;
                break;
            case Level::Dependent:
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(subscriberHl) + "*23*0~" + traceSegment() +
                        e.group + inquirySegments(now);
                break;
        }
    }
    const auto segments = std::count(body.begin(), body.end(), '~') + 2;
    return "ST*270*" + std::string(kTransactionControl) + "~" + body + "SE*" + std::to_string(segments) + "*" +
           std::string(kTransactionControl) + "~";
}

}  // namespace

void BuildRequestTexts(const std::vector<RequestGroups>& sorted, const std::function<common::DateTime()>& now,
                       const std::function<void(const RequestText& text, const std::string& abbr)>& handOver) {
    std::vector<Entry> entries;
    std::string carrier, payer, provider, subscriber, patient;
    bool begun = false;
    auto finish = [&] {
        if (!begun || entries.empty()) return;
        RequestText text;
        for (const Entry& e : entries)
            if (e.level == Level::Payer) {
                text.receiverId = elementOf(e.group, 9);
                break;
            }
        text.set = transactionSet(entries, now());
        handOver(text, carrier);
        entries.clear();
    };
    for (const RequestGroups& row : sorted) {
        if (!begun || changed(row.carrierAbbr, carrier)) {
            finish();
            begun = true;
            carrier = row.carrierAbbr;
            payer.clear();
            provider.clear();
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.payer, payer)) {
            entries.push_back({Level::Payer, row.payer});
            payer = row.payer;
            provider.clear();
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.provider, provider)) {
            provider = row.provider;
            entries.push_back({Level::Provider, row.provider});
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.subscriber, subscriber)) {
            subscriber = row.subscriber;
            entries.push_back({Level::Subscriber, row.subscriber});
            patient.clear();
        }
        if (row.patient.empty()) {
            // The subscriber is the patient: the inquiry goes on the subscriber.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                if (it->level == Level::Subscriber) {
                    it->asked = true;
                    break;
                }
        } else if (changed(row.patient, patient)) {
            patient = row.patient;
            entries.push_back({Level::Dependent, row.patient});
        }
        if (!row.other.empty() && !entries.empty()) entries.back().group += row.other;
    }
    finish();
}

std::vector<RequestRow> CreateRequestFiles(const std::vector<RequestRow>& list, RequestFileContext& context) {
    common::ErrorGuard guard(context.prompter, "cmdCreateFile_Click");
    const std::string& folder = context.shared.DataFolder;
    std::vector<RequestGroups> sorted;
    bool read = false;
    guard.step(20, [&] {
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
        sorted.clear();
        db::Database dataDb(folder);
        auto rows = dataDb.query(
            "SELECT CAR_ABBR, PYR, PRV, SBR, PAT, OTHER FROM \"270\" ORDER BY CAR_ABBR COLLATE BINARY, "
            "PYR COLLATE BINARY, PRV COLLATE BINARY, SBR COLLATE BINARY, PAT COLLATE BINARY");
        while (rows.next())
            sorted.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5)});
        read = true;
    });
    if (guard.aborted() || !read) return list;

    std::set<std::string> written;
    BuildRequestTexts(sorted, context.now, [&](const RequestText& text, const std::string& abbr) {
        if (CreateEligibilityRequest(text, abbr, context)) written.insert(abbr);
    });
    std::vector<RequestRow> kept;
    for (const RequestRow& row : list)
        if (!written.count(row.carrierAbbr)) kept.push_back(row);
    return kept;
}

}  // namespace qm::eligibility
