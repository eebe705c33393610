/*
 * Takes claim segments one at a time and either appends each to the caller's text in the X12
 * character set or returns a message that refuses it. AppendFoldedSegment hands an ISA segment to
 * appendHeader, copies a plain segment as it stands, and walks any other value by value, reading
 * each value that is not plain with common::readX12Value. Length limits come from maximumOf, which
 * asks the caller's ValueRules before the two tables of maxima. No changeable state is shared
 * between calls, and a refusal leaves the caller's text as long as it was.
 */
#include "finishing/x12_values.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "common/x12_text.h"

namespace qm::finishing {
namespace {

// Blank (0x20) to tilde (0x7E) count. Tabs, line breaks, DEL and bytes from 0x80 up do not, so a
// value holding one of them takes the folding path.
bool isPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

bool isSeparator(char c, const Separators& claim) {
    return c == claim.element || c == claim.subElement || c == claim.terminator;
}

}  // namespace

std::string UnfoldableCharacters(std::string_view value) {
    std::string found;
    for (char c : value) {
        if (isPrintable(static_cast<unsigned char>(c))) continue;
        // Each byte is folded by itself, so the value is judged as one-byte text. An empty result
        // marks a character without a form.
        if (!common::toX12Charset(std::string_view(&c, 1)).empty()) continue;
        if (found.find(c) == std::string::npos) found += c;
    }
    return found;
}

std::string DescribeCharacters(std::string_view characters) {
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // With three characters, the second is preceded by a comma and the third, being the last,
        // by " and ".
        if (i > 0) out += i + 1 == characters.size() ? " and " : ", ";
        // Unsigned, so that byte 0x80 is compared and printed as 128 and not as a negative number.
        // The high codes kept out of quotes are the five bytes Windows-1252 leaves undefined, the
        // no-break space (0xA0) and the soft hyphen (0xAD), which a reader could not make out
        // between quotes.
        const auto c = static_cast<unsigned char>(characters[i]);
        // Messages are Windows-1252 text like the values they name.
        if (c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D && c != 0xA0 && c != 0xAD)
            out += "\"" + std::string(1, characters[i]) + "\" (character code " + std::to_string(c) + ")";
        else
            out += "character code " + std::to_string(c);
    }
    return out;
}

// A separator passes even when it is a control character, such as a line break used as terminator.
// An empty segment is plain.
bool IsPlainSegment(std::string_view segment, const Separators& claim) {
    for (char c : segment)
        if (!isPrintable(static_cast<unsigned char>(c)) && !isSeparator(c, claim)) return false;
    return true;
}

namespace {

// The 4010 maxima of the 837's segments by element position (index 0 is
// element 1; 0 where the element is a composite, whose components are
// listed apart below).
struct SegmentMaxima {
    std::string_view id;
    std::initializer_list<std::size_t> maxima;
};
// Rows are found by id in a linear search, so their order is free, but the order of the numbers
// within a row is the element position: REF02 is the second number of its row, 30. A position past
// the end of a row has no maximum here.
const SegmentMaxima kSegmentMaxima[] = {
    {"GS", {2, 15, 15, 8, 8, 9, 2, 12}},
    {"ST", {3, 9}},
    {"SE", {10, 9}},
    {"GE", {6, 9}},
    {"IEA", {5, 9}},
    {"BHT", {4, 2, 30, 8, 8, 2}},
    {"REF", {3, 30, 80, 0}},
    {"NM1", {3, 1, 35, 25, 25, 10, 10, 2, 80, 2, 3}},
    {"N2", {60, 60}},
    {"N3", {55, 55}},
    {"N4", {30, 2, 15, 3, 2, 30}},
    {"PER", {2, 60, 2, 80, 2, 80, 2, 80, 20}},
    {"PRV", {2, 3, 30, 2, 0, 3}},
    {"CUR", {3, 3}},
    {"HL", {12, 12, 2, 1}},
    {"SBR", {1, 2, 30, 60, 3, 1, 1, 2, 2}},
    {"PAT", {2, 1, 2, 1, 2, 35, 2, 10, 1}},
    {"DMG", {2, 35, 1, 1}},
    {"CLM", {38, 18, 2, 2, 0, 1, 1, 1, 1, 1, 0, 3, 1, 1, 1, 2, 2, 1, 2, 2}},
    {"DTP", {3, 3, 35}},
    {"CL1", {1, 1, 2}},
    {"PWK", {2, 2, 2, 2, 2, 80, 80}},
    {"CN1", {2, 18, 6, 30, 6, 30}},
    {"AMT", {3, 18, 1}},
    {"NTE", {3, 80}},
    {"K3", {80}},
    {"QTY", {2, 15}},
    {"LX", {6}},
    {"SV1", {0, 18, 2, 15, 2, 2, 0, 18, 1, 2, 1, 1}},
    {"SV2", {48, 0, 18, 2, 15, 10, 18}},
    {"SVD", {80, 18, 0, 48, 15, 6}},
    {"CAS", {2, 5, 18, 15, 5, 18, 15, 5, 18, 15, 5, 18, 15, 5, 18, 15, 5, 18, 15}},
    {"OI", {2, 2, 1, 1, 1, 1}},
    {"LIN", {20, 2, 48}},
    {"CTP", {2, 3, 17, 15}},
    {"PS1", {30, 18}},
    {"HI", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Components of the composites, by the element's name.
struct CompositeMaxima {
    std::string_view element;
    std::initializer_list<std::size_t> maxima;
};
// Each element named here has a 0 in its segment's row above, which is what leads a lookup without
// a component to this table. CLM11 has a 0 there too but no row here, so its maximum is unknown.
const CompositeMaxima kCompositeMaxima[] = {
    {"SV101", {2, 48, 2, 2, 2, 2, 80}},
    {"SV202", {2, 48, 2, 2, 2, 2, 80}},
    {"SVD03", {2, 48, 2, 2, 2, 2, 80}},
    {"CLM05", {2, 1, 1}},
    {"SV107", {2, 2, 2, 2}},
    {"REF04", {3, 30, 3, 30, 3, 30}},
    {"PRV05", {2, 30}},
};

// Component 0 asks for the element as a whole. SV101 with component 2 gives 48, and CLM05 with
// component 4 gives nullopt because its row ends at three. A component of an element that is not
// composite falls through to the element's own number: NM103 with component 1 gives 35.
std::optional<std::size_t> builtInMaximum(std::string_view element, std::size_t component) {
    // The last two characters are the position, so a name needs at least a two-character id before
    // them: HI01 splits into HI and 1.
    if (element.size() < 4) return std::nullopt;
    const std::string_view id = element.substr(0, element.size() - 2);
    const int position = (element[element.size() - 2] - '0') * 10 + (element.back() - '0');
    if (component > 0) {
        for (const CompositeMaxima& c : kCompositeMaxima)
            if (c.element == element)
                return component <= c.maxima.size() ? std::optional<std::size_t>(c.maxima.begin()[component - 1])
                                                     : std::nullopt;
        // The twelve HI elements share one list of components instead of twelve rows: HI03 with
        // component 4 gives 35.
        if (id == "HI" && position >= 1 && position <= 12) {
            static constexpr std::size_t kHealthCode[] = {3, 30, 3, 35, 18, 15, 30};
            return component <= 7 ? std::optional<std::size_t>(kHealthCode[component - 1]) : std::nullopt;
        }
    }
    for (const SegmentMaxima& s : kSegmentMaxima) {
        if (s.id != id) continue;
        // Keeps the index below inside the row. A name ending in 00 gives position 0 and stops
        // here as well.
        if (position < 1 || static_cast<std::size_t>(position) > s.maxima.size()) return std::nullopt;
        const std::size_t most = s.maxima.begin()[position - 1];
        // A composite's parts are its components': a simple value there is its first.
        // (A composite whose components are not listed has no maximum known.)
        if (most == 0) return component == 0 ? builtInMaximum(element, 1) : std::nullopt;
        return most;
    }
    return std::nullopt;
}

// The most letters a value holds: the carrier's matrix first (a component
// by its own name, else the first by the element's), then the 4010 maxima.
std::optional<std::size_t> maximumOf(const std::string& element, std::size_t component, const ValueRules& rules) {
    if (component > 0) {
        if (auto found = rules.maxima.find(element + "-" + std::to_string(component)); found != rules.maxima.end())
            return found->second;
    }
    // The matrix's figure for the whole element serves a simple value or a first component. A
    // later component without an entry of its own goes on to the built-in maxima, so SV101-3 gets
    // 2 whatever the matrix says of SV101.
    if (component <= 1)
        if (auto found = rules.maxima.find(element); found != rules.maxima.end()) return found->second;
    if (element == "GS02" || element == "GS03") return 15;
    if (auto known = builtInMaximum(element, component)) return known;
    return std::nullopt;
}

// The value as a message shows it: a control character as its code in
// brackets ("DOE[7]"), so that none cuts or garbles the text; a UTF-8
// letter as the Windows-1252 letter the message can show, else its code
// point ("NGUY[U+1EC4]N").
std::string shown(std::string_view value, bool utf8) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const auto b = static_cast<unsigned char>(value[i]);
        if (utf8 && b >= 0x80) {
            // The lead byte gives the length of the sequence: 0xC3 means 2, 0xE1 means 3, 0xF0
            // means 4, and a stray continuation byte counts as 1. The minimum with the bytes left
            // keeps a sequence cut off at the end inside the value.
            std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            n = std::min(n, value.size() - i);
            const std::string described = common::describeX12Character(value.substr(i, n), true);
            // "\"Ü\" (U+00DC)" or "character U+1EC4"
            if (described.front() == '"')
                out += described.substr(1, described.find('"', 1) - 1);
            else
                out += "[" + described.substr(described.find("U+")) + "]";
            i += n;
            continue;
        }
        // When the value is not read as UTF-8, bytes from 0x80 up also arrive here and pass
        // unchanged, being Windows-1252 already.
        if (b < 0x20 || b == 0x7F) out += "[" + std::to_string(b) + "]";
        else out += value[i];
        ++i;
    }
    return out;
}

// The fixed width of an element of the ISA segment, by its position (the
// segment's name at 0); nullopt past ISA16.
std::optional<std::size_t> isaWidth(int element) {
    // The widths add up to 89. With 16 element separators and the terminator, a whole header is
    // 106 characters long.
    static constexpr std::size_t kWidths[] = {3, 2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};
    if (element < 0 || element > 16) return std::nullopt;
    return kWidths[element];
}

constexpr const char* kCorrectWhereKept =
    "Correct the value where it is kept (the carrier setup, the carrier's matrix, the practice data or the claim "
    "file) and check the claims again.";

}  // namespace

// Only the fold's verdict on UTF-8 is used, not its text, so a value appears here as the refusals
// below show it under the same encoding.
std::string ShownValue(std::string_view value, common::TextEncoding encoding) {
    return shown(value, common::readX12Value(value, encoding).fold.utf8);
}

std::optional<std::size_t> X12ElementMaximum(std::string_view name) {
    // NTE02 has no dash and is looked up whole, giving 80. SV101-2 splits into SV101 and 2, giving
    // 48. Anything but digits after the dash gives nullopt.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return builtInMaximum(name, 0);
    std::size_t component = 0;
    for (char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        component = component * 10 + static_cast<std::size_t>(c - '0');
    }
    return builtInMaximum(name.substr(0, dash), component);
}

namespace {

// The interchange header: each of its 16 elements goes out at its width in
// characters. A plain value of another width is padded with blanks where the
// element is text (ISA02, ISA04, ISA06, ISA08) and refused elsewhere; any
// other value is folded, then padded to the width. The separators of the
// claim are characters of the header like any other (ISA16 is one).
std::optional<std::string> appendHeader(std::string_view segment, const Separators& claim, std::string& out,
                                        const ValueRules& rules) {
    std::string_view body = segment;
    // The terminator comes off before the split so that it does not count toward the width of
    // ISA16, and it is put back at the end only if it was there.
    const bool terminated = !body.empty() && body.back() == claim.terminator;
    if (terminated) body.remove_suffix(1);
    std::vector<std::string_view> elements;
    for (std::size_t at = 0;;) {
        const std::size_t end = body.find(claim.element, at);
        elements.push_back(body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Seventeen parts are the name and its 16 elements. The loop below reads parts 1 to 16 by
    // index, so this test must come first.
    if (elements.size() != 17)
        return "The interchange header (ISA) holds " + std::to_string(elements.size() - 1) +
               " elements where it holds 16 of fixed widths: the claim file's header is not whole. Correct the "
               "claim file and check the claims again.";
    const std::string separators = std::string{claim.element, claim.subElement, claim.terminator} + rules.separators;
    // The header is built aside and reaches out only after its last element has passed, so a
    // refusal part way has nothing to undo.
    std::string made = "ISA";
    for (int element = 1; element <= 16; ++element) {
        const std::string_view value = elements[static_cast<std::size_t>(element)];
        const std::size_t width = *isaWidth(element);
        const std::string name = std::string("ISA") + (element < 10 ? "0" : "") + std::to_string(element);
        // Separators count as plain here because ISA16 carries the component separator itself,
        // which may be a control character.
        bool plain = true;
        for (char c : value)
            if (!isPrintable(static_cast<unsigned char>(c)) && !isSeparator(c, claim)) plain = false;
        std::string kept;
        if (plain) {
            const bool text = element == 2 || element == 4 || element == 6 || element == 8;
            if (value.size() > width || (value.size() < width && !text))
                return "The value \"" + shown(value, false) + "\" of " + name + " is " +
                       std::to_string(value.size()) + " characters, and the element holds exactly " +
                       std::to_string(width) + ". " + kCorrectWhereKept;
            // A plain ISA06 of 9 characters gets 6 blanks to make 15. The test above has ruled out
            // longer values, for which the unsigned subtraction would wrap around.
            kept = std::string(value);
            kept.append(width - kept.size(), ' ');
        } else {
            // Two readings are ruled out before the fold is used, since the fold's text rests on
            // one of them.
            const common::ValueReadings read = common::readX12Value(value, rules.encoding);
            const std::string named = "The value \"" + shown(value, read.fold.utf8) + "\" of " + name;
            if (read.twoReadings)
                return named + " reads two ways: as \"" + read.asUtf8 + "\" when its letters are UTF-8 and as \"" +
                       read.asWindows1252 + "\" when they are Windows-1252, and nothing in the claim file tells "
                       "which was meant. " + kCorrectWhereKept;
            const common::FoldedValue& fold = read.fold;
            if (!fold.unfoldable.empty())
                return named + " holds " + common::describeX12Characters(fold.unfoldable, fold.utf8) +
                       ", which a claim file cannot carry: X12 files hold plain letters, digits and punctuation "
                       "only. " + kCorrectWhereKept;
            // The characters in fold.added are tested against the carrier's separators as well as
            // the claim's, and the first match refuses the header.
            for (char c : fold.added)
                if (separators.find(c) != std::string::npos)
                    return named + " becomes \"" + fold.text + "\" in the X12 character set, and \"" +
                           std::string(1, c) + "\" separates the parts of the claim file: the value would be "
                           "split. " + kCorrectWhereKept;
            // Blanks at its end give room to a value that grows and fill in
            // for one that shrinks, whatever the bytes it was written with.
            kept = fold.text;
            while (!kept.empty() && kept.back() == ' ') kept.pop_back();
            // Measured without the blanks at the end: an ISA06 written as 12 letters and 3 blanks
            // may fold to 14 characters and gets 1 blank back, while 16 are refused.
            if (kept.size() > width)
                return named + " becomes \"" + kept + "\" in the X12 character set, " + std::to_string(kept.size()) +
                       " characters, longer than the " + std::to_string(width) +
                       " characters the element holds. Shorten the value where it is kept and check the claims "
                       "again.";
            // Unlike the plain branch, this one pads a short value in whichever element it stands.
            kept.append(width - kept.size(), ' ');
        }
        made += claim.element;
        made += kept;
    }
    if (terminated) made += claim.terminator;
    out += made;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> AppendFoldedSegment(std::string_view segment, const Separators& claim, std::string& out,
                                               const ValueRules& rules) {
    // The fourth character is tested so that an id merely beginning with ISA is not taken for the
    // header. This comes before the plain test because even a plain header must have its widths
    // checked.
    const bool isa = segment.substr(0, 3) == "ISA" && (segment.size() == 3 || segment[3] == claim.element);
    if (isa) return appendHeader(segment, claim, out, rules);
    // A plain segment is copied whole, with its empty values and closing separators. Its lengths
    // are not tested, as the maxima apply only to values the fold makes longer.
    if (IsPlainSegment(segment, claim)) {
        out.append(segment);
        return std::nullopt;
    }
    // Where this segment begins in out. Values are appended as they are read, so each refusal
    // below cuts out back to this point.
    const std::size_t start = out.size();
    const std::string separators = std::string{claim.element, claim.subElement, claim.terminator} + rules.separators;
    std::string id;
    int element = 0;
    std::size_t component = 0;  // 0 in a simple element, else from 1
    std::size_t at = 0;
    std::string blanked;  // the first value the fold left blank, named for a message
    // A separator at the end of the segment leaves at equal to its size. The pass for that last
    // empty value adds nothing and leaves by the break.
    while (at <= segment.size()) {
        std::size_t end = at;
        while (end < segment.size() && !isSeparator(segment[end], claim)) ++end;
        const std::string_view value = segment.substr(at, end - at);
        if (element == 0 && id.empty()) id = std::string(value);
        // Looking ahead to the separator tells a first component from a simple value. In
        // SV1*HC:99213 the colon after HC makes it component 1, and the step at the end of the
        // pass makes 99213 component 2.
        if (component == 0 && end < segment.size() && segment[end] == claim.subElement) component = 1;
        bool plain = true;
        for (char c : value)
            if (!isPrintable(static_cast<unsigned char>(c))) plain = false;
        if (plain) {
            out.append(value);
        } else {
            // Two digits, as in NM103, because the matrix and the built-in tables are searched by
            // this name.
            const std::string elementName = id + (element < 10 ? "0" : "") + std::to_string(element);
            const std::string shownName =
                elementName + (component > 0 ? "-" + std::to_string(component) : std::string());
            const common::ValueReadings read = common::readX12Value(value, rules.encoding);
            const std::string named = "The value \"" + shown(value, read.fold.utf8) + "\" of " + shownName;
            const auto refuse = [&](std::string text) -> std::optional<std::string> {
                out.resize(start);
                return text;
            };
            if (read.twoReadings)
                return refuse(named + " reads two ways: as \"" + read.asUtf8 + "\" when its letters are UTF-8 and "
                              "as \"" + read.asWindows1252 + "\" when they are Windows-1252, and nothing in the "
                              "claim file tells which was meant. " + kCorrectWhereKept);
            const common::FoldedValue& fold = read.fold;
            if (!fold.unfoldable.empty())
                return refuse(named + " holds " + common::describeX12Characters(fold.unfoldable, fold.utf8) +
                              ", which a claim file cannot carry: X12 files hold plain letters, digits and "
                              "punctuation only. " + kCorrectWhereKept);
            // Gathers each offending separator once, so that one message names them all.
            std::string made;
            for (char c : fold.added)
                if (separators.find(c) != std::string::npos && made.find(c) == std::string::npos) made += c;
            if (!made.empty()) {
                std::string listed;
                for (std::size_t i = 0; i < made.size(); ++i) {
                    if (i > 0) listed += i + 1 == made.size() ? " and " : ", ";
                    listed += "\"" + std::string(1, made[i]) + "\"";
                }
                return refuse(named + " becomes \"" + fold.text + "\" in the X12 character set, and " + listed +
                              (made.size() == 1 ? " separates" : " separate") +
                              " the parts of the claim file: the value would be split. " + kCorrectWhereKept);
            }
            std::string folded = fold.text;
            {
                // A blank the fold leaves at either end (a tab, a no-break space) is no part of the value.
                while (!folded.empty() && folded.back() == ' ') folded.pop_back();
                // A value of blanks alone is already empty here. The search then gives npos, which
                // the minimum turns into 0.
                folded.erase(0, std::min(folded.size(), folded.find_first_not_of(' ')));
                if (folded.empty() && blanked.empty()) blanked = named;
                // Growth is measured against the letters as written, counted under the file's
                // encoding, and only a value that has grown is held to a maximum. With 35 for
                // NM103, 34 letters folding to 35 characters pass and 36 are refused, while 40
                // letters that fold to 40 go out.
                const std::size_t letters = common::x12LetterCount(value, rules.encoding);
                if (folded.size() > letters) {
                    const std::optional<std::size_t> maximum = maximumOf(elementName, component, rules);
                    if (!maximum)
                        return refuse(named + " becomes \"" + folded + "\" in the X12 character set, " +
                                      std::to_string(folded.size()) + " characters where " +
                                      std::to_string(letters) +
                                      " were written, and the most the element holds is not known. Write the "
                                      "value in plain letters where it is kept and check the claims again.");
                    if (folded.size() > *maximum)
                        return refuse(named + " becomes \"" + folded + "\" in the X12 character set, " +
                                      std::to_string(folded.size()) + " characters, more than the " +
                                      std::to_string(*maximum) +
                                      " the element holds. Shorten the value where it is kept and check the claims "
                                      "again.");
                }
            }
            out += folded;
        }
        if (end >= segment.size()) break;
        out += segment[end];
        // A new element starts again as a simple one, and the look ahead above turns it into a
        // composite if need be.
        if (segment[end] == claim.element) {
            ++element;
            component = 0;
        } else if (segment[end] == claim.subElement) {
            ++component;
        }
        at = end + 1;
    }
    // A segment without a blanked value skips this and keeps the closing separators it was written
    // with.
    if (!blanked.empty()) {
        // A value the fold left blank is no value: when it ends its segment,
        // its separator goes too, as for any empty value there. A segment
        // left with no value at all cannot go.
        const std::size_t cut = out.size() > start && out.back() == claim.terminator ? out.size() - 1 : out.size();
        // With a tab as last value, NM1*IL*1*DOE*~ stands in out: cut is 13, keep steps back over
        // one separator to 12, and NM1*IL*1*DOE~ remains. The bound at start + 1 keeps the loop
        // out of earlier segments.
        std::size_t keep = cut;
        while (keep > start + 1 && (out[keep - 1] == claim.element || out[keep - 1] == claim.subElement)) --keep;
        out.erase(keep, cut - keep);
        // No element separator left means only the id remains: K3 with a lone tab has become K3~
        // and is refused under the name of its first blanked value.
        if (out.find(claim.element, start) == std::string::npos) {
            out.resize(start);
            return blanked + " holds no letter in the X12 character set, only blanks, and the segment would go out "
                             "with no value. " + kCorrectWhereKept;
        }
    }
    return std::nullopt;
}

}  // namespace qm::finishing
