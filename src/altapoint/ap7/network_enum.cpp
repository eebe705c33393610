/*
 * Collects the network's resources into entries_ and then sorts their remote names into the lists
 * by display type. Reset drives it: it opens the root, then each container found, and readAll
 * appends what each handle yields. Grouping runs once, after the walk has ended.
 */
#include "altapoint/ap7/network_enum.h"

namespace qm::altapoint::ap7 {

namespace {
// The size of one read, as the enumeration has always asked for.
constexpr std::int32_t kReadBytes = 4096;
}  // namespace

void cNetworkEnum::readAll(std::intptr_t handle) {
    // The first read passes -1; each later one passes the count the read before it returned, 12
    // after a read of 12 entries.
    std::int32_t requested = -1;
    for (;;) {
        net::ResourceEnumPort::Read read = port_.read(handle, requested, kReadBytes);
        const auto count = static_cast<std::int32_t>(read.entries.size());
        for (auto& entry : read.entries)
            entries_.push_back(std::move(entry));
        // More data with no entry would repeat the same read for ever.
        if (read.result != net::kResultMoreData || count == 0)
            break;
        requested = count;
    }
    port_.close(handle);
}

void cNetworkEnum::Reset() {
    std::size_t next = 0;
    bool first = true;
    // entries_ doubles as the queue: next is the resource to open, and its children go to the end.
    // If the root gives A and B, the children of A come after B. A resource that does not open is
    // passed over.
    do {
        std::optional<std::intptr_t> handle;
        if (first) {
            handle = port_.open(net::kScopeGlobalNet, resourceType_, 0, nullptr);
            first = false;
        } else {
            const net::NetResource parent = entries_[next];
            if (parent.usage & net::kUsageContainer)
                handle = port_.open(net::kScopeGlobalNet, resourceType_, 0, &parent);
            ++next;
        }
        if (handle)
            readAll(*handle);
    } while (next < entries_.size());
    GroupByDisplayType();
}

void cNetworkEnum::GroupByDisplayType() {
    if (entries_.size() < 2)
        return;
    ReadLocalNames();
    for (const auto& entry : entries_) {
        // lists_ has ten slots, so a type outside 0 to 9 is filed nowhere, though its entry stays
        // in entries_.
        if (entry.displayType < 0 || entry.displayType > 9)
            continue;
        lists_[entry.displayType] += entry.remoteName + "|";
    }
}

void cNetworkEnum::ReadLocalNames() {
    userName_ = port_.userName().value_or("");
    machineName_ = port_.machineName().value_or("");
}

std::vector<std::string> serverChoices(const std::string& serverList) {
    std::vector<std::string> choices{"localhost"};
    std::size_t start = 0;
    while (start <= serverList.size()) {
        const std::size_t bar = serverList.find('|', start);
        // For "\\ALPHA|\\BETA|" the choices are localhost, ALPHA and BETA; the last bar leaves an
        // empty piece, which is skipped.
        const std::string piece =
            serverList.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!piece.empty())
            choices.push_back(piece.size() > 2 ? piece.substr(2) : std::string());
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return choices;
}

}  // namespace qm::altapoint::ap7
