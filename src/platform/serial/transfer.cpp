// File transfers and the session capture of the serial terminal control.
// The transfers run lrzsz (XModem, YModem, ZModem) and G-Kermit as child
// programs whose standard input and output are the port; the control stops
// reading the port until the program ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fs/fs.h"
#include "platform/serial/comm.h"
#include "platform/serial/control_filter.h"

namespace qm::serial {

namespace {

constexpr std::string_view kCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08";

// The program and arguments of a transfer; `name` is the file sent, or the
// name an XModem receive writes. YModem-G runs as plain YModem: lrzsz has
// no streaming variant.
std::pair<std::string, std::vector<std::string>> command(bool upload, int protocol, const std::string& name) {
    if (upload) {
        switch (protocol) {
        case 0:
        case 1: return {"sz", {"--xmodem", "-q", "-b", name}};
        case 2: return {"sz", {"--xmodem", "-k", "-q", "-b", name}};
        case 3:
        case 4: return {"sz", {"--ymodem", "-k", "-q", "-b", name}};
        case 5: return {"sz", {"-q", "-b", name}};
        case 6: return {"gkermit", {"-q", "-i", "-P", "-s", name}};
        default: return {};
        }
    }
    // Receives: restricted (no paths, no commands), never over an existing
    // file, names kept as sent; -vv reports each file, its data and its end
    // on the error output (TransferReport).
    switch (protocol) {
    case 0: return {"rz", {"--xmodem", "-vv", "-b", "-R", "-p", name}};
    case 1:
    case 2: return {"rz", {"--xmodem", "-c", "-vv", "-b", "-R", "-p", name}};
    case 3:
    case 4: return {"rz", {"--ymodem", "-vv", "-b", "-R", "-p", "-u"}};
    case 5: return {"rz", {"-vv", "-b", "-R", "-p", "-u"}};
    case 6: return {"gkermit", {"-q", "-i", "-P", "-r"}};
    default: return {};
    }
}

// This machine's name as it goes into a staging folder's name.
std::string stagingHost() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string host(name);
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return host;
}

}  // namespace

std::string receiveFolderName(long pid, unsigned count) {
    return "receive-" + stagingHost() + "-" + std::to_string(pid) + "-" + std::to_string(count);
}

namespace {

bool makePrivateFolder(const std::string& folder, std::string* error) {
    if (!fs::makeFolders(folder, error)) return false;
    if (::chmod(folder.c_str(), 0700) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool CommControl::startTransfer(bool upload, const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder) {
    if (proc::findProgram(program).empty()) {
        transferError_ = "The file transfer program \"" + program +
                         "\" is not installed, so this protocol cannot be used. Please install it or choose "
                         "another protocol.";
        return false;
    }
    if (onPrepareFile) onPrepareFile();
    pauseReading();
    port_.setBlocking(true);
    // The program's error output comes back through a pipe: its reports
    // of the transfer's progress.
    int reportPipe[2] = {-1, -1};
    if (::pipe2(reportPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        reportPipe[0] = -1;
        reportPipe[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    std::string error;
    auto child = proc::startChild(program, args, port_.fd(), port_.fd(), reportPipe[1], folder, &error);
    if (reportPipe[1] >= 0) ::close(reportPipe[1]);
    report_ = TransferReport();
    reportFd_ = reportPipe[0];
    closingLost_ = false;
    if (!child) {
        if (reportFd_ >= 0) ::close(reportFd_);
        reportFd_ = -1;
        port_.setBlocking(false);
        resumeReading();
        transferError_ = error;
        return false;
    }
    transfer_ = std::move(*child);
    transferUpload_ = upload;
    transferWatch_ = driver_.watch(transfer_.exitDescriptor(), ev::Readable, [this](int) {
        if (transfer_.tryWait()) transferEnded();
    });
    if (reportFd_ >= 0) reportWatch_ = driver_.watch(reportFd_, ev::Readable, [this](int) { readTransferReport(); });
    progressAt_ = 0;
    reportAt_ = 0;
    shownBytes_ = 0;
    lastProgress_ = std::chrono::steady_clock::now();
    auto period = std::clamp(stallLimit / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    progressTimer_ = driver_.addTimer(period, true, [this] { checkProgress(); });
    return true;
}

// Takes what the transfer program has reported; at its end the pipe is
// closed.
void CommControl::readTransferReport() {
    if (reportFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(reportFd_, buffer, sizeof buffer);
        if (n > 0) {
            report_.take(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;  // the end, or a fault
    }
    if (reportWatch_) driver_.unwatch(reportWatch_);
    reportWatch_ = 0;
    ::close(reportFd_);
    reportFd_ = -1;
}

namespace {

// A count from the transfer program's /proc io file ("wchar:"); 0 when unknown.
std::uint64_t ioCount(const std::string& io, const char* field) {
    auto at = io.find(field);
    return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + std::strlen(field), nullptr, 10);
}

}  // namespace

// The measure of a transfer's progress. A receive: the bytes of the files
// in its staging folder. An upload: the bytes the transfer program has
// written, which grow by whole blocks while data moves (a retry or a
// handshake writes only a few bytes, see checkProgress). What the program
// reads is never progress: a board that keeps talking (prompts, noise)
// would hold a stalled transfer without end.
std::uint64_t CommControl::progressMark(TransferProgress& progress) const {
    std::string io;
    if (auto text = fs::readFile("/proc/" + std::to_string(transfer_.pid()) + "/io")) io = *text;
    progress.upload = transferUpload_;
    std::error_code ec;
    if (!transferUpload_) {
        std::uint64_t total = 0;
        std::filesystem::file_time_type newest{};
        for (const auto& entry : std::filesystem::directory_iterator(transferFolder_, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            total += entry.file_size(ec);
            auto written = entry.last_write_time(ec);
            if (progress.file.empty() || written >= newest) {
                newest = written;
                progress.file = entry.path().filename().string();
            }
        }
        progress.bytes = total;
        return total;
    }
    progress.file = std::filesystem::path(transferTarget_).filename().string();
    auto size = std::filesystem::file_size(transferTarget_, ec);
    if (!ec) progress.size = size;
    const std::uint64_t written = ioCount(io, "wchar:");
    progress.bytes = progress.size ? std::min<std::uint64_t>(written, *progress.size) : written;
    return written;
}

void CommControl::checkProgress() {
    if (!transfer_.running()) return;
    // Progress is file data moving. Data in an upload moves in blocks; a
    // few bytes written are retries or handshakes, which are no progress. A
    // receive progresses as its files grow, and as the program reports a
    // file announced, data taken (it may hold data back before writing it)
    // or a file closed. Whatever else the other side sends is none: a
    // receive whose files have arrived whole and whose closing exchange
    // then stalls is stopped, and its whole files are still handed on.
    const std::uint64_t step = transferUpload_ ? 512 : 1;
    readTransferReport();
    TransferProgress progress;
    const std::uint64_t mark = progressMark(progress);
    const auto now = std::chrono::steady_clock::now();
    if (mark >= progressAt_ + step) {
        progressAt_ = mark;
        lastProgress_ = now;
    }
    if (report_.steps() != reportAt_) {
        reportAt_ = report_.steps();
        lastProgress_ = now;
    }
    if (progress.bytes != shownBytes_) {
        shownBytes_ = progress.bytes;
        if (onProgress) onProgress(progress);
    }
    if (now - lastProgress_ >= stallLimit) {
        if (!transferError_.empty()) return;  // already being stopped
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count();
        transferError_ = "The file transfer made no progress for " + std::to_string(std::max<long long>(1, seconds)) +
                         " seconds and was stopped.";
        stopTransfer();
    }
}

// Whether a transfer may start now; the reason in transferError_ when not.
bool CommControl::transferAllowed() {
    transferError_.clear();
    if (TransferBusy())
        transferError_ = "A file transfer is already running.";
    else if (!port_.isOpen() || !online_)
        transferError_ = "There is no connection to move a file over.";
    return transferError_.empty();
}

bool CommControl::SendFile(const std::string& path) {
    if (!transferAllowed()) return false;
    std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file)) {
        transferError_ = "The file " + path + " could not be found.";
        return false;
    }
    auto [program, args] = command(true, Protocol, file.filename().string());
    if (program.empty()) {
        transferError_ = "The transfer protocol " + std::to_string(Protocol) + " is not known.";
        return false;
    }
    transferTarget_ = path;
    return startTransfer(true, program, args, file.parent_path().empty() ? "." : file.parent_path().string());
}

bool CommControl::ReceiveFile(const std::string& localName) {
    if (!transferAllowed()) return false;
    std::string error;
    if (stagingFolder.empty() || !makePrivateFolder(stagingFolder, &error)) {
        transferError_ = "The folder for received files cannot be made: " + (stagingFolder.empty() ? "none set" : error);
        return false;
    }
    // Each receive gets a fresh sub-folder, so the files found there after the
    // transfer are exactly the ones it wrote.
    std::string folder;
    do {
        folder = fs::EndingSlash(stagingFolder) + receiveFolderName(::getpid(), ++transferCount_);
    } while (std::filesystem::exists(folder));
    if (!makePrivateFolder(folder, &error)) {
        transferError_ = "The folder for received files cannot be made: " + error;
        return false;
    }
    auto [program, args] = command(false, Protocol, "XMODEM-RECEIVE.dat");
    if (program.empty()) {
        transferError_ = "The transfer protocol " + std::to_string(Protocol) + " is not known.";
        return false;
    }
    transferFolder_ = folder;
    transferTarget_ = localName;
    if (!startTransfer(false, program, args, folder)) {
        std::error_code ec;
        std::filesystem::remove(folder, ec);
        return false;
    }
    return true;
}

void CommControl::AbortTransfer() { stopTransfer(); }

void CommControl::stopTransfer() {
    if (!transfer_.running() || killTimer_) return;
    transfer_.kill();
    killTimer_ = driver_.addTimer(killGrace, false, [this] {
        killTimer_ = 0;
        transfer_.kill(9);
    });
}

void CommControl::transferEnded() {
    driver_.unwatch(transferWatch_);
    transferWatch_ = 0;
    if (progressTimer_) driver_.removeTimer(progressTimer_);
    progressTimer_ = 0;
    if (killTimer_) driver_.removeTimer(killTimer_);
    killTimer_ = 0;
    int status = transfer_.wait();
    transfer_ = proc::Child();
    readTransferReport();  // all the program wrote is in the pipe now
    if (reportWatch_) driver_.unwatch(reportWatch_);
    reportWatch_ = 0;
    if (reportFd_ >= 0) ::close(reportFd_);
    reportFd_ = -1;
    // A transfer program may leave its own line settings (echo, line editing).
    port_.restoreSettings();
    port_.setBlocking(false);
    bool completed = status == 0;
    if (!completed && port_.isOpen()) {
        // The blocks the program left unsent are dropped, and the other side
        // is told to stop with what the line takes now (never waiting).
        port_.dropUnsent();
        port_.writeSome(kCancel);
    }
    resumeReading();
    if (status != 0 && transferError_.empty())
        transferError_ = "The file transfer did not complete (code " + std::to_string(status) + ").";
    if (transferUpload_) {
        FinishedTransfer done{true, completed, transferTarget_, {}};
        if (onFinishFile) onFinishFile(done);
        return;
    }
    // A file is handed on when the transfer completed, or, when it did not,
    // when the program reported it closed with all the bytes its sender
    // announced: a file that arrived whole is filed whatever happened to
    // the closing exchange or to the files after it. Only partial files go.
    std::vector<std::filesystem::path> whole;
    std::vector<std::filesystem::path> partial;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(transferFolder_, ec)) {
        std::error_code sizeError;
        if (!entry.is_regular_file(sizeError)) continue;
        const auto size = entry.file_size(sizeError);
        if (completed || (!sizeError && report_.isWhole(entry.path().filename().string(), size)))
            whole.push_back(entry.path());
        else
            partial.push_back(entry.path());
    }
    std::sort(whole.begin(), whole.end());
    if (!completed && !whole.empty() && partial.empty()) {
        // Only the closing exchange failed: the transfer brought its files.
        closingLost_ = true;
        transferError_.clear();
    }
    for (const auto& file : whole) {
        FinishedTransfer done{false, true, file.string(), file.filename().string()};
        if (!transferTarget_.empty() && whole.size() == 1) {
            // When the name is taken or the move fails, the file is handed on
            // where it is, for the caller to file.
            std::string error;
            if (!fs::exists(transferTarget_) && fs::moveFile(file, transferTarget_, false, &error))
                done.localPath = transferTarget_;
        }
        receivedFileName_ = done.localPath;
        remoteFileName_ = done.remoteName;
        if (onFinishFile) onFinishFile(done);
    }
    for (const auto& file : partial) std::filesystem::remove(file, ec);  // never filed
    std::filesystem::remove(transferFolder_, ec);  // only when it is empty: a whole file not filed stays
}

// The staging sub-folder of a receive names the machine and the process.
// One left behind by a process of this machine that has ended (the program
// was killed during a receive) holds nothing that was filed: it goes.
void CommControl::removeStaleStaging() {
    if (stagingFolder.empty()) return;
    const std::string host = stagingHost();
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(stagingFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("receive-", 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        // receive-HOST-PID-N; older ones are receive-PID-N.
        std::string rest = name.substr(8);
        auto lastDash = rest.rfind('-');
        if (lastDash == std::string::npos || lastDash == 0) continue;
        auto pidDash = rest.rfind('-', lastDash - 1);
        std::string pidText = rest.substr(pidDash == std::string::npos ? 0 : pidDash + 1,
                                          lastDash - (pidDash == std::string::npos ? 0 : pidDash + 1));
        std::string owner = pidDash == std::string::npos ? std::string() : rest.substr(0, pidDash);
        if (!owner.empty() && owner != host) continue;  // another machine's, on a shared data folder
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM) continue;
        stale.push_back(entry.path());
    }
    for (const auto& folder : stale) std::filesystem::remove_all(folder, ec);
}

void CommControl::waitUntilTransferFinished() {
    driver_.runUntil([this] { return !TransferBusy(); }, std::chrono::hours(24 * 365));
}

bool CommControl::setCaptureFile(const std::string& path) {
    if (captureFd_ >= 0) ::close(captureFd_);
    captureFd_ = -1;
    captureFile_.clear();
    captureFilter_.reset();
    if (path.empty()) return true;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    captureFd_ = fd;
    captureFile_ = path;
    return true;
}

void CommControl::capture(std::string_view bytes) {
    if (captureFd_ < 0) return;
    std::string text = captureFilter_.strip(bytes);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(captureFd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace qm::serial
