// Claim files drawn at random: a professional claim file of the fixtures
// whose names, addresses and contact are replaced by drawn values
// (claim_values.h), each at its element's maximum, the whole file written in
// UTF-8 or in Windows-1252. What was drawn is kept, by place, so that a test
// can find each value again in the finished file.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/random_inputs/claim_values.h"
#include "support/random_inputs/random_seed.h"

namespace qm::random_inputs {

// A place of a value: a segment ("NM1", "N3", ...), the qualifier of the
// name it belongs to (NM101 of the NM1 itself, or of the last NM1 before
// it), the element's position and the most letters it holds (4010).
struct ValueSite {
    std::string segment;
    std::string qualifier;
    int element;
    std::size_t maximum;
    std::string name() const {
        return segment + (element < 10 ? "0" : "") + std::to_string(element) + " of " + qualifier;
    }
};

// The places a drawn professional claim file fills: the billing provider's
// name and address, each subscriber's and patient's name and address. (The
// submitter's contact is the carrier setup's, and a provider's name the
// matrix's name format's, whatever the claim file holds.)
inline const std::vector<ValueSite>& claimValueSites() {
    static const std::vector<ValueSite> sites{
        {"NM1", "85", 3, 35}, {"N3", "85", 1, 55}, {"N4", "85", 1, 30},
        {"NM1", "IL", 3, 35}, {"NM1", "IL", 4, 25}, {"N3", "IL", 1, 55}, {"N4", "IL", 1, 30},
        {"NM1", "QC", 3, 35}, {"NM1", "QC", 4, 25}, {"N3", "QC", 1, 55}, {"N4", "QC", 1, 30},
    };
    return sites;
}

// One value placed: where (its site and the how-many-th segment of that
// site it stands in, from 0) and what.
struct PlacedValue {
    ValueSite site;
    int occurrence;
    DrawnValue value;
};

struct DrawnClaimFile {
    std::string text;
    Encoding encoding;
    std::vector<PlacedValue> placed;
    std::string describe() const {
        std::string s = std::string("a claim file in ") + encodingName(encoding) + ":";
        for (const auto& p : placed) {
            s += "\n  " + p.site.name() + " #" + std::to_string(p.occurrence) + " (" + kindName(p.value.kind) +
                 "): ";
            for (unsigned char c : p.value.bytes) {
                static const char* hex = "0123456789ABCDEF";
                if (c >= 0x20 && c < 0x7F) s += static_cast<char>(c);
                else s += std::string("\\x") + hex[c >> 4] + hex[c & 15];
            }
        }
        return s;
    }
};

// The segments of an X12 text, each its elements, cut by the element
// separator and the terminator (line breaks after a terminator dropped).
inline std::vector<std::vector<std::string>> splitX12(const std::string& text, char element, char terminator) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> seg(1);
    for (char c : text) {
        if (c == terminator) {
            out.push_back(seg);
            seg.assign(1, "");
        } else if (c == element) {
            seg.emplace_back();
        } else if (!(seg.size() == 1 && seg[0].empty() && (c == '\r' || c == '\n'))) {
            seg.back() += c;
        }
    }
    if (seg.size() > 1 || !seg[0].empty()) out.push_back(seg);
    return out;
}

inline std::string joinX12(const std::vector<std::vector<std::string>>& segments, char element, char terminator) {
    std::string out;
    for (const auto& s : segments) {
        for (std::size_t i = 0; i < s.size(); ++i) out += (i ? std::string(1, element) : std::string()) + s[i];
        out += terminator;
    }
    return out;
}

// Calls `each(segmentIndex, site, occurrence)` for every segment of
// `segments` that is a site's; the occurrence is that of the name the
// segment belongs to (the how-many-th NM1 of its qualifier), so that a
// segment left out moves no other.
template <typename F>
void forEachSite(const std::vector<std::vector<std::string>>& segments, F each) {
    std::string lastName;
    std::map<std::string, int> names;  // qualifier -> NM1 segments of it so far
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        if (s[0] == "NM1" && s.size() > 1) {
            lastName = s[1];
            ++names[lastName];
        }
        for (const ValueSite& site : claimValueSites()) {
            if (s[0] != site.segment || lastName != site.qualifier) continue;
            each(i, site, names[lastName] - 1);
        }
    }
}

// A claim file drawn from `base` (an 837 of '*' and '~'): each site's value
// replaced with a chance of one in three (one at least), the kinds that are
// always refused drawn only when `refusable`; values of blanks alone only
// when `blanks`; a site `base` leaves empty stays empty when `keepEmpty`
// (a road whose check answers that missing value keeps its shape).
inline DrawnClaimFile drawClaimFile(Draw& d, const std::string& base, bool refusable, bool blanks = true,
                                    bool keepEmpty = false) {
    DrawnClaimFile file;
    file.encoding = d.chance(0.5) ? Encoding::Utf8 : Encoding::Windows1252;
    auto segments = splitX12(base, '*', '~');
    auto kinds = valueKinds(refusable);
    if (!blanks) kinds.erase(std::remove(kinds.begin(), kinds.end(), ValueKind::BlanksAlone), kinds.end());
    std::vector<std::pair<std::size_t, PlacedValue>> chosen;
    const auto emptyIn = [&](std::size_t i, const ValueSite& site) {
        const auto& seg = segments[i];
        const auto at = static_cast<std::size_t>(site.element);
        return keepEmpty && (seg.size() <= at || seg[at].empty());
    };
    forEachSite(segments, [&](std::size_t i, const ValueSite& site, int occurrence) {
        if (emptyIn(i, site) || !d.chance(1.0 / 3)) return;
        chosen.push_back({i, PlacedValue{site, occurrence, drawValue(d, site.maximum, d.pick(kinds), file.encoding)}});
    });
    if (chosen.empty()) {
        std::vector<std::pair<std::size_t, PlacedValue>> all;
        forEachSite(segments, [&](std::size_t i, const ValueSite& site, int occurrence) {
            if (!emptyIn(i, site)) all.push_back({i, PlacedValue{site, occurrence, {}}});
        });
        auto one = d.pick(all);
        one.second.value = drawValue(d, one.second.site.maximum, d.pick(kinds), file.encoding);
        chosen.push_back(one);
    }
    for (auto& [i, placed] : chosen) {
        auto& seg = segments[i];
        if (seg.size() <= static_cast<std::size_t>(placed.site.element))
            seg.resize(static_cast<std::size_t>(placed.site.element) + 1);
        seg[static_cast<std::size_t>(placed.site.element)] = placed.value.bytes;
        file.placed.push_back(placed);
    }
    file.text = joinX12(segments, '*', '~');
    return file;
}

// The claim file with every claim's number (CLM01) given `prefix` in place
// of its first two letters, so that several files drawn from one base bill
// claims of their own.
inline std::string withClaimNumbers(const std::string& text, const std::string& prefix) {
    auto segments = splitX12(text, '*', '~');
    for (auto& seg : segments)
        if (seg[0] == "CLM" && seg.size() > 1 && seg[1].size() > 2) seg[1] = prefix + seg[1].substr(2);
    return joinX12(segments, '*', '~');
}

}  // namespace qm::random_inputs
