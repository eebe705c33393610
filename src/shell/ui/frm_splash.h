// frmSplash: the window shown while the program starts (when the setting
// Splash is 1). It closes by itself after a few seconds.
#pragma once

#include <QWidget>

class QTimer;

namespace qm::shell {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 3000;

    explicit frmSplash(QWidget* parent = nullptr);

private:
    QTimer* tmrClose_;
};

}  // namespace qm::shell
