/*
 * Turns the notepad's inputs into texts, positions and messages without touching a window or a
 * file. Find and replace share one search template for byte and UTF-16 text, and FindSession keeps
 * the position between presses. Saving in the form read takes two steps: readFormOf walks file and
 * view together and records what each break stood for and what the view left out; savedInReadForm
 * later compares that recorded view with the edited text, writes kept stretches from the record
 * and the rest as typed. The record must therefore be made from the view before it is edited.
 */
#include "notepad/notepad_text.h"

#include <unordered_map>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <type_traits>

#include "common/vbformat.h"
#include "common/line_ends.h"
#include "platform/ascii.h"

namespace qm::notepad {

std::vector<std::string> recentFilesNewList(const std::vector<std::string>& stored, const std::string& notepadFile) {
    std::vector<std::string> out;
    if (notepadFile.empty()) {
        out = stored;
    } else {
        out.push_back(notepadFile);
        for (const std::string& entry : stored)
            if (entry != notepadFile) out.push_back(entry);
    }
    // Works both ways: an eleventh entry is dropped, and a shorter list is padded with empty
    // strings, so the result has exactly kRecentFiles entries.
    out.resize(kRecentFiles);
    return out;
}

std::string recentCaption(int position, const std::string& path) {
    std::string shown;
    if (path.size() <= 30) {
        shown = path;
    } else {
        const std::size_t cut = path.find_last_of("/\\");
        // The 27 characters and three dots make 30, the same limit as for a path shown whole. A
        // file name found after a separator is not shortened.
        shown = cut != std::string::npos ? path.substr(cut + 1) : path.substr(0, 27) + "...";
    }
    return "&" + std::to_string(position) + ". " + shown;
}

bool autoValueChecked(const std::string& value) {
    if (value == "True") return true;
    const auto n = value.find_first_not_of(" \t");
    if (n == std::string::npos) return false;
    char* end = nullptr;
    const double number = std::strtod(value.c_str() + n, &end);
    // At least one character must have been converted and only blanks may follow, so " 1.0 "
    // counts as checked while "1x" and "x" do not.
    return end != value.c_str() + n && std::string_view(end).find_first_not_of(" \t") == std::string_view::npos &&
           number == 1.0;
}

std::variant<std::monostate, std::int32_t, std::string> goToLine(const std::optional<std::string>& answer,
                                                                 std::int64_t lineCount) {
    if (!answer || answer->empty()) return std::monostate{};
    // The numeric test: the whole answer (blanks around it allowed) is a number.
    const std::string& a = *answer;
    const auto first = a.find_first_not_of(' ');
    char* end = nullptr;
    const double value = first == std::string::npos ? 0 : std::strtod(a.c_str() + first, &end);
    // The order matters: for an answer of spaces only, end is still null, and the first test keeps
    // the later ones from using it. The finite test refuses "inf", "nan" and numbers too large for
    // a double.
    const bool numeric = first != std::string::npos && end != a.c_str() + first &&
                         std::string_view(end).find_first_not_of(' ') == std::string_view::npos &&
                         std::isfinite(value);
    if (!numeric || value <= 0) return std::string(kPositiveNumberText);
    // Tested before CLng so that the conversion gets a value that fits 32 bits; 3000000000 ends
    // here with the same message as a negative number.
    if (value > 2147483647.0) return std::string(kPositiveNumberText);
    const std::int32_t n = common::CLng(value);
    // Rounding can still reach 0: an answer of 0.4 or 0.5 passes the tests above and becomes 0
    // here.
    if (n <= 0) return std::string(kPositiveNumberText);
    if (n > lineCount)
        return "Cannot go to line " + std::to_string(n) + "! There are only " + std::to_string(lineCount) +
               " lines in this file.";
    return n;
}

namespace {

// The cast to unsigned comes before the widening because a plain char above 0x7F may be negative
// and would turn into a huge number, making byte 0xA0 part of a word. isalnum is asked about ASCII
// only; beyond it, each unit from 0xC0 up counts as part of a word, which in Windows-1252 is where
// the accented letters begin.
template <class Char>
bool wordChar(Char c) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return (u < 0x80 && std::isalnum(static_cast<int>(u))) || u == '_' || u >= 0xC0;
}

template <class Char>
Char upperOf(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}
template <class Char>
Char lowerOf(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// Reads what.size() characters from position at without a bounds check, so the caller must know
// that they fit; findIn makes sure of it before the call.
template <class Char>
bool matchesAt(std::basic_string_view<Char> text, std::basic_string_view<Char> what, std::size_t at, bool matchCase) {
    for (std::size_t i = 0; i < what.size(); ++i) {
        const Char a = text[at + i], b = what[i];
        if (a != b && (matchCase || upperOf(a) != upperOf(b))) return false;
    }
    return true;
}

// Steps to the next place where the first character fits, then tests the rest and the neighbours.
// A match must lie wholly before end: for "abc" in "abcabc" with an end of 5, only position 0
// qualifies. An empty search text or a negative start finds nothing, and a start too near the end
// skips the loop and gives -1.
template <class Char>
std::int64_t findIn(std::basic_string_view<Char> text, std::basic_string_view<Char> what, std::int64_t start,
                    FindOptions options, std::int64_t end) {
    if (what.empty() || start < 0) return -1;
    const std::size_t limit = end < 0 ? text.size() : std::min<std::size_t>(text.size(), static_cast<std::size_t>(end));
    if (what.size() > limit) return -1;
    for (std::size_t at = static_cast<std::size_t>(start); at + what.size() <= limit; ++at) {
        if (!options.matchCase) {
            // Skip quickly to the next place the first letter can match.
            const Char f = what[0];
            const Char lo = lowerOf(f);
            const Char up = upperOf(f);
            while (at + what.size() <= limit && text[at] != lo && text[at] != up && text[at] != f) ++at;
            if (at + what.size() > limit) break;
        } else {
            const std::size_t next = text.find(what[0], at);
            if (next == std::basic_string_view<Char>::npos) break;
            at = next;
            // text.find searches the whole text and knows nothing of limit, so its hit has to be
            // checked again before matchesAt reads on from there.
            if (at + what.size() > limit) break;
        }
        if (!matchesAt(text, what, at, options.matchCase)) continue;
        // The neighbours are looked up in the whole text, not just up to limit, so a word that end
        // cuts through is not taken for a whole one. Searching "cat" in "concat cat" passes over
        // position 3, where "n" stands before it, and returns 7.
        if (options.wholeWord && ((at > 0 && wordChar(text[at - 1])) ||
                                  (at + what.size() < text.size() && wordChar(text[at + what.size()]))))
            continue;
        return static_cast<std::int64_t>(at);
    }
    return -1;
}

// Searches the original text throughout and builds the result beside it, so inserted text is not
// searched and a replacement that contains the search text cannot loop. Replacing "aa" by "b" in
// "aaa" gives "ba" and a count of 1, since the search resumes after both replaced characters. An
// empty search text returns the text unchanged with a count of 0.
template <class Char, class Result>
Result replaceIn(std::basic_string_view<Char> text, std::basic_string_view<Char> what,
                 std::basic_string_view<Char> with, FindOptions options) {
    Result r;
    if (what.empty()) {
        r.text.assign(text);
        return r;
    }
    r.text.reserve(text.size());
    std::size_t copied = 0;
    for (std::int64_t at = findIn(text, what, 0, options, -1); at >= 0;
         at = findIn(text, what, at + static_cast<std::int64_t>(what.size()), options, -1)) {
        r.text.append(text.substr(copied, static_cast<std::size_t>(at) - copied));
        r.text.append(with);
        copied = static_cast<std::size_t>(at) + what.size();
        ++r.count;
    }
    r.text.append(text.substr(copied));
    return r;
}

}  // namespace

std::int64_t findText(std::string_view text, std::string_view what, std::int64_t start, FindOptions options,
                      std::int64_t end) {
    return findIn(text, what, start, options, end);
}

std::int64_t findText(std::u16string_view text, std::u16string_view what, std::int64_t start, FindOptions options,
                      std::int64_t end) {
    return findIn(text, what, start, options, end);
}

std::string noMoreInstancesMessage(std::string_view what) {
    return "No more instances of the text '" + std::string(what) + "' could be found";
}

FindSession::Result FindSession::findNext(std::string_view text, std::string_view what, std::int64_t selectionStart,
                                          bool up, FindOptions options) {
    return findNextIn(text, what, what, selectionStart, up, options);
}

FindSession::Result FindSession::findNext(std::u16string_view text, std::u16string_view what,
                                          std::string_view shownWhat, std::int64_t selectionStart, bool up,
                                          FindOptions options) {
    return findNextIn(text, what, shownWhat, selectionStart, up, options);
}

// Only the downward search starts from findPos_. The upward one goes by selectionStart, so the
// caller has to move the selection to each hit, or the next upward press returns the same one.
// Both directions store their hit, which lets a downward press carry on from an upward result.
template <class Char>
FindSession::Result FindSession::findNextIn(std::basic_string_view<Char> text, std::basic_string_view<Char> what,
                                            std::string_view shownWhat, std::int64_t selectionStart, bool up,
                                            FindOptions options) {
    Result r;
    // The first search starts at the selection start; later ones one past
    // the last occurrence found (also when it was at position 0).
    const std::int64_t start = searched_ ? findPos_ + 1 : findPos_;
    searched_ = true;
    if (what.empty()) {
        findPos_ = start;
        return r;
    }
    if (up) {
        const std::int64_t caret = selectionStart;
        std::int64_t last = -1;
        // findIn runs forward only, so each hit before the caret is visited and the last one kept.
        // Stepping on by one instead of by the length admits overlapping hits: "aa" in "aaa" with
        // the caret at 3 gives 1.
        for (std::int64_t at = findIn(text, what, 0, options, caret); at >= 0;
             at = findIn(text, what, at + 1, options, caret))
            last = at;
        if (last < 0) {
            r.message = "No instances of the text '" + std::string(shownWhat) +
                        "' could be found before your current position of " + std::to_string(caret);
            r.caret = caret;
            // Returns to the state of a new session at 0. Clearing searched_ as well makes the
            // next downward search include position 0 instead of starting at 1.
            findPos_ = 0;
            searched_ = false;
            return r;
        }
        findPos_ = last;
        r.found = last;
        return r;
    }
    // A miss stores -1, so the next downward press starts at -1 + 1 = 0 and searches again from
    // the top of the text.
    findPos_ = findIn(text, what, start, options, -1);
    r.found = findPos_;
    if (findPos_ < 0) r.message = noMoreInstancesMessage(shownWhat);
    return r;
}

ReplaceAllResult replaceAll(std::string_view text, std::string_view what, std::string_view with, FindOptions options) {
    return replaceIn<char, ReplaceAllResult>(text, what, with, options);
}

ReplaceAllResult16 replaceAll(std::u16string_view text, std::u16string_view what, std::u16string_view with,
                              FindOptions options) {
    return replaceIn<char16_t, ReplaceAllResult16>(text, what, with, options);
}

std::string replaceAllMessage(std::string_view what, std::string_view with, std::int64_t count) {
    return "The text '" + std::string(what) + "' was replaced by the text '" + std::string(with) + "' " +
           std::to_string(count) + " times.";
}

std::optional<std::string> oneSegmentPerLine(std::string_view text) {
    // This length includes the CR LF pairs, while the test for 106 characters below does not, so a
    // text with many line breaks can pass here and still come back merely joined.
    if (text.size() < 200) return std::nullopt;
    const std::string joined = withoutCrLf(text);
    if (joined.size() < 106) return joined;
    // X12 lets each file choose its terminator but fixes the length of the opening ISA segment, so
    // the character is taken by its position.
    const char terminator = joined[105];
    std::string out;
    out.reserve(joined.size() + joined.size() / 20);
    for (char c : joined) {
        out += c;
        if (c == terminator) out += "\r\n";
    }
    return out;
}

// Drops a CR only when an LF follows and writes lineEnd for the LF, so "a\r\nb" and "a\nb" come
// out alike. A lone CR is copied as an ordinary character and does not count as a final break. An
// empty text gives one lineEnd.
std::string savedText(std::string_view editorText, std::string_view lineEnd) {
    std::string out;
    out.reserve(editorText.size() + editorText.size() / 16 + lineEnd.size());
    bool endsWithBreak = false;
    for (std::size_t i = 0; i < editorText.size(); ++i) {
        const char c = editorText[i];
        if (c == '\r' && i + 1 < editorText.size() && editorText[i + 1] == '\n') continue;
        if (c == '\n') {
            out += lineEnd;
            endsWithBreak = true;
            continue;
        }
        out += c;
        endsWithBreak = false;
    }
    if (!endsWithBreak) out += lineEnd;
    return out;
}

// Decodes each sequence to its value so that bad forms can be refused by range. C3 A9, for
// example, gives 3 shifted left by six bits plus 0x29, which is 0xE9. Empty input passes.
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t value;
        // C0 and C1 could only begin overlong forms, so the range starts at C2 and two-byte
        // sequences need no value test afterwards.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            value = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            value = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the input is refused here, before the loop reads the
        // bytes that should follow.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            value = (value << 6) | (c & 0x3F);
        }
        // E0 80 80 decodes to 0 and fails as overlong; F4 90 80 80 decodes to 0x110000, one past
        // the last code point.
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

TextForm textFormOf(std::string_view bytes) {
    TextForm form;
    // When invalid UTF-8 follows the mark, the second test fails too and the form stays
    // Windows-1252. Plain ASCII also stays there, because the second test asks for a byte above
    // 127.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom && isUtf8(bytes.substr(kUtf8Bom.size()))) {
        form.encoding = TextEncoding::Utf8WithBom;
    } else if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
               isUtf8(bytes)) {
        form.encoding = TextEncoding::Utf8;
    }
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at != std::string_view::npos) {
        if (bytes[at] == '\n')
            form.lineEnd = "\n";
        else if (at + 1 < bytes.size() && bytes[at + 1] == '\n')
            form.lineEnd = "\r\n";
        else
            form.lineEnd = "\r";
    }
    return form;
}

// ---- saving in the form read ----

std::optional<ReadForm> readFormOf(std::string_view file, std::string_view shown, std::string lineEnd) {
    // Walks the view with j and the file with i. For the file "AB\r\nCD~EF" shown as "ABCD~\nEF",
    // it records a hidden pair at position 2 and an empty entry for the break after "~". On
    // success there is exactly one entry in breaks for each '\n' shown, and savedInReadForm counts
    // on that to find the right one.
    ReadForm form;
    form.shown = std::string(shown);
    form.lineEnd = std::move(lineEnd);
    std::size_t i = 0;  // in the file
    // Length of the break at a file position: 2 for CR LF, 1 for a lone CR or LF, 0 for anything
    // else, the end of the file included.
    const auto breakAt = [&](std::size_t at) -> std::size_t {
        if (at >= file.size()) return 0;
        if (file[at] == '\r') return at + 1 < file.size() && file[at + 1] == '\n' ? 2 : 1;
        return file[at] == '\n' ? 1 : 0;
    };
    // Runs one step beyond the last shown character so that whatever is left of the file is judged
    // too.
    for (std::size_t j = 0; j <= shown.size(); ++j) {
        if (j == shown.size()) {
            if (i < file.size()) {
                // Only line breaks may follow unseen.
                std::string rest;
                while (i < file.size()) {
                    const std::size_t n = breakAt(i);
                    if (n == 0) return std::nullopt;
                    rest.append(file.substr(i, n));
                    i += n;
                }
                form.hidden.push_back({j, std::move(rest)});
            }
            break;
        }
        const char c = shown[j];
        if (c == '\n') {
            const std::size_t n = breakAt(i);
            form.breaks.emplace_back(file.substr(i, n));
            i += n;
            continue;
        }
        if (i < file.size() && file[i] == c) {
            ++i;
            continue;
        }
        // A CR LF pair the view left out.
        if (breakAt(i) == 2) {
            // Neighbouring pairs are gathered in one entry. savedInReadForm writes at most one
            // entry before each shown character, so a second entry for the same position would
            // hold up all later ones.
            if (!form.hidden.empty() && form.hidden.back().position == j)
                form.hidden.back().bytes += "\r\n";
            else
                form.hidden.push_back({j, "\r\n"});
            i += 2;
            // With j at 0 this wraps round and the loop's ++j brings it back to 0, which unsigned
            // arithmetic defines. The loop still ends, because i has moved on by two.
            --j;  // the same shown character again
            continue;
        }
        // A lone CR or LF missing from the view also ends here; before the last shown character
        // only whole CR LF pairs may be left out.
        return std::nullopt;
    }
    return form;
}

namespace {

// Matched stretches of two texts: text a from `a`, text b from `b`, `length`
// characters equal and taken as the same.
struct Match {
    std::size_t a, b, length;
};

// Each line keeps its '\n', so the lengths add up to the size of the text and the offsets in
// keptStretches stay exact. A last line without a break therefore differs from the same line with
// one.
std::vector<std::string_view> linesIn(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// Two stretches that differ: their common beginning and end match, the rest
// between is what the user changed.
void matchEnds(std::string_view a, std::size_t atA, std::string_view b, std::size_t atB, std::vector<Match>& out) {
    // For "NM1*85*A~\n" against "NM1*85*B~\n" the front is 7 characters and the back 2, which
    // leaves a single changed character.
    std::size_t front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    std::size_t back = 0;
    // Limiting back to what front has left over keeps the two stretches from overlapping: "aa"
    // against "aaa" gives a front of 2 and no back.
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    if (front > 0) out.push_back({atA, atB, front});
    if (back > 0) out.push_back({atA + a.size() - back, atB + b.size() - back, back});
}

// The stretches of `a` that `b` kept. Lines that the user left alone are
// found again wherever lines were typed, changed or taken out between them
// (lines compared whole, a changed line resumed at the nearest line both
// hold again); inside a changed stretch of lines, the beginning and end it
// kept.
std::vector<Match> keptStretches(std::string_view a, std::string_view b) {
    // Matches are added in rising order in both texts and without overlap, which savedInReadForm
    // needs because it passes through each text once. The common beginning and end are set aside
    // first, so the line search has only the middle to deal with.
    std::vector<Match> out;
    std::size_t front = 0;
    while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
    // The common beginning ends at a line start, so the lines after it are whole.
    while (front > 0 && a[front - 1] != '\n') --front;
    std::size_t back = 0;
    // For "A\nB1\nC" against "A\nB2x1\nC" the common end is "1\nC". The next two steps shorten it
    // to "C", so the middles are the whole lines "B1\n" and "B2x1\n".
    while (back < a.size() - front && back < b.size() - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    while (back > 0 && a[a.size() - back] != '\n' && a.size() - back > front) --back;
    if (back > 0 && a[a.size() - back] == '\n') --back;  // the break stays with the line before it
    if (front > 0) out.push_back({0, 0, front});
    const std::string_view midA = a.substr(front, a.size() - back - front);
    const std::string_view midB = b.substr(front, b.size() - back - front);
    const std::vector<std::string_view> la = linesIn(midA), lb = linesIn(midB);
    // Where each line of b stands, by its text.
    std::unordered_map<std::string_view, std::vector<std::size_t>> inB;
    // Line numbers are added in rising order, which the lower_bound below depends on.
    for (std::size_t k = 0; k < lb.size(); ++k) inB[lb[k]].push_back(k);
    std::size_t i = 0, j = 0, offA = front, offB = front;
    const auto lengthOf = [](const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (std::size_t k = from; k < to; ++k) n += lines[k].size();
        return n;
    };
    constexpr std::size_t kReach = 4000;  // lines looked ahead for the next line both hold
    while (i < la.size() || j < lb.size()) {
        if (i < la.size() && j < lb.size() && la[i] == lb[j]) {
            // The last match is lengthened only if it touches this line in both texts; a gap in
            // either one means that something was typed or removed there.
            if (!out.empty() && out.back().a + out.back().length == offA && out.back().b + out.back().length == offB)
                out.back().length += la[i].size();
            else
                out.push_back({offA, offB, la[i].size()});
            offA += la[i].size();
            offB += lb[j].size();
            ++i;
            ++j;
            continue;
        }
        // The nearest pair of equal lines ahead (fewest lines passed over).
        std::size_t bestI = la.size(), bestJ = lb.size(), bestCost = std::string_view::npos;
        // The cost is the number of lines passed over in both texts together. For lines B, C, D
        // against X, C, E the pair C costs 1 + 1 = 2, and the loop then stops before D, since di
        // alone has reached the best cost.
        for (std::size_t di = 0; i + di < la.size() && di < kReach && di < bestCost; ++di) {
            const auto found = inB.find(la[i + di]);
            if (found == inB.end()) continue;
            const auto& at = found->second;
            const auto next = std::lower_bound(at.begin(), at.end(), j);
            if (next == at.end() || *next - j > kReach) continue;
            if (di + (*next - j) < bestCost) {
                bestCost = di + (*next - j);
                bestI = i + di;
                bestJ = *next;
            }
        }
        // If no pair was found within reach, bestI and bestJ still stand at the ends, so all that
        // remains is handled as one changed stretch and the loop finishes. Otherwise the next
        // round begins on the equal pair just found.
        const std::size_t lenA = lengthOf(la, i, bestI), lenB = lengthOf(lb, j, bestJ);
        matchEnds(a.substr(offA, lenA), offA, b.substr(offB, lenB), offB, out);
        offA += lenA;
        offB += lenB;
        i = bestI;
        j = bestJ;
    }
    if (back > 0) out.push_back({a.size() - back, b.size() - back, back});
    return out;
}

}  // namespace

// A file "A~B~" shown as "A~\nB~\n" has two empty entries in breaks. Typing X after B gives
// matches of 3, 1 and 2 characters with the X between the last two; the kept breaks write nothing,
// and the result is "A~BX~".
std::string savedInReadForm(const ReadForm& form, std::string_view current) {
    const std::string_view shown = form.shown;
    std::string out;
    out.reserve(current.size() + current.size() / 16 + 16);
    // Per position of `shown`, which break of the file it is.
    std::size_t breakIndex = 0, shownDone = 0, hiddenIndex = 0;
    // Moves the counters over shown text that the user removed: its breaks are counted and the
    // hidden bytes before its characters are dropped. Without this count, later kept breaks would
    // be written with the bytes of earlier ones.
    const auto passShown = [&](std::size_t upTo) {
        for (; shownDone < upTo; ++shownDone)
            if (shown[shownDone] == '\n') ++breakIndex;
        while (hiddenIndex < form.hidden.size() && form.hidden[hiddenIndex].position < upTo) ++hiddenIndex;
    };
    const auto typed = [&](std::string_view text) {
        for (const char c : text) {
            if (c == '\n')
                out += form.lineEnd;
            else
                out += c;
        }
    };
    std::size_t done = 0;  // in `current`
    for (const Match& m : keptStretches(shown, current)) {
        if (m.length == 0) continue;
        // What lies between the previous match and this one stands only in the edited text, so it
        // goes out first, ahead of any hidden bytes at the start of the match.
        typed(current.substr(done, m.b - done));
        passShown(m.a);
        for (std::size_t k = 0; k < m.length; ++k) {
            const std::size_t s = m.a + k;
            if (hiddenIndex < form.hidden.size() && form.hidden[hiddenIndex].position == s)
                out += form.hidden[hiddenIndex++].bytes;
            if (shown[s] == '\n') {
                out += breakIndex < form.breaks.size() ? form.breaks[breakIndex] : form.lineEnd;
                ++breakIndex;
            } else {
                out += shown[s];
            }
        }
        // The loop has already counted the breaks of this match, so shownDone is set directly;
        // otherwise passShown would count them a second time.
        shownDone = m.a + m.length;
        done = m.b + m.length;
    }
    typed(current.substr(done));
    // What the file held after its last shown character: kept while the
    // text is the one read; a changed text ends with a line break, as Save
    // writes every text (the break the view shows last counts).
    const bool unchanged = current == shown;
    // Hidden bytes at the end have no shown character after them, so the loop over the matches
    // does not reach them. An unchanged text that lacks a final break is given none.
    if (unchanged && !form.hidden.empty() && form.hidden.back().position == shown.size())
        out += form.hidden.back().bytes;
    else if (!unchanged && (current.empty() || current.back() != '\n'))
        out += form.lineEnd;
    return out;
}

}  // namespace qm::notepad
