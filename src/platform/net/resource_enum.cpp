/*
 * Reads the name of the process's real user and the host name, nullopt on failure.
 */
#include "platform/net/resource_enum.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>

namespace qm::net {

std::optional<std::string> SystemResourceEnum::userName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return std::string(entry->pw_name);
    return std::nullopt;
}

std::optional<std::string> SystemResourceEnum::machineName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte stays zero, so the name is always terminated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    return std::string(name);
}

}  // namespace qm::net
