// The error dialogs as the validation engine asks for them: one modal window
// per error, frmFoundError for every code but "C-" and "X-", which go to
// frmFoundConditionalError. Each call returns when the window has closed;
// ErrorDecision then holds the answer, and a window closed without one
// (close box, Alt+F4) reports CloseBox with ErrorDecision "{Ignore}".
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QPointer>
#include <QWidget>

#include "errordialogs/altapoint_data.h"
#include "errordialogs/conditional_error_dialog.h"
#include "errordialogs/found_error_dialog.h"
#include "validation/engine_context.h"

namespace qm::errordialogs {

// Shows a loaded plain dialog: no window at all when its load answered the
// error itself. Returns how it ended.
validation::DialogClose showFoundErrorWindow(FoundErrorDialog& model, QWidget* mainWindow);
validation::DialogClose showConditionalErrorWindow(ConditionalErrorDialog& model, QWidget* parent);

class QtErrorDialogs : public validation::ErrorDialogPort {
public:
    // `mainWindow` places the plain dialog; `openAltaPoint` reaches the
    // AltaPoint data for the write-back offer (openAltaPointData when empty).
    explicit QtErrorDialogs(QWidget* mainWindow = nullptr, AltaPointOpener openAltaPoint = {})
        : mainWindow_(mainWindow), openAltaPoint_(std::move(openAltaPoint)) {}

    validation::DialogClose showFoundError(validation::ErrorDialogRequest& request) override;
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& request) override;

private:
    QPointer<QWidget> mainWindow_;
    AltaPointOpener openAltaPoint_;
};

}  // namespace qm::errordialogs
