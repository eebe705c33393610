// The file-chooser port: the open and save dialogs. Logic asks for a path and
// gets it, or nothing when the user cancels. The windows implement it over
// Qt; tests implement it with scripted answers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qm::dlg {

struct FileDialogRequest {
    std::string title;             // "" for the dialog's own
    std::string filter;            // "Text Files (*.txt)|*.txt|All Files(*.*)|*.*"
    std::string fileName;          // the name (or full path) shown at the start
    std::string defaultExtension;  // ".txt" or ""
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The path of an existing file the user picked; nullopt on Cancel.
    virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
    // The path the user chose to save under (no overwrite question of its
    // own); nullopt on Cancel.
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;
};

// For tests: answers from a queue and records every request. A dialog with no
// answer queued throws std::logic_error.
class ScriptedFileChooser : public FileChooser {
public:
    ScriptedFileChooser& choose(std::string path);
    ScriptedFileChooser& cancel();

    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;

    const std::vector<FileDialogRequest>& requests() const { return requests_; }
    std::size_t pending() const { return answers_.size(); }

private:
    std::optional<std::string> next(const FileDialogRequest& request);
    std::deque<std::optional<std::string>> answers_;
    std::vector<FileDialogRequest> requests_;
};

}  // namespace qm::dlg
