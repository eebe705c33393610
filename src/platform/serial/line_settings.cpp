/*
 * The settings text is split at its commas, then checked part by part; the first bad part ends the
 * parse with nullopt, so a caller never gets half-read settings.
 */
#include "platform/serial/line_settings.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

namespace qm::serial {

namespace {

// A speed added here also needs a case in speedConstant in port.cpp, which otherwise gives B0, the
// hang-up speed.
constexpr int kSpeeds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<int> number(std::string_view s) {
    s = trim(s);
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first non-digit, so the end check is what refuses "8x"; a number too
    // large for int fails through ec.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

const int* supportedSpeeds(std::size_t* count) {
    *count = std::size(kSpeeds);
    return kSpeeds;
}

std::optional<LineSettings> parseCommSettings(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Empty parts are counted too: "9600,n,8,1," splits into five and is refused.
    if (parts.size() != 4) return std::nullopt;
    LineSettings s;
    auto speed = number(parts[0]);
    if (!speed || std::find(std::begin(kSpeeds), std::end(kSpeeds), *speed) == std::end(kSpeeds)) return std::nullopt;
    s.speed = *speed;
    std::string_view parity = trim(parts[1]);
    if (parity.size() != 1) return std::nullopt;
    // Setting bit 0x20 lowers an ASCII letter: 'N' (0x4E) becomes 'n' (0x6E).
    char p = static_cast<char>(parity[0] | 0x20);
    if (p != 'n' && p != 'e' && p != 'o' && p != 'm' && p != 's') return std::nullopt;
    s.parity = p;
    auto data = number(parts[2]);
    auto stop = number(parts[3]);
    if (!data || *data < 5 || *data > 8 || !stop || (*stop != 1 && *stop != 2)) return std::nullopt;
    s.dataBits = *data;
    s.stopBits = *stop;
    return s;
}

}  // namespace qm::serial
