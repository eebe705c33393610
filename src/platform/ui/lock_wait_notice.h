// Shows a table write waiting for another workstation: the wait cursor while
// it waits, and past a few seconds a small note saying what it waits for.
// The wait holds the window's thread; the notice lets the windows paint
// (and only paint) while it lasts.
#pragma once

#include <QString>

#include <filesystem>
#include <memory>

#include "platform/dbf/dbf.h"

class QLabel;

namespace qm::ui {

class LockWaitNotice {
public:
    // Installs itself as the table layer's lock-wait observer; the
    // destructor takes it out again.
    LockWaitNotice();
    ~LockWaitNotice();
    LockWaitNotice(const LockWaitNotice&) = delete;
    LockWaitNotice& operator=(const LockWaitNotice&) = delete;

    // The note's text for a wait on `table` for another workstation's writer.
    static QString noteText(const std::filesystem::path& table);
    // The note's text for `wait`: for a writer or readers, of another
    // workstation or of another window of this program.
    static QString noteText(const dbf::LockWait& wait);

private:
    void onWait(const dbf::LockWait& wait);
    void showWhileWaiting();

    bool cursor_ = false;
    bool pumping_ = false;
    std::unique_ptr<QLabel> note_;
};

}  // namespace qm::ui
