// The network error numbers the socket layer reports (the classic socket
// service's numbers, which the texts and the FTP client's callers use), their
// texts, and the mapping from the system's errno and resolver results.
#pragma once

#include <string>

namespace qm::net {

enum : int {
    wsaInterrupted = 10004,
    wsaWouldBlock = 10035,
    wsaNotSocket = 10038,
    wsaAddrNotAvail = 10049,
    wsaConnReset = 10054,
    wsaIsConn = 10056,
    wsaConnRefused = 10061,
    wsaHostNotFound = 11001,
    wsaTryAgain = 11002,
    wsaNoRecovery = 11003,
    wsaNoData = 11004,
    errWrongState = 40006,
};

// The message text of a network error number; "Unknown error." for any
// number outside the table.
std::string WinsockErrorText(int number);

// The network error number for an errno value (EWOULDBLOCK 10035,
// ECONNREFUSED 10061, ...); 0 for 0.
int WinsockFromErrno(int err);

// The network error number for a host look-up result of the resolver
// library (not found 11001, try again 11002, no data 11004, other 11003).
int WinsockFromResolver(int status);

}  // namespace qm::net
