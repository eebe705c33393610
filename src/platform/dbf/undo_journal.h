// The undo journal of a table changed in place, and the work files a
// rewrite leaves beside a table when it is cut short.
//
// Before a statement writes records in place, the old bytes of each of them
// and of the header go to a hidden journal beside the table file
// (".NAME.undo"), flushed to the disk; then the records are written and
// flushed, and the journal is removed. A journal still there means the
// change did not finish: its bytes are put back, which leaves the table as
// it was before the change. A journal cut short itself (the crash came while
// it was written) was written before any record was touched and is simply
// removed. All of it under the table's write lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::dbf::detail {

// Where the table's bytes live and what failure messages name: `file` is
// the real file (a link's target), `name` the table as the caller opened it.
struct TablePlace {
    std::filesystem::path file;
    std::filesystem::path name;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
};

std::filesystem::path journalPathFor(const std::filesystem::path& file);

// Writes and flushes the journal of the records `recnos` (ascending, each in
// the table) as the table at `fd` holds them now, readable as the table is
// (`mode`).
void writeJournal(int fd, const TablePlace& table, const std::vector<std::uint32_t>& recnos, mode_t mode);

// Puts back what a whole journal beside the table holds and removes the
// journal; a journal cut short, or one of another record layout, is only
// removed. False when there is no journal.
bool settleJournal(int fd, const TablePlace& table);

// Removes the journal of a change that finished.
void removeJournal(const TablePlace& table);

// Removes the half-written copies (".NAME.packXXXXXX") a rewrite cut short
// left beside the table. Under the table's write lock: no rewrite of it runs.
void removeStaleWorkFiles(const std::filesystem::path& file);

// The name of a rewrite's work file beside `file`, as mkstemp takes it.
std::string workFileTemplate(const std::filesystem::path& file);

}  // namespace qm::dbf::detail
