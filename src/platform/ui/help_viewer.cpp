#include "platform/ui/help_viewer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/fs/fs.h"

namespace qm::ui {

HelpViewer::~HelpViewer() {
    if (window_) window_->deleteLater();
}

std::filesystem::path HelpViewer::programHelpFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "help";
}

void HelpViewer::showHelp(std::int32_t context, dlg::HelpSet set) {
    const std::filesystem::path page = dlg::helpPage(helpFolder_, set, context);
    if (!fs::exists(page)) {
        prompter_.messageBox(dlg::missingHelpText(context), "Help", dlg::Buttons::OKOnly, dlg::Icon::Information);
        return;
    }
    if (!window_) {
        auto* dialog = new QDialog(parent_);
        dialog->setObjectName("frmHelp");
        dialog->setWindowTitle("Help");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        browser_ = new QTextBrowser(dialog);
        browser_->setObjectName("txtHelpPage");
        layout->addWidget(browser_);
        dialog->resize(640, 480);
        window_ = dialog;
    }
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(fs::resolveCaseBlind(page).string())));
    window_->show();
    window_->raise();
}

}  // namespace qm::ui
