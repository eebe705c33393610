// frmAbout: the Help menu's About box: the program's name, version and
// data folder.
#pragma once

#include <QDialog>

namespace qm::shell {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(const QString& dataFolder, QWidget* parent = nullptr);
};

}  // namespace qm::shell
