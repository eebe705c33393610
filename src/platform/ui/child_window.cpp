#include "platform/ui/child_window.h"

#include <QWidget>

namespace qm::ui {

void showChildWindow(QMdiArea* area, QWidget* form) {
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (area == nullptr) {
        form->show();
        return;
    }
    QMdiSubWindow* sub = area->addSubWindow(
        form, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    sub->adjustSize();
}

QWidget* frameOf(QWidget* form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return sub;
    return form;
}

}  // namespace qm::ui
