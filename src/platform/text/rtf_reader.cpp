/*
 * Reads RTF in one pass over the bytes, without building a tree. Reader::read looks at one byte
 * and passes control to the group, control word or text handlers; the text they find meets in
 * emit, which joins surrogate pairs, writes tabs held back and appends UTF-8 to the last run or a
 * new one. Formatting is kept in a stack with one State per open group, so a closing brace brings
 * back what held before. The pending members stand outside that stack. A Reader serves one
 * document, since read moves its result out.
 */
#include "platform/text/rtf_reader.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstddef>

namespace qm::text {

namespace {

// Windows-1252 bytes 0x80 to 0x9F as Unicode; 0 where the code page has no
// character (those bytes become U+FFFD).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kMaxDepth = 1000;  // deeper groups share the innermost state

// Outside 0x80 to 0x9F the byte value is already the code point. 0x93 takes slot 0x13 and becomes
// U+201C.
char32_t fromCp1252(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0) return byte;
    const char32_t c = kCp1252High[byte - 0x80];
    return c == 0 ? kReplacement : c;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class Destination { Text, Skip, ColorTable };

// Copied whole at each opening brace, so a field added here is inherited by inner groups and
// restored when they end.
struct State {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = -1;  // index into the colour table; -1: the default colour
    int halfPoints = 0;
    int unicodeSkip = 1;  // fallback characters after each \u
};

// Destinations whose text is not part of the document.
constexpr std::string_view kSkipped[] = {
    "fonttbl",   "stylesheet", "info",     "pict",      "header",   "headerl",   "headerr",  "headerf",
    "footer",    "footerl",    "footerr",  "footerf",   "object",   "fldinst",   "listtable", "listoverridetable",
    "rsidtbl",   "generator",  "xmlnstbl", "themedata", "colorschememapping",     "datastore", "latentstyles",
    "filetbl",   "revtbl",     "author",   "operator",  "title",    "subject",   "keywords", "comment",
    "doccomm",   "footnote",   "annotation", "nonshppict", "bkmkstart", "bkmkend", "atnid",   "objdata",
    "pgdsctbl",  "mmathPr",    "template", "buptim",    "creatim",  "revtim",    "printim"};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    RtfText read() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                openGroup();
            } else if (c == '}') {
                closeGroup();
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n' || c == '\0') {
                // line breaks in the file are not part of the text
            } else {
                textByte(static_cast<unsigned char>(c));
            }
        }
        // Groups still open at the end of the input are no error; the text read so far is
        // returned.
        return std::move(out_);
    }

private:
    State& state() { return stack_.back(); }

    void openGroup() {
        pendingSkip_ = 0;
        if (stack_.size() >= kMaxDepth) {
            ++tooDeep_;
            return;
        }
        // The outermost group starts from the defaults, an inner one from a copy of its parent's
        // state.
        stack_.push_back(stack_.empty() ? State{} : stack_.back());
    }

    void closeGroup() {
        pendingSkip_ = 0;
        // Groups past kMaxDepth were only counted, so their closing braces come off the count
        // first; popping for them would end outer groups too early.
        if (tooDeep_ > 0) {
            --tooDeep_;
            return;
        }
        if (!stack_.empty()) stack_.pop_back();
    }

    // One text byte: Windows-1252 in the document, a separator in the colour table.
    void textByte(unsigned char c) {
        // Text outside the outermost group is dropped.
        if (stack_.empty()) return;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (state().destination == Destination::ColorTable) {
            if (c == ';') {
                // An entry without components still takes a slot, so that \cf numbers match:
                // ";\red255;" gives an empty slot 0 and red in slot 1.
                colors_.push_back(colorSet_ ? std::optional<RtfColor>(color_) : std::nullopt);
                color_ = {};
                colorSet_ = false;
            }
            return;
        }
        if (c == '\t') {
            emit(U'\t');
        } else if (c >= 0x20) {
            emit(fromCp1252(c));
        }
    }

    void emit(char32_t c) {
        // Tested before the pending values are touched, so a skipped group does not use them up.
        if (stack_.empty() || state().destination != Destination::Text) return;
        if (pendingHigh_ != 0) {
            const char32_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
                c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
            } else {
                // The high half had no partner. pendingHigh_ is already 0, so this inner call does
                // not come back here.
                emit(kReplacement);
            }
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            pendingHigh_ = c;
            return;
        }
        // Tabs wait for the next text, so the last cell of a row leaves none: "a\cell b\cell\row"
        // gives a, tab, b, newline. A newline passes without releasing them.
        if (pendingCells_ > 0 && c != U'\n') {
            const int tabs = pendingCells_;
            // Cleared before the loop, because emit calls itself for each tab and would otherwise
            // never end.
            pendingCells_ = 0;
            for (int i = 0; i < tabs; ++i) emit(U'\t');
        }
        const State& s = state();
        RtfRun format;
        format.bold = s.bold;
        format.italic = s.italic;
        format.underline = s.underline;
        // An index past the table leaves the default colour, as an empty entry does.
        if (s.color >= 0 && static_cast<std::size_t>(s.color) < colors_.size()) format.color = colors_[s.color];
        format.halfPoints = s.halfPoints;
        // A run is opened only when a character is about to go into it and the format differs,
        // which keeps runs non-empty and neighbours distinct.
        if (out_.runs.empty() || !sameFormat(out_.runs.back(), format)) out_.runs.push_back(std::move(format));
        appendUtf8(out_.runs.back().text, c);
    }

    static bool sameFormat(const RtfRun& a, const RtfRun& b) {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.color == b.color &&
               a.halfPoints == b.halfPoints;
    }

    void controlWord() {
        if (pos_ >= in_.size()) return;
        const char first = in_[pos_];
        if (!isLetter(first)) {
            ++pos_;
            controlSymbol(first);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool negative = false;
        bool hasParam = false;
        long long param = 0;
        // A minus belongs to the word only when a digit follows; otherwise it stays in the input
        // as text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' &&
            in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParam = true;
            // Further digits are still consumed once the number is this large, so a long one
            // neither overflows nor spills into the text.
            if (param < 1000000000) param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) param = -param;
        // One space belongs to the control word as its end; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        apply(word, hasParam, static_cast<int>(std::clamp<long long>(param, -1000000000, 1000000000)));
    }

    void controlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            textByte(static_cast<unsigned char>(c));
            return;
        case '\'': {
            const int high = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
            // Without two hex digits only the \' is consumed, and what follows is read as ordinary
            // input.
            if (high < 0 || low < 0) return;
            pos_ += 2;
            textByte(static_cast<unsigned char>(high * 16 + low));
            return;
        }
        case '~':
            pendingSkip_ = 0;
            emit(0x00A0);
            return;
        case '_':
            pendingSkip_ = 0;
            emit(U'-');
            return;
        case '*':
            // Inner groups inherit this through the copied state, and the closing brace ends it.
            if (!stack_.empty()) state().destination = Destination::Skip;
            return;
        case '\r':
        case '\n':
            pendingSkip_ = 0;
            emit(U'\n');
            return;
        default:
            return;  // \- (optional hyphen), \| , \: and the unknown
        }
    }

    void apply(std::string_view word, bool hasParam, int param) {
        if (word == "bin") {
            // Binary data of `param` bytes follows.
            const std::size_t n = param > 0 ? static_cast<std::size_t>(param) : 0;
            // The data may hold braces and backslashes, so it is stepped over unread, at most to
            // the end of the input.
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        if (word == "u") {
            // RTF writes the unit as a signed 16-bit number: -10179 + 65536 = 55357, which is
            // 0xD83D.
            const int unit = param < 0 ? param + 65536 : param;
            pendingSkip_ = 0;
            emit(unit >= 0 && unit <= 0xFFFF ? static_cast<char32_t>(unit) : kReplacement);
            if (!stack_.empty()) pendingSkip_ = state().unicodeSkip;
            return;
        }
        pendingSkip_ = 0;
        if (stack_.empty()) return;
        State& s = state();
        // A switch without a number turns on: \b and \b1 set bold, \b0 ends it.
        const bool on = !hasParam || param != 0;
        if (s.destination == Destination::ColorTable) {
            const int value = std::clamp(param, 0, 255);
            if (word == "red") {
                color_.red = value;
                colorSet_ = true;
            } else if (word == "green") {
                color_.green = value;
                colorSet_ = true;
            } else if (word == "blue") {
                color_.blue = value;
                colorSet_ = true;
            }
            return;
        }
        if (word == "colortbl") {
            s.destination = Destination::ColorTable;
            // A later colour table replaces the earlier one. Runs already written keep their
            // colours, as they hold copies.
            colors_.clear();
            color_ = {};
            colorSet_ = false;
        } else if (std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped)) {
            s.destination = Destination::Skip;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit(U'\n');
        } else if (word == "row") {
            // Drops the tab that the row's last cell left waiting.
            pendingCells_ = 0;
            emit(U'\n');
        } else if (word == "cell" || word == "nestcell") {
            // The limit bounds how many tabs a single character can bring out.
            if (s.destination == Destination::Text && pendingCells_ < 1000) ++pendingCells_;
        } else if (word == "tab") {
            emit(U'\t');
        } else if (word == "emdash") {
            emit(0x2014);
        } else if (word == "endash") {
            emit(0x2013);
        } else if (word == "bullet") {
            emit(0x2022);
        } else if (word == "lquote") {
            emit(0x2018);
        } else if (word == "rquote") {
            emit(0x2019);
        } else if (word == "ldblquote") {
            emit(0x201C);
        } else if (word == "rdblquote") {
            emit(0x201D);
        } else if (word == "b") {
            s.bold = on;
        } else if (word == "i") {
            s.italic = on;
        } else if (word == "ul") {
            s.underline = on;
        } else if (word == "ulnone") {
            s.underline = false;
        } else if (word == "cf") {
            // \cf without a number means the default colour (-1); zero and negative numbers mean
            // entry 0.
            s.color = hasParam && param > 0 ? param : (hasParam ? 0 : -1);
        } else if (word == "fs") {
            s.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 0;
        } else if (word == "plain") {
            s.bold = s.italic = s.underline = false;
            s.color = -1;
            s.halfPoints = 0;
        } else if (word == "uc") {
            s.unicodeSkip = std::clamp(param, 0, 16);
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<State> stack_;
    // Open groups beyond kMaxDepth, which have no entry in stack_.
    std::size_t tooDeep_ = 0;
    int pendingSkip_ = 0;
    // A high surrogate waiting for its low half; 0 when there is none.
    char32_t pendingHigh_ = 0;
    int pendingCells_ = 0;  // cells ended since the last text; a tab each before the next text
    std::vector<std::optional<RtfColor>> colors_;
    RtfColor color_;
    bool colorSet_ = false;
    RtfText out_;
};

}  // namespace

std::string RtfText::plainText() const {
    std::string out;
    for (const RtfRun& run : runs) out += run.text;
    return out;
}

bool looksLikeRtf(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    // For input that is empty or all blanks, i equals the size; substr then gives an empty view
    // and the answer is false.
    return bytes.substr(i, 5) == "{\\rtf";
}

RtfText readRtf(std::string_view bytes) { return Reader(bytes).read(); }

}  // namespace qm::text
