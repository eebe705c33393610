// The ERA search assistant: criteria (chart number, optional date of
// service), the search over the remittances listed in RPTS, and the results,
// each of which opens in the ERA window.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "common/shared_values.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace qm::responses {

class frmERASearchAssistant : public QWidget {
    Q_OBJECT
public:
    // `showEra` opens the ERA window modally on a file (ERAFileToOpen).
    frmERASearchAssistant(common::SharedValues& shared, std::function<void(const std::string&)> showEra,
                          QWidget* parent = nullptr);

    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdSearch_Click();
    void cmdView_Click();
    void TabStrip1_Click();

    // The file the ERA window is asked to open; "" when none is.
    const std::string& ERAFileToOpen() const { return ERAFileToOpen_; }

protected:
    // Once placed (in the work area or on the screen), the window is moved
    // within it where it stands out of view.
    void showEvent(QShowEvent* event) override;

private:
    common::SharedValues& shared_;
    std::function<void(const std::string&)> showEra_;
    std::string ERAFileToOpen_;
    QTabBar* TabStrip1_ = nullptr;
    QWidget* picTabs_[2] = {nullptr, nullptr};
    QLabel* lblChart_ = nullptr;
    QLabel* lblDOS_ = nullptr;
    QLineEdit* txtChart_ = nullptr;
    QLineEdit* txtDOS_ = nullptr;
    QTreeWidget* lsvSearchCriteria_ = nullptr;
    QTreeWidget* lsvSearchResults_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdRemove_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;
    QProgressBar* prgBar_ = nullptr;
    QPushButton* cmdView_ = nullptr;
    QPushButton* cmdRemoveResult_ = nullptr;
    QPushButton* cmdPrintEobs_ = nullptr;
    QPushButton* cmdSearch_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace qm::responses
