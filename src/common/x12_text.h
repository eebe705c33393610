// Values typed by a user or read from practice data on their way into an X12
// file. X12 has no escape: a separator inside a value would add an element, a
// component or a segment, and receivers accept only the basic and extended
// character sets (printable ASCII).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::common {

// The separators no value may hold whatever the carrier's own are: the
// standard element, segment, component and repetition characters.
inline constexpr std::string_view kStandardX12Separators = "*~:^";

// The value in the X12 character set, from Windows-1252 text: letters with
// accents lose them (Ü to U, ß to SS, Æ to AE, Þ to TH), line breaks and tabs become
// blanks, and anything else outside printable ASCII is dropped.
std::string toX12Charset(std::string_view cp1252);

// The value in the X12 character set, from UTF-8 text (what a PostgreSQL
// practice database hands over): the Windows-1252 letters fold as above, and
// so do the Latin letters Windows-1252 has no place for (platform/text/
// latin_fold.h): "Dvořák" is "Dvorak", "Łódź" "Lodz", "Nguyễn" "Nguyen"; a
// combining mark after a letter (decomposed text) falls away. Anything else
// outside printable ASCII is dropped and sets `lost` (when given); so does
// UTF-8 that is not well formed.
std::string toX12CharsetFromUtf8(std::string_view utf8, bool* lost = nullptr);

// One value on its way into an X12 element, folded character by character.
// A value holding a byte above 0x7F that is well-formed UTF-8 throughout is
// read as UTF-8 ("MÜLLER" written by a program that writes UTF-8), any other
// as Windows-1252. Tabs and line breaks fold to blanks; other control
// characters, and characters with no plain form, are unfoldable.
struct FoldedValue {
    std::string text;                     // the value in the X12 character set
    std::string added;                    // what the fold put in place of characters it changed
    std::vector<std::string> unfoldable;  // characters with no X12 form, each once, as they stand in the value
    bool utf8 = false;                    // the value was read as UTF-8
};
// `utf8Allowed` false reads the value as Windows-1252 whatever it holds.
FoldedValue foldX12Value(std::string_view value, bool utf8Allowed = true);

// How the text of a claim file is written, decided once for the whole file
// (DecideTextEncoding), so that every value of the file is read alike.
enum class TextEncoding {
    Undecided,    // nothing is known: each value is read as UTF-8 when it is well formed, else as Windows-1252
    Windows1252,  // the file holds bytes that are no UTF-8: it is Windows-1252
    Utf8,         // the file is well-formed UTF-8 and holds letters only UTF-8 explains
    Either,       // the file is well-formed UTF-8, and each of its letters reads as Windows-1252 text too
};

// The encoding of a claim file from its whole text. A byte-order mark at
// the start decides UTF-8 (when the rest is well formed). A two-byte
// sequence that reads in Windows-1252 as a capital followed by a dash, a
// curly quote, an ellipsis or a no-break space ("È–", "Ä" + no-break space)
// is natural Windows-1252 as well as UTF-8; a file whose every sequence is
// of that kind reads two ways (Either).
TextEncoding DecideTextEncoding(std::string_view text);

// DecideTextEncoding for a text given block by block (a sequence may span
// two blocks). A byte-order mark counts only at the very start.
class TextEncodingDecider {
public:
    void feed(std::string_view block);
    TextEncoding result() const;

private:
    std::string carry_;  // the start of a sequence the block cut
    bool started_ = false, bom_ = false, any_ = false, onlyUtf8_ = false, notUtf8_ = false;
};

// The encoding as a shared value holds it ("", "1252", "UTF-8", "EITHER") and back.
std::string_view textEncodingName(TextEncoding encoding);
TextEncoding textEncodingFromName(std::string_view name);

// One value folded as a file of `encoding` reads it. A value that reads two
// ways whose folds differ (UTF-8 letters in a Windows-1252 file, a value of
// an Either file both readings of which fold) sets `twoReadings`, with the
// fold of each reading, and is to be refused: no one can tell which was
// meant. In an Either file a value only one reading of which folds is read
// that way.
struct ValueReadings {
    FoldedValue fold;             // the value as it is read (when it reads one way)
    bool twoReadings = false;     // it reads two ways that differ
    std::string asUtf8;           // the fold of its UTF-8 reading (twoReadings)
    std::string asWindows1252;    // the fold of its Windows-1252 reading (twoReadings)
};
ValueReadings readX12Value(std::string_view value, TextEncoding encoding);

// The number of letters of `value` as a file of `encoding` reads it (a
// UTF-8 letter counts once whatever its bytes; a combining mark after a
// letter does not count).
std::size_t x12LetterCount(std::string_view value, TextEncoding encoding);

// A value read as Windows-1252 text (the carrier setup's values, a carrier
// matrix's fixed values, a correction typed in the error dialog) as a claim
// file of `encoding` writes its letters, so that the gate reads it as the
// letters it is: in UTF-8 for a UTF-8 file; as it stands for a Windows-1252
// file, unless that file would read it two ways ("PÄŠKA"); there, and in a
// file that reads values two ways (Either) or each one as UTF-8 wherever it
// is well formed (Undecided: an AltaPoint run), each letter as its fold
// ("ANDRÈ–PIERRE" as "ANDRE-PIERRE"), a character with no fold as its byte
// (which the gate refuses), and so does one whose fold is one of the standard
// separators or of `separators` (the run's).
std::string windows1252ForFile(std::string_view value, TextEncoding encoding, std::string_view separators = {});

// `value` without the characters at its start and end that fold to blanks
// (blanks, tabs, line breaks, no-break spaces), letter by letter as a file of
// `encoding` reads it: a value of no-break spaces or tabs is "", as one of
// blanks is.
std::string_view trimX12Blanks(std::string_view value, TextEncoding encoding);

// `value` cut after its first `letters` letters (never inside a letter:
// the marks that follow the last letter kept stay with it).
std::string cutToLetters(std::string_view value, std::size_t letters, TextEncoding encoding);

// `value` in capitals, letter by letter as a file of `encoding` reads it:
// UTF-8 letters as UTF-8 ("ü" is "Ü", never a Windows-1252 byte changed
// inside it), Windows-1252 bytes as Windows-1252.
std::string upperCaseX12Value(std::string_view value, TextEncoding encoding);

// A character of FoldedValue::unfoldable for a message: "character code 7",
// "\"€\" (character code 128)" (Windows-1252), "character U+738B" (UTF-8).
// Messages are Windows-1252 text: a UTF-8 letter Windows-1252 holds is
// shown as that letter with its code point ("\"Ü\" (U+00DC)"), any other by
// its code point alone, never as the bytes it is written with.
std::string describeX12Character(std::string_view character, bool utf8);

// The characters of `characters` for a message, joined with ", " and " and ".
std::string describeX12Characters(const std::vector<std::string>& characters, bool utf8);

// True when the value holds one of the standard separators or one of
// `extra` (a carrier's own separators; NULs in it are passed over).
bool holdsX12Separator(std::string_view value, std::string_view extra = {});

// The characters of the standard set and `extra` that the value holds,
// each once, in the order they first appear (for a message naming them).
std::string x12SeparatorsIn(std::string_view value, std::string_view extra = {});

// What a value of a file of `encoding` goes out as, for the records that
// keep what was sent (the claim history): upper-cased, folded to the X12
// character set as the gate folds it, without blanks at its end.
std::string x12SentText(std::string_view value, TextEncoding encoding);

}  // namespace qm::common
