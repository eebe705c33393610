// The payers' answers' doings for the sweeps' program, over the reports the
// road laid out in the data folder's Reports folder (registered in RPTS):
//   era-save       the remittance viewer's save of Reports/ERA1.835 as one
//                  .era file per check, each named as the viewer proposes
//                  (in the data folder's ERAs folder, remembered as the
//                  folder to save in), every question answered Yes
//   translate      the mailbox previews each 997 and 277 report of the InBox
//                  (its type and note recorded), then opens them together
//                  (a 997 translated into "<file>_Translated.txt", a 277
//                  shown one segment per line from "<file>_unwrapped.txt")
//   mailbox-file   the mailbox's folder commands, as a user tidies the InBox:
//                  a folder "Paid" made (when there is none), the first
//                  two of the road's reports (drawn from the run's seed as
//                  the road drew them: received names with line feeds and
//                  label-like words) moved into it, the third deleted into
//                  Deleted Items, the folder "Old" deleted (its reports back
//                  to the InBox), and the recycle bin emptied
// Each doing picks its reports by file name from the lists as they are now,
// so that a user doing it again after a restart finishes what was left. A
// table another program holds is waited for 2 s (not the program's 10 s)
// before the user is told: the second-program sweep holds it for the whole
// road, and the telling is what these roads try.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error_guard.h"
#include "platform/dbf/file_io.h"
#include "platform/numbered_error.h"
#include "platform/fs/fs.h"
#include "responses/era_save.h"
#include "responses/era_summary.h"
#include "responses/mailbox_commands.h"
#include "responses/mailbox_folders.h"
#include "responses/mailbox_list.h"
#include "support/random_inputs/answers.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// The save dialog answered with the name it proposes (in the ERAs folder
// when it proposes no folder).
class ProposedNameChooser : public dlg::FileChooser {
public:
    explicit ProposedNameChooser(stdfs::path folder) : folder_(std::move(folder)) {}
    std::optional<std::string> openFile(const dlg::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const dlg::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const dlg::FileRequest& request) override {
        stdfs::path name = request.fileName;
        if (name.empty() || name.filename().string().find('*') != std::string::npos) return std::nullopt;
        if (!name.has_parent_path() || name.parent_path() != folder_) name = folder_ / name.filename();
        tell("saveAs", name.filename().string());
        return name.string();
    }

private:
    stdfs::path folder_;
};

class NoHandOvers : public responses::MailboxHandOvers {
public:
    void openInNotepad(const std::string& file) override { tell("window", "notepad " + stdfs::path(file).filename().string()); }
    void getMail(const std::string&) override {}
    void showAckDetail(const std::string& file) override {
        tell("window", "ackDetail " + stdfs::path(file).filename().string());
    }
};

void shortLockWaits() { dbf::detail::setLockStallLimit(std::chrono::seconds(2)); }

responses::MailboxContext mailboxContext(sweep_program::Context& c, dlg::FileChooser& chooser,
                                         responses::MailboxHandOvers& handOvers) {
    return responses::MailboxContext{c.shared, c.user, chooser, handOvers};
}

responses::MailboxList listOf(sweep_program::Context& c, const std::string& folder) {
    responses::MailboxList list;
    list.rows = responses::FillReportsListView(c.shared.DataFolder, folder, c.user);
    list.selected.assign(list.rows.size(), false);
    return list;
}

// Selects the rows whose file name is one of `names`; how many.
int selectByName(responses::MailboxList& list, const std::vector<std::string>& names) {
    int n = 0;
    list.selected.assign(list.rows.size(), false);
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        for (const auto& name : names)
            if (stdfs::path(list.rows[i].file).filename() == name) {
                list.selected[i] = true;
                ++n;
            }
    return n;
}

const sweep_program::AddDoing eraSave{"era-save", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    shortLockWaits();
    const stdfs::path data = c.shared.DataFolder;
    const stdfs::path report = data / "Reports" / "ERA1.835";
    const stdfs::path folder = data / "ERAs";
    fs::makeFolders(folder);
    // Read as the remittance window reads it: a file that cannot be read is told.
    std::string bytes;
    common::ErrorGuard guard(c.user, "DisplayERAStatistics");
    guard.step(3, [&] {
        const std::optional<std::string> read = fs::readFile(report);
        if (!read) throw NumberedError(53, "File not found: " + report.string());
        bytes = *read;
    });
    responses::EraSummary summary = responses::DisplayERAStatistics(bytes, c.user);
    std::string text = summary.ERAText;
    ProposedNameChooser chooser(folder);
    responses::EraSaveContext context{data, text, c.user, chooser};
    const auto outcomes = responses::SplitNSaveERAFIle(report.string(), summary.ERAChecks, context);
    int saved = 0;
    for (const auto o : outcomes) saved += o == responses::EraSaveOutcome::Saved;
    tell("end", "era-save " + std::to_string(saved) + " of " + std::to_string(summary.checkCount()));
}};

const sweep_program::AddDoing translate{"translate", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    shortLockWaits();
    dlg::ScriptedFileChooser chooser;
    NoHandOvers handOvers;
    const auto context = mailboxContext(c, chooser, handOvers);
    responses::MailboxList list = listOf(c, "INBOX");
    std::vector<std::string> answers;
    for (const auto& row : list.rows) {
        const std::string ext = stdfs::path(row.file).extension().string();
        if (ext == ".997" || ext == ".277") answers.push_back(stdfs::path(row.file).filename().string());
    }
    for (const auto& name : answers) {
        if (selectByName(list, {name}) == 0) continue;
        responses::PreviewReport(context, list);
    }
    list = listOf(c, "INBOX");
    const int opened = selectByName(list, answers);
    responses::OpenReports(context, list);
    tell("end", "translate " + std::to_string(opened));
}};

const sweep_program::AddDoing mailboxFile{"mailbox-file", [](sweep_program::Context& c) {
    if (c.shared.DataFolder.empty()) return;
    shortLockWaits();
    const stdfs::path data = c.shared.DataFolder;
    dlg::ScriptedFileChooser chooser;
    NoHandOvers handOvers;
    const auto context = mailboxContext(c, chooser, handOvers);
    responses::FolderTree tree = responses::GetCategories(data, c.user);
    if (!tree.find("Paid")) responses::AddFolder(data, "Paid", std::string(responses::kInBoxKey), c.user);
    const auto reports = random_inputs::drawMailboxReports("report mailbox folders", 6);
    responses::MailboxList inbox = listOf(c, "INBOX");
    if (selectByName(inbox, {reports[0].first, reports[1].first}) > 0) responses::MoveReports(context, inbox, "Paid");
    inbox = listOf(c, "INBOX");
    if (selectByName(inbox, {reports[2].first}) > 0) responses::DeleteReports(context, inbox);
    tree = responses::GetCategories(data, c.user);
    if (tree.find("Old")) responses::DeleteFolder(data, tree, "Old", c.user);
    responses::EmptyRecycleBin(context);
    tell("end", "mailbox-file " + std::to_string(listOf(c, "Paid").rows.size()) + " in Paid, " +
                    std::to_string(listOf(c, "INBOX").rows.size()) + " in the InBox");
}};

}  // namespace
