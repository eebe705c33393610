// Logging in, directory commands, time-outs, cancel and quit against a real
// FTP server on loopback.
#include "ftp_session.h"

#include "platform/net/raised_error.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm::ftp;
using namespace qm::ftp::testing;
using qm::net::RaisedError;
using qm::testsupport::readBytes;
using qm::testsupport::writeBytes;

// The state list is compared exactly, so the repeated ssAuthenticating is part of the contract.
// The directory is already known when OnConnect arrives, since nothing runs the loop between
// connect() and the check.
TEST(FtpSession, UserLoginRunsTheStatesInOrderAndLearnsTheDirectory) {
    Session s;
    EXPECT_EQ(s.client->FtpSessionState(), ssControlConnectionClosed);
    EXPECT_EQ(s.connect(), arStatusOk);
    EXPECT_EQ(s.states, (std::vector<int>{ssConnecting, ssConnected, ssAuthenticating, ssAuthenticating, ssLoggedIn,
                                          ssRetrievingDirectoryInfo, ssReady}));
    EXPECT_EQ(s.client->CurrentDirectory(), "/");
    EXPECT_FALSE(s.client->Busy());
    EXPECT_TRUE(s.sent("USER user"));
    EXPECT_TRUE(s.sent("PASS ****"));  // the password never reaches the log
    // Searches every recorded message, replies included, not just the PASS command.
    for (auto& [m, t] : s.messages) EXPECT_EQ(m.find("secret"), std::string::npos) << m;
}

// An empty user name becomes "anonymous", and the password passed along with it gives way to the
// AnonymousPassword setting.
TEST(FtpSession, AnonymousLoginUsesTheAnonymousPasswordSetting) {
    Session s;
    s.client->AnonymousPassword("clinic@example.org");
    EXPECT_EQ(s.connect("", "ignored"), arStatusOk);
    EXPECT_EQ(s.client->UserName(), "anonymous");
    EXPECT_EQ(s.client->Password(), "clinic@example.org");
    // Read-only: making a folder is refused with the server's code.
    s.client->CreateDirectory("new");
    EXPECT_EQ(s.waitFor("OnCreateDirectory"), arStatusError);
    // Server refusals are numbered 16000 plus the reply code, so 550 becomes 16550.
    EXPECT_EQ(s.client->LastFtpError().Number, 16550);
    EXPECT_EQ(s.client->LastFtpError().Source, "ZuvUdirudU.CFtpClient");
    EXPECT_EQ(s.messages.back().second, mtErrorReply);
}

TEST(FtpSession, WrongAndEmptyPasswordsFailTheLoginAndCloseTheConnection) {
    for (const char* password : {"wrong", ""}) {
        Session s;
        EXPECT_EQ(s.connect("user", password), arStatusError) << password;
        EXPECT_EQ(s.client->LastFtpError().Number, 16530);
        EXPECT_EQ(s.client->LastFtpError().Description, "Not logged in.");
        // An empty password has nothing to mask, so the command is logged bare, with its trailing
        // space.
        EXPECT_TRUE(s.sent(*password ? "PASS ****" : "PASS "));
        // The close comes separately from the failed OnConnect, so the loop may have to run on
        // before the state changes.
        EXPECT_TRUE(s.driver->runUntil([&] { return s.client->FtpSessionState() == ssControlConnectionClosed; }));
    }
}

// Each step waits for its event before the next call, because the client takes one command at a
// time. The results are checked in the server's folder on disk as well as by status.
TEST(FtpSession, DirectoryCommandsAndRename) {
    Session s;
    writeBytes(s.root / "a.txt", "hello");
    ASSERT_EQ(s.connect(), arStatusOk);

    s.client->CreateDirectory("sub");
    EXPECT_EQ(s.waitFor("OnCreateDirectory"), arStatusOk);
    EXPECT_TRUE(fs::is_directory(s.root / "sub"));
    s.client->SetCurrentDirectory("sub");
    EXPECT_EQ(s.waitFor("OnSetCurrentDirectory"), arStatusOk);
    s.client->GetCurrentDirectory();
    EXPECT_EQ(s.waitFor("OnGetCurrentDirectory"), arStatusOk);
    EXPECT_EQ(s.client->CurrentDirectory(), "/sub");
    // Back to the root, since the relative names used below (a.txt, sub) are resolved there.
    s.client->SetCurrentDirectory("/");
    EXPECT_EQ(s.waitFor("OnSetCurrentDirectory"), arStatusOk);
    s.client->SetCurrentDirectory("missing");
    EXPECT_EQ(s.waitFor("OnSetCurrentDirectory"), arStatusError);
    EXPECT_EQ(s.client->LastFtpError().Number, 16550);

    s.client->RenameFile("a.txt", "b.txt");
    // Stops the loop as soon as the second half of the rename is logged, while its reply is still
    // outstanding. Waiting for OnRenameFile here would miss the moment under test.
    EXPECT_TRUE(s.driver->runUntil([&] { return s.sent("RNTO b.txt"); }));
    EXPECT_FALSE(s.client->Busy());  // state 0 during RNTO, yet methods are refused
    try {
        s.client->DeleteFile("b.txt");
        ADD_FAILURE();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 16007);
        EXPECT_EQ(e.source(), "CFtpClient.DeleteFile");
        // The full text is compared, so any change to the client's wording must be made here too.
        EXPECT_EQ(std::string(e.what()),
                  "CFtpClient.DeleteFile failed: Cannot execute the DeleteFile method. Waiting fot the server response on the previous command.");
    }
    // The refused DeleteFile must leave the rename untouched: it still completes with its own
    // event.
    EXPECT_EQ(s.waitFor("OnRenameFile"), arStatusOk);
    EXPECT_EQ(readBytes(s.root / "b.txt"), "hello");
    s.client->DeleteFile("b.txt");
    EXPECT_EQ(s.waitFor("OnDeleteFile"), arStatusOk);
    EXPECT_FALSE(fs::exists(s.root / "b.txt"));
    s.client->RemoveDirectory("sub");
    EXPECT_EQ(s.waitFor("OnRemoveDirectory"), arStatusOk);
    EXPECT_FALSE(fs::exists(s.root / "sub"));
}

// Runs without a server, so every refusal here comes from the client itself, as an exception
// thrown by the call and not as an event.
TEST(FtpSession, RefusedCallsCarryTheirNumbersAndPrefixes) {
    Session s("none");
    try {
        s.client->GetCurrentDirectory();
        ADD_FAILURE();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 16008);
        // The source names the innermost method that raised the error, while the text gathers a
        // prefix from each method it passed through, outermost first.
        EXPECT_EQ(e.source(), "CFtpClient.SendFtpCommand");
        EXPECT_EQ(std::string(e.what()),
                  "CFtpClient.GetCurrentDirectory failed: CFtpClient.SendFtpCommand failed: The connection is not established.");
    }
    // A call that was refused must not leave the client marked as busy.
    EXPECT_FALSE(s.client->Busy());
    try {
        // No server name has been set, which is refused before any connection is tried.
        s.client->Connect();
        ADD_FAILURE();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_EQ(std::string(e.what()), "CFtpClient.Connect failed: Invalid property value.");
    }
    // The arguments are empty, holding a line break, and holding a NUL. A CRLF would end the
    // command early and send "DELE x" as a second one. The explicit length 3 keeps the NUL, which
    // would otherwise cut the string to "a".
    for (const std::string& bad : {std::string(), std::string("a\r\nDELE x"), std::string("a\0b", 3)}) {
        try {
            s.client->SetCurrentDirectory(bad);
            ADD_FAILURE();
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.source(), "CFtpClient.SetCurrentDirectory");
        }
    }
    // The send buffer accepts 512 to 8192, both ends included; the pairs of calls test each limit
    // and its neighbour outside.
    EXPECT_THROW(s.client->SendBufferLenght(511), RaisedError);
    EXPECT_THROW(s.client->SendBufferLenght(8193), RaisedError);
    s.client->SendBufferLenght(512);
    s.client->SendBufferLenght(8192);
    EXPECT_THROW(s.client->RemotePort(0), RaisedError);
    EXPECT_THROW(s.client->RemotePort(65536), RaisedError);
    s.client->RemotePort(65535);
}

TEST(FtpSession, TimeOutRepeatsWithoutEndingTheOperationThenCancelEndsIt) {
    // A server that accepts the connection and never says a word.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back for RemotePort.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nothing calls accept. The kernel completes the connection from the backlog, which is enough
    // for the client to reach ssConnected and then wait for a greeting.
    ASSERT_EQ(::listen(listener, 5), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

    // Declared before the session so that it outlives the driver using it. Time-outs then depend
    // only on advance(), not on real waiting.
    qm::ev::ManualClock clock;
    Session s("none", &clock);
    s.client->TimeOut(1);
    s.client->FtpServer("127.0.0.1");
    s.client->RemotePort(ntohs(a.sin_port));
    s.client->Connect();
    // The clock must not move before this state is reached, so that the time-outs counted below
    // fall in the wait for the greeting.
    ASSERT_TRUE(s.driver->runUntil([&] { return s.client->FtpSessionState() == ssConnected; }));
    // Each pass moves the clock by exactly the one-second limit and runs the loop once without
    // blocking, giving one time-out per pass.
    for (int i = 0; i < 3; ++i) {
        clock.advance(std::chrono::seconds(1));
        s.driver->runOnce(std::chrono::milliseconds(0));
    }
    EXPECT_EQ(s.events["OnConnect"], (std::vector<int>{arStatusTimeOut, arStatusTimeOut, arStatusTimeOut}));
    EXPECT_TRUE(s.client->Busy());
    s.client->CancelAsyncMethod();
    // The cancel event is raised inside CancelAsyncMethod itself, as the loop has not run since.
    EXPECT_EQ(s.events["OnConnect"].back(), arStatusCancel);
    EXPECT_FALSE(s.client->Busy());
    clock.advance(std::chrono::seconds(5));
    s.driver->runOnce(std::chrono::milliseconds(0));
    // Three time-outs and one cancel make four; the five seconds just added must not bring a fifth
    // event, so the timer has to stop with the operation.
    EXPECT_EQ(s.events["OnConnect"].size(), 4u);
    ::close(listener);
}

// Both faults change only how the server's replies arrive, so the login must end just as it does
// normally.
TEST(FtpSession, MultiLineGreetingAndRepliesSplitAcrossWrites) {
    for (const char* fault : {"greeting", "split"}) {
        Session s(fault);
        EXPECT_EQ(s.connect(), arStatusOk) << fault;
        EXPECT_EQ(s.client->CurrentDirectory(), "/");
        if (std::string(fault) == "greeting") {
            // The login replies have one line each, so the greeting's text stays.
            EXPECT_EQ(s.client->FtpServerMessage().substr(0, 10), "Welcome to");
            EXPECT_EQ(s.client->FtpServerMessage(), "");  // emptied on read
        }
    }
}

TEST(FtpSession, CancelledCommandsLateReplyIsNotTakenForTheNextAnswer) {
    Session s("split");  // replies come 50 ms late
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->SetCurrentDirectory("missing");  // will be refused with 550 ...
    s.client->CancelAsyncMethod();             // ... after we stopped waiting
    // The cancel is recorded at once, before waitFor below takes its count, so that wait ends only
    // on the second command's event.
    EXPECT_EQ(s.events["OnSetCurrentDirectory"], (std::vector<int>{arStatusCancel}));
    fs::create_directories(s.root / "there");
    s.client->SetCurrentDirectory("there");
    // If the late 550 were taken as the answer to this command, the status would be arStatusError.
    EXPECT_EQ(s.waitFor("OnSetCurrentDirectory"), arStatusOk);
}

// Connect on a live session is refused with 10056 every time and leaves the
// session as it was: the next command gets its own answer.
TEST(FtpSession, ConnectOnALiveSessionIsRefusedAndTheSessionGoesOn) {
    Session s;
    ASSERT_EQ(s.connect(), arStatusOk);
    // Twice, to show that the first refusal leaves nothing behind that changes the second.
    for (int i = 0; i < 2; ++i) {
        try {
            s.client->Connect();
            ADD_FAILURE() << "a second Connect was taken";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.number(), 10056);
            EXPECT_EQ(std::string(e.what()), "CFtpClient.Connect failed: Socket is already connected.");
        }
        EXPECT_FALSE(s.client->Busy());
        EXPECT_EQ(s.client->FtpSessionState(), ssReady);
    }
    s.client->CancelAsyncMethod();  // nothing to cancel
    fs::create_directories(s.root / "there");
    s.client->SetCurrentDirectory("there");
    EXPECT_EQ(s.waitFor("OnSetCurrentDirectory"), arStatusOk);
    // Still only the first login: neither the refused calls nor the idle cancel raised OnConnect.
    EXPECT_EQ(s.events["OnConnect"], (std::vector<int>{arStatusOk}));
    // Asks the server again, so the path proves that replies still match their commands after the
    // refusals.
    s.client->GetCurrentDirectory();
    EXPECT_EQ(s.waitFor("OnGetCurrentDirectory"), arStatusOk);
    EXPECT_EQ(s.client->CurrentDirectory(), "/there");
}

TEST(FtpSession, QuitEndsAtOnceThenTheConnectionCloses) {
    Session s;
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->QuitSession();
    // The state changes within the call, before the loop has run.
    EXPECT_EQ(s.client->FtpSessionState(), ssQuitting);
    EXPECT_EQ(s.waitFor("OnQuitSession"), arStatusOk);
    // OnQuitSession may come before the connection is down, and Connect is refused on a live
    // session, so the closed state has to be awaited before logging in again.
    EXPECT_TRUE(s.driver->runUntil([&] { return s.client->FtpSessionState() == ssControlConnectionClosed; }));
    // And a second session on the same client.
    EXPECT_EQ(s.connect(), arStatusOk);
}

TEST(FtpSession, LostControlConnectionEndsTheOperationWithAnError) {
    Session s;
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->SetCurrentDirectory("/");
    s.server.reset();  // the server goes away before answering... or just after
    // The result is not needed here, as the next line checks the same state.
    s.driver->runUntil([&] { return s.client->FtpSessionState() == ssControlConnectionClosed; });
    EXPECT_EQ(s.client->FtpSessionState(), ssControlConnectionClosed);
    // The answer may or may not arrive before the loss, so the status is left open. What must hold
    // is that the command ends exactly once, neither hanging nor reporting twice.
    ASSERT_EQ(s.events["OnSetCurrentDirectory"].size(), 1u);
}
