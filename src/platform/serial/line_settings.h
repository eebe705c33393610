// The line settings text of a serial port ("115200,n,8,1": speed, parity,
// data bits, stop bits) read into its parts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::serial {

struct LineSettings {
    int speed = 115200;   // bits per second, one of the speeds the system offers
    char parity = 'n';    // 'n' none, 'e' even, 'o' odd, 'm' mark, 's' space
    int dataBits = 8;     // 5 to 8
    int stopBits = 1;     // 1 or 2
};

// Reads "speed,parity,data bits,stop bits" (blanks around the parts allowed,
// the parity letter in either case). nullopt for anything else: a missing or
// extra part, an unknown speed, parity letter, data or stop bit count.
std::optional<LineSettings> parseCommSettings(std::string_view text);

// The speeds parseCommSettings accepts, ascending.
const int* supportedSpeeds(std::size_t* count);

}  // namespace qm::serial
