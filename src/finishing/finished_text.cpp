#include "finishing/finished_text.h"

#include <cstring>

namespace qm::finishing {
namespace {

// A carrier code as the finishing takes it: missing counts as 0 (keep the
// claim's separator), a code outside 0..255 as the default.
int effectiveCode(const std::optional<std::int64_t>& code, int fallback) {
    if (!code) return 0;
    if (*code < 0 || *code > 255) return fallback;
    return static_cast<int>(*code);
}

bool unusableCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

SeparatorSwap::SeparatorSwap(const Separators& claim, const CarrierSeparatorCodes& carrier) {
    struct Kind {
        char old;
        int code;
        char* requested;
    };
    requested_ = claim;
    Kind kinds[3] = {{claim.element, effectiveCode(carrier.element, 42), &requested_.element},
                     {claim.subElement, effectiveCode(carrier.subElement, 58), &requested_.subElement},
                     {claim.terminator, effectiveCode(carrier.terminator, 126), &requested_.terminator}};
    bool active[3] = {};
    for (int k = 0; k < 3; ++k) {
        active[k] = kinds[k].code > 0 && static_cast<char>(kinds[k].code) != kinds[k].old;
        if (active[k]) *kinds[k].requested = static_cast<char>(kinds[k].code);
    }
    const Separators& r = requested_;
    usable_ = r.element != r.subElement && r.element != r.terminator && r.subElement != r.terminator &&
              !unusableCharacter(r.element) && !unusableCharacter(r.subElement) && !unusableCharacter(r.terminator);
    identity_ = !usable_ || !(active[0] || active[1] || active[2]);
    result_ = usable_ ? requested_ : claim;

    for (int c = 0; c < 256; ++c) map_[c] = static_cast<short>(c);
    if (identity_) return;
    // A character that would read as one of the new separators goes ...
    for (int k = 0; k < 3; ++k)
        if (active[k]) map_[kinds[k].code] = -1;
    // ... unless it is an old separator, which becomes its new one.
    for (int k = 0; k < 3; ++k)
        if (active[k]) map_[byte(kinds[k].old)] = static_cast<short>(kinds[k].code);
}

void SeparatorSwap::applyInto(std::string_view segment, std::string& out) const {
    if (identity_) {
        out.append(segment);
        return;
    }
    for (char c : segment) {
        const short m = map_[byte(c)];
        if (m >= 0) out.push_back(static_cast<char>(m));
    }
}

std::string SeparatorSwap::apply(std::string_view segment) const {
    std::string out;
    out.reserve(segment.size());
    applyInto(segment, out);
    return out;
}

std::string AddBlockSizing(std::string_view text, std::int64_t size) {
    const auto n = static_cast<std::size_t>(size > 0 ? size : 1);
    std::string out;
    out.reserve(text.size() + (text.size() / n + 1) * 2);
    std::size_t position = 0;
    std::size_t remaining = text.size();
    while (remaining > n) {
        out.append(text.substr(position, n));
        out.append("\r\n");
        position += n;
        remaining -= n;
    }
    out.append(text.substr(position));
    out.append("\r\n");
    return out;
}

std::string LayOutFinishedText(std::string text, const LineLayout& layout) {
    if (layout.unwrap && *layout.unwrap == -1) return text;

    // Every CR LF pair goes, left to right, in place: the stretches between
    // carriage returns move down as whole blocks.
    std::string joined = std::move(text);
    char* const p = joined.data();
    const std::size_t size = joined.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size;) {
        const void* found = std::memchr(p + i, '\r', size - i);
        const std::size_t stop = found ? static_cast<std::size_t>(static_cast<const char*>(found) - p) : size;
        if (kept != i) std::memmove(p + kept, p + i, stop - i);
        kept += stop - i;
        i = stop;
        if (i == size) break;
        if (i + 1 < size && p[i + 1] == '\n') {
            i += 2;
        } else {
            p[kept++] = '\r';
            ++i;
        }
    }
    joined.resize(kept);
    if (!layout.block) return joined;

    // The terminator is the character after ISA16 (the 106th of an ISA of
    // its width; found by the ISA's element separators all the same, so that
    // no ISA of another length cuts the file at a character of its own).
    constexpr std::size_t kIsaLength = 106;
    bool haveTerminator = joined.size() >= kIsaLength;
    char terminator = haveTerminator ? joined[kIsaLength - 1] : '\0';
    if (joined.size() > 4 && joined.compare(0, 3, "ISA") == 0) {
        const char element = joined[3];
        std::size_t at = 3;
        int seen = 1;
        while (seen < 16 && (at = joined.find(element, at + 1)) != std::string::npos) ++seen;
        if (seen == 16 && at != std::string::npos && at + 2 < joined.size()) {
            haveTerminator = true;
            terminator = joined[at + 2];
        }
    }
    if (*layout.block > 0) joined = AddBlockSizing(joined, *layout.block);
    if (haveTerminator)
        while (!joined.empty() && joined.back() != terminator) joined.pop_back();
    return joined;
}

}  // namespace qm::finishing
