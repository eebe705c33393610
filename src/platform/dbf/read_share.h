// Readers and writers of one table file in step: a reader holds the file
// shared for the whole of a statement's read, and a writer holds it
// exclusively while it changes records a reader may be reading (records
// written in place, a new file renamed over the table), so a reader sees a
// statement of another workstation wholly or not at all, as a rollback
// journal has it.
//
// The locks lie on bytes far past the table's end (file_io.h) and are taken
// through one descriptor per file in the process, so the readers and the
// writer of one process share them: a statement that reads a table and then
// changes it is never held up by its own read. Threads of one process wait
// for each other the same way processes do.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace qm::dbf::detail {

// A table handle holds the file `dev`/`ino` (the file's lock descriptor
// stays open while one does), and lets it go.
void attachShare(dev_t dev, ino_t ino);
void detachShare(dev_t dev, ino_t ino);

// Takes the file shared for the calling thread: waits while a writer of
// another process or thread changes records. `fd` is an open descriptor of
// the file; `file` names it in errors and tells a waiter of progress.
void beginShared(dev_t dev, ino_t ino, int fd, const std::filesystem::path& file);
void endShared(dev_t dev, ino_t ino);

// Takes the file exclusively for the calling thread: no new reader comes
// in, and it waits until the readers of other processes and threads are
// done. Nested calls of one thread count. Throws Locked when the readers
// stay for the stall limit without an end.
void beginExclusive(dev_t dev, ino_t ino, int fd, const std::filesystem::path& file);
void endExclusive(dev_t dev, ino_t ino);

// Holds a file exclusively for a scope.
class ExclusiveHold {
public:
    ExclusiveHold(dev_t dev, ino_t ino, int fd, const std::filesystem::path& file) : dev_(dev), ino_(ino) {
        beginExclusive(dev, ino, fd, file);
    }
    ~ExclusiveHold() { endExclusive(dev_, ino_); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    dev_t dev_;
    ino_t ino_;
};

}  // namespace qm::dbf::detail
