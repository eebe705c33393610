// Acts on a modal dialog once it is on screen, from a timer, so a test can
// call a function that blocks in exec(). Gives up (closing whatever modal
// window is open) after a generous while, so a test that never sees its
// dialog fails instead of hanging, even on a machine busy with other work.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace qm::ui::testing {

// How long a dialog may take to show before the test gives up on it.
inline constexpr int kModalShowLimitMs = 60000;

template <class Dialog>
void whenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    const QDeadlineTimer limit(kModalShowLimitMs);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, limit, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (limit.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal dialog never showed";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start();
}

}  // namespace qm::ui::testing
