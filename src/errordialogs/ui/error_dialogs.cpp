/*
 * Turns each request of the engine into a model, runs a modal window on it and reports how it
 * ended. Both show functions load through Form_Load first and read the outcome from the model, not
 * from exec's result, so an error the model settles while loading is reported like a button's
 * answer.
 */
#include "errordialogs/ui/error_dialogs.h"

#include "errordialogs/dialog_request.h"
#include "errordialogs/ui/frmFoundConditionalError.h"
#include "errordialogs/ui/frmFoundError.h"

namespace qm::errordialogs {

validation::DialogClose showFoundErrorWindow(FoundErrorDialog& model, QWidget* mainWindow) {
    frmFoundError window(model, mainWindow);
    window.Form_Load();
    if (!window.closesByItself())
        window.exec();
    // Asked last: Form_Load or a button may have answered by now.
    if (!model.answered()) {
        model.closedWithoutAnswer();
        return validation::DialogClose::CloseBox;
    }
    return validation::DialogClose::Answered;
}

validation::DialogClose showConditionalErrorWindow(ConditionalErrorDialog& model, QWidget* parent) {
    frmFoundConditionalError window(model, parent);
    window.Form_Load();
    window.exec();
    if (!model.answered()) {
        model.closedWithoutAnswer();
        return validation::DialogClose::CloseBox;
    }
    return validation::DialogClose::Answered;
}

validation::DialogClose QtErrorDialogs::showFoundError(validation::ErrorDialogRequest& request) {
    FoundErrorDialog model(environmentOf(request.ctx), ruleOf(request.ctx), openAltaPoint_);
    return showFoundErrorWindow(model, mainWindow_);
}

validation::DialogClose QtErrorDialogs::showFoundConditionalError(validation::ErrorDialogRequest& request) {
    ConditionalErrorDialog model(environmentOf(request.ctx), conditionalLinesOf(request.ctx),
                                 request.ctx.row.cptICD9);
    // Without a parent the window still finds its place: Form_Load centres it on the primary
    // screen.
    return showConditionalErrorWindow(model, nullptr);
}

}  // namespace qm::errordialogs
