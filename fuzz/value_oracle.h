// The value oracle of the claim-file harnesses: every value that goes out is
// the fold of what came in, as its file's encoding reads it, within its
// element, or the segment is refused with a message naming the element.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/x12_text.h"
#include "finishing/x12_values.h"

namespace qm::fuzzing {

inline std::vector<std::string_view> valuesOf(std::string_view segment, const finishing::Separators& claim) {
    std::vector<std::string_view> values;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= segment.size(); ++i) {
        if (i == segment.size() || segment[i] == claim.element || segment[i] == claim.subElement ||
            segment[i] == claim.terminator) {
            values.push_back(segment.substr(at, i - at));
            at = i + 1;
        }
    }
    return values;
}

// The segment's identifier as the gate takes it: the first value of its
// first element that is not empty.
inline std::string segmentId(std::string_view segment, const finishing::Separators& claim) {
    const std::string_view head = segment.substr(0, segment.find(claim.element));
    std::size_t at = 0;
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i == head.size() || head[i] == claim.subElement || head[i] == claim.terminator) {
            if (i > at) return std::string(head.substr(at, i - at));
            at = i + 1;
        }
    }
    return {};
}

inline bool plainValue(std::string_view value) {
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

inline std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The gate over one segment (not the ISA, whose widths are fixed): accepted,
// each value is itself (plain) or its one clean fold without blanks at its
// end, grown only within a maximum the gate knows; refused, the message
// names an element.
inline std::string trimmedBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    return text;
}

// The fixed widths of the ISA's elements (the segment's name at 0).
inline constexpr std::size_t kIsaWidths[] = {3, 2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};

// The elements of a segment split at the element separator alone (the ISA's
// parts: its component separator is a character of ISA16).
inline std::vector<std::string_view> elementsOf(std::string_view segment, char element) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t end = segment.find(element, at);
        out.push_back(segment.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

// The gate over the ISA: accepted, the header has its 16 elements, each its
// width in printable characters (or the claim's separators); a plain value
// goes as it stands (padded with blanks in a text element), any other as its
// one clean fold padded to the width, whatever its bytes.
inline void checkIsa(std::string_view segment, const finishing::Separators& claim,
                     const finishing::ValueRules& rules) {
    std::string out;
    if (const auto refusal = finishing::AppendFoldedSegment(segment, claim, out, rules)) {
        if (refusal->find("ISA") == std::string::npos || !out.empty()) std::abort();
        return;
    }
    const bool terminated = !segment.empty() && segment.back() == claim.terminator;
    if (terminated != (!out.empty() && out.back() == claim.terminator)) std::abort();
    const auto body = [&](std::string_view text) { return terminated ? text.substr(0, text.size() - 1) : text; };
    const std::vector<std::string_view> in = elementsOf(body(segment), claim.element);
    const std::vector<std::string_view> sent = elementsOf(body(out), claim.element);
    if (in.size() != 17 || sent.size() != 17 || sent[0] != "ISA") std::abort();
    const auto printable = [&](std::string_view v) {
        for (char c : v)
            if ((static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) &&
                c != claim.subElement && c != claim.terminator)
                return false;
        return true;
    };
    for (std::size_t e = 1; e <= 16; ++e) {
        if (sent[e].size() != kIsaWidths[e] || !printable(sent[e])) std::abort();
        if (printable(in[e])) {
            if (sent[e].substr(0, in[e].size()) != in[e] || trimmedBlanks(std::string(sent[e].substr(in[e].size()))) != "")
                std::abort();
            continue;
        }
        const common::ValueReadings r = common::readX12Value(in[e], rules.encoding);
        if (r.twoReadings || !r.fold.unfoldable.empty()) std::abort();
        std::string folded = r.fold.text;
        while (!folded.empty() && folded.back() == ' ') folded.pop_back();
        std::string kept(sent[e]);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        if (kept != folded) std::abort();
    }
}

// The elements' names of a segment's values, in the order valuesOf gives
// them: "NM103", a composite's component "SV101-2".
inline std::vector<std::string> namesOf(std::string_view segment, const finishing::Separators& claim) {
    std::vector<std::string> names;
    const std::vector<std::string_view> values = valuesOf(segment, claim);
    const std::string id = segmentId(segment, claim);
    int element = 0;
    std::size_t component = 0;
    std::size_t at = 0;
    for (std::string_view v : values) {
        at += v.size();
        const char next = at < segment.size() ? segment[at] : claim.terminator;
        if (component == 0 && next == claim.subElement) component = 1;
        names.push_back(id + (element < 10 ? "0" : "") + std::to_string(element) +
                        (component > 0 ? "-" + std::to_string(component) : std::string()));
        if (next == claim.element) {
            ++element;
            component = 0;
        } else if (next == claim.subElement) {
            ++component;
        }
        ++at;
    }
    return names;
}

// A value the check reads as a value (it asked for none in its place): the
// element keeps one on its way out. So an element the payer requires, which
// the check filled or asked for, goes out with a value.
inline bool valueToTheChecks(std::string_view value, common::TextEncoding encoding) {
    return !common::trimX12Blanks(value, encoding).empty();
}

// The fold a value's own source gives it, without blanks at either end: a
// Windows-1252 source's (the carrier setup, a typed correction), or a UTF-8
// one's (the practice database of an AltaPoint run, a UTF-8 claim file).
inline std::string ownReading(std::string_view value, bool utf8) {
    return trimmedBlanks(common::foldX12Value(value, utf8).text);
}

// The check's reading of a blank: a value is blank to the checks exactly
// when its one reading folds to blanks (no-break spaces, tabs) or nothing.
inline void checkBlank(std::string_view value, common::TextEncoding encoding) {
    const common::ValueReadings r = common::readX12Value(value, encoding);
    if (r.twoReadings || !r.fold.unfoldable.empty()) return;
    if (common::trimX12Blanks(value, encoding).empty() != trimmedBlanks(r.fold.text).empty()) std::abort();
}

inline void checkGate(std::string_view segment, const finishing::Separators& claim,
                      const finishing::ValueRules& rules) {
    if (segment.substr(0, 3) == "ISA" && (segment.size() == 3 || segment[3] == claim.element))
        return checkIsa(segment, claim, rules);
    std::string out;
    const std::optional<std::string> refusal = finishing::AppendFoldedSegment(segment, claim, out, rules);
    if (refusal) {
        if (refusal->find("\" of ") == std::string::npos) std::abort();
        if (!out.empty()) std::abort();
        return;
    }
    std::vector<std::string_view> in = valuesOf(segment, claim);
    const std::vector<std::string_view> sent = valuesOf(out, claim);
    // Every segment that goes carries a value; values the fold left blank at
    // a segment's end go with their separators, none other.
    if (in.size() >= 2 && sent.size() < 2) std::abort();
    if (sent.size() > in.size()) std::abort();
    const bool terminated = !segment.empty() && segment.back() == claim.terminator;
    const std::size_t last = in.size() - (terminated ? 1 : 0);
    const std::size_t sentLast = sent.size() - (terminated && !out.empty() && out.back() == claim.terminator ? 1 : 0);
    for (std::size_t i = sentLast; i < last; ++i) {
        if (valueToTheChecks(in[i], rules.encoding)) std::abort();
        if (plainValue(in[i]) && !in[i].empty()) std::abort();
        if (!plainValue(in[i]) && !trimmedBlanks(common::readX12Value(in[i], rules.encoding).fold.text).empty())
            std::abort();
    }
    for (std::size_t i = 0; i < sentLast; ++i) {
        if (!plainValue(sent[i])) std::abort();
        if (sent[i].empty() && valueToTheChecks(in[i], rules.encoding)) std::abort();
        if (plainValue(in[i])) {
            if (sent[i] != in[i]) std::abort();
            continue;
        }
        const common::ValueReadings r = common::readX12Value(in[i], rules.encoding);
        if (r.twoReadings || !r.fold.unfoldable.empty()) std::abort();
        const std::string folded = trimmedBlanks(r.fold.text);
        if (sent[i] != folded) std::abort();
        if (folded.size() > common::x12LetterCount(in[i], rules.encoding)) {
            // Grown: only within a maximum the gate knows (the tests' and the fuzzers' fixtures keep
            // every matrix maximum at or above the 4010 one).
            bool known = false;
            for (const auto& [name, most] : rules.maxima) known = known || folded.size() <= most;
            for (int e = 0; e < 30 && !known; ++e) {
                const std::string id = segmentId(segment, claim);
                for (int k = 0; k < 8 && !known; ++k) {
                    const std::string name = id + (e < 10 ? "0" : "") + std::to_string(e) +
                                             (k > 0 ? "-" + std::to_string(k) : std::string());
                    if (auto most = finishing::X12ElementMaximum(name)) known = folded.size() <= *most;
                }
            }
            if (!known) std::abort();
        }
    }
}

// The elements a carrier's matrix requires (REQ "R"), by name ("NM103",
// "SV101-2"), from a matrix written as the fixtures write one: a header
// line, then one comma-separated row per element (ELEMENT_ID fourth, REQ
// ninth).
inline std::set<std::string> requiredElements(const std::string& matrixCsv) {
    std::set<std::string> required;
    std::ifstream in(matrixCsv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == ',') fields.emplace_back();
            else if (c != '\r') fields.back() += c;
        }
        if (fields.size() >= 9 && fields[8] == "R" && !fields[3].empty()) required.insert(fields[3]);
    }
    return required;
}

// Every required element has a value: an element the matrix requires whose
// value the checks read as a value (one blank to them is asked for in the
// missing-value dialog before the file is made) goes out with one, never
// empty and never left out, unless the gate refuses the segment naming an
// element.
inline void checkRequired(std::string_view segment, const finishing::Separators& claim,
                          const finishing::ValueRules& rules, const std::set<std::string>& required) {
    if (segment.substr(0, 3) == "ISA" && (segment.size() == 3 || segment[3] == claim.element)) return;
    std::string out;
    if (finishing::AppendFoldedSegment(segment, claim, out, rules)) return;
    // The gate keeps every value in its place (it leaves out only values
    // blank to the checks at the segment's end).
    const std::vector<std::string_view> sent = valuesOf(out, claim);
    const std::vector<std::string_view> in = valuesOf(segment, claim);
    const std::vector<std::string> names = namesOf(segment, claim);
    for (std::size_t i = 1; i < in.size() && i < names.size(); ++i) {
        if (!required.count(names[i]) || !valueToTheChecks(in[i], rules.encoding)) continue;
        if (i >= sent.size() || trimmedBlanks(std::string(sent[i])).empty()) std::abort();
    }
}

// A value of a source other than the claim file, put in a segment as the
// program puts it (`placed`: the carrier setup's and a typed correction
// through common::windows1252ForFile), goes out as its own source's reading
// (`own`, blanks at its ends aside) or the segment is refused naming its
// element; refused only when that reading cannot go (a character with no
// fold, a separator made, grown past the element's maximum).
inline void checkOwnSource(std::string_view lead, std::string_view placed, std::string_view tail,
                           std::string_view source, bool utf8, const finishing::Separators& claim,
                           const finishing::ValueRules& rules, const char* element) {
    const std::string segment = std::string(lead) + std::string(placed) + std::string(tail);
    std::string out;
    const std::optional<std::string> refusal = finishing::AppendFoldedSegment(segment, claim, out, rules);
    const common::FoldedValue own = common::foldX12Value(source, utf8);
    const std::size_t position = valuesOf(lead, claim).size() - 1;
    if (refusal) {
        if (refusal->find(std::string("\" of ") + element) == std::string::npos) std::abort();
        bool cannot = !own.unfoldable.empty();
        const std::string separators = std::string{claim.element, claim.subElement, claim.terminator} + rules.separators;
        for (char c : own.added) cannot = cannot || separators.find(c) != std::string::npos;
        const std::string folded = trimmedBlanks(own.text);
        const auto most = finishing::X12ElementMaximum(element);
        if (folded.size() > common::x12LetterCount(placed, rules.encoding) && (!most || folded.size() > *most))
            cannot = true;
        if (!cannot) std::abort();
        return;
    }
    const std::vector<std::string_view> sent = valuesOf(out, claim);
    if (sent.size() <= position) {
        if (!trimmedBlanks(own.text).empty()) std::abort();
        return;
    }
    if (trimmedBlanks(std::string(sent[position])) != ownReading(source, utf8)) std::abort();
}

// A claim file's own values, accepted, go out as the file's reading folds
// them: a UTF-8 file's as UTF-8, a Windows-1252 file's as Windows-1252.
inline void checkFileReading(std::string_view segment, const finishing::Separators& claim,
                             const finishing::ValueRules& rules) {
    if (rules.encoding != common::TextEncoding::Utf8 && rules.encoding != common::TextEncoding::Windows1252) return;
    if (segment.substr(0, 3) == "ISA") return;
    std::string out;
    if (finishing::AppendFoldedSegment(segment, claim, out, rules)) return;
    const std::vector<std::string_view> in = valuesOf(segment, claim);
    const std::vector<std::string_view> sent = valuesOf(out, claim);
    for (std::size_t i = 0; i < in.size() && i < sent.size(); ++i)
        if (!plainValue(in[i]) &&
            sent[i] != ownReading(in[i], rules.encoding == common::TextEncoding::Utf8))
            std::abort();
}

// A carrier setup value (Windows-1252 text, as the bytes give it without the
// claim's separators, which the setup refuses) placed in a PER segment of a
// file of `rules.encoding`: it goes out in its own reading or is refused.
inline void checkSetupValue(std::string_view bytes, const finishing::Separators& claim,
                            const finishing::ValueRules& rules) {
    std::string setup;
    for (char c : bytes.substr(0, 60))
        if (c != claim.element && c != claim.subElement && c != claim.terminator) setup += c;
    const std::string lead = std::string("PER") + claim.element + "IC" + claim.element;
    const std::string tail = std::string(1, claim.element) + "TE" + claim.element + "5550001111" + claim.terminator;
    const std::string separators = std::string{claim.element, claim.subElement, claim.terminator} + rules.separators;
    checkOwnSource(lead, common::windows1252ForFile(setup, rules.encoding, separators), tail, setup, false, claim,
                   rules, "PER02");
}

// The validation's cut and upper-casing of one value: a cut keeps whole
// letters and folds to a beginning of the value's fold (or reads so that the
// gate refuses it); upper-casing keeps every letter.
inline void checkCutAndCase(std::string_view value, common::TextEncoding encoding) {
    const common::ValueReadings whole = common::readX12Value(value, encoding);
    const std::size_t letters = common::x12LetterCount(value, encoding);
    for (std::size_t keep : {letters / 2, letters > 0 ? letters - 1 : 0}) {
        const std::string cut = common::cutToLetters(value, keep, encoding);
        if (value.substr(0, cut.size()) != cut) std::abort();
        if (common::x12LetterCount(cut, encoding) > keep) std::abort();
        const common::ValueReadings part = common::readX12Value(cut, encoding);
        if (whole.twoReadings || !whole.fold.unfoldable.empty() || part.twoReadings || !part.fold.unfoldable.empty())
            continue;
        if (whole.fold.text.compare(0, part.fold.text.size(), part.fold.text) != 0) std::abort();
    }
    const std::string upper = common::upperCaseX12Value(value, encoding);
    const common::ValueReadings capitals = common::readX12Value(upper, encoding);
    if (whole.twoReadings || !whole.fold.unfoldable.empty() || capitals.twoReadings ||
        !capitals.fold.unfoldable.empty())
        return;
    if (asciiUpper(capitals.fold.text) != asciiUpper(whole.fold.text)) std::abort();
}

}  // namespace qm::fuzzing
