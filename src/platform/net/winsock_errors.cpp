/*
 * Translates failures from two sources, errno values and c-ares statuses, into one set of network
 * error numbers, and gives those numbers their texts. The three functions are plain switches
 * without shared state, so they can be called in any order. Each nonzero number the two mappings
 * return has its own text in WinsockErrorText, so a new mapping result needs a case there too, or
 * users read "Unknown error."
 */
#include "platform/net/winsock_errors.h"

#include <ares.h>

#include <cerrno>

namespace qm::net {

// Some numbers here come from neither mapping: 10093, for example, is set directly by ResolveHost
// when the service has no users. 0 has no text of its own and gets the default.
std::string WinsockErrorText(int number) {
    switch (number) {
        case 10004: return "Interrupted function call.";
        case 10013: return "Permission denied.";
        case 10014: return "Bad address.";
        case 10022: return "Invalid argument.";
        case 10024: return "Too many open files.";
        case 10035: return "Resource temporarily unavailable.";
        case 10036: return "Operation now in progress.";
        case 10037: return "Operation already in progress.";
        case 10038: return "Socket operation on nonsocket.";
        case 10039: return "Destination address required.";
        case 10040: return "Message too long.";
        case 10041: return "Protocol wrong type for socket.";
        case 10042: return "Bad protocol option.";
        case 10043: return "Protocol not supported.";
        case 10044: return "Socket type not supported.";
        case 10045: return "Operation not supported.";
        case 10046: return "Protocol family not supported.";
        case 10047: return "Address family not supported by protocol family.";
        case 10048: return "Address already in use.";
        case 10049: return "Cannot assign requested address.";
        case 10050: return "Network is down.";
        case 10051: return "Network is unreachable.";
        case 10052: return "Network dropped connection on reset.";
        case 10053: return "Software caused connection abort.";
        case 10054: return "Connection reset by peer.";
        case 10055: return "No buffer space available.";
        case 10056: return "Socket is already connected.";
        case 10057: return "Socket is not connected.";
        case 10058: return "Cannot send after socket shutdown.";
        case 10060: return "Connection timed out.";
        case 10061: return "Connection refused.";
        case 10064: return "Host is down.";
        case 10065: return "No route to host.";
        case 10067: return "Too many processes.";
        case 10091: return "Network subsystem is unavailable.";
        case 10092: return "Winsock.dll version out of range.";
        case 10093: return "Successful WSAStartup not yet performed.";
        case 10101: return "Graceful shutdown in progress.";
        case 10107: return "System call failure.";
        case 10109: return "Class type not found.";
        case 11001: return "Host not found.";
        case 11002: return "Nonauthoritative host not found.";
        case 11003: return "This is a nonrecoverable error.";
        case 11004: return "Valid name, no data record of requested type.";
        default: return "Unknown error.";
    }
}

// Several errno values can share one number, so the result cannot be turned back into the errno:
// EACCES and EPERM both give 10013.
int WinsockFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case EINTR: return 10004;
        case EACCES: case EPERM: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: case ENFILE: return 10024;
        // EWOULDBLOCK has the same value as EAGAIN on Linux, so this case covers both; a second
        // label would be a duplicate and not compile.
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        // A descriptor that is not open (EBADF) is reported like one that is open but no socket.
        case ENOTSOCK: case EBADF: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case ESOCKTNOSUPPORT: return 10044;
        case EOPNOTSUPP: return 10045;
        case EPFNOSUPPORT: return 10046;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        // EPIPE comes from writing to a connection that can no longer send; callers see it as a
        // reset, 10054.
        case ECONNRESET: case EPIPE: return 10054;
        case ENOBUFS: case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        // An errno without a case still gives a nonzero number, so a failure cannot pass for
        // success: ENOENT becomes 10107.
        default: return 10107;
    }
}

int WinsockFromResolver(int status) {
    switch (status) {
        case ARES_SUCCESS: return 0;
        case ARES_ENOTFOUND: return wsaHostNotFound;
        case ARES_ENODATA: return wsaNoData;
        // A resolver time-out becomes 11002, not the 10060 that a socket's ETIMEDOUT gives; a DNS
        // server refusing the connection likewise gives 11002, not 10061.
        case ARES_ETIMEOUT: case ARES_ECONNREFUSED: case ARES_ESERVFAIL: return wsaTryAgain;
        // ARES_EDESTRUCTION is the status of queries still pending when ares_destroy runs, as in
        // CleanupWinsockService.
        case ARES_ECANCELLED: case ARES_EDESTRUCTION: return wsaInterrupted;
        // Other statuses, such as ARES_EBADNAME for a malformed name, end here. hostDone takes any
        // nonzero result as failure and delivers no address.
        default: return wsaNoRecovery;
    }
}

}  // namespace qm::net
