/*
 * Answers a run's questions without a screen and keeps a record of the boxes and error dialogs, so
 * that the benchmark can check afterwards what came up.
 */
#include "ports.h"

namespace qm::bench {

dlg::UserReply CountingPrompter::messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                                            dlg::Icon, int) {
    ++boxes;
    last = title + ": " + text;
    return dlg::repliesOf(buttons).front();
}

std::optional<std::string> CountingPrompter::inputBox(const std::string&, const std::string&, const std::string&,
                                                      bool) {
    return std::nullopt;
}

validation::DialogClose FailingDialogs::showFoundError(validation::ErrorDialogRequest& r) { return fail(r); }

validation::DialogClose FailingDialogs::showFoundConditionalError(validation::ErrorDialogRequest& r) {
    return fail(r);
}

validation::DialogClose FailingDialogs::fail(validation::ErrorDialogRequest& r) {
    // shown rises with each dialog of either kind, but first keeps the description from the
    // earliest one.
    if (shown++ == 0) first = r.ctx.shared.ErrorDescriptor.items[1];
    r.ctx.shared.ErrorDecision = "{Ignore}";
    return validation::DialogClose::Answered;
}

}  // namespace qm::bench
