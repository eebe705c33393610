// An event-driven TCP or UDP socket for the one event-driver thread. Every
// call returns at once; connection set-up, arriving data, completed sends and
// closing come back as events. A receive buffer is drained with GetData or
// inspected with PeekData; a send buffer goes out as fast as the system takes it.
// Data a connection did not send before it ended is dropped: every new
// connection, made or accepted, starts with empty buffers.
#pragma once

#include "platform/event/driver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::net {

enum SocketProtocol : int { protoTcp = 0, protoUdp = 1 };

enum SocketState : int {
    sockClosed = 0,
    sockListening = 2,
    sockResolvingHost = 4,
    sockHostResolved = 5,
    sockConnecting = 6,
    sockConnected = 7,
    sockClosing = 8,
    sockError = 9,
};

// Notification codes, as the dispatcher hands them to PostSocketEvent.
enum SocketEvent : int { FD_READ = 1, FD_WRITE = 2, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };

class CSocket {
public:
    explicit CSocket(ev::Driver& driver = ev::defaultDriver());
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Events. OnError carries the number, description and source ("" for a
    // notification's error).
    std::function<void()> OnClose;
    std::function<void()> OnConnect;
    std::function<void(int requestID)> OnConnectionRequest;
    std::function<void(long long bytesTotal)> OnDataArrival;
    std::function<void(int number, const std::string& description, const std::string& source)> OnError;
    std::function<void()> OnSendComplete;
    std::function<void(long long bytesSent, long long bytesRemaining)> OnSendProgress;

    // Text and byte arrays are both bytes here: the buffers hold bytes and
    // text is never transcoded.
    void SendData(std::string_view data);
    void PeekData(std::string& data, std::optional<long long> maxLen = std::nullopt);
    void GetData(std::string& data, std::optional<long long> maxLen = std::nullopt);
    void Listen();
    void Connect(const std::string& strRemoteHost = "", std::optional<long long> lngRemotePort = std::nullopt);
    void CloseSocket();
    void Bind(long long lngLocalPort, const std::string& strLocalIP);
    void Accept(int requestID);
    // Shuts both directions down at once (the FTP client's abort of a data
    // connection) and drops the data not yet sent; the object keeps its
    // socket until CloseSocket.
    void ShutdownBoth();

    int State() const { return state_; }
    int SocketHandle() const { return handle_; }
    long long RemotePort() const { return remotePort_; }
    void RemotePort(long long port) { remotePort_ = port; }
    const std::string& RemoteHostIP() const { return remoteHostIP_; }
    const std::string& RemoteHost() const { return remoteHost_; }
    void RemoteHost(const std::string& host);
    int Protocol() const { return protocol_; }
    void Protocol(int protocol) {
        if (handle_ == -1) protocol_ = protocol;
    }
    long long LocalPort() const { return localPort_; }
    void LocalPort(long long port) { localPort_ = port; }
    const std::string& LocalIP() const { return localIP_; }
    const std::string& LocalHostName() const { return localHostName_; }
    long long BytesReceived() const { return bytesReceived_; }

    // Called by the dispatcher with a notification and its error code (0 none).
    void PostSocketEvent(int eventCode, int errorCode);
    void PostGetHostEvent(long requestHandle, std::uint32_t address, const std::string& hostName, int errorCode);

private:
    int vbSocket();
    bool EnsureSocket();
    void GetBufferSizes();
    long long RecvToBuffer(const char* source);
    void ReadBuffer(std::string& data, std::optional<long long> maxLen, bool take);
    void SendBufferedData();
    void DestroySocket();
    // A new connection starts with nothing queued either way.
    void StartEmpty();
    void CloseHandling();
    void ConnectTo(std::uint32_t address, const char* source, bool raiseErrors);
    void ReadLocalName();
    void UpdateWatch();
    void OnReady(int readyFlags);
    void PostWriteReady();
    void ForgetLookup();

    ev::Driver& driver_;
    std::shared_ptr<CSocket*> alive_;  // posted calls check it: the object may be gone by then
    int protocol_ = protoTcp;
    int state_ = sockClosed;
    int handle_ = -1;
    int watch_ = 0;
    unsigned generation_ = 0;  // grows with every socket the object closes
    long long localPort_ = 0;
    std::string localIP_;
    std::string localHostName_;
    std::string remoteHost_;
    std::string remoteHostIP_;
    long long remotePort_ = 0;
    long long bytesReceived_ = 0;
    std::string sendBuffer_;
    std::string recvBuffer_;
    int resolveAction_ = 0;
    long lookupHandle_ = 0;
    long long recvChunk_ = 0;
    long long maxDatagram_ = 0;
    bool bound_ = false;
    bool broadcast_ = false;
    bool eofSeen_ = false;
};

}  // namespace qm::net
