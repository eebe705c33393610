/*
 * Splits an X12 acknowledgment into segment lines and turns them into a plain report. normaliseAck
 * comes first, since it finds the separators by position and the later steps read elements through
 * them with Get997Value. A Translator then walks the lines once, in file order, gathering the
 * report text and the last batch number named. Each line runs in its own error-guard step, so a
 * line that fails can be left out while the rest is kept. The public functions differ in where the
 * text comes from and whether the translation is written to a file.
 */
#include "responses/ack_translation.h"

#include <cstdlib>

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "responses/ack_codes.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

// Get997Value returns this for an empty element, and translateLine compares the date and the loop
// with it to see that they are missing, so both sides must share this one text.
constexpr std::string_view kBlank = "{BLANK}";
constexpr int kTypeMismatch = 13;

const std::string kRule(80, '-');
constexpr const char* kTitle997 = "                       ANSI 997 Aknowledgement File                             ";

std::string trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Empty text does not count as a number, so a date too short to hold a month or a day is turned
// away before atoi could read the gap as 0.
bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// ISA09 (YYMMDD) as a date: month from characters 3-4, day from 5 on, year
// from 1-2 in the century nearest today. Anything else is a type mismatch.
common::DateTime interchangeDate(std::string_view isa09, const common::DateTime& today) {
    const std::string_view year = isa09.substr(0, std::min<std::size_t>(2, isa09.size()));
    const std::string_view month = isa09.size() > 2 ? isa09.substr(2, std::min<std::size_t>(2, isa09.size() - 2)) : "";
    const std::string_view day = isa09.size() > 4 ? isa09.substr(4) : "";
    // "260315" splits into 26, 03 and 15. "2603" has no day and "2603151" has a day of three
    // digits, so both end in the mismatch below.
    if (isDigits(year) && isDigits(month) && isDigits(day) && day.size() <= 2) {
        const int yy = std::atoi(std::string(year).c_str());
        const int fullYear = year.size() == 2 ? nearestCenturyYear(yy, today.year()) : yy;
        // When fromParts gives no date for these numbers, control falls through to the throw,
        // which reaches the guard step around the line in run.
        if (auto date = common::DateTime::fromParts(fullYear, std::atoi(std::string(month).c_str()),
                                                    std::atoi(std::string(day).c_str())))
            return *date;
    }
    throw NumberedError(kTypeMismatch, "Type mismatch");
}

// Any other code gives "", and the callers then write no status line.
std::string statusWord(std::string_view code, const char* rejected, const char* accepted, const char* errors) {
    if (code == "R") return rejected;
    if (code == "A") return accepted;
    if (code == "E") return errors;
    return {};
}

// Made for a single run: cutLine_ is set when the file proves cut and is not reset afterwards. The
// separators and the context are held by reference, so both must outlive the object.
class Translator {
public:
    Translator(const AckSeparators& separators, AckReader reader, const AckTranslationContext& context)
        : seps_(separators), reader_(reader), context_(context) {}

    AckTranslation run(const std::vector<std::string>& lines) {
        AckTranslation result;
        std::string text = kRule + "\r\n" + kTitle997 + "\r\n" + kRule + "\r\n";
        // An acknowledgment cut short says so before what was read of it.
        const char element = seps_.element.empty() ? '\0' : seps_.element[0];
        const char terminator = seps_.terminator.empty() ? '\0' : seps_.terminator[0];
        // This must come before the loop, because namesBatch compares each TA1 and AK1 line with
        // cutLine_.
        if (const EnvelopeCheck check = checkEnvelope(lines, element, terminator); !check.whole()) {
            text += incompleteFileWarning(check.problem) + "\r\n\r\n";
            result.incomplete = check.problem;
            cutLine_ = check.cutSegment;
        }
        common::ErrorGuard guard(context_.prompter, "Translate997");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string out;
            // The line works on a copy of the batch number, which reaches the result only when the
            // step is done, together with the line's text.
            std::optional<std::string> batch = result.batchNumber;
            const bool done = guard.step(static_cast<int>(i) + 1, [&] {
                // Retry runs this body again, so both values start afresh; without that, lines
                // added before the failure would appear twice.
                out.clear();
                batch = result.batchNumber;
                translateLine(lines, i, out, batch);
            });
            // Abort throws away everything gathered so far, including the batch number and the
            // reason the file is incomplete.
            if (guard.aborted()) return {};
            if (done) {
                text += out;
                result.batchNumber = batch;
            }
        }
        result.text = std::move(text);
        return result;
    }

private:
    std::string value(int element, std::string_view line) const { return Get997Value(seps_, element, 0, line, false); }
    // Asks for the plain empty form, because value() gives "{BLANK}" for a missing element and so
    // could not be tested for emptiness.
    bool present(int element, std::string_view line) const {
        return !Get997Value(seps_, element, 0, line, true).empty();
    }

    // The lookup has a guard of its own, apart from the one around the line. If it does not
    // finish, the text stays empty and the caller still writes its line.
    std::string codeText(const char* elementId, std::string_view code) const {
        std::string found;
        common::ErrorGuard guard(context_.prompter, "Get997Error");
        guard.step(1, [&] { found = Get997Error(context_.dataFolder, elementId, code); });
        return found;
    }

    // Whether the TA1 or AK1 at line `i` names a batch: one the end of a cut
    // file left without its number names none, and the batch known before
    // it stands.
    bool namesBatch(std::size_t i, std::string_view line) const {
        const int element = line.starts_with("TA1") ? 1 : 2;
        // Only the line the file ends inside is tested. On any other line an empty number counts
        // as named, and the batch becomes "{BLANK}".
        return i != cutLine_ || !Get997Value(seps_, element, 0, line, true).empty();
    }

    static void add(std::string& out, std::string_view line) {
        out += line;
        out += "\r\n";
    }

    // Changes nothing but `out` and `batch`, which is what lets run repeat a line. Segments of a
    // kind not listed here, such as GS or ST, add no lines.
    void translateLine(const std::vector<std::string>& lines, std::size_t i, std::string& out,
                       std::optional<std::string>& batch) const {
        const std::string& line = lines[i];
        const std::string_view kind = std::string_view(line).substr(0, std::min<std::size_t>(3, line.size()));
        if (kind == "ISA") {
            const std::string date = value(9, line);
            // A missing date is reported as Unknown, but one that is present and malformed throws.
            // That happens before the first add, so an ignored ISA leaves neither of its two lines
            // in the report.
            const std::string dateText =
                date == kBlank ? "Unknown" : common::LongDate(interchangeDate(date, context_.today));
            add(out, "File Date:" + dateText + " at " + value(10, line));
            // Only "T" reads as a test file; every other value, a missing one included, reads as
            // production.
            add(out, std::string("This file was a ") + (value(15, line) == "T" ? "Test " : "Production ") + " batch");
        } else if (kind == "TA1") {
            const std::string number = value(1, line);
            if (namesBatch(i, line)) batch = number;
            const std::string code = value(4, line);
            const std::string status =
                statusWord(code, " as a whole was REJECTED!", " as a whole was accepted.",
                           " as a whole was accepted, but contained errors!");
            if (!status.empty()) add(out, "Claim batch number " + number + status);
            if (reader_ == AckReader::Notepad && (code == "R" || code == "E"))
                add(out, "The Error Message: " + codeText("TA105", value(5, line)));
        } else if (kind == "AK1") {
            if (namesBatch(i, line)) batch = value(2, line);
            add(out, "Claim Batch Number:" + value(2, line));
        } else if (kind == "AK3") {
            add(out, "");
            add(out, "WARNING: The Following Error was detected in your file:");
            std::string segmentId = value(1, line);
            std::string error;
            // When an AK4 follows directly, the fault lies in an element: its position joins the
            // segment name and its own error code replaces the AK3's. With AK3*CLM*22 and then
            // AK4*5:1*1325*7, the report shows segment CLM05 at position 22 and the AK403 text for
            // 7. That AK4 still adds its own lines on its turn.
            if (i + 1 < lines.size() && lines[i + 1].starts_with("AK4")) {
                std::string position = value(1, lines[i + 1]);
                // Single digits are padded so the result reads like an element name, "5" becoming
                // "05".
                if (position.size() == 1) position = "0" + position;
                segmentId += position;
                error = codeText("AK403", value(3, lines[i + 1]));
            } else {
                error = codeText("AK304", value(4, line));
            }
            // The loop is often left empty, so its label is dropped rather than printed with
            // "{BLANK}".
            const std::string loop = value(3, line);
            const std::string loopPart = loop == kBlank ? std::string() : "     Loop:" + loop;
            add(out, "     Segment ID:" + segmentId + loopPart + "     Segment Position:" + value(2, line));
            add(out, "     Error Code:" + error);
        } else if (kind == "AK4") {
            add(out, "     Element ID:" + value(1, line));
            add(out, "     Error Code:" + codeText("AK403", value(3, line)));
        } else if (kind == "AK5") {
            const std::string status =
                statusWord(value(1, line), "This transaction set was REJECTED!", "This transaction set was accepted.",
                           "This transaction set was accepted, but contained errors!");
            if (!status.empty()) add(out, status);
            // The test keeps an accepted set without a reason code from looking up "{BLANK}". Only
            // this first reason element is read.
            if (present(2, line)) add(out, "The reason why: " + codeText("AK502", value(2, line)));
        } else if (kind == "AK9") {
            const std::string status = statusWord(value(1, line), "This functional group was REJECTED!",
                                                  "This functional group was accepted.",
                                                  "This functional group was accepted, but contained errors!");
            if (!status.empty()) add(out, status);
            if (present(5, line)) add(out, "The reason why: " + codeText("AK905", value(5, line)));
        }
    }

    const AckSeparators& seps_;
    std::size_t cutLine_ = static_cast<std::size_t>(-1);  // the line a cut file ends inside
    AckReader reader_;
    const AckTranslationContext& context_;
};

}  // namespace

// Counts separators from the start of the line and collects characters once both counts match.
// With "AK4*5:1*1325~", element 1 and component 2, the "*" makes the element count 1, the ":"
// makes the component count 1, "1" is collected and the next "*" ends the reading.
std::string Get997Value(const AckSeparators& separators, int element, int component, std::string_view line,
                        bool plainEmpty) {
    if (component > 0) --component;
    const char elementSep = separators.element.empty() ? '\0' : separators.element[0];
    const char subSep = separators.subElement.empty() ? '\0' : separators.subElement[0];
    const char terminator = separators.terminator.empty() ? '\0' : separators.terminator[0];
    // An unknown separator is held as a NUL character, so these flags keep a NUL in the data from
    // being taken for one.
    const bool hasElement = !separators.element.empty();
    const bool hasSub = !separators.subElement.empty();
    const bool hasTerminator = !separators.terminator.empty();
    int elementCount = 0;
    int componentCount = 0;
    // No separator stands before the segment identifier, so its collecting has to be on from the
    // first character.
    bool collecting = element == 0 && component == 0;
    std::string value;
    for (char c : line) {
        if (hasElement && c == elementSep) {
            if (collecting) break;
            ++elementCount;
            componentCount = 0;
        } else if (hasSub && c == subSep) {
            if (collecting) break;
            ++componentCount;
        } else if (hasTerminator && c == terminator) {
            break;
        } else if (collecting) {
            value += c;
        }
        // Tested after the character is handled, so the separator that opens the wanted value is
        // not itself collected.
        if (elementCount == element && componentCount == component) collecting = true;
    }
    // An element past the end of the line was never collected, so it is treated like an empty one.
    if (value.empty()) return plainEmpty ? std::string() : std::string(kBlank);
    return trimBlanks(value);
}

NormalisedAck normaliseAck(std::string_view input) {
    NormalisedAck result;
    std::string text;
    text.reserve(input.size());
    // The pairs go first because the separators are found by fixed position, and a line wrapped
    // within the first 106 characters would shift them. A lone CR or LF is kept here.
    if (input.find("\r\n") != std::string_view::npos) {
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
                ++i;
                continue;
            }
            text += input[i];
        }
    } else {
        text.assign(input);
    }
    // Positions count from 1. One past the end gives an empty string, which marks that separator
    // as unknown.
    auto at = [&](std::size_t position) {
        return position <= text.size() ? text.substr(position - 1, 1) : std::string();
    };
    result.separators = {at(104), at(105), at(106)};
    const std::string& terminator = result.separators.terminator;
    // Text shorter than 106 characters has no known terminator and stays one single line, even
    // when it is empty.
    if (terminator.empty()) {
        result.lines.push_back(text);
        result.text = std::move(text);
        return result;
    }
    // One line per segment, each ending with its terminator. A line break
    // written after a terminator belongs to no segment, so "~", "~ LF",
    // "~ CR LF", and LF or CR as the terminator itself all give the same
    // lines. A terminator that is itself a line end is not followed by
    // another one, so reading the normalised text again gives it back.
    const char end = terminator[0];
    // When the terminator is itself a line break, skipping breaks would swallow terminators, so
    // both the skipping and the added CR LF are turned off.
    const bool endIsLineBreak = end == '\r' || end == '\n';
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    while (start < text.size()) {
        if (!endIsLineBreak) {
            while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
            // Breaks after the last terminator must not produce an empty final line.
            if (start == text.size()) break;
        }
        const std::size_t found = text.find(end, start);
        // Text left after the last terminator becomes a final line with neither a terminator nor
        // an added CR LF.
        if (found == std::string::npos) {
            result.lines.push_back(text.substr(start));
            out += result.lines.back();
            break;
        }
        result.lines.push_back(text.substr(start, found - start + 1));
        out += result.lines.back();
        if (!endIsLineBreak) out += "\r\n";
        start = found + 1;
    }
    // Taken before the cut segment is shortened below, so the text keeps that segment in full
    // while `lines` holds only its whole elements.
    result.text = std::move(out);
    // A segment the text ends inside is read only as far as its whole elements.
    const char element = result.separators.element.empty() ? '\0' : result.separators.element[0];
    const EnvelopeCheck check = checkEnvelope(result.lines, element, end);
    if (check.cutSegment < result.lines.size())
        result.lines[check.cutSegment] = wholeElementsOf(result.lines[check.cutSegment], element);
    return result;
}

// Tries this century and the ones on either side. With today in 2026, 99 could be 2099 (73 years
// off), 1999 (27) or 2199 (173), so 1999 is chosen.
int nearestCenturyYear(int twoDigitYear, int todayYear) {
    const int century = todayYear / 100 * 100;
    int best = century + twoDigitYear;
    for (int candidate : {century - 100 + twoDigitYear, century + 100 + twoDigitYear}) {
        // The strict comparison lets the current century win a tie: in 2026, 76 is 50 years away
        // both as 1976 and as 2076, and gives 2076.
        if (std::abs(candidate - todayYear) < std::abs(best - todayYear)) best = candidate;
    }
    return best;
}

AckTranslation translateAckLines(const std::vector<std::string>& lines, const AckSeparators& separators,
                                 AckReader reader, const AckTranslationContext& context) {
    return Translator(separators, reader, context).run(lines);
}

std::string Translate997(std::string& str997File, const AckTranslationContext& context) {
    NormalisedAck ack = normaliseAck(str997File);
    // Replaced before translating, so the caller's text is normalised even when the translation is
    // aborted.
    str997File = ack.text;
    return translateAckLines(ack.lines, ack.separators, AckReader::Notepad, context).text;
}

std::optional<AckTranslation> TranslateAckFile(const std::filesystem::path& reportFile,
                                               const AckTranslationContext& context) {
    common::ErrorGuard guard(context.prompter, "PreviewANSI997Handler");
    AckSeparators separators;
    std::vector<std::string> lines;
    guard.step(1, [&] {
        std::string error;
        const std::optional<std::string> text = fs::readFile(reportFile, &error);
        if (!text) throw NumberedError(53, "File not found: " + reportFile.string());
        NormalisedAck ack = normaliseAck(*text);
        separators = ack.separators;
        lines = std::move(ack.lines);
    });
    if (guard.aborted()) return std::nullopt;
    return translateAckLines(lines, separators, AckReader::Mailbox, context);
}

std::optional<AckPreview> PreviewANSI997Handler(const std::filesystem::path& reportFile,
                                                const AckTranslationContext& context) {
    // The payer's file is kept as it arrived: only the translation is written.
    const std::optional<AckTranslation> translation = TranslateAckFile(reportFile, context);
    if (!translation) return std::nullopt;
    std::optional<AckPreview> preview;
    common::ErrorGuard guard(context.prompter, "PreviewANSI997Handler");
    // The suffix goes after the whole name, so "a.997" becomes "a.997_Translated.txt" and reports
    // differing only in extension do not share a translation.
    const std::filesystem::path translated = reportFile.string() + "_Translated.txt";
    // Numbered 2 because reading the report was step 1 under the same procedure name in
    // TranslateAckFile.
    guard.step(2, [&] {
        std::string error;
        if (!fs::writeFile(translated, translation->text, false, &error))
            throw NumberedError(75, "Path/File access error: " + translated.string());
        // Set only after the write succeeded, so a returned preview names a file that was written.
        preview = AckPreview{translated, translation->batchNumber, translation->incomplete};
    });
    return preview;
}

}  // namespace qm::responses
