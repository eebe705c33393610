// The start-up's question about claim files waiting in the out-box: Transmit
// (true) or not now (false).
#pragma once

class QWidget;

namespace qm::shell {

inline constexpr const char* kUnsentFilesText =
    "There are claim files in your out-box that have not been sent yet.\n\n"
    "Would you like to transmit them now?";

bool askTransmitUnsentFilesPrompt(QWidget* parent);

}  // namespace qm::shell
