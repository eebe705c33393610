/*
 * Shows a report, an ERA file included, as text in a viewer window of its own, and throws error 53
 * when the file cannot be read.
 */
#include "responses/ui/report_hand_overs.h"

#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/text_viewer.h"

namespace qm::responses {

void WindowHandOvers::showEra(const std::string& file) { openInNotepad(file); }

void WindowHandOvers::openInNotepad(const std::string& file) {
    const std::optional<std::string> text = fs::readFile(file);
    if (!text) throw NumberedError(53, "File not found: " + file);
    auto* viewer = new ui::TextViewer(ui::fromCp1252(*text), ui::fromCp1252(file), parent_);
    // The viewer deletes itself on closing, so no pointer is kept.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

}  // namespace qm::responses
