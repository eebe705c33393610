/*
 * Answers file dialogs from a queue filled beforehand: choose() and cancel() append to it, and
 * openFile() and saveFile() both take the oldest entry through next(), so one order covers both
 * kinds of dialog.
 */
#include "platform/dialogs/file_chooser.h"

#include <stdexcept>

namespace qm::dlg {

ScriptedFileChooser& ScriptedFileChooser::choose(std::string path) {
    answers_.emplace_back(std::move(path));
    return *this;
}

ScriptedFileChooser& ScriptedFileChooser::cancel() {
    answers_.emplace_back(std::nullopt);
    return *this;
}

std::optional<std::string> ScriptedFileChooser::next(const FileDialogRequest& request) {
    // Recorded before the queue is checked, so a request that ends in the exception is still kept.
    requests_.push_back(request);
    if (answers_.empty()) throw std::logic_error("ScriptedFileChooser: no answer queued for \"" + request.title + "\"");
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::string> ScriptedFileChooser::openFile(const FileDialogRequest& request) { return next(request); }
std::optional<std::string> ScriptedFileChooser::saveFile(const FileDialogRequest& request) { return next(request); }

}  // namespace qm::dlg
