#include "platform/process/identity.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qm::proc {

namespace {

std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return line;
}

// The hex digits of an id, without its dashes; "" when it holds anything else.
std::string hexId(const std::string& text) {
    std::string id;
    for (char c : text) {
        if (c == '-' || c == '\n' || c == '\r' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return id.size() >= 16 && id.size() <= 64 ? id : std::string();
}

}  // namespace

std::optional<std::uint64_t> startTicks(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    if (!in || !(text << in.rdbuf())) return std::nullopt;
    const std::string stat = text.str();
    // The start is field 22, counted after the command's closing ")".
    auto at = stat.rfind(')');
    if (at == std::string::npos) return std::nullopt;
    for (int field = 2; field < 22; ++field) {
        at = stat.find(' ', at + 1);
        if (at == std::string::npos) return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long ticks = std::strtoull(stat.c_str() + at + 1, &end, 10);
    if (end == stat.c_str() + at + 1) return std::nullopt;
    return ticks;
}

bool startedAfter(int pid, std::chrono::system_clock::time_point when) {
    const auto ticks = startTicks(pid);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || perSecond <= 0) return false;
    // The boot's moment on the system clock, from the two clocks now (finer
    // than the whole second /proc/stat gives).
    timespec real {}, boot {};
    if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return false;
    using std::chrono::nanoseconds;
    const nanoseconds booted = nanoseconds(static_cast<long long>(real.tv_sec - boot.tv_sec) * 1000000000LL +
                                           (real.tv_nsec - boot.tv_nsec));
    const nanoseconds started =
        booted + nanoseconds(static_cast<long long>(*ticks) * (1000000000LL / perSecond));
    // The start is cut to a tick and a file's time to the kernel's coarse
    // clock: two ticks' margin keeps a process that wrote the file just after
    // it started from counting as a later one.
    const nanoseconds margin(2 * (1000000000LL / perSecond));
    return started > std::chrono::duration_cast<nanoseconds>(when.time_since_epoch()) + margin;
}

std::string machineId() { return hexId(firstLine("/etc/machine-id")); }

std::string bootId() { return hexId(firstLine("/proc/sys/kernel/random/boot_id")); }

std::string pidNamespace() {
    char target[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    if (n <= 0) return {};
    std::string name(target, static_cast<std::size_t>(n));
    return name.find_first_of("\t\r\n") == std::string::npos ? name : std::string();
}

}  // namespace qm::proc
