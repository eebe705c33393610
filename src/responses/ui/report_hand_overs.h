// Where the report list hands reports over, in the program: the notepad (a
// read-only text viewer until the notepad window is part of the program) and
// the ERA viewer (until it is part of the program, the 835 opens as text).
#pragma once

#include "responses/report_view.h"

class QWidget;

namespace qm::responses {

class WindowHandOvers : public ReportHandOvers {
public:
    explicit WindowHandOvers(QWidget* parent) : parent_(parent) {}
    void showEra(const std::string& file) override;
    void openInNotepad(const std::string& file) override;

private:
    QWidget* parent_;
};

}  // namespace qm::responses
