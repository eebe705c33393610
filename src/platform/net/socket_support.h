// The process-wide half of the asynchronous socket layer: the network
// service's start and stop (a count of users), and host-name look-ups that
// complete later on the event driver's thread.
#pragma once

#include "platform/event/driver.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qm::net {

// Starts the service for one more user and returns the largest datagram size.
// The first user's driver runs the look-ups.
long InitWinsockService(ev::Driver& driver);
// One user fewer; the last one stops the service (pending look-ups are dropped).
void CleanupWinsockService();
// Users counted now (for tests).
int WinsockServiceUsers();

// Completion of a look-up: the host's first IPv4 address (network byte order)
// and official name, or error (a network error number) with address 0 and "".
using LookupCallback = std::function<void(long requestHandle, std::uint32_t address, const std::string& name, int error)>;

// Starts looking `host` up. Returns the request handle (> 0); the callback
// runs later, from the driver, never inside this call. Returns 0 and sets
// `error` when the look-up cannot start.
long ResolveHost(const std::string& host, LookupCallback callback, int& error);

// Drops a pending look-up: its completion is never delivered.
void AbandonLookup(long requestHandle);

// True when text is a dotted IPv4 address ("10.1.2.3"); address in network order.
bool ParseDotted(const std::string& text, std::uint32_t& address);
std::string DottedText(std::uint32_t address);

// A port held in a wider number, checked to lie within 0 to 65535 (error 6).
std::uint16_t PortNumber(long long port, const std::string& source);

}  // namespace qm::net
