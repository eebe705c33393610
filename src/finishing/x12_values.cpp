#include "finishing/x12_values.h"

#include "common/x12_text.h"

namespace qm::finishing {
namespace {

bool isPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

bool isSeparator(char c, const Separators& claim) {
    return c == claim.element || c == claim.subElement || c == claim.terminator;
}

// Bytes below 0x80 pass the gate as the claim data has them (the claim file's
// own bytes, whatever they are); the letters above fold or are refused.
bool isOutsideAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool isPlain(std::string_view value) {
    for (char c : value)
        if (isOutsideAscii(c)) return false;
    return true;
}

// The fold of the byte `c` standing after `previous` ('\0': none), which
// decides the case of a folded sharp s; "" when it has none.
std::string foldAfter(char previous, char c) {
    if (previous == '\0' || !isPrintable(static_cast<unsigned char>(previous)))
        return common::toX12Charset(std::string_view(&c, 1));
    const char pair[2] = {previous, c};
    return common::toX12Charset(std::string_view(pair, 2)).substr(1);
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
        if (isOutsideAscii(c) && !isSeparator(c, claim)) return false;
    return true;
}

std::optional<std::string> AppendFoldedSegment(std::string_view segment, const Separators& claim, std::string& out) {
    if (IsPlainSegment(segment, claim)) {
        out.append(segment);
        return std::nullopt;
    }
    const std::size_t start = out.size();
    const bool isa = segment.substr(0, 3) == "ISA" && (segment.size() == 3 || segment[3] == claim.element);
    std::string id;
    int element = 0;
    std::size_t at = 0;
    while (at <= segment.size()) {
        std::size_t end = at;
        while (end < segment.size() && !isSeparator(segment[end], claim)) ++end;
        const std::string_view value = segment.substr(at, end - at);
        if (element == 0 && id.empty()) id = std::string(value);
        if (isPlain(value)) {
            out.append(value);
        } else {
            const auto name = [&] {
                std::string n = id + (element < 10 ? "0" : "") + std::to_string(element);
                return "The value \"" + std::string(value) + "\" of " + n;
            };
            std::string folded, lost;
            for (char c : value) {
                if (!isOutsideAscii(c)) {
                    folded += c;
                    continue;
                }
                const std::string plain = foldAfter(folded.empty() ? '\0' : folded.back(), c);
                if (plain.empty() && lost.find(c) == std::string::npos) lost += c;
                folded += plain;
            }
            if (!lost.empty()) {
                out.resize(start);
                return name() + " holds " + DescribeCharacters(lost) +
                       ", which a claim file cannot carry: X12 files hold plain letters, digits and punctuation "
                       "only. Correct the value where it is kept (the carrier setup, the carrier's matrix, the "
                       "practice data) and check the claims again.";
            }
            if (isa && folded.size() > value.size()) {
                // A fixed-width element keeps its width when blanks at its end make room.
                std::size_t blanks = 0;
                while (blanks < folded.size() && folded[folded.size() - 1 - blanks] == ' ') ++blanks;
                const std::size_t over = folded.size() - value.size();
                if (blanks < over) {
                    out.resize(start);
                    return name() + " becomes \"" + folded + "\" in the X12 character set, longer than the " +
                           std::to_string(value.size()) +
                           " characters the element holds. Shorten the value where it is kept and check the "
                           "claims again.";
                }
                folded.resize(folded.size() - over);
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
