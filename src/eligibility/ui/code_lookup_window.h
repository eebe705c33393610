// The wizard's code look-ups shown in the code lookup dialog over the
// practice connection the look-ups read.
#pragma once

#include "eligibility/practice_lookups.h"  // before Qt: the shared values hold a member named like a Qt macro

#include <QPointer>
#include <QWidget>

namespace qm::eligibility {

class CodeLookupWindow : public CodeLookupPort {
public:
    CodeLookupWindow(reg::Store& settings, dlg::Prompter& prompter) : settings_(settings), prompter_(prompter) {}

    // The window the dialog is shown over (the wizard once it is up).
    void setParent(QWidget* parent) { parent_ = parent; }

    std::string choose(std::string_view kind, const std::string& listQuery, apdb::Connection& connection) override;

private:
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    QPointer<QWidget> parent_;
};

}  // namespace qm::eligibility
