// What the terminal's choosers offer: the carriers to dial (those with
// claim files waiting, and all of them), the claim files waiting for the
// session carrier, the proposed name of a manual download, and the seven
// transfer protocols.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shared_values.h"

namespace qm::transmission {

// One line of the carrier chooser: the name padded to 20 characters, the
// phone number, 100 blanks and the abbreviation (out of sight to the right).
std::string carrierLine(const std::string& name, const std::string& phone, const std::string& abbr);
// The abbreviation at the end of a chooser line.
std::string abbrOfLine(const std::string& line);

// One line per carrier with pending out-box files, in abbreviation order
// (none without STATUS.dbf); one line per carrier but ZZ, in table order.
std::vector<std::string> pendingCarrierLines(const std::filesystem::path& dataFolder);
std::vector<std::string> allCarrierLines(const std::filesystem::path& dataFolder);

// The pending out-box FILE values of the carrier, in table order.
std::vector<std::string> pendingFiles(const std::filesystem::path& dataFolder, const std::string& abbr);
// A FILE value as a full path: with a folder as it is, else in the carrier folder.
std::string claimFilePath(const std::string& file, const std::string& carrierFolder);

// The receive-file chooser's proposal: the first free MAIL name in the
// ReceivePath folder (made when missing); "" when all are taken.
std::string proposedReceiveName(const std::string& receivePath, const std::string& abbr, int dateNumber);

inline constexpr std::array<const char*, 7> kProtocolNames = {"XModem Checksum", "XModem CRC", "XModem 1K", "YModem",
                                                              "YModem-G",        "ZModem",     "Kermit"};

}  // namespace qm::transmission
