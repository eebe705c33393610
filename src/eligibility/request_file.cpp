/*
 * Turns one finished request text into an X12 270 file in the carrier's folder and records that
 * file in STATUS and the out-box. CreateEligibilityRequest checks the carrier and both interchange
 * IDs, picks a free name and a batch number, writes what Interchange and TransactionSet build, and
 * then adds the rows; a stage that fails ends the run there. SettleUnlistedRequestFiles covers a
 * run cut off between file and row: it finds such files by name, reads the batch number back from
 * the ISA segment and inserts the missing rows. The name format and the ISA layout therefore serve
 * both halves and must change in both together.
 */
#include "eligibility/request_file.h"

#include <algorithm>
#include <optional>
#include <set>

#include "batch/batch_number.h"
#include "batch/claim_run_lock.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/outbox_table.h"
#include "common/vbformat.h"
#include "common/x12_text.h"
#include "errordialogs/trim_blanks.h"
#include "intake/split.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::eligibility {

namespace {

constexpr int kPathNotFound = 76;
constexpr int kFileAccessError = 75;
// Numbers 0 to 99 give the hundred names a day that namesTakenText speaks of. A higher limit would
// need three digits, which requestFileNameOf does not accept.
constexpr int kLastSequence = 99;
// The sender and receiver fields of an ISA segment have this fixed width, so a shorter ID is
// filled with blanks and a longer one cannot be carried.
constexpr std::size_t kInterchangeIdWidth = 15;
// The one transaction set of an interchange carries this control number.
constexpr std::string_view kTransactionControl = "0001";
// The trace numbers' originator: "9" and a user-assigned number.
constexpr std::string_view kTraceOriginator = "9000000001";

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

// An interchange ID: one to fifteen characters of the X12 character set
// without a separator.
bool validInterchangeId(const std::string& id) {
    // An ID passes only when toX12Charset leaves it unchanged, so one that would have to be
    // altered is refused instead of being sent as something else. The last test turns away an ID
    // of blanks alone, which would look like an empty field once padded.
    return !id.empty() && id.size() <= kInterchangeIdWidth && common::toX12Charset(id) == id &&
           !common::holdsX12Separator(id, "|") && id.find_first_not_of(' ') != std::string::npos;
}

std::string badIdText(std::string_view abbr, const std::string& what, const std::string& id) {
    return "We could not create an eligibility request for the carrier with the abbreviation '" + std::string(abbr) +
           "' because its " + what + " '" + id +
           "' is empty, longer than 15 characters or holds a character an X12 file cannot carry. These requests "
           "stay in the list. Please correct it and try again.";
}

// The text must not be longer than the width, because the subtraction is unsigned and would wrap
// to a huge count. CreateEligibilityRequest ensures this by running validInterchangeId on both IDs
// first.
std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// Fills with zeros on the left and cuts nothing: 42 at width 4 gives "0042", while 12345 at width
// 4 stays "12345". The number must not be negative, or the zeros would stand before its sign.
std::string zeroPadded(std::int32_t n, int width) {
    std::string digits = std::to_string(n);
    return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(digits.size(), width), '0') + digits;
}

// The inquiry of a subscriber or dependent: the date the eligibility is
// asked for (307, eligibility) and the health benefit plan coverage.
std::string inquirySegments(const common::DateTime& day) {
    return "DTP*307*D8*" + common::FormatDate(day, "yyyymmdd") + "~EQ*30~";
}

}  // namespace

// Walks the levels once, in the order given, and numbers them from 1. A level finds its parent
// through the last number seen one level up, so the list must hold each parent before its
// children.
std::string TransactionSet(const RequestText& text, std::int32_t batch) {
    const common::DateTime& made = text.made;
    std::string body = "BHT*0022*13*BATCH*" + common::FormatDate(made, "yyyymmdd") + "*" +
                       common::FormatDate(made, "hhnn") + "~";
    // The parent numbers stay until a new level of the same kind replaces them. For payer,
    // provider, subscriber, dependent, subscriber the numbers run 1 to 5, and the second
    // subscriber (5) links to provider 2, just as the first (3) does.
    int hl = 0, payerHl = 0, providerHl = 0, subscriberHl = 0;
    // Date, batch number and level: unique among the files of the batch
    // numbers in use, whatever minute they are written in.
    const std::string trace = common::FormatDate(made, "yymmdd") + zeroPadded(batch, 4);
    // hl is captured by reference, so the trace carries the number of the level being written at
    // the time of the call. Batch 42 at level 3 puts "00423" after the date.
    auto traceSegment = [&] { return "TRN*1*" + trace + std::to_string(hl) + "*" + std::string(kTraceOriginator) + "~"; };
    const std::vector<RequestLevel>& levels = text.levels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const RequestLevel& e = levels[i];
        // The levels are a flat list, so a level has a child exactly when the next entry is
        // deeper. A subscriber followed by a dependent gets "1"; one followed by another
        // subscriber, or standing last, gets "0".
        const bool hasChild = i + 1 < levels.size() && levels[i + 1].level > e.level;
        ++hl;
        switch (e.level) {
            case Level::Payer:
                // The payer has no parent, hence the empty field after its number. Its child flag
                // is a fixed "1", as is the provider's, so the list must put a level beneath each
                // of them.
                payerHl = hl;
                body += "HL*" + std::to_string(hl) + "**20*1~" + e.group;
                break;
            case Level::Provider:
                providerHl = hl;
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(payerHl) + "*21*1~" + e.group;
                break;
            case Level::Subscriber:
                subscriberHl = hl;
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(providerHl) + "*22*" +
                        (hasChild ? "1" : "0") + "~";
                // The trace goes before the person's group and the inquiry after it, as the
                // segment order of a 270 asks. A subscriber who merely carries a dependent gets
                // the group alone, so no question is put about that subscriber.
                body += e.asked ? traceSegment() + e.group + inquirySegments(made) : e.group;
                break;
            case Level::Dependent:
                // A dependent is written as asked about whatever its asked flag says, and the
                // request count in CreateEligibilityRequest follows the same rule. Nothing goes
                // below this level, so its child flag is "0".
                body += "HL*" + std::to_string(hl) + "*" + std::to_string(subscriberHl) + "*23*0~" + traceSegment() +
                        e.group + inquirySegments(made);
                break;
        }
    }
    // SE counts every segment from ST to SE, and each ends in "~"; the 2 stands for ST and SE,
    // which are not in the body. A body of ten segments gives SE*12. This holds because no group
    // may contain a "~" that does not end a segment.
    const auto segments = std::count(body.begin(), body.end(), '~') + 2;
    return "ST*270*" + std::string(kTransactionControl) + "~" + body + "SE*" + std::to_string(segments) + "*" +
           std::string(kTransactionControl) + "~";
}

std::string Interchange(const RequestText& text, const std::string& senderId, std::int32_t control, bool test,
                        const common::DateTime& now) {
    // One number is written in two shapes: nine digits in ISA and IEA, plain in GS and GE. Batch
    // 42 gives "000000042" and "42". The closing segments must repeat the form of their opening
    // ones.
    const std::string isaControl = zeroPadded(control, 9);
    const std::string groupControl = std::to_string(control);
    // ISA is a segment of fixed length, so its IDs are padded, while GS takes the same IDs without
    // blanks. controlNumberOf reads this segment back and depends on its length and on the place
    // of the control number. The envelope is dated by `now`, the transaction set inside by
    // text.made.
    return "ISA*00*          *00*          *ZZ*" + padded(senderId, kInterchangeIdWidth) + "*ZZ*" +
           padded(text.receiverId, kInterchangeIdWidth) + "*" + common::FormatDate(now, "yymmdd") + "*" +
           common::FormatDate(now, "hhnn") + "*U*00401*" + isaControl + "*0*" + (test ? "T" : "P") + "*:~" +
           "GS*HS*" + senderId + "*" + text.receiverId + "*" + common::FormatDate(now, "yyyymmdd") + "*" +
           common::FormatDate(now, "hhnn") + "*" + groupControl + "*X*004010X092A1~" + TransactionSet(text, control) +
           "GE*1*" + groupControl + "~IEA*1*" + isaControl + "~";
}

std::string WrittenFilesText(const std::vector<WrittenRequestFile>& files) {
    if (files.empty()) return {};
    std::string text = files.size() == 1 ? std::string("One eligibility request file was written:")
                                         : std::to_string(files.size()) + " eligibility request files were written:";
    for (const WrittenRequestFile& f : files)
        text += "\r\n" + f.path + " (carrier " + f.carrierAbbr + ", payer ID " + f.receiverId + ", " +
                std::to_string(f.requests) + (f.requests == 1 ? " request" : " requests") + ", batch " +
                std::to_string(f.batch) + ")";
    return text + "\r\n\r\nThey wait in the out-box with the status \"" + std::string(kStatusEligibilityRequest) +
           "\" until they are sent.";
}

std::string RequestFileName(const std::string& folder, std::string_view abbr, const common::DateTime& day, int n) {
    // The number is not padded, so the names of a day end in "-0", "-1" and so on up to "-99".
    // requestFileNameOf has to accept what is built here.
    return folder + std::string(abbr) + common::FormatDate(day, "yymmdd") + "-" + std::to_string(n) + ".270";
}

bool CreateEligibilityRequest(const RequestText& text, const std::string& abbr, RequestFileContext& context) {
    common::ErrorGuard guard(context.prompter, "CreateEligibilityRequest");
    std::optional<db::RowSet> carrier;
    // The database object lives only inside this step. queryAll puts the rows into `carrier`,
    // which the later steps read through `field`.
    guard.step(20, [&] {
        db::Database dataDb(context.shared.DataFolder);
        carrier = dataDb.queryAll(
            "SELECT CAR_NAME, CAR_PATH, AUTOSEND, BBSPHONE, PROTOCOL, EMULATION, SUB_ID, TEST_PROD FROM CARRIER "
            "WHERE CAR_ABBR = ?",
            {abbr});
    });
    // `carrier` stays empty when the query did not finish, which is a different case from a
    // finished query without rows; that one gets its own message below.
    if (guard.aborted() || !carrier) return false;
    if (carrier->rows.empty()) {
        context.prompter.messageBox(carrierNotFoundText(abbr), std::string(intake::kApplicationTitle),
                                    dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    // Gives any column of the first row as text, whatever type the table holds it in. A null, or a
    // type not named here, becomes "", so an empty CAR_PATH or SUB_ID is caught by the tests that
    // follow.
    auto field = [&](const char* name) {
        const db::Value& v = carrier->at(0, name);
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
        return std::string();
    };

    auto refuse = [&](const std::string& message) {
        context.prompter.messageBox(message, std::string(intake::kApplicationTitle), dlg::Buttons::OKOnly,
                                    dlg::Icon::None);
        return false;
    };
    // The IDs are tested before a name or a batch number is looked for, so a refused request uses
    // up neither. The submitter ID is trimmed first, and it is the trimmed text that goes into the
    // file.
    const std::string senderId = std::string(errordialogs::trimBlanks(field("SUB_ID")));
    if (!validInterchangeId(senderId)) return refuse(badIdText(abbr, "submitter ID", senderId));
    if (!validInterchangeId(text.receiverId)) return refuse(badIdText(abbr, "payer ID", text.receiverId));

    std::string folder, path;
    bool taken = false;
    guard.step(40, [&] {
        folder = field("CAR_PATH");
        if (folder.empty() || !fs::isFolder(folder))
            throw NumberedError(kPathNotFound, "Path not found: '" + folder + "'");
        folder = common::EndingSlash(folder);
        const common::DateTime today = context.now();
        // The loop runs only while `path` is empty, so the search has to start from an empty one.
        // With "-0" and "-1" on the disk it stops at "-2"; a gap left by a removed file is used
        // again.
        path.clear();
        for (int n = 0; n <= kLastSequence && path.empty(); ++n) {
            const std::string name = RequestFileName(folder, abbr, today, n);
            if (!fs::exists(name)) path = name;
        }
        // This line is not reached when the folder is missing, because the throw above leaves the
        // step. `taken` therefore separates a full day from a failed step, and the names message
        // appears for the full day alone.
        taken = path.empty();
    });
    if (guard.aborted() || path.empty()) {
        if (taken)
            context.prompter.messageBox(namesTakenText(abbr, folder), std::string(intake::kApplicationTitle),
                                        dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }

    // The batch number the file gets numbers its interchange; it is stored
    // only once the file stands.
    std::int32_t batch = 0;
    guard.step(50, [&] {
        // Reaching the list loads the out-box first, from STATUS.
        intake::OutboxList& list = context.outbox.list();
        auto app = common::RegistryRoutines::at(context.settings, common::kApplicationSettings);
        // The stored BATCHID (0 when there is none yet) is where the search begins. Nothing is
        // stored here, so a write that fails below leaves the setting as it was.
        batch = qm::batch::FreeBatchNumber(app.getNumber("BATCHID", 0), list, context.shared.DataFolder);
    });
    // Batch numbers start at 1, so 0 still standing here means that the step did not finish.
    if (batch == 0) return false;

    bool written = false;
    guard.step(60, [&] {
        // rfind with position 0 tests the start of the text alone: "T", "test" and "Test" mark
        // test data, while an empty field counts as production.
        const std::string interchange =
            Interchange(text, senderId, batch, common::UCase(field("TEST_PROD")).rfind('T', 0) == 0, context.now());
        std::string error;
        if (!fs::writeFile(path, interchange + "\r\n", true, &error)) throw NumberedError(kFileAccessError, error);
        // Set after the write has succeeded, so a throw in this step makes the function return
        // before any row or setting names the file.
        written = true;
    });
    if (!written) return false;

    bool listed = false, inStatus = false;
    guard.step(70, [&] {
        intake::OutboxList& list = context.outbox.list();
        // The number goes to the settings store and to the shared values together, so both name
        // the batch just used.
        qm::batch::StoreBatchNumber(context.settings, batch);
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
        // The values come from the out-box row itself, so STATUS and the list agree. This has to
        // run before the row is moved into the list, because its fields may be empty afterwards.
        dataDb.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES (?, ?, ?, ?, ?)",
                    {row.field(4), row.field(2), row.field(1), row.text(), row.field(3)});
        inStatus = true;

        list.add(std::move(row));
        context.outbox.refresh();
        listed = true;
        // Counts people, not levels: a payer, a provider and a subscriber who only carries a
        // dependent add nothing. One subscriber asked about and one with a single dependent make
        // 2.
        int requests = 0;
        for (const RequestLevel& level : text.levels)
            requests += level.level == Level::Dependent || (level.level == Level::Subscriber && level.asked);
        context.written.push_back({path, abbr, text.receiverId, requests, batch});
    });
    // A request the out-box could not list is never sent: its file goes
    // (no other program writes under its name), and its rows stay in the
    // wizard's list to be made again.
    if (!inStatus) fs::removeFile(path);
    // True needs both the STATUS row and the entry in the list. A failure between the two keeps
    // the file, since a STATUS row already names it, but still returns false.
    return listed;
}

namespace {

// The name of a request file of `abbr` (see RequestFileName): the
// abbreviation, six digits, "-", a number of one or two digits and ".270".
bool requestFileNameOf(const std::string& name, const std::string& abbr) {
    // Eleven characters after the abbreviation are the least that lets rest[0] to rest[6] be read
    // once ".270" is taken off. A name of just that length has no number after its dash and fails
    // in the last test.
    if (abbr.empty() || name.size() < abbr.size() + 11 || name.compare(0, abbr.size(), abbr) != 0) return false;
    std::string_view rest = std::string_view(name).substr(abbr.size());
    if (rest.size() < 11 || common::UCase(rest.substr(rest.size() - 4)) != ".270") return false;
    rest.remove_suffix(4);
    for (std::size_t i = 0; i < 6; ++i)
        if (rest[i] < '0' || rest[i] > '9') return false;
    // The fixed place of the dash also keeps similar abbreviations apart. A file of carrier "AB1"
    // looked at as one of "AB" has seven digits before its dash, so rest[6] is a digit and the
    // name is refused.
    if (rest[6] != '-') return false;
    const std::string_view n = rest.substr(7);
    return !n.empty() && n.size() <= 2 && n.find_first_not_of("0123456789") == std::string_view::npos;
}

// A path as the out-box and this look compare them: normal and in capitals.
std::string pathKey(const std::filesystem::path& path) { return common::UCase(path.lexically_normal().string()); }

// The interchange control number (ISA13) of a request file's text; 0 when
// it holds no whole ISA segment with one.
std::int32_t controlNumberOf(const std::string& text) {
    constexpr std::size_t kIsaLength = 106;
    if (text.size() < kIsaLength || text.compare(0, 3, "ISA") != 0) return 0;
    // The separator is taken from the file, as ISA itself defines it: the character right after
    // the segment name.
    const char separator = text[3];
    std::size_t at = 0;
    // The first find lands on the separator in front of ISA01, so the thirteenth lands on the one
    // in front of ISA13, and the nine digits start just behind it.
    for (int i = 0; i < 13; ++i) {
        at = text.find(separator, at + 1);
        if (at == std::string::npos) return 0;
    }
    const std::string digits = text.substr(at + 1, 9);
    if (digits.size() != 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const long n = std::stol(digits);
    // Batch numbers run from 1 to 9999. "000000042" gives 42, while "000000000" and "000010000"
    // give 0 and are reported as unreadable.
    return n > 0 && n <= 9999 ? static_cast<std::int32_t>(n) : 0;
}

struct UnlistedRequest {
    std::filesystem::path file;
    std::string abbr, carrierName;
};

// The request files of the carriers' folders no STATUS row names (the
// out-box's rows are read only when a folder holds a request file).
std::vector<UnlistedRequest> unlistedRequests(const std::string& dataFolder) {
    db::Database dataDb(dataFolder);
    std::vector<UnlistedRequest> named;
    // A carrier table of a layout without the carriers' folders names none.
    std::set<std::string> columns;
    // The column names are compared in capitals, so the case used in the table does not matter.
    for (const dbf::FieldDef& field : dataDb.fields("CARRIER")) columns.insert(common::UCase(field.name));
    for (const char* column : {"CAR_ABBR", "CAR_NAME", "CAR_PATH"})
        if (!columns.count(column)) return named;
    // Two CARRIER rows may lead to the same file, for instance with one abbreviation and one
    // folder entered twice. The first row to reach it gives the carrier name, and the file is
    // listed once.
    std::set<std::string> looked;
    auto carriers = dataDb.query("SELECT CAR_ABBR, CAR_NAME, CAR_PATH FROM CARRIER");
    while (carriers.next()) {
        const std::string abbr = carriers.text(0), folder = carriers.text(2);
        if (abbr.empty() || folder.empty() || !fs::isFolder(folder)) continue;
        std::error_code ec;
        // With an error code in place of an exception, a folder that cannot be opened gives an
        // empty loop, and the other carriers are still looked at.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (!requestFileNameOf(name, abbr) || !entry.is_regular_file(ec)) continue;
            const std::filesystem::path file = std::filesystem::path(common::EndingSlash(folder)) / name;
            if (looked.insert(pathKey(file)).second) named.push_back({file, abbr, carriers.text(1)});
        }
    }
    if (named.empty()) return named;
    // Both sides go through pathKey, so a STATUS path that differs in case or holds a "." part
    // still counts as naming the file. With no STATUS table the set stays empty and each file
    // found counts as unlisted.
    std::set<std::string> listed;
    if (fs::findCaseBlind(dataFolder, "STATUS.dbf")) {
        auto rows = dataDb.query("SELECT FILE FROM STATUS");
        while (rows.next())
            if (const std::string file = rows.text(0); !file.empty()) listed.insert(pathKey(file));
    }
    std::vector<UnlistedRequest> found;
    for (UnlistedRequest& request : named)
        if (!listed.count(pathKey(request.file))) found.push_back(std::move(request));
    return found;
}

}  // namespace

std::string SettleUnlistedRequestFiles(const std::string& dataFolder) {
    // A first look without the lock, so a start with nothing to settle does not hold up other
    // workstations.
    if (unlistedRequests(dataFolder).empty()) return {};
    // A Create File of another program may be between a file and its row.
    std::string holder;
    const batch::ClaimRunHold hold = batch::TakePracticeLock(dataFolder, std::string(kRequestLockName), &holder);
    if (!hold.held()) return {};
    std::string listedText, unreadText;
    // Each file's batch number first: the out-box is opened (and its table
    // made when missing) once, and only when a file is to be listed.
    std::vector<std::pair<const UnlistedRequest*, std::int32_t>> readable;
    // The answer of the first look may be out of date by now, so the folders are read again under
    // the lock. `readable` keeps pointers into this vector, which must therefore stay unchanged
    // until the inserts are done.
    const std::vector<UnlistedRequest> requests = unlistedRequests(dataFolder);
    for (const UnlistedRequest& request : requests) {
        // A file that cannot be read becomes an empty text, which has no control number, so it
        // ends up among the unread files and is left alone.
        const std::int32_t batch = controlNumberOf(fs::readFile(request.file).value_or(""));
        if (batch == 0) unreadText += "\r\n" + request.file.string();
        else readable.emplace_back(&request, batch);
    }
    int listedCount = 0;
    std::optional<db::Database> dataDb;
    if (!readable.empty()) {
        // The table has to exist before the inserts below. It is looked for without regard to
        // case, so one named "status.dbf" is not created a second time.
        if (!fs::findCaseBlind(dataFolder, "STATUS.dbf")) common::tables::OutBoxCreateStatusTable(dataFolder);
        dataDb.emplace(dataFolder);
    }
    for (const auto& [request, batch] : readable) {
        dataDb->exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES (?, ?, ?, ?, ?)",
                     {request->file.string(), request->abbr, request->carrierName, std::to_string(batch),
                      std::string(kStatusEligibilityRequest)});
        ++listedCount;
        listedText += "\r\n" + request->file.string() + " (carrier " + request->abbr + ", batch " +
                      std::to_string(batch) + ")";
    }
    std::string text;
    if (listedCount > 0)
        text = std::string(listedCount == 1 ? "An eligibility request file" : "Eligibility request files") +
               " made just before the program last ended had not reached the out-box. " +
               (listedCount == 1 ? "It is" : "They are") + " listed there now with the status \"" +
               std::string(kStatusEligibilityRequest) + "\", to be sent:" + listedText;
    // The two reports can stand together, with a blank line between them when the first is there.
    if (!unreadText.empty())
        text += std::string(text.empty() ? "" : "\r\n\r\n") +
                "These files are named as eligibility requests but are not in the out-box, and their batch "
                "number cannot be read, so they were left as they are:" + unreadText;
    return text;
}

}  // namespace qm::eligibility
