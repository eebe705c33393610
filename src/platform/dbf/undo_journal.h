// The undo journal of a table changed in place, and the work files a
// rewrite leaves beside a table when it is cut short.
//
// Before a statement writes records in place, the old bytes of each of them
// and of the header go to a hidden journal beside the table file
// (".NAME.undo"), flushed to the disk; then the records are written and
// flushed, and the journal's mark is blanked. A journal with its mark still
// there means the change did not finish: its bytes are put back, which
// leaves the table as it was before the change. A journal cut short itself
// (the crash came while it was written) was written before any record was
// touched and is simply removed. All of it under the table's write lock.
//
// A small blanked journal stays for the next change: writing over a file
// that is there costs far less than making one, flushing its folder and
// removing it again, and leaves the folder (which readers watch) unchanged.
// The handles of the table remove it when the last of them closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/file_io.h"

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

// A journal written and flushed, until the change it guards is in.
struct WrittenJournal {
    std::filesystem::path path;
    FileHandle handle;
    std::uint64_t bytes = 0;
};

// Writes and flushes the journal of the records `recnos` (ascending, each in
// the table) as the table at `fd` holds them now, readable as the table is
// (`mode`), over the journal file a finished change left, if any. Without
// `flush` (a run's work table) it is written but not flushed.
void writeJournal(int fd, const TablePlace& table, const std::vector<std::uint32_t>& recnos, mode_t mode,
                  bool flush, WrittenJournal& journal);

// Puts back what a whole journal beside the table holds and removes the
// journal; a journal cut short, or one of another record layout, is only
// removed. False when there is no journal to settle (none, or a blank one).
bool settleJournal(int fd, const TablePlace& table);

// Ends the journal of a change that finished: blanks its mark and keeps a
// small one for the next change (true), removes a large one (false).
bool finishJournal(WrittenJournal& journal, const TablePlace& table);

// Whether a journal beside `file` may hold a change to put back: there is
// one and its mark is not blank. Asks without the table's lock.
bool journalPending(const std::filesystem::path& file);

// Removes a blank journal beside `file`. Under the table's write lock.
void removeBlankJournal(const std::filesystem::path& file);

// Removes the half-written copies (".NAME.packXXXXXX") a rewrite cut short
// left beside the table. Under the table's write lock: no rewrite of it runs.
void removeStaleWorkFiles(const std::filesystem::path& file);

// The name of a rewrite's work file beside `file`, as mkstemp takes it.
std::string workFileTemplate(const std::filesystem::path& file);

}  // namespace qm::dbf::detail
