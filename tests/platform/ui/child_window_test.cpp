#include "platform/ui/child_window.h"

#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qm::ui {
namespace {

// A form placed without a layout keeps the size it gave itself; a form with a
// layout gets its frame fitted to it.
TEST(ChildWindow, AFormKeepsTheSizeItGaveItself) {
    QMdiArea area;
    area.resize(1000, 800);
    area.show();

    auto* placed = new QWidget;
    (new QPushButton("View Report", placed))->setGeometry(400, 200, 120, 30);
    placed->resize(600, 300);
    showChildWindow(&area, placed);
    EXPECT_EQ(placed->size(), QSize(600, 300));

    auto* laidOut = new QWidget;
    (new QVBoxLayout(laidOut))->addWidget(new QPushButton("Close"));
    showChildWindow(&area, laidOut);
    EXPECT_GE(laidOut->width(), laidOut->sizeHint().width());
    EXPECT_LT(laidOut->width(), 600);
}

// Child windows opened one after another (History, the ERA search, View
// Reports at 1024x768) each stand wholly inside the area, their buttons in
// reach; one larger than the area stands at its top left.
TEST(ChildWindow, EachOpensInsideTheArea) {
    QMdiArea area;
    area.resize(1024, 660);
    area.show();
    const QRect room = area.viewport()->rect();
    for (const QSize size : {QSize(600, 420), QSize(470, 320), QSize(690, 330), QSize(560, 500), QSize(1100, 700)}) {
        auto* form = new QWidget;
        (new QPushButton("Close", form))->setGeometry(size.width() - 130, size.height() - 40, 120, 30);
        form->resize(size);
        showChildWindow(&area, form);
        const QWidget* frame = frameOf(form);
        if (size.width() < room.width() && size.height() < room.height()) {
            EXPECT_TRUE(room.contains(frame->geometry()))
                << size.width() << "x" << size.height() << " stands at " << frame->x() << "," << frame->y();
        } else {
            EXPECT_EQ(frame->pos(), QPoint(0, 0));
        }
    }
}

}  // namespace
}  // namespace qm::ui
