// What the out-box hands over to windows of other parts of the program: the
// dial-up terminal and the web upload window (modal; each takes its carrier
// from TermCarrierAbbr and the file to send from that carrier's pending
// STATUS rows), the report list, and the program's own notepad. The main
// window implements it.
#pragma once

#include <string>

namespace qm::batch {

class OutBoxPort {
public:
    virtual ~OutBoxPort() = default;

    // frmTerm, shown modally; returns when it has closed.
    virtual void showTerminal() = 0;
    // frmWebFloat, shown modally; returns when it has closed.
    virtual void showWebUpload() = 0;
    // frmReports, shown without waiting.
    virtual void showReportList() = 0;
    // The program's own notepad window on `file`.
    virtual void openInNotepad(const std::string& file) = 0;
};

}  // namespace qm::batch
