/*
 * Turns a payer's 997 acknowledgment into report rows naming the sent segment, patient, claim and
 * payer behind each error. Build997Report reads the 997 into rows, groups them by batch and has
 * DBFMergeFor997 load each batch's claim file as a list of segments tagged from the ANSI_SEG
 * catalogue. An error's segment position then leads to an index into that list. DBFMergeFor997
 * also leaves the claim file's separators in the shared values, which Build997Report uses right
 * after, so each batch must be loaded and matched before the next. The rows go to the 997RPT table
 * last.
 */
#include "responses/ack_detail_report.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/error_guard.h"
#include "common/line_ends.h"
#include "common/tables/create_table.h"
#include "common/vbformat.h"
#include "common/x12_codec.h"
#include "intake/routing.h"
#include "intake/split.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "responses/ack_codes.h"
#include "responses/ack_translation.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

using dbf::FieldType;
namespace tables = common::tables;

constexpr const char* kApplicationTitle = "Quillmark";
constexpr const char* kIncompleteAckTitle = "Incomplete 997 file";
constexpr std::string_view kBlank = "{BLANK}";

dbf::FieldDef text(const char* name, int width) { return {name, FieldType::Character, width, 0}; }
dbf::FieldDef number(const char* name, int width) { return {name, FieldType::Numeric, width, 0}; }

std::string fit(std::string_view value, int width) {
    return std::string(value.substr(0, std::min<std::size_t>(value.size(), static_cast<std::size_t>(width))));
}

void deleteTableFile(const std::filesystem::path& folder, const std::string& fileName) {
    if (auto existing = fs::findCaseBlind(folder, fileName)) {
        std::string error;
        if (!fs::removeFile(*existing, &error))
            throw NumberedError(75, "Path/File access error: " + existing->string());
    }
}

// Positions count from 1 and must be at least 1; one past the end gives an empty string. For the
// text ABC, position 3 is "C" and position 4 is "".
std::string charAt(std::string_view text, std::size_t position) {
    return position <= text.size() ? std::string(text.substr(position - 1, 1)) : std::string();
}

// The text with a CR LF after every terminator.
std::string breakAfter(std::string_view text, std::string_view terminator) {
    if (terminator.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == terminator[0]) out += "\r\n";
    }
    return out;
}

struct CatalogueRow {
    std::int32_t segIndex = 0;
    std::string segId;
    std::string qualifier;
    std::string subLoop;
    std::string name;
};

// The order by SEGINDEX is a rule the caller builds on: DBFMergeFor997 searches forward only from
// its cursor, so rows out of order could be passed over. A missing table is reported by name
// before the query runs.
std::vector<CatalogueRow> readCatalogue(const std::filesystem::path& dataFolder) {
    db::Database db(dataFolder);
    if (!db.tableExists("ANSI_SEG"))
        throw db::DbError(db::ErrorKind::TableMissing, "The table 'ANSI_SEG' could not be found.", "ANSI_SEG");
    std::vector<CatalogueRow> rows;
    db::Rows r = db.query("SELECT SEGINDEX, SEGID, QUALIFIER, SUBLOOP, NAME FROM ANSI_SEG ORDER BY SEGINDEX");
    while (r.next())
        rows.push_back({static_cast<std::int32_t>(r.integer(0)), r.text(1), r.text(2), r.text(3), r.text(4)});
    return rows;
}

// The first catalogue row numbered `segIndex`, or `current` when there is none.
std::size_t positionOn(const std::vector<CatalogueRow>& catalogue, std::int32_t segIndex, std::size_t current) {
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].segIndex == segIndex) return i;
    return current;
}

std::string noMatchText(const std::string& line) {
    return "Error: No Match Found for the following record: " + line +
           "\r\nThis error can occur for several reasons:"
           "\r\n1)You have a segment that is out of place, or is a duplicate, which usually indicates a corrupt or "
           "incorrect form file."
           "\r\n2)You have no entry in the ANSISEG table for this segment."
           "\r\nIn either case you will want make a note of the above information, and contact your Quillmark "
           "representative to have this problem corrected. Pressing OK will continue to process your batch, but "
           "this record will be ignored.";
}

// The values stand in the column order of RAW997D, and each width given to fit repeats that
// column's width, so the two must change together. rawData goes to the memo column uncut.
void writeSentSegments(const std::filesystem::path& workFolder, const std::vector<SentSegment>& segments) {
    dbf::Table table = dbf::Table::open(workFolder / RAW997D().fileName);
    dbf::Table::Appender appender(table);
    for (const SentSegment& s : segments) {
        appender.append({fit(s.carAbbr, 10), fit(s.carPath, 254), fit(s.payer, 100), fit(s.loop, 10),
                         fit(s.ptName, 100), fit(s.claimInfo, 50), fit(s.segName, 100),
                         static_cast<std::int64_t>(s.segIndex), s.rawData});
    }
    appender.flush();
}

std::string dbfDate(const common::DateTime& date) { return common::FormatDate(date, "yyyymmdd"); }

// One value for each of the 20 columns of RPT997, in its order; the empty dbf::Value stands for
// ERRORNO. A column added there needs a value here at the same place.
void writeReportRows(const std::filesystem::path& workFolder, const std::vector<AckErrorRow>& rows) {
    dbf::Table table = dbf::Table::open(workFolder / RPT997().fileName);
    dbf::Table::Appender appender(table);
    for (const AckErrorRow& r : rows) {
        appender.append({dbfDate(r.fileDate), fit(r.testProd, 4), fit(r.senderId, 254), fit(r.carrier, 254),
                         fit(r.batch, 254), fit(r.ptName, 254), fit(r.billNo, 254),
                         static_cast<std::int64_t>(r.segPos), fit(r.segIndex, 254), fit(r.segName, 254),
                         fit(r.segValue, 254), fit(r.elementId, 254), fit(r.elementNum, 50), fit(r.subElNum, 50),
                         fit(r.fldName, 254), fit(r.fldValue, 254), fit(r.errDesc, 254), fit(r.fldDesc, 254),
                         dbf::Value{}, fit(r.ackNote, 254)});
    }
    appender.flush();
}

// A whole number in text, as a position or an element number must be.
std::optional<std::int32_t> wholeNumber(std::string_view text) {
    // from_chars takes neither leading blanks nor a plus sign, and the end test refuses trailing
    // characters: "12" gives 12, while "12a", " 12", an empty text and a number past 32 bits give
    // nothing. A minus sign is accepted, so the range is left to the caller.
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The field name the carrier's rule table gives an element; "Unknown" when the
// carrier, its folder or its rule table is missing or has no such row.
std::string fieldName(const SentSegment& sent, const std::string& elementId) {
    // These tests come before the database is opened. The abbreviation is checked because it
    // becomes part of a table name, which cannot be bound as a query parameter like the two values
    // below.
    if (!intake::IsUsableCarrierAbbr(sent.carAbbr) || sent.carPath.empty() || !fs::isFolder(sent.carPath))
        return "Unknown";
    db::Database carrier(sent.carPath);
    const std::string table = sent.carAbbr + "MATRIX";
    if (!carrier.tableExists(table)) return "Unknown";
    db::Rows rows = carrier.query("SELECT NAME FROM \"" + table + "\" WHERE SEGINDEX = ? AND ELEMENT_ID = ?",
                                  {static_cast<std::int64_t>(sent.segIndex), elementId});
    return rows.next() ? rows.text(0) : std::string("Unknown");
}

}  // namespace

const tables::TableDef& RAW997D() {
    static const tables::TableDef def{
        "RAW997D", "RAW997D.dbf",
        {text("CAR_ABBR", 10), text("CAR_PATH", 254), text("PAYER", 100), text("LOOP", 10), text("PTNAME", 100),
         text("CLAIMINFO", 50), text("SEGNAME", 100), number("SEGINDEX", 6), {"RAWDATA", FieldType::Memo, 10, 0}},
        true};
    return def;
}

const tables::TableDef& RPT997() {
    static const tables::TableDef def{
        "997RPT", "997RPT.dbf",
        {{"FILEDATE", FieldType::Date, 8, 0}, text("TESTPROD", 4), text("SENDERID", 254), text("CARRIER", 254),
         text("BATCH", 254), text("PT_NAME", 254), text("BILLNO", 254), number("SEGPOS", 11),
         text("SEGINDEX", 254), text("SEGNAME", 254), text("SEGVALUE", 254), text("ELEMENT_ID", 254),
         text("ELEMENTNUM", 50), text("SUBELNUM", 50), text("FLDNAME", 254), text("FLDVALUE", 254),
         text("ERRDESC", 254), text("FLDDESC", 254), number("ERRORNO", 6), text("ACK_NOTE", 254)},
        true};
    return def;
}

void Create997RawDataTable(const std::filesystem::path& folder) {
    tables::createTable(folder, RAW997D(), dbf::Keeping::Work);
}
void Create997RPTTable(const std::filesystem::path& folder) { tables::createTable(folder, RPT997(), dbf::Keeping::Work); }

// Only a batch made wholly of digits becomes a file name, so a blank mark, a path separator or a
// dot in the 997 gives nullopt. Digits are kept as text: batch 00123 looks for 00123.txt. The file
// may not exist; the caller tests that.
std::optional<std::filesystem::path> claimFileOfBatch(const std::filesystem::path& dataFolder, std::string_view batch) {
    if (batch.empty() || !std::all_of(batch.begin(), batch.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::filesystem::path folder = dataFolder / "ClaimFiles";
    if (auto found = fs::findCaseBlind(dataFolder, "ClaimFiles")) folder = *found;
    return fs::resolveCaseBlind(folder / (std::string(batch) + ".txt"));
}

// Tags each segment of a claim file with loop, patient, claim, payer and catalogue row. The file
// is first split into one segment a line; then a cursor walks the catalogue forward, jumping to a
// fixed row at segments that open a loop and otherwise searching on from the last match. The
// carrier is filled in at the end, and the list goes both to the RAW997D table and back to the
// caller.
SentClaimFile DBFMergeFor997(common::SharedValues& shared, dlg::Prompter& prompter, AckReportProgress& progress,
                             const std::filesystem::path& claimFile, const std::filesystem::path& workFolder) {
    SentClaimFile result;
    const std::filesystem::path dataFolder = shared.DataFolder;
    common::ErrorGuard guard(prompter, "DBFMergeFor997");
    auto finish = [&] {
        result.aborted = guard.aborted();
        return result;
    };

    guard.step(10, [&] {
        // The table is removed and made anew on every call, since Build997Report calls this once
        // for each batch with the same work folder; in the end it holds the last batch loaded.
        deleteTableFile(workFolder, RAW997D().fileName);
        common::ErrorGuard create(prompter, "Create997RawDataTable");
        create.step(1, [&] { Create997RawDataTable(workFolder); });
    });
    std::vector<CatalogueRow> catalogue;
    guard.step(20, [&] { catalogue = readCatalogue(dataFolder); });
    std::string normalised;
    guard.step(30, [&] {
        std::string error;
        const std::optional<std::string> raw = fs::readFile(claimFile, &error);
        if (!raw) throw NumberedError(53, "File not found: " + claimFile.string());
        // Line breaks come out before the separators are read, because the ISA segment is of fixed
        // length and its characters 104, 105 and 106 are the element separator, the sub-element
        // separator and the terminator. A break inside it would shift them.
        const std::string text = common::withoutCrLf(*raw);
        shared.ElementSeparator = charAt(text, 104);
        shared.SubElementSeparator = charAt(text, 105);
        shared.SegmentTerminator = charAt(text, 106);
        normalised = breakAfter(text, shared.SegmentTerminator);
        // This changes the claim file on disk to one segment a line, so loading needs write access
        // to it; a file that cannot be written fails the step though its text was read.
        if (!fs::writeFile(claimFile, normalised + "\r\n", false, &error))
            throw NumberedError(75, "Path/File access error: " + claimFile.string());
    });
    if (guard.aborted()) return finish();

    progress.setBarMax(static_cast<std::int64_t>(normalised.size()));
    progress.setBarValue(0);
    progress.setCurrentAction("Loading Data from Claim File");

    const std::string& sep = shared.ElementSeparator;
    // Built only here, after step 30 has set the separators of this very file; earlier they could
    // still be those of the batch before.
    const common::X12Separators seps = common::X12Separators::of(shared);
    auto element = [&](int n, std::string_view line) { return common::GetFieldValue(seps, n, 0, line, false); };

    // The SEGINDEX to jump to before the line is searched; 0 means no jump and is put back after
    // each one.
    std::int32_t anchor = 0;
    std::string loop, ptName, claimInfo, payer, segName, carAbbr;
    std::int32_t lastSegIndex = 0;
    bool matchedOnce = false;
    std::size_t cursor = 0;
    std::int64_t barValue = 0;
    const std::int64_t barMax = static_cast<std::int64_t>(normalised.size());

    int lineNumber = 0;
    for (const std::string& line : common::linesOf(normalised)) {
        if (line.empty()) continue;
        ++lineNumber;
        const std::string_view l(line);
        // Segments that open a loop move the search to where that loop begins in the catalogue.
        // Without the jump a second claim would find no match, because the cursor is already past
        // those rows. With "*" as separator, "CLM*A1*100~" sets anchor 5500, loop 2300 and claim
        // A1.
        if (l.starts_with("ISA" + sep + "0")) {
            anchor = 10, loop = "0", ptName.clear();
        } else if (l.starts_with("NM1" + sep + "41")) {
            anchor = 400, loop = "1000A", ptName.clear();
        } else if (l.starts_with("NM1" + sep + "40")) {
            anchor = 700, loop = "1000B", ptName.clear();
            guard.step(100, [&] { carAbbr = intake::GetCarAbbrFromCode(shared, prompter, line, ""); });
            if (guard.aborted()) break;
        } else if (l.starts_with("HL" + sep)) {
            const std::string level = element(3, l);
            if (level == "20") anchor = 900, loop = "2000A", ptName.clear();
            else if (level == "22") anchor = 2400, loop = "2000B";
            else if (level == "23") anchor = 4600, loop = "2000C";
        } else if (l.starts_with("ST" + sep)) {
            // Each transaction set is read from the catalogue's start again.
            anchor = 100, ptName.clear(), claimInfo.clear();
        } else if (l.starts_with("CLM" + sep)) {
            anchor = 5500, loop = "2300", claimInfo = element(1, l);
        } else if (l.starts_with("LX" + sep)) {
            anchor = 16100, loop = "2400";
        } else if (l.starts_with("SE" + sep) || l.starts_with("GE" + sep)) {
            loop = "9999";
        }

        if (anchor != 0) {
            cursor = positionOn(catalogue, anchor, cursor);
            anchor = 0;
        }
        std::size_t found = catalogue.size();
        for (std::size_t i = cursor; i < catalogue.size(); ++i) {
            const CatalogueRow& row = catalogue[i];
            // The line must begin with id, separator and qualifier: a row REF with qualifier EI
            // takes "REF*EI*123~". A row with an empty qualifier takes any segment of that id, and
            // the first fitting row from the cursor on wins.
            if (l.starts_with(row.segId + sep + row.qualifier)) {
                found = i;
                break;
            }
        }
        if (found < catalogue.size()) {
            const CatalogueRow& row = catalogue[found];
            lastSegIndex = row.segIndex;
            loop = row.subLoop;
            segName = row.name;
            matchedOnce = true;
            // Three rows change the carried values: 2700 sets the patient, 2400 clears it so that
            // the segments up to the next name are not put under the patient before, and 3400 sets
            // the payer. An empty patient is what makes Build997Report look ahead for the next
            // one.
            if (row.segIndex == 2700) ptName = element(4, l) + ", " + element(3, l);
            else if (row.segIndex == 2400) ptName.clear();
            else if (row.segIndex == 3400) payer = element(3, l);
            cursor = found + 1;
        } else {
            prompter.messageBox(noMatchText(line), line + "-No Match was found for this record!",
                                dlg::Buttons::OKOnly, dlg::Icon::None);
            // The search resumes on the row matched last rather than after it, so a following line
            // may match that row again. Before the first match the cursor stays put.
            if (matchedOnce) cursor = positionOn(catalogue, lastSegIndex, cursor);
        }
        // A line without a match is added too, with the name and index of the last match:
        // Build997Report finds segments by position, and leaving one out would shift every later
        // error.
        result.segments.push_back({"", "", payer, loop, ptName, claimInfo, segName, lastSegIndex, line});

        const std::int64_t length = static_cast<std::int64_t>(line.size());
        // The bar counts segment bytes and is held at the maximum: at 900 of 1000 with a line of
        // 120, 1000 > 1019 is false and the bar goes to 1000.
        barValue = barMax > barValue + length - 1 ? barValue + length : barMax;
        progress.setBarValue(barValue);
    }

    std::string carPath;
    guard.step(200, [&] {
        db::Database db(dataFolder);
        db::Rows rows = db.query("SELECT CAR_PATH FROM CARRIER WHERE CAR_ABBR = ?", {carAbbr});
        carPath = rows.next() ? rows.text(0) : std::string();
    });
    if (carPath.empty()) carAbbr.clear();
    for (SentSegment& s : result.segments) {
        s.carAbbr = carAbbr;
        s.carPath = carPath;
    }
    guard.step(210, [&] { writeSentSegments(workFolder, result.segments); });
    return finish();
}

// Works in three stages: the lines of the 997 become error rows; the batches they name are checked
// for claim files; then each row is matched by position to a segment of its batch's claim file and
// completed. A batch that fails does not stop the others, only an abort does, and its unmatched
// rows stay in the report without claim details.
AckReport Build997Report(common::SharedValues& shared, dlg::Prompter& prompter, AckReportProgress& progress,
                         const std::filesystem::path& ackFile, const common::DateTime& today) {
    AckReport report;
    const std::filesystem::path dataFolder = shared.DataFolder;
    common::ErrorGuard guard(prompter, "tmrGo_Timer");

    // The run's own tables: another workstation's or window's detail report
    // made at the same time fills its own.
    guard.step(10, [&] {
        report.tables = ReportWorkFolder::make();
        common::ErrorGuard create(prompter, "Create997RPTTable");
        create.step(1, [&] { Create997RPTTable(report.tables->path()); });
    });
    NormalisedAck ack;
    std::vector<std::string> lines;
    guard.step(20, [&] {
        std::string error;
        const std::optional<std::string> raw = fs::readFile(ackFile, &error);
        if (!raw) throw NumberedError(53, "File not found: " + ackFile.string());
        // The payer's acknowledgment is read as it arrived and kept so.
        ack = normaliseAck(*raw);
        lines = ack.lines;
    });
    // A step may fail without the guard being aborted, so the folder is tested as well before
    // report.tables is used below.
    if (guard.aborted() || !report.tables) return report;

    progress.setBarMax(static_cast<std::int64_t>(lines.size()));
    progress.setBarValue(0);
    progress.setCurrentAction("Loading Report Information");

    auto value = [&](int n, std::string_view line) { return Get997Value(ack.separators, n, 0, line, false); };
    auto codeText = [&](const char* elementId, const std::string& code) {
        std::string found;
        // A failed lookup leaves the description empty, and the row is still made.
        common::ErrorGuard lookup(prompter, "Get997Error");
        lookup.step(1, [&] { found = Get997Error(dataFolder, elementId, code); });
        return found;
    };

    // An acknowledgment cut short: every row says so, and the segment it
    // ends inside is not read (its values may be cut).
    // A part cut short and followed by another interchange: its cut segment
    // is not read either.
    const std::vector<std::size_t> cutLines =
        splitCutInterchanges(lines, ack.separators.element.empty() ? '\0' : ack.separators.element[0]);
    const EnvelopeCheck envelope =
        checkEnvelope(lines, ack.separators.element.empty() ? '\0' : ack.separators.element[0],
                      ack.separators.terminator.empty() ? '\0' : ack.separators.terminator[0]);
    const std::string ackNote = envelope.whole() ? std::string() : incompleteFileWarning(envelope.problem);

    common::DateTime fileDate;
    std::string sender, receiver, testProd, batch, setControl;
    std::optional<InterchangeIds> interchange;
    // Headers set the values and only AK3 makes a row: sender and date come from the last ISA, the
    // batch from the last AK1, the set from the last AK2. The order of the lines is thus what ties
    // an error to its batch.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == envelope.cutSegment || std::find(cutLines.begin(), cutLines.end(), i) != cutLines.end()) continue;
        const std::string& line = lines[i];
        const std::string_view kind = std::string_view(line).substr(0, std::min<std::size_t>(3, line.size()));
        const int step = 100 + static_cast<int>(i);
        if (kind == "ISA") {
            guard.step(step, [&] {
                sender = value(6, line);
                receiver = Get997Value(ack.separators, 8, 0, line, true);
                interchange = idsOfInterchange(ack.separators, line);
                const std::string date = value(9, line);
                testProd = value(15, line) == "T" ? "TEST" : "PROD";
                // A date of {BLANK} is passed over and leaves fileDate as it was. Otherwise 240315
                // splits into year 24, month 3 and day 15, with the century chosen by today's
                // year; pieces that make no date raise a type mismatch.
                if (date != kBlank) {
                    const std::string yy = date.substr(0, 2);
                    const auto year = wholeNumber(yy);
                    const auto month = wholeNumber(date.size() > 2 ? date.substr(2, 2) : "");
                    const auto day = wholeNumber(date.size() > 4 ? date.substr(4) : "");
                    std::optional<common::DateTime> parsed;
                    if (year && month && day && yy.size() == 2)
                        parsed = common::DateTime::fromParts(nearestCenturyYear(*year, today.year()), *month, *day);
                    if (!parsed) throw NumberedError(13, "Type mismatch");
                    fileDate = *parsed;
                }
            });
        } else if (kind == "AK1") {
            batch = value(2, line);
            // A new group starts with no set number, so an AK3 that follows without an AK2 does
            // not take the set of the group before; setOf reads an empty number as the first set.
            setControl.clear();
        } else if (kind == "AK2") {
            setControl = Get997Value(ack.separators, 2, 0, line, true);
        } else if (kind == "AK3") {
            AckErrorRow row;
            row.ackNote = ackNote;
            row.setControl = setControl;
            row.fileDate = fileDate;
            row.testProd = testProd;
            row.senderId = sender;
            row.receiverId = receiver;
            row.interchange = interchange;
            row.batch = batch;
            const std::string segmentId = value(1, line);
            guard.step(step, [&] {
                const auto position = wholeNumber(value(2, line));
                if (!position) throw NumberedError(13, "Type mismatch");
                row.segPos = *position;
            });
            if (guard.aborted()) break;
            // With an AK4 on the next line the row names the element: segment NM1 and element 3
            // give "03" and "NM103", described by the AK403 code. Without one it names the segment
            // alone, described by the AK304 code.
            if (i + 1 < lines.size() && i + 1 != envelope.cutSegment && lines[i + 1].starts_with("AK4")) {
                std::string number = value(1, lines[i + 1]);
                if (number.size() == 1) number = "0" + number;
                row.elementNum = number;
                row.elementId = segmentId + number;
                row.errDesc = codeText("AK403", value(3, lines[i + 1]));
            } else {
                row.elementId = segmentId;
                row.errDesc = codeText("AK304", value(4, line));
            }
            report.rows.push_back(std::move(row));
        }
        if (guard.aborted()) break;
        if (static_cast<std::int64_t>(lines.size()) >= static_cast<std::int64_t>(i + 1))
            progress.setBarValue(static_cast<std::int64_t>(i + 1));
    }
    report.batch = batch;
    // Shared by the ways out once the rows have been read: it has them written whatever the
    // outcome, then lets an abort, even one during that writing, override the outcome asked for.
    auto finishWith = [&](AckReportOutcome outcome) {
        guard.step(900, [&] {
            if (report.tables) writeReportRows(report.tables->path(), report.rows);
        });
        report.outcome = guard.aborted() ? AckReportOutcome::Aborted : outcome;
        return report;
    };
    if (guard.aborted()) return finishWith(AckReportOutcome::Aborted);
    // Rows that were read whole still go on to a report when the file is cut short, each carrying
    // the note; only a cut file without any row ends here.
    if (report.rows.empty() && !envelope.whole()) {
        prompter.messageBox(ackNote + " No error of this acknowledgment was read whole, so no detailed report can be "
                                      "made. You may want to ask the payer to send it again.",
                            kIncompleteAckTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return finishWith(AckReportOutcome::Incomplete);
    }

    // Each batch the 997 answers is looked up in its own claim file: the
    // errors of one batch are never related to another batch's claims.
    std::vector<std::string> batches;
    for (const AckErrorRow& row : report.rows)
        if (std::find(batches.begin(), batches.end(), row.batch) == batches.end()) batches.push_back(row.batch);
    const bool several = batches.size() > 1;
    std::optional<AckReportOutcome> failure;
    bool anyReady = false;
    // The batches whose claim files are not on this computer are named in one box.
    std::vector<std::string> missing;
    for (const std::string& rowBatch : batches) {
        const std::optional<std::filesystem::path> claimFile = claimFileOfBatch(dataFolder, rowBatch);
        if (!claimFile || !fs::exists(*claimFile)) missing.push_back(rowBatch);
    }
    if (!missing.empty()) {
        std::string named;
        for (const std::string& b : missing) named += (named.empty() ? "" : ", ") + b;
        prompter.messageBox(
            "The Claim file referred to in your Aknowledgement file was not found on this computer. This can "
            "occur if you did not send the claim file from this computer that this report refers to. A detailed "
            "report is thus not available." +
                (several ? std::string(missing.size() > 1 ? "\r\n\r\nBatches: " : "\r\n\r\nBatch: ") + named
                         : std::string()),
            kApplicationTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        // Not final: batches with a claim file are still worked through, and one that succeeds
        // makes the report ready.
        failure = AckReportOutcome::ClaimFileMissing;
    }
    for (const std::string& rowBatch : batches) {
        if (std::find(missing.begin(), missing.end(), rowBatch) != missing.end()) continue;
        const std::filesystem::path claimFile = *claimFileOfBatch(dataFolder, rowBatch);

        const SentClaimFile sent = DBFMergeFor997(shared, prompter, progress, claimFile, report.tables->path());
        if (sent.aborted) return finishWith(AckReportOutcome::Aborted);

        // The claim file of this number must be the one the 997 answers: sent
        // by the 997's receiver to its sender. Another submitter's batch of
        // the same number (another data folder, another office) is not it;
        // each error is judged by the interchange it stands in, as one file
        // may hold answers to several submitters.
        const std::optional<InterchangeIds> claimIds =
            sent.segments.empty() ? std::nullopt : interchangeIds(sent.segments.front().rawData);
        // A row is another submitter's only when both sides are known and disagree; with the ids
        // of either missing it is kept, and the position check below decides.
        auto anothers = [&](const AckErrorRow& row) {
            return row.interchange && claimIds && !answersClaimFile(*row.interchange, *claimIds);
        };
        // Pointers into report.rows, valid as long as that vector neither grows nor shrinks;
        // completed rows are assigned in place.
        std::vector<AckErrorRow*> rows;
        const AckErrorRow* another = nullptr;
        for (AckErrorRow& row : report.rows) {
            if (row.batch != rowBatch) continue;
            if (!anothers(row)) rows.push_back(&row);
            else if (!another) another = &row;
        }
        if (another) {
            prompter.messageBox(
                "The 997 answering batch " + rowBatch + " was sent by " + another->interchange->sender + " to " +
                    another->interchange->receiver + ", but the claim file " + rowBatch +
                    ".txt on this computer was sent by " + claimIds->sender + " to " + claimIds->receiver +
                    ". The 997 answers another submitter's batch of the same number, so a detailed report of "
                    "this batch is not available.",
                "Claim File - 997 Report mismatch", dlg::Buttons::OKOnly, dlg::Icon::None);
            // Some rows may still belong to this claim file, as when one 997 answers two
            // submitters; the batch is given up only when none do. A mismatch then outranks a
            // missing claim file as the reason reported.
            if (rows.empty()) {
                if (!failure || *failure == AckReportOutcome::ClaimFileMissing) failure = AckReportOutcome::Mismatch;
                continue;
            }
        }

        progress.setBarMax(static_cast<std::int64_t>(rows.size()));
        progress.setBarValue(0);
        progress.setCurrentAction("Generating Report Information");

        // For each segment, the next one at or after it with a patient, a
        // claim and a payer: the rows ahead of a loop's name segment take the
        // name that follows.
        const std::size_t n = sent.segments.size();
        // Filled from the back, with n standing for none and the extra slot at n ending the chain.
        // For four segments whose patients are empty, empty, A and empty, the table reads 2, 2, 2,
        // 4 and a last 4.
        std::vector<std::size_t> nextPatient(n + 1, n), nextClaim(n + 1, n), nextPayer(n + 1, n);
        for (std::size_t k = n; k-- > 0;) {
            nextPatient[k] = sent.segments[k].ptName.empty() ? nextPatient[k + 1] : k;
            nextClaim[k] = sent.segments[k].claimInfo.empty() ? nextClaim[k + 1] : k;
            nextPayer[k] = sent.segments[k].payer.empty() ? nextPayer[k + 1] : k;
        }
        const common::X12Separators seps = common::X12Separators::of(shared);
        // Where each transaction set of the sent file begins and ends, by its
        // control number (ST02); the first one stands for a 997 without AK2.
        struct SentSet {
            std::size_t st = 0;
            std::size_t last = 0;
        };
        std::vector<std::pair<std::string, SentSet>> sets;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string_view raw = sent.segments[k].rawData;
            if (raw.starts_with("ST" + shared.ElementSeparator)) {
                sets.push_back({common::GetFieldValue(seps, 2, 0, raw, true), SentSet{k, n - 1}});
            } else if (raw.starts_with("SE" + shared.ElementSeparator) && !sets.empty()) {
                sets.back().second.last = k;
            }
        }
        auto setOf = [&](const std::string& control) -> std::optional<SentSet> {
            // A file without any ST can serve only a 997 that gives no set number; the set is then
            // taken to begin at index 2, the place after ISA and GS.
            if (sets.empty())
                return control.empty() ? std::optional<SentSet>(SentSet{2, n > 0 ? n - 1 : 0}) : std::nullopt;
            if (control.empty()) return sets.front().second;
            for (const auto& [number, set] : sets)
                if (number == control) return set;
            return std::nullopt;
        };
        bool mismatch = false;
        std::int64_t done = 0;
        for (AckErrorRow* rowAt : rows) {
            AckErrorRow& row = *rowAt;
            const std::optional<SentSet> set = setOf(row.setControl);
            // The 997 counts a set's segments from its ST as 1: with ST at index 2, position 8 is
            // index 9. The sum is done in 64 bits, and -1 marks a set not found.
            const std::int64_t at =
                set ? static_cast<std::int64_t>(set->st) + static_cast<std::int64_t>(row.segPos) - 1 : -1;
            // A position of 0 or less falls before the set, one past its SE after it. Either is
            // taken to mean that this is not the file answered, and indexing with it could run off
            // the list.
            if (!set || at < static_cast<std::int64_t>(set->st) || at > static_cast<std::int64_t>(set->last) ||
                at >= static_cast<std::int64_t>(n)) {
                prompter.messageBox(
                    "The Claim file referred to in your 997 file did not match the claim file we found with the same "
                    "batch number in your system. This is most likely caused by using multiple installations of the "
                    "Quillmark on multiple machines to submit to the same carrier. In this case, the report you "
                    "downloaded was referring to a claim file that was sent from another machine. We cannot offer a "
                    "detailed acknowledgement report if we do not have access to the correct" +
                        rowBatch + ".txt claim file",
                    "Claim File - 997 Report mismatch", dlg::Buttons::OKOnly, dlg::Icon::None);
                mismatch = true;
                // The batch stops at its first such row; rows completed before it keep their
                // claims and the rest stay as read.
                break;
            }
            const std::size_t k = static_cast<std::size_t>(at);
            const SentSegment& seg = sent.segments[k];
            // The work goes on a copy, taken over only when the whole step succeeded, so a row is
            // never left half completed.
            AckErrorRow completed = row;
            const bool ok = guard.step(500, [&] {
                completed.segValue = seg.rawData;
                completed.segName = seg.segName;
                completed.segIndex = std::to_string(seg.segIndex);
                if (!completed.elementNum.empty()) {
                    const int element = static_cast<int>(common::Val(completed.elementNum));
                    completed.fldValue = common::GetFieldValue(seps, element, 0, seg.rawData, false);
                }
                completed.fldName = fieldName(seg, completed.elementId);
                if (nextPatient[k] < n) completed.ptName = sent.segments[nextPatient[k]].ptName;
                if (nextClaim[k] < n) completed.billNo = sent.segments[nextClaim[k]].claimInfo;
                if (nextPayer[k] < n) completed.carrier = sent.segments[nextPayer[k]].payer;
            });
            if (guard.aborted()) return finishWith(AckReportOutcome::Aborted);
            if (ok) row = std::move(completed);
            if (static_cast<std::int64_t>(rows.size()) >= done + 1) progress.setBarValue(++done);
        }
        if (mismatch) {
            if (!failure || *failure == AckReportOutcome::ClaimFileMissing) failure = AckReportOutcome::Mismatch;
            continue;
        }
        anyReady = true;
    }
    // A report is shown when at least one batch's errors found their claims;
    // the rows of a batch without its claim file stand without claims.
    if (!anyReady && failure) return finishWith(*failure);
    // Also reached when a whole 997 held no errors: without batches there is no failure, and the
    // report is ready with no rows.
    return finishWith(AckReportOutcome::Ready);
}

}  // namespace qm::responses
