// The report list's hand-overs for tests: each file handed to the ERA viewer
// or the notepad is recorded, nothing is opened.
#pragma once

#include <string>
#include <vector>

#include "responses/report_view.h"

namespace qm::testsupport {

class RecordingHandOvers : public responses::ReportHandOvers {
public:
    void showEra(const std::string& file) override { eras.push_back(file); }
    void openInNotepad(const std::string& file) override { notepad.push_back(file); }
    std::vector<std::string> eras, notepad;
};

}  // namespace qm::testsupport
