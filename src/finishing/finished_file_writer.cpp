#include "finishing/finished_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/routines.h"
#include "common/vbformat.h"
#include "finishing/carrier_output_settings.h"
#include "finishing/file_names.h"
#include "finishing/finished_text.h"
#include "finishing/run_history.h"
#include "batch/finished_claims.h"
#include "finishing/work_table.h"
#include "finishing/x12_values.h"
#include "intake/finished_carriers.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/ascii.h"
#include "platform/dbf/written_files.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/zip/zip.h"

namespace qm::finishing {
namespace {

namespace stdfs = std::filesystem;

constexpr int kFileAccessError = 75;  // "Path/File access error"
constexpr int kUnsendableValue = 5;    // "Invalid procedure call or argument"
// The extension of the name a claim file goes on under when a carrier's
// saved edits took its working copy's name.
constexpr const char* kApartWorkingCopyExtension = ".wrk";

void check(bool ok, const std::string& error) {
    if (!ok) throw NumberedError(kFileAccessError, error);
}

void removeIfThere(const stdfs::path& path) {
    if (!fs::exists(path)) return;
    std::string error;
    check(fs::removeFile(path, &error), error);
}

// Writes a file private to the workstations of its folder (its owner, and
// the folder's group when the folder is shared with one), replacing one of
// that name (in any letter case); a symbolic link there is not followed.
void writeOwnerOnly(const stdfs::path& path, std::string_view text) {
    const stdfs::path target = fs::resolveCaseBlind(path);
    const auto failed = [&](int err) {
        throw NumberedError(kFileAccessError, "Cannot write \"" + target.string() + "\": " + std::strerror(err));
    };
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) failed(errno);
    if (const int err = fs::givePrivateAccess(fd, target.parent_path())) {
        ::close(fd);
        failed(err);
    }
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            failed(err);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) failed(errno);
}

std::string filePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same file, the last name compared without regard to case.
bool sameFile(const stdfs::path& a, const std::string& b) {
    if (b.empty()) return false;
    std::error_code ec;
    const stdfs::path x = stdfs::weakly_canonical(a, ec);
    const stdfs::path y = stdfs::weakly_canonical(stdfs::path(b), ec);
    if (x.parent_path() != y.parent_path()) return false;
    return ascii::equalsCaseBlind(x.filename().string(), y.filename().string());
}

char firstChar(const std::string& text) { return text.empty() ? '\0' : text.front(); }

std::string codeText(const std::optional<std::int64_t>& code) {
    return code ? std::to_string(*code) : std::string("none");
}

const char* const kNameRule =
    "A name is either a file name, kept in the carrier folder, or a full path to a folder inside the carrier "
    "folder or the data folder.";

class Writer {
public:
    Writer(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& item, double total,
           std::optional<WorkTable>& work)
        : ports_(ports),
          guard_(guard),
          item_(item),
          shared_(ports.shared),
          total_(total),
          folder_(common::EndingSlash(ports.shared.CurrentCarrierPath)),
          data_(common::EndingSlash(ports.shared.DataFolder)),
          abbr_(ports.shared.CurrentCarrierAbbr),
          send_(folder_ + std::string(kSendFileName)),
          work_(work) {}

    WrittenFile run() {
        writeText();
        if (stopped_) return out_;
        if (!guard_.aborted()) nameAndCopy();
        if (!guard_.aborted()) outputName();
        if (!guard_.aborted()) zipArchive();
        if (!guard_.aborted()) stampHistoryAndOutbox();
        return out_;
    }

private:
    void label(std::string_view text) { ports_.progress.setCurrentAction(text); }

    void message(std::string_view title, const std::string& text, dlg::Icon icon = dlg::Icon::Exclamation) {
        ports_.prompter.messageBox(text, std::string(title), dlg::Buttons::OKOnly, icon);
    }

    // Writing the finished text: steps 1 to 7.
    void writeText() {
        guard_.step(100, [&] { label(kGettingFileNameAction); });
        guard_.step(101, [&] {
            settings_ = ReadCarrierOutputSettings(data_, abbr_);
            out_.carrierTableRebuilt = settings_.tableRebuilt;
        });
        guard_.step(102, [&] { label(kCreatingFileAction); });
        guard_.step(103, [&] { item_.setStatus(kCreatingFileStatus); });
        if (guard_.aborted()) return;

        const Separators claim{firstChar(shared_.ElementSeparator), firstChar(shared_.SubElementSeparator),
                               firstChar(shared_.SegmentTerminator)};
        const SeparatorSwap swap(claim, settings_.separators);
        if (!swap.usable())
            guard_.step(104, [&] {
                message(kSeparatorsRefusedTitle,
                        "The separators set for carrier " + abbr_ + " (character codes " +
                            codeText(settings_.separators.element) + ", " +
                            codeText(settings_.separators.subElement) + " and " +
                            codeText(settings_.separators.terminator) +
                            ") are not all different, or one of them is a letter, a digit or a blank: a claim "
                            "file written with them could not be read.\r\nThe claim file is written with the "
                            "separators of the claims instead.");
            });

        std::string& text = text_;
        const bool whole = guard_.step(105, [&] {
            if (!work_) work_.emplace(folder_, abbr_);
            const std::vector<WorkRow*> rows = work_->inLoopOrder();
            // The label reads the same for every segment; it is set once.
            if (!rows.empty()) label(kSwappingAction);
            text.clear();
            std::size_t size = 0;
            for (const WorkRow* row : rows) size += row->text.size() + 2;
            text.reserve(size);
            // Every value is folded to the X12 character set on its way out;
            // one that cannot go stops the file here, before anything is
            // written, naming the element and the claim it belongs to.
            std::string folded;
            std::optional<ValueRules> rules;
            for (const WorkRow* row : rows) {
                std::string_view segment = row->text;
                // The interchange header goes through the gate whatever it
                // holds: each of its elements is its width.
                const bool header = segment.substr(0, 3) == "ISA" &&
                                    (segment.size() == 3 || segment[3] == claim.element);
                if (header || !IsPlainSegment(segment, claim)) {
                    if (!rules) rules = valueRules(swap.result());
                    folded.clear();
                    if (auto refusal = AppendFoldedSegment(segment, claim, folded, *rules)) {
                        common::NoteCarrier(shared_.CarriersRefused, abbr_);
                        throw NumberedError(kUnsendableValue, *refusal + claimOf(*row, rows, claim, rules->encoding));
                    }
                    segment = folded;
                }
                swap.applyInto(segment, text);
                text.append("\r\n");
            }
        });
        // Ignore leaves the whole file out: nothing half-built is written.
        if (guard_.aborted() || !whole) {
            stopped_ = true;
            text.clear();
            return;
        }
        // The segments one per line, then the carrier's line layout; SEND
        // is written once, with the finished text (the finished file gets
        // it under its name below). The claim file's working copy keeps the
        // claims of its other carriers. The line layout has no error box of
        // its own: a failure here reaches the caller.
        text = LayOutFinishedText(std::move(text), settings_.layout);
        guard_.step(106, [&] {
            removeIfThere(send_);
            writeOwnerOnly(send_, text);
        });
        guard_.step(107, [&] { label(kRemovingCrlfAction); });
    }

    // The gate's knowledge of the file: the separators the finished file
    // has, and the most characters each element holds by the carrier's
    // matrix (the largest where rows of several loops name one element).
    ValueRules valueRules(const Separators& finished) {
        ValueRules rules;
        rules.separators = {finished.element, finished.subElement, finished.terminator};
        rules.encoding = common::textEncodingFromName(shared_.ClaimFileEncoding);
        try {
            const std::string table = abbr_ + (shared_.ClaimType == "UB92" ? "UBMTRX" : "MATRIX");
            db::Database carrier{stdfs::path(folder_)};
            if (!carrier.tableExists(table)) return rules;
            const db::RowSet rows = carrier.queryAll("SELECT ELEMENT_ID, SIZE FROM \"" + table + "\"");
            for (std::size_t i = 0; i < rows.rows.size(); ++i) {
                std::string id = db::valueText(rows.at(i, "ELEMENT_ID"));
                while (!id.empty() && id.back() == ' ') id.pop_back();
                while (!id.empty() && id.front() == ' ') id.erase(0, 1);
                for (char& c : id)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                const db::Value& v = rows.at(i, "SIZE");
                long long size = 0;
                if (const auto* whole = std::get_if<std::int64_t>(&v)) size = *whole;
                else if (const auto* real = std::get_if<double>(&v)) size = static_cast<long long>(*real);
                if (id.empty() || size <= 0) continue;
                std::size_t& kept = rules.maxima[id];
                kept = std::max(kept, static_cast<std::size_t>(size));
            }
        } catch (const std::exception&) {
            // A matrix that cannot be read sets no maximum: the envelope's widths still hold.
        }
        return rules;
    }

    // The claims a refused segment belongs to, for the message: their patient
    // account numbers (CLM01) and the patient's name. "" for a segment above
    // the subscribers (the submitter, the receiver, the billing provider).
    static std::string claimOf(const WorkRow& refused, const std::vector<WorkRow*>& rows, const Separators& claim,
                               common::TextEncoding encoding) {
        if (refused.sbrhl == 0) return {};
        const auto element = [&](const std::string& segment, int n) {
            std::size_t at = 0;
            for (int i = 0; i < n; ++i) {
                at = segment.find(claim.element, at);
                if (at == std::string::npos) return std::string();
                ++at;
            }
            std::size_t end = at;
            while (end < segment.size() && segment[end] != claim.element && segment[end] != claim.terminator) ++end;
            return segment.substr(at, end - at);
        };
        const auto sameLevel = [&](const WorkRow& r) {
            return r.rcvhl == refused.rcvhl && r.prvhl == refused.prvhl && r.sbrhl == refused.sbrhl &&
                   (refused.pathl == 0 || r.pathl == refused.pathl) && (refused.claim == 0 || r.claim == refused.claim);
        };
        std::string account, patient;
        int claims = 0;
        for (const WorkRow* r : rows) {
            if (!sameLevel(*r)) continue;
            const std::string id = element(r->text + claim.element, 0);
            if (id == "CLM") {
                account += (account.empty() ? "" : ", ") + element(r->text, 1);
                ++claims;
            }
            if (id == "NM1") {
                const std::string who = element(r->text, 1);
                // The patient's own name when the patient is not the subscriber.
                if (who == "QC" || (who == "IL" && patient.empty())) {
                    patient = element(r->text, 3);
                    const std::string first = element(r->text, 4);
                    if (!first.empty()) patient += ", " + first;
                }
            }
        }
        if (account.empty() && patient.empty()) return {};
        std::string text = claims > 1 ? "\r\nThe value belongs to the claims" : "\r\nThe value belongs to the claim";
        // Shown as the file reads its letters: the message is Windows-1252 text.
        if (!account.empty()) text += " " + ShownValue(account, encoding);
        if (!patient.empty()) text += " of " + ShownValue(patient, encoding);
        return text + ".";
    }

    // Steps 8 and 9: the finished name and the copy per batch.
    void nameAndCopy() {
        guard_.step(110, [&] {
            const common::DateTime today = ports_.today ? *ports_.today : common::DateTime::now();
            const std::string name = GetFileName(abbr_, folder_, "F", today);
            // The finished file is listed beside the claim file's working
            // copy before it is put in place, whole: a run that ends at any
            // moment leaves the carrier either listed with its file there
            // or not finished at all.
            // (A claim file whose working copy's name was taken by a
            // carrier's saved edits goes on under a name of its own, with no
            // file there; its finished files are listed beside that name.)
            const std::string& workingCopy = shared_.CurrentClaimFile;
            if (!workingCopy.empty() && !fs::isFolder(workingCopy) &&
                (fs::exists(workingCopy) || stdfs::path(workingCopy).extension() == kApartWorkingCopyExtension))
                intake::AddFinishedCarrier(workingCopy, {abbr_, std::to_string(shared_.BatchNumber), name});
            // The file's claims are claimed in the practice before it takes
            // its name (AltaPoint runs).
            if (batch::RunClaimsAreRecorded(shared_, ports_.settings))
                batch::RecordCarrierClaims(shared_, abbr_, shared_.BatchNumber);
            std::string error;
            check(fs::writeFile(name, text_, true, &error), error);
            out_.finishedFile = name;
        });
        guard_.step(111, [&] {
            // The same text as SEND; the folder is expected to exist.
            const stdfs::path claimFiles =
                fs::findCaseBlind(data_, kClaimFilesFolder).value_or(stdfs::path(data_) / kClaimFilesFolder);
            const stdfs::path list = claimFiles / (std::to_string(shared_.BatchNumber) + ".txt");
            writeOwnerOnly(list, text_);
            // On the disk, with its name, before the out-box row that stands for it.
            dbf::flushWithWrittenTables(fs::resolveCaseBlind(list), /*made=*/true);
        });
    }

    // The output name.
    void outputName() {
        if (!settings_.outputName || settings_.outputName->empty()) return;
        Placement place;
        guard_.step(120, [&] {
            const std::string name = OutputNameFor(*settings_.outputName, shared_.BatchNumber);
            place = PlaceCarrierFile(name, folder_, data_);
            if (place.allowed() && (sameFile(place.path, send_) || sameFile(place.path, out_.finishedFile)))
                place.refusal = "it would replace a claim file of this run";
            if (!place.allowed())
                message(kOutputNameRefusedTitle, "The output name \"" + name + "\" set for carrier " + abbr_ +
                                                     " cannot be used: " + place.refusal + ".\r\n" + kNameRule +
                                                     "\r\nThe claim file is kept as " + send_ + ".");
        });
        if (guard_.aborted() || !place.allowed() || place.path.empty()) return;
        guard_.step(121, [&] {
            removeIfThere(place.path);
            std::string error;
            check(fs::renameFile(send_, place.path, &error), error);
            out_.outputFile = place.path.string();
        });
        if (!out_.outputFile.empty()) setPath(122, out_.outputFile);
    }

    // The zip archive.
    void zipArchive() {
        if (!settings_.zipFile) return;
        if (settings_.zipFile->empty()) {
            setPath(130, out_.finishedFile);
            return;
        }
        Placement place;
        guard_.step(131, [&] {
            const std::string name = ZipNameFor(*settings_.zipFile, out_.finishedFile);
            place = PlaceCarrierFile(name, folder_, data_);
            if (place.allowed() && (sameFile(place.path, send_) || sameFile(place.path, out_.finishedFile) ||
                                    sameFile(place.path, out_.outputFile)))
                place.refusal = "it would replace a claim file of this run";
            if (!place.allowed())
                message(kZipNameRefusedTitle, "The zip archive name \"" + name + "\" set for carrier " + abbr_ +
                                                  " cannot be used: " + place.refusal + ".\r\n" + kNameRule +
                                                  "\r\nThe file will be sent uncompressed");
        });
        if (guard_.aborted()) return;
        if (!place.allowed() || place.path.empty()) {
            setPath(132, out_.finishedFile);
            return;
        }
        zip::AddResult result;
        guard_.step(133, [&] {
            removeIfThere(place.path);
            // Made owner-only before the archive is written over it.
            writeOwnerOnly(place.path, "");
            zip::AddOptions options;
            options.password = settings_.zipPassword.value_or("");
            options.mode = zip::AddMode::Replace;
            // The file as it lies now: the output-name file where it went, else SEND.
            const stdfs::path member = out_.outputFile.empty() ? stdfs::path(send_) : stdfs::path(out_.outputFile);
            result = ports_.packZip(place.path, {member}, options);
            if (!result.ok()) fs::removeFile(place.path);
        });
        if (guard_.aborted()) return;
        if (result.ok()) {
            out_.zipFile = place.path.string();
            setPath(134, out_.zipFile);
            return;
        }
        guard_.step(135, [&] {
            message(kZipErrorTitle, ZipErrorText(result.errorCount, result.errors.empty() ? "" : result.errors.back()),
                    dlg::Icon::None);
        });
        setPath(136, out_.finishedFile);
    }

    void setPath(int line, const std::string& path) {
        guard_.step(line, [&] {
            item_.setPath(path);
            out_.outboxPath = path;
        });
    }

    // The history stamps and the out-box row.
    void stampHistoryAndOutbox() {
        if (out_.outboxPath.empty()) setPath(140, out_.finishedFile);
        if (guard_.aborted()) return;
        const std::string name = filePart(out_.finishedFile);
        std::optional<RunHistory> history;
        guard_.step(141, [&] { label(kUpdatingHistoryAction); });
        // Both statements of the stamps in one pass over HIST_TMP.
        guard_.step(142, [&] {
            history.emplace(data_);
            history->stampFinishedFile(name, std::to_string(shared_.BatchNumber), settings_.carrierAbbr, folder_);
        });
        guard_.step(143, [&] { label(kUpdatingClaimFileAction); });
        // The file's claims are claimed in the practice now, where every
        // workstation looks, not only by the marks after the last carrier.
        guard_.step(144, [&] {
            if (history && batch::RunClaimsAreRecorded(shared_, ports_.settings))
                batch::RecordFinishedFileClaims(shared_, name, shared_.BatchNumber);
        });
        guard_.step(145, [&] {
            item_.setStatus(kReadyStatus);
            out_.ready = true;
        });
        // The amount is written with '.', whatever the locale says.
        guard_.step(146, [&] { item_.setAmount("$" + common::CStr(total_)); });
    }

    FinishingPorts& ports_;
    common::ErrorGuard& guard_;
    OutboxItem& item_;
    common::SharedValues& shared_;
    double total_;
    std::string folder_;
    std::string data_;
    std::string abbr_;
    std::string send_;
    std::optional<WorkTable>& work_;
    std::string text_;  // the finished text
    bool stopped_ = false;  // the text could not be built whole: no file is written
    CarrierOutputSettings settings_;
    WrittenFile out_;
};

}  // namespace

std::string ZipErrorText(int errorNumber, std::string_view errorText) {
    return "There was an error number " + std::to_string(errorNumber) + " compressing your claim file.\r\n" +
           std::string(errorText) + "\r\nThe file will be sent uncompressed";
}

WrittenFile WriteFinishedFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                              double fileChargeTotal, std::optional<WorkTable>& table) {
    return Writer(ports, guard, outboxItem, fileChargeTotal, table).run();
}

WrittenFile WriteFinishedFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                              double fileChargeTotal) {
    std::optional<WorkTable> table;
    return WriteFinishedFile(ports, guard, outboxItem, fileChargeTotal, table);
}

}  // namespace qm::finishing
