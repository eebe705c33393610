/*
 * Turns an X12 277 claim status file into a plain report with one block for each status segment.
 * Translate277 strips CR LF pairs, finds the separators by position, cuts the text into segments
 * and hands them in file order to a ClaimStatusTranslator. The translator remembers the date,
 * payer, subscriber, patient and trace from earlier segments and prints them when an STC arrives,
 * so the order of segments matters. Code meanings come from a database table, which open must
 * reach before the first segment is handled.
 */
#include "responses/claim_status_translation.h"

#include <optional>
#include <vector>

#include "common/error_guard.h"
#include "common/line_ends.h"
#include "common/routines.h"
#include "common/word_wrap.h"
#include "platform/db/database.h"
#include "responses/ack_translation.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

const std::string kRule(80, '-');
constexpr const char* kTitle277 = "                       ANSI 277 Claim Status File                             ";
// The titles begin at columns 1, 12, 38 and 61, the same columns statusBlock places its values at;
// change both together.
constexpr const char* kHeading277 =
    "Payer      Subscriber                Patient                Chart\\Bill          ";
// Applies to the category line only, and counts its leading label as well as the meaning.
constexpr int kWrapLength = 62;

// Only a category's `rejection` is looked at, where "R" turns the line into a warning; entity and
// status rows use the meaning alone.
struct CodeRow {
    std::string meaning;
    std::string rejection;
};

// One object serves one file, because its fields carry names from segment to segment.
class ClaimStatusTranslator {
public:
    ClaimStatusTranslator(const std::filesystem::path& dataFolder, const AckSeparators& separators)
        : dataFolder_(dataFolder), seps_(separators) {}

    // Kept out of the constructor so it can run inside a guard step. A retry replaces the earlier
    // connection, and a missing table is reported before any segment is read.
    void open() {
        db_.emplace(dataFolder_);
        if (!db_->tableExists(kClaimStatusCodesTable))
            throw db::DbError(db::ErrorKind::TableMissing,
                              std::string("The table '") + kClaimStatusCodesTable + "' could not be found.",
                              kClaimStatusCodesTable);
    }

    // The lines one segment adds.
    std::string segment(std::string_view seg) {
        std::string out;
        const std::string sep = seps_.element;
        if (seg.starts_with("ISA")) {
            // Only stored here; the ST segment that follows prints it.
            interchangeDate_ = flagged(9, seg);
        } else if (seg.starts_with("ST" + sep + "277")) {
            const std::string& d = interchangeDate_;
            // "260315" becomes 03/15/2026, always in the 2000s. A value of any other length is
            // printed as it stands.
            const std::string date = d.size() == 6 ? d.substr(2, 2) + "/" + d.substr(4, 2) + "/20" + d.substr(0, 2) : d;
            add(out, "Status Date:" + date + std::string(30, ' ') + "Batch ID:" + flagged(2, seg));
            add(out, "");
        } else if (seg.starts_with("HL" + sep)) {
            // Each level begins anew what it names: a claim shows only the
            // payer, provider, subscriber and patient of its own loops.
            const std::string level = Get997Value(seps_, 3, 0, seg, false);
            if (level == "20") payer_.clear();
            // Level 19 opens a provider that is still to be named, while 20 and 21 cancel the
            // wait. Other levels leave the flag alone, so it lasts down to the claims below that
            // provider.
            if (level == "20" || level == "21" || level == "19") providerPending_ = level == "19";
            // Level 23 sits below a subscriber and keeps that name; every other level drops it.
            // The patient and trace go at each level.
            if (level != "23") subscriber_.clear();
            patient_.clear();
            trace_.clear();
        } else if (seg.starts_with("NM1" + sep + "PR")) {
            payer_ = flagged(3, seg);
        } else if (seg.starts_with("NM1" + sep + "85") || seg.starts_with("NM1" + sep + "1P")) {
            // The provider as the 5010 guide (85) or the 4010 one (1P) codes it.
            const std::string provider = flagged(2, seg) == "2" ? flagged(3, seg) : personName(seg);
            add(out, "The Following Claims are for Provider: " + provider);
            providerPending_ = false;
        } else if (seg.starts_with("NM1" + sep + "IL")) {
            subscriber_ = personName(seg);
        } else if (seg.starts_with("NM1" + sep + "03") || seg.starts_with("NM1" + sep + "QC")) {
            // The patient, coded 03 or QC.
            patient_ = personName(seg);
        } else if (seg.starts_with("TRN")) {
            trace_ = flagged(2, seg);
        } else if (seg.starts_with("STC")) {
            // Printing clears none of the remembered names, so several STC segments for one claim
            // each repeat the same row.
            statusBlock(seg, out);
        }
        return out;
    }

private:
    // Asks for the plain empty form, so missing values leave blank columns and can be tested with
    // empty().
    std::string flagged(int element, std::string_view seg, int component = 0) const {
        return Get997Value(seps_, element, component, seg, true);
    }
    // Element 4 goes before element 3: NM1*IL*1*LAST*FIRST gives "FIRST LAST". A missing last name
    // shows as "{BLANK}", while a missing first name leaves just the space.
    std::string personName(std::string_view seg) const {
        return flagged(4, seg) + " " + Get997Value(seps_, 3, 0, seg, false);
    }
    static void add(std::string& out, std::string_view line) {
        out += line;
        out += "\r\n";
    }

    std::optional<CodeRow> lookUp(const std::string& code, const char* type) {
        db::Rows rows = db_->query("SELECT MEANING, REJECTION FROM \"277CODES\" WHERE CODE = ? AND CODE_TYPE = ?",
                                   {code, std::string(type)});
        if (!rows.next()) return std::nullopt;
        return CodeRow{rows.text("MEANING"), rows.text("REJECTION")};
    }

    // `column` counts from 1. As many characters are overwritten as are put in, so the row keeps
    // its length and later columns do not shift; longer text is cut at `width`.
    static void place(std::string& row, std::size_t column, const std::string& text, std::size_t width) {
        row.replace(column - 1, std::min(width, text.size()), text.substr(0, width));
    }

    void statusBlock(std::string_view seg, std::string& out) {
        // A provider level that names no provider: its claims are not
        // shown under the provider before it.
        if (providerPending_) {
            add(out, "The Following Claims are for Provider: (not named)");
            providerPending_ = false;
        }
        std::string row(80, ' ');
        place(row, 1, payer_, 10);
        place(row, 12, subscriber_, 15);
        place(row, 38, patient_, 22);
        place(row, 61, trace_, 19);
        add(out, row);

        // The first STC element is a composite: from STC*A3:21:85 the category is A3, the status
        // 21 and the entity 85.
        const std::string category = flagged(1, seg, 1);
        if (!category.empty()) {
            if (const auto found = lookUp(category, "CATEGORY")) {
                std::string text = (found->rejection == "R" ? "WARNING: " : "Status Category: ") + found->meaning;
                if (text.size() > static_cast<std::size_t>(kWrapLength)) text = common::WordWrapText(text, kWrapLength);
                add(out, text);
            }
        }
        // Looked up before the status, whose meaning may need the entity's name put into it.
        // Without a matching row it stays empty.
        std::string entity;
        const std::string entityCode = flagged(1, seg, 3);
        if (!entityCode.empty()) {
            if (const auto found = lookUp(entityCode, "ENTITY")) entity = found->meaning;
        }
        const std::string statusCode = flagged(1, seg, 2);
        if (!statusCode.empty()) {
            if (const auto found = lookUp(statusCode, "STATUS")) {
                std::string meaning = found->meaning;
                if (common::UCase(meaning).find("ENTITY") != std::string::npos) {
                    if (!entity.empty()) {
                        // Searching resumes after the inserted text, so an entity whose own
                        // meaning contains "Entity" is not replaced again without end. With
                        // "Payer", "Entity not found" becomes "Payer not found" and the search
                        // goes on from position 5.
                        for (std::size_t at = 0; (at = meaning.find("Entity", at)) != std::string::npos;
                             at += entity.size())
                            meaning.replace(at, 6, entity);
                    }
                    add(out, "Status: " + meaning);
                } else {
                    add(out, "Status: " + meaning);
                    // The meaning does not mention an entity, so the name gets a line of its own.
                    if (!entity.empty()) add(out, "Entity: " + entity);
                }
            }
        }
        add(out, "");
    }

    std::filesystem::path dataFolder_;
    AckSeparators seps_;
    // Empty until open fills it; lookUp uses it without testing.
    std::optional<db::Database> db_;
    std::string interchangeDate_, payer_, subscriber_, patient_, trace_;
    bool providerPending_ = false;  // a provider level began and named no provider yet
};

}  // namespace

std::string Translate277(std::string& str277FileContents, const std::filesystem::path& dataFolder,
                         dlg::Prompter& prompter) {
    // The caller's string itself is changed, and it stays so when the translation is aborted.
    str277FileContents = common::withoutCrLf(str277FileContents);
    const std::string& text = str277FileContents;
    auto at = [&](std::size_t position) {
        return position <= text.size() ? text.substr(position - 1, 1) : std::string();
    };
    // The segments carry no terminator, so none is given to the element reader.
    const AckSeparators separators{at(104), at(105), ""};
    const std::string terminator = at(106);

    std::vector<std::string_view> segments;
    // The segments are views into the caller's string, which must not change until the loop below
    // has finished.
    const std::string_view view(text);
    if (terminator.empty()) {
        segments.push_back(view);
    } else {
        std::size_t start = 0;
        // Each piece leaves its terminator out. "A~B~" gives "A", "B" and, from the push after the
        // loop, an empty piece that adds no lines.
        for (std::size_t found; (found = view.find(terminator[0], start)) != std::string_view::npos; start = found + 1)
            segments.push_back(view.substr(start, found - start));
        segments.push_back(view.substr(start));
    }

    ClaimStatusTranslator translator(dataFolder, separators);
    common::ErrorGuard guard(prompter, "Translate277");
    guard.step(1, [&] { translator.open(); });
    if (guard.aborted()) return {};

    std::string out;
    for (const char* line : {kRule.c_str(), kTitle277, kRule.c_str(), kHeading277, kRule.c_str()}) {
        out += line;
        out += "\r\n";
    }
    // A status file cut short says so before what was read of it.
    if (const EnvelopeCheck check = checkEnvelope(text); !check.whole())
        out += incompleteFileWarning(check.problem) + "\r\n\r\n";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Line breaks left between segments (a lone CR or LF after each
        // terminator) are not part of the next segment.
        std::string_view seg = segments[i];
        // With a CR or LF as terminator, the cut has already removed it, so nothing is stripped.
        if (terminator != "\r" && terminator != "\n") {
            while (!seg.empty() && (seg.front() == '\r' || seg.front() == '\n')) seg.remove_prefix(1);
        }
        std::string lines;
        // Opening the database was step 1, so segments count from 2. `lines` is assigned only once
        // the whole segment has succeeded, so no half-written block can reach the report.
        const bool done = guard.step(static_cast<int>(i) + 2, [&] { lines = translator.segment(seg); });
        // An abort returns an empty report, dropping the blocks already translated.
        if (guard.aborted()) return {};
        if (done) out += lines;
    }
    return out;
}

}  // namespace qm::responses
