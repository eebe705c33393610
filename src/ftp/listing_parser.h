// Turns the text of a LIST reply (Unix "ls -l" lines or DOS lines) into file
// entries. Outside input: any text gives a list or nothing, never a crash.
#pragma once

#include "ftp/ftp_file.h"

#include <optional>
#include <string>

namespace qm::ftp {

// The whole reply; nothing when a line cannot be read. `now` decides the year
// of dates listed with a time of day.
std::optional<CFtpFiles> ParseDirectoryListing(const std::string& listing, const FtpDateTime& now);

// 1-based position of the month's first letter in a Unix line, 0 when there
// is none. Throws std::invalid_argument for a line beginning " mon ".
int GetDateStartPosition(const std::string& line);

// The 12-character Unix date field ("Jan 15 12:34", "Jan 15  2003");
// nothing when it does not spell a date.
std::optional<FtpDateTime> ParseListingDate(const std::string& field, const FtpDateTime& now);

// The local date and time now.
FtpDateTime LocalNow();

}  // namespace qm::ftp
