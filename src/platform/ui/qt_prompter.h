// The message-box port over Qt: QMessageBox for messages, QInputDialog for
// one-line input. Boxes are modal to the parent given (or application-modal
// without one).
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs/prompter.h"

namespace qm::ui {

class QtPrompter : public dlg::Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}

    void setParent(QWidget* parent) { parent_ = parent; }

    // An empty title shows the application's name.
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                              dlg::Icon icon, int defaultButton = 1) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText = "", bool masked = false) override;
    void processEvents() override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace qm::ui
