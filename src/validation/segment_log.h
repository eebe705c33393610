// The segment log SEGLOG.txt in the data folder: while the troubleshooting
// value SegmentLogOn is 1, each carrier's walk writes the positions of the
// rule matrix and of the record it is on, one line per change.
#pragma once

#include "validation/engine_context.h"

namespace qm::validation {

inline constexpr const char* kSegmentLogName = "SEGLOG.txt";
inline constexpr const char* kSegmentLogHeader = "Matrix, Raw Data";

// The carrier's set-up: reads SegmentLogOn and SegmentLogSize (key
// Troubleshooting) and, when the log is on, closes a log still open, deletes
// a file longer than SegmentLogSize bytes, creates SEGLOG.txt anew and
// writes the date and time and "Matrix, Raw Data".
void openSegmentLog(EngineContext& ctx);

// After a move of the matrix cursor: "<matrix SEGINDEX>, <record SEGINDEX>"
// when the matrix is on a row, a log was opened in this call and the line
// differs from the last one written.
void writeSegmentLogLine(EngineContext& ctx);

// Closes the log file (nothing when none is open).
void closeSegmentLog(EngineContext& ctx);

}  // namespace qm::validation
