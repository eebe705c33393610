// Translating an X12 277 claim-status file into a fixed-width readable
// report: a title block with a column heading, a status date and batch line,
// a heading per service provider, and for every claim status (STC) a row with
// payer, subscriber, patient and trace number, followed by the meanings of its
// category, status and entity codes from the support table 277CODES. A
// category that the table marks as a rejection is printed as "WARNING: ".
#pragma once

#include <filesystem>
#include <string>

#include "platform/dialogs/prompter.h"

namespace qm::responses {

inline constexpr const char* kClaimStatusCodesTable = "277CODES";

// `str277FileContents` comes back with its CR LF pairs removed. Segments that
// end in a lone CR or LF are read as if they ended in CR LF. Every line of the
// result ends in CR LF. A missing 277CODES, or any other error, shows the
// error box ("in Translate277"): Retry repeats the step, Ignore goes on with
// the next segment, Abort ends with an empty result.
std::string Translate277(std::string& str277FileContents, const std::filesystem::path& dataFolder,
                         dlg::Prompter& prompter);

}  // namespace qm::responses
