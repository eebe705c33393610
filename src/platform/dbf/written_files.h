// Files other than tables that go to the disk with this process's tables.
#pragma once

#include <filesystem>

namespace qm::dbf {

// A file other than a table (a log) that this process wrote without a
// flush goes to the disk with the next flushWrittenTables, and its name too
// when `made` (it was made by that write). Nothing happens for a file that
// is not there.
void flushWithWrittenTables(const std::filesystem::path& file, bool made);

}  // namespace qm::dbf
