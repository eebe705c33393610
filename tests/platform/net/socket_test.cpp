// The asynchronous socket on loopback, driven by the poll loop.
#include "platform/event/poll_driver.h"
#include "platform/net/csocket.h"
#include "platform/net/ctimeout.h"
#include "platform/net/raised_error.h"
#include "platform/net/socket_support.h"
#include "platform/net/winsock_errors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

using namespace std::chrono_literals;
using namespace qm::net;
using qm::ev::PollDriver;

namespace {

// A port on loopback on which nobody listens.
long long closedPort() {
    // sin_port stays 0 from the empty braces, so bind has the system pick a free port and
    // getsockname reads it back. Closing the socket before returning leaves that port without a
    // listener, so a connect to it is refused and doesn't hang.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Two ends of one loopback connection plus the listener that joins them, all on one poll loop. The
// driver is declared before the sockets because they take it in their initializers; members are
// destroyed in reverse order, so it also outlives them. The handlers capture `this`, so a Pair
// must not be copied or moved once connected.
struct Pair {
    PollDriver driver;
    CSocket listener{driver};
    CSocket server{driver};
    CSocket client{driver};
    std::vector<std::string> clientEvents;
    std::vector<std::string> serverEvents;

    // Runs the loop until both ends are connected and the client's first two events are in. A
    // failing ASSERT returns only from this method, so the calling test still goes on after it.
    void connect() {
        // Port 0 lets the system choose, which keeps parallel runs from colliding; the client asks
        // the listener for the number below.
        listener.Bind(0, "127.0.0.1");
        listener.Listen();
        ASSERT_EQ(listener.State(), sockListening);
        // The listener is closed before the request is accepted, so a Pair takes a single
        // connection. This relies on the id staying good after the listener is gone.
        listener.OnConnectionRequest = [this](int id) {
            listener.CloseSocket();
            server.Accept(id);
        };
        client.OnConnect = [this] { clientEvents.push_back("connect"); };
        client.OnSendComplete = [this] { clientEvents.push_back("sendcomplete"); };
        // The two numbers are the bytes sent and the bytes still queued: sending "hi" in one go
        // gives "progress 2 0".
        client.OnSendProgress = [this](long long s, long long r) {
            clientEvents.push_back("progress " + std::to_string(s) + " " + std::to_string(r));
        };
        client.OnClose = [this] { clientEvents.push_back("close"); };
        server.OnClose = [this] { serverEvents.push_back("close"); };
        server.OnDataArrival = [this](long long total) { serverEvents.push_back("data " + std::to_string(total)); };
        client.Connect("127.0.0.1", listener.LocalPort());
        // Connect only starts the work. Even on loopback the state can't be sockConnected before
        // the loop has run.
        EXPECT_EQ(client.State(), sockConnecting);
        ASSERT_TRUE(driver.runUntil([&] { return client.State() == sockConnected && server.State() == sockConnected; }));
        // A new connection reports "connect" and then "sendcomplete", though nothing was sent yet.
        // Waiting for both here keeps the second from turning up later, among the events of a test
        // that has cleared the list.
        ASSERT_TRUE(driver.runUntil([&] { return clientEvents.size() >= 2; }));
    }
};

}  // namespace

TEST(CSocket, ConnectAcceptSendAndHalfClose) {
    Pair p;
    p.connect();
    EXPECT_EQ(p.clientEvents, (std::vector<std::string>{"connect", "sendcomplete"}));
    EXPECT_EQ(p.listener.State(), sockClosed);
    EXPECT_EQ(p.server.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(p.server.RemotePort(), p.client.LocalPort());

    p.clientEvents.clear();
    p.client.SendData("hi");
    EXPECT_EQ(p.clientEvents, (std::vector<std::string>{"progress 2 0"}));  // during the call
    // The predicate waits for both ends, since the client's event and the server's may come in
    // different turns of the loop.
    ASSERT_TRUE(p.driver.runUntil([&] { return p.clientEvents.size() == 2 && !p.serverEvents.empty(); }));
    EXPECT_EQ(p.clientEvents.back(), "sendcomplete");
    EXPECT_EQ(p.serverEvents, (std::vector<std::string>{"data 2"}));
    EXPECT_EQ(p.server.BytesReceived(), 2);

    std::string got;
    // Peeking leaves the bytes in the buffer, so the read after it still starts at "h". Asking for
    // 5 when 2 are there gives the 2 and does not wait for more.
    p.server.PeekData(got, 1);
    EXPECT_EQ(got, "h");
    p.server.GetData(got, 5);
    EXPECT_EQ(got, "hi");
    EXPECT_EQ(p.server.BytesReceived(), 0);
    // With nothing buffered, GetData leaves the caller's string as it was and does not empty it.
    std::string untouched = "keep";
    p.server.GetData(untouched);
    EXPECT_EQ(untouched, "keep");

    // Half-close: the client stops sending, the server still answers, then closes.
    p.client.OnDataArrival = [&](long long) {};
    p.client.CloseSocket();
    // The closing side waits in sockClosing until the peer has closed too. The server gets there
    // without a CloseSocket call in this test: seeing the client's end is enough.
    EXPECT_EQ(p.client.State(), sockClosing);
    ASSERT_TRUE(p.driver.runUntil([&] { return !p.serverEvents.empty() && p.serverEvents.back() == "close"; }));
    EXPECT_EQ(p.server.State(), sockClosed);
    ASSERT_TRUE(p.driver.runUntil([&] { return p.client.State() == sockClosed; }));
    EXPECT_EQ(p.clientEvents.back(), "close");
}

// A socket connected, or on its way there, refuses Connect with 10056 each
// time and stays as it is.
TEST(CSocket, ConnectWhileConnectedOrConnectingRaises10056) {
    auto refused = [](CSocket& socket, long long port) {
        // The state is taken before the first try and compared after each one, so a refusal that
        // damaged the connection shows at once. The second try proves that the first left the
        // refusal in force.
        const int state = socket.State();
        for (int i = 0; i < 2; ++i) {
            try {
                socket.Connect("127.0.0.1", port);
                ADD_FAILURE() << "Connect was taken in state " << state;
            } catch (const RaisedError& e) {
                EXPECT_EQ(e.number(), 10056);
            }
            EXPECT_EQ(socket.State(), state);
        }
    };
    // A listener that never accepts: the connect stays under way until the loop runs.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The system completes handshakes for a listening socket by itself, without an accept call.
    // `coming` still counts as connecting, because it learns of the result only from the loop.
    ASSERT_EQ(::listen(listener, 5), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Pair p;
    CSocket coming{p.driver};
    coming.Connect("127.0.0.1", ntohs(a.sin_port));
    ASSERT_EQ(coming.State(), sockConnecting);
    refused(coming, ntohs(a.sin_port));

    // This runs the shared loop, in which `coming` may finish its own connect; its refusals
    // therefore had to be checked before.
    p.connect();
    refused(p.client, p.listener.LocalPort());
    // The refused calls must leave the connection usable and announce nothing: the 5 bytes of
    // "still" arrive, and no second "connect" is recorded.
    p.clientEvents.clear();
    p.client.SendData("still");
    ASSERT_TRUE(p.driver.runUntil([&] { return p.server.BytesReceived() == 5; }));
    EXPECT_EQ(std::count(p.clientEvents.begin(), p.clientEvents.end(), "connect"), 0);
    ::close(listener);
}

TEST(CSocket, DataSentJustBeforeThePeerClosesArrivesBeforeOnClose) {
    Pair p;
    p.connect();
    std::string seen;
    // The parts are added up, since a stream may deliver the text in more than one piece.
    p.client.OnDataArrival = [&](long long) {
        std::string part;
        p.client.GetData(part);
        seen += part;
    };
    // Data and end of stream can reach the client in the same turn of the loop. It has to hand
    // over the bytes before it moves to sockClosed, or they would be lost.
    p.server.SendData("last words");
    p.server.CloseSocket();
    ASSERT_TRUE(p.driver.runUntil([&] { return p.client.State() == sockClosed; }));
    EXPECT_EQ(seen, "last words");
    EXPECT_EQ(p.clientEvents.back(), "close");
}

namespace {

// A plain listening socket on loopback for the tests that play the peer.
struct RawListener {
    // Owned by this object and closed in the destructor, so a copy would close the same descriptor
    // twice.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    long long port = 0;
    RawListener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(fd); }
    // Blocks the only thread, so the loop can't run meanwhile. Call it only after a Connect to a
    // numeric address, which has already reached the system when it returns.
    int accept() { return ::accept(fd, nullptr, nullptr); }
};

// Closes `fd` with a reset, as the end of a killed process does with unread data.
void resetAndClose(int fd) {
    // Lingering switched on with a time of 0 makes close drop unsent data and send a reset in
    // place of the normal end of stream.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Everything a blocking peer reads until the other side closes (a read
// that waits 10 s for anything gives up).
std::string readToEnd(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The loop ends on 0 (the peer closed) and on -1 (time ran out, or an error) alike, and gives
    // what came until then. A peer that never closes thus costs 10 s but yields the same text.
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

// Connects `s` to a peer that never reads, queues more than the system
// takes, and has the peer reset the connection: `s` ends with data unsent.
void endWithDataUnsent(PollDriver& driver, CSocket& s) {
    RawListener stuck;
    bool connected = false;
    s.OnConnect = [&] { connected = true; };
    s.Connect("127.0.0.1", stuck.port);
    int peer = stuck.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(driver.runUntil([&] { return connected; }));
    // 48 MiB is 50331648 bytes, far beyond what the socket buffers take while the peer reads
    // nothing, so a large part stays queued in `s`.
    s.SendData(std::string(48 * 1024 * 1024, 'S'));
    resetAndClose(peer);
    // Either end state serves: what matters to the callers is that the connection is over with
    // data still queued.
    ASSERT_TRUE(driver.runUntil([&] { return s.State() == sockError || s.State() == sockClosed; }));
    // The handler refers to the local `connected`. Left in place, it would write to a dead
    // variable on the next connection of `s`.
    s.OnConnect = nullptr;
}

}  // namespace

// A connection that ends with data still unsent drops that data: the next
// connection of the same object, made or accepted, carries only what is
// sent on it.
TEST(CSocket, UnsentDataOfAnEndedConnectionNeverReachesTheNextOne) {
    PollDriver driver;
    CSocket s(driver);
    // The resets are part of the test, so their errors are ignored.
    s.OnError = [](int, const std::string&, const std::string&) {};

    // Connected again: the write-readiness that follows the connect finds nothing to send.
    endWithDataUnsent(driver, s);
    RawListener next;
    int sendCompletes = 0;
    // Set only now, so that the count starts with the new connection. Bytes left over from the old
    // one would fill the buffers of a peer that isn't reading yet; "sendcomplete" would then not
    // come, and the wait below would run out after 10 s.
    s.OnSendComplete = [&] { ++sendCompletes; };
    s.Connect("127.0.0.1", next.port);
    int peer = next.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(driver.runUntil([&] { return sendCompletes > 0; }, 10s)) << "data of the last connection went out";
    s.SendData("next");
    s.CloseSocket();
    // This read blocks the thread and the loop stands still, so "next" must already have left
    // during SendData or CloseSocket.
    EXPECT_EQ(readToEnd(peer), "next");
    ::close(peer);
    ASSERT_TRUE(driver.runUntil([&] { return s.State() == sockClosed; }));

    // Accepted: the same.
    endWithDataUnsent(driver, s);
    CSocket listener(driver);
    listener.Bind(0, "127.0.0.1");
    listener.Listen();
    // `s` accepts on the very object whose last connection just broke, so Accept has to start from
    // an empty send queue just as Connect does.
    listener.OnConnectionRequest = [&](int id) { s.Accept(id); };
    std::string arrived;
    s.OnDataArrival = [&](long long) {
        std::string part;
        s.GetData(part);
        arrived += part;
    };
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(listener.LocalPort()));
    // A blocking connect is fine here: the system finishes it from the listener's queue, and holds
    // "hello" as well, before the loop gets to accept.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::write(client, "hello", 5), 5);
    ASSERT_TRUE(driver.runUntil([&] { return arrived == "hello"; }));
    s.SendData("answer");
    s.CloseSocket();
    EXPECT_EQ(readToEnd(client), "answer");
    ::close(client);
}

TEST(CSocket, RefusedConnectionIs10061AndClosesTheSocket) {
    PollDriver driver;
    CSocket s(driver);
    int number = 0;
    // The start value differs from the expected empty source, so the check below can pass only if
    // the handler really assigned it.
    std::string description, source = "unset";
    s.OnError = [&](int n, const std::string& d, const std::string& src) {
        number = n;
        description = d;
        source = src;
    };
    s.Connect("127.0.0.1", closedPort());
    ASSERT_TRUE(driver.runUntil([&] { return number != 0; }));
    EXPECT_EQ(number, 10061);
    EXPECT_EQ(description, "Connection refused.");
    EXPECT_EQ(source, "");
    // The error state remains for the caller to see, while the descriptor is already given up.
    EXPECT_EQ(s.State(), sockError);
    EXPECT_EQ(s.SocketHandle(), -1);
}

TEST(CSocket, HostNameIsLookedUpThenConnected) {
    PollDriver driver;
    CSocket listener(driver), client(driver);
    listener.Bind(0, "127.0.0.1");
    listener.Listen();
    std::vector<int> states;
    client.Connect("localhost", listener.LocalPort());
    states.push_back(client.State());
    ASSERT_TRUE(driver.runUntil([&] {
        // The predicate also records each change of state it sees. It stops on sockError too, so a
        // failed lookup ends the wait early and shows in the checks below.
        if (states.back() != client.State()) states.push_back(client.State());
        return client.State() == sockConnected || client.State() == sockError;
    }));
    EXPECT_EQ(states.front(), sockResolvingHost);
    EXPECT_EQ(client.State(), sockConnected);
    EXPECT_EQ(client.RemoteHostIP(), "127.0.0.1");
}

TEST(CSocket, RefusalsRaiseTheirNumbers) {
    PollDriver driver;
    CSocket s(driver);
    try {
        s.SendData("x");
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 40006);
        EXPECT_EQ(e.source(), "CSocket.SendData");
    }
    try {
        // Neither a host nor a port was set before.
        s.Connect();
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 10049);
        EXPECT_EQ(e.description(), "Cannot assign requested address.");
        EXPECT_EQ(e.source(), "CSocket.CSocket.Connect");
    }
    try {
        // 70000 is above 65535, the largest port. It has to be refused, not cut to 16 bits, which
        // would quietly give 4464.
        s.Connect("127.0.0.1", 70000);
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(CSocket, UdpDatagramsCarryTheSender) {
    PollDriver driver;
    CSocket a(driver), b(driver);
    a.Protocol(protoUdp);
    b.Protocol(protoUdp);
    b.Bind(0, "127.0.0.1");
    std::string got;
    b.OnDataArrival = [&](long long) { b.GetData(got); };
    // There is no Connect for datagrams here: the remote host and port set on the sender are
    // enough for SendData. The receiver is given no remote side; it takes the address from the
    // datagram that arrived.
    a.RemoteHost("127.0.0.1");
    a.RemotePort(b.LocalPort());
    a.SendData("ping");
    ASSERT_TRUE(driver.runUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "ping");
    EXPECT_EQ(b.RemoteHostIP(), "127.0.0.1");
}

TEST(SocketSupport, ErrorTextsAndServiceCount) {
    EXPECT_EQ(WinsockErrorText(10061), "Connection refused.");
    EXPECT_EQ(WinsockErrorText(11004), "Valid name, no data record of requested type.");
    // Numbers without a text of their own, gaps between known ones included, share one fallback.
    for (int n : {0, -1, 10059, 10062, 10063, 10066}) EXPECT_EQ(WinsockErrorText(n), "Unknown error.");
    EXPECT_EQ(WinsockFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(WinsockFromErrno(EAGAIN), 10035);
    PollDriver driver;
    // The count covers the whole process, so it is compared with its value at the start and not
    // with 0.
    int before = WinsockServiceUsers();
    {
        CSocket a(driver), b(driver);
        EXPECT_EQ(WinsockServiceUsers(), before + 2);
    }
    EXPECT_EQ(WinsockServiceUsers(), before);
}

TEST(CTimeout, RepeatsEveryPeriodUntilStoppedAndResetRestartsTheCountdown) {
    // Time moves only through advance(), and runOnce(0ms) does not wait, so the periods below take
    // no real time.
    qm::ev::ManualClock clock;
    PollDriver driver(clock);
    CTimeout t(driver);
    int ticks = 0;
    t.TimeOut = [&] { ++ticks; };
    t.Reset();  // before any start: nothing
    t.StartTimer();  // value 0: nothing
    clock.advance(10s);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 0);

    t.TimeOutValue(5);
    t.StartTimer();
    for (int i = 0; i < 3; ++i) {
        clock.advance(5s);
        driver.runOnce(0ms);
    }
    EXPECT_EQ(ticks, 3);
    clock.advance(4s);
    // Counted from StartTimer, the last tick was at 15 s and this reset falls at 19 s, which moves
    // the next tick from 20 s to 24 s: nothing at 23 s, one at 24 s.
    t.Reset();
    clock.advance(4s);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 3);
    clock.advance(1s);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 4);
    t.StopTimer();
    // Stopping a stopped timer does nothing. The 20 s that follow would otherwise hold four
    // periods.
    t.StopTimer();
    clock.advance(20s);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 4);
    t.Reset();  // after a stop: runs again
    clock.advance(5s);
    driver.runOnce(0ms);
    EXPECT_EQ(ticks, 5);

    CTimeout big(driver);
    // In milliseconds this is 2147484000, which is 353 more than a signed 32-bit number holds. The
    // value itself is accepted; the refusal comes from StartTimer.
    big.TimeOutValue(2147484);
    EXPECT_THROW(big.StartTimer(), RaisedError);
}
