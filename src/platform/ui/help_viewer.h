// The help port over Qt: a window showing the program's own page for a
// context number (dlg::helpPage below a help folder), or the set's contents
// when there is no such page; a box says so when there is neither.
#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>

#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"

class QTextBrowser;

namespace qm::ui {

class HelpViewer : public dlg::HelpPort {
public:
    HelpViewer(std::filesystem::path helpFolder, dlg::Prompter& prompter, QWidget* parent = nullptr)
        : helpFolder_(std::move(helpFolder)), prompter_(prompter), parent_(parent) {}
    ~HelpViewer() override;

    void showHelp(std::int32_t context, dlg::HelpSet set) override;

    // The window of the last page shown (nullptr when none is open).
    QWidget* window() const { return window_; }

    // The help folder beside the program (<program folder>/help).
    static std::filesystem::path programHelpFolder();

private:
    std::filesystem::path helpFolder_;
    dlg::Prompter& prompter_;
    QPointer<QWidget> parent_;
    QPointer<QWidget> window_;
    QTextBrowser* browser_ = nullptr;
};

}  // namespace qm::ui
