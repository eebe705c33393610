#include "fixedfile/tovrel_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        ::fchmod(fd_, 0600);  // patient data: owner only, also for a file that was there
        path_ = path;
    }
    void writeLine(const std::string& record) {
        const std::string line = record + "\r\n";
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

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

void place(std::string& record, const TovrelLayoutRow& row, const std::string& value) {
    const std::size_t start = static_cast<std::size_t>(row.pos - 1);
    if (start >= record.size()) return;
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(row.size), value.size());
    count = std::min(count, record.size() - start);
    record.replace(start, count, value, 0, count);
}

}  // namespace

PracticeDataOpener AltaPointPracticeData(const std::string& tableType) {
    struct Owned : ApTovrelPracticeData {
        Owned(std::unique_ptr<apdb::Connection> c, const std::filesystem::path& folder, const std::string& prefix)
            : ApTovrelPracticeData(*c, folder, prefix), connection(std::move(c)) {}
        std::unique_ptr<apdb::Connection> connection;
    };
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

    TovrelResult go() {
        if (!checks()) return result_;
        progressView();
        return write();
    }

private:
    void tell(const std::string& text) {
        g_.prompter_.messageBox(text, std::string(intake::kApplicationTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
    }

    // Everything that can refuse the run, before anything is written.
    bool checks() {
        common::SharedValues& s = g_.shared_;
        s.APPracticePrefix = PrefixOf(o_.practiceEntry);
        prefix_ = s.APPracticePrefix;
        if (prefix_.empty() || !common::IsUsableTablePrefix(prefix_)) return (tell(kNoPractice), false);
        const std::filesystem::path dataFolder = common::EndingSlash(s.DataFolder);
        if (!fs::findCaseBlind(dataFolder, "TOVRELMX.dbf")) return (tell(kNoLayout), false);
        if (apdb::versionOf(s.APTableType) != apdb::Version::AltaPoint5)
            return (tell(NotAvailableText(s.APTableType)), false);
        folder_ = common::EndingSlash(s.APDataFolder);
        if (o_.copyData) {
            if (o_.copyFrom.empty() || o_.copyTo.empty()) return (tell(kCopyBoth), false);
            if (!fs::findCaseBlind(common::EndingSlash(o_.copyFrom), prefix_ + "11.dbf"))
                return (tell(kCopyFromEmpty), false);
        }
        try {
            dataDb_.emplace(dataFolder);
            layout_ = LoadTovrelLayout(*dataDb_);
            selection_ = BuildBillSelection(prefix_, o_.ranges);
        } catch (const std::exception& e) {
            return (tell(e.what()), false);
        }
        const std::filesystem::path outFolder = dataFolder / "Tovrel";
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
        const auto failed = [&](const std::exception& e) { failure = common::errorDescription(e); };
        guard.step(30, [&] {
            try {
                data = g_.openData_(folder_, prefix_);
                bills = data->bills(selection_);
            } catch (const std::exception& e) { failed(e); throw; }
        });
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
                const auto name = FreeTovrelName(outFolder, o_.today);
                if (!name) throw NumberedError(58, "File already exists: every Tovrel name of today is taken.");
                result_.file = *name;
                out_.open(*name);
            } catch (const std::exception& e) { failed(e); throw; }
        });
        if (guard.aborted() || result_.file.empty()) return fail(failure);
        result_.records = 0;

        const PracticeRow* practice = data->practice();
        std::int64_t done = 0;
        for (const PracticeRow& bill : bills) {
            Answer answer = Answer::Written;
            guard.step(60, [&] {
                try { answer = oneBill(*data, practice, bill); } catch (const std::exception& e) { failed(e); throw; }
            });
            if (guard.aborted()) return fail(failure);
            if (answer == Answer::Stopped) break;
            if (o_.markBills && answer != Answer::Excluded) {
                guard.step(70, [&] {
                    try { data->mark(bill); } catch (const std::exception& e) { failed(e); throw; }
                });
                if (guard.aborted()) return fail(failure);
            }
            if (done < static_cast<std::int64_t>(bills.size())) g_.progress_.setBarValue(++done);
        }

        out_.close();
        std::string error;
        if (!MakeCountedCopy(result_.file, result_.records, &error))
            return fail("The counted copy could not be made: " + error);
        result_.copy = CountedCopyPath(result_.file, result_.records);
        result_.outcome = TovrelOutcome::Done;
        tell("Your Tovrel file:\r\n" + result_.file.string() + "\r\nwhich has " + std::to_string(result_.records) +
             " records, is now ready to be transmitted.");
        return result_;
    }

    TovrelResult fail(const std::string& failure) {
        out_.close();
        result_.outcome = TovrelOutcome::Failed;
        std::string text = "The Tovrel file could not be finished";
        if (!failure.empty()) text += ": " + failure;
        text += ".";
        if (!result_.file.empty())
            text += "\r\n" + result_.file.string() + "\r\nholds the " + std::to_string(result_.records) +
                    " records written before the failure; no counted copy was made.";
        tell(text);
        return result_;
    }

    enum class Answer { Written, Excluded, Stopped };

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
            if (layout_[r].field == kCodeBlockStart) {
                for (; r < layout_.size() && layout_[r].isCodeSlot() && line < lines.size(); ++r, ++line)
                    place(record, layout_[r], common::RemoveNANChar(TovrelValueText(*lines[line], "CODE")));
                while (layout_[r].field != kCodeBlockEnd) ++r;  // the layout check assures the 63
                continue;
            }
            const TovrelLayoutRow& row = layout_[r];
            if (!row.placesValue()) continue;
            rows.detail = line < lines.size() ? lines[line] : nullptr;
            std::string value = fieldValue(rows, row);
            const std::string clean = trimmed(value);
            const bool ask = (clean.empty() && row.required) || (row.coding && row.field == 3 && clean.size() < 9);
            if (ask) {
                const std::string decision = askUser(rows, row, bill);
                if (decision == "{Exclude}") return Answer::Excluded;
                if (decision == "{Stop}") return Answer::Stopped;
                if (decision != "{Ignore}") value = decision;
            }
            place(record, row, value);
        }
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
        std::string value;
        common::ErrorGuard guard(g_.prompter_, "GetTovrelValue");
        guard.step(10, [&] { value = GetTovrelValue(rows, row.apTable, row.apField, row.coding.value_or("")); });
        return value;
    }

    std::string askUser(const TovrelCurrentRows& rows, const TovrelLayoutRow& row, const PracticeRow& bill) {
        common::SharedValues& s = g_.shared_;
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
    const TovrelRunOptions& o_;
    TovrelResult result_;
    std::string prefix_;
    std::filesystem::path folder_;
    std::optional<db::Database> dataDb_;
    std::vector<TovrelLayoutRow> layout_;
    BillSelection selection_;
    OutputFile out_;
};

TovrelResult TovrelGenerator::run(const TovrelRunOptions& options) { return Run(*this, options).go(); }

std::string NotAvailableText(const std::string& tableType) {
    return "Tovrel reads AltaPoint 5 data only on this system; the AltaPoint data of the table type '" + tableType +
           "' cannot be read here, so no Tovrel file can be made from it.";
}

}  // namespace qm::fixedfile
