// Reading X12 997 and TA1 acknowledgments and translating them into a short
// plain-text report: a title block, the interchange date, test or production,
// a status line for every batch, transaction set and functional group, and a
// warning block for every segment or element error (texts from 997CODES).
//
// Two entry points give the same lines: Translate997 (the notepad: text in,
// text out) and the mailbox's TranslateAckFile and PreviewANSI997Handler (a
// report file in, left as it arrived; the translation shown, or written
// beside it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "platform/dialogs/prompter.h"

namespace qm::responses {

// The separators of the acknowledgment being read, one character each (empty
// when the text does not reach their place).
struct AckSeparators {
    std::string element;     // AckElementSeparator, character 104
    std::string subElement;  // AckSubElementSeparator, character 105
    std::string terminator;  // AckSegmentTerminator, character 106
};

// One element (0 = the segment identifier) or component of a segment line,
// read character by character with `separators`: the terminator ends the
// reading. Component 0 and 1 both mean the first component. The value is
// trimmed of blanks; an empty one gives "{BLANK}", or "" when `plainEmpty`.
std::string Get997Value(const AckSeparators& separators, int element, int component, std::string_view line,
                        bool plainEmpty);

// The normalised form of an X12 text: when it holds CR LF pairs they are all
// removed; the separators are characters 104-106 of that. `lines` are the
// segments, each ending with its terminator; line breaks between segments
// are no part of them. `text` is the lines with a CR LF after each (none
// when the terminator is itself a CR or LF); normalising it again gives the
// same text and lines.
struct NormalisedAck {
    std::string text;
    AckSeparators separators;
    std::vector<std::string> lines;
};
NormalisedAck normaliseAck(std::string_view text);

// A two-digit year in the century nearest `today`'s year.
int nearestCenturyYear(int twoDigitYear, int todayYear);

// What a translation needs besides the text.
struct AckTranslationContext {
    std::filesystem::path dataFolder;  // holds 997CODES
    dlg::Prompter& prompter;           // the error box
    common::DateTime today = common::DateTime::now();
};

// Which translation: the notepad's adds "The Error Message: " after a TA1
// that was rejected or accepted with errors.
enum class AckReader { Notepad, Mailbox };

struct AckTranslation {
    std::string text;  // every line ended by CR LF
    // The last TA101 or AK102 met, in file order; nullopt when there was none.
    std::optional<std::string> batchNumber;
    // Why the acknowledgment is not whole (incompleteFileWarning stands above
    // the translation); "" when it is.
    std::string incomplete;
};

// The translation of normalised segment lines. An error while a line is
// translated shows the error box ("in Translate997"): Retry translates the
// line again, Ignore leaves it out, Abort ends with an empty text.
AckTranslation translateAckLines(const std::vector<std::string>& lines, const AckSeparators& separators,
                                 AckReader reader, const AckTranslationContext& context);

// The notepad's translation: `str997File` comes back normalised (CR LF pairs
// removed, a CR LF after every terminator).
std::string Translate997(std::string& str997File, const AckTranslationContext& context);

// The mailbox's translation of a report file, made in memory: the file is
// only read, and nothing is written (the preview pane shows it). A file that
// cannot be read shows the error box ("in PreviewANSI997Handler") and gives
// nullopt.
std::optional<AckTranslation> TranslateAckFile(const std::filesystem::path& reportFile,
                                               const AckTranslationContext& context);

// The mailbox's translation of a report file for a viewer: the report stays
// as it arrived and the translation is written to the path followed by
// "_Translated.txt". Returns the translation file and the batch number;
// showing it is the caller's. A file that cannot be read or written shows the
// error box ("in PreviewANSI997Handler") and gives nullopt.
struct AckPreview {
    std::filesystem::path translationFile;
    std::optional<std::string> batchNumber;
    std::string incomplete;  // as AckTranslation's
};
std::optional<AckPreview> PreviewANSI997Handler(const std::filesystem::path& reportFile,
                                                const AckTranslationContext& context);

}  // namespace qm::responses
