// The file-chooser port over QFileDialog. The classic filter text
// ("Name (*.a)|*.a|All Files (*.*)|*.*") becomes Qt's filter list.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/dialogs/file_chooser.h"

namespace qm::ui {

// "A (*.a)|*.a|B|*.b" -> "A (*.a);;B (*.b)": each pair's caption, with its
// patterns added in brackets when the caption does not show them.
QString qtFileFilter(const std::string& classicFilter);

class QtFileChooser : public dlg::FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> chooseOpenFile(const std::string& filter, const std::string& startFolder = "",
                                              const std::string& title = "") override;
    std::optional<std::string> chooseSaveFile(const std::string& filter, const std::string& startFolder = "",
                                              const std::string& title = "") override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace qm::ui
