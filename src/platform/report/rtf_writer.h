// A filled report as a rich-text document (what "save" writes): title, run
// date, page numbers in the header, the column headings, each group's heading,
// rows, lines and count, and the totals. Text is Windows-1252, as the tables
// hold it.
#pragma once

#include <string>

#include "platform/report/filled_report.h"

namespace qm::report {

std::string rtfDocument(const FilledReport& report);

// Writes the document to a new file, owner-only (0600). Never replaces a
// file: 0 when written, else 20514 (the file exists), 20529 (disk full) or
// 20530 (any other failure, nothing left behind).
int writeRtf(const FilledReport& report, const std::string& path);

// The text of one RTF text run: '\', '{' and '}' escaped, bytes from 0x80
// written as \'hh, tabs as \tab, other control bytes left out.
std::string rtfText(const std::string& bytes);

}  // namespace qm::report
