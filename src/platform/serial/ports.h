// The machine's serial ports: the device names under /dev of the kinds a
// modem is attached by (ttyS*, ttyUSB*, ttyACM*), in a stable order: by
// kind in that order, then by the number after the kind's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::serial {

// Full paths ("/dev/ttyUSB0"); `devFolder` is "/dev" outside tests.
std::vector<std::string> listSerialPorts(const std::filesystem::path& devFolder = "/dev");

// Sorts names (or paths) of serial devices into the order above; names of
// other kinds are dropped.
std::vector<std::string> orderSerialPorts(std::vector<std::string> paths);

}  // namespace qm::serial
