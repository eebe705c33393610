// The notepad's text handling, free of the window: the recent-file list,
// Go To Line's answer, find and replace, the one-segment-per-line view of an
// X12 file, and what Save writes. Texts are Windows-1252 bytes, positions
// 0-based byte indexes (one per character); find and replace also take the
// editor's own UTF-16 text, with positions in its 16-bit units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/line_ends.h"

namespace qm::notepad {

inline constexpr const char* kNotepadCaption = "Quillmark Notepad - ";
inline constexpr const char* kUntitledCaption = "Quillmark Notepad - Untitled";
inline constexpr const char* kIniFileName = "Quillmark.INI";
inline constexpr const char* kIniSection = "Notepad";
inline constexpr const char* kIniFailedText = "INI File entry Failed";
inline constexpr int kRecentFiles = 10;

// ---- recent files ----

// The list after showing `notepadFile`: it first, then the stored entries
// that differ from it (exact comparison), gaps kept, cut to ten. An empty
// `notepadFile` leaves the stored list as it is.
std::vector<std::string> recentFilesNewList(const std::vector<std::string>& stored, const std::string& notepadFile);

// The menu caption of an entry: "&n. " and the path when it has 30
// characters or fewer, else its file name (after the last "/" or "\"), or
// without a separator its first 27 characters and "...".
std::string recentCaption(int position, const std::string& path);

// An Auto0-Auto2 value checks its entry when it is "True" or equals 1.
bool autoValueChecked(const std::string& value);

// ---- Go To Line ----

inline constexpr const char* kGoToLineTitle = "Go to Specified Line";
inline constexpr const char* kGoToLinePrompt = "Please specify which line number you would like to go to:";
inline constexpr const char* kPositiveNumberText = "Please enter a positive numeric value";

// The line asked for (rounded half to even), a message to show, or nothing
// to do (an empty or cancelled answer). An answer that rounds to 0 is
// refused like 0; a line beyond `lineCount` gives the "Cannot go to line"
// message.
std::variant<std::monostate, std::int32_t, std::string> goToLine(const std::optional<std::string>& answer,
                                                                 std::int64_t lineCount);

// ---- find and replace ----

struct FindOptions {
    bool wholeWord = false;
    bool matchCase = false;
};

// The first occurrence of `what` that starts at or after `start` and ends at
// or before `end` (npos: the end of the text); -1 when there is none.
// Letter case is ASCII's: other characters match only themselves.
std::int64_t findText(std::string_view text, std::string_view what, std::int64_t start, FindOptions options,
                      std::int64_t end = -1);
std::int64_t findText(std::u16string_view text, std::u16string_view what, std::int64_t start, FindOptions options,
                      std::int64_t end = -1);

// The find dialog's search position between presses.
class FindSession {
public:
    // `selectionStart` of the editor when the dialog loads.
    explicit FindSession(std::int64_t selectionStart) : findPos_(selectionStart) {}

    struct Result {
        std::int64_t found = -1;  // the occurrence to select, or -1
        std::string message;      // the message to show, or ""
        std::int64_t caret = -1;  // where to put the caret when not found upward, or -1
    };

    // Find Next: downward from just after the last occurrence (from the
    // selection start itself the first time), or upward to the last
    // occurrence that ends before `selectionStart`.
    Result findNext(std::string_view text, std::string_view what, std::int64_t selectionStart, bool up,
                    FindOptions options);
    // The same on UTF-16 text; the messages show `shownWhat`.
    Result findNext(std::u16string_view text, std::u16string_view what, std::string_view shownWhat,
                    std::int64_t selectionStart, bool up, FindOptions options);

private:
    template <class Char>
    Result findNextIn(std::basic_string_view<Char> text, std::basic_string_view<Char> what, std::string_view shownWhat,
                      std::int64_t selectionStart, bool up, FindOptions options);

    std::int64_t findPos_;
    bool searched_ = false;
};

struct ReplaceAllResult {
    std::string text;
    std::int64_t count = 0;
};
// Every occurrence replaced, each search resuming after the inserted text.
ReplaceAllResult replaceAll(std::string_view text, std::string_view what, std::string_view with, FindOptions options);
struct ReplaceAllResult16 {
    std::u16string text;
    std::int64_t count = 0;
};
ReplaceAllResult16 replaceAll(std::u16string_view text, std::u16string_view what, std::u16string_view with,
                              FindOptions options);

std::string replaceAllMessage(std::string_view what, std::string_view with, std::int64_t count);
std::string noMoreInstancesMessage(std::string_view what);

// ---- X12 view and saving ----

inline constexpr const char* kTooSmallText = "This file is not large enough to be a claim file";
inline constexpr const char* kNot997Text = "The file you are attempting to translate does not appear to be a valid 997 file";
inline constexpr const char* kNot277Text =
    "The file you are attempting to translate does not appear to be a Claim Status Response (277) report.";
inline constexpr const char* kTooSmallTitle = "Liar";

// The text without its CR LF pairs.
using common::withoutCrLf;
// One segment per line: CR LF pairs removed, then CR LF after every
// occurrence of the terminator (character 106 of the joined text; none when
// it is shorter). nullopt when the text has fewer than 200 characters.
std::optional<std::string> oneSegmentPerLine(std::string_view text);

// What Save writes for the editor text: lines (ended by LF or CR LF) joined
// by `lineEnd`, and one `lineEnd` at the end unless the text already ends
// with a line break.
std::string savedText(std::string_view editorText, std::string_view lineEnd = "\r\n");

// A file as the editor showed it when it was read, so that a save writes it
// back in the form it was read, with only what the user typed changed. The
// editor shows every line break as one '\n'; a view may add breaks (one
// segment per line) or leave out CR LF pairs of the file.
struct ReadForm {
    std::string shown;  // the editor's text right after the read ('\n' breaks)
    // Per '\n' of `shown`, in order: the bytes it stands for in the file ("\r\n",
    // "\n", "\r"), or "" for a break the view added.
    std::vector<std::string> breaks;
    // Bytes of the file the view left out, before the shown character at
    // `position` (`shown.size()`: at the end).
    struct Hidden {
        std::size_t position;
        std::string bytes;
    };
    std::vector<Hidden> hidden;
    std::string lineEnd = "\r\n";  // what a break the user typed is written as
};

// The form of `file` (its bytes, without a byte-order mark) shown as
// `shown`; nullopt when `shown` is not the file's text with line breaks
// added, dropped or each written as one '\n'.
std::optional<ReadForm> readFormOf(std::string_view file, std::string_view shown, std::string lineEnd);

// The bytes to write for the editor's text `current` ('\n' breaks): the
// text, every character and break the user left as it was read in its
// form of then (the bytes each break stood for, the bytes left out beside
// it), and each break the user typed as `lineEnd`; a changed text that does
// not end with a line break gets one, as Save writes every text. The text
// as it was read gives the file's bytes back.
std::string savedInReadForm(const ReadForm& form, std::string_view current);

// How a file's text is written, so that a save keeps it: its character set
// and the line end it uses.
enum class TextEncoding { Windows1252, Utf8, Utf8WithBom };
struct TextForm {
    TextEncoding encoding = TextEncoding::Windows1252;
    std::string lineEnd = "\r\n";
    bool operator==(const TextForm&) const = default;
};
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The form of the bytes read from a file: UTF-8 when they are valid UTF-8
// with at least one byte above 127 (or start with its byte-order mark), else
// Windows-1252; the line end is that of the first line break (CR LF, LF or a
// lone CR), CR LF when there is none.
TextForm textFormOf(std::string_view bytes);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool isUtf8(std::string_view bytes);

}  // namespace qm::notepad
