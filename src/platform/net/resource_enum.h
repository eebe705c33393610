// Enumeration of the resources of a local network (servers, shares, ...),
// one container at a time, and the local user and machine names.
//
// Linux offers no walk of this kind: SystemResourceEnum finds nothing (its
// open fails), so callers list no network servers. Tests put in their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::net {

// One resource: its scope, type, display type and usage numbers and its
// names.
struct NetResource {
    std::int32_t scope = 0;
    std::int32_t type = 0;
    std::int32_t displayType = 0;
    std::int32_t usage = 0;
    std::string localName;
    std::string remoteName;
    std::string comment;
    std::string provider;
};

inline constexpr std::int32_t kScopeGlobalNet = 2;
inline constexpr std::int32_t kUsageContainer = 2;
inline constexpr std::int32_t kResultSuccess = 0;
inline constexpr std::int32_t kResultMoreData = 234;
inline constexpr std::int32_t kResultNoMoreItems = 259;

class ResourceEnumPort {
public:
    virtual ~ResourceEnumPort() = default;

    struct Read {
        std::int32_t result = kResultNoMoreItems;
        std::vector<NetResource> entries;
    };

    // Opens an enumeration of the top of the network (no parent) or of a
    // container's children; nullopt when it cannot be opened.
    virtual std::optional<std::intptr_t> open(std::int32_t scope, std::int32_t type, std::int32_t usage,
                                              const NetResource* parent) = 0;
    // Reads up to `requested` entries (-1: as many as fit in `bufferBytes`).
    virtual Read read(std::intptr_t handle, std::int32_t requested, std::int32_t bufferBytes) = 0;
    virtual void close(std::intptr_t handle) = 0;
    // The signed-in user's and the computer's names; nullopt when unknown.
    virtual std::optional<std::string> userName() = 0;
    virtual std::optional<std::string> machineName() = 0;
};

// This system's enumeration: no network walk; the local names from the
// password database and the host name.
class SystemResourceEnum : public ResourceEnumPort {
public:
    std::optional<std::intptr_t> open(std::int32_t, std::int32_t, std::int32_t, const NetResource*) override {
        return std::nullopt;
    }
    Read read(std::intptr_t, std::int32_t, std::int32_t) override { return {}; }
    void close(std::intptr_t) override {}
    std::optional<std::string> userName() override;
    std::optional<std::string> machineName() override;
};

}  // namespace qm::net
