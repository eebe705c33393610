/*
 * Makes a Tovrel file from the bills of a practice in steps that a kill or a power cut may
 * interrupt. A Run takes the lock, settles the record of an interrupted run, checks the options
 * and then fills the bills' records by the layout rows. The order after that must stay: file
 * flushed, copy's name recorded, copy made, bills recorded, bills marked, marks flushed, record
 * removed. The journal on the disk thus tells the next run how far this one came, and
 * settleCutShort relies on that order.
 */
#include "fixedfile/tovrel_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/vbformat.h"
#include "eligibility/practice_lookups.h"
#include "errordialogs/trim_blanks.h"
#include "fixedfile/tovrel_file.h"
#include "fixedfile/tovrel_layout.h"
#include "fixedfile/tovrel_value.h"
#include "intake/working_copy.h"
#include "platform/apdb/connection.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"

namespace qm::fixedfile {

namespace {

constexpr const char* kNoPractice = "You must select a valid practice to continue";
constexpr const char* kNoLayout =
    "A required support file, 'TOVRELMX.dbf' was not found in your application directory. You may not continue "
    "without this file.";
constexpr const char* kCopyBoth =
    "If you want to copy the data files over first, you must specify both a copy FROM and a copy TO location.";
constexpr const char* kCopyFromEmpty = "The data file copy FROM location does not appear to contain the data files we need!";

std::string trimmed(std::string_view text) { return std::string(errordialogs::trimBlanks(text)); }

// A written record line, closed on every way out of the run.
class OutputFile {
public:
    ~OutputFile() { close(); }
    void open(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) throw NumberedError(75, "Path/File access error: " + path.string() + ": " + std::strerror(errno));
        // Patient data: owner only, also for a file that was there; in a
        // folder shared with a group, the group's workstations open it too.
        fs::givePrivateAccess(fd_, path.parent_path());
        path_ = path;
    }
    void writeLine(const std::string& record) {
        const std::string line = record + "\r\n";
        // write may take only part of the line: if 60 of 100 bytes went, the next turn starts at
        // byte 60. A call broken by a signal is repeated, and a result of 0 counts as a failure so
        // that the loop cannot spin.
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw NumberedError(61, "Disk full or write failed: " + path_.string());
            done += static_cast<std::size_t>(n);
        }
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Flushes the written records to the disk and closes the file: nothing
    // counts on the file before its bytes are there.
    void finish() {
        if (fd_ < 0) return;
        const int fd = fd_;
        // Given up before anything can throw, so that the destructor does not close the same
        // descriptor a second time.
        fd_ = -1;
        const bool synced = ::fsync(fd) == 0;
        // Kept now because close may set errno itself; the message uses it when the flush failed,
        // and close's own error otherwise.
        const int err = errno;
        if (::close(fd) != 0 || !synced)
            throw NumberedError(61, "Disk full or write failed: " + path_.string() + ": " +
                                        std::strerror(synced ? errno : err));
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// pos counts from 1. With pos 5 and size 3, "ABCDE" puts "ABC" at offsets 4 to 6, while "AB" fills
// 4 and 5 and leaves the next character as it was. As many characters go out as come in, so the
// record keeps its length; a field that starts beyond the end is left out.
void place(std::string& record, const TovrelLayoutRow& row, const std::string& value) {
    const std::size_t start = static_cast<std::size_t>(row.pos - 1);
    if (start >= record.size()) return;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(row.size), value.size());
    count = std::min(count, record.size() - start);
    record.replace(start, count, value, 0, count);
}

}  // namespace

PracticeDataOpener AltaPointPracticeData(const std::string& tableType) {
    // The data object and its connection live and end together. The base is built first, from *c,
    // and keeps a reference to the connection; moving the unique_ptr afterwards hands over
    // ownership but leaves the connection where it is, so the reference holds.
    struct Owned : ApTovrelPracticeData {
        Owned(std::unique_ptr<apdb::Connection> c, const std::filesystem::path& folder, const std::string& prefix)
            : ApTovrelPracticeData(*c, folder, prefix), connection(std::move(c)) {}
        std::unique_ptr<apdb::Connection> connection;
    };
    // The table type is captured by value, so the opener may outlive the string it was made from.
    // Each call opens a connection of its own.
    return [tableType](const std::filesystem::path& folder, const std::string& prefix) {
        apdb::ConnectionSettings settings;
        settings.tableType = tableType;
        settings.dataFolder = folder.string();
        auto connection = apdb::openConnection(settings);
        return std::unique_ptr<TovrelPracticeData>(new Owned(std::move(connection), folder, prefix));
    };
}

std::string TovrelGenerator::PrefixOf(std::string_view practiceEntry) {
    return eligibility::PracticeLookups::PrefixOf(practiceEntry);
}

TovrelGenerator::TovrelGenerator(common::SharedValues& shared, dlg::Prompter& prompter,
                                 MissingFieldPort& missingField, TovrelProgressPort& progress,
                                 PracticeDataOpener openData)
    : shared_(shared), prompter_(prompter), missingField_(missingField), progress_(progress),
      openData_(std::move(openData)) {}

// One click of Next.
class TovrelGenerator::Run {
public:
    Run(TovrelGenerator& g, const TovrelRunOptions& o) : g_(g), o_(o) {}

    // Closing the descriptor gives up the lock, so it is held until the Run ends, through its
    // questions and marks.
    ~Run() {
        if (lockFd_ >= 0) ::close(lockFd_);
    }

    // The order counts: the record of an earlier run may be read and settled only under the lock,
    // and a new record may be written only once the old one is gone. A refusal on the way shows a
    // message and returns the result as it was built.
    TovrelResult go() {
        if (!lockRuns() || !settleCutShort()) return result_;
        if (!checks()) return result_;
        progressView();
        return write();
    }

private:
    void tell(const std::string& text) {
        g_.prompter_.messageBox(text, std::string(intake::kApplicationTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
    }

    std::filesystem::path dataFolder() const { return std::filesystem::path(common::EndingSlash(g_.shared_.DataFolder)); }

    // One Tovrel run at a time in the data folder (every workstation of it):
    // the file's name and the record of the run are its own. A lock that
    // cannot be taken stops the run.
    bool lockRuns() {
        const std::filesystem::path lock = dataFolder() / "TovrelRun.lck";
        lockFd_ = fs::openFolderSharedFile(lock);
        if (lockFd_ < 0) {
            tell("The Tovrel lock file " + lock.string() + " cannot be opened: " + std::strerror(errno) +
                 ".\r\nNo Tovrel file was made.");
            return false;
        }
        // A short wait gives a run that is just ending elsewhere time to finish. A failure of the
        // lock itself leaves the switch for the message below it.
        switch (fs::lockFileWithin(lockFd_, std::chrono::seconds(2), std::chrono::milliseconds(50))) {
        case fs::FileLockWait::Taken: return true;
        case fs::FileLockWait::HeldElsewhere:
            tell("Another workstation (or another window) is making a Tovrel file from this data folder. Try again "
                 "when it has finished.\r\nNo Tovrel file was made.");
            return false;
        case fs::FileLockWait::Failed: break;
        }
        tell("The Tovrel lock file " + lock.string() + " cannot be locked: " + std::strerror(errno) +
             ".\r\nNo Tovrel file was made.");
        return false;
    }

    // Two bills 100 and 101 give "100, 101"; an empty list gives "none".
    static std::string billList(const std::vector<std::string>& bills) {
        std::string list;
        for (const std::string& b : bills) list += (list.empty() ? "" : ", ") + b;
        return list.empty() ? std::string("none") : list;
    }

    // A run cut short (a kill, a power cut) left its record: it is named now,
    // with its file and the bills it marked, before anything else is done.
    bool settleCutShort() {
        const std::filesystem::path data = dataFolder();
        std::optional<TovrelRunJournal> journal;
        try {
            journal = ReadTovrelJournal(data);
        } catch (const std::exception& e) {
            tell(std::string(e.what()) + "\r\nNo Tovrel file was made.");
            return false;
        }
        // True lets the click go on to the new run; that is also the answer once an earlier run
        // has been settled.
        if (!journal) return true;
        const TovrelRunJournal& j = *journal;
        std::string error;
        if (!j.marking) {
            // Cut short before its file and copy were on the disk: no bill was
            // marked, and the unfinished file is never to be transmitted.
            // The counted copy goes before the file: the copy is never left
            // without the file it is named after.
            std::string removed;
            // Both paths are worked out before the first removal: without a recorded name the copy
            // is found by reading the file, which must still be there. An empty path means that
            // there is no copy to remove.
            for (const std::filesystem::path& f : {CountedCopyOfCutRun(j), j.file})
                if (!f.empty() && fs::exists(f)) {
                    if (!fs::removeFile(f, &error)) {
                        tell("An earlier Tovrel run was cut short before its file was finished; its unfinished file " +
                             f.string() + " cannot be removed: " + error +
                             "\r\nRemove it (it is not to be transmitted) and try again.");
                        return false;
                    }
                    removed += "\r\n" + f.string();
                }
            // The record goes last, so a removal that fails or is cut off is tried again at the
            // next run.
            if (!RemoveTovrelJournal(data, &error)) return (tell(journalError(error)), false);
            tell("An earlier Tovrel run was cut short before its file was finished. None of its bills was marked; "
                 "they are offered again." +
                 (removed.empty() ? std::string() : "\r\nIts unfinished file was removed:" + removed));
            return true;
        }
        // Its file and counted copy are on the disk; some of its bills may be marked.
        std::vector<std::string> marked, unmarked;
        std::unique_ptr<TovrelPracticeData> practice;
        try {
            // The practice named in the record is opened, not the one chosen now. Which marks were
            // made is asked of the data, since the record lists the bills but not how far the
            // marking came.
            practice = g_.openData_(j.practiceFolder, j.prefix);
            for (const std::string& bill : j.bills) (practice->invoiceMarked(bill) ? marked : unmarked).push_back(bill);
        } catch (const std::exception& e) {
            tell("An earlier Tovrel run was cut short while it marked its bills, and the practice at " +
                 j.practiceFolder.string() + " cannot be read now: " + common::errorDescription(e) +
                 "\r\nNo Tovrel file was made. Try again when the practice can be read.");
            return false;
        }
        const dlg::UserReply reply = g_.prompter_.messageBox(
            "An earlier Tovrel run was cut short while it marked its bills in the practice. Its file\r\n" +
                j.file.string() + "\r\nwhich has " + std::to_string(j.records) + " records (its counted copy " +
                j.copy.filename().string() + "), is complete and was not transmitted by Quillmark.\r\n\r\n"
                "Bills marked: " + billList(marked) + "\r\nBills not marked yet: " + billList(unmarked) +
                "\r\n\r\nYes marks the rest: the file is ready to be transmitted.\r\n"
                "No takes the marks back: the file and its copy are removed, and the bills are offered again.",
            std::string(intake::kApplicationTitle), dlg::Buttons::YesNo, dlg::Icon::Question, 2);
        try {
            if (reply == dlg::UserReply::Yes) {
                // Only bills found without a mark are marked, so a date set before the cut stays
                // as it is.
                for (const std::string& bill : unmarked) practice->markInvoice(bill);
            } else {
                // Any reply other than Yes comes here and counts as No.
                for (const std::string& bill : marked) practice->unmarkInvoice(bill);
            }
            // The marks must be on the disk before the record that lists their bills is removed.
            // After a failure the record stays, and with it the question.
            dbf::flushWrittenTables();
        } catch (const std::exception& e) {
            tell("The marks of the earlier Tovrel run could not be " +
                 std::string(reply == dlg::UserReply::Yes ? "made" : "taken back") + ": " +
                 common::errorDescription(e) + "\r\nThe next Next asks again. No Tovrel file was made.");
            return false;
        }
        // The files go only after the marks are taken back and flushed, so that no bill stays
        // marked for a file that is gone.
        if (reply != dlg::UserReply::Yes)
            for (const std::filesystem::path& f : {j.copy, j.file})
                if (fs::exists(f) && !fs::removeFile(f, &error)) {
                    tell("The marks of the earlier Tovrel run were taken back, but " + f.string() +
                         " cannot be removed: " + error + "\r\nRemove it: it is not to be transmitted.");
                    break;
                }
        if (!RemoveTovrelJournal(data, &error)) return (tell(journalError(error)), false);
        if (reply == dlg::UserReply::Yes)
            tell("Your Tovrel file:\r\n" + j.file.string() + "\r\nwhich has " + std::to_string(j.records) +
                 " records, is now ready to be transmitted.");
        return true;
    }

    static std::string journalError(const std::string& error) {
        return "The record of the earlier Tovrel run cannot be removed: " + error + "\r\nNo Tovrel file was made.";
    }

    // Everything that can refuse the run, before anything is written.
    bool checks() {
        common::SharedValues& s = g_.shared_;
        s.APPracticePrefix = PrefixOf(o_.practiceEntry);
        prefix_ = s.APPracticePrefix;
        // The prefix is put into SQL text and file names as it stands, so it is tested before
        // anything uses it. The comma expression shows the message and then gives false, here and
        // below.
        if (prefix_.empty() || !common::IsUsableTablePrefix(prefix_)) return (tell(kNoPractice), false);
        const std::filesystem::path dataFolder = common::EndingSlash(s.DataFolder);
        if (!fs::findCaseBlind(dataFolder, "TOVRELMX.dbf")) return (tell(kNoLayout), false);
        if (apdb::versionOf(s.APTableType) != apdb::Version::AltaPoint5)
            return (tell(NotAvailableText(s.APTableType)), false);
        folder_ = common::EndingSlash(s.APDataFolder);
        if (o_.copyData) {
            if (o_.copyFrom.empty() || o_.copyTo.empty()) return (tell(kCopyBoth), false);
            // The bill table stands for the whole set here; the other tables the run needs are
            // looked for after the copy, below.
            if (!fs::findCaseBlind(common::EndingSlash(o_.copyFrom), prefix_ + "11.dbf"))
                return (tell(kCopyFromEmpty), false);
        }
        try {
            // The layout and the ranges are worked out before any data file is copied, so an error
            // in them is told with the target folder untouched.
            dataDb_.emplace(dataFolder);
            layout_ = LoadTovrelLayout(*dataDb_);
            selection_ = BuildBillSelection(prefix_, o_.ranges);
        } catch (const std::exception& e) {
            return (tell(e.what()), false);
        }
        const std::filesystem::path outFolder = dataFolder / "Tovrel";
        // Only tests that a name is left; write() looks again and takes the name then. A Tovrel
        // folder not made yet passes, since no name in it is taken.
        if (!FreeTovrelName(outFolder, o_.today)) {
            tell("Every name for today's Tovrel file is taken (Tovrel" + common::FormatDate(o_.today, "yymmdd") +
                 ".txt and the numbers 1 to 1000) in " + outFolder.string() +
                 ". Please move older files away and try again.");
            return false;
        }
        if (o_.copyData) {
            std::string error;
            if (!CopyPracticeFiles(common::EndingSlash(o_.copyFrom), common::EndingSlash(o_.copyTo), prefix_,
                                   &error)) {
                tell("The data files could not be copied from " + o_.copyFrom + " to " + o_.copyTo + ": " + error +
                     "\r\nNo Tovrel file was made.");
                return false;
            }
            // From here the run reads the copied files, and its marks go into them, not into the
            // folder they came from.
            folder_ = common::EndingSlash(o_.copyTo);
        }
        for (const char* table : {"01", "02", "04", "11", "12", "16"})
            if (!fs::findCaseBlind(folder_, prefix_ + table + ".dbf")) return (tell(kNoPractice), false);
        return true;
    }

    void progressView() {
        g_.progress_.showProgressPage();
        g_.prompter_.processEvents();
    }

    TovrelResult write() {
        common::ErrorGuard guard(g_.prompter_, "cmdNext_Click");
        std::unique_ptr<TovrelPracticeData> data;
        std::vector<PracticeRow> bills;
        std::string failure;
        // Keeps the error's text for the final message; the steps throw the error on afterwards,
        // so that the guard sees it too.
        const auto failed = [&](const std::exception& e) { failure = common::errorDescription(e); };
        guard.step(30, [&] {
            try {
                data = g_.openData_(folder_, prefix_);
                bills = data->bills(selection_);
            } catch (const std::exception& e) { failed(e); throw; }
        });
        // data is tested besides the abort flag, because the lines below use it.
        if (guard.aborted() || !data) return fail(failure);
        if (bills.empty()) {
            tell("No bill that has not been marked yet falls within the chosen ranges.\r\nNo Tovrel file was made.");
            result_.outcome = TovrelOutcome::NoBills;
            return result_;
        }
        g_.progress_.setBarValue(0);
        g_.progress_.setBarMax(static_cast<std::int64_t>(bills.size()));

        guard.step(50, [&] {
            try {
                const std::filesystem::path outFolder = common::EndingSlash(g_.shared_.DataFolder) + "Tovrel";
                if (!fs::isFolder(outFolder) && !fs::makeFolders(outFolder))
                    throw NumberedError(76, "Path not found: " + outFolder.string());
                // The name is taken under the run lock, so no other run from this data folder can
                // pick the same one before the file is opened.
                const auto name = FreeTovrelName(outFolder, o_.today);
                if (!name) throw NumberedError(58, "File already exists: every Tovrel name of today is taken.");
                result_.file = *name;
                // The run is on record before its file is made.
                journal_.file = *name;
                journal_.practiceFolder = folder_;
                journal_.prefix = prefix_;
                std::string error;
                // A cut between the record and the open leaves a record whose file is not there;
                // settling it then finds nothing to remove but the record.
                if (!WriteTovrelJournal(dataFolder(), journal_, &error))
                    throw NumberedError(75, "Path/File access error: " + TovrelJournalPath(dataFolder()).string() +
                                                ": " + error);
                out_.open(*name);
            } catch (const std::exception& e) { failed(e); throw; }
        });
        if (guard.aborted() || result_.file.empty()) return fail(failure);
        result_.records = 0;

        const PracticeRow* practice = data->practice();
        std::int64_t done = 0;
        // Points into bills, which must stay unchanged until the marks are made.
        std::vector<const PracticeRow*> toMark;
        for (const PracticeRow& bill : bills) {
            Answer answer = Answer::Written;
            guard.step(60, [&] {
                try { answer = oneBill(*data, practice, bill); } catch (const std::exception& e) { failed(e); throw; }
            });
            if (guard.aborted()) return fail(failure);
            // Stop ends the loop but not the run: the records written so far are still flushed and
            // copied, and the bills gathered so far are marked. The bill at which Stop was chosen
            // is in neither.
            if (answer == Answer::Stopped) break;
            // Marked only once the file and its copy are on the disk.
            if (o_.markBills && answer != Answer::Excluded) toMark.push_back(&bill);
            if (done < static_cast<std::int64_t>(bills.size())) g_.progress_.setBarValue(++done);
        }

        std::string error;
        try {
            out_.finish();
        } catch (const std::exception& e) {
            return fail(common::errorDescription(e));
        }
        // The copy's name is on record before the copy is begun: a run that
        // fails or is cut short from here takes its copy away with its file,
        // never leaving a counted file whose bills are not marked.
        journal_.copy = CountedCopyPath(result_.file, result_.records);
        journal_.records = result_.records;
        if (!WriteTovrelJournal(dataFolder(), journal_, &error))
            return fail("The record of the run could not be written: " + error);
        if (!MakeCountedCopy(result_.file, result_.records, &error))
            return fail("The counted copy could not be made: " + error);
        // Flushes the folder's entries, so that the names of both files are on the disk before the
        // record says that the marks may begin.
        if (const int err = fs::syncFolder(result_.file.parent_path()))
            return fail("The Tovrel folder could not be flushed: " + std::string(std::strerror(err)));
        result_.copy = journal_.copy;

        // The bills to mark are on record before the first mark.
        for (const PracticeRow* bill : toMark) journal_.bills.push_back(ApTovrelPracticeData::keyOf(bill->at("INVOICE")));
        journal_.marking = !toMark.empty();
        if (journal_.marking && !WriteTovrelJournal(dataFolder(), journal_, &error))
            return fail("The record of the run could not be written (no bill was marked): " + error);
        for (const PracticeRow* bill : toMark) {
            guard.step(70, [&] {
                try { data->mark(*bill); } catch (const std::exception& e) { failed(e); throw; }
            });
            // Some bills may be marked by now, so the record must stay; fail() would remove it.
            if (guard.aborted()) return failMarking(failure);
        }
        try {
            // The record may go only when the marks are on the disk: without it the next run could
            // not tell which bills a cut had left unmarked.
            dbf::flushWrittenTables();
        } catch (const std::exception& e) {
            return failMarking(common::errorDescription(e));
        }
        if (!RemoveTovrelJournal(dataFolder(), &error))
            return failMarking("the record of the run could not be removed: " + error);
        result_.outcome = TovrelOutcome::Done;
        tell("Your Tovrel file:\r\n" + result_.file.string() + "\r\nwhich has " + std::to_string(result_.records) +
             " records, is now ready to be transmitted.");
        return result_;
    }

    // The file and its copy are whole; the marks did not all reach the
    // practice. The record of the run stays: the next Next names it.
    TovrelResult failMarking(const std::string& failure) {
        result_.outcome = TovrelOutcome::Failed;
        tell("The Tovrel file\r\n" + result_.file.string() + "\r\nwhich has " + std::to_string(result_.records) +
             " records, was made, but its bills could not all be marked: " + failure +
             "\r\nThe next Next names the bills marked so far, and asks whether to mark the rest or to take the "
             "marks back.");
        return result_;
    }

    TovrelResult fail(const std::string& failure) {
        // Does nothing when finish() has already closed the file, since fd_ is -1 by then.
        out_.close();
        // Nothing was marked. A counted copy made (or begun) before the
        // failure is not left to be taken for a ready one: it goes first,
        // its removal on the disk, and only then the record of the run (one
        // that stays is named at the next Next, which removes the file and
        // its copy).
        std::string copyLeft;
        if (!journal_.copy.empty() && fs::exists(journal_.copy)) {
            std::string error;
            if (!fs::removeFile(journal_.copy, &error) || fs::exists(journal_.copy))
                copyLeft = journal_.copy.string() + " cannot be removed: " + error;
        }
        if (!journal_.file.empty() && copyLeft.empty()) RemoveTovrelJournal(dataFolder(), nullptr);
        result_.copy.clear();
        result_.outcome = TovrelOutcome::Failed;
        std::string text = "The Tovrel file could not be finished";
        if (!failure.empty()) text += ": " + failure;
        text += ".";
        if (!result_.file.empty())
            text += "\r\n" + result_.file.string() + "\r\nholds the " + std::to_string(result_.records) +
                    " records written before the failure; " +
                    (copyLeft.empty() ? std::string("no counted copy was made.")
                                      : "its counted copy " + copyLeft +
                                            ". It is not to be transmitted; the next Next removes it.");
        tell(text);
        return result_;
    }

    enum class Answer { Written, Excluded, Stopped };

    // Builds the bill's record on a line of blanks, walking the layout rows in order. The record
    // reaches the file only at the end, so Exclude or Stop leaves no part of it there.
    Answer oneBill(TovrelPracticeData& data, const PracticeRow* practice, const PracticeRow& bill) {
        g_.progress_.setCurrentPatient(TovrelValueText(bill, "PATIENT"));
        g_.progress_.setCurrentInvoice(TovrelValueText(bill, "INVOICE"));
        const std::vector<const PracticeRow*> lines = data.chargeLines(bill);
        if (lines.empty()) return Answer::Written;  // passed over: no line, still marked
        TovrelCurrentRows rows;
        rows.practice = practice;
        rows.bill = &bill;
        rows.patient = data.patient(bill);
        rows.provider = data.provider(bill);

        std::string record(kTovrelRecordLength, ' ');
        std::size_t line = 0;
        for (std::size_t r = 0; r < layout_.size(); ++r) {
            // Within the block each slot takes the CODE of the next charge line. line keeps the
            // count: a bill with 3 charge lines and enough slots leaves it at 3, and the rows
            // after the block then have no charge line left.
            if (layout_[r].field == kCodeBlockStart) {
                for (; r < layout_.size() && layout_[r].isCodeSlot() && line < lines.size(); ++r, ++line)
                    place(record, layout_[r], common::RemoveNANChar(TovrelValueText(*lines[line], "CODE")));
                while (layout_[r].field != kCodeBlockEnd) ++r;  // the layout check assures the 63
                continue;
            }
            const TovrelLayoutRow& row = layout_[r];
            if (!row.placesValue()) continue;
            // Before the code block this is the bill's first charge line; after it, the first one
            // whose code found no slot, or null when all were placed.
            rows.detail = line < lines.size() ? lines[line] : nullptr;
            std::string value = fieldValue(rows, row);
            const std::string clean = trimmed(value);
            // Asks for a required field that is blank, and also for field 3 of a row with a coding
            // when its text is shorter than 9: "12345678" has 8 characters and is asked for,
            // although it is not blank.
            const bool ask = (clean.empty() && row.required) || (row.coding && row.field == 3 && clean.size() < 9);
            if (ask) {
                const std::string decision = askUser(rows, row, bill);
                if (decision == "{Exclude}") return Answer::Excluded;
                if (decision == "{Stop}") return Answer::Stopped;
                // Anything but the three words in braces is the new value and goes in without a
                // second test. After Ignore the value stays as read, blanks around it included.
                if (decision != "{Ignore}") value = decision;
            }
            place(record, row, value);
        }
        // A record left wholly blank is neither written nor counted, but the bill still answers
        // Written and so is among those to mark.
        if (!trimmed(record).empty()) {
            out_.writeLine(record);
            ++result_.records;
        }
        return Answer::Written;
    }

    std::string fieldValue(const TovrelCurrentRows& rows, const TovrelLayoutRow& row) {
        // Once every charge line was written, a line's column reads as empty
        // (rather than failing on each bill that has no line left).
        if (!rows.detail && NamesChargeLine(row.apTable)) return {};
        // Starts empty, so a step that ends without a value gives a blank field, which the user is
        // asked for when the row requires it.
        std::string value;
        common::ErrorGuard guard(g_.prompter_, "GetTovrelValue");
        guard.step(10, [&] { value = GetTovrelValue(rows, row.apTable, row.apField, row.coding.value_or("")); });
        return value;
    }

    std::string askUser(const TovrelCurrentRows& rows, const TovrelLayoutRow& row, const PracticeRow& bill) {
        common::SharedValues& s = g_.shared_;
        // Cleared first, so that nothing of an earlier question stays; entry 2 is not set for a
        // bill without a patient.
        s.ErrorDescriptor.clear();
        s.ErrorDescriptor[1] = std::to_string(row.field);
        if (rows.patient)
            s.ErrorDescriptor[2] =
                TovrelValueText(*rows.patient, "LASTNAME") + ", " + TovrelValueText(*rows.patient, "FIRSTNAME");
        s.ErrorDescriptor[3] = TovrelValueText(bill, "PATIENT");
        s.ErrorDescriptor[6] = row.name;
        s.ErrorDescriptor[9] = TovrelValueText(bill, "INVOICE");
        s.ErrorDecision = g_.missingField_.ask(s.ErrorDescriptor);
        g_.prompter_.processEvents();
        return s.ErrorDecision;
    }

    TovrelGenerator& g_;
    // A reference: the options must outlive the Run, which holds because run() ends the Run before
    // it returns.
    const TovrelRunOptions& o_;
    TovrelResult result_;
    std::string prefix_;
    std::filesystem::path folder_;
    std::optional<db::Database> dataDb_;
    std::vector<TovrelLayoutRow> layout_;
    BillSelection selection_;
    OutputFile out_;
    TovrelRunJournal journal_;
    int lockFd_ = -1;
};

// The Run is a temporary that ends with this statement, and the lock with it, so each click starts
// with a fresh result, journal and output file.
TovrelResult TovrelGenerator::run(const TovrelRunOptions& options) { return Run(*this, options).go(); }

std::string NotAvailableText(const std::string& tableType) {
    return "Tovrel reads AltaPoint 5 data only on this system; the AltaPoint data of the table type '" + tableType +
           "' cannot be read here, so no Tovrel file can be made from it.";
}

}  // namespace qm::fixedfile
