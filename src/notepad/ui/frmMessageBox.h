// frmMessageBox: the notepad's question after a file is opened, whether to
// translate it, with the tick "Do not ask again". The caller writes the kind
// of the question ("997", "277", "Claim" or "UB92"), shows the window modally
// and reads the answer: "Y 0" (Yes), "Y 1" (Yes, ticked), "N0" (No, the tick
// ignored), or the kind itself when the window was closed without either
// button. Only the first and last characters carry meaning.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;

namespace qm::notepad {

class frmMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit frmMessageBox(QWidget* parent = nullptr);

    // Sets the kind and the texts; a kind outside the four changes no text.
    void setPassVar(const std::string& kind);
    const std::string& passVar() const { return passVar_; }

    // Writes the kind, shows the window modally and returns the answer.
    static std::string ask(const std::string& kind, QWidget* parent);

private:
    std::string passVar_;
    QLabel* lblQuestion_ = nullptr;
    QCheckBox* ckDoNotAsk_ = nullptr;
};

}  // namespace qm::notepad
