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
// A journal names the file it guards: its file number, size and generation
// (where the file system tells them), its header, and for every record the
// old image and a sum of the new one. A journal whose file is no longer the
// one at the path (the table was removed and made again, moved away,
// restored from a backup), or whose records are neither old nor new (the
// table moved on after a power cut lost the blanking of the mark), guards
// nothing there: it is removed and the table is left alone.
//
// A small blanked journal stays for the next change: writing over a file
// that is there costs far less than making one, flushing its folder and
// removing it again, and leaves the folder (which readers watch) unchanged.
// The handles of the table remove it when the last of them closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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

// Writes and flushes the journal of the records `images` names (each in the
// table; the new images they are to get) as the table at `fd` holds them
// now, readable as the table is (`mode`), over the journal file a finished
// change left, if any. Without `flush` (a run's work table) it is written
// but not flushed.
void writeJournal(int fd, const TablePlace& table, const std::map<std::uint32_t, std::string>& images, mode_t mode,
                  bool flush, WrittenJournal& journal);

// Puts back what a whole journal of this very file beside the table holds
// and removes the journal; a journal cut short, one of another record
// layout, or one of another file is only removed. An earlier version's
// journal (it names no file) is put back when it holds the table's header
// as it is now. A journal this version cannot read, or an earlier one that
// does not fit, is left where it is and the call throws Corrupt. False when
// nothing was put back.
bool settleJournal(int fd, const TablePlace& table);
// The same for the journal this handle wrote a moment ago, for a change
// whose write failed: its file is not questioned.
bool settleJournal(int fd, const TablePlace& table, bool trusted);

// The old images a whole journal of this very file holds, for a reader that
// cannot put them back itself: records by number. Empty when there is no
// such journal (none, blank, cut short, another file's). `stamp` tells the
// journal file read, to see later whether it changed.
struct JournalStamp {
    std::uint64_t ino = 0, size = 0;
    std::int64_t mtime = 0, ctime = 0;
    bool operator==(const JournalStamp&) const = default;
};
std::map<std::uint32_t, std::string> oldImagesOf(int fd, const TablePlace& table, JournalStamp& stamp);
// The stamp of the journal beside `file` now (all zero when there is none).
JournalStamp journalStampOf(const std::filesystem::path& file);

// Ends the journal of a change that finished: blanks its mark and keeps a
// small one for the next change (true), removes a large one (false). With
// `flush` the end is on the disk when it returns (the blanking, or the
// removal's folder, flushed): only then is the change done.
bool finishJournal(WrittenJournal& journal, const TablePlace& table, bool flush);

// Throws Corrupt, naming the journal, when the journal beside the table is
// one this version cannot read, or an earlier version's that does not fit
// the table: the table is not used until someone looks at it. Such a journal
// is never removed here.
void refuseUnreadableJournal(int fd, const TablePlace& table);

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
