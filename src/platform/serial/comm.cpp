#include "platform/serial/comm.h"

#include <algorithm>
#include <unistd.h>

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
    if (!openPort(&error)) {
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
