// The file-chooser port: the open and save dialogs as logic sees them. The
// windows implement it over Qt; tests script the answers. Paths and texts are
// bytes (Windows-1252), as everywhere in the core.
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::dlg {

struct FileRequest {
    std::string title;
    std::string fileName;  // the proposed name (or path)
    std::string folder;    // the start folder; "" for the dialog's own choice
    // "Description (*.ext)|*.ext|All Files(*.*)|*.*": pairs of a description
    // and its patterns, joined by "|".
    std::string filter;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen existing file, or nullopt when the user cancels.
    virtual std::optional<std::string> openFile(const FileRequest& request) = 0;
    // The chosen path to write, or nullopt when the user cancels. The dialog
    // itself does not ask about overwriting.
    virtual std::optional<std::string> saveFile(const FileRequest& request) = 0;
};

// A FileChooser for tests: answers from a queue and records each request.
// A dialog nobody scripted an answer for throws std::logic_error.
class ScriptedFileChooser : public FileChooser {
public:
    struct Call {
        bool save = false;
        FileRequest request;
    };

    ScriptedFileChooser& choose(std::string path) {
        answers_.emplace_back(std::move(path));
        return *this;
    }
    ScriptedFileChooser& cancel() {
        answers_.emplace_back(std::nullopt);
        return *this;
    }

    std::optional<std::string> openFile(const FileRequest& request) override { return answer(false, request); }
    std::optional<std::string> saveFile(const FileRequest& request) override { return answer(true, request); }

    const std::vector<Call>& calls() const { return calls_; }
    std::size_t pending() const { return answers_.size(); }

private:
    std::optional<std::string> answer(bool save, const FileRequest& request) {
        calls_.push_back({save, request});
        if (answers_.empty()) throw std::logic_error("no scripted answer for the file dialog \"" + request.title + "\"");
        auto a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }

    std::deque<std::optional<std::string>> answers_;
    std::vector<Call> calls_;
};

}  // namespace qm::dlg
