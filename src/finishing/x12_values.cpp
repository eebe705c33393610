#include "finishing/x12_values.h"

#include "common/x12_text.h"

namespace qm::finishing {
namespace {

bool isPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

bool isSeparator(char c, const Separators& claim) {
    return c == claim.element || c == claim.subElement || c == claim.terminator;
}

}  // namespace

std::string UnfoldableCharacters(std::string_view value) {
    std::string found;
    for (char c : value) {
        if (isPrintable(static_cast<unsigned char>(c))) continue;
        if (!common::toX12Charset(std::string_view(&c, 1)).empty()) continue;
        if (found.find(c) == std::string::npos) found += c;
    }
    return found;
}

std::string DescribeCharacters(std::string_view characters) {
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0) out += i + 1 == characters.size() ? " and " : ", ";
        const auto c = static_cast<unsigned char>(characters[i]);
        // Messages are Windows-1252 text like the values they name.
        if (c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D && c != 0xA0 && c != 0xAD)
            out += "\"" + std::string(1, characters[i]) + "\" (character code " + std::to_string(c) + ")";
        else
            out += "character code " + std::to_string(c);
    }
    return out;
}

bool IsPlainSegment(std::string_view segment, const Separators& claim) {
    for (char c : segment)
        if (!isPrintable(static_cast<unsigned char>(c)) && !isSeparator(c, claim)) return false;
    return true;
}

namespace {

std::size_t characterCount(std::string_view value, bool utf8) {
    if (!utf8) return value.size();
    std::size_t n = 0;
    for (char c : value)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::optional<std::size_t> maximumOf(const std::string& name, const ValueRules& rules) {
    if (auto found = rules.maxima.find(name); found != rules.maxima.end()) return found->second;
    if (name == "GS02" || name == "GS03") return 15;
    return std::nullopt;
}

// The value as a message shows it: a control character as its code in
// brackets ("DOE[7]"), so that none cuts or garbles the text.
std::string shown(std::string_view value) {
    std::string out;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) out += "[" + std::to_string(b) + "]";
        else out += c;
    }
    return out;
}

constexpr const char* kCorrectWhereKept =
    "Correct the value where it is kept (the carrier setup, the carrier's matrix, the practice data or the claim "
    "file) and check the claims again.";

}  // namespace

std::optional<std::string> AppendFoldedSegment(std::string_view segment, const Separators& claim, std::string& out,
                                               const ValueRules& rules) {
    if (IsPlainSegment(segment, claim)) {
        out.append(segment);
        return std::nullopt;
    }
    const std::size_t start = out.size();
    const bool isa = segment.substr(0, 3) == "ISA" && (segment.size() == 3 || segment[3] == claim.element);
    const std::string separators = std::string{claim.element, claim.subElement, claim.terminator} + rules.separators;
    std::string id;
    int element = 0;
    std::size_t at = 0;
    while (at <= segment.size()) {
        std::size_t end = at;
        while (end < segment.size() && !isSeparator(segment[end], claim)) ++end;
        const std::string_view value = segment.substr(at, end - at);
        if (element == 0 && id.empty()) id = std::string(value);
        bool plain = true;
        for (char c : value)
            if (!isPrintable(static_cast<unsigned char>(c))) plain = false;
        if (plain) {
            out.append(value);
        } else {
            const std::string elementName = id + (element < 10 ? "0" : "") + std::to_string(element);
            const std::string named = "The value \"" + shown(value) + "\" of " + elementName;
            const auto refuse = [&](std::string text) -> std::optional<std::string> {
                out.resize(start);
                return text;
            };
            // The ISA's widths count bytes: its values are read as Windows-1252.
            common::FoldedValue fold = common::foldX12Value(value, !isa);
            if (!fold.unfoldable.empty())
                return refuse(named + " holds " + common::describeX12Characters(fold.unfoldable, fold.utf8) +
                              ", which a claim file cannot carry: X12 files hold plain letters, digits and "
                              "punctuation only. " + kCorrectWhereKept);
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
            std::string& folded = fold.text;
            if (isa && folded.size() > value.size()) {
                // A fixed-width element keeps its width when blanks at its end make room.
                std::size_t blanks = 0;
                while (blanks < folded.size() && folded[folded.size() - 1 - blanks] == ' ') ++blanks;
                const std::size_t over = folded.size() - value.size();
                if (blanks < over)
                    return refuse(named + " becomes \"" + folded + "\" in the X12 character set, longer than the " +
                                  std::to_string(value.size()) +
                                  " characters the element holds. Shorten the value where it is kept and check the "
                                  "claims again.");
                folded.resize(folded.size() - over);
            } else if (!isa) {
                const std::optional<std::size_t> maximum = maximumOf(elementName, rules);
                if (maximum && folded.size() > *maximum && folded.size() > characterCount(value, fold.utf8))
                    return refuse(named + " becomes \"" + folded + "\" in the X12 character set, " +
                                  std::to_string(folded.size()) + " characters, more than the " +
                                  std::to_string(*maximum) +
                                  " the element holds. Shorten the value where it is kept and check the claims "
                                  "again.");
            }
            out += folded;
        }
        if (end >= segment.size()) break;
        out += segment[end];
        if (segment[end] == claim.element) ++element;
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace qm::finishing
