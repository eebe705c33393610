// What kind of file a received report is, judged from its text alone.
//
// The answers are the texts every caller compares against, exactly:
//   "997"   an X12 997 functional or TA1 interchange acknowledgment
//   "277"   an X12 claim-status response
//   "ERA"   an X12 835 remittance advice
//   "UB92"  an X12 837 institutional claim file
//   "Claim" an X12 837 professional claim file
//   "ZIP"   a zip archive (report list and mailbox only)
//   ""      anything else, and every text under 106 characters
#pragma once

#include <string>
#include <string_view>

namespace qm::responses {

inline constexpr std::string_view kKind997 = "997";
inline constexpr std::string_view kKind277 = "277";
inline constexpr std::string_view kKindEra = "ERA";
inline constexpr std::string_view kKindUb92 = "UB92";
inline constexpr std::string_view kKindClaim = "Claim";
inline constexpr std::string_view kKindZip = "ZIP";

// The report list's and the mailbox's detector. A text of 106 characters or
// more loses every CR and LF in the caller's variable before it is tested
// (a shorter one is left alone). The separators come from characters 104
// (element) and 106 (terminator) of what is left; an X12 text is a 997 only
// when it holds terminator + "AK1" + separator or terminator + "TA1" +
// separator.
std::string AutoDetectFileType(std::string& text);

// The notepad's detector: the text is left as it is; it must begin with "ISA"
// itself (line breaks before it give ""), "AK1" or "TA1" anywhere makes a
// 997, and it never answers "ZIP".
std::string AutoDetectFileTypeOfEditor(std::string_view text);

}  // namespace qm::responses
