/*
 * Lists a device folder and sorts its serial ports by a key of kind rank, device number and name.
 * The listing passes every entry on unfiltered, since the ordering step drops each name that
 * yields no key.
 */
#include "platform/serial/ports.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <tuple>

namespace qm::serial {
namespace {

// An entry's position is its sort rank, so reordering the array reorders the ports.
constexpr std::array<std::string_view, 3> kKinds = {"ttyS", "ttyUSB", "ttyACM"};

// The kind's rank and the device number; nullopt for another name.
std::optional<std::tuple<int, unsigned long, std::string>> keyOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        std::string_view kind = kKinds[k];
        if (name.size() <= kind.size() || name.compare(0, kind.size(), kind) != 0) continue;
        std::string_view digits(name.data() + kind.size(), name.size() - kind.size());
        // At most nine digits keeps std::stoul within even a 32-bit unsigned long.
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        return std::make_tuple(static_cast<int>(k), std::stoul(std::string(digits)), name);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> orderSerialPorts(std::vector<std::string> paths) {
    std::vector<std::pair<std::tuple<int, unsigned long, std::string>, std::string>> keyed;
    for (std::string& path : paths)
        if (auto key = keyOf(path)) keyed.emplace_back(*key, std::move(path));
    // Numbers compare as integers, so ttyS2 precedes ttyS10; equal keys fall back to the full
    // path.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    for (auto& entry : keyed) out.push_back(std::move(entry.second));
    return out;
}

std::vector<std::string> listSerialPorts(const std::filesystem::path& devFolder) {
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code nothing throws here: an unreadable folder gives an empty list, and a
    // failed step keeps the paths already gathered.
    for (auto it = std::filesystem::directory_iterator(devFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        paths.push_back(it->path().string());
    return orderSerialPorts(std::move(paths));
}

}  // namespace qm::serial
