/*
 * Supplies the properties dialog with its source names and file details, and stores the edited
 * fields in both RPTS and the list on screen. Applying checks the dates first, then runs the
 * database work as one guarded step that either rewrites a row or adds one. In both modes the
 * table is written before the list, so a failed statement leaves the list as it was.
 */
#include "responses/mailbox_properties.h"

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "responses/mailbox_list.h"

namespace qm::responses {

std::vector<std::string> reportSourceNames(const std::filesystem::path& dataFolder) {
    std::vector<std::string> names;
    db::Database db(dataFolder);
    // Without the table there is simply nothing to offer; the query is not tried.
    if (!db.tableExists("CARRIER")) return {};
    db::Rows rows = db.query("SELECT CAR_NAME FROM CARRIER WHERE CAR_ABBR <> ?", {std::string("ZZ")});
    while (names.size() < kMaxSourceNames && rows.next()) names.push_back(rows.text(0));
    return names;
}

void takeChosenFile(ReportProperties& fields, const std::string& file) {
    fields.file = file;
    fields.batch.clear();
    fields.viewed.clear();
    fields.note.clear();
    fields.from.clear();
    fields.received.clear();
    // The received date was emptied above, so a file whose time cannot be read ends up with no
    // date instead of keeping the one of the file chosen before.
    if (const auto when = fs::lastWriteTime(file))
        fields.received = common::GeneralDate(common::DateTime::fromTimePoint(*when));
}

ApplyResult ApplyReportProperties(const std::filesystem::path& dataFolder, dlg::Prompter& prompter, bool addMode,
                                  const std::string& fileAtLoad, const ReportProperties& fields, MailboxList& list) {
    auto refuse = [&](const std::string& text, ApplyResult result) {
        prompter.messageBox(text, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::None);
        return result;
    };
    if (!fields.viewed.empty() && !common::ParseDate(fields.viewed))
        return refuse("The First Viewed Date must be a Valid Date", ApplyResult::BadViewedDate);
    if (!fields.received.empty() && !common::ParseDate(fields.received))
        return refuse("The Received Date must be a Valid Date", ApplyResult::BadReceivedDate);

    // Stays Failed when the step throws before setting a result. The returns inside the step leave
    // only the lambda, so the outcome travels through this variable.
    ApplyResult result = ApplyResult::Failed;
    common::ErrorGuard guard(prompter, "cmdApply_Click");
    guard.step(10, [&] {
        ensureMailboxReportsTable(dataFolder);
        db::Database db(dataFolder);
        // The order must match the placeholders of both the UPDATE and the INSERT below. The
        // UPDATE takes one value more, the path at load, because fields.file may already hold a
        // new path that no row has yet.
        const db::Params values = {fields.batch, fields.viewed, fields.file, fields.note,
                                   fields.received, fields.from, fields.type};
        if (!addMode) {
            db::Params params = values;
            params.push_back(fileAtLoad);
            db.exec("UPDATE RPTS SET BATCH = ?, VIEWED = ?, FILE = ?, NOTE = ?, \"DATE\" = ?, \"FROM\" = ?, TYPE = ? "
                    "WHERE FILE = ?",
                    params);
            // When the index lies past the rows, as with an empty list, only RPTS is changed.
            const std::size_t index = list.firstSelected();
            if (index < list.rows.size()) list.rows[index] = fields;
            result = ApplyResult::Saved;
            return;
        }
        if (fields.file.empty() || !fs::exists(fields.file) || fs::isFolder(fields.file)) {
            prompter.messageBox("The file you specified: " + fields.file +
                                    " does not exist. Please check the path and name and try again!",
                                "File not found!", dlg::Buttons::OKOnly, dlg::Icon::None);
            result = ApplyResult::FileNotFound;
            return;
        }
        db::Rows existing = db.query("SELECT CATEGORY FROM RPTS WHERE FILE = ?", {fields.file});
        if (existing.next()) {
            // A row without a category belongs to the Inbox, as FillReportsListView also lists it
            // there, so an empty value selects the Inbox wording.
            const std::string category = existing.text(0);
            prompter.messageBox(
                category.empty()
                    ? std::string("This report file has already been added to your Qmail list, and can be found in "
                                  "your Inbox!")
                    : "This report file has already been added to your Qmail list, and can be found under the \"" +
                          category + "\" folder!",
                "Cannot add this report!", dlg::Buttons::OKOnly, dlg::Icon::None);
            result = ApplyResult::AlreadyListed;
            return;
        }
        // CATEGORY is not among the columns, so a report added here goes to the Inbox whichever
        // folder is on screen.
        db.exec("INSERT INTO RPTS (BATCH, VIEWED, FILE, NOTE, \"DATE\", \"FROM\", TYPE) VALUES (?, ?, ?, ?, ?, ?, ?)",
                values);
        list.append(fields);
        result = ApplyResult::Saved;
    });
    return result;
}

}  // namespace qm::responses
