/*
 * Translates between a carrier's serial settings text and positions in four fixed lists.
 * ReadComSettings splits the text at its commas and looks each field up; ComSettingsText joins the
 * chosen items again. Both directions use the same lists, so reordering a list changes what a
 * position held by a caller means.
 */
#include "carriers/serial_settings.h"

#include "platform/ascii.h"

namespace qm::carriers {
namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// No match is nullopt here, not the -1 that ComSettingsText accepts for an empty choice.
std::optional<int> positionOf(const std::vector<std::string>& list, std::string_view item) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ascii::equalsCaseBlind(list[i], item)) return static_cast<int>(i);
    return std::nullopt;
}

// The range is checked before the cast, because -1 would turn into a huge index.
std::string itemAt(const std::vector<std::string>& list, int position) {
    return position >= 0 && position < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(position)]
                                                                       : std::string();
}

}  // namespace

const std::vector<std::string>& portSpeeds() {
    static const std::vector<std::string> list = {"300",   "1200",  "2400",  "4800",  "9600",
                                                  "19200", "38400", "57600", "115200"};
    return list;
}
const std::vector<std::string>& dataBitsList() {
    static const std::vector<std::string> list = {"4", "5", "6", "7", "8"};
    return list;
}
const std::vector<std::string>& parityNames() {
    static const std::vector<std::string> list = {"Even", "Odd", "None", "Mark", "Space"};
    return list;
}
const std::vector<std::string>& stopBitsList() {
    static const std::vector<std::string> list = {"1", "1.5", "2"};
    return list;
}

SerialSelection ReadComSettings(std::string_view text) {
    // The defaults are positions 8, 2, 4 and 0.
    SerialSelection s{positionOf(portSpeeds(), "115200"), positionOf(parityNames(), "None"),
                      positionOf(dataBitsList(), "8"), positionOf(stopBitsList(), "1")};
    if (text.empty() || text == ",,,") return s;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Empty fields are kept, also after a last comma: "9600,,8" gives "9600", "" and "8".
    for (;;) {
        const auto comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    auto field = [&](std::size_t i) -> std::optional<std::string_view> {
        if (i >= fields.size()) return std::nullopt;
        return fields[i];
    };
    // Missing and empty differ: "9600,n" leaves data bits at nullopt, while "9600,n,,1" takes "8",
    // position 4.
    auto read = [&](std::size_t i, const std::vector<std::string>& list, std::string_view byDefault) {
        auto f = field(i);
        if (!f) return std::optional<int>{};
        return positionOf(list, f->empty() ? byDefault : std::string_view(trim(*f)));
    };
    s.speed = read(0, portSpeeds(), "115200");
    // An empty parity field keeps the default already in s. Only a single letter is looked up, so
    // "E" selects position 0 but "Even" written out becomes None.
    if (auto f = field(1); f && !f->empty()) {
        const std::string letter = trim(*f);
        static const std::vector<std::pair<char, const char*>> letters = {
            {'n', "None"}, {'e', "Even"}, {'o', "Odd"}, {'s', "Space"}, {'m', "Mark"}};
        s.parity = positionOf(parityNames(), "None");
        if (letter.size() == 1)
            for (const auto& [c, name] : letters)
                if (ascii::lower(letter[0]) == c) {
                    s.parity = positionOf(parityNames(), name);
                    break;
                }
    } else if (!f) {
        s.parity = std::nullopt;
    }
    s.dataBits = read(2, dataBitsList(), "8");
    s.stopBits = read(3, stopBitsList(), "1");
    return s;
}

std::string ComSettingsText(int speed, int parity, int dataBits, int stopBits) {
    std::string parityLetter;
    const std::string name = itemAt(parityNames(), parity);
    // The five parity names start with different letters, so the first one is enough to read the
    // choice back. Positions 4, 2, 4, 0 give "9600,n, 8, 1".
    if (!name.empty()) parityLetter = std::string(1, ascii::lower(name[0]));
    return itemAt(portSpeeds(), speed) + "," + parityLetter + ", " + itemAt(dataBitsList(), dataBits) + ", " +
           itemAt(stopBitsList(), stopBits);
}

}  // namespace qm::carriers
