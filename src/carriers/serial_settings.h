// The serial line settings text of a carrier (COMSET): "speed,p, d, s" as
// the settings dialog writes it ("9600,n, 8, 1"), read back from any text of
// comma-separated fields. Data bits 4 to 8, stop bits 1, 1.5 and 2 and the
// Mark and Space parities stay in the text as chosen; the serial layer maps
// or refuses what the line cannot do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::carriers {

const std::vector<std::string>& portSpeeds();    // "300" .. "115200"
const std::vector<std::string>& dataBitsList();  // "4" .. "8"
const std::vector<std::string>& parityNames();   // "Even", "Odd", "None", "Mark", "Space"
const std::vector<std::string>& stopBitsList();  // "1", "1.5", "2"

// The list positions a settings text selects; nullopt where a field is no
// item of its list (or missing), which the dialog reports.
struct SerialSelection {
    std::optional<int> speed, parity, dataBits, stopBits;
};

// Empty and ",,," give the defaults (115200, None, 8, 1). Fields are
// trimmed; an empty field takes its default; the parity letter (n, e, o, s,
// m) is read without regard to case, any other text is None.
SerialSelection ReadComSettings(std::string_view text);

// "speed,p, d, s" from list positions; a position without an item (-1)
// contributes an empty field.
std::string ComSettingsText(int speed, int parity, int dataBits, int stopBits);

}  // namespace qm::carriers
