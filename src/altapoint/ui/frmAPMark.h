// frmAPMark: at the end of an AltaPoint run, asks whether the run's invoices
// are marked as printed in the practice, and can make the answer the stored
// default (APMarkClaims). Closing it without an answer means No.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>

#include "batch/ports.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QPushButton;

namespace qm::altapoint {

class frmAPMark : public QDialog {
    Q_OBJECT
public:
    frmAPMark(reg::Store& settings, QWidget* parent = nullptr);

    // "1" Yes, "0" No; "0" too when the window was closed without an answer.
    const std::string& reply() const { return reply_; }

    QPushButton* yesButton() const { return cmdYes_; }
    QPushButton* noButton() const { return cmdNo_; }
    QCheckBox* dontPromptBox() const { return ckDontPrompt_; }

private:
    void answer(int value);

    reg::Store& settings_;
    std::string reply_ = "0";
    QCheckBox* ckDontPrompt_ = nullptr;
    QPushButton* cmdNo_ = nullptr;
    QPushButton* cmdYes_ = nullptr;
};

// The batch run's question, asked with frmAPMark.
class WindowAPMarkQuestion : public batch::APMarkQuestion {
public:
    WindowAPMarkQuestion(reg::Store& settings, QWidget* parent) : settings_(settings), parent_(parent) {}
    std::string ask() override;

private:
    reg::Store& settings_;
    QWidget* parent_;
};

}  // namespace qm::altapoint
