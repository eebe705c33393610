/*
 * Runs a non-blocking IPv4 TCP or UDP socket as a state machine driven by readiness reports.
 * OnReady turns a report into an FD_ code, and PostSocketEvent acts on it: it moves bytes between
 * the system and the two buffers and raises the public events. The watch flags follow from state_,
 * eofSeen_ and sendBuffer_, so UpdateWatch recomputes them after a change. A handler may close the
 * socket while its event is being raised; code that goes on afterwards compares generation_ first.
 * Driver and look-up callbacks reach the object through alive_.
 */
#include "platform/net/csocket.h"

#include "platform/net/raised_error.h"
#include "platform/net/socket_support.h"
#include "platform/net/winsock_errors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qm::net {

namespace {

// Skips an event without a handler, since calling an empty std::function throws.
template <class F, class... A>
void raise(const F& event, A&&... args) {
    if (event) event(std::forward<A>(args)...);
}

// The default argument reads errno at the moment of the call, so a caller that does other work
// after the failure must save errno and pass it, as RecvToBuffer does.
RaisedError lastNetworkError(const std::string& source, int err = errno) {
    int number = WinsockFromErrno(err);
    return RaisedError(number, WinsockErrorText(number), source);
}

// Fills port and ip only on success; after a failure or for a non-IPv4 address the caller's values
// stay as they were.
bool readName(int fd, bool peer, long long& port, std::string& ip) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (rc != 0 || sa.sin_family != AF_INET) return false;
    port = ntohs(sa.sin_port);
    ip = DottedText(sa.sin_addr.s_addr);
    return true;
}

}  // namespace

CSocket::CSocket(ev::Driver& driver) : driver_(driver), alive_(std::make_shared<CSocket*>(this)) {
    maxDatagram_ = InitWinsockService(driver_);
}

// The shared cell is nulled first: a callback that has already locked it keeps the cell alive
// beyond the object and must find no pointer there.
CSocket::~CSocket() {
    *alive_ = nullptr;
    ForgetLookup();
    // DestroySocket throws when close fails, and an exception leaving a destructor would end the
    // program.
    try {
        DestroySocket();
    } catch (...) {
    }
    CleanupWinsockService();
}

// SOCK_NONBLOCK keeps connect, send and recv from holding up the driver's thread; SOCK_CLOEXEC
// keeps the descriptor out of programs started with exec.
int CSocket::vbSocket() {
    int type = protocol_ == protoUdp ? SOCK_DGRAM : SOCK_STREAM;
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol_ == protoUdp ? IPPROTO_UDP : IPPROTO_TCP);
    return fd < 0 ? -1 : fd;
}

// Creates the socket on first need and does nothing when there is one. From then on the Protocol
// setter is ignored, so the protocol must be chosen earlier.
bool CSocket::EnsureSocket() {
    if (handle_ != -1) return true;
    int fd = vbSocket();
    if (fd == -1) return false;
    handle_ = fd;
    std::weak_ptr<CSocket*> alive = alive_;
    // The watch starts with no flags; UpdateWatch sets them below, once watch_ holds the id it
    // needs.
    watch_ = driver_.watch(fd, 0, [alive](int ready) {
        auto self = alive.lock();
        if (self && *self) (*self)->OnReady(ready);
    });
    GetBufferSizes();
    UpdateWatch();
    return true;
}

void CSocket::GetBufferSizes() {
    if (protocol_ == protoUdp) {
        // recvfrom discards the part of a datagram that does not fit, so UDP reads use the size
        // from InitWinsockService instead of the socket's buffer size.
        recvChunk_ = maxDatagram_;
        return;
    }
    int size = 0;
    socklen_t len = sizeof size;
    if (::getsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0 || size <= 0) size = 65536;
    recvChunk_ = size;
}

void CSocket::UpdateWatch() {
    if (handle_ == -1 || !watch_) return;
    int flags = 0;
    switch (state_) {
        case sockListening: flags = ev::Readable; break;
        case sockConnecting: flags = ev::Writable; break;
        case sockConnected:
        case sockClosing:
            // Writable is asked for only while bytes are queued, as an idle connection is nearly
            // always writable and would report readiness with nothing to do. Readable is dropped
            // after the peer's end, which would otherwise keep reporting. With 400 bytes queued
            // and no end seen, both flags are set.
            flags = (eofSeen_ ? 0 : ev::Readable) | (sendBuffer_.empty() ? 0 : ev::Writable);
            break;
        default:
            // UDP needs no connection, so it is read in the remaining states too; a TCP socket
            // gets no flags there.
            if (protocol_ == protoUdp) flags = ev::Readable | (sendBuffer_.empty() ? 0 : ev::Writable);
            break;
    }
    driver_.setFlags(watch_, flags);
}

// Queues a write-ready step on the driver. If the buffer is empty when it runs, it raises
// OnSendComplete, which therefore also follows a new connection on which nothing was sent. The
// saved generation drops the step if the socket has been closed meanwhile.
void CSocket::PostWriteReady() {
    std::weak_ptr<CSocket*> alive = alive_;
    unsigned generation = generation_;
    driver_.post([alive, generation] {
        auto self = alive.lock();
        if (!self || !*self) return;
        CSocket* s = *self;
        if (s->generation_ != generation || s->handle_ == -1) return;
        s->PostSocketEvent(FD_WRITE, 0);
    });
}

void CSocket::OnReady(int ready) {
    unsigned generation = generation_;
    switch (state_) {
        case sockListening:
            if (ready & ev::Readable) PostSocketEvent(FD_ACCEPT, 0);
            return;
        case sockConnecting: {
            // Write-readiness only says that the connect has ended; SO_ERROR says how, with 0 for
            // success.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            PostSocketEvent(FD_CONNECT, WinsockFromErrno(err));
            return;
        }
        default:
            if ((ready & ev::Writable) && !sendBuffer_.empty()) {
                PostSocketEvent(FD_WRITE, 0);
                // A handler run by the write step may have closed the socket, and the
                // read-readiness belonged to that one.
                if (generation != generation_) return;
            }
            if (ready & ev::Readable) PostSocketEvent(FD_READ, 0);
    }
}

// Carries out one notification. Exceptions, including those from event handlers, stop here and do
// not reach the driver.
void CSocket::PostSocketEvent(int eventCode, int errorCode) {
    try {
        if (errorCode > 0) {
            // The socket is gone before OnError is raised, so the handler sees sockError and may
            // call Connect again.
            state_ = sockError;
            DestroySocket();
            raise(OnError, errorCode, WinsockErrorText(errorCode), std::string());
            return;
        }
        switch (eventCode) {
            case FD_READ: {
                long long n;
                try {
                    n = RecvToBuffer("CSocket.RecvToBuffer");
                } catch (const RaisedError& e) {
                    // A reset or abort is the notification's error; other receive failures end quietly.
                    if (e.number() == 10054 || e.number() == 10053) PostSocketEvent(FD_READ, e.number());
                    return;
                }
                // Zero bytes mean the peer's orderly end on TCP, but just an empty datagram on
                // UDP, which raises no event. A result of -1 means nothing was waiting.
                if (n == 0 && protocol_ == protoTcp) {
                    // Set first so that CloseHandling does not try to read again.
                    eofSeen_ = true;
                    CloseHandling();
                    return;
                }
                if (n > 0) {
                    bytesReceived_ += n;
                    // Reports all unread bytes, not just the new ones: 100 left unread plus 50
                    // arriving gives 150.
                    raise(OnDataArrival, static_cast<long long>(recvBuffer_.size()));
                }
                return;
            }
            case FD_WRITE:
                if (!sendBuffer_.empty())
                    SendBufferedData();
                else
                    raise(OnSendComplete);
                return;
            case FD_ACCEPT: {
                int fd = ::accept4(handle_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                // The waiting connection can vanish between the report and this call; that is no
                // error.
                if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
                // The handler now owns the descriptor and normally passes it to Accept of a
                // CSocket; -1 tells it that accepting failed.
                raise(OnConnectionRequest, fd < 0 ? -1 : fd);
                return;
            }
            case FD_CONNECT:
                // The local address and the state are set before OnConnect, so its handler can
                // read them and send at once.
                ReadLocalName();
                state_ = sockConnected;
                UpdateWatch();
                PostWriteReady();  // the system signals write-readiness once a connection is up
                raise(OnConnect);
                return;
            case FD_CLOSE:
                CloseHandling();
                return;
            default:
                return;
        }
    } catch (...) {
        // A failure while dispatching a notification ends that notification.
    }
}

// Finishes a connection in a fixed order: deliver what is still unread, try once to send what is
// queued, close, then raise OnClose.
void CSocket::CloseHandling() {
    unsigned generation = generation_;
    if (!eofSeen_) {
        long long n;
        while ((n = RecvToBuffer("CSocket.RecvToBuffer")) > 0) {
            bytesReceived_ += n;
            raise(OnDataArrival, static_cast<long long>(recvBuffer_.size()));
            // The handler closed this socket itself; going on would close its successor and raise
            // a second OnClose.
            if (generation != generation_) return;
        }
    }
    if (state_ != sockClosing) {
        state_ = sockClosing;
        if (!sendBuffer_.empty()) {
            try {
                SendBufferedData();
            } catch (...) {
            }
            if (generation != generation_) return;
        }
    }
    DestroySocket();
    // DestroySocket leaves state_ alone, so its callers set it. OnClose comes last, when the
    // handler can already start a new connection.
    state_ = sockClosed;
    raise(OnClose);
}

// Appends one read to recvBuffer_ and returns its byte count, 0 at the end of the stream or
// without a socket, and -1 when nothing is waiting. Other failures throw.
long long CSocket::RecvToBuffer(const char* source) {
    if (handle_ == -1) return 0;
    std::size_t old = recvBuffer_.size();
    // Grows the buffer for the read and trims it afterwards: with 100 bytes unread and a chunk of
    // 65536 it becomes 65636, and after 20 arrive, 120.
    recvBuffer_.resize(old + static_cast<std::size_t>(recvChunk_ > 0 ? recvChunk_ : 65536));
    ssize_t n;
    if (protocol_ == protoUdp) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        n = ::recvfrom(handle_, recvBuffer_.data() + old, recvBuffer_.size() - old, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0 && from.sin_family == AF_INET) {
            // The sender becomes the remote end, so a following SendData answers it.
            remotePort_ = ntohs(from.sin_port);
            remoteHostIP_ = DottedText(from.sin_addr.s_addr);
            remoteHost_ = remoteHostIP_;
        }
    } else {
        n = ::recv(handle_, recvBuffer_.data() + old, recvBuffer_.size() - old, 0);
    }
    // Saved at once, because the resize below might change errno.
    int err = errno;
    recvBuffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) {
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return -1;
        throw lastNetworkError(source, err);
    }
    return n;
}

// Hands out the first maxLen bytes, or everything when maxLen is missing, zero, negative or larger
// than the buffer. With 10 bytes buffered, 4 yields 4 and 20 yields 10. When the buffer is empty,
// data keeps its old content.
void CSocket::ReadBuffer(std::string& data, std::optional<long long> maxLen, bool take) {
    if (recvBuffer_.empty()) return;
    long long n = maxLen.value_or(0);
    if (n > 0 && n <= static_cast<long long>(recvBuffer_.size())) {
        data.assign(recvBuffer_, 0, static_cast<std::size_t>(n));
        if (take) recvBuffer_.erase(0, static_cast<std::size_t>(n));
    } else if (take) {
        data.swap(recvBuffer_);
        // After the swap the buffer holds the caller's old string, which must not pass for
        // received data.
        recvBuffer_.clear();
    } else {
        data = recvBuffer_;
    }
    // Counts what is left: taking 4 of 10 bytes leaves 6, while peeking leaves 10.
    bytesReceived_ = static_cast<long long>(recvBuffer_.size());
}

void CSocket::GetData(std::string& data, std::optional<long long> maxLen) { ReadBuffer(data, maxLen, true); }
void CSocket::PeekData(std::string& data, std::optional<long long> maxLen) { ReadBuffer(data, maxLen, false); }

void CSocket::SendData(std::string_view data) {
    static const char* source = "CSocket.SendData";
    static const char* wrongState = "Wrong protocol or connection state for the requested transaction or request.";
    if (protocol_ == protoTcp) {
        // TCP needs an existing connection, whereas UDP creates its socket on the first send.
        if (handle_ == -1) throw RaisedError(errWrongState, wrongState, source);
    } else if (!EnsureSocket()) {
        return;
    }
    if (data.empty()) throw RaisedError(9, "Subscript out of range", source);
    sendBuffer_.assign(data);
    try {
        SendBufferedData();
    } catch (const RaisedError& e) {
        if (e.number() == wsaNotSocket) throw RaisedError(errWrongState, wrongState, source);
        throw RaisedError(e.number(), e.description(), source);
    }
}

// Makes one attempt to send the buffer. What the system does not take stays queued until the next
// write-readiness.
void CSocket::SendBufferedData() {
    if (handle_ == -1) throw RaisedError(wsaNotSocket, WinsockErrorText(wsaNotSocket), "CSocket.SendData");
    ssize_t n;
    if (protocol_ == protoTcp) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        n = ::send(handle_, sendBuffer_.data(), sendBuffer_.size(), MSG_NOSIGNAL);
    } else if (!remoteHostIP_.empty()) {
        std::uint32_t address = 0;
        ParseDotted(remoteHostIP_, address);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(PortNumber(remotePort_, "CSocket.SendData"));
        n = ::sendto(handle_, sendBuffer_.data(), sendBuffer_.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        // The datagram waits for the look-up of RemoteHost.
        resolveAction_ = 1;
        ForgetLookup();
        int error = 0;
        std::weak_ptr<CSocket*> alive = alive_;
        lookupHandle_ = ResolveHost(
            remoteHost_,
            [alive](long request, std::uint32_t address, const std::string& name, int err) {
                auto self = alive.lock();
                if (self && *self) (*self)->PostGetHostEvent(request, address, name, err);
            },
            error);
        // Nothing has gone out: both branches below are skipped while remoteHostIP_ is empty, so
        // the buffer stays whole.
        n = 0;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The system's buffer is full; the watch now asks for write-readiness, and OnReady
            // brings the rest here.
            UpdateWatch();
            return;
        }
        throw lastNetworkError("CSocket.SendData");
    }
    if (static_cast<std::size_t>(n) < sendBuffer_.size() && !(protocol_ == protoUdp && remoteHostIP_.empty())) {
        // Keeps the unsent tail: if 600 of 1000 bytes went out, 400 remain and the event below
        // reports 600 and 400.
        sendBuffer_.erase(0, static_cast<std::size_t>(n));
        UpdateWatch();
    } else if (!(protocol_ == protoUdp && remoteHostIP_.empty())) {
        sendBuffer_.clear();
        UpdateWatch();
        if (state_ == sockClosing && protocol_ == protoTcp) ::shutdown(handle_, SHUT_WR);  // close after draining
        // The step finds the buffer empty and raises OnSendComplete, unless more has been queued
        // by then.
        PostWriteReady();
    }
    raise(OnSendProgress, static_cast<long long>(n), static_cast<long long>(sendBuffer_.size()));
}

void CSocket::Connect(const std::string& strRemoteHost, std::optional<long long> lngRemotePort) {
    static const char* source = "CSocket.CSocket.Connect";
    // A socket that is connected, or on its way there, is never connected
    // again: the system would take a second connect for a new one.
    if (state_ == sockConnecting || state_ == sockConnected || state_ == sockResolvingHost ||
        (state_ == sockHostResolved && resolveAction_ == 0))
        throw RaisedError(wsaIsConn, WinsockErrorText(wsaIsConn), source);
    if (!EnsureSocket()) return;
    StartEmpty();
    // Missing arguments fall back on the host and port set earlier.
    if (!strRemoteHost.empty()) RemoteHost(strRemoteHost);
    if (lngRemotePort) remotePort_ = *lngRemotePort;
    if (remoteHost_.empty()) throw RaisedError(wsaAddrNotAvail, WinsockErrorText(wsaAddrNotAvail), source);
    resolveAction_ = 0;
    std::uint32_t address = 0;
    // A dotted address needs no look-up and is connected to directly.
    if (ParseDotted(remoteHost_, address)) {
        remoteHostIP_ = remoteHost_;
        ConnectTo(address, source, true);
        return;
    }
    state_ = sockResolvingHost;
    ForgetLookup();
    int error = 0;
    std::weak_ptr<CSocket*> alive = alive_;
    lookupHandle_ = ResolveHost(
        remoteHost_,
        [alive](long request, std::uint32_t addr, const std::string& name, int err) {
            auto self = alive.lock();
            if (self && *self) (*self)->PostGetHostEvent(request, addr, name, err);
        },
        error);
    if (lookupHandle_ == 0) {
        DestroySocket();
        throw RaisedError(error, WinsockErrorText(error), source);
    }
}

// Starts the connect. With raiseErrors a failure is thrown to the caller of Connect; after a
// look-up no such caller is waiting, so it becomes OnError.
void CSocket::ConnectTo(std::uint32_t address, const char* source, bool raiseErrors) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(PortNumber(remotePort_, source));
    // EINPROGRESS is the usual answer of a non-blocking connect. An immediate success takes the
    // same path, so OnConnect is raised from one place.
    if (::connect(handle_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) {
        state_ = sockConnecting;
        UpdateWatch();  // the connect's outcome comes with write-readiness
        return;
    }
    RaisedError e = lastNetworkError(source);
    if (raiseErrors) throw e;
    raise(OnError, e.number(), e.description(), std::string(source));
}

void CSocket::PostGetHostEvent(long requestHandle, std::uint32_t address, const std::string& hostName, int errorCode) {
    try {
        if (errorCode) {
            lookupHandle_ = 0;
            state_ = sockError;
            raise(OnError, errorCode, WinsockErrorText(errorCode), std::string());
            return;
        }
        // The answer belongs to a look-up that has been given up or replaced.
        if (requestHandle == 0 || requestHandle != lookupHandle_) return;
        lookupHandle_ = 0;
        state_ = sockHostResolved;
        remoteHost_ = hostName;
        // Must be set before SendBufferedData, which would otherwise start another look-up.
        remoteHostIP_ = DottedText(address);
        if (resolveAction_ == 0) {
            if (handle_ == -1) return;
            ConnectTo(address, "CSocket.PostGetHostEvent", false);
        } else {
            SendBufferedData();
        }
    } catch (...) {
    }
}

void CSocket::ForgetLookup() {
    if (lookupHandle_) AbandonLookup(lookupHandle_);
    // With the id cleared, a late successful answer no longer matches in PostGetHostEvent.
    lookupHandle_ = 0;
}

void CSocket::ReadLocalName() {
    if (readName(handle_, false, localPort_, localIP_)) localHostName_ = localIP_;
}

// Closes a live connection in two steps: the sending side ends here, reading goes on, and the
// peer's end leads to CloseHandling and OnClose. In other states, also on a second call while
// closing, the socket is closed at once without OnClose.
void CSocket::CloseSocket() {
    if (handle_ == -1) return;
    try {
        ForgetLookup();
        if (state_ == sockConnected) {
            state_ = sockClosing;
            if (sendBuffer_.empty()) ::shutdown(handle_, SHUT_WR);  // else once the buffer has drained
            UpdateWatch();
            return;
        }
        DestroySocket();
        state_ = sockClosed;
    } catch (...) {
    }
}

// Leaves state_ as it is; on a TCP connection the next read then returns 0, and CloseHandling
// raises OnClose.
void CSocket::ShutdownBoth() {
    if (handle_ == -1) return;
    ::shutdown(handle_, SHUT_RDWR);
    sendBuffer_.clear();  // nothing more can go out on this connection
    UpdateWatch();
}

void CSocket::Listen() {
    static const char* source = "CSocket.Listen";
    if (!EnsureSocket()) return;
    if (!bound_) {
        try {
            // Takes the local port and address set earlier, or lets the system choose a port if
            // none was set.
            Bind(0, "");
        } catch (const RaisedError& e) {
            throw RaisedError(e.number(), e.description(), source);
        }
    }
    if (::listen(handle_, 5) != 0) {
        state_ = sockError;
        throw lastNetworkError(source);
    }
    state_ = sockListening;
    UpdateWatch();
}

void CSocket::Bind(long long lngLocalPort, const std::string& strLocalIP) {
    static const char* source = "CSocket.Bind";
    if (!EnsureSocket()) return;
    if (!strLocalIP.empty()) localIP_ = strLocalIP;
    // Zero or less keeps the port set earlier: after LocalPort(2100), Bind(0, "") binds 2100.
    if (lngLocalPort > 0) localPort_ = lngLocalPort;
    std::uint32_t address = INADDR_ANY;
    if (!localIP_.empty() && !ParseDotted(localIP_, address))
        throw RaisedError(wsaAddrNotAvail, WinsockErrorText(wsaAddrNotAvail), source);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = address;
    at.sin_port = htons(PortNumber(localPort_, source));
    if (::bind(handle_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw lastNetworkError(source);
    bound_ = true;
    long long port = 0;
    std::string ip;
    // The address read back is not stored, so localIP_ stays as requested.
    if (readName(handle_, false, port, ip)) localPort_ = port;  // the port the system chose for port 0
    UpdateWatch();
}

// Takes over a descriptor from OnConnectionRequest, which is already connected; OnConnect is not
// raised.
void CSocket::Accept(int requestID) {
    handle_ = requestID;
    eofSeen_ = false;
    StartEmpty();
    if (readName(handle_, false, localPort_, localIP_)) localHostName_ = localIP_;
    if (readName(handle_, true, remotePort_, remoteHostIP_)) remoteHost_ = remoteHostIP_;
    int type = 0;
    socklen_t len = sizeof type;
    // Assigned directly, because the setter refuses a change while a socket is open, and before
    // GetBufferSizes, which depends on it.
    if (::getsockopt(handle_, SOL_SOCKET, SO_TYPE, &type, &len) == 0) protocol_ = type == SOCK_STREAM ? protoTcp : protoUdp;
    GetBufferSizes();
    std::weak_ptr<CSocket*> alive = alive_;
    watch_ = driver_.watch(handle_, 0, [alive](int ready) {
        auto self = alive.lock();
        if (self && *self) (*self)->OnReady(ready);
    });
    state_ = sockConnected;
    UpdateWatch();
}

void CSocket::RemoteHost(const std::string& host) {
    remoteHost_ = host;
    std::uint32_t address = 0;
    if (host.empty() || !ParseDotted(host, address)) return;
    remoteHostIP_ = host;
    if (protocol_ != protoUdp) return;
    if (!EnsureSocket()) return;
    bool wantBroadcast = host.size() >= 4 && host.compare(host.size() - 4, 4, ".255") == 0;
    if (wantBroadcast == broadcast_) return;
    int on = wantBroadcast ? 1 : 0;
    if (::setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) throw lastNetworkError("CSocket.RemoteHost");
    // Updated only after success, so that it mirrors the socket's real setting.
    broadcast_ = wantBroadcast;
}

// Closes the socket but keeps recvBuffer_, so GetData still works afterwards.
void CSocket::DestroySocket() {
    if (handle_ == -1) return;
    // Ends the watch before close, since the system may give the same descriptor number to the
    // next socket.
    if (watch_) driver_.unwatch(watch_);
    watch_ = 0;
    // On Linux the descriptor is released even when close reports EINTR.
    if (::close(handle_) != 0 && errno != EINTR) throw lastNetworkError("CSocket.DestroySocket");
    handle_ = -1;
    bound_ = false;
    broadcast_ = false;
    eofSeen_ = false;
    sendBuffer_.clear();  // what a closed connection did not send is dropped, never sent on the next one
    // Makes queued write-ready steps and interrupted loops see that their socket is gone.
    ++generation_;
}

// Unread bytes of the previous connection are lost here, not when it closes.
void CSocket::StartEmpty() {
    sendBuffer_.clear();
    recvBuffer_.clear();
    bytesReceived_ = 0;
}

}  // namespace qm::net
