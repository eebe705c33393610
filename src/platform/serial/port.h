// A serial port (a device or a pseudo-terminal) opened raw through termios
// with the line settings of a carrier. The descriptor stays available so the
// file transfer programs can run on it.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/line_settings.h"

namespace qm::serial {

// The device a modem name stands for: "" takes the machine's first serial
// port; a path is found without regard to the letter case of its last part.
// Empty when there is none.
std::string resolveModemDevice(const std::string& modemName, const std::string& devFolder = "/dev");

class Port {
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens `device` raw with `settings`. False with a message in `error`
    // when the device is missing, is not a terminal or refuses the settings.
    bool open(const std::string& device, const LineSettings& settings, std::string* error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& device() const { return device_; }

    // Whether the port has modem control lines (a pseudo-terminal has none).
    bool hasModemLines() const { return modemLines_; }
    // Data carrier detect; nullopt without modem lines.
    std::optional<bool> carrier() const;
    // Raises or drops DTR; false without modem lines.
    bool setDtr(bool on);

    // Non-blocking read of what is there: the byte count, 0 when nothing
    // waits, -1 when the line has closed (the other side went away).
    long readSome(char* buffer, std::size_t size);
    // Write of what the line takes now, never waiting for room (the port is
    // non-blocking while no transfer program owns it): the byte count (0 when
    // the line has no room), -1 when the line is closed or fails.
    long writeSome(std::string_view bytes);
    // Drops what was written but has not yet left (a cut-off transfer's
    // blocks), so that what follows goes out at once.
    void dropUnsent();
    // Drops what the line has brought and nobody has read yet.
    void dropUnread();

    // The file transfer programs expect a blocking descriptor; the port is
    // non-blocking otherwise.
    void setBlocking(bool blocking);
    // Puts back the line settings made at open (a transfer program may
    // leave its own behind, echo among them).
    bool restoreSettings();

private:
    int fd_ = -1;
    bool modemLines_ = false;
    termios settings_{};
    std::string device_;
};

}  // namespace qm::serial
