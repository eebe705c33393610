// The file-chooser port over Qt's file dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs/file_chooser.h"

namespace qm::ui {

// "Text Files (*.csv)|*.csv|All Files(*.*)|*.*" in Qt's filter form
// ("Text Files (*.csv);;All Files(*.*) (*.*)").
QString qtFileFilter(const std::string& filter);

class QtFileChooser : public dlg::FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> openFile(const dlg::FileRequest& request) override;
    std::optional<std::string> saveFile(const dlg::FileRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace qm::ui
