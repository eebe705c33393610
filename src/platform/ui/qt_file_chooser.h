// The file-chooser port over Qt's file dialogs. Filters come in the
// "Text Files (*.txt)|*.txt|All Files(*.*)|*.*" form and are shown as Qt's.
#pragma once

#include <QString>

#include "platform/dialogs/file_chooser.h"

class QWidget;

namespace qm::ui {

// "Desc|pattern|Desc|pattern" as Qt's "Desc (pattern);;Desc (pattern)";
// "*.*" also matches names without a dot.
QString qtFileFilter(const std::string& filter);

class QtFileChooser : public dlg::FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> openFile(const dlg::FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const dlg::FileDialogRequest& request) override;

private:
    QWidget* parent_;
};

}  // namespace qm::ui
