/*
 * Opens a serial device in raw mode and does all reading, writing, flushing and modem-line control
 * on the one descriptor it owns. Opening stores the descriptor and its settings only after the
 * required steps have succeeded, so a failed attempt leaves the port closed. The descriptor starts
 * non-blocking, and reads and writes return 0 for "nothing possible now" and -1 for a closed or
 * failed line, which callers must keep apart.
 */
#include "platform/serial/port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/fs.h"
#include "platform/serial/ports.h"

namespace qm::serial {

namespace {

speed_t speedConstant(int speed) {
    switch (speed) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

std::string errnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

std::string resolveModemDevice(const std::string& modemName, const std::string& devFolder) {
    if (modemName.empty()) {
        auto ports = listSerialPorts(devFolder);
        return ports.empty() ? std::string() : ports.front();
    }
    std::filesystem::path path(modemName);
    if (path.is_relative()) path = std::filesystem::path(devFolder) / path;
    // Every part of the path may differ in letter case (the name is kept in capitals).
    std::filesystem::path found = path.root_path();
    for (const auto& part : path.relative_path()) {
        auto match = fs::findCaseBlind(found, part.string());
        // A part without a match is taken as given, so a missing device still yields a full path
        // for the error text of open.
        found = match ? *match : found / part;
    }
    return found.string();
}

Port::~Port() { close(); }

bool Port::open(const std::string& device, const LineSettings& settings, std::string* error) {
    close();
    // O_NONBLOCK also keeps the open itself from waiting for carrier, O_NOCTTY keeps the line from
    // becoming the controlling terminal, and O_CLOEXEC closes this descriptor in programs started
    // later.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("The modem port " + device + " cannot be opened", errno);
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        if (error) *error = "The modem port " + device + " is not a serial device.";
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        // Saved before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        if (error) *error = errnoText("The modem port " + device + " cannot be set up", e);
        return false;
    }
    ::cfmakeraw(&t);
    speed_t speed = speedConstant(settings.speed);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // The device keeps flags from its last user, and cfmakeraw does not reset all of these, so
    // they are cleared before the chosen ones are set.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL makes the driver ignore a carrier loss, which is why carrier() asks for it; HUPCL
    // drops the modem lines at the last close.
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    switch (settings.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (settings.parity) {
    case 'e': t.c_cflag |= PARENB; break;
    case 'o': t.c_cflag |= PARENB | PARODD; break;
    // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
    case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        int e = errno;
        ::close(fd);
        if (error) *error = errnoText("The modem port " + device + " refuses the line settings", e);
        return false;
    }
    int lines = 0;
    // A terminal without modem lines, such as a pseudo-terminal, still opens; carrier() then gives
    // nullopt and setDtr() false.
    modemLines_ = ::ioctl(fd, TIOCMGET, &lines) == 0;
    settings_ = t;
    fd_ = fd;
    device_ = device;
    return true;
}

// Puts back what open applied, for use after another program has changed the terminal's settings.
bool Port::restoreSettings() {
    return fd_ >= 0 && ::tcsetattr(fd_, TCSANOW, &settings_) == 0;
}

void Port::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    modemLines_ = false;
}

std::optional<bool> Port::carrier() const {
    if (fd_ < 0 || !modemLines_) return std::nullopt;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return std::nullopt;
    return (lines & TIOCM_CD) != 0;
}

bool Port::setDtr(bool on) {
    if (fd_ < 0 || !modemLines_) return false;
    int bit = TIOCM_DTR;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

long Port::readSome(char* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) return static_cast<long>(n);
        // With VMIN at 1 an idle line gives EAGAIN, so a read of 0 bytes means the line was hung
        // up.
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

long Port::writeSome(std::string_view bytes) {
    if (fd_ < 0) return -1;
    if (bytes.empty()) return 0;
    for (;;) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        // May be less than was asked for; the caller has to send the rest again from that offset.
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

void Port::dropUnsent() {
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

void Port::dropUnread() {
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

// The flag belongs to the open file description, so the change also reaches a child process that
// shares this descriptor.
void Port::setBlocking(bool blocking) {
    if (fd_ < 0) return;
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) return;
    ::fcntl(fd_, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

}  // namespace qm::serial
