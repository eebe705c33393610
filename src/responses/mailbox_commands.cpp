#include "responses/mailbox_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "common/error_guard.h"
#include "common/line_ends.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/zip/zip.h"
#include "responses/ack_detail_report.h"
#include "responses/ack_translation.h"
#include "responses/claim_file_match.h"
#include "responses/file_kind.h"
#include "responses/mailbox_folders.h"
#include "responses/report_unpack.h"
#include "responses/report_view.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files(*.*)|*.*";
constexpr const char* kCrLf = "\r\n";

bool isFile(const std::string& path) { return !path.empty() && fs::exists(path) && !fs::isFolder(path); }

// A CR LF after every occurrence of `terminator`.
std::string oneSegmentPerLine(std::string_view text, char terminator) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        out += c;
        if (c == terminator) out += kCrLf;
    }
    return out;
}

void updateRow(const MailboxContext& context, std::string_view sql, const db::Params& params) {
    db::Database(context.dataFolder()).exec(sql, params);
}

// Writes type and note into the row's empty cells and their RPTS columns.
void recordKind(const MailboxContext& context, MailboxRow& row, const std::string& type, const std::string& note) {
    if (row.type.empty() && row.note.empty()) {
        row.type = type;
        row.note = note;
        updateRow(context, "UPDATE RPTS SET TYPE = ?, NOTE = ? WHERE FILE = ?", {type, note, row.file});
    } else if (row.type.empty()) {
        row.type = type;
        updateRow(context, "UPDATE RPTS SET TYPE = ? WHERE FILE = ?", {type, row.file});
    } else if (row.note.empty()) {
        row.note = note;
        updateRow(context, "UPDATE RPTS SET NOTE = ? WHERE FILE = ?", {note, row.file});
    }
}

// Writes the claim batch a report refers to into its row and RPTS.
void recordBatch(const MailboxContext& context, MailboxRow& row, const std::string& batch) {
    row.batch = batch;
    updateRow(context, "UPDATE RPTS SET BATCH = ? WHERE FILE = ?", {batch, row.file});
}

// The batch an acknowledgment report names (its last TA1 or AK1), "" for
// any other report or one that cannot be read.
std::string batchOfAckReport(const std::string& file) {
    std::string text = fs::readFile(file).value_or("");
    std::string plain = text;
    if (AutoDetectFileType(plain) != kKind997) return {};
    const std::string batch = acknowledgedBatch(text);
    return batch == "0" ? std::string() : batch;
}

// Unpacks the zipped report of row `index`; the preview's text. When it
// fails nothing it made stays, the message is shown, and the zip's row keeps
// the reason; a zip refused before shows its reason and is not tried again.
std::string unpack(const MailboxContext& context, MailboxList& list, std::size_t index, bool automatic) {
    const MailboxRow zipRow = list.rows[index];
    const auto when = fs::lastWriteTime(zipRow.file);
    const common::DateTime received = when ? common::DateTime::fromTimePoint(*when) : context.today;
    const std::string date = common::GeneralDate(received);
    const std::string sortDate = common::FormatDate(received, "yymmdd hhnn");
    db::Database db(context.dataFolder());
    // A run of files is one statement: written whole or not at all.
    auto registerReports = [&](const std::vector<std::string>& files, std::vector<std::string>& added) {
        std::string sql = "INSERT INTO RPTS (FILE, \"DATE\", \"FROM\", SORTDATE) VALUES ";
        db::Params params;
        for (std::size_t i = 0; i < files.size(); ++i) {
            sql += i ? ", (?, ?, ?, ?)" : "(?, ?, ?, ?)";
            params.insert(params.end(), {files[i], date, zipRow.from, sortDate});
        }
        db.exec(sql, params);
        added.insert(added.end(), files.begin(), files.end());
    };
    const ReportUnpack unpacked = unpackReports(context.dataFolder(), zipRow.file, context.unpackLimits,
                                                registerReports, {}, context.unpackProgress, context.unpackMaxMembers);
    if (unpacked.code == zip::Code::Cancelled) return std::string(kZipPreviewText);
    if (unpacked.gone) {
        // A list read before another workstation or window unpacked it: the
        // user is told and the list is shown anew (by the caller).
        context.prompter.messageBox(unpacked.reason, "Report already unpacked", dlg::Buttons::OKOnly,
                                    dlg::Icon::Information);
        list.stale = true;
        return std::string(kZipPreviewText) + "\r\n\r\n" + unpacked.reason;
    }
    if (unpacked.busy) {
        // Said once, in the pane and in a box for a click; a refill's preview only in the pane.
        if (!automatic)
            context.prompter.messageBox(unpacked.reason, "Report being unpacked", dlg::Buttons::OKOnly,
                                        dlg::Icon::Information);
        return std::string(kZipPreviewText) + "\r\n\r\n" + unpacked.reason;
    }
    if (unpacked.code != zip::Code::Ok) {
        // The row shows what RPTS now holds: the refusal, not a note that
        // lives only in the list (such as "Unzipped").
        MailboxRow& row = list.rows[index];
        const StoredKind stored = storedKind(context.dataFolder(), row.file);
        row.type = stored.type;
        row.note = stored.note;
        if (!unpacked.remembered)
            context.prompter.messageBox("Error unzipping file: " + unpackFailureText(unpacked),
                                        "Error " + std::to_string(static_cast<int>(unpacked.code)) +
                                            " unzipping the report file.",
                                        dlg::Buttons::OKOnly, dlg::Icon::None);
        return std::string(kZipPreviewText) + "\r\n\r\n" + (row.note.empty() ? unpacked.reason : row.note);
    }
    // unpackReports removed the zip's row once its reports were listed.
    for (const std::string& file : unpacked.files) list.append(MailboxRow{file, "", zipRow.from, "Unzipped", "", "", ""});
    list.remove(index);
    if (unpacked.leftOut > 0)
        return std::string(kZipPreviewText) + "\r\n\r\n" + std::to_string(unpacked.leftOut) + kLeftOutNote;
    return std::string(kZipPreviewText);
}

// The first `limit` bytes of a file and one more, to tell whether there is
// more; "" when it cannot be read.
std::string readStart(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return text;
}

// What the pane shows of a text read by readStart.
std::string previewText(std::string text) {
    if (text.size() <= kPreviewBytes) return text;
    text.resize(kPreviewBytes);
    return text + kPreviewCutNote;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

namespace {

// The batches of a several-batch acknowledgment by what it says of them, in
// the order the note names them: errors first, then errors of a part cut
// short, then parts cut short, then the batches that are OK.
struct BatchGroups {
    std::vector<std::string> errors, cutErrors, cut, ok;
    int unknown = 0;  // parts cut before they named their batch
};

BatchGroups groupBatches(const std::vector<AckBatchStatus>& batches) {
    BatchGroups g;
    for (const AckBatchStatus& b : batches) {
        if (b.batch.empty()) ++g.unknown;
        else if (b.errors) (b.whole ? g.errors : g.cutErrors).push_back(b.batch);
        else (b.whole ? g.ok : g.cut).push_back(b.batch);
    }
    return g;
}

// "Batch 7", "Batches 7, 9", or with `keep` fewer than all: "12 Batches: 7, 9, …".
std::string batchList(const std::vector<std::string>& batches, std::size_t keep) {
    if (batches.size() == 1) return "Batch " + batches[0];
    std::string list;
    for (std::size_t i = 0; i < batches.size() && i < keep; ++i) list += (i ? ", " : "") + batches[i];
    if (keep >= batches.size()) return "Batches " + list;
    return std::to_string(batches.size()) + " Batches: " + list + (keep ? ", " : "") + kNoteCut;
}

}  // namespace

std::string ackBatchNote(const std::string& text, std::int64_t batch) {
    // A file answering several batches leads with the batches that need a
    // look and counts the others; a list too long for the note is cut.
    if (const std::vector<AckBatchStatus> batches = acknowledgedBatches(text); batches.size() > 1) {
        const BatchGroups g = groupBatches(batches);
        const bool problems = !g.errors.empty() || !g.cutErrors.empty() || !g.cut.empty() || g.unknown > 0;
        // How many batches of each list are named: all, until the note is too long.
        std::size_t keep[4] = {g.errors.size(), g.cutErrors.size(), g.cut.size(), problems ? 0 : g.ok.size()};
        auto render = [&] {
            std::vector<std::string> parts;
            if (!g.errors.empty()) parts.push_back("Errors Reported on " + batchList(g.errors, keep[0]));
            if (!g.cutErrors.empty())
                parts.push_back("Errors Reported on " + batchList(g.cutErrors, keep[1]) + kIncompleteNoteSuffix);
            if (!g.cut.empty()) parts.push_back("Incomplete Report on " + batchList(g.cut, keep[2]));
            if (g.unknown == 1) parts.push_back(std::string("Incomplete Report on ") + kUnknownBatch);
            else if (g.unknown > 1) parts.push_back("Incomplete Report on " + std::to_string(g.unknown) + " Unknown Batches");
            if (!g.ok.empty()) {
                if (problems) parts.push_back(std::to_string(g.ok.size()) + (g.ok.size() == 1 ? " other OK" : " others OK"));
                else parts.push_back("Claim " + batchList(g.ok, keep[3]) + " OK");
            }
            std::string note;
            for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
            return note;
        };
        std::string note = render();
        // The later lists are cut first; the first batch of the errors stays named.
        for (int list = 3; note.size() > kNoteWidth && list >= 0; --list) {
            while (note.size() > kNoteWidth && keep[list] > (list == 0 ? 1u : 0u)) {
                --keep[list];
                note = render();
            }
        }
        if (note.size() > kNoteWidth) note = note.substr(0, kNoteWidth - 1) + kNoteCut;
        return note;
    }
    bool errors = containsAny(text, {"AK3", "AK4"});
    const NormalisedAck ack = normaliseAck(text);
    const char element = ack.separators.element.empty() ? '\0' : ack.separators.element[0];
    const char terminator = ack.separators.terminator.empty() ? '\0' : ack.separators.terminator[0];
    const bool whole = checkEnvelope(ack.lines, element, terminator).whole();
    if (!errors) {
        for (const std::string& line : ack.lines) {
            std::string code;
            if (line.starts_with("TA1")) code = Get997Value(ack.separators, 4, 0, line, true);
            else if (line.starts_with("AK5") || line.starts_with("AK9")) code = Get997Value(ack.separators, 1, 0, line, true);
            else continue;
            if (!code.empty() && code != "A") {
                errors = true;
                break;
            }
        }
    }
    // A cut file that named no batch before its end says the batch is unknown.
    const std::string n = std::to_string(batch);
    const std::string onBatch = !whole && batch <= 0 ? std::string(kUnknownBatch) : "Batch " + n;
    if (!whole) return errors ? "Errors Reported on " + onBatch + "!" + kIncompleteNoteSuffix : "Incomplete Report on " + onBatch + "!";
    return errors ? "Errors Reported on Batch " + n + "!" : "Claim Batch " + n + " OK";
}

std::string ackBatchListing(const std::string& text) {
    const std::vector<AckBatchStatus> batches = acknowledgedBatches(text);
    if (batches.size() < 2) return {};
    const BatchGroups g = groupBatches(batches);
    std::string listing = "This acknowledgment answers " + std::to_string(batches.size()) + " batches.\r\n";
    auto group = [&](const char* heading, const std::vector<std::string>& list) {
        if (list.empty()) return;
        listing += std::string(heading) + "\r\n";
        for (const std::string& b : list) listing += "    Batch " + b + "\r\n";
    };
    group("Errors Reported on:", g.errors);
    group("Errors Reported on (Incomplete Report):", g.cutErrors);
    group("Incomplete Report on:", g.cut);
    if (g.unknown > 0) listing += "Incomplete Report on " + std::to_string(g.unknown) + " Unknown Batch(es)\r\n";
    group("OK:", g.ok);
    return listing + "\r\n";
}

PreviewOutcome PreviewReport(const MailboxContext& context, MailboxList& list, bool automatic) {
    PreviewOutcome outcome;
    const std::size_t index = list.firstSelected();
    outcome.clearFirst = index > 0;
    if (outcome.clearFirst) outcome.text = std::string();
    if (index == list.rows.size()) return outcome;
    MailboxRow& row = list.rows[index];
    if (!isFile(row.file)) {
        // A row of a report another workstation or window deleted since the
        // list was read (its file and its RPTS row gone): said, and dropped.
        bool listed = true;
        try {
            db::Rows rows = db::Database(context.dataFolder()).query("SELECT FILE FROM RPTS WHERE FILE = ?", {row.file});
            listed = rows.next();
        } catch (const std::exception&) {
        }
        const std::string reason =
            listed ? "The report \r\n" + row.file + "\r\n could not be located on your computer. This can occur if "
                                                     "you have deleted the file this record refers to."
                   : "The report \r\n" + row.file + "\r\n is no longer in the mailbox: it was deleted (on this or "
                                                     "another workstation) after this list was shown.";
        // A file still listed but missing is named in the pane only (Open
        // Report tells it); a report gone from the mailbox is told.
        if (!automatic && !listed)
            context.prompter.messageBox(reason, "Report no longer there", dlg::Buttons::OKOnly, dlg::Icon::Information);
        outcome.text = reason;
        if (!listed) {
            list.remove(index);
            list.stale = true;
        }
        return outcome;
    }
    common::ErrorGuard guard(context.prompter, "lsvReports_ItemClick");
    guard.step(10, [&] {
        // A large report is read and shown only as far as its start.
        const std::string head = readStart(row.file, kPreviewBytes);
        std::string text = head;
        const std::string kind = AutoDetectFileType(text);
        if (kind == kKind997) {
            // The note is made from the text as it came: its line breaks may be its terminators.
            const std::string original = head.size() > kPreviewBytes ? fs::readFile(row.file).value_or("") : head;
            const AckTranslationContext ackContext{context.dataFolder(), context.prompter, context.today};
            // A preview writes nothing: the report stays as it arrived.
            const std::optional<AckTranslation> preview = TranslateAckFile(row.file, ackContext);
            if (preview) outcome.text = previewText(ackBatchListing(original) + preview->text);
            double value = common::Val(preview && preview->batchNumber ? *preview->batchNumber : std::string());
            const std::int64_t batch = std::isfinite(value) ? static_cast<std::int64_t>(value) : 0;
            recordKind(context, row, kTypeAck, ackBatchNote(original, batch));
            // The batch the report answers is the report's (of several, the
            // last with errors): Claim File finds its claim file by it.
            const std::string named = acknowledgedBatch(original);
            if (row.batch.empty() && !named.empty() && named != "0") recordBatch(context, row, named);
        } else if (kind == kKindClaim) {
            recordKind(context, row, kTypeClaimFile, kTypeClaimFile);
        } else if (kind == kKindZip) {
            // A refill's preview does not unpack a zip that has a type; a zip
            // refused before is not unpacked again (unpackReports remembers).
            if (automatic && !row.type.empty())
                outcome.text = std::string(kZipPreviewText) + "\r\n\r\n" + row.note;
            else outcome.text = unpack(context, list, index, automatic);
        } else {
            outcome.text = previewText(head);
            recordKind(context, row, "", "");
        }
    });
    return outcome;
}

stdfs::path writeClaimFileUnwrapped(const stdfs::path& claimFile) {
    const std::optional<std::string> read = fs::readFile(claimFile);
    if (!read) throw NumberedError(53, "File not found: " + claimFile.string());
    std::string text = *read;
    if (text.size() >= 106) {
        const char terminator = text[105];
        if (text.find(std::string(1, terminator) + kCrLf) != std::string::npos) text = common::withoutCrLf(text);
        text = oneSegmentPerLine(text, terminator);
    }
    text += kCrLf;
    const stdfs::path copy = claimFile.string() + "_unwrapped.txt";
    if (!fs::writeFile(copy, text)) throw NumberedError(75, "Path/File access error: " + copy.string());
    return copy;
}

void OpenReports(const MailboxContext& context, MailboxList& list) {
    common::ErrorGuard guard(context.prompter, "mnuOpenReport_Click");
    const std::size_t count = list.rows.size();
    for (std::size_t i = 0; i < count && i < list.rows.size(); ++i) {
        if (!list.isSelected(i)) continue;
        const std::string path = list.rows[i].file;
        if (!isFile(path)) {
            context.prompter.messageBox("The file you selected \r\n" + path +
                                            "\r\n could not be located on your computer. This can occur if you "
                                            "have deleted the file this record refers to.",
                                        "File not found", dlg::Buttons::OKOnly, dlg::Icon::None);
            continue;
        }
        bool shown = false;
        guard.step(10, [&] {
            std::string text = fs::readFile(path).value_or("");
            if (text.size() < 4) return;
            if (text.starts_with("ISA")) {
                if (text.find("AK1") != std::string::npos) {
                    if (text.find("AK3") != std::string::npos) {
                        context.handOvers.showAckDetail(path);
                    } else {
                        const AckTranslationContext ackContext{context.dataFolder(), context.prompter, context.today};
                        const std::optional<AckPreview> preview = PreviewANSI997Handler(path, ackContext);
                        if (!preview) return;
                        context.handOvers.openInNotepad(preview->translationFile.string());
                    }
                } else {
                    text = common::withoutCrLf(text);
                    if (text.size() > 107) {
                        text = oneSegmentPerLine(text, text[105]) + kCrLf;
                        const std::string unwrapped = path + "_unwrapped.txt";
                        if (!fs::writeFile(unwrapped, text))
                            throw NumberedError(75, "Path/File access error: " + unwrapped);
                        context.handOvers.openInNotepad(unwrapped);
                    } else {
                        // A short X12 file opens as it is, like any other text.
                        context.handOvers.openInNotepad(path);
                    }
                }
            } else {
                context.handOvers.openInNotepad(path);
            }
            shown = true;
        });
        if (guard.aborted()) return;
        if (shown) MarkRead(context, list);
    }
}

void ViewClaimFiles(const MailboxContext& context, MailboxList& list) {
    const stdfs::path claimFiles = context.dataFolder() / "ClaimFiles";
    // After the set-up no failure is reported: a step that fails is passed over.
    auto show = [&](const std::string& file) {
        try {
            const stdfs::path copy = writeClaimFileUnwrapped(file);
            context.handOvers.openInNotepad(copy.string());
            context.shared.TempFileList.push_back(copy.string());
        } catch (const std::exception&) {
        }
    };
    auto choose = [&](const std::string& proposed) {
        return context.chooser.openFile({"", kTextFilter, "", proposed});
    };
    const std::size_t count = list.rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!list.isSelected(i)) continue;
        // An acknowledgment names its batch itself (one viewed before its
        // batch was kept has it in its text).
        if (list.rows[i].batch.empty() && isFile(list.rows[i].file)) {
            try {
                if (const std::string named = batchOfAckReport(list.rows[i].file); !named.empty())
                    recordBatch(context, list.rows[i], named);
            } catch (const std::exception&) {
            }
        }
        const std::string batch = list.rows[i].batch;
        if (!batch.empty()) {
            // Only a batch of digits names a file in ClaimFiles.
            const std::optional<stdfs::path> kept = claimFileOfBatch(context.dataFolder(), batch);
            const std::string expected = kept ? kept->string() : (claimFiles / (batch + ".txt")).string();
            if (kept && isFile(kept->string())) {
                // An acknowledgment from or to another submitter answers
                // another office's batch of the same number: said first.
                const std::optional<std::string> other =
                    anotherSubmittersBatchOfReport(list.rows[i].file, batch, *kept);
                if (!other || context.prompter.messageBox(*other + kOpenAnotherSubmittersBatch + batch + ".txt anyway?",
                                                          kAnotherSubmittersBatchTitle, dlg::Buttons::YesNo,
                                                          dlg::Icon::None) == dlg::UserReply::Yes)
                    show(kept->string());
                continue;
            }
            context.prompter.messageBox("The following claim file: \r\n\"" + expected +
                                            "\"\r\n does not exist in the expected location on this computer. This "
                                            "can occur if you sent the file from another computer, or have deleted "
                                            "it since it was created.",
                                        "File Not Found!", dlg::Buttons::OKOnly, dlg::Icon::None);
            const std::optional<std::string> chosen = choose(expected);
            if (!chosen) return;
            show(*chosen);
        } else {
            if (context.prompter.messageBox(
                    "The report you have selected does not have a claim batch number associated with it. If this "
                    "report is an ANSI 997 report, you may obtain the batch number automatically by simply viewing "
                    "the report. If this report is NOT a 997 report, then you may browse for the claim file if you "
                    "know the batch number. Would you like to locate the file yourself?",
                    "Batch Number Unknown!", dlg::Buttons::YesNo, dlg::Icon::None) != dlg::UserReply::Yes)
                return;
            const std::optional<std::string> chosen = choose((claimFiles / "01.txt").string());
            if (!chosen) return;
            show(*chosen);
        }
    }
}

void AddNote(const MailboxContext& context, MailboxList& list) {
    const std::size_t index = list.firstSelected();
    if (index == list.rows.size()) return;
    MailboxRow& row = list.rows[index];
    // Cancel gives the empty note, which clears it.
    const std::string note = context.prompter
                                 .inputBox("Please enter the note you would like to attach to this report",
                                           "Quick Note", row.note)
                                 .value_or("");
    common::ErrorGuard guard(context.prompter, "mnuAddNote_Click");
    guard.step(40, [&] {
        updateRow(context, "UPDATE RPTS SET NOTE = ? WHERE FILE = ?", {note, row.file});
        row.note = note;
    });
}

void MarkRead(const MailboxContext& context, MailboxList& list) {
    const std::string today = common::FormatDate(context.today, "mm/dd/yyyy");
    common::ErrorGuard guard(context.prompter, "mnuMark_Click");
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        MailboxRow& row = list.rows[i];
        if (!list.isSelected(i) || !row.viewed.empty()) continue;
        row.viewed = today;
        guard.step(30, [&] { updateRow(context, "UPDATE RPTS SET VIEWED = ? WHERE FILE = ?", {today, row.file}); });
        if (guard.aborted()) return;
    }
}

void MoveReports(const MailboxContext& context, const MailboxList& list, const std::string& folderKey) {
    common::ErrorGuard guard(context.prompter, "tvwCategories_DragDrop");
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (!list.isSelected(i)) continue;
        guard.step(20, [&] {
            updateRow(context, "UPDATE RPTS SET CATEGORY = ? WHERE FILE = ?", {folderKey, list.rows[i].file});
        });
        if (guard.aborted()) return;
    }
}

void DeleteReports(const MailboxContext& context, const MailboxList& list) {
    MoveReports(context, list, std::string(kDeletedKey));
}

void EmptyRecycleBin(const MailboxContext& context) {
    common::ErrorGuard guard(context.prompter, "mnuEmptyRecycle_Click");
    db::Database db(context.dataFolder());
    std::vector<std::string> files;
    guard.step(10, [&] {
        files.clear();
        db::Rows rows = db.query("SELECT FILE FROM RPTS WHERE CATEGORY = ?", {std::string(kDeletedKey)});
        while (rows.next())
            if (!rows.isNull(0)) files.push_back(rows.text(0));
    });
    std::set<stdfs::path> folders;
    for (const std::string& file : files) {
        guard.step(20, [&] {
            std::string error;
            if (isFile(file) && !fs::removeFile(file, &error))
                throw NumberedError(75, "Path/File access error: " + file);
            folders.insert(stdfs::path(file).parent_path());
        });
        if (guard.aborted()) return;
    }
    // The removals are on the disk before the rows go: a power cut never
    // brings back a file whose row is gone.
    for (const stdfs::path& folder : folders) {
        guard.step(30, [&] {
            if (const int e = fs::syncFolder(folder))
                throw NumberedError(75, "Path/File access error: " + folder.string() + ": " + std::strerror(e));
        });
        if (guard.aborted()) return;
    }
    guard.step(40, [&] { db.exec("DELETE FROM RPTS WHERE CATEGORY = ?", {std::string(kDeletedKey)}); });
}

std::vector<MailCarrier> mailCarriers(const stdfs::path& dataFolder) {
    std::vector<MailCarrier> carriers;
    db::Database db(dataFolder);
    if (!db.tableExists("CARRIER")) return {};
    db::Rows rows = db.query("SELECT CAR_ABBR, CAR_NAME FROM CARRIER WHERE CAR_ABBR <> ?", {std::string("ZZ")});
    while (rows.next()) carriers.push_back({rows.text(0), rows.text(1)});
    return carriers;
}

std::string mailCarrierList(const std::vector<MailCarrier>& carriers) {
    if (carriers.size() == 1) return carriers.front().abbr;
    std::string list;
    for (const MailCarrier& c : carriers) list += ", " + c.abbr;
    return list;
}

namespace {

bool isMailCarrier(std::string_view key, std::string_view carrierList) {
    return key.size() == 2 && carrierList.find(key) != std::string_view::npos;
}

}  // namespace

ToolbarAction toolbarButtonAction(std::string_view key, std::string_view carrierList) {
    if (key == "mnuAddReport") return {MailboxCommand::AddReport, ""};
    if (key == "mnuGetMail") return {MailboxCommand::GetMail, ""};
    if (key == "View") return {MailboxCommand::OpenReport, ""};
    if (key == "Mark") return {MailboxCommand::Mark, ""};
    if (key == "Delete") return {MailboxCommand::Delete, ""};
    if (key == "ViewClaimFile") return {MailboxCommand::ViewClaimFile, ""};
    if (key == "Properties") return {MailboxCommand::Properties, ""};
    if (isMailCarrier(key, carrierList)) return {MailboxCommand::GetMail, std::string(key)};
    return {};
}

ToolbarAction toolbarMenuAction(std::string_view key, std::string_view carrierList) {
    if (isMailCarrier(key, carrierList)) return {MailboxCommand::GetMail, std::string(key)};
    if (key == "AddCat") return {MailboxCommand::NewFolder, ""};
    if (key == "DelCat") return {MailboxCommand::DeleteFolder, ""};
    if (key == "EmptyRecycle") return {MailboxCommand::EmptyRecycle, ""};
    return {};
}

}  // namespace qm::responses
