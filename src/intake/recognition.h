// Recognising a claim file as X12 837 or NSF, rewriting it with one segment
// (or record) per line, and counting its claims. Both steps work on the
// working copy in the carrier folder; the original and its untouched copy
// are never touched. Both read the file in blocks, so their memory use does
// not grow with the file.
//
// Also the progress window as the intake steps see it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

// The labels and the progress bar of the batch run's progress window that
// the intake steps write. Each change is shown at once (the run does not
// return to the message loop between steps). The window implements it;
// NullIntakeProgress serves tests and runs without a window.
class IntakeProgress {
public:
    virtual ~IntakeProgress() = default;
    virtual void setCurrentAction(std::string_view text) = 0;   // lblCurrentAction
    virtual void setCheckingXofY(std::string_view text) = 0;    // lblCheckingXofY
    virtual void setBarMax(std::int64_t max) = 0;               // ProgBarCurrentAction.Max
    virtual void setBarValue(std::int64_t value) = 0;           // ProgBarCurrentAction.Value
};

class NullIntakeProgress : public IntakeProgress {
public:
    void setCurrentAction(std::string_view) override {}
    void setCheckingXofY(std::string_view) override {}
    void setBarMax(std::int64_t) override {}
    void setBarValue(std::int64_t) override {}
};

inline constexpr std::string_view kStopped = "{STOP}";  // CurrentClaimFile after a stop

inline constexpr std::string_view kFormatAnsi = "ANSI";  // ClaimFileFormat of an X12 file
inline constexpr std::string_view kFormatNsf = "NSF";
inline constexpr std::string_view kClaimTypeInstitutional = "UB92";  // ClaimType
inline constexpr std::string_view kClaimTypeProfessional = "PROF";
// Anywhere in an X12 file, marks it as institutional.
inline constexpr std::string_view kInstitutionalVersion = "004010X096";

inline constexpr std::string_view kExaminingAction = "Examining Claims Batch";
inline constexpr std::string_view kCountingAction = "Getting Claim and Record Count";

inline constexpr std::string_view kNotAClaimFileTitle = "Error 1300";
inline constexpr std::string_view kNotAClaimFileText =
    "Error 1300: The file specified does not appear to be a valid claim file";
// Added as a second line when the file begins "ISA" but its interchange
// header cannot be read.
inline constexpr std::string_view kUnreadableHeaderText =
    "The interchange header (ISA) must be 106 characters long and hold the element separator, the "
    "component separator and the segment terminator at positions 104, 105 and 106.";

// RecordParseFile: recognises the working copy at `path` and rewrites it in
// place.
//  - Begins "ISA": every CR LF pair is removed; ElementSeparator,
//    SubElementSeparator and SegmentTerminator become characters 104, 105 and
//    106 of that text; ClaimType is "UB92" when "004010X096" occurs anywhere,
//    else "PROF"; each segment terminator is followed by CR LF.
//  - Begins "AA0" (NSF): ElementSeparator becomes the character 29; every
//    pair of character 29 becomes CR LF; other line ends stay.
//  - In both, the special characters # ! @ $ % ^ & ( ) < > ? / \ [ ] become
//    blanks unless one of the three separators (as they stand then) is that
//    character; the file is written back followed by one CR LF.
//  - ClaimFileEncoding: what the whole text decides (common::
//    DecideTextEncoding), an X12 file's with its CR LF pairs removed, as its
//    values are read. A UTF-8 byte-order mark before "ISA" decides UTF-8 and
//    stays at the start of the rewritten text (read past by GetClaimCount
//    and the load), so that the working copy taken up again decides alike.
//  - Anything else (an empty file, a byte-order mark alone, lower-case "isa"...):
//    the "Error 1300" box, CurrentClaimFile = "{STOP}", the file untouched.
//    So is a file that begins "ISA" whose header is shorter than 106
//    characters or does not carry its element separator at position 104, or
//    whose separators are letters, digits or blanks or not distinct (then
//    with a second line saying so).
// Failures (file locked, disk full) show the common error box naming
// "RecordParseFile"; Abort leaves the file as it was and sets "{STOP}".
void RecordParseFile(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                     const std::filesystem::path& path);

// GetClaimCount: the number of claims in the rewritten working copy: the
// lines after the first that begin "CLM" (X12, first line "ISA") or "CA0"
// (NSF, first line "AA0"). Sets ClaimFileFormat to "ANSI" or "NSF" from the
// first line (a byte-order mark before it passed over); leaves it unchanged
// and answers 0 for an empty or unrecognised file. Lines end at CR LF, CR or
// LF. Failures show the common error box naming "GetClaimCount" and answer
// what was counted.
std::int32_t GetClaimCount(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                           const std::filesystem::path& path);

}  // namespace qm::intake
