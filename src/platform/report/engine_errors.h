// The report engine's failure numbers and their texts. A run of the engine
// answers 0 or one of these numbers; the report window turns the number into
// its message. The numbers are the ones report templates have always used,
// so the window's message table and saved trace texts stay meaningful.
#pragma once

#include <string>

#include "platform/numbered_error.h"

namespace qm::report {

// Numbers this engine gives itself.
inline constexpr int kInvalidParentWindow = 20502; // no window to show the preview in
inline constexpr int kTemplateNotFound = 20504;    // no template file, or a name no definition is known for
inline constexpr int kNoPrintDestination = 20505;  // a destination other than window, printer or file
inline constexpr int kInvalidFileName = 20507;     // the data file is missing or names no table
inline constexpr int kInvalidPrinter = 20513;      // the printer cannot be opened
inline constexpr int kPrintFileExists = 20514;     // a saved report never replaces a file
inline constexpr int kUnableToLoadReport = 20525;  // a sub-report name the template does not have
inline constexpr int kNoDefaultPrinter = 20526;
inline constexpr int kDiskFull = 20529;
inline constexpr int kFileIoError = 20530;         // the saved report could not be written
inline constexpr int kUnableToOpenDatabase = 20533;  // the data table exists but cannot be read
inline constexpr int kRequestCancelled = 20545;    // the user cancelled; the window closes silently

// The number of the failure "the template and the data table do not fit
// together" (a column the template reads is missing from the data table).
// The window answers it with the outdated-format message, not with an
// engine message. It is the automation error code 0x80010108 as a signed
// 32-bit number.
inline constexpr int kStructureConflict = -2147417848;

// Thrown by the engine (never returned from a run) when the template and the
// data table do not fit together.
class StructureConflict : public NumberedError {
public:
    explicit StructureConflict(const std::string& text) : NumberedError(kStructureConflict, text) {}
};

// Thrown by an engine setting the template refuses (an unknown sub-report).
class EngineError : public NumberedError {
public:
    using NumberedError::NumberedError;
};

// The text of a failure number, or nullptr for a number without a text of
// its own. 20504 (template not found) and 20507 (invalid file name) have
// texts here too; the window frames them differently (see the window).
const char* engineErrorText(int number);

}  // namespace qm::report
