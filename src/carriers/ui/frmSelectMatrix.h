// frmSelectMatrix, "Please Select a Matrix to Edit...": the choice among a
// carrier's matrix files when its folder holds more than one. Each button
// whose file is missing is disabled; the chosen table name ("" for Cancel or
// the close box) is chosen().
#pragma once

#include <QDialog>
#include <string>

#include "carriers/setup_files.h"

class QLabel;
class QPushButton;

namespace qm::carriers::ui {

class frmSelectMatrix : public QDialog {
    Q_OBJECT
public:
    frmSelectMatrix(const MatrixFiles& files, const std::string& carrierAbbr, const std::string& carrierName,
                    QWidget* parent = nullptr);

    const std::string& chosen() const { return tag_; }

private:
    void choose(std::string tag);

    std::string tag_;
    QLabel* lblSelectMatrix = nullptr;
    QPushButton* cmdNSF = nullptr;
    QPushButton* cmdANSI = nullptr;
    QPushButton* cmdUB92 = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace qm::carriers::ui
