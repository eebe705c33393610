/*
 * Sorts a report text by its ISA start and the markers it holds. Both detectors test for
 * acknowledgments first and then share one list of version codes; only the first detector edits
 * its argument.
 */
#include "responses/file_kind.h"

#include <algorithm>

namespace qm::responses {
namespace {

constexpr std::size_t kShortest = 106;

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Character `position` (from 1) as a text of one character, "" past the end.
std::string_view charAt(std::string_view text, std::size_t position) {
    // Positions start at 1; 0 would make substr throw.
    return position <= text.size() ? text.substr(position - 1, 1) : std::string_view{};
}

// The tests after the 997 test, the same in both detectors.
std::string x12KindAfterAcks(std::string_view text) {
    // The first match wins: a text holding both 004010X091 and 004010X098 is "ERA".
    if (contains(text, "004010H01")) return std::string(kKind277);
    if (contains(text, "004010X091")) return std::string(kKindEra);
    if (contains(text, "004010X096")) return std::string(kKindUb92);
    if (contains(text, "004010X098")) return std::string(kKindClaim);
    return {};
}

}  // namespace

std::string AutoDetectFileType(std::string& text) {
    if (text.size() < kShortest) return {};
    std::erase(text, '\r');
    std::erase(text, '\n');
    const std::string_view view(text);
    // Removing line breaks can leave fewer than 106 characters; the terminator is then "" and the
    // tests below match AK1 or TA1 plus separator anywhere.
    const std::string separator(charAt(view, 104));
    const std::string terminator(charAt(view, 106));
    if (view.starts_with("ISA")) {
        if (contains(view, terminator + "AK1" + separator) || contains(view, terminator + "TA1" + separator))
            return std::string(kKind997);
        return x12KindAfterAcks(view);
    }
    // The caller's text has lost its CR and LF bytes by now, so an archive must be unpacked from
    // its file, not from this text.
    if (view.size() >= 4 && view.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return std::string(kKindZip);
    return {};
}

std::string AutoDetectFileTypeOfEditor(std::string_view text) {
    if (text.size() < kShortest || !text.starts_with("ISA")) return {};
    if (contains(text, "AK1") || contains(text, "TA1")) return std::string(kKind997);
    return x12KindAfterAcks(text);
}

}  // namespace qm::responses
