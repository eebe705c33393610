// The serial terminal control of the dial-up terminal: it opens the modem
// port, dials with AT commands, tells whether a call is up, waits for one of
// several texts, sends text, and hands every received byte to the screen.
//
// Everything runs on the thread of its event driver. The calls that wait
// (dial, hang-up, WaitFor) serve the driver while they wait, so timers,
// descriptors and the user's commands keep running inside them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/driver.h"
#include "platform/process/process.h"
#include "platform/serial/control_filter.h"
#include "platform/serial/port.h"
#include "platform/serial/transfer_report.h"
#include "platform/serial/wait_matcher.h"

namespace qm::serial {

// What the control tells about each file a transfer has moved.
struct FinishedTransfer {
    bool upload = false;
    bool completed = false;   // the transfer program ended without a fault (an upload: the file is sent)
    std::string localPath;    // the file sent, or where a received file now is
    std::string remoteName;   // the name the other side gave a received file
    std::string keptEntry;    // a received file's entry in the kept folder ("" when not in one)
    std::string localName;    // the name a receive of one file was asked to file it under ("" none)
    bool skipped = false;     // an upload the receiver refused (skipped): not sent
    bool sessionEndFailed = false;  // an upload whose end the receiver acknowledged; the session's end then failed
    bool mayHaveBeenSent = false;   // a failed upload whose end (or all of whose data) went out unacknowledged
};

// A received file known whole, waiting in the kept folder until it is
// filed (see CommControl::claimKeptFiles).
struct KeptFile {
    std::string entry;       // its entry in the kept folder ("" when it is not in one)
    std::string path;        // where the file lies
    std::string senderName;  // the name its sender gave it
    std::string tag;         // the receiveTag of the receive that brought it
    std::string target;      // where its filing was moving it (recordKeptTarget), "" when not yet
    std::string wanted;      // the name the user chose for the one file of a Receive File, "" none
};

// A kept file another program holds: one still running on this machine,
// or one of another machine sharing the data folder. That program files it.
struct HeldKeptFile {
    std::string senderName;  // the name its sender gave it
    std::string host;        // the machine of the program that holds it
    long pid = 0;            // and its process number
};

// How far a running transfer has come.
struct TransferProgress {
    bool upload = false;
    std::string file;                    // the file sent, or the name of the file arriving
    std::uint64_t bytes = 0;             // moved so far (of the file arriving: received so far)
    std::optional<std::uint64_t> size;   // the whole file's size where it is known (uploads)
};

// Whether a phone number holds only dial characters (digits, blanks and
// , - ( ) * # + . / ! @ W P T and their lower-case letters). CR, LF and ';'
// (which would end or extend the modem command) are never dial characters.
bool isDialable(std::string_view number);

// The name of the staging sub-folder of one receive: it names this machine
// and the process, so that one left behind is known as such.
std::string receiveFolderName(long pid, unsigned count);
// This machine's name as the staging and kept folders' names give it.
std::string stagingHostName();

class CommControl {
public:
    explicit CommControl(ev::Driver& driver);
    ~CommControl();
    CommControl(const CommControl&) = delete;
    CommControl& operator=(const CommControl&) = delete;

    // ---- settings, read when the port opens or a dial starts ----
    std::string PhoneNumber;
    std::string CommSettings = "115200,n,8,1";
    std::string ModemName;   // a device path; "" = the machine's first serial port
    int Emulation = 0;       // 0 NONE, 1 TTY, 2 ANSI, 3 VT52, 4 VT100
    int Protocol = 5;        // 0-2 XModem, 3 YModem, 4 YModem-G, 5 ZModem, 6 Kermit
    std::string DownloadFolder;
    int UserControlMode = 0;

    // Where the device names of an empty ModemName are listed ("/dev").
    std::string devFolder = "/dev";
    // How long the modem may take to answer a command, to complete a dial,
    // and the quiet time around the "+++" escape.
    std::chrono::milliseconds commandTimeout{5000};
    std::chrono::milliseconds dialTimeout{60000};
    std::chrono::milliseconds guardTime{1100};

    // ---- the call ----
    bool Online() const { return online_; }
    // Counts the calls made (raised by every dial that connects), so that a
    // caller can tell whether the call it began on is still the one up.
    unsigned callNumber() const { return calls_; }
    // Dials PhoneNumber; returns when the call is up or the attempt failed
    // (DialResult says why).
    bool dial();
    // Ends the call: drops DTR where the port has modem lines, else the
    // "+++" escape and ATH0 (a line that takes no command is given up on
    // after the guard time).
    void hangUp();
    // The modem's result of the last dial ("CONNECT 9600", "BUSY", ...), or
    // why the dial could not start.
    const std::string& DialResult() const { return dialResult_; }
    // How many transfer programs a stopped run had left on the port the
    // last dial ended first (see endLeftOverTransfers).
    std::size_t LeftOverTransfersEnded() const { return leftOverEnded_; }

    // ---- text ----
    // Waits for one of the alternatives of `text` split at `delimiter`; the
    // 0-based index of the one that came, -1 after `timeoutMs` or when the
    // line drops or closes meanwhile.
    int WaitFor(std::string_view text, std::string_view delimiter, int timeoutMs);
    // Forgets received text not yet consumed by a wait.
    void clearReceived() { matcher_.clear(); }
    // Sends text; while the line has no room the driver keeps running, for
    // up to commandTimeout. False when the line stays full, closes, the call
    // ends meanwhile, or a transfer program owns the line.
    bool SendText(std::string_view text);
    bool SendLine(std::string_view text);  // with a carriage return
    // Shows a line on the screen only.
    void DisplayLine(std::string_view text);

    // ---- file transfers (run by the lrzsz and G-Kermit programs on the port) ----
    // Starts sending a file with Protocol; false, with TransferError(), when
    // nothing started (no call, no file, no transfer program).
    bool SendFile(const std::string& path);
    // Starts receiving with Protocol. Files land in a staging folder (its
    // owner's only, or shared with the data folder's group like its parent)
    // under the names the sender gives them (XModem, which gives none: a
    // generated name); with a `localName` the one file received is handed
    // on with that name (FinishedTransfer::localName), for its filing to put
    // it there.
    bool ReceiveFile(const std::string& localName);
    int TransferStatus() const { return transfer_.running() ? 1 : 0; }
    bool TransferBusy() const { return transfer_.running(); }
    // Stops the running transfer program: SIGTERM, and SIGKILL when it has
    // not ended after killGrace (a program blocked on a line that takes
    // nothing never sees the first).
    void AbortTransfer();
    std::chrono::milliseconds killGrace{1000};
    const std::string& ReceivedFileName() const { return receivedFileName_; }
    const std::string& RemoteFileName() const { return remoteFileName_; }
    const std::string& TransferError() const { return transferError_; }
    // The last upload: the file was received whole (the receiver
    // acknowledged its end), but the transfer session failed after it; why
    // ("" when it did not). The file counts as sent, and TransferError is empty.
    const std::string& SessionEndError() const { return sessionEndError_; }
    // The last upload was refused by the receiver (it skipped the file).
    bool UploadSkipped() const { return uploadSkipped_; }
    // The last upload failed after its end (XModem, YModem: all its data)
    // went out, with no acknowledgement: the receiver may have the file
    // whole. TransferError says what failed.
    bool UploadMayHaveGone() const { return uploadMayHaveGone_; }
    // The staging folder for received files, made on first use: owner-only,
    // or in a folder shared with a group, shared with it like its parent.
    std::string stagingFolder;
    // Removes the staging sub-folders that receives of this machine left
    // behind when their program ended without cleaning up (a crash or a
    // kill during a receive). Another machine's and a running process's stay,
    // and so does one whose transfer program outlived its process and still
    // works in it, until that program has ended.
    // A file such a receive's transfer program had reported whole (its
    // report goes to a file beside the receive's folder, so that it outlives
    // the program) is kept first, for the next filing of kept files.
    void removeStaleStaging();
    // Waits until no transfer runs, serving the driver.
    void waitUntilTransferFinished();
    // A transfer that moves no data for this long is stopped, with a
    // TransferError that says so.
    std::chrono::milliseconds stallLimit{60000};
    // Whether the last receive was stopped or failed only in its closing
    // exchange, after its sender's end of the batch had come (every file of
    // the batch was handed on).
    bool closingExchangeLost() const { return closingLost_; }
    // Whether the last receive brought its whole batch: its sender's end of
    // the batch came (XModem: its one file ended). When not, the files that
    // had arrived whole were still handed on, but the sender's later files
    // never came.
    bool batchComplete() const { return batchComplete_; }

    // ---- files known whole, kept until they are filed ----
    // A file of a receive moves into the staging folder's "kept" folder as
    // soon as the transfer program has reported it whole and closed it, so
    // that a kill or a crash before it is filed loses nothing. A kept file
    // the caller of onFinishFile has not moved away stays there.
    // A text kept with each file of the next receives (the carrier).
    std::string receiveTag;
    // Takes over the kept files that no running receive holds: those of a
    // program of this machine that has ended, and this process's own kept
    // ones between receives, in the order their files arrived. The caller
    // files each (the one file of a Receive File under the name the user
    // chose, KeptFile::wanted) and then releases it.
    // The kept files another program holds are listed in `held`.
    std::vector<KeptFile> claimKeptFiles(std::vector<HeldKeptFile>* held = nullptr);
    // Removes a kept file's entry once its file has been moved away.
    void releaseKept(const KeptFile& kept);
    // Keeps the entry of a file handed on by the running receive (its
    // caller could not finish filing it), which the receive's end would
    // otherwise release: the next start finishes it.
    void holdKept(const std::string& entry);
    // Records in a kept file's entry where its filing is about to move it,
    // so that a program ended after the move and before the file's report
    // row learns at the next start where the file went (claimKeptFiles then
    // hands it on with an empty path and that target). False when it could
    // not be recorded.
    bool recordKeptTarget(const std::string& entry, const std::string& target);

    // ---- capture ----
    // Copies received text, without control sequences, into `path` (created
    // owner-only, replacing nothing: the caller deals with an existing file);
    // "" ends the capture. False when the file cannot be made.
    bool setCaptureFile(const std::string& path);
    const std::string& CaptureFile() const { return captureFile_; }

    // ---- events ----
    std::function<void(std::string_view)> onReceived;  // bytes from the line (and DisplayLine's)
    std::function<void()> onCarrierChanged;             // Online() changed
    std::function<void()> onPrepareFile;                // a transfer starts
    std::function<void(const FinishedTransfer&)> onFinishFile;  // one call per file moved
    std::function<void(const TransferProgress&)> onProgress;    // a running transfer moved data
    // Whether a WaitFor is running (the user's Disconnect breaks it off).
    bool waiting() const { return waitDepth_ > 0; }

    // The open port, for the transfer layer.
    Port& port() { return port_; }
    ev::Driver& driver() { return driver_; }
    // Stops or resumes reading the port (a transfer program owns it meanwhile).
    void pauseReading();
    void resumeReading();
    // Opens the port from ModemName and CommSettings unless it is open;
    // false with the reason in `error`.
    bool openPort(std::string* error);
    void closePort();

private:
    void onReadable();
    void received(std::string_view bytes);
    void setOnline(bool online);
    void lineClosed();
    void pause(std::chrono::milliseconds time);
    bool writeServing(std::string_view bytes, std::chrono::milliseconds limit);
    void dropDtr();
    bool endLeftOverTransfers(std::string* error);
    void stopTransfer();
    int waitInternal(std::vector<std::string> alternatives, std::chrono::milliseconds limit);
    void pollCarrier();
    bool transferAllowed();
    bool startTransfer(bool upload, const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder);
    void transferEnded();
    void checkProgress();
    std::uint64_t progressMark(TransferProgress& progress) const;
    void readTransferReport();
    void keepWholeFiles();
    void keepStaleWholeFiles(const std::filesystem::path& folder, pid_t pid, unsigned long long receive);
    void endReport();
    // Keeps `file` in an entry of its own; `arrival` places it among the
    // arrivals of another process (a stale receive's), else it is this
    // process's latest.
    std::optional<KeptFile> keepFile(const std::filesystem::path& file, const std::string& senderName,
                                     bool wanted = false,
                                     std::optional<std::pair<pid_t, unsigned long long>> arrival = std::nullopt);
    void dropWanted(KeptFile& kept);
    void capture(std::string_view bytes);

    ev::Driver& driver_;
    Port port_;
    WaitMatcher matcher_;
    bool waiting_ = false;
    int watchId_ = 0;
    int carrierTimer_ = 0;
    bool online_ = false;
    unsigned drops_ = 0;          // counts lost calls and closed lines
    std::string dialResult_;
    std::size_t leftOverEnded_ = 0;
    std::string carrierTail_;     // the last bytes seen online, for "NO CARRIER" split across reads
    int waitDepth_ = 0;
    bool hangingUp_ = false;
    proc::Child transfer_;
    int transferWatch_ = 0;
    bool transferUpload_ = false;
    std::string transferFolder_;  // the staging sub-folder of a running receive
    std::string transferTarget_;  // a receive's local name, or the file being sent
    std::string receivedFileName_;
    std::string remoteFileName_;
    std::string transferError_;
    std::string sessionEndError_;
    bool uploadSkipped_ = false;
    bool uploadMayHaveGone_ = false;
    unsigned transferCount_ = 0;
    unsigned calls_ = 0;
    int progressTimer_ = 0;
    int killTimer_ = 0;
    bool writeWaiting_ = false;
    std::uint64_t progressAt_ = 0;            // the measure at the last progress
    std::uint64_t reportAt_ = 0;              // the steps the program had reported at the last progress
    TransferReport report_;                   // what the transfer program tells of its progress
    int reportFd_ = -1;                       // the read end of its error output
    int reportWatch_ = 0;
    std::string reportFile_;                  // a receive's: the file its error output goes to
    int reportTimer_ = 0;                     // reads that file while the program runs
    bool closingLost_ = false;
    bool batchComplete_ = false;
    std::vector<KeptFile> keptNow_;           // the files of the running receive kept so far
    std::vector<std::string> heldKept_;       // entries handed on that their caller keeps (holdKept)
    std::vector<bool> keptDone_;              // per file the report named whole: kept
    std::uint64_t keptBytes_ = 0;             // their bytes
    unsigned keptCount_ = 0;
    std::uint64_t shownBytes_ = 0;            // the bytes last reported by onProgress
    std::chrono::steady_clock::time_point lastProgress_{};
    std::string captureFile_;
    int captureFd_ = -1;
    ControlFilter captureFilter_;
};

}  // namespace qm::serial
