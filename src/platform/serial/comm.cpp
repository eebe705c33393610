#include "platform/serial/comm.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <cctype>
#include <optional>

namespace qm::serial {

namespace {

constexpr std::string_view kNoCarrier = "NO CARRIER";
const std::vector<std::string> kDialResults = {"CONNECT", "BUSY", "NO CARRIER", "NO DIALTONE", "NO DIAL TONE",
                                               "NO ANSWER", "ERROR"};

std::string trimmedLine(std::string_view text) {
    std::size_t end = text.find_first_of("\r\n");
    text = text.substr(0, end);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// The transfer programs this control runs (lrzsz under either of its
// names, and G-Kermit).
bool isTransferProgram(const std::string& name) {
    for (const char* program : {"rz", "sz", "rx", "sx", "rb", "sb", "lrz", "lsz", "lrx", "lsx", "lrb", "lsb", "gkermit"})
        if (name == program) return true;
    return false;
}

// Whether process `pid` has the device `device` open.
bool holdsDevice(long pid, const struct stat& device) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        struct stat held {};
        if (::stat(fd.path().c_str(), &held) != 0) continue;
        if (S_ISCHR(device.st_mode) ? (S_ISCHR(held.st_mode) && held.st_rdev == device.st_rdev)
                                    : (held.st_dev == device.st_dev && held.st_ino == device.st_ino))
            return true;
    }
    return false;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

long parentOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("PPid:", 0) == 0) return std::strtol(line.c_str() + 5, nullptr, 10);
    return 0;
}

}  // namespace

bool isDialable(std::string_view number) {
    static constexpr std::string_view kAllowed = " ,-()*#+./!@WPTwpt";
    return std::all_of(number.begin(), number.end(), [](char c) {
        return (c >= '0' && c <= '9') || kAllowed.find(c) != std::string_view::npos;
    });
}

CommControl::CommControl(ev::Driver& driver) : driver_(driver) {}

CommControl::~CommControl() {
    onReceived = nullptr;
    onCarrierChanged = nullptr;
    onFinishFile = nullptr;
    onPrepareFile = nullptr;
    onProgress = nullptr;
    if (transferWatch_) driver_.unwatch(transferWatch_);
    if (progressTimer_) driver_.removeTimer(progressTimer_);
    if (killTimer_) driver_.removeTimer(killTimer_);
    if (reportWatch_) driver_.unwatch(reportWatch_);
    if (reportTimer_) driver_.removeTimer(reportTimer_);
    if (reportFd_ >= 0) ::close(reportFd_);
    transfer_ = proc::Child();
    setCaptureFile("");
    closePort();
}

bool CommControl::openPort(std::string* error) {
    if (port_.isOpen()) return true;
    auto settings = parseCommSettings(CommSettings);
    if (!settings) {
        if (error) *error = "The line settings \"" + CommSettings + "\" are not valid (for example 115200,n,8,1).";
        return false;
    }
    std::string device = resolveModemDevice(ModemName, devFolder);
    if (device.empty()) {
        if (error) *error = "No modem port was found on this machine.";
        return false;
    }
    if (!port_.open(device, *settings, error)) return false;
    matcher_.clear();
    resumeReading();
    return true;
}

// A transfer program a stopped run left on the port (its program was
// killed during a transfer) still reads the modem's answers and writes its
// own packets to it: it is ended before a dial. One whose program still runs
// and holds the port (another program using the modem) is left, and the
// dial does not start.
bool CommControl::endLeftOverTransfers(std::string* error) {
    struct stat device {};
    if (!port_.isOpen() || ::fstat(port_.fd(), &device) != 0) return true;
    const uid_t user = ::geteuid();
    std::vector<long> leftOver;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (pid == ::getpid() || (transfer_.running() && pid == transfer_.pid())) continue;
        struct stat owner {};
        if (::stat(process.path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
        const std::string program = firstLine(process.path().string() + "/comm");
        if (!isTransferProgram(program) || !holdsDevice(pid, device)) continue;
        const long parent = parentOf(pid);
        if (parent > 1 && parent != ::getpid() && holdsDevice(parent, device)) {
            if (error)
                *error = "The modem port " + port_.device() + " is in use by another program's file transfer (" +
                         program + ", process " + std::to_string(pid) + ", started by process " +
                         std::to_string(parent) + "). Wait until it has ended, or end it, and dial again.";
            return false;
        }
        leftOver.push_back(pid);
    }
    if (leftOver.empty()) return true;
    // Nothing it writes meanwhile is taken as the modem's or shown.
    pauseReading();
    for (long pid : leftOver) ::kill(static_cast<pid_t>(pid), SIGTERM);
    auto allGone = [&leftOver] {
        return std::all_of(leftOver.begin(), leftOver.end(), [](long pid) {
            // Gone, or only a zombie its new parent has yet to collect.
            if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
            const std::string state = firstLine("/proc/" + std::to_string(pid) + "/stat");
            const auto close = state.rfind(')');
            return close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z';
        });
    };
    // A program blocked on a line that takes nothing never sees the first signal.
    for (int i = 0; i * 20 < killGrace.count() && !allGone(); ++i) pause(std::chrono::milliseconds(20));
    for (long pid : leftOver) ::kill(static_cast<pid_t>(pid), SIGKILL);
    for (int i = 0; i < 100 && !allGone(); ++i) pause(std::chrono::milliseconds(20));
    if (!allGone()) {
        resumeReading();
        if (error)
            *error = "A file transfer an earlier session left running still holds the modem port " + port_.device() +
                     " and could not be ended.";
        return false;
    }
    leftOverEnded_ = leftOver.size();
    // What it had brought whole is kept for filing, now that it has ended.
    removeStaleStaging();
    // Its last packets, and the modem's answers to them, may still be on
    // their way, and the modem may hold the start of a command made of
    // them: a carriage return ends that, and the line is let go quiet.
    port_.writeSome("\r");
    for (int quiet = 0, i = 0; quiet < 5 && i < 100; ++i) {
        int waiting = 0;
        port_.dropUnread();
        pause(std::chrono::milliseconds(20));
        quiet = ::ioctl(port_.fd(), FIONREAD, &waiting) == 0 && waiting == 0 ? quiet + 1 : 0;
    }
    port_.dropUnread();
    matcher_.clear();
    resumeReading();
    return true;
}

void CommControl::closePort() {
    pauseReading();
    if (carrierTimer_) driver_.removeTimer(carrierTimer_);
    carrierTimer_ = 0;
    port_.close();
    if (online_) setOnline(false);
}

void CommControl::pauseReading() {
    if (watchId_) driver_.unwatch(watchId_);
    watchId_ = 0;
}

void CommControl::resumeReading() {
    if (!port_.isOpen() || watchId_) return;
    watchId_ = driver_.watch(port_.fd(), ev::Readable, [this](int) { onReadable(); });
}

void CommControl::onReadable() {
    char buffer[4096];
    for (;;) {
        long n = port_.readSome(buffer, sizeof buffer);
        if (n < 0) {
            lineClosed();
            return;
        }
        if (n == 0) return;
        received(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) < sizeof buffer) return;
    }
}

void CommControl::received(std::string_view bytes) {
    matcher_.append(bytes);
    capture(bytes);
    if (onReceived) onReceived(bytes);
    // Without modem lines the modem's own words tell that the call ended.
    if (online_ && !port_.hasModemLines()) {
        carrierTail_.append(bytes);
        if (carrierTail_.find(kNoCarrier) != std::string::npos) {
            carrierTail_.clear();
            ++drops_;
            setOnline(false);
            return;
        }
        if (carrierTail_.size() > kNoCarrier.size()) carrierTail_.erase(0, carrierTail_.size() - kNoCarrier.size());
    }
}

void CommControl::lineClosed() {
    ++drops_;
    pauseReading();
    if (carrierTimer_) driver_.removeTimer(carrierTimer_);
    carrierTimer_ = 0;
    port_.close();
    if (online_) setOnline(false);
}

void CommControl::setOnline(bool online) {
    if (online_ == online) return;
    online_ = online;
    carrierTail_.clear();
    if (online && port_.hasModemLines() && !carrierTimer_)
        carrierTimer_ = driver_.addTimer(std::chrono::milliseconds(250), true, [this] { pollCarrier(); });
    if (!online && carrierTimer_) {
        driver_.removeTimer(carrierTimer_);
        carrierTimer_ = 0;
    }
    if (onCarrierChanged) onCarrierChanged();
}

void CommControl::pollCarrier() {
    auto dcd = port_.carrier();
    if (online_ && dcd && !*dcd) {
        ++drops_;
        setOnline(false);
    }
}

void CommControl::pause(std::chrono::milliseconds time) {
    bool over = false;
    int timer = driver_.addTimer(time, false, [&over] { over = true; });
    driver_.runUntil([&over] { return over; }, time + std::chrono::seconds(1));
    driver_.removeTimer(timer);
}

int CommControl::waitInternal(std::vector<std::string> alternatives, std::chrono::milliseconds limit) {
    if (!port_.isOpen()) return -1;
    ++waitDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{waitDepth_};
    matcher_.begin(alternatives);
    unsigned generation = matcher_.generation();
    if (auto found = matcher_.find()) return *found;
    bool timedOut = false;
    unsigned drops = drops_;
    // A wait made during a call ends when the call ends (a drop or a hang-up).
    const bool duringCall = online_;
    std::optional<int> found;
    int timer = driver_.addTimer(limit, false, [&timedOut] { timedOut = true; });
    auto done = [&] {
        if (found) return true;
        if (timedOut || drops_ != drops || !port_.isOpen() || (duringCall && !online_)) return true;
        if (matcher_.generation() != generation) {  // a wait inside this one's callbacks has ended
            matcher_.begin(alternatives);
            generation = matcher_.generation();
        }
        found = matcher_.find();
        return found.has_value();
    };
    driver_.runUntil(done, limit + std::chrono::seconds(1));
    driver_.removeTimer(timer);
    return found ? *found : -1;
}

int CommControl::WaitFor(std::string_view text, std::string_view delimiter, int timeoutMs) {
    return waitInternal(splitAlternatives(text, delimiter), std::chrono::milliseconds(std::max(0, timeoutMs)));
}

bool CommControl::SendText(std::string_view text) { return writeServing(text, commandTimeout); }

bool CommControl::writeServing(std::string_view bytes, std::chrono::milliseconds limit) {
    // The line belongs to a running transfer program; a write that waits for
    // room already waits, and a second one would put its bytes among those.
    if (!port_.isOpen() || transfer_.running() || writeWaiting_) return false;
    const unsigned drops = drops_;
    const bool duringCall = online_;
    bool over = false;
    int timer = 0;
    while (!bytes.empty()) {
        long n = port_.writeSome(bytes);
        if (n < 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (bytes.empty() || over) break;
        if (n > 0) continue;
        // No room on the line: the driver runs until there is, the time is
        // up, or the line or the call ends.
        if (!timer) timer = driver_.addTimer(limit, false, [&over] { over = true; });
        bool room = false;
        int watch = driver_.watch(port_.fd(), ev::Writable, [&room](int) { room = true; });
        writeWaiting_ = true;
        driver_.runUntil([&] { return room || over || drops_ != drops || !port_.isOpen() || (duringCall && !online_); },
                         limit + std::chrono::seconds(1));
        writeWaiting_ = false;
        driver_.unwatch(watch);
        if (drops_ != drops || !port_.isOpen() || (duringCall && !online_)) break;
    }
    if (timer) driver_.removeTimer(timer);
    return bytes.empty();
}

bool CommControl::SendLine(std::string_view text) {
    std::string line(text);
    line += '\r';
    return SendText(line);
}

void CommControl::DisplayLine(std::string_view text) {
    if (!onReceived) return;
    std::string line(text);
    line += "\r\n";
    onReceived(line);
}

bool CommControl::dial() {
    if (online_) return true;
    std::string error;
    if (!isDialable(PhoneNumber)) {
        dialResult_ = "The phone number \"" + PhoneNumber + "\" holds characters a modem cannot dial.";
        return false;
    }
    leftOverEnded_ = 0;
    if (!openPort(&error) || !endLeftOverTransfers(&error)) {
        dialResult_ = error;
        return false;
    }
    matcher_.clear();
    if (!SendText("ATZ\r") || waitInternal({"OK", "ERROR"}, commandTimeout) != 0) {
        dialResult_ = port_.isOpen() ? "NO RESPONSE FROM MODEM" : "The modem line has closed.";
        return false;
    }
    if (!SendText("ATDT" + PhoneNumber + "\r")) {
        dialResult_ = "The modem line has closed.";
        return false;
    }
    int result = waitInternal(kDialResults, dialTimeout);
    if (result < 0) {
        dialResult_ = port_.isOpen() ? "NO ANSWER" : "The modem line has closed.";
        if (port_.isOpen()) SendText("\r");  // any character ends the modem's dialling
        return false;
    }
    dialResult_ = kDialResults[static_cast<std::size_t>(result)];
    if (result != 0) return false;
    // "CONNECT 33600": the rest of the modem's line belongs to the result.
    if (waitInternal({"\n"}, std::chrono::milliseconds(500)) == 0)
        dialResult_ = trimmedLine("CONNECT" + matcher_.consumed());
    ++calls_;
    setOnline(true);
    return true;
}

void CommControl::dropDtr() {
    if (!port_.setDtr(false)) return;
    pause(std::chrono::milliseconds(500));
    port_.setDtr(true);
}

void CommControl::hangUp() {
    if (hangingUp_) return;  // asked again while the escape's pauses keep the loop running
    hangingUp_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{hangingUp_};
    if (!port_.isOpen()) {
        setOnline(false);
        return;
    }
    if (port_.hasModemLines()) {
        dropDtr();
    } else {
        // A line that takes no command within the guard time (its other side
        // reads nothing) is given up on: DTR is dropped where that can be done.
        pause(guardTime);
        bool escaped = writeServing("+++", guardTime);
        if (escaped) {
            pause(guardTime);
            matcher_.clear();  // the escape's own OK is not the hang-up's
            if (writeServing("ATH0\r", guardTime)) waitInternal({"OK"}, commandTimeout);
        } else {
            dropDtr();
        }
    }
    setOnline(false);
}

}  // namespace qm::serial
