/*
 * Resolves host names through a c-ares channel driven by an event driver, and converts addresses
 * and ports. The look-up functions share one Service instance. InitWinsockService has to open the
 * channel before ResolveHost can store a callback and start a query; socket watches and a timer
 * then run processResolver, c-ares calls hostDone, and hostDone posts the delivery to the driver.
 * The entry in lookups decides that delivery: once AbandonLookup or CleanupWinsockService has
 * removed it, the posted step finds nothing and returns.
 */
#include "platform/net/socket_support.h"

#include "platform/net/raised_error.h"
#include "platform/net/winsock_errors.h"

#include <arpa/inet.h>
#include <ares.h>
#include <netdb.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace qm::net {

namespace {

struct Lookup {
    LookupCallback callback;
};

// channel can be null while users is above 0, when c-ares could not open it. nextRequest keeps
// counting across a stop, so a completion posted earlier cannot match a look-up started after a
// restart.
struct Service {
    int users = 0;
    ev::Driver* driver = nullptr;
    ares_channel channel = nullptr;
    std::map<int, int> fdWatches;  // resolver socket -> watch id
    int timer = 0;                 // drives the resolver's own time-outs while look-ups run
    long nextRequest = 1;
    std::map<long, Lookup> lookups;
};

Service& service() {
    static Service s;
    return s;
}

void processResolver(int readFd, int writeFd) {
    Service& s = service();
    if (s.channel) ares_process_fd(s.channel, readFd, writeFd);
}

void sockStateChanged(void*, ares_socket_t fd, int readable, int writable) {
    Service& s = service();
    auto it = s.fdWatches.find(fd);
    int flags = (readable ? ev::Readable : 0) | (writable ? ev::Writable : 0);
    if (!flags) {
        if (it != s.fdWatches.end()) {
            s.driver->unwatch(it->second);
            s.fdWatches.erase(it);
        }
        return;
    }
    if (it != s.fdWatches.end()) {
        s.driver->setFlags(it->second, flags);
        return;
    }
    s.fdWatches[fd] = s.driver->watch(fd, flags, [fd](int ready) {
        // The direction that is not ready goes in as ARES_SOCKET_BAD: with only Readable set,
        // c-ares gets (fd, ARES_SOCKET_BAD).
        processResolver(ready & ev::Readable ? fd : ARES_SOCKET_BAD, ready & ev::Writable ? fd : ARES_SOCKET_BAD);
    });
}

void stopTimerWhenIdle() {
    Service& s = service();
    if (s.lookups.empty() && s.timer) s.driver->stopTimer(s.timer);
}

void hostDone(void* arg, int status, int, hostent* host) {
    long request = static_cast<long>(reinterpret_cast<intptr_t>(arg));
    std::uint32_t address = 0;
    std::string name;
    int error = WinsockFromResolver(status);
    if (!error) {
        if (host && host->h_addrtype == AF_INET && host->h_addr_list && host->h_addr_list[0]) {
            std::memcpy(&address, host->h_addr_list[0], 4);
            name = host->h_name ? host->h_name : "";
        } else {
            error = wsaNoData;
        }
    }
    if (error) {
        address = 0;
        name.clear();
    }
    // The completion reaches the owner from the loop, never inside the call
    // that started it; a look-up abandoned meanwhile is dropped there.
    Service& s = service();
    if (!s.driver) return;
    s.driver->post([request, address, name, error] {
        Service& sv = service();
        auto it = sv.lookups.find(request);
        if (it == sv.lookups.end()) return;
        // Moved out and erased before the call, so the callback may itself start or abandon
        // look-ups.
        LookupCallback cb = std::move(it->second.callback);
        sv.lookups.erase(it);
        stopTimerWhenIdle();
        cb(error ? 0 : request, address, name, error);
    });
}

}  // namespace

long InitWinsockService(ev::Driver& driver) {
    Service& s = service();
    if (s.users++ == 0) {
        s.driver = &driver;
        // The local static runs this once per process; a restarted service only opens a new
        // channel.
        static bool libraryReady = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
        (void)libraryReady;
        ares_options options{};
        options.sock_state_cb = sockStateChanged;
        options.sock_state_cb_data = nullptr;
        options.lookups = const_cast<char*>("fb");  // the hosts file, then DNS
        if (ares_init_options(&s.channel, &options, ARES_OPT_SOCK_STATE_CB | ARES_OPT_LOOKUPS) != ARES_SUCCESS)
            s.channel = nullptr;
    }
    return 65507;
}

void CleanupWinsockService() {
    Service& s = service();
    if (s.users == 0) return;
    if (--s.users > 0) return;
    // Emptied before ares_destroy, so the steps its callbacks post find no entry. s.driver is
    // reset last because unwatching and removing the timer still need it.
    s.lookups.clear();
    if (s.channel) {
        ares_destroy(s.channel);  // runs the callbacks with a cancelled status; nothing is delivered
        s.channel = nullptr;
    }
    for (auto& [fd, id] : s.fdWatches) s.driver->unwatch(id);
    s.fdWatches.clear();
    if (s.timer) s.driver->removeTimer(s.timer);
    s.timer = 0;
    s.driver = nullptr;
}

int WinsockServiceUsers() { return service().users; }

long ResolveHost(const std::string& host, LookupCallback callback, int& error) {
    Service& s = service();
    error = 0;
    if (!s.channel) {
        // Without users the error is 10093; with users but no channel it is 11003.
        error = s.users ? wsaNoRecovery : 10093;
        return 0;
    }
    long request = s.nextRequest++;
    // Stored before the query starts, because c-ares may call hostDone inside ares_gethostbyname,
    // for instance for a numeric address.
    s.lookups[request] = Lookup{std::move(callback)};
    if (!s.timer)
        s.timer = s.driver->addTimer(ev::Duration(100), true, [] { processResolver(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
    else
        s.driver->restartTimer(s.timer, ev::Duration(100));
    ares_gethostbyname(s.channel, host.c_str(), AF_INET, hostDone, reinterpret_cast<void*>(static_cast<intptr_t>(request)));
    return request;
}

void AbandonLookup(long requestHandle) {
    service().lookups.erase(requestHandle);
    stopTimerWhenIdle();
}

bool ParseDotted(const std::string& text, std::uint32_t& address) {
    int a, b, c, d;
    char tail;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4) return false;
    for (int v : {a, b, c, d})
        if (v < 0 || v > 255) return false;
    in_addr in{};
    // %d also takes leading spaces or a plus sign, which inet_pton refuses. address is written
    // only on success.
    if (::inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
    address = in.s_addr;
    return true;
}

std::string DottedText(std::uint32_t address) {
    char buf[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    ::inet_ntop(AF_INET, &in, buf, sizeof buf);
    return buf;
}

std::uint16_t PortNumber(long long port, const std::string& source) {
    // Tested before the cast, which would turn 65536 into 0.
    if (port < 0 || port > 65535) throw overflowError(source);
    return static_cast<std::uint16_t>(port);
}

}  // namespace qm::net
