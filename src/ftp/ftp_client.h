// An asynchronous FTP client on the event driver's thread. The caller sets
// properties, calls one method at a time and learns the outcome from the
// operation's completion event; replies, socket events and a time-out timer
// drive each operation to its end.
#pragma once

#include "ftp/ftp_file.h"
#include "ftp/listing_parser.h"
#include "platform/event/driver.h"
#include "platform/net/csocket.h"
#include "platform/net/ctimeout.h"

#include <functional>
#include <optional>
#include <string>

namespace qm::ftp {

struct FtpReply;

enum AsyncResultStatus : int { arStatusOk = 0, arStatusError = 1, arStatusTimeOut = 2, arStatusCancel = 3 };

enum FtpSessionStates : int {
    ssReady = 0,
    ssControlConnectionClosed = 1,
    ssConnecting = 2,
    ssConnected = 3,
    ssAuthenticating = 4,
    ssLoggedIn = 5,
    ssChangingDirectory = 6,
    ssDeletingFile = 7,
    ssRemovingDirectory = 8,
    ssCreatingDirectory = 9,
    ssRenamingFile = 10,
    ssEstablishingDataConnection = 11,
    ssDataConnectionEstablished = 12,
    ssRetrievingDirectoryInfo = 13,
    ssDirectoryInfoRetrieved = 14,
    ssDownloading = 15,
    ssDownloadComplete = 16,
    ssUploading = 17,
    ssUploadComplete = 18,
    ssQuitting = 19,
};

enum MessageType : int { mtCommand = 0, mtReply = 1, mtErrorReply = 2, mtOther = 3 };

// The error of the last failed operation.
struct CFtpError {
    long Number = 0;
    std::string Description;
    std::string Source;
};

// The anonymous login's password when no setting gives another.
inline constexpr const char* kDefaultAnonymousPassword = "quillmark@localhost";

class CFtpClient {
public:
    using StatusEvent = std::function<void(int AsyncResultStatus)>;

    explicit CFtpClient(ev::Driver& driver = ev::defaultDriver());
    ~CFtpClient();
    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    // Events, in their order of declaration.
    StatusEvent OnConnect, OnCreateDirectory, OnDeleteFile, OnGetCurrentDirectory, OnSetCurrentDirectory,
        OnRemoveDirectory, OnRenameFile, OnDownloadFile, OnUploadFile, OnEnumFiles;
    std::function<void(long long lngBytesTransferred)> OnDataTransferProgress;
    // Commands as sent (the password shown as "****"), replies as received.
    std::function<void(const std::string& strMessage, int MessageType)> SessionProtocolMessage;
    std::function<void(int SessionState)> OnStateChange;
    StatusEvent OnQuitSession;

    // Methods. Refusals raise net::RaisedError with "CFtpClient.<method> failed: " before the text.
    void Connect();
    void SetCurrentDirectory(const std::string& strDirectoryPath);
    void GetCurrentDirectory();
    void CreateDirectory(const std::string& strDirectoryPath);
    void RemoveDirectory(const std::string& strDirectoryPath);
    void DeleteFile(const std::string& strFilePath);
    void RenameFile(const std::string& strOldFileName, const std::string& strNewFileName);
    void DownloadFile(const std::string& strRemoteFilePath, const std::string& strLocalFilePath, bool OverWrite);
    void UploadFile(const std::string& strLocalFile, const std::string& strRemoteFile, long long lngStartPosition);
    void EnumFiles();
    void QuitSession();
    void CancelAsyncMethod();
    void CloseControlConnection();

    // Properties.
    bool DataTransferInProgress() const { return pending_ >= 8 && pending_ <= 10; }
    bool Busy() const { return state_ != ssReady && state_ != ssControlConnectionClosed; }
    const CFtpFiles* CurrentDirectoryFiles() const { return files_ ? &*files_ : nullptr; }
    const std::string& CurrentDirectoryListing() const { return listingText_; }
    const std::string& CurrentDirectory() const { return currentDirectory_; }
    std::string FtpServerMessage();  // returns the text and empties it
    const std::string& FtpServer() const { return server_; }
    void FtpServer(const std::string& v) { server_ = v; }
    const std::string& UserName() const { return userName_; }
    void UserName(const std::string& v) { userName_ = v; }
    const std::string& Password() const { return password_; }
    void Password(const std::string& v) { password_ = v; }
    // The password of an anonymous login (a setting; an e-mail-style default).
    const std::string& AnonymousPassword() const { return anonymousPassword_; }
    void AnonymousPassword(const std::string& v) { anonymousPassword_ = v; }
    bool PassiveMode() const { return passive_; }
    void PassiveMode(bool v) { passive_ = v; }
    int SendBufferLenght() const { return sendBufferLength_; }
    void SendBufferLenght(long v);  // 512 to 8192, else 380
    long RemotePort() const { return remotePort_; }
    void RemotePort(long v);  // 1 to 65535, else 380
    long TransferMode() const { return transferMode_; }
    void TransferMode(long v) { transferMode_ = v; }
    long TimeOut() const { return timeOut_.TimeOutValue(); }
    void TimeOut(long seconds) { timeOut_.TimeOutValue(seconds); }
    int FtpSessionState() const { return state_; }
    const std::string& LastServerResponse() const { return lastServerResponse_; }
    const CFtpError& LastFtpError() const { return lastError_; }
    // The clock listing dates are read against (local time unless a test sets one).
    std::function<FtpDateTime()> ListingClock = LocalNow;

private:
    // Session.
    void SendFtpCommand(const std::string& verb, const std::string& argument);
    void StartAsyncMethod(int code);
    void EndAsyncMethod();
    void SetState(int state);
    void RaiseFtpError(int replyCode);
    void RaiseErrorEvent(int code);
    void RaiseEvent(int code, int status);
    bool GetDirFromResponse(const std::string& replyText);
    void BeginOperation(const char* method, int code, const std::string& verb, const std::string& argument);
    void CheckIdle(const char* method);
    void OnReply(const FtpReply& reply, const std::string& piece);
    void ActOnReply(int code, const FtpReply& reply);
    void ActOnTransferReply(int code, const FtpReply& reply);

    // Control socket.
    void ControlConnected();
    void ControlClosed();
    void ControlError(int number, const std::string& description, const std::string& source);
    void ControlDataArrival(long long bytesTotal);
    void TimedOut();

    // Data connection and transfers.
    void SendPORTCommand();
    long GetFreePort();
    void EstablishPasvDataConnection(const std::string& replyText);
    void OpenLocalFile();
    void OpenUploadFile();
    void CloseLocalFile();
    void UploadData();
    void StartUploadIfReady();
    void CloseDataConnection();
    void FinishDownload();
    void FinishUpload();
    void UploadNotDelivered(const char* source);
    void FinishListing();
    void DataConnected();
    void DataConnectionRequest(int requestID);
    void DataArrival(long long bytesTotal);
    void DataSendComplete();
    void DataClosed();
    void DataError(int number, const std::string& description, const std::string& source);
    void DataHandlerFailed(const char* handler, const std::exception& e);
    void OperationFailed(const char* handler, const std::exception& e, int code);

    ev::Driver& driver_;
    net::CSocket control_;
    net::CSocket data_;
    net::CTimeout timeOut_;
    CFtpError lastError_;

    int pending_ = 0;
    int state_ = ssControlConnectionClosed;
    int owedReplies_ = 0;  // final replies the server still owes for commands sent
    bool timedOut_ = false;  // the pending operation has timed out at least once
    std::string responseBuffer_;
    std::string newFileName_;
    std::string remoteFile_, localFile_;
    bool overWrite_ = false;
    int fileHandle_ = -1;
    bool fileWritten_ = false;  // the local file is a download's (written), not an upload's (read)
    std::string userName_, password_, anonymousPassword_ = kDefaultAnonymousPassword;
    std::string server_;
    long remotePort_ = 21;
    std::string currentDirectory_;
    bool passive_ = false;
    std::string serverMessage_;
    std::string lastCommand_;
    long transferMode_ = 1;
    long long bytesReceived_ = 0, bytesSent_ = 0;
    std::string listing_;
    std::optional<CFtpFiles> files_;
    std::string listingText_;
    long long startPosition_ = 0, fileLength_ = 0;
    std::string lastServerResponse_;
    int sendBufferLength_ = 1460;
    long lastPort_ = 0;
    bool dataConnected_ = false;  // this transfer's data connection is (or was) up
    bool dataClosed_ = false;     // the data connection of this transfer has closed (cleanly)
    bool transferReplied_ = false;  // the server confirmed the transfer (226 or 250)
    bool chunkInFlight_ = false;
    bool uploadStarted_ = false;
    bool uploadSent_ = false;  // the whole file went out and the data connection was shut for sending
};

}  // namespace qm::ftp
