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

}  // namespace
}  // namespace qm::ui
