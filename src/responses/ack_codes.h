// The support file 997CODES: the texts of acknowledgment codes.
//
// A plain text file "997CODES" (no extension) in the data folder of
// comma-separated fields read three at a time: element id, code, text.
// Commas and line ends both separate fields; a field in double quotes may hold
// commas and loses its quotes.
//     AK304,8,"Segment Has Data Element Errors"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::responses {

inline constexpr std::string_view kAckCodesFile = "997CODES";

// The fields of a 997CODES text in order.
std::vector<std::string> ackCodeFields(std::string_view text);

// The text of the first record whose element id and code equal `elementId`
// and `code` exactly (letter case counts), or "" when there is none. The file
// is read afresh on every call. A missing or unreadable file throws
// NumberedError 53 naming it.
std::string Get997Error(const std::filesystem::path& dataFolder, std::string_view elementId, std::string_view code);

}  // namespace qm::responses
