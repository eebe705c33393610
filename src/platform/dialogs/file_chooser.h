// The file-dialog port: open and save dialogs. The windows implement it over
// Qt; tests script the answers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qm::dlg {

struct FileRequest {
    std::string title;
    std::string filter;       // "All Files (*.*)|*.*": description and pattern pairs split by '|'
    std::string startFolder;  // "" for the dialog's own choice
    std::string fileName;     // proposed name
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<std::string> openFile(const FileRequest& request) = 0;
    // A save dialog: it accepts names of files that do not exist and asks
    // nothing about existing ones (the caller does).
    virtual std::optional<std::string> saveFile(const FileRequest& request) = 0;
};

// Answers from a queue filled in advance; records each request. An
// unscripted dialog counts as cancelled and is recorded all the same.
class ScriptedFileChooser : public FileChooser {
public:
    ScriptedFileChooser& choose(std::string path) {
        answers_.push_back(std::move(path));
        return *this;
    }
    ScriptedFileChooser& cancel() {
        answers_.push_back(std::nullopt);
        return *this;
    }
    std::optional<std::string> openFile(const FileRequest& request) override { return next(request); }
    std::optional<std::string> saveFile(const FileRequest& request) override { return next(request); }
    const std::vector<FileRequest>& requests() const { return requests_; }
    std::size_t pending() const { return answers_.size(); }

private:
    std::optional<std::string> next(const FileRequest& request) {
        requests_.push_back(request);
        if (answers_.empty()) return std::nullopt;
        auto a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers_;
    std::vector<FileRequest> requests_;
};

}  // namespace qm::dlg
