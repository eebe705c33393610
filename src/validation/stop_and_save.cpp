#include "validation/stop_and_save.h"

#include <cctype>
#include <system_error>

#include "batch/finished_claims.h"
#include "batch/run_completion.h"
#include "common/x12_text.h"
#include "common/shared_values.h"
#include "common/vbformat.h"
#include "intake/finished_carriers.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "validation/apply_correction.h"
#include "validation/engine_internals.h"
#include "validation/error_log_rows.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

constexpr std::size_t kRawWidth = 250;

bool isCarrierPef(const std::string& name, const std::string& abbr) {
    // <abbr> + six digits + ".pef", letter case aside.
    if (name.size() != abbr.size() + 10) return false;
    if (!ascii::equalsCaseBlind(std::string_view(name).substr(0, abbr.size()), abbr)) return false;
    for (std::size_t i = abbr.size(); i < abbr.size() + 6; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return ascii::equalsCaseBlind(std::string_view(name).substr(abbr.size() + 6), ".pef");
}

// Moves `from` to `to` (over a file there when `replace`) with its list of
// finished carriers, and `more` added to that list: the list is written
// beside `to` first, so that a run that ends at any moment leaves the
// claims with a list that counts what was finished. False when the list
// left at `from` could not be removed.
bool moveWithFinishedList(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                          const std::vector<intake::FinishedCarrier>& more = {}) {
    for (const auto& entry : intake::ReadFinishedCarriers(from)) intake::AddFinishedCarrier(to, entry);
    for (const auto& entry : more) intake::AddFinishedCarrier(to, entry);
    std::string error;
    if (!fs::renameFile(from, to, &error) && !fs::moveFile(from, to, replace, &error))
        throw NumberedError(75, "Path/File access error: " + to.string() + " " + error);
    return intake::ForgetFinishedCarriers(from);
}

// The partially edited file can take the very name of the claim file's
// working copy (the same two letters, the same day). The finishing of each
// later carrier of the file writes its finished text into the working copy
// and moves it away under the finished name; left as it is, the next
// carrier would carry the saved edits off as its own finished file and Last
// File would find nothing. The rest of the claim file therefore gets a
// working copy of its own beside it, which the finishing creates and moves
// away as usual; the saved file stays for Last File.
// The working copy is moved to that name of its own before the saved edits
// are written (its list of finished carriers with it, and the saved carrier
// added to the list), so that a run that ends at any moment leaves the rest
// of the claim file on the disk, for Last File, with the saved carrier
// passed over once its edits are there.
void keepApartFromWorkingCopy(common::SharedValues& shared, const std::filesystem::path& saved,
                              const std::string& carrierAbbr) {
    const std::string workingCopy = shared.CurrentClaimFile;
    if (workingCopy.empty() || workingCopy == "{STOP}") return;
    std::error_code ec;
    if (!std::filesystem::equivalent(saved, workingCopy, ec) || ec) return;
    std::filesystem::path apart = saved;
    apart.replace_extension(kApartWorkingCopyExtension);
    moveWithFinishedList(workingCopy, apart, true, {{carrierAbbr, "", saved}});
    shared.CurrentClaimFile = apart.string();
}

// An earlier file under one of the carrier's saved-edits names (this
// carrier's saved edits of another claim file, of this day or an earlier
// one, or the working copy another claim file's run left there for Last
// File) holds claims that are in no finished file: it is never deleted
// but moved to a name of its own (<stem>-<n>.wrk, which Last File takes up
// as the rest of a claim file), with its list of finished carriers. A list
// that names it as a carrier's saved edits counts them as taken up: they
// are in the moved file, which finishes them.
void keepEarlierFileApart(const common::SharedValues& shared, const std::filesystem::path& earlier) {
    intake::MarkSavedEditsTakenUp(shared.DataFolder, earlier);
    std::filesystem::path apart;
    for (int n = 1;; ++n) {
        apart = earlier.parent_path() /
                (earlier.stem().string() + "-" + std::to_string(n) + kApartWorkingCopyExtension);
        if (!fs::exists(apart) && !fs::exists(intake::FinishedCarriersList(apart))) break;
    }
    if (!moveWithFinishedList(earlier, apart, false))
        throw NumberedError(75, "Path/File access error: " + intake::FinishedCarriersList(earlier).string());
}

// In AltaPoint mode the saved file's claims stay pending in the practice
// until the file is finished: they are claimed there now, so that another
// workstation does not send them meanwhile. A practice that cannot be
// written does not stop the save; the user is told.
void claimSavedClaims(EngineContext& ctx, const std::filesystem::path& saved) {
    if (!batch::RunClaimsAreRecorded(ctx.shared, &ctx.settings)) return;
    std::string abbr = ctx.shared.CurrentCarrierAbbr;
    if (auto* row = carrierOutboxRow(ctx)) abbr = row->field(2);
    try {
        batch::RecordSavedFileClaims(ctx.shared, abbr, batch::BatchNumberOf(ctx.carrierRow().batch), saved);
    } catch (const std::exception& e) {
        ctx.prompter.messageBox("The claims of the saved file " + saved.string() +
                                    " could not be claimed in AltaPoint: " + e.what() +
                                    "\r\nThey stay pending there, and another workstation may select them until "
                                    "this file is finished with Last File.",
                                kEngineAppTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    }
}

}  // namespace

std::string saveEditsText() {
    return "You have chosen to stop checking for claims for this carrier at this time. Would you like to save the "
           "changes you have made in this file so far?\r\n"
           "Choose <YES> to save changes and quit checking for errors\r\n"
           "Choose <NO> to stop checking for errors without saving changes.\r\n"
           "Choose <Cancel> to continue checking for errors.";
}

std::string partiallyEditedFileName(const std::string& carrierAbbr, const common::DateTime& day) {
    return carrierAbbr + common::FormatDate(day, "yymmdd") + ".pef";
}

StepResult StopCarrierCheck(EngineContext& ctx) {
    auto reply = ctx.prompter.messageBox(saveEditsText(), kSaveEditsTitle, dlg::Buttons::YesNoCancel, dlg::Icon::None);
    if (reply == dlg::UserReply::Cancel) return StepResult::RestartRow;
    if (reply == dlg::UserReply::Yes) {
        // The record being checked keeps what was corrected in it so far.
        PutCorrectedValue(ctx);
        writeBackWorkingText(ctx);
        SavePartiallyEditedFile(ctx);
    } else {
        // The working copy keeps the carrier's claims as the intake made
        // them: it must outlast the file's end for Last File.
        ctx.shared.CarrierStoppedUnsaved = true;
    }
    ExcludeUnfinishedClaims(ctx);
    appendErrorLogRow(ctx, LogRowKind::Stop);
    return EndStoppedCarrier(ctx);
}

std::filesystem::path SavePartiallyEditedFile(EngineContext& ctx) {
    const std::string abbr = ctx.shared.CurrentCarrierAbbr;
    std::filesystem::path folder = ctx.shared.CurrentCarrierPath;
    const auto path = folder / partiallyEditedFileName(abbr, common::DateTime::now());
    keepApartFromWorkingCopy(ctx.shared, path, abbr);
    for (const auto& entry : fs::list(folder, "*.pef"))
        if (isCarrierPef(entry.name, abbr)) keepEarlierFileApart(ctx.shared, folder / entry.name);

    // A claim file read as UTF-8 is saved with the byte-order mark, so that
    // Last File reads every value of it as UTF-8 again (its letters alone
    // may read two ways: "ŠIMON").
    std::string content;
    if (common::textEncodingFromName(ctx.shared.ClaimFileEncoding) == common::TextEncoding::Utf8)
        content = "\xEF\xBB\xBF";
    auto& work = ctx.internals().workRS;
    if (work && work->recordCount() > 0) {
        work->moveFirst();
        while (!work->eof()) {
            // Excluded rows stay out: a merged service line is already in its
            // kept line's charge, and an excluded claim must not come back
            // when the file is taken up again.
            if (!truthOf(work->get("EXCLUDED"))) {
                content += readWorkingText(*work);
                content += "\r\n";
            }
            work->moveNext();
        }
    }
    std::string error;
    if (!fs::writeFile(path, content, true, &error))
        throw NumberedError(75, "Path/File access error: " + path.string() + " " + error);
    claimSavedClaims(ctx, path);
    return path;
}

void ExcludeUnfinishedClaims(EngineContext& ctx) {
    std::string abbr = ctx.shared.CurrentCarrierAbbr;
    if (auto* row = carrierOutboxRow(ctx)) abbr = row->field(2);
    ctx.dataDB().exec(
        "UPDATE HIST_TMP SET EXCLUDED = 1 WHERE CAR_ABBR = ? AND (ELEXFXD IS NULL OR Trim(ELEXFXD) = '')", {abbr});
}

void closeCarrierCursors(EngineContext& ctx) {
    auto& in = ctx.internals();
    in.workRS.reset();
    in.matrixRS.reset();
    in.carrierRow.reset();
    in.cursorsOpen = false;
    ctx.rule = MatrixRow{};
}

StepResult EndStoppedCarrier(EngineContext& ctx) {
    emptyDescriptor(ctx);
    closeCarrierCursors(ctx);
    auto& list = ctx.outbox.list();
    list.remove(intake::outboxKey(ctx.carrierRow().batch));
    ctx.outbox.refresh();
    if (list.empty()) ctx.outbox.unload();
    return StepResult::EndCarrier;
}

void writeBackWorkingText(EngineContext& ctx) {
    auto& work = ctx.internals().workRS;
    if (!work || work->eof() || work->bof()) return;
    const std::string& text = ctx.workingText;
    if (text == readWorkingText(*work) && (text.size() > kRawWidth) == !work->isNull("RAWDATA2")) return;
    writeWorkText(*work, text);
}

}  // namespace qm::validation
