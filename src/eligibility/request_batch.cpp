#include "eligibility/request_batch.h"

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

std::string RequestHeader(const common::DateTime& now) {
    return "ISA*00*          *00*          *ZZ*               *ZZ*               *" +
           common::FormatDate(now, "yymmdd") + "*" + common::FormatDate(now, "hhnn") +
           "*U*00401*         *0*P*:~" + "ST*270*0001~" + "BHT*0022*13*BATCH*" + common::FormatDate(now, "yyyymmdd") +
           "*1400~";
}

void BuildRequestTexts(const std::vector<RequestGroups>& sorted, const std::function<common::DateTime()>& now,
                       const std::function<void(const std::string& text, const std::string& abbr)>& handOver) {
    std::string text, carrier, payer, provider, subscriber, patient;
    for (const RequestGroups& row : sorted) {
        if (changed(row.carrierAbbr, carrier)) {
            if (!text.empty()) handOver(text, carrier);
            carrier = row.carrierAbbr;
            text = RequestHeader(now());
            payer.clear();
            provider.clear();
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.payer, payer)) {
            text += row.payer;
            payer = row.payer;
            provider.clear();
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.provider, provider)) {
            provider = row.provider;
            text += row.provider;
            subscriber.clear();
            patient.clear();
        }
        if (changed(row.subscriber, subscriber)) {
            subscriber = row.subscriber;
            text += row.subscriber;
            patient.clear();
        }
        if (changed(row.patient, patient)) {
            patient = row.patient;
            text += row.patient;
        }
        if (!row.other.empty()) text += row.other;
    }
    if (!text.empty()) handOver(text, carrier);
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
    BuildRequestTexts(sorted, context.now, [&](const std::string& text, const std::string& abbr) {
        if (CreateEligibilityRequest(text, abbr, context)) written.insert(abbr);
    });
    std::vector<RequestRow> kept;
    for (const RequestRow& row : list)
        if (!written.count(row.carrierAbbr)) kept.push_back(row);
    return kept;
}

}  // namespace qm::eligibility
