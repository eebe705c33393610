#include "altapoint/generator_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "altapoint/claim_file_name.h"
#include "altapoint/claim_keys_rights.h"
#include "altapoint/field_reference.h"
#include "batch/unmarked_claims.h"
#include "intake/batch_number.h"
#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/interrupted_claim_files.h"
#include "intake/finished_carriers.h"
#include "batch/practice_run.h"
#include "batch/run_completion.h"
#include "common/carrier_abbr.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "platform/apdb/connection.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/tables/history_tables.h"
#include "common/tables/raw_tables.h"
#include "common/vbformat.h"
#include "intake/split.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/text/blanks.h"

namespace qm::altapoint {

using batch::ForgetUnmarkedClaim;
using batch::UnmarkedClaim;
using batch::UnmarkedClaimQuestion;
using batch::UnmarkedClaims;

namespace {

constexpr std::size_t kRawTextWidth = 250;  // RAWDATA, then RAWDATA2
constexpr int kPermissionDenied = 70;

std::string trimmed(std::string_view text) { return std::string(text::trimBlanks(text)); }

std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v))
        return common::CStr(*d);
    return {};
}

// A text file created anew, owner-only, written through a buffer; lines end
// in CR LF.
class OwnerOnlyFile {
public:
    explicit OwnerOnlyFile(const std::filesystem::path& path) : path_(path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !(file_ = ::fdopen(fd, "wb"))) {
            if (fd >= 0)
                ::close(fd);
            throw NumberedError(75, "Path/File access error: " + path.string());
        }
        // Private to the workstations of its folder (its group's too when shared).
        fs::givePrivateAccess(fd, path.parent_path());
    }
    ~OwnerOnlyFile() { close(); }
    OwnerOnlyFile(const OwnerOnlyFile&) = delete;
    OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

    void line(std::string_view text) {
        if (!file_ || std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
            std::fwrite("\r\n", 1, 2, file_) != 2)
            throw NumberedError(57, "Device I/O error: " + path_.string());
    }
    void close() {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }
    // Flushes the written lines to the disk and closes the file: whatever
    // names the file afterwards (its own name, a carrier's check) finds its
    // bytes after a power cut.
    void finish() {
        if (!file_)
            return;
        FILE* file = file_;
        file_ = nullptr;
        const bool written = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        if (std::fclose(file) != 0 || !written)
            throw NumberedError(57, "Device I/O error: " + path_.string());
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

class RunLog : public WalkLog {
public:
    explicit RunLog(const std::filesystem::path& path) : file_(path) {}
    void line(const std::string& text) override { file_.line(text); }

private:
    OwnerOnlyFile file_;
};

struct Levels {
    std::int32_t prv = 0, sbr = 0, pat = 0, claim = 0, line = 0;
};

// The carrier's work table and claim file: one row and one line per segment.
class CarrierOutput : public SegmentSink {
public:
    CarrierOutput(const std::filesystem::path& workTable, const std::filesystem::path& claimFile,
                  std::string carrier, const Levels& levels)
        : table_(dbf::Table::open(workTable)), claimFilePath_(claimFile), claimFile_(PartNameOf(claimFile)),
          carrier_(std::move(carrier)),
          levels_(levels) {
        const char* names[] = {"LOOP", "CARRIER", "RCVHL", "PRVHL", "SBRHL", "PATHL", "CLAIM",
                               "DETAIL", "SEGINDEX", "RAWDATA", "RAWDATA2", "EXCLUDED"};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            at_[i] = table_.fieldIndex(names[i]);
            if (at_[i] < 0)
                throw NumberedError(3265, std::string("Item not found in this collection: ") + names[i]);
        }
        appender_.emplace(table_);
        row_.assign(table_.fields().size(), dbf::Value{});
    }

    void write(const BuiltSegment& segment) override {
        add(segment.loop, 1, levels_.prv, levels_.sbr, levels_.pat, segment.segIndex >= 5500 ? levels_.claim : 0,
            levels_.line, segment.segIndex, segment.text);
    }

    void add(const std::string& loop, std::int64_t rcv, std::int64_t prv, std::int64_t sbr, std::int64_t pat,
             std::int64_t claim, std::int64_t detail, std::int64_t segIndex, const std::string& text) {
        const auto loopWidth = static_cast<std::size_t>(table_.fields()[static_cast<std::size_t>(at_[0])].length);
        row_[idx(0)] = loop.substr(0, loopWidth);
        row_[idx(1)] = carrier_;
        row_[idx(2)] = rcv;
        row_[idx(3)] = prv;
        row_[idx(4)] = sbr;
        row_[idx(5)] = pat;
        row_[idx(6)] = claim;
        row_[idx(7)] = detail;
        row_[idx(8)] = segIndex;
        row_[idx(9)] = text.substr(0, kRawTextWidth);
        if (text.size() > kRawTextWidth)
            row_[idx(10)] = text.substr(kRawTextWidth, kRawTextWidth);
        else
            row_[idx(10)] = std::monostate{};
        row_[idx(11)] = false;
        if (holding_) {
            held_.push_back({row_, text});
            return;
        }
        appender_->append(row_);
        claimFile_.line(text);
    }

    // A claim's segments are held aside until the claim is complete: commit
    // writes them, discard forgets them.
    void beginClaim() {
        held_.clear();
        holding_ = true;
    }
    void commitClaim() {
        holding_ = false;
        std::vector<HeldRow> rows = std::move(held_);
        held_.clear();
        for (const HeldRow& r : rows) {
            appender_->append(r.values);
            claimFile_.line(r.text);
        }
    }
    void discardClaim() {
        holding_ = false;
        held_.clear();
    }

    // The claim file takes its name only when it is whole: a run that ends
    // half-way leaves a part file (PartNameOf), which the next run removes.
    void finish() {
        appender_->flush();
        claimFile_.finish();
        std::string error;
        if (!fs::renameFile(PartNameOf(claimFilePath_), claimFilePath_, &error))
            throw NumberedError(75, "Path/File access error: " + error);
    }

private:
    std::size_t idx(int i) const { return static_cast<std::size_t>(at_[static_cast<std::size_t>(i)]); }

    dbf::Table table_;
    std::optional<dbf::Table::Appender> appender_;
    std::filesystem::path claimFilePath_;
    OwnerOnlyFile claimFile_;
    std::string carrier_;
    const Levels& levels_;
    int at_[12] = {};
    std::vector<dbf::Value> row_;
    struct HeldRow {
        std::vector<dbf::Value> values;
        std::string text;
    };
    bool holding_ = false;
    std::vector<HeldRow> held_;
};

// HIST_TMP, one row per claim.
class HistoryTable {
public:
    explicit HistoryTable(const std::filesystem::path& file) : table_(dbf::Table::open(file)) {
        appender_.emplace(table_);
        row_.assign(table_.fields().size(), dbf::Value{});
    }
    void clear() { row_.assign(table_.fields().size(), dbf::Value{}); }
    void set(std::string_view column, dbf::Value value) {
        const int i = table_.fieldIndex(column);
        if (i < 0)
            return;
        if (auto* s = std::get_if<std::string>(&value)) {
            const auto& f = table_.fields()[static_cast<std::size_t>(i)];
            if (f.type == dbf::FieldType::Character && s->size() > static_cast<std::size_t>(f.length))
                s->resize(f.length);
        }
        row_[static_cast<std::size_t>(i)] = std::move(value);
    }
    void add() {
        appender_->append(row_);
        row_.assign(table_.fields().size(), dbf::Value{});
    }
    void flush() { appender_->flush(); }

private:
    dbf::Table table_;
    std::optional<dbf::Table::Appender> appender_;
    std::vector<dbf::Value> row_;
};

// A saved CCYYMMDD date as a dBase date; null when it names no date.
dbf::Value historyDate(const std::string& text) {
    if (text.size() != 8)
        return std::monostate{};
    for (char c : text)
        if (c < '0' || c > '9')
            return std::monostate{};
    const auto d = common::DateTime::fromParts(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                                               std::stoi(text.substr(6, 2)));
    if (!d)
        return std::monostate{};
    return text;
}

std::string segment(const std::string& name, std::initializer_list<std::string> elements) {
    std::string out = name;
    for (const auto& e : elements) {
        out += kElementSeparator;
        out += e;
    }
    out += kSegmentTerminator;
    return out;
}

struct EnvelopeRow {
    std::int32_t segIndex;
    std::string text;
};

// The envelope: the submitter, receiver and contact are placeholders the
// checks ask the user for; the dates and times are the run's and every
// control number is the carrier's batch number, so no two files share one.
std::vector<EnvelopeRow> headerRows(const common::DateTime& now, std::int32_t batch) {
    const std::string date = common::FormatDate(now, "yymmdd");
    const std::string day = common::FormatDate(now, "yyyymmdd");
    const std::string time = common::FormatDate(now, "hhnn");
    const std::string number = std::to_string(batch);
    const std::string blanks(10, ' ');
    return {
        {10, segment("ISA", {"00", blanks, "00", blanks, "ZZ", "OSTREVAN       ", "ZZ", "BCC4010        ", date, time,
                             "U", "00401", common::RJZF(number, 9), "0", "P", std::string(1, kSubElementSeparator)})},
        {50, segment("GS", {"HC", "R930745104", "ZMIXED", day, time, number, "X", "004010X098A1"})},
        {100, segment("ST", {"837", common::RJZF(number, 4)})},
        {200, segment("BHT", {"0019", "00", common::RJZF(number, 6), day, time, "CH"})},
        {300, segment("REF", {"87", "004010X098A1"})},
        {400, segment("NM1", {"41", "", "", "", "", "", "", "46", ""})},
        {600, segment("PER", {"IC", "", "TE", "", "", ""})},
    };
}

// The counts are made when the file is finished.
std::vector<EnvelopeRow> trailerRows(std::int32_t batch) {
    const std::string number = std::to_string(batch);
    return {
        {24000, segment("SE", {"SEGMENTS", common::RJZF(number, 4)})},
        {24100, segment("GE", {"1", number})},
        {24200, segment("IEA", {"1", common::RJZF(number, 9)})},
    };
}

std::string notInCarrierListText(const std::string& abbr) {
    return "No Carrier found in the carrier file, or in the list of available carriers, for the abbreviation " + abbr +
           ". This can occur if:\r\n"
           "1) You entered the wrong Electronic payer ID number in your AltaPoint practice. The Electronic Payer ID "
           "is placed in the field called 'Zararudoru Ririvo Payer ID' in your AltaPoint system under Lists\\Insurance "
           "Companies in the Practice ID tab. You should check to make sure this value is correct in the claims you "
           "created.\r\n"
           "            or             \r\n"
           "2) Your support files (specifically the RCVIDS.dbf file) may have been modified incorrectly or "
           "corrupted\r\n"
           "These claims will be excluded! ";
}

std::string notConfiguredText(const std::string& fullName, const std::string& abbr) {
    return "The Quillmark attempted to process claims for '" + fullName + "' (" + abbr + "). " + fullName +
           " is currently supported, but is not on your list of selected carriers, and thus cannot be processed at "
           "this time. To add this carrier, please click on Settings\\Add Remove Carriers and add it to your list of "
           "carriers. These claims will not be processed";
}

class Run {
public:
    Run(const GeneratorPorts& ports, ClaimData& data, TemplateCursor cursor, const GeneratorPolicy& policy,
        const common::DateTime& now)
        : p_(ports), shared_(ports.shared), data_(data), cursor_(std::move(cursor)), policy_(policy), now_(now),
          guard_(ports.prompter, "DizuVIDERuvid") {}

    GeneratorEnd run();

private:
    bool removeAsked(const std::filesystem::path& path, const std::string& middle, int line);
    bool carrier(const std::string& abbr, int& n);
    bool claimPass(const std::vector<BatchClaim>& claims, const std::string& carrierName, const std::string& batch,
                   std::int64_t& progress);
    bool walk(std::int32_t stop, std::int64_t& progress);
    void historyRow(const BatchClaim& claim, const std::string& carrierName, const std::string& batch);
    void leftOut(const BatchClaim& claim);
    void nameLeftOut();
    bool sendAgain(const BatchClaim& claim, const std::vector<UnmarkedClaim>& unmarked);
    bool sendAgainToday(const BatchClaim& claim);
    const UnmarkedClaim* listedUnmarked(const BatchClaim& claim, const std::vector<UnmarkedClaim>& unmarked);
    std::optional<std::string> claimedElsewhere(const BatchClaim& claim);
    std::map<std::int32_t, bool> askAboutHeldClaims(const std::vector<BatchClaim>& claims,
                                                    const std::vector<UnmarkedClaim>& unmarked);
    bool markRecorded(std::int32_t invoice, const std::string& batchText);
    void nameFinishedMarks(const std::vector<std::pair<std::string, std::int64_t>>& leftOver,
                           const batch::RecordedClaims& marked);
    bool finishedNow(const BatchClaim& claim);
    bool runFileWaitsHere(const batch::ClaimKey& key);
    void giveBackLostClaims(std::int32_t invoice, const std::string& name);
    void leftOutUnreadable(const BatchClaim& claim, const std::vector<std::string>& values);
    void dropCarrier(int n, const std::string& key);
    void dropFinishedCarriers();

    GeneratorPorts p_;
    common::SharedValues& shared_;
    ClaimData& data_;
    TemplateCursor cursor_;
    GeneratorPolicy policy_;
    common::DateTime now_;
    common::ErrorGuard guard_;

    std::filesystem::path dataFolder_;
    std::string practice_;  // the practice the claims come from (unmarked_claims.h)
    std::string runKey_;    // this run's key (finished_claims.h)
    std::optional<batch::PracticeClaimKeys> keys_;
    // Why the claims other runs hold could not be read ("" while they can).
    std::string claimKeysUnreadable_;
    // The user's word on the claims held back, by invoice (Yes: sent again).
    std::map<std::int32_t, bool> answered_;
    // The claims of an interrupted run of this data folder whose marks the
    // start of this run finished, by invoice: their bills are marked billed
    // and their files are in the out-box, so they are not taken up again.
    std::map<std::int32_t, std::int64_t> finishedNow_;
    // What of this data folder's earlier runs still waits here: the saved
    // files' claims and the take-backs kept for the next start (read as the
    // claims are weighed).
    std::vector<batch::SavedClaim> savedClaims_;
    std::vector<batch::PendingTakeBack> takeBacks_;
    // The claims of this data folder's earlier runs whose claim files wait
    // nowhere in it any more (they went out, or the folder was restored from
    // a backup), by invoice: nothing but their keys holds them, and a Yes
    // that sends the claim again gives them back.
    std::map<std::int32_t, std::vector<batch::ClaimKey>> lostClaims_;
    apdb::Connection* keysConnection_ = nullptr;
    batch::ClaimRunHold runHold_;
    // The practice's claim run, held until the marks of this run are done
    // (kept with runHold_ past the generator).
    std::shared_ptr<void> practiceHold_;
    std::string practiceNotHeld_;  // why the practice could not be held
    std::optional<RunLog> log_;
    std::optional<TemplateErrorFile> formErrors_;
    std::optional<FieldResolver> fields_;
    std::optional<TemplateWalk> walk_;
    std::optional<HistoryTable> history_;
    std::optional<CarrierOutput> out_;
    // The walk's segments go to the carrier in hand.
    struct Forward : SegmentSink {
        CarrierOutput* to = nullptr;
        void write(const BuiltSegment& segment) override { to->write(segment); }
    } forward_;
    Levels levels_;
    bool stopped_ = false;
    std::int64_t progressMax_ = 0;
    std::int32_t carrierClaims_ = 0;  // claims written to the carrier in hand
    // The carriers this run finished.
    struct Finished {
        std::string key;
        std::filesystem::path workTable, claimFile;
    };
    std::vector<Finished> finished_;
    std::vector<std::pair<std::string, std::int32_t>> leftOut_;  // claim name, invoice
};

// A file the run must delete: on failure the box offers Abort, Retry and
// Ignore. False when the user chose Abort.
bool Run::removeAsked(const std::filesystem::path& path, const std::string& middle, int line) {
    for (;;) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return true;
        std::string error;
        if (fs::removeFile(path, &error))
            return true;
        const dlg::UserReply reply = p_.prompter.messageBox(
            "Error " + std::to_string(kPermissionDenied) + ": Permission denied\r\n" + middle +
                "\r\nThe error occured at line: " + std::to_string(line),
            common::kErrorBoxTitle, dlg::Buttons::AbortRetryIgnore, dlg::Icon::Critical);
        if (reply == dlg::UserReply::Retry)
            continue;
        return reply != dlg::UserReply::Abort;
    }
}

GeneratorEnd Run::run() {
    shared_.ElementSeparator = std::string(1, kElementSeparator);
    shared_.SubElementSeparator = std::string(1, kSubElementSeparator);
    shared_.SegmentTerminator = std::string(1, kSegmentTerminator);
    shared_.ClaimsReadyToCheck = false;
    dataFolder_ = shared_.DataFolder;
    practice_ = batch::PracticeKey(shared_);
    // One claim run at a time in the data folder: another workstation's run
    // writes the same run table, work tables and claim files.
    std::string holder;
    try {
        runHold_ = batch::TakeClaimRun(dataFolder_, &holder);
    } catch (const std::exception& e) {
        // A lock file this workstation cannot take: the run does not go on unlocked.
        p_.prompter.messageBox(e.what(), "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Critical);
        return GeneratorEnd::Stopped;
    }
    if (!runHold_.held() && !holder.empty()) {
        p_.prompter.messageBox(batch::ClaimRunTakenText(holder), "Quillmark", dlg::Buttons::OKOnly,
                               dlg::Icon::Exclamation);
        return GeneratorEnd::Stopped;
    }
    // One claim run at a time on the practice too: a workstation with a data
    // folder of its own would select the same pending claims.
    runHold_.letGoOfKept();  // an earlier run's, that no batch run took over
    if (data_.practiceConnection()) {
        batch::PracticeRunTake practice = batch::TakePracticeRun(shared_);
        if (!practice.hold && !practice.holder.empty()) {
            p_.prompter.messageBox(batch::PracticeRunTakenText(practice), "Quillmark", dlg::Buttons::OKOnly,
                                   dlg::Icon::Exclamation);
            return GeneratorEnd::Stopped;
        }
        if (!practice.hold && practice.refused) {
            // A hold that cannot be taken is no hold: the run never goes on unheld.
            p_.prompter.messageBox(batch::PracticeRunNotHeldText(practice.unavailable, practice.refusedByRights), "Quillmark",
                                   dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return GeneratorEnd::Stopped;
        }
        practiceHold_ = std::move(practice.hold);
        practiceNotHeld_ = std::move(practice.unavailable);
        runHold_.keepWithRun(practiceHold_);
        // Every claim is weighed against the claims other runs hold: a login
        // that cannot read and write them is refused now, its right named.
        std::optional<std::string> refusal;
        try {
            refusal = PrepareClaimKeys(*data_.practiceConnection(), shared_);
        } catch (const std::exception& e) {
            refusal = ClaimKeysUnreadableText(e.what());
        }
        if (refusal) {
            p_.prompter.messageBox(*refusal, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Critical);
            return GeneratorEnd::Stopped;
        }
    }

    std::vector<std::string> carriers;
    guard_.step(10, [&] {
        const auto logPath = dataFolder_ / "DizuVIDERuvid.log";
        if (auto old = fs::findCaseBlind(dataFolder_, "DizuVIDERuvid.log"))
            fs::removeFile(*old);
        log_.emplace(logPath);
        log_->line("Begin DizuVIDERuvid " + common::GeneralDate(now_));
        if (!practiceNotHeld_.empty())
            log_->line("The practice's claim run is not held: " + practiceNotHeld_);
        formErrors_.emplace(dataFolder_);
        fields_.emplace(data_, p_.prompter, *formErrors_);
        fields_->setPolicy(policy_);
        // One walk for the whole run: its state carries across claims and carriers.
        walk_.emplace(cursor_, *fields_, forward_, *log_, p_.prompter, *formErrors_);
        if (policy_.showFieldLabel)
            walk_->setSegmentStartHook([this](const std::string& text) { p_.view.showField(text); });
    });
    if (guard_.aborted())
        return GeneratorEnd::Stopped;
    // A claim table an earlier run left is settled first: its claims that
    // went out in a finished file reach the history before it goes.
    std::vector<std::filesystem::path> unfinished;
    batch::InterruptedRunMarkQuestion question(p_.prompter, dataFolder_);
    // The claims of the earlier run's finished files, read before the table
    // goes: the user is told which of them the settling marked billed.
    std::vector<std::pair<std::string, std::int64_t>> leftOver;
    batch::RecordedClaims marked;
    if (!guard_.step(75, [&] {
            batch::SettleInterruptedClaimFiles(dataFolder_);
            leftOver = batch::LeftOverFinishedClaims(dataFolder_);
            marked = batch::SettleLeftOverMarks(shared_, &p_.settings, &question);
            batch::SettleLeftOverRunClaims(dataFolder_, &unfinished, marked);
        }))
        return GeneratorEnd::Stopped;
    for (const auto& file : unfinished)
        log_->line("Removed a claim file whose claims an earlier run never finished: " + file.string());
    nameFinishedMarks(leftOver, marked);
    if (!removeAsked(dataFolder_ / "HIST_TMP.dbf",
                     "in DizuVIDERuvid. The Quillmark program attempted to delete a temporary file called "
                     "'HIST_TEMP.dbf', but was unable to do so. Either the file is in use by another client or "
                     "application, or you do not have appropriate rights to the '" +
                         shared_.DataFolder + "' directory. What would you like to do?",
                     80))
        return GeneratorEnd::Stopped;
    // The practice's tables are read first: a missing one stops the run before anything is written.
    guard_.step(85, [&] { carriers = data_.carriers(); });
    if (guard_.aborted())
        return GeneratorEnd::Stopped;
    guard_.step(90, [&] {
        if (auto old = fs::findCaseBlind(dataFolder_, "HIST_TMP.dbf"))
            fs::removeFile(*old);
        history_.emplace(common::tables::CreateTempHXTable(dataFolder_));
        batch::KeepRunPractice(dataFolder_, practice_);
        runKey_ = batch::RunKey(dataFolder_);
        shared_.TotalClaimCount = 0;
    });
    if (guard_.aborted())
        return GeneratorEnd::Stopped;

    // Claims of the run held back (gone out unmarked, or claimed by another
    // run) are asked about in one box before any is written.
    std::vector<BatchClaim> all;
    std::vector<UnmarkedClaim> unmarked;
    guard_.step(95, [&] {
        all.clear();
        for (const std::string& abbr : carriers) {
            const std::string trimmedAbbr = trimmed(abbr);
            if (!common::IsUsableCarrierAbbr(trimmedAbbr))
                continue;
            for (BatchClaim& claim : data_.claimsOf(trimmedAbbr))
                all.push_back(std::move(claim));
        }
        unmarked = UnmarkedClaims(dataFolder_);
        savedClaims_ = batch::SavedFileClaims(dataFolder_);
        takeBacks_ = batch::PendingTakeBacks(dataFolder_);
    });
    if (guard_.aborted())
        return GeneratorEnd::Stopped;
    answered_ = askAboutHeldClaims(all, unmarked);
    if (!claimKeysUnreadable_.empty()) {
        p_.prompter.messageBox(ClaimKeysUnreadableText(claimKeysUnreadable_), "Quillmark", dlg::Buttons::OKOnly,
                               dlg::Icon::Critical);
        return GeneratorEnd::Stopped;
    }
    if (guard_.aborted())
        return GeneratorEnd::Stopped;

    int n = 0;
    shared_.CarriersToCheck.clear();
    for (const std::string& abbr : carriers) {
        if (!carrier(abbr, n)) {
            dropFinishedCarriers();
            if (!claimKeysUnreadable_.empty())
                p_.prompter.messageBox(ClaimKeysUnreadableText(claimKeysUnreadable_), "Quillmark",
                                       dlg::Buttons::OKOnly, dlg::Icon::Critical);
            return GeneratorEnd::Stopped;
        }
    }
    nameLeftOut();
    guard_.step(900, [&] {
        if (history_)
            history_->flush();
    });
    if (guard_.aborted())
        return GeneratorEnd::Stopped;
    // The batch run that checks and finishes these claims follows at once.
    runHold_.handOverToBatchRun();
    return GeneratorEnd::Completed;
}

// A stopped run leaves nothing for a check that never comes: the carriers it
// finished lose their claim files, work tables and out-box rows, and the
// run's claim table goes (its claims stay pending in the practice).
void Run::dropFinishedCarriers() {
    shared_.ClaimsReadyToCheck = false;
    for (const Finished& f : finished_) {
        p_.outbox.list().remove(f.key);
        fs::removeFile(f.workTable);
        fs::removeFile(f.claimFile);
    }
    if (!finished_.empty())
        p_.outbox.refresh();
    finished_.clear();
    shared_.CarriersToCheck.clear();
    shared_.TotalClaimCount = 0;
    history_.reset();
    if (auto table = fs::findCaseBlind(dataFolder_, "HIST_TMP.dbf"))
        fs::removeFile(*table);
    batch::ForgetRunPractice(dataFolder_);
}

void Run::dropCarrier(int n, const std::string& key) {
    out_.reset();
    if (!key.empty())
        p_.outbox.list().remove(key);
    p_.outbox.refresh();
    if (n > 0 && shared_.CarriersToCheck.count() >= n)
        shared_.CarriersToCheck.resize(n - 1);
}

bool Run::carrier(const std::string& abbrText, int& n) {
    const std::string abbr = trimmed(abbrText);
    shared_.CurrentCarrierAbbr = abbr;
    std::optional<db::RowSet> carrierRow;
    guard_.step(110, [&] {
        db::Database db(dataFolder_);
        carrierRow.reset();
        if (common::IsUsableCarrierAbbr(abbr))
            carrierRow = db.queryAll(
                "SELECT CAR_NAME, CAR_ABBR, CAR_PATH, AUTOSEND, BBSPHONE, PROTOCOL, EMULATION FROM CARRIER"
                " WHERE CAR_ABBR = ?",
                {abbr});
        if (carrierRow && carrierRow->rows.empty())
            carrierRow.reset();
        if (carrierRow)
            return;
        std::optional<std::string> fullName;
        if (common::IsUsableCarrierAbbr(abbr) && db.tableExists("MCARRIER")) {
            const db::RowSet m = db.queryAll("SELECT CAR_FULLNM FROM MCARRIER WHERE CAR_ABBR = ?", {abbr});
            if (!m.rows.empty())
                fullName = textOf(m.rows[0][0]);
        }
        if (fullName)
            p_.prompter.messageBox(notConfiguredText(trimmed(*fullName), abbr), kCarrierNotConfiguredTitle,
                                   dlg::Buttons::OKOnly, dlg::Icon::None);
        else
            p_.prompter.messageBox(notInCarrierListText(abbr), std::string(intake::kIncorrectCarrierTitle),
                                   dlg::Buttons::OKOnly, dlg::Icon::None);
    });
    if (guard_.aborted())
        return false;
    if (!carrierRow)
        return true;  // skipped: no table, file, number or row

    const auto field = [&](std::string_view column) { return trimmed(textOf(carrierRow->at(0, column))); };
    const std::string name = field("CAR_NAME");
    const std::string folderText = common::EndingSlash(field("CAR_PATH"));
    const std::filesystem::path folder(folderText);
    shared_.CurrentCarrierPath = folderText;

    std::optional<std::filesystem::path> claimFile;
    guard_.step(120, [&] {
        if (!fs::isFolder(folder))
            throw NumberedError(76, "Path not found: " + folderText);
        // Part files of the carrier's claim files are what a run that ended
        // half-way (killed, a power cut) left: no run writes them now (one
        // claim run at a time in the data folder), and none was ever sent.
        for (const fs::Entry& part : fs::list(folder, abbr + "*" + std::string(kPartSuffix))) {
            fs::removeFile(folder / part.name);
            log_->line("Removed a part of a claim file an earlier run left: " + part.name);
        }
        claimFile = ChooseClaimFileName(folder, abbr, now_);
    });
    if (guard_.aborted())
        return false;
    if (!claimFile) {
        p_.prompter.messageBox(AllClaimFileNamesTakenMessage(abbr, folder), "Quillmark", dlg::Buttons::OKOnly,
                               dlg::Icon::Exclamation);
        return true;
    }

    ++n;
    log_->line("Processing for Carrier :" + field("CAR_ABBR"));
    const std::filesystem::path workTable = folder / (abbr + "ANSI.dbf");
    if (!removeAsked(folder / "RAW_ANSI.dbf",
                     "in DizuVIDERuvid. The Quillmark program attempted to delete a temporary file called "
                     "'RAW_ANSI.dbf', but was unable to do so. Either the file is in use by another client or "
                     "application, or you do not have appropriate rights to the '" +
                         folderText + "' directory. What would you like to do?",
                     130) ||
        !removeAsked(workTable,
                     "in DizuVIDERuvid. The Quillmark program attempted to delete a temporary file called '" + abbr +
                         "ANSI.dbf, but was unable to do so. Either the file is in use by another client or "
                         "application, or you do not have appropriate rights to the '" +
                         folderText + "' directory. What would you like to do?",
                     140)) {
        --n;
        return false;
    }

    std::vector<BatchClaim> claims;
    std::string key, batchText;
    bool made = false;
    guard_.step(150, [&] {
        const auto raw = common::tables::CreateRawANSITable(folder);
        log_->line("Creating ANSI Table in:" + folderText);
        std::string error;
        if (!fs::renameFile(raw, workTable, &error))
            throw NumberedError(75, error);
        fs::makeOwnerOnly(workTable);
        made = true;
        p_.view.showCarrier(name);
        const std::filesystem::path pef = PefNameOf(*claimFile);
        out_.emplace(workTable, *claimFile, abbr, levels_);
        // The run's working copy has a name of its own, never a carrier's
        // saved edits; a list a run of its name left was settled before.
        const std::filesystem::path runCopy = batch::GeneratedRunWorkingCopy(dataFolder_);
        std::string folderError;
        if (!fs::makeFolders(runCopy.parent_path(), &folderError))
            throw NumberedError(75, "Path/File access error: " + runCopy.parent_path().string() + " " + folderError);
        if (!intake::ForgetFinishedCarriers(runCopy))
            throw NumberedError(75, "Path/File access error: " + intake::FinishedCarriersList(runCopy).string());
        shared_.CurrentClaimFile = runCopy.string();
        if (std::filesystem::exists(pef))
            fs::removeFile(pef);
        claims = data_.claimsOf(abbr);

        // The batch number; a number held by a file in the out-box or by a
        // kept copy of a finished file takes the next free one.
        auto app = common::RegistryRoutines::at(p_.settings, common::kApplicationSettings);
        const std::int32_t batch = intake::FreeBatchNumber(app.getNumber("BATCHID", 0), p_.outbox.list(), dataFolder_);
        intake::StoreBatchNumber(p_.settings, batch);
        shared_.BatchNumber = batch;
        batchText = common::Str(batch);

        shared_.CarriersToCheck.resize(n);
        common::CarrierCheckRow& row = shared_.CarriersToCheck.row(n);
        row = common::CarrierCheckRow{};
        row.carrierName = name;
        row.carrierAbbr = abbr;
        row.folder = folderText;
        row.x12 = "Y";
        row.batch = batchText;

        p_.outbox.showIfHidden();
        intake::OutboxRow outRow;
        outRow.key = intake::outboxKey(batchText);
        outRow.text() = common::CStr(batch);
        if (!name.empty())
            outRow.field(1) = name;
        if (policy_.showPreFormatting)
            outRow.field(3) = std::string(intake::kStatusPreFormatting);
        const char* const extras[] = {"AUTOSEND", "BBSPHONE", "PROTOCOL", "EMULATION"};
        for (int i = 0; i < 4; ++i)
            if (const std::string v = field(extras[i]); !v.empty())
                outRow.field(7 + i) = v;
        outRow.field(3) = kStatusGenerating;
        outRow.field(2) = abbr;
        key = outRow.key;
        p_.outbox.list().add(std::move(outRow));
        p_.outbox.refresh();

        progressMax_ = static_cast<std::int64_t>(claims.size()) * static_cast<std::int64_t>(cursor_.rows().size());
        p_.view.setProgressMaximum(progressMax_);
        p_.view.setProgress(0);

        log_->line("Adding Prologue");
        for (const auto& h : headerRows(now_, batch))
            out_->add("0", 0, 0, 0, 0, 0, 0, h.segIndex, h.text);
        log_->line("Prologue Added");
    });

    auto cleanUp = [&] {
        const auto claimPath = *claimFile;
        dropCarrier(n, key);
        if (made) {
            fs::removeFile(workTable);
            fs::removeFile(claimPath);
            fs::removeFile(PartNameOf(claimPath));
        }
        --n;
    };
    if (guard_.aborted()) {
        cleanUp();
        return false;
    }

    std::int64_t progress = 0;
    if (!claimPass(claims, name, batchText, progress)) {
        cleanUp();
        return false;
    }
    if (carrierClaims_ == 0) {
        // A carrier file without claims is never finished or offered for sending.
        log_->line("No claims written for carrier " + abbr);
        cleanUp();
        return true;
    }

    guard_.step(800, [&] {
        for (const auto& t : trailerRows(shared_.BatchNumber))
            out_->add("2600", 99999, 99999, 99999, 0, 0, 0, t.segIndex, t.text);
        // The claims are in the run's claim table before their file is whole,
        // so that a run that ends here leaves no file whose claims nothing
        // knows.
        history_->flush();
        out_->finish();
        out_.reset();
        if (intake::OutboxRow* row = p_.outbox.list().find(key))
            row->field(3) = std::string(intake::kStatusReadyToBeChecked);
        p_.outbox.refresh();
    });
    if (guard_.aborted()) {
        cleanUp();
        return false;
    }
    finished_.push_back({key, workTable, *claimFile});
    return true;
}

bool Run::walk(std::int32_t stop, std::int64_t& progress) {
    const std::size_t before = cursor_.position();
    const TemplateWalk::End end = walk_->fillLoops(stop, levels_.line);
    if (cursor_.position() > before) {
        progress = std::min(progressMax_, progress + static_cast<std::int64_t>(cursor_.position() - before));
        p_.view.setProgress(progress);
    }
    if (end == TemplateWalk::End::EndOfTemplate) {
        stopped_ = true;
        return false;
    }
    return true;
}

bool Run::claimPass(const std::vector<BatchClaim>& claims, const std::string& carrierName, const std::string& batch,
                    std::int64_t& progress) {
    forward_.to = &*out_;
    bool ok = guard_.step(200, [&] {
        // The header walk reads the first claim that has a service line.
        for (const auto& c : claims) {
            data_.selectClaim(c);
            if (data_.lineCount() > 0)
                break;
        }
        log_->line("Recevier Loop");
        levels_.prv = levels_.sbr = levels_.pat = levels_.line = 0;
        data_.setLineNumber(0);
        cursor_.moveTo(0);
        walk(policy_.receiverStop, progress);
    });
    if (!ok || stopped_ || guard_.aborted())
        return false;

    // Claims that went out before without their billing marks are sent again
    // only when the user says so.
    std::vector<UnmarkedClaim> unmarked;
    guard_.step(250, [&] { unmarked = UnmarkedClaims(dataFolder_); });
    if (guard_.aborted())
        return false;

    std::optional<std::string> prevProvider;
    std::optional<std::pair<std::string, std::string>> prevSubscriber;
    std::optional<std::string> prevPatient;
    std::int32_t carrierCount = 0;
    carrierClaims_ = 0;
    // The claims held back were asked about together as the run began; a
    // claim another run took up since is asked about as it is taken up.
    const std::map<std::int32_t, bool>& answered = answered_;
    for (const BatchClaim& claim : claims) {
        if (finishedNow(claim))
            continue;
        if (const auto word = answered.find(claim.invoice); word != answered.end()) {
            const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
            if (!word->second) {
                log_->line("Claim left out: it went out before, or another run holds it: " + name);
                continue;
            }
            log_->line("Claim sent again at the user's word: " + name);
            bool listed = false;
            for (const UnmarkedClaim& u : unmarked)
                listed = listed || batch::IsListedClaim(u, practice_, claim.invoice);
            if (listed && !guard_.step(260, [&] { ForgetUnmarkedClaim(dataFolder_, practice_, claim.invoice); }))
                continue;
        } else if (!sendAgain(claim, unmarked) || !sendAgainToday(claim)) {
            if (!claimKeysUnreadable_.empty())
                return false;  // the run stops: no claim is weighed unread
            continue;
        }
        // A claim is written whole or not at all: its segments are held aside
        // and written when it is complete. Retry takes the claim up afresh
        // from what the claim before it left; Ignore leaves it out.
        const Levels levelsBefore = levels_;
        const auto providerBefore = prevProvider;
        const auto subscriberBefore = prevSubscriber;
        const auto patientBefore = prevPatient;
        const std::int32_t countBefore = carrierCount;
        const std::int32_t totalBefore = shared_.TotalClaimCount;
        const TemplateWalk::State walkBefore = walk_->state();
        const auto restore = [&] {
            levels_ = levelsBefore;
            prevProvider = providerBefore;
            prevSubscriber = subscriberBefore;
            prevPatient = patientBefore;
            carrierCount = countBefore;
            shared_.TotalClaimCount = totalBefore;
            walk_->restore(walkBefore);
            if (intake::OutboxRow* row = p_.outbox.list().find(intake::outboxKey(batch)))
                row->field(5) = countBefore > 0 ? std::to_string(countBefore) : std::string();
        };
        bool written = false;
        std::vector<std::string> unreadable;
        const bool ok = guard_.step(300, [&] {
            restore();
            out_->beginClaim();
            fields_->clearUnreadableValues();
            data_.selectClaim(claim);
            if (data_.lineCount() == 0) {
                out_->discardClaim();
                log_->line("No qualifying line for invoice " + std::to_string(claim.invoice));
                p_.prompter.messageBox(NoQualifyingLineMessage(claim.invoice), "Quillmark", dlg::Buttons::OKOnly,
                                       dlg::Icon::Exclamation);
                return;
            }
            p_.view.showClaim(claim.sbrCode + "-" + std::to_string(claim.invoice));
            data_.selectParties();

            const std::string provider = trimmed(claim.prvUnqId);
            log_->line("Determining if we need to add provider: " + provider);
            auto level = [&](const char* loop, std::int32_t stop) {
                cursor_.findLoop(loop, 0);
                return walk(stop, progress);
            };
            if (!prevProvider || *prevProvider != provider) {
                log_->line("Provider Added");
                ++levels_.prv;
                levels_.sbr = levels_.pat = levels_.line = 0;
                data_.setLineNumber(0);
                prevProvider = provider;
                prevSubscriber.reset();
                prevPatient.reset();
                walk_->clearProviderHistory();
                cursor_.findLoop("2000A", 0);
                log_->line("Moving rsForm to Loop 2000A");
                if (!walk(policy_.providerStop, progress))
                    return;
            }
            const std::pair<std::string, std::string> subscriber{
                trimmed(claim.sbrCode), policy_.patientStop ? std::string() : trimmed(claim.patCode)};
            if (!prevSubscriber || *prevSubscriber != subscriber) {
                ++levels_.sbr;
                levels_.pat = levels_.line = 0;
                data_.setLineNumber(0);
                prevSubscriber = subscriber;
                prevPatient.reset();
                if (!level("2000B", policy_.subscriberStop))
                    return;
            }
            if (policy_.patientStop) {
                const std::string patient = trimmed(claim.patCode);
                if (!prevPatient || *prevPatient != patient) {
                    ++levels_.pat;
                    levels_.line = 0;
                    data_.setLineNumber(0);
                    prevPatient = patient;
                    if (!level("2000C", *policy_.patientStop))
                        return;
                }
            }

            ++levels_.claim;
            ++carrierCount;
            ++shared_.TotalClaimCount;
            walk_->clearClaimHistory();
            levels_.line = 0;
            data_.setLineNumber(0);
            if (!level("2300", policy_.claimStop))
                return;
            data_.lookUpFeeCode();
            for (int i = 0; i < data_.lineCount(); ++i) {
                levels_.line = i + 1;
                data_.setLineNumber(i + 1);
                data_.selectLine(i);
                if (!level("2400", policy_.lineStop))
                    return;
            }
            // A value that lost a character would go out with a '?' in its place.
            if (!fields_->unreadableValues().empty()) {
                unreadable = fields_->unreadableValues();
                return;
            }
            historyRow(claim, carrierName, batch);
            out_->commitClaim();
            history_->add();
            written = true;
        });
        if (stopped_ || guard_.aborted()) {
            out_->discardClaim();
            return false;
        }
        if (!ok || !unreadable.empty()) {
            out_->discardClaim();
            restore();
            if (ok)
                leftOutUnreadable(claim, unreadable);
            else
                leftOut(claim);
        } else if (written) {
            ++carrierClaims_;
            shared_.ClaimsReadyToCheck = true;
            if (intake::OutboxRow* row = p_.outbox.list().find(intake::outboxKey(batch)))
                row->field(5) = std::to_string(carrierCount);
            p_.outbox.refresh();
        }
        p_.prompter.processEvents();
    }
    return true;
}

// True when the claim is not listed as gone out unmarked, or the user chose
// to send it again (it then leaves the list).
bool Run::sendAgain(const BatchClaim& claim, const std::vector<UnmarkedClaim>& unmarked) {
    const UnmarkedClaim* listed = listedUnmarked(claim, unmarked);
    if (guard_.aborted())
        return false;
    if (!listed)
        return true;
    const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
    const bool waiting = batch::BatchWaitsInOutbox(dataFolder_, listed->batch);
    // No, the safe answer, is the default: Enter never sends a claim again.
    const dlg::UserReply reply = p_.prompter.messageBox(UnmarkedClaimQuestion(name, *listed, waiting), "Quillmark",
                                                        dlg::Buttons::YesNo, dlg::Icon::Question, 2);
    if (reply != dlg::UserReply::Yes) {
        log_->line("Claim left out: it went out before and was not marked billed: " + name);
        return false;
    }
    log_->line("Claim sent again at the user's word: " + name);
    return guard_.step(260, [&] { ForgetUnmarkedClaim(dataFolder_, practice_, claim.invoice); });
}

// The list's entry of the claim when it went out unmarked and is not marked
// since. The list may be behind the practice: marks a run made before it
// ended (a crash in the marks) are there. A listed claim whose mark the
// practice holds was marked after all and leaves the list.
const UnmarkedClaim* Run::listedUnmarked(const BatchClaim& claim, const std::vector<UnmarkedClaim>& unmarked) {
    const UnmarkedClaim* listed = nullptr;
    for (const UnmarkedClaim& u : unmarked)
        if (batch::IsListedClaim(u, practice_, claim.invoice))
            listed = &u;
    // A line of an earlier build names no practice: a mark this practice
    // holds may be another practice's invoice of the same number, so the
    // line is asked about, never dropped in silence.
    if (!listed || listed->practice.empty() || !markRecorded(claim.invoice, listed->batch))
        return listed;
    const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
    log_->line("Claim listed as not marked billed was marked after all: " + name);
    guard_.step(255, [&] { ForgetUnmarkedClaim(dataFolder_, practice_, claim.invoice); });
    return nullptr;
}

// The marks of an interrupted run of this data folder that the settling
// made as this run began (the marks setting, or the user's answer to the
// start's question) are told: the claims they marked are named, and they
// are not taken up again (they are marked billed, and in the interrupted
// run's files in the out-box), nor called another run's.
void Run::nameFinishedMarks(const std::vector<std::pair<std::string, std::int64_t>>& leftOver,
                            const batch::RecordedClaims& marked) {
    if (marked.empty())
        return;
    for (const auto& [invoice, number] : marked)
        finishedNow_[invoice] = number;
    const std::string names = batch::FinishedMarksNames(leftOver, marked);
    std::string logged = names;
    std::replace(logged.begin(), logged.end(), '\r', ' ');
    std::replace(logged.begin(), logged.end(), '\n', ' ');
    log_->line("The marks of an interrupted run were finished:" + logged);
    p_.prompter.messageBox(FinishedMarksText(names), "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Information);
}

// True when the claim's bill was marked billed as the settling finished an
// interrupted run's marks (nameFinishedMarks).
bool Run::finishedNow(const BatchClaim& claim) {
    const auto it = finishedNow_.find(claim.invoice);
    if (it == finishedNow_.end())
        return false;
    log_->line("Claim left out: it is in batch " + std::to_string(it->second) +
               " of the interrupted run whose marks were finished: " + trimmed(claim.sbrCode) + "-" +
               std::to_string(claim.invoice));
    return true;
}

// The claims of the run held back (gone out unmarked, or claimed by another
// run) are named in one box when there are several: Yes sends them
// all again, No leaves them all out. One such claim keeps its own question.
// The answers by invoice; empty when nothing was asked.
std::map<std::int32_t, bool> Run::askAboutHeldClaims(const std::vector<BatchClaim>& claims,
                                                      const std::vector<UnmarkedClaim>& unmarked) {
    std::map<std::int32_t, bool> answers;
    std::vector<std::int32_t> held;
    std::string lines;
    for (const BatchClaim& claim : claims) {
        if (std::find(held.begin(), held.end(), claim.invoice) != held.end() || finishedNow_.count(claim.invoice))
            continue;
        const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
        std::string why;
        if (const UnmarkedClaim* listed = listedUnmarked(claim, unmarked)) {
            const std::string number(text::trimBlanks(listed->batch));
            why = batch::BatchWaitsInOutbox(dataFolder_, listed->batch)
                      ? "in batch " + number + ", which waits in the out-box and has not been sent yet; not marked "
                                               "billed in AltaPoint"
                      : "went out in batch " + number + "; not marked billed in AltaPoint";
        }
        if (guard_.aborted())
            return {};
        if (const auto elsewhere = claimedElsewhere(claim))
            why += (why.empty() ? "" : "; ") + *elsewhere;
        if (!claimKeysUnreadable_.empty())
            return {};
        if (lostClaims_.count(claim.invoice))
            why += "; Yes gives back the earlier run's claim of it";
        if (why.empty())
            continue;
        held.push_back(claim.invoice);
        lines += "\r\n" + name + ": " + why;
    }
    if (held.size() < 2)
        return answers;
    const dlg::UserReply reply =
        p_.prompter.messageBox(HeldClaimsQuestion(lines), "Quillmark", dlg::Buttons::YesNo, dlg::Icon::Question, 2);
    for (const std::int32_t invoice : held)
        answers[invoice] = reply == dlg::UserReply::Yes;
    if (reply == dlg::UserReply::Yes)
        for (const BatchClaim& claim : claims)
            giveBackLostClaims(claim.invoice, trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice));
    return answers;
}

// True when the practice holds this program's mark of the invoice for the
// batch: its billing-history row, and its bill no longer pending (a row
// alone is what a run records as the claim's file is finished, before the
// marks).
bool Run::markRecorded(std::int32_t invoice, const std::string& batchText) {
    apdb::Connection* practice = data_.practiceConnection();
    const std::string number(text::trimBlanks(batchText));
    if (!practice || number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 9)
        return false;
    try {
        const batch::APMarkStatements statements =
            batch::MarkStatements(practice->dialect(), shared_.APTableType, shared_.APPracticePrefix);
        const std::int64_t batch = std::stoll(number);
        const db::RowSet rows = practice->query({statements.billingRecorded, {std::int64_t{invoice}, batch}});
        const auto positive = [](const db::RowSet& counted) { return db::asReal(counted.rows.at(0).at(0)) > 0; };
        if (!positive(rows) || !positive(practice->query({statements.billingMarked, {std::int64_t{invoice}}})))
            return false;
        // The row is this data folder's mark only when a run of the folder
        // keyed and marked it: another data folder numbers its batches alike.
        // A row without a key is an earlier build's, read as before.
        if (!keys_ || keysConnection_ != practice) {
            keys_.emplace(*practice, shared_);
            keysConnection_ = practice;
        }
        if (!keys_->keyed(invoice, batch))
            return true;
        const std::string folder = batch::DataFolderKey(dataFolder_) + ".";
        for (const batch::ClaimKey& k : keys_->of(invoice))
            if (k.batch == batch && k.marked && k.run.rfind(folder, 0) == 0)
                return true;
        return false;
    } catch (const std::exception&) {
    }
    return false;
}

// A claim another run claimed (another workstation or data folder, or an
// earlier run) went out already, or waits to be sent or finished: it is
// sent again only at the user's word. A claim stays claimed until its run
// marks it or takes it back, whatever the day; one marked today is asked
// about too. The practice is read as the claim is taken up, not when it was
// selected.
bool Run::sendAgainToday(const BatchClaim& claim) {
    const auto where = claimedElsewhere(claim);
    if (!claimKeysUnreadable_.empty())
        return false;
    if (!where)
        return true;
    const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
    const bool lost = lostClaims_.count(claim.invoice) > 0;
    const dlg::UserReply reply = p_.prompter.messageBox(
        "Claim " + name + " " + *where +
            ": it went out already, or it is in a claim file that waits to be sent or to be finished with Last "
            "File.\r\n\r\n" +
            (lost ? "Yes sends it again in this claim file (only when the payer did not receive the first one) and "
                    "gives back the earlier run's claim of it, which is then never asked about again.\r\n"
                  : "Yes sends it again in this claim file (only when the payer did not receive the first one).\r\n") +
            "No leaves it out.",
        "Quillmark", dlg::Buttons::YesNo, dlg::Icon::Question, 2);
    if (reply != dlg::UserReply::Yes) {
        log_->line("Claim left out: another run holds it: " + name);
        return false;
    }
    log_->line("Claim sent again at the user's word: " + name);
    giveBackLostClaims(claim.invoice, name);
    return true;
}

// True when the claim file of the run of `key` (a run of this data folder)
// still waits here: a file of its batch in the out-box that was not sent, a
// saved file's claim of the run, or a take-back of the run kept for the next
// start. A batch number another file of the folder holds now counts too.
bool Run::runFileWaitsHere(const batch::ClaimKey& key) {
    if (batch::BatchWaitsInOutbox(dataFolder_, std::to_string(key.batch)))
        return true;
    for (const batch::SavedClaim& saved : savedClaims_)
        if (saved.run == key.run || (saved.practice == practice_ && saved.batch == key.batch))
            return true;
    for (const batch::PendingTakeBack& back : takeBacks_)
        if (back.run == key.run)
            return true;
    return false;
}

// The user chose to send the claim again: the claims of this data folder's
// earlier runs whose files wait nowhere any more are given back (their keys,
// and the billing-history row of a pair no other run keeps), so that no
// later Get Claims asks about them again. This run's own claim of it is
// recorded as its file is finished.
void Run::giveBackLostClaims(std::int32_t invoice, const std::string& name) {
    const auto it = lostClaims_.find(invoice);
    if (it == lostClaims_.end())
        return;
    const std::vector<batch::ClaimKey> lost = std::move(it->second);
    lostClaims_.erase(it);
    apdb::Connection* practice = data_.practiceConnection();
    if (!practice || !keys_ || keysConnection_ != practice)
        return;
    for (const batch::ClaimKey& k : lost) {
        try {
            batch::ReleaseRecordedClaim(*practice, *keys_, shared_.APTableType, shared_.APPracticePrefix, invoice,
                                        k.batch, k.run);
            log_->line("Gave back the claim of an earlier run whose file waits nowhere any more: " + name +
                       " (batch " + std::to_string(k.batch) + ")");
        } catch (const std::exception& e) {
            // It stays claimed: the next Get Claims asks about it again.
            log_->line("The claim of an earlier run could not be given back: " + name + " (batch " +
                       std::to_string(k.batch) + "): " + e.what());
        }
    }
}

// Where another run holds the claim ("is in batch 3 of another run ...",
// "was marked billed today in batch 3 ..."); nothing when no other run
// claimed it and none marked it today. The practice is read now.
std::optional<std::string> Run::claimedElsewhere(const BatchClaim& claim) {
    apdb::Connection* practice = data_.practiceConnection();
    if (!practice)
        return std::nullopt;
    std::optional<std::int64_t> marked, claimed;
    // A practice without a prefix (AltaPoint 5 and 6) keeps no claims of runs.
    const bool keyed = apdb::versionOf(shared_.APTableType) == apdb::Version::AltaPoint7 ||
                       common::IsUsableTablePrefix(shared_.APPracticePrefix);
    try {
        if (!keyed) {
        } else if (!keys_ || keysConnection_ != practice) {
            keys_.emplace(*practice, shared_);
            keysConnection_ = practice;
        }
        // A key of this data folder's earlier run whose file waits nowhere
        // here any more holds the claim by itself: named so, and given back
        // at the user's Yes.
        const std::string::size_type dot = runKey_.find('.');
        const std::string folder = dot == std::string::npos ? std::string() : runKey_.substr(0, dot + 1);
        std::vector<batch::ClaimKey> lost;
        for (const batch::ClaimKey& k : keyed ? keys_->of(claim.invoice) : std::vector<batch::ClaimKey>{}) {
            if (k.run == runKey_)
                continue;
            if (!k.marked && !folder.empty() && k.run.rfind(folder, 0) == 0 && !runFileWaitsHere(k))
                lost.push_back(k);
            else if (!k.marked)
                claimed = k.batch;
            else if (k.today)
                marked = k.batch;
        }
        if (lost.empty())
            lostClaims_.erase(claim.invoice);
        else
            lostClaims_[claim.invoice] = std::move(lost);
    } catch (const std::exception& e) {
        // The claims other runs hold that cannot be read are never read as
        // not claimed: the run stops.
        log_->line("The claims other runs hold could not be read for invoice " + std::to_string(claim.invoice) +
                   ": " + e.what());
        if (claimKeysUnreadable_.empty())
            claimKeysUnreadable_ = e.what();
        return std::nullopt;
    }
    try {
        const batch::APMarkStatements statements =
            batch::MarkStatements(practice->dialect(), shared_.APTableType, shared_.APPracticePrefix);
        // A row of today without a key: an earlier build's.
        for (const auto& row : practice->query({statements.billingBatchesToday, {std::int64_t{claim.invoice}}}).rows) {
            const auto batch = static_cast<std::int64_t>(db::asReal(row.at(0)));
            if (!keyed || !keys_->keyed(claim.invoice, batch))
                marked = batch;
        }
    } catch (const std::exception& e) {
        // A practice without a billing history of this program's rows to
        // read: no earlier build's row holds the claim back.
        log_->line("The billing history could not be read for invoice " + std::to_string(claim.invoice) + ": " +
                   e.what());
    }
    if (claimed)
        return "is in batch " + std::to_string(*claimed) +
               " of another run (this workstation or another one, on this data folder or another), whose invoice "
               "is not marked billed yet";
    if (const auto lost = lostClaims_.find(claim.invoice); lost != lostClaims_.end())
        return LostRunClaimText(lost->second.front().batch);
    if (marked)
        return "was marked billed today in batch " + std::to_string(*marked) + " (by this workstation or another one)";
    return std::nullopt;
}

// The error box was the claim's own box: the claims left out are named
// together when the run ends.
void Run::leftOut(const BatchClaim& claim) {
    const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
    log_->line("Claim left out after an error: " + name);
    leftOut_.emplace_back(name, claim.invoice);
}

void Run::nameLeftOut() {
    if (leftOut_.empty())
        return;
    std::string text;
    if (leftOut_.size() == 1) {
        text = LeftOutClaimMessage(leftOut_.front().first, leftOut_.front().second);
    } else {
        text = "These claims were left out of the claim file after an error:";
        for (const auto& [name, invoice] : leftOut_)
            text += "\r\n" + name + " (invoice " + std::to_string(invoice) + ")";
        text += "\r\nThey stay pending in AltaPoint and will be offered again the next time claims are selected.";
    }
    leftOut_.clear();
    p_.prompter.messageBox(text, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

void Run::leftOutUnreadable(const BatchClaim& claim, const std::vector<std::string>& values) {
    const std::string name = trimmed(claim.sbrCode) + "-" + std::to_string(claim.invoice);
    std::string list;
    for (const std::string& v : values)
        list += (list.empty() ? "" : ", ") + v;
    log_->line("Claim left out for a character the claim file cannot hold: " + name + " (" + list + ")");
    p_.prompter.messageBox(UnreadableClaimMessage(name, claim.invoice, list), "Quillmark", dlg::Buttons::OKOnly,
                           dlg::Icon::Exclamation);
}

void Run::historyRow(const BatchClaim& claim, const std::string& carrierName, const std::string& batch) {
    const HistoryValues& hx = walk_->history();
    HistoryTable& h = *history_;
    h.clear();
    h.set("UCN", std::int64_t{levels_.claim});
    h.set("CAR_ABBR", shared_.CurrentCarrierAbbr);
    h.set("CARRIER", carrierName);
    h.set("CHARTNO", trimmed(policy_.chartFromSubscriber ? claim.sbrCode : claim.patCode) + "-" +
                         std::to_string(claim.invoice));
    h.set("LNAME", trimmed(claim.lname));
    h.set("FNAME", trimmed(claim.fname));
    h.set("MINIT", trimmed(claim.middle));
    h.set("DOS1", historyDate(hx.dos1));
    h.set("DOS2", historyDate(hx.dos2));
    h.set("PROCMOD", hx.procMod);
    h.set("CHARGE", hx.charge);
    for (int i = 0; i < 4; ++i)
        h.set("DXCODE" + std::to_string(i + 1), hx.dxCode[i]);
    h.set("PROVIDER", trimmed(hx.provider));
    const std::string provId = trimmed(hx.providerId);
    h.set("PROV_ID", provId.empty() ? trimmed(claim.prvUnqId) : provId);
    h.set("REF_LNAME", std::string());
    h.set("DATE_CREA", common::FormatDate(now_, "yyyymmdd"));
    h.set("BATCH", batch);
    h.set("CAR_PATH", shared_.CurrentCarrierPath);
}

}  // namespace

std::string LostRunClaimText(std::int64_t batch) {
    return "is in batch " + std::to_string(batch) +
           " of another run (an earlier run of this data folder), whose claim file waits nowhere in this data folder "
           "any more (it went out, or the folder was restored from a backup) and whose invoice is not marked billed";
}

std::string FinishedMarksText(const std::string& names) {
    return batch::InterruptedMarksFinishedText(names) + " These claims are not taken up again in this claim file.";
}

std::string HeldClaimsQuestion(const std::string& lines) {
    return "These claims went out already, or they are in claim files that wait to be sent or to be finished with "
           "Last File:" +
           lines +
           "\r\n\r\nYes sends them all again in this claim file (only when the payer did not receive the first "
           "ones; discard a batch that waits in the out-box, or the payer receives its claims twice).\r\n"
           "No leaves them all out; mark the invoices billed in AltaPoint so that they are not selected again.";
}

std::string NoQualifyingLineMessage(std::int32_t invoice) {
    return "Invoice " + std::to_string(invoice) +
           " has no service line that can be billed to the insurance (every line is billed to the patient, marked "
           "never to be billed, or not a charge). This claim was left out of the claim file.";
}

std::string UnreadableClaimMessage(const std::string& claim, std::int32_t invoice, const std::string& values) {
    return "Claim " + claim + " (invoice " + std::to_string(invoice) + ") was left out of the claim file: " + values +
           " holds a character that cannot be written to a claim file. Correct it in AltaPoint; the claim stays "
           "pending and will be offered again the next time claims are selected.";
}

std::string LeftOutClaimMessage(const std::string& claim, std::int32_t invoice) {
    return "Claim " + claim + " (invoice " + std::to_string(invoice) +
           ") was left out of the claim file after an error. It stays pending in AltaPoint and will be offered "
           "again the next time claims are selected.";
}

GeneratorEnd RunGenerator(const GeneratorPorts& ports, ClaimData& data, TemplateCursor cursor,
                          const GeneratorPolicy& policy, const common::DateTime& now) {
    Run run(ports, data, std::move(cursor), policy, now);
    return run.run();
}

}  // namespace qm::altapoint
