#include "platform/ui/help_viewer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/fs/fs.h"

namespace qm::ui {
namespace {

// A page and the pages its links name are found whatever the letter case of
// their file names.
class CaseBlindBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (name.isLocalFile()) {
            const std::filesystem::path found = fs::resolveCaseBlind(name.toLocalFile().toStdString());
            QUrl url = QUrl::fromLocalFile(QString::fromStdString(found.string()));
            url.setFragment(name.fragment());
            return QTextBrowser::loadResource(type, url);
        }
        return QTextBrowser::loadResource(type, name);
    }
};

}  // namespace

HelpViewer::~HelpViewer() {
    if (window_) window_->deleteLater();
}

std::filesystem::path HelpViewer::programHelpFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "help";
}

void HelpViewer::showHelp(std::int32_t context, dlg::HelpSet set) {
    std::filesystem::path page = fs::resolveCaseBlind(dlg::helpPage(helpFolder_, set, context));
    // Without a page of its own the topic opens the set's contents.
    if (!fs::exists(page)) page = fs::resolveCaseBlind(dlg::helpContentsPage(helpFolder_, set));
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
        browser_ = new CaseBlindBrowser(dialog);
        browser_->setObjectName("txtHelpPage");
        layout->addWidget(browser_);
        dialog->resize(640, 480);
        window_ = dialog;
    }
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    window_->show();
    window_->raise();
}

}  // namespace qm::ui
