/*
 * Drives an FTP session over a control socket and a data socket as an event-driven state machine:
 * a method sends its first command and returns, and the outcome comes later as a status event.
 * pending_ holds the code of the operation under way and lastCommand_ the verb whose reply is
 * awaited; from these two the reply handlers choose the next command. A transfer succeeds only
 * after both the server's final reply and the close of the data connection, in either order.
 * Connect has to come first, and the other operations run one at a time. Failures before a method
 * returns are thrown; later ones go into lastError_ and the operation's event.
 */
#include "ftp/ftp_client.h"

#include "ftp/listing_parser.h"
#include "ftp/pasv_reply.h"
#include "ftp/reply_parser.h"
#include "platform/fs/fs.h"
#include "platform/net/raised_error.h"
#include "platform/net/socket_support.h"
#include "platform/net/winsock_errors.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace qm::ftp {

using net::RaisedError;

namespace {

const char* kIdleText = "Waiting fot the server response on the previous command.";

// Number and source stay those of the first failure and only the description grows, so nested
// calls read as a trail: deleting without a connection gives "CFtpClient.DeleteFile failed:
// CFtpClient.SendFtpCommand failed: The connection is not established."
RaisedError prefixed(const RaisedError& e, const std::string& procedure) {
    return RaisedError(e.number(), "CFtpClient." + procedure + " failed: " + e.description(), e.source());
}

// Gives handlers one error type to report: a RaisedError keeps its own number, while another
// exception, such as a failed allocation, becomes number 51 with its what() text.
RaisedError asRaised(const std::exception& e, const std::string& source) {
    if (auto* r = dynamic_cast<const RaisedError*>(&e)) return *r;
    return RaisedError(51, e.what(), source);  // "Internal error"
}

// Arguments go into one command line: a line break or NUL in them would
// smuggle a second command to the server.
bool safeArgument(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

RaisedError invalidArgument(const std::string& method) {
    return RaisedError(5, "Invalid procedure call or argument", "CFtpClient." + method);
}

// A code without an entry gives an empty description. The error number still tells it apart, since
// callers add the reply code to 16000.
const char* replyText(int code) {
    switch (code) {
        case 120: return "Service ready in nnn minutes.";
        case 332: return "Need account for login.";
        case 350: return "Requested file action pending further information.";
        case 421: return "Service not available, closing control connection.";
        case 425: return "Can 't open data connection.";
        case 426: return "Connection closed; transfer aborted.";
        case 450: return "Requested file action not taken.";
        case 451: return "Requested action aborted: local error in processing.";
        case 452: return "Requested action not taken.";
        case 500: return "Syntax error, command unrecognized.";
        case 501: return "Syntax error in parameters or arguments.";
        case 502: return "Command not implemented.";
        case 503: return "Bad sequence of commands.";
        case 504: return "Command not implemented for that parameter.";
        case 530: return "Not logged in.";
        case 532: return "Need account for storing files.";
        case 550: return "Requested action not taken.";
        case 551: return "Requested action aborted: page type unknown.";
        case 552: return "Requested file action aborted.";
        case 553: return "Requested action not taken.";
        default: return "";
    }
}

// Turns errno into the numbered file errors of this client. A full disk or an I/O error has no
// case of its own and ends as 75.
RaisedError fileError(int err, const std::string& source) {
    if (err == ENOENT) return RaisedError(53, "File not found", source);
    if (err == EACCES || err == EPERM) return RaisedError(70, "Permission denied", source);
    return RaisedError(75, "Path/File access error", source);
}

}  // namespace

// The handlers capture this, so the client must stay at one address for as long as the sockets and
// the timer can call back.
CFtpClient::CFtpClient(ev::Driver& driver) : driver_(driver), control_(driver), data_(driver), timeOut_(driver) {
    timeOut_.TimeOutValue(60);
    timeOut_.TimeOut = [this] { TimedOut(); };
    control_.OnConnect = [this] { ControlConnected(); };
    control_.OnClose = [this] { ControlClosed(); };
    control_.OnError = [this](int n, const std::string& d, const std::string& s) { ControlError(n, d, s); };
    control_.OnDataArrival = [this](long long total) { ControlDataArrival(total); };
    data_.OnConnect = [this] { DataConnected(); };
    data_.OnConnectionRequest = [this](int id) { DataConnectionRequest(id); };
    data_.OnDataArrival = [this](long long total) { DataArrival(total); };
    data_.OnSendComplete = [this] { DataSendComplete(); };
    data_.OnClose = [this] { DataClosed(); };
    data_.OnError = [this](int n, const std::string& d, const std::string& s) { DataError(n, d, s); };
}

CFtpClient::~CFtpClient() {
    // The timer is stopped and the close handlers are removed first, so a close reported while the
    // members are torn down cannot run ControlClosed or DataClosed on a half-destroyed client.
    timeOut_.StopTimer();
    control_.OnClose = nullptr;
    data_.OnClose = nullptr;
    if (fileHandle_ >= 0) ::close(fileHandle_);
}

// ---- properties ----

std::string CFtpClient::FtpServerMessage() {
    // Reading empties the stored text: a second call returns nothing until another reply with
    // continuation lines has come.
    std::string m;
    m.swap(serverMessage_);
    return m;
}

void CFtpClient::SendBufferLenght(long v) {
    // Both limits are allowed values. UploadData reads the length anew for each chunk, so a change
    // during an upload applies from the next chunk on.
    if (v < 512 || v > 8192) throw RaisedError(380, "Invalid property value.", "CFtpClient.SendBufferLenght");
    sendBufferLength_ = static_cast<int>(v);
}

void CFtpClient::RemotePort(long v) {
    // Used when Connect opens the control connection; a change while connected has no effect on
    // that connection.
    if (v < 1 || v > 65535) throw RaisedError(380, "Invalid property value.", "CFtpClient.RemotePort");
    remotePort_ = v;
}

// ---- session plumbing ----

void CFtpClient::SetState(int state) {
    // The new value is stored before the handler runs, so a handler that asks for the state sees
    // the one it is told. The handler is called even if the state did not change.
    state_ = state;
    if (OnStateChange) OnStateChange(state);
}

void CFtpClient::StartAsyncMethod(int code) {
    // Clears the error of the operation before, so lastError_ speaks of the current one only.
    // pending_ must be set before the first command goes out, because SendFtpCommand derives the
    // state of TYPE, PASV, PORT and REST from it.
    lastError_ = CFtpError();
    pending_ = code;
    timedOut_ = false;
    timeOut_.StartTimer();
}

void CFtpClient::EndAsyncMethod() {
    // Zeroes pending_, so a caller that still has to raise the operation's event must copy the
    // code first, as RaiseFtpError does. Ending before the event also lets the event's handler
    // start the next operation without CheckIdle refusing it.
    timeOut_.StopTimer();
    pending_ = 0;
    SetState(ssReady);
}

void CFtpClient::RaiseEvent(int code, int status) {
    // These numbers are the operation codes kept in pending_, and they must agree with the cases
    // of ActOnReply. Code 0, no operation, reaches the default and raises nothing.
    const StatusEvent* e = nullptr;
    switch (code) {
        case 1: e = &OnConnect; break;
        case 2: e = &OnGetCurrentDirectory; break;
        case 3: e = &OnSetCurrentDirectory; break;
        case 4: e = &OnCreateDirectory; break;
        case 5: e = &OnRemoveDirectory; break;
        case 6: e = &OnRenameFile; break;
        case 7: e = &OnDeleteFile; break;
        case 8: e = &OnDownloadFile; break;
        case 9: e = &OnUploadFile; break;
        case 10: e = &OnEnumFiles; break;
        case 11: e = &OnQuitSession; break;
        default: return;
    }
    if (*e) (*e)(status);
}

void CFtpClient::RaiseErrorEvent(int code) { RaiseEvent(code, arStatusError); }

void CFtpClient::RaiseFtpError(int replyCode) {
    // The code is saved before EndAsyncMethod clears it, and the error is filled in before the
    // event, so the handler can read it. A 550 on DELE becomes number 16550, and OnDeleteFile gets
    // arStatusError.
    int code = pending_;
    EndAsyncMethod();
    lastError_.Number = 16000 + replyCode;
    lastError_.Description = replyText(replyCode);
    lastError_.Source = "ZuvUdirudU.CFtpClient";
    RaiseErrorEvent(code);
}

void CFtpClient::SendFtpCommand(const std::string& verb, const std::string& argument) {
    try {
        // Without an established control connection nothing is changed: buffer, state, last verb
        // and reply count stay as they were.
        if (control_.State() != net::sockConnected)
            throw RaisedError(16008, "The connection is not established.", "CFtpClient.SendFtpCommand");
        // From here on the buffer gathers the answer to the new command only.
        responseBuffer_.clear();
        int next = ssReady;
        if (verb == "USER" || verb == "PASS") next = ssAuthenticating;
        else if (verb == "CWD") next = ssChangingDirectory;
        else if (verb == "LIST" || verb == "PWD") next = ssRetrievingDirectoryInfo;
        else if (verb == "MKD") next = ssCreatingDirectory;
        else if (verb == "DELE") next = ssDeletingFile;
        else if (verb == "RETR") next = ssDownloading;
        else if (verb == "RMD") next = ssRemovingDirectory;
        else if (verb == "RNFR") next = ssRenamingFile;
        else if (verb == "STOR") next = ssUploading;
        else if (verb == "QUIT") next = ssQuitting;
        else if (verb == "TYPE" || verb == "PASV" || verb == "PORT" || verb == "REST")
            next = pending_ == 8 ? ssDownloading : pending_ == 9 ? ssUploading : pending_ == 10 ? ssRetrievingDirectoryInfo : ssReady;
        SetState(next);
        std::string line = verb;
        // An empty argument sends the bare verb without a trailing space, as PWD, PASV and QUIT
        // need.
        if (!argument.empty()) line += " " + argument;
        line += "\r\n";
        // The verb and the count are noted before the line is sent, so a reply can be matched to
        // this command however soon it comes. OnReply takes one off the count for each final
        // reply.
        lastCommand_ = verb;
        ++owedReplies_;
        control_.SendData(line);
        if (SessionProtocolMessage)
            SessionProtocolMessage(verb + " " + (verb == "PASS" && !argument.empty() ? std::string("****") : argument), mtCommand);
    } catch (const RaisedError& e) {
        throw prefixed(e, "SendFtpCommand");
    }
}

void CFtpClient::CheckIdle(const char* method) {
    // One operation at a time: pending_ and lastCommand_ have room for a single one, and a second
    // would take over the replies of the first. An operation that has timed out still counts as
    // pending until it is cancelled or answered.
    if (pending_ != 0)
        throw RaisedError(16007, std::string("Cannot execute the ") + method + " method. " + kIdleText,
                          std::string("CFtpClient.") + method);
}

void CFtpClient::BeginOperation(const char* method, int code, const std::string& verb, const std::string& argument) {
    // The operation is registered before the command goes out. If sending fails the registration
    // is undone, and the caller gets the exception in place of an event.
    StartAsyncMethod(code);
    try {
        SendFtpCommand(verb, argument);
    } catch (...) {
        // A state handler called on the way may already have ended this operation, so it is ended
        // here only if it is still the pending one.
        if (pending_ == code) EndAsyncMethod();
        throw;
    }
}

// ---- methods ----

void CFtpClient::Connect() {
    try {
        if (server_.empty()) throw RaisedError(380, "Invalid property value.", "CFtpClient.Connect");
        // These three values end up as arguments of USER and PASS, so they are checked before a
        // connection is opened.
        if (!safeArgument(userName_) || !safeArgument(password_) || !safeArgument(anonymousPassword_))
            throw invalidArgument("Connect");
        // The fallback is stored in the members because the login goes on later, in ActOnReply,
        // which takes the name and password from there.
        if (userName_.empty()) {
            userName_ = "anonymous";
            password_ = anonymousPassword_;
        }
        // A live or coming control connection is never connected again;
        // nothing of the session changes.
        const int socketState = control_.State();
        if (socketState == net::sockConnecting || socketState == net::sockConnected ||
            socketState == net::sockResolvingHost || socketState == net::sockHostResolved)
            throw RaisedError(net::wsaIsConn, net::WinsockErrorText(net::wsaIsConn), "CFtpClient.Connect");
        SetState(ssConnecting);
        // An empty last command is how ActOnReply knows that the next reply is the greeting and
        // not the answer to USER.
        lastCommand_.clear();
        responseBuffer_.clear();
        owedReplies_ = 1;  // the greeting
        StartAsyncMethod(1);
        try {
            // A connection still closing (after QUIT) or failed is dropped
            // at once; a live one stays, and connecting again is refused.
            if (control_.State() != net::sockClosed && control_.State() != net::sockConnected) control_.CloseSocket();
            control_.Connect(server_, remotePort_);
        } catch (...) {
            // A failure to start connecting takes the operation back and is thrown; OnConnect is
            // not raised for it.
            if (pending_ == 1) EndAsyncMethod();
            throw;
        }
    } catch (const RaisedError& e) {
        throw prefixed(e, "Connect");
    }
}

// Shared body of the operations that are one command with one path. An operation under way is
// reported before a bad argument, and #Name puts the method's own name into the error texts.
#define QM_FTP_SIMPLE_METHOD(Name, code, verb)                       \
    void CFtpClient::Name(const std::string& path) {                 \
        try {                                                        \
            CheckIdle(#Name);                                        \
            if (path.empty() || !safeArgument(path)) throw invalidArgument(#Name); \
            BeginOperation(#Name, code, verb, path);                 \
        } catch (const RaisedError& e) {                             \
            throw prefixed(e, #Name);                                \
        }                                                            \
    }

// The number ties the method to its event in RaiseEvent and to its success reply in ActOnReply:
// 257 for MKD, 250 for CWD, RMD and DELE.
QM_FTP_SIMPLE_METHOD(SetCurrentDirectory, 3, "CWD")
QM_FTP_SIMPLE_METHOD(CreateDirectory, 4, "MKD")
QM_FTP_SIMPLE_METHOD(RemoveDirectory, 5, "RMD")
QM_FTP_SIMPLE_METHOD(DeleteFile, 7, "DELE")
#undef QM_FTP_SIMPLE_METHOD

void CFtpClient::GetCurrentDirectory() {
    try {
        // The path is not returned here: the 257 reply is parsed by GetDirFromResponse into
        // currentDirectory_, and then OnGetCurrentDirectory is raised.
        CheckIdle("GetCurrentDirectory");
        BeginOperation("GetCurrentDirectory", 2, "PWD", "");
    } catch (const RaisedError& e) {
        throw prefixed(e, "GetCurrentDirectory");
    }
}

void CFtpClient::RenameFile(const std::string& oldName, const std::string& newName) {
    try {
        // Renaming takes two commands. RNFR names the old file, and only after its 350 does
        // ActOnReply send RNTO, so the new name has to be kept until then.
        CheckIdle("RenameFile");
        if (oldName.empty() || newName.empty() || !safeArgument(oldName) || !safeArgument(newName))
            throw invalidArgument("RenameFile");
        newFileName_ = newName;
        BeginOperation("RenameFile", 6, "RNFR", oldName);
    } catch (const RaisedError& e) {
        throw prefixed(e, "RenameFile");
    }
}

void CFtpClient::DownloadFile(const std::string& remotePath, const std::string& localPath, bool overWrite) {
    try {
        CheckIdle("DownloadFile");
        // Only the remote path is checked for line breaks, since the local one is not sent to the
        // server.
        if (remotePath.empty() || localPath.empty() || !safeArgument(remotePath)) throw invalidArgument("DownloadFile");
        remoteFile_ = remotePath;
        localFile_ = localPath;
        // Decides about a local file that already exists: true replaces it, false goes on after
        // its last byte (see OpenLocalFile).
        overWrite_ = overWrite;
        bytesReceived_ = 0;
        // The flags of an earlier transfer must be cleared before the first command. A dataClosed_
        // left true would let the final reply finish this download while its data are still
        // coming.
        dataClosed_ = transferReplied_ = dataConnected_ = false;
        // The chain goes on from the replies: TYPE, then PASV or PORT, then REST if a partial file
        // is continued, then RETR.
        BeginOperation("DownloadFile", 8, "TYPE", transferMode_ == 0 ? "A" : "I");
    } catch (const RaisedError& e) {
        throw prefixed(e, "DownloadFile");
    }
}

void CFtpClient::UploadFile(const std::string& localPath, const std::string& remotePath, long long start) {
    try {
        CheckIdle("UploadFile");
        if (localPath.empty() || remotePath.empty() || !safeArgument(remotePath)) throw invalidArgument("UploadFile");
        localFile_ = localPath;
        remoteFile_ = remotePath;
        // Offset in the local file of the first byte to send, which the server is told with REST.
        // Zero sends the whole file and no REST.
        startPosition_ = start;
        chunkInFlight_ = uploadStarted_ = uploadSent_ = false;
        // As for a download, the end of this transfer must be judged by its own reply and its own
        // data connection.
        dataClosed_ = transferReplied_ = dataConnected_ = false;
        BeginOperation("UploadFile", 9, "TYPE", transferMode_ == 0 ? "A" : "I");
    } catch (const RaisedError& e) {
        throw prefixed(e, "UploadFile");
    }
}

void CFtpClient::EnumFiles() {
    try {
        CheckIdle("EnumFiles");
        listing_.clear();
        dataClosed_ = transferReplied_ = dataConnected_ = false;
        // Listings are text, so type A is requested whatever transferMode_ says. LIST later goes
        // without an argument and so lists the server's current directory.
        BeginOperation("EnumFiles", 10, "TYPE", "A");
    } catch (const RaisedError& e) {
        throw prefixed(e, "EnumFiles");
    }
}

void CFtpClient::QuitSession() {
    try {
        CheckIdle("QuitSession");
        // Ends well on reply 221, and also when the server closes the connection before such a
        // reply has been handled (see ControlClosed).
        BeginOperation("QuitSession", 11, "QUIT", "");
    } catch (const RaisedError& e) {
        throw prefixed(e, "QuitSession");
    }
}

void CFtpClient::CancelAsyncMethod() {
    try {
        // Taken before EndAsyncMethod clears pending_, as the rest of the method chooses the
        // clean-up and the event by it. With no operation under way the code is 0 and no event
        // follows.
        int code = pending_;
        const bool silent = timedOut_ && owedReplies_ > 0;
        EndAsyncMethod();
        // Replies the server still owes for the cancelled command are passed
        // over when they come (owedReplies_), so none answers a later command.
        // A server that stayed silent past the time-out may never answer:
        // each later command would take the answer of the one before it, so
        // the control connection is closed and the user connects again.
        if (silent && code >= 2 && code <= 10) {
            owedReplies_ = 0;
            responseBuffer_.clear();
            if (control_.State() != net::sockClosed) control_.CloseSocket();
            SetState(ssControlConnectionClosed);
        }
        if (code == 11) {
            // A cancelled QUIT ends the session all the same: the server that
            // has not answered it is not waited for, and nothing goes on it.
            owedReplies_ = 0;
            responseBuffer_.clear();
            if (control_.State() != net::sockClosed) control_.CloseSocket();
            SetState(ssControlConnectionClosed);
            RaiseEvent(code, arStatusCancel);
        } else if (code == 1) {
            // A cancelled connect is no connection: nothing is owed on it.
            owedReplies_ = 0;
            responseBuffer_.clear();
            if (control_.State() != net::sockClosed) control_.CloseSocket();
            SetState(ssControlConnectionClosed);
            RaiseEvent(code, arStatusCancel);
        } else if (code >= 2 && code <= 7) {
            // These operations hold neither a data connection nor a local file, so the event is
            // all that is left to do.
            RaiseEvent(code, arStatusCancel);
        } else if (code == 8 || code == 9) {
            // What has already been written of a download stays on disk, so a later DownloadFile
            // without overwriting can continue it.
            CloseDataConnection();
            CloseLocalFile();
            RaiseEvent(code, arStatusCancel);
        } else if (code == 10) {
            listing_.clear();
            CloseDataConnection();
            RaiseEvent(code, arStatusCancel);
        }
    } catch (const RaisedError& e) {
        throw prefixed(e, "CancelAsyncMethod");
    }
}

void CFtpClient::CloseControlConnection() {
    try {
        // Ends the pending operation without raising its event. Callers such as failAndClose and
        // ControlError therefore save the code first and raise the event themselves.
        EndAsyncMethod();
        owedReplies_ = 0;  // a closed connection owes nothing
        responseBuffer_.clear();
        if (control_.State() != net::sockClosed) control_.CloseSocket();
    } catch (const RaisedError& e) {
        throw prefixed(e, "CloseControlConnection");
    }
}

// ---- control connection ----

void CFtpClient::ControlConnected() {
    // Nothing is sent yet, because in FTP the server speaks first. The timer starts over so that
    // the greeting gets the full waiting time.
    timeOut_.Reset();
    SetState(ssConnected);
}

void CFtpClient::ControlClosed() {
    // Saved because EndAsyncMethod clears it, and the event is raised only at the end, after the
    // state shows the closed connection.
    int code = pending_;
    owedReplies_ = 0;
    responseBuffer_.clear();
    if (code) {
        EndAsyncMethod();
        if (code >= 8 && code <= 10) {
            // A local file that fails to close must not keep the operation's event from being
            // raised, so the exception stops here.
            try {
                CloseDataConnection();
                CloseLocalFile();
            } catch (...) {
            }
            listing_.clear();
        }
    }
    SetState(ssControlConnectionClosed);
    if (code && code != 11) {
        // The operation under way can no longer end normally: say so.
        lastError_.Number = 16421;
        lastError_.Description = replyText(421);
        lastError_.Source = "CFtpClient.m_objControlSocket_OnClose";
        RaiseErrorEvent(code);
    } else if (code == 11) {
        // The server may close at once when told to quit, so a close during QUIT is the expected
        // end and not an error.
        RaiseEvent(11, arStatusOk);
    }
}

void CFtpClient::ControlError(int number, const std::string& description, const std::string& source) {
    // CloseControlConnection below clears pending_, and the code is still needed for the clean-up
    // and the event.
    int code = pending_;
    owedReplies_ = 0;
    responseBuffer_.clear();
    try {
        CloseControlConnection();
        if (code >= 8 && code <= 10) {
            CloseDataConnection();
            CloseLocalFile();
            listing_.clear();
        }
    } catch (...) {
    }
    // The state is changed only if the socket really is closed or in error, as the close attempted
    // above may itself have failed.
    if (control_.State() == net::sockClosed || control_.State() == net::sockError) SetState(ssControlConnectionClosed);
    // Filled in after the clean-up and before the event, so the handler finds the socket's own
    // number and text.
    lastError_.Number = number;
    lastError_.Description = description;
    lastError_.Source = "CFtpClient.m_objControlSocket_OnError";
    if (code >= 1 && code <= 10) RaiseErrorEvent(code);
}

void CFtpClient::TimedOut() {
    // The time-out only reports; it does not end the operation. pending_ stays set, so a late
    // reply can still complete it, or the user calls CancelAsyncMethod, which reads timedOut_ to
    // decide whether the connection can be kept.
    if (!pending_) return;
    timedOut_ = true;
    RaiseEvent(pending_, arStatusTimeOut);
}

void CFtpClient::ControlDataArrival(long long) {
    // Remembered for the catch below. A step may fail after it has ended its operation, as when
    // FinishDownload cannot close the file; pending_ is then 0, and the event goes to this code, 8
    // in that case.
    int code = pending_;
    try {
        if (pending_) timeOut_.Reset();
        std::string piece;
        control_.GetData(piece);
        lastServerResponse_ = piece;
        // A reply may come in several pieces and one piece may hold several replies, so text
        // gathers here until TakeReplies finds at least one complete reply.
        responseBuffer_ += piece;
        std::vector<FtpReply> replies = TakeReplies(responseBuffer_);
        if (replies.empty()) return;
        if (SessionProtocolMessage) {
            // Cuts the line end from the piece for display; a piece shorter than two characters is
            // shown as empty. With several replies in the piece, the last one decides whether it
            // is shown as an error: 399 is still a reply, 400 an error.
            std::string shown = piece.size() >= 2 ? piece.substr(0, piece.size() - 2) : std::string();
            SessionProtocolMessage(shown, replies.back().code <= 399 ? mtReply : mtErrorReply);
        }
        for (const FtpReply& r : replies) {
            // Read again for each reply, because the one before may have ended its operation and
            // an event handler may have started another.
            code = pending_;
            OnReply(r, piece);
        }
    } catch (const std::exception& ex) {
        OperationFailed("CFtpClient.m_objControlSocket_OnDataArrival", ex, pending_ ? pending_ : code);
    }
}

void CFtpClient::OnReply(const FtpReply& reply, const std::string&) {
    // Only a reply with continuation lines replaces the message, so a one-line reply leaves the
    // text for FtpServerMessage as it was.
    if (!reply.continuation.empty()) serverMessage_ = reply.continuation;
    // A 1xx reply announces that a final one follows, so it does not lower the count of owed
    // replies.
    bool preliminary = reply.code >= 100 && reply.code < 200;
    if (preliminary) {
        if (owedReplies_ > 1) return;  // belongs to a command answered later
    } else {
        // Replies come in the order of the commands. If a DELE was cancelled unanswered, the count
        // is 1, and a CWD makes it 2. The first 250 lowers it to 1 and is passed over as the
        // answer to DELE; the second lowers it to 0 and is acted on for CWD.
        if (owedReplies_ > 0) --owedReplies_;
        if (owedReplies_ > 0) {
            // A 421 says that the server is closing the connection, so it matters even when it
            // answers a cancelled command.
            if (reply.code == 421) CloseControlConnection();
            return;  // the late answer to a cancelled command
        }
    }
    ActOnReply(reply.code, reply);
}

void CFtpClient::ActOnReply(int code, const FtpReply& reply) {
    // Login does not yet complete Connect: the current directory is asked for first, so
    // currentDirectory_ is filled when OnConnect reports success.
    auto loggedIn = [this] {
        SetState(ssLoggedIn);
        SendFtpCommand("PWD", "");
    };
    // For failures during login, where a half-open session is of no use. The error is set after
    // EndAsyncMethod and before the event, and closing the connection does not touch it.
    auto failAndClose = [this](int c) {
        int pending = pending_;
        EndAsyncMethod();
        lastError_.Number = 16000 + c;
        lastError_.Description = replyText(c);
        lastError_.Source = "ZuvUdirudU.CFtpClient";
        CloseControlConnection();
        RaiseErrorEvent(pending);
    };
    auto endWith = [this](int status) {
        int pending = pending_;
        EndAsyncMethod();
        RaiseEvent(pending, status);
    };
    switch (pending_) {
        case 0:
            // With no operation pending a reply has nobody to go to; only the server's notice that
            // it is closing is acted on.
            if (code == 421) CloseControlConnection();
            return;
        case 1:
            // The login runs greeting, USER, PASS, PWD. A 230 straight after USER means that no
            // password is wanted, and PASS is skipped. Other codes, such as 332 asking for an
            // account, close the connection.
            if (lastCommand_.empty()) {
                if (code == 220) SendFtpCommand("USER", userName_);
                else failAndClose(code);
            } else if (lastCommand_ == "USER") {
                if (code == 230) loggedIn();
                else if (code == 331) SendFtpCommand("PASS", password_);
                else failAndClose(code);
            } else if (lastCommand_ == "PASS") {
                if (code == 202 || code == 230) loggedIn();
                else failAndClose(code);
            } else if (lastCommand_ == "PWD") {
                if (code == 257) {
                    if (GetDirFromResponse(reply.finalLine)) {
                        endWith(arStatusOk);
                    } else {
                        lastError_.Number = 16001;
                        lastError_.Description = "Cannot retrieve the current directory path. Unexpected server response.";
                        // Unlike GetCurrentDirectory below, which leaves the session open, a
                        // Connect that cannot read the directory gives the connection up.
                        CloseControlConnection();
                        RaiseEvent(1, arStatusError);
                    }
                } else {
                    failAndClose(code);
                }
            }
            return;
        case 2:
            if (code == 257) {
                EndAsyncMethod();
                if (GetDirFromResponse(reply.finalLine)) {
                    RaiseEvent(2, arStatusOk);
                } else {
                    lastError_.Number = 16001;
                    lastError_.Description = "Cannot retrieve the current directory path. Unexpected server response.";
                    RaiseEvent(2, arStatusError);
                }
            } else {
                RaiseFtpError(code);
            }
            return;
        case 3:
        case 5:
        case 7:
            if (code == 250) endWith(arStatusOk);
            else RaiseFtpError(code);
            return;
        case 4:
            if (code == 257) endWith(arStatusOk);
            else RaiseFtpError(code);
            return;
        case 6:
            if (lastCommand_ == "RNFR") {
                // 350 means that the server holds the old name and waits for RNTO. The operation
                // stays pending between the two commands.
                if (code == 350) SendFtpCommand("RNTO", newFileName_);
                else RaiseFtpError(code);
            } else if (lastCommand_ == "RNTO") {
                if (code == 250) endWith(arStatusOk);
                else RaiseFtpError(code);
            }
            return;
        case 8:
        case 9:
        case 10:
            ActOnTransferReply(code, reply);
            return;
        case 11:
            if (lastCommand_ == "QUIT") {
                if (code == 221) {
                    // Ended before the socket is closed, so a close reported through ControlClosed
                    // finds no pending operation and cannot raise OnQuitSession a second time.
                    EndAsyncMethod();
                    control_.CloseSocket();
                    RaiseEvent(11, arStatusOk);
                } else {
                    RaiseFtpError(code);
                }
            }
            return;
        default:
            return;
    }
}

bool CFtpClient::GetDirFromResponse(const std::string& replyText) {
    try {
        // Cleared first, so a reply that cannot be read leaves an empty path and not the one of
        // the directory before.
        currentDirectory_.clear();
        // The shortest line that can hold a path is 257 "/" with its 7 characters; 6 or fewer
        // cannot.
        if (replyText.size() <= 6) return false;
        std::size_t open = replyText.find('"');
        if (open == std::string::npos) return false;
        std::size_t close = replyText.find('"', open + 1);
        if (close == std::string::npos) return false;
        // Takes what stands between the first two quotes and turns backslashes into slashes: 257
        // "/in\box" is current gives /in/box.
        currentDirectory_ = replyText.substr(open + 1, close - open - 1);
        for (char& c : currentDirectory_)
            if (c == '\\') c = '/';
        return true;
    } catch (const RaisedError& e) {
        throw prefixed(e, "GetDirFromResponse");
    }
}

// ---- transfers ----

void CFtpClient::ActOnTransferReply(int code, const FtpReply& reply) {
    // Passive mode asks the server for a port to connect to; otherwise this side listens and tells
    // the server its port.
    auto setUpData = [this] {
        if (passive_) SendFtpCommand("PASV", "");
        else SendPORTCommand();
    };
    // A reference, so it shows the new verb as soon as a branch sends a command. The else-if
    // chains keep one reply from being tested against two verbs.
    const std::string& last = lastCommand_;
    if (pending_ == 8) {
        if (last == "TYPE") {
            if (code == 200) setUpData();
            else RaiseFtpError(code);
        } else if (last == "REST") {
            // Only a partial local file brings a download here. 350 confirms the offset; on
            // another reply the open file and data connection are given up, since the data would
            // not fit behind the bytes already there.
            if (code == 350) {
                SendFtpCommand("RETR", remoteFile_);
            } else {
                CloseDataConnection();
                CloseLocalFile();
                RaiseFtpError(code);
            }
        } else if (last == "PORT") {
            if (code == 200) {
                OpenLocalFile();
                // OpenLocalFile sends REST itself when it finds bytes to continue from. RETR must
                // then wait for the 350, which the REST branch above handles.
                if (lastCommand_ != "REST") SendFtpCommand("RETR", remoteFile_);
            } else {
                data_.CloseSocket();
                RaiseFtpError(code);
            }
        } else if (last == "PASV") {
            // 227 carries the port. The chain goes on in DataConnected once the data connection is
            // up.
            if (code == 227) EstablishPasvDataConnection(reply.finalLine);
            else RaiseFtpError(code);
        } else if (last == "RETR") {
            // Preliminary replies only say that the transfer is starting or under way. The 226 may
            // overtake the last data, so the file is finished only when the data connection has
            // closed too; if it has not, DataClosed does it.
            if (code == 110 || code == 125 || code == 150) {
            } else if (code == 226 || code == 250) {
                transferReplied_ = true;
                if (dataClosed_) FinishDownload();
            } else {
                CloseDataConnection();
                CloseLocalFile();
                RaiseFtpError(code);
            }
        }
    } else if (pending_ == 9) {
        if (last == "TYPE") {
            if (code == 200) {
                // For an upload the offset is agreed before the data connection is set up, while a
                // download sends REST afterwards, once its local file has been measured.
                if (startPosition_ >= 1) SendFtpCommand("REST", std::to_string(startPosition_));
                else setUpData();
            } else {
                RaiseFtpError(code);
            }
        } else if (last == "REST") {
            if (code == 350) setUpData();
            else RaiseFtpError(code);
        } else if (last == "PORT") {
            if (code == 200) {
                // Opened before STOR is sent, so a missing local file fails here and the server is
                // not asked to create one.
                OpenUploadFile();
                SendFtpCommand("STOR", remoteFile_);
            } else {
                data_.CloseSocket();
                RaiseFtpError(code);
            }
        } else if (last == "PASV") {
            if (code == 227) EstablishPasvDataConnection(reply.finalLine);
            else RaiseFtpError(code);
        } else if (last == "STOR") {
            if (code == 110 || code == 125 || code == 150) {
                // In passive mode the connection is already up and sending starts here. In active
                // mode the server may not have connected yet, and DataConnectionRequest starts it
                // then.
                StartUploadIfReady();
            } else if (code == 226 || code == 250) {
                // The server's word alone does not make the upload complete:
                // every byte must have gone and the data connection must have
                // ended cleanly.
                transferReplied_ = true;
                if (!uploadSent_) UploadNotDelivered("CFtpClient.m_objControlSocket_OnDataArrival");
                else if (dataClosed_) FinishUpload();
            } else {
                CloseLocalFile();
                CloseDataConnection();
                RaiseFtpError(code);
            }
        }
    } else if (pending_ == 10) {
        if (last == "TYPE") {
            if (code == 200) setUpData();
            else RaiseFtpError(code);
        } else if (last == "PORT") {
            // A listing has no local file to open, so LIST can go out as soon as the port is
            // accepted.
            if (code == 200) SendFtpCommand("LIST", "");
            else RaiseFtpError(code);
        } else if (last == "PASV") {
            if (code == 227) EstablishPasvDataConnection(reply.finalLine);
            else RaiseFtpError(code);
        } else if (last == "LIST") {
            if (code == 125 || code == 150) {
            } else if (code == 226 || code == 250) {
                transferReplied_ = true;
                // The text is parsed only when both ends have been seen, since a 226 alone does
                // not mean that all lines have arrived.
                if (dataClosed_) FinishListing();
            } else {
                CloseDataConnection();
                listing_.clear();
                RaiseFtpError(code);
            }
        }
    }
}

long CFtpClient::GetFreePort() {
    // Proposes a port but does not test it; SendPORTCommand finds out by listening. The first is
    // drawn from 20000 to 40001, later ones count up, and after 65535 comes 20000 again.
    if (lastPort_ != 0) {
        if (++lastPort_ > 65535) lastPort_ = 20000;
        return lastPort_;
    }
    std::mt19937 random(std::random_device{}());
    lastPort_ = std::uniform_int_distribution<long>(20000, 40001)(random);
    return lastPort_;
}

void CFtpClient::SendPORTCommand() {
    try {
        SetState(ssEstablishingDataConnection);
        // 45536 ports, the whole range of GetFreePort, so each is tried at most once before the
        // search gives up.
        const long round = 65535 - 20000 + 1;
        long port = 0;
        bool listening = false;
        for (long attempt = 0; attempt < round && !listening; ++attempt) {
            port = GetFreePort();
            try {
                if (data_.State() != net::sockClosed) data_.CloseSocket();
                if (data_.State() != net::sockClosed) data_.CloseSocket();
                data_.LocalPort(port);
                data_.Listen();
                // Success is read from the socket's state. A port in use makes Listen throw, or
                // leaves another state, and the next port is tried.
                listening = data_.State() == net::sockListening;
            } catch (const RaisedError&) {
                data_.CloseSocket();
            }
        }
        if (!listening) throw RaisedError(10048, "Address already in use.", "CFtpClient.GetFreePort");
        // The address is the one this side already uses on the control connection, and the port
        // travels as two bytes: 20000 goes out as 78,32, since 78 * 256 + 32 = 20000.
        SendFtpCommand("PORT", PortArgument(control_.LocalIP(), port));
    } catch (const RaisedError& e) {
        throw prefixed(e, "SendPORTCommand");
    }
}

void CFtpClient::EstablishPasvDataConnection(const std::string& replyText) {
    try {
        SetState(ssEstablishingDataConnection);
        long port = 0;
        // 0 means that port has been filled in. The other results become numbered errors, which
        // ControlDataArrival catches and reports as the failure of the transfer.
        switch (ParsePasvPort(replyText, port)) {
            case 0: break;
            case 13: throw RaisedError(13, "Type mismatch", "CFtpClient.EstablishPasvDataConnection");
            case 6: throw RaisedError(6, "Overflow", "CFtpClient.EstablishPasvDataConnection");
            default: throw RaisedError(9, "Subscript out of range", "CFtpClient.EstablishPasvDataConnection");
        }
        // The data connection goes to the server of the control connection,
        // whatever host the reply names: a reply cannot send it elsewhere.
        data_.CloseSocket();
        if (data_.State() != net::sockClosed) data_.CloseSocket();
        // Port 0 leaves the choice of the local port to the system; otherwise the port of an
        // earlier active transfer would still be set.
        data_.LocalPort(0);
        data_.Connect(control_.RemoteHostIP(), port);
    } catch (const RaisedError& e) {
        throw prefixed(e, "EstablishPasvDataConnection");
    }
}

namespace {
// False for a missing path and for a directory, with length left untouched. The callers start it
// at 0.
bool IsLocalFile(const std::string& path, long long& length) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    length = st.st_size;
    return true;
}
}  // namespace

void CFtpClient::OpenLocalFile() {
    try {
        long long length = 0;
        // Three cases: an existing file to be replaced is removed; an existing file to be kept is
        // continued; a missing or empty one starts at 0. With 1000 bytes kept, writing starts at
        // the end and REST 1000 is sent.
        if (IsLocalFile(localFile_, length) && overWrite_) {
            // Removed and not just truncated, because the 0600 given to open counts only when the
            // file is created.
            if (::unlink(localFile_.c_str()) != 0) throw fileError(errno, "CFtpClient.OpenLocalFile");
            length = 0;
        }
        // Closes a handle that an earlier transfer may have left, which would otherwise be lost
        // when it is overwritten.
        if (fileHandle_ >= 0) ::close(fileHandle_);
        fileHandle_ = ::open(localFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fileHandle_ < 0) throw fileError(errno, "CFtpClient.OpenLocalFile");
        // Tells CloseLocalFile that a failing close can mean lost data.
        fileWritten_ = true;
        // Owner only; in a folder shared with a group, its workstations open it too.
        fs::givePrivateAccess(fileHandle_, std::filesystem::path(localFile_).parent_path());
        if (length > 0) {
            // Progress is counted from the start of the file, so the bytes already on disk are
            // included.
            bytesReceived_ = length;
            ::lseek(fileHandle_, 0, SEEK_END);
            // Sets lastCommand_ to REST, which is how the callers see that they must not send RETR
            // yet.
            SendFtpCommand("REST", std::to_string(length));
        }
    } catch (const RaisedError& e) {
        throw prefixed(e, "OpenLocalFile");
    }
}

void CFtpClient::OpenUploadFile() {
    // A position in the file, not a count of bytes sent: with start 3000 and a file of 10000
    // bytes, 7000 go out.
    bytesSent_ = startPosition_;
    long long length = 0;
    if (!IsLocalFile(localFile_, length)) throw fileError(ENOENT, "CFtpClient.UploadData");
    // The length is fixed here, so bytes added to the file during the upload are not sent.
    fileLength_ = length;
    if (fileHandle_ >= 0) ::close(fileHandle_);
    fileHandle_ = ::open(localFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fileHandle_ < 0) throw fileError(errno, "CFtpClient.UploadData");
    fileWritten_ = false;
}

// A download's file that fails to close may not hold what was received; an
// upload's file was only read, and what went out went whole whatever its
// close says.
void CFtpClient::CloseLocalFile() {
    if (fileHandle_ >= 0 && ::close(fileHandle_) != 0 && errno != EINTR && fileWritten_) {
        // The handle is given up before throwing, so it is not closed twice. A second call, as
        // from OperationFailed, then finds no handle and completes the resetting below.
        fileHandle_ = -1;
        throw RaisedError(75, "CFtpClient.CloseLocalFile failed: Path/File access error", "CFtpClient.CloseLocalFile");
    }
    fileHandle_ = -1;
    localFile_.clear();
    // The remote name is cleared as well, so this must not run before RETR or STOR has been sent.
    remoteFile_.clear();
    bytesReceived_ = bytesSent_ = fileLength_ = startPosition_ = 0;
    overWrite_ = false;
    chunkInFlight_ = false;
}

void CFtpClient::UploadData() {
    try {
        if (pending_ != 9) return;
        // Also true at once for an empty file or a start at or past its end; then no data are sent
        // and the connection is simply closed.
        if (bytesSent_ >= fileLength_) {
            CloseLocalFile();
            // Set before the socket is closed, because DataClosed takes a close without it for a
            // broken upload.
            uploadSent_ = true;
            data_.CloseSocket();  // the server sees the end of the data and answers STOR
            return;
        }
        // One chunk per call; DataSendComplete asks for the next. With a buffer of 4096, a file of
        // 10000 bytes goes as 4096, 4096 and 1808.
        long long chunk = std::min<long long>(sendBufferLength_, fileLength_ - bytesSent_);
        std::string bytes(static_cast<std::size_t>(chunk), '\0');
        ssize_t n = ::pread(fileHandle_, bytes.data(), bytes.size(), bytesSent_);
        // Reading 0 bytes here means that the file has become shorter than it was when opened.
        // That is an error, as the promised length can no longer be sent.
        if (n <= 0) throw fileError(n < 0 ? errno : EIO, "CFtpClient.UploadData");
        // A short read only makes a smaller chunk; the next read starts at the new bytesSent_.
        bytes.resize(static_cast<std::size_t>(n));
        bytesSent_ += n;
        chunkInFlight_ = true;
        data_.SendData(bytes);
    } catch (const RaisedError& e) {
        throw prefixed(e, "UploadData");
    }
}

// The upload's data go out once STOR has been sent on an open local file
// and the data connection is up, whichever of the two comes last (a server
// may connect in active mode as soon as it has the PORT).
void CFtpClient::StartUploadIfReady() {
    if (pending_ != 9 || uploadStarted_ || fileHandle_ < 0 || lastCommand_ != "STOR" ||
        data_.State() != net::sockConnected)
        return;
    // Both the server's reply and its connection lead here, and this flag keeps the second of them
    // from starting the file over.
    uploadStarted_ = true;
    bytesSent_ = startPosition_;
    UploadData();
}

void CFtpClient::CloseDataConnection() {
    // May be called at any time, as a closed socket is left alone; failure paths can call it
    // without knowing how far the transfer came.
    if (data_.State() != net::sockClosed) {
        data_.ShutdownBoth();
        data_.CloseSocket();
        if (data_.State() != net::sockClosed) data_.CloseSocket();
    }
}

void CFtpClient::FinishDownload() {
    EndAsyncMethod();
    // The file is closed before success is reported, so the handler can open it. A failed close
    // throws, and arStatusOk is then not raised.
    CloseLocalFile();
    RaiseEvent(8, arStatusOk);
}

void CFtpClient::FinishUpload() {
    // No file to close here: UploadData closed it when the last byte had gone.
    EndAsyncMethod();
    RaiseEvent(9, arStatusOk);
}

// An upload whose data connection ended, or whose server answered, before
// the whole file had gone is a failed upload, whatever the server says.
void CFtpClient::UploadNotDelivered(const char* source) {
    OperationFailed(source, RaisedError(16426, replyText(426), source), 9);
}

void CFtpClient::FinishListing() {
    EndAsyncMethod();
    // The raw text is kept apart from the parsed result, so it can still be read when the format
    // is not recognised.
    listingText_ = listing_;
    // ListingClock, when set, takes the place of the local time handed to the parser.
    files_ = ParseDirectoryListing(listing_, ListingClock ? ListingClock() : LocalNow());
    listing_.clear();
    int status = arStatusOk;
    if (!files_) {
        lastError_.Number = 16002;
        lastError_.Description = "Unknown listing format.";
        lastError_.Source = "CFtpClient.m_objDataSocket_OnClose";
        status = arStatusError;
    }
    RaiseEvent(10, status);
}

// ---- data socket events ----

void CFtpClient::DataHandlerFailed(const char* handler, const std::exception& ex) {
    OperationFailed(handler, ex, pending_);
}

// A handler's failure ends the operation under way: the local file and the
// data connection are closed and the operation's event carries the error.
void CFtpClient::OperationFailed(const char* handler, const std::exception& ex, int code) {
    RaisedError e = asRaised(ex, handler);
    // Failures of the clean-up are swallowed so that the first error, copied above, is the one
    // reported.
    try {
        CloseLocalFile();
    } catch (...) {
    }
    try {
        CloseDataConnection();
    } catch (...) {
    }
    // The control connection stays open. A reply still owed for the failed transfer is counted in
    // owedReplies_ and does not reach a later command.
    EndAsyncMethod();
    lastError_.Number = e.number();
    lastError_.Description = e.description();
    lastError_.Source = handler;
    RaiseErrorEvent(code);
}

void CFtpClient::DataConnected() {
    // Lets DataClosed tell the close of this connection from a late one of the transfer before.
    dataConnected_ = true;
    try {
        // In passive mode the transfer command goes out only now, with the data connection up. In
        // active mode it went out on the reply to PORT, before the server connected.
        if (pending_ == 8) {
            OpenLocalFile();
            if (lastCommand_ != "REST") SendFtpCommand("RETR", remoteFile_);
        } else if (pending_ == 9) {
            OpenUploadFile();
            SendFtpCommand("STOR", remoteFile_);
        } else if (pending_ == 10) {
            SendFtpCommand("LIST", "");
        }
    } catch (const std::exception& e) {
        DataHandlerFailed("CFtpClient.m_objDataSocket_OnConnect", e);
    }
}

void CFtpClient::DataConnectionRequest(int requestID) {
    try {
        // Only the server of the control connection may open the data connection.
        long long peerPort = 0;
        std::string peerIP;
        {
            sockaddr_in sa{};
            socklen_t len = sizeof sa;
            // The request number is used as a socket descriptor, so the peer's address can be read
            // before the connection is accepted.
            if (requestID >= 0 && ::getpeername(requestID, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
                peerIP = net::DottedText(sa.sin_addr.s_addr);
            (void)peerPort;
        }
        if (requestID < 0 || peerIP != control_.RemoteHostIP()) {
            if (requestID >= 0) ::close(requestID);
            return;  // keep listening for the server
        }
        // The listening socket is given up for the accepted one; a transfer uses a single data
        // connection.
        if (data_.State() != net::sockClosed) data_.CloseSocket();
        data_.Accept(requestID);
        dataConnected_ = true;
        // If the server connected before STOR was sent, this does nothing and the preliminary
        // reply to STOR starts the upload.
        StartUploadIfReady();
    } catch (const std::exception& e) {
        DataHandlerFailed("CFtpClient.m_objDataSocket_OnConnectionRequest", e);
    }
}

void CFtpClient::DataArrival(long long bytesTotal) {
    try {
        if (pending_) timeOut_.Reset();
        if (bytesTotal <= 0) return;
        std::string bytes;
        // Taken from the socket before the operation is looked at, so bytes that arrive after a
        // cancel are read and dropped.
        data_.GetData(bytes);
        long long progress;
        if (pending_ == 8) {
            std::size_t done = 0;
            // write may take only part of the bytes or be interrupted by a signal, so it is
            // repeated until the whole piece is on disk.
            while (done < bytes.size()) {
                ssize_t n = ::write(fileHandle_, bytes.data() + done, bytes.size() - done);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw fileError(errno, "CFtpClient.m_objDataSocket_OnDataArrival");
                }
                done += static_cast<std::size_t>(n);
            }
            bytesReceived_ += static_cast<long long>(bytes.size());
            // Includes the part a continued download began with: 500 bytes arriving after a kept
            // 1000 report 1500.
            progress = bytesReceived_;
        } else if (pending_ == 10) {
            listing_ += bytes;
            progress = static_cast<long long>(listing_.size());
        } else {
            return;
        }
        if (OnDataTransferProgress) OnDataTransferProgress(progress);
    } catch (const std::exception& e) {
        DataHandlerFailed("CFtpClient.m_objDataSocket_OnDataArrival", e);
    }
}

void CFtpClient::DataSendComplete() {
    try {
        if (!chunkInFlight_) return;  // write-readiness with no chunk of ours under way
        // Cleared before UploadData, which sets it again if another chunk goes out. After the last
        // chunk it stays false, and later send events are ignored.
        chunkInFlight_ = false;
        timeOut_.Reset();
        // The position in the file, so an upload started at 3000 reports 7096 after a first chunk
        // of 4096.
        if (OnDataTransferProgress) OnDataTransferProgress(bytesSent_);
        UploadData();
    } catch (const std::exception& e) {
        DataHandlerFailed("CFtpClient.m_objDataSocket_OnSendComplete", e);
    }
}

void CFtpClient::DataClosed() {
    // Only the close of this transfer's own data connection counts: the
    // connection of the transfer before may close late.
    if (!dataConnected_) return;
    if (pending_ == 8) {
        dataClosed_ = true;
        // The counterpart of the 226 branch in ActOnTransferReply: whichever of the two comes last
        // finishes the transfer.
        if (transferReplied_) FinishDownload();
    } else if (pending_ == 9) {
        if (!uploadSent_) {
            UploadNotDelivered("CFtpClient.m_objDataSocket_OnClose");
            return;
        }
        dataClosed_ = true;
        if (transferReplied_) FinishUpload();
    } else if (pending_ == 10) {
        dataClosed_ = true;
        if (transferReplied_) FinishListing();
    }
}

void CFtpClient::DataError(int number, const std::string& description, const std::string& source) {
    // Needed after EndAsyncMethod for the clean-up and the event. The control connection is left
    // as it is, so the session can go on.
    int code = pending_;
    EndAsyncMethod();
    lastError_.Number = number;
    lastError_.Description = description;
    lastError_.Source = source;
    data_.CloseSocket();
    // The socket error is what gets reported; a file that also fails to close must not replace it
    // or stop the event.
    try {
        if (code == 8 || code == 9) CloseLocalFile();
    } catch (...) {
    }
    if (code == 10) listing_.clear();
    if (code >= 8 && code <= 10) RaiseEvent(code, arStatusError);
}

}  // namespace qm::ftp
