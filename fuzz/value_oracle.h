// The value oracle of the claim-file harnesses: every value that goes out is
// the fold of what came in, as its file's encoding reads it, within its
// element, or the segment is refused with a message naming the element.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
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

// The gate over the ISA: accepted, each value that was not plain is its
// fold padded to the element's width in characters, whatever its bytes.
inline void checkIsa(std::string_view segment, const finishing::Separators& claim,
                     const finishing::ValueRules& rules) {
    std::string out;
    if (finishing::AppendFoldedSegment(segment, claim, out, rules)) return;
    const std::vector<std::string_view> in = valuesOf(segment, claim);
    const std::vector<std::string_view> sent = valuesOf(out, claim);
    if (in.size() != sent.size()) std::abort();
    // Element by element: a component separator in the ISA parts no element.
    int element = 0;
    for (std::size_t i = 0, at = 0; i < in.size(); ++i) {
        at += in[i].size();
        if (!plainValue(sent[i])) std::abort();
        if (!plainValue(in[i]) && element <= 16) {
            if (sent[i].size() != kIsaWidths[element]) std::abort();
            const common::ValueReadings r = common::readX12Value(in[i], rules.encoding);
            if (trimmedBlanks(std::string(sent[i])) != trimmedBlanks(r.fold.text) &&
                r.fold.text.rfind(std::string(trimmedBlanks(std::string(sent[i]))), 0) != 0)
                std::abort();
        }
        if (at < segment.size() && segment[at] == claim.element) ++element;
        ++at;
    }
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
        if (plainValue(in[i]) && !in[i].empty()) std::abort();
        if (!plainValue(in[i]) && !trimmedBlanks(common::readX12Value(in[i], rules.encoding).fold.text).empty())
            std::abort();
    }
    for (std::size_t i = 0; i < sentLast; ++i) {
        if (!plainValue(sent[i])) std::abort();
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
                const std::string id(segment.substr(0, std::min<std::size_t>(3, segment.find(claim.element))));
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
