// The program's two plain-text logs in the data folder. Both may hold
// patient data, so they are created readable by their owner only (0600).
// Lines end in CR LF, as the files always had.
#pragma once

#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::common {

inline constexpr const char* kErrorLogName = "errorlog.txt";
inline constexpr const char* kTraceLogName = "Log.txt";

// Replaces errorlog.txt in the data folder with three lines: the current date
// and time in the general date form, the message, and LastRawRecord. When the
// file cannot be written the common error box names "WriteErrorFile"; Retry
// tries again, Abort and Ignore give up. The file is written without a flush
// of its own: it goes to the disk with the next durable point of the run
// that writes it (see dbf::flushWrittenTables).
void WriteErrorFile(const SharedValues& shared, dlg::Prompter& prompter, std::string_view message);

// The trace log: while TroubleshooterLogOn is set ("/LOG" on the command
// line), appends the text as one line to Log.txt in the data folder;
// otherwise does nothing. It never fails its caller.
void TLog(const SharedValues& shared, std::string_view text);

}  // namespace qm::common
