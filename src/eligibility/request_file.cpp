#include "eligibility/request_file.h"

#include <optional>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/outbox_table.h"
#include "common/vbformat.h"
#include "intake/split.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::eligibility {

namespace {

constexpr int kPathNotFound = 76;
constexpr int kFileAccessError = 75;
constexpr int kLastSequence = 99;

std::string carrierNotFoundText(std::string_view abbr) {
    return "We could not create an eligibility request for the carrier with the abbreviation '" + std::string(abbr) +
           "' because that carrier was not found in your list of carriers. Please add the carrier using "
           "settings\\add or remove carriers from the main menu and try again.";
}

std::string namesTakenText(std::string_view abbr, const std::string& folder) {
    return "All 100 eligibility request file names of today are taken in the folder " + folder +
           " for the carrier '" + std::string(abbr) +
           "'. No file was written and these requests stay in the list. Please send or remove some of these "
           "files and try again.";
}

// The number after `stored` whose key the list does not hold.
std::int32_t freeBatchNumber(std::int64_t stored, intake::OutboxList& list) {
    std::int32_t batch = intake::NextBatchNumber(stored);
    for (int tries = 0; tries < intake::kLastBatchNumber; ++tries) {
        if (!list.find(std::string(intake::kOutboxKeyPrefix) + std::to_string(batch))) return batch;
        batch = intake::NextBatchNumber(batch);
    }
    throw NumberedError(common::kGenericErrorNumber, "Every batch number is in use in the out-box list.");
}

}  // namespace

std::string RequestFileName(const std::string& folder, std::string_view abbr, const common::DateTime& day, int n) {
    return folder + std::string(abbr) + common::FormatDate(day, "yymmdd") + "-" + std::to_string(n) + ".270";
}

bool CreateEligibilityRequest(const std::string& text, const std::string& abbr, RequestFileContext& context) {
    common::ErrorGuard guard(context.prompter, "CreateEligibilityRequest");
    std::optional<db::RowSet> carrier;
    guard.step(20, [&] {
        db::Database dataDb(context.shared.DataFolder);
        carrier = dataDb.queryAll(
            "SELECT CAR_NAME, CAR_PATH, AUTOSEND, BBSPHONE, PROTOCOL, EMULATION FROM CARRIER WHERE CAR_ABBR = ?",
            {abbr});
    });
    if (guard.aborted() || !carrier) return false;
    if (carrier->rows.empty()) {
        context.prompter.messageBox(carrierNotFoundText(abbr), std::string(intake::kApplicationTitle),
                                    dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    auto field = [&](const char* name) {
        const db::Value& v = carrier->at(0, name);
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
        return std::string();
    };

    std::string folder, path;
    bool taken = false;
    guard.step(40, [&] {
        folder = field("CAR_PATH");
        if (folder.empty() || !fs::isFolder(folder))
            throw NumberedError(kPathNotFound, "Path not found: '" + folder + "'");
        folder = common::EndingSlash(folder);
        const common::DateTime today = context.now();
        path.clear();
        for (int n = 0; n <= kLastSequence && path.empty(); ++n) {
            const std::string name = RequestFileName(folder, abbr, today, n);
            if (!fs::exists(name)) path = name;
        }
        taken = path.empty();
    });
    if (guard.aborted() || path.empty()) {
        if (taken)
            context.prompter.messageBox(namesTakenText(abbr, folder), std::string(intake::kApplicationTitle),
                                        dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }

    bool written = false;
    guard.step(60, [&] {
        std::string error;
        if (!fs::writeFile(path, text + "\r\n", true, &error)) throw NumberedError(kFileAccessError, error);
        written = true;
    });
    if (!written) return false;

    bool listed = false;
    guard.step(70, [&] {
        // Reaching the list loads the out-box first, from STATUS.
        intake::OutboxList& list = context.outbox.list();
        auto app = common::RegistryRoutines::at(context.settings, common::kApplicationSettings);
        const std::int32_t batch = freeBatchNumber(app.getNumber("BATCHID", 0), list);
        if (!app.SetRegistryValue("BATCHID", batch, reg::ValueType::DWord))
            throw NumberedError(common::kGenericErrorNumber, "The batch number could not be written to the settings.");
        context.shared.BatchNumber = batch;

        intake::OutboxRow row;
        row.key = std::string(intake::kOutboxKeyPrefix) + std::to_string(batch);
        row.text() = std::to_string(batch);
        row.field(1) = field("CAR_NAME");
        row.field(2) = abbr;
        row.field(3) = std::string(kStatusEligibilityRequest);
        row.field(4) = path;
        row.field(7) = field("AUTOSEND");
        row.field(8) = field("BBSPHONE");
        row.field(9) = field("PROTOCOL");
        row.field(10) = field("EMULATION");

        // A STATUS row of its own, so the out-box keeps the file after a
        // reload and the transmissions can send it.
        if (!fs::findCaseBlind(context.shared.DataFolder, "STATUS.dbf"))
            common::tables::OutBoxCreateStatusTable(context.shared.DataFolder);
        db::Database dataDb(context.shared.DataFolder);
        dataDb.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES (?, ?, ?, ?, ?)",
                    {row.field(4), row.field(2), row.field(1), row.text(), row.field(3)});

        list.add(std::move(row));
        context.outbox.refresh();
        listed = true;
    });
    return listed;
}

}  // namespace qm::eligibility
