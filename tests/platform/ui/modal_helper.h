// Acts on a modal dialog once it is on screen, from a timer, so a test can
// call a function that blocks in exec(). Gives up (closing whatever modal
// window is open) after a few seconds, so a test that never sees its dialog
// fails instead of hanging.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace qm::ui::testing {

template <class Dialog>
void whenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*ticks > 500) {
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
