// A table write that waits for another workstation keeps the window alive:
// it repaints, the wait cursor shows, and from about three seconds on the
// note says what it waits for.
#include "platform/ui/lock_wait_notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/dbf/dbf.h"
#include "support/temp_folder.h"

namespace qm::ui {
namespace {

using Clock = std::chrono::steady_clock;

// A window that notes, each time it paints, whether the lock-wait note and
// the wait cursor show.
class PaintProbe : public QWidget {
public:
    int paints = 0;
    double noteSeenAt = -1;  // seconds into the wait when a paint first saw the note
    bool waitCursorSeen = false;
    Clock::time_point waitStarted{};
    std::function<void()> onNote;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (waitStarted == Clock::time_point{}) return;
        ++paints;
        if (const QCursor* c = QApplication::overrideCursor(); c && c->shape() == Qt::WaitCursor) waitCursorSeen = true;
        if (noteSeenAt >= 0) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const auto* label = qobject_cast<QLabel*>(w);
            if (label && label->isVisible() && label->text() == LockWaitNotice::noteText("t.dbf")) {
                noteSeenAt = std::chrono::duration<double>(Clock::now() - waitStarted).count();
                if (onNote) onNote();
            }
        }
    }
};

TEST(LockWaitNotice, TheWindowPaintsAndShowsTheNoteWhileAWriteWaits) {
    testsupport::TempFolder dir;
    const auto file = dir.path() / "t.dbf";
    dbf::Table::create(file, {{"NAME", dbf::FieldType::Character, 20, 0}}).append({std::string("FIRST")});
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The other workstation holds the table and works on it until told to
    // stop (or for half a minute).
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        dbf::Table t = dbf::Table::open(file);
        t.holdWrites();
        [[maybe_unused]] auto n = ::write(held[1], "H", 1);
        const auto until = Clock::now() + std::chrono::seconds(30);
        for (int i = 0; Clock::now() < until; ++i) {
            pollfd p{release[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) break;
            t.put(0, 0, std::string("BUSY ") + std::to_string(i));
        }
        t.releaseWrites();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);

    PaintProbe window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.onNote = [&] { [[maybe_unused]] auto n = ::write(release[1], "R", 1); };
    // Something asks the window to paint again and again, as a window moved
    // over it would.
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop) {
            QMetaObject::invokeMethod(&window, [&window] { window.update(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    {
        LockWaitNotice notice;
        dbf::Table t = dbf::Table::open(file);
        window.waitStarted = Clock::now();
        EXPECT_NO_THROW(t.append({std::string("AFTER THE WAIT")}));
        window.waitStarted = {};
    }
    stop = true;
    asker.join();
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    EXPECT_GT(window.paints, 10);
    EXPECT_TRUE(window.waitCursorSeen);
    EXPECT_GE(window.noteSeenAt, 2.5);
    EXPECT_LT(window.noteSeenAt, 6.0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_FALSE(label->isVisible());
        }
    for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

// The note says what the wait is for: another workstation's writer or
// readers, or another window of this program.
TEST(LockWaitNotice, TheNoteNamesWhatItWaitsFor) {
    using For = dbf::LockWait::For;
    const struct {
        For waitingFor;
        bool thisProgram;
        const char* text;
    } cases[] = {
        {For::Writer, false, "Waiting for another workstation to finish writing HISTORY.dbf ..."},
        {For::Reader, false, "Waiting for another workstation to finish reading HISTORY.dbf ..."},
        {For::Reader, true, "Waiting for another window to finish reading HISTORY.dbf ..."},
        {For::Writer, true, "Waiting for another window to finish writing HISTORY.dbf ..."},
    };
    for (const auto& c : cases) {
        dbf::LockWait wait;
        wait.table = "/data/HISTORY.dbf";
        wait.waitingFor = c.waitingFor;
        wait.thisProgram = c.thisProgram;
        EXPECT_EQ(LockWaitNotice::noteText(wait).toStdString(), c.text);
    }
}

}  // namespace
}  // namespace qm::ui
