// The file-dialog port over QFileDialog.
#pragma once

#include "platform/dialogs/file_chooser.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace qm::ui {

// A filter in the classic form ("Text (*.txt)|*.txt|All Files (*.*)|*.*") as
// QFileDialog's ("Text (*.txt);;All Files (*)").
QString qtFileFilter(const std::string& classicFilter);

class QtFileChooser : public dlg::FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> openFile(const dlg::FileRequest& request) override;
    std::optional<std::string> saveFile(const dlg::FileRequest& request) override;
    std::optional<std::string> chooseFolder(const dlg::FileRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace qm::ui
