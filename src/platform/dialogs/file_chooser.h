// The file-dialog port: open and save dialogs, and a folder chooser. The
// windows implement it over Qt; tests script the answers.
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
    // A folder chooser (title and start folder of `request`; no filter):
    // the chosen folder, or nothing when the user cancels. A chooser that
    // has no folder dialog answers as if cancelled.
    virtual std::optional<std::string> chooseFolder(const FileRequest& request) {
        (void)request;
        return std::nullopt;
    }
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
    std::optional<std::string> chooseFolder(const FileRequest& request) override {
        folderRequests_.push_back(requests_.size());
        return next(request);
    }
    const std::vector<FileRequest>& requests() const { return requests_; }
    // Whether request `index` (of requests()) was a folder choice.
    bool wasFolderChoice(std::size_t index) const {
        for (std::size_t i : folderRequests_)
            if (i == index) return true;
        return false;
    }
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
    std::vector<std::size_t> folderRequests_;
};

}  // namespace qm::dlg
