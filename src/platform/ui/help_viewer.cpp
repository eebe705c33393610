#include "platform/ui/help_viewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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

// A window's help topic, kept as a child object of the window.
class HelpTopicHolder : public QObject {
public:
    HelpTopicHolder(QObject* window, std::function<std::int32_t()> topic) : QObject(window), topic(std::move(topic)) {}
    std::function<std::int32_t()> topic;
};

HelpTopicHolder* holderOf(const QWidget* widget) {
    for (QObject* child : widget->children())
        if (auto* holder = dynamic_cast<HelpTopicHolder*>(child)) return holder;
    return nullptr;
}

constexpr QSize kHelpSize(640, 480);
constexpr int kNarrowest = 400;    // the help is not made narrower than this to stand beside a window
constexpr int kNearlyEqual = 100;  // sides whose room differs by less are taken as equal

}  // namespace

HelpViewer::~HelpViewer() {
    if (window_) window_->deleteLater();
}

std::filesystem::path HelpViewer::programHelpFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "help";
}

void HelpViewer::makeWindow(QWidget* owner) {
    auto* dialog = new QDialog(owner);
    dialog->setObjectName("frmHelp");
    dialog->setWindowTitle("Help");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    browser_ = new CaseBlindBrowser(dialog);
    browser_->setObjectName("txtHelpPage");
    layout->addWidget(browser_);
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("&Back"), dialog);
    back->setObjectName("cmdBack");
    back->setEnabled(false);
    back->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("&Close"), dialog);
    close->setObjectName("cmdClose");
    close->setAutoDefault(false);
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    QObject::connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    // F1 in the help window itself opens nothing more.
    setHelpTopic(dialog, 0);
    dialog->resize(kHelpSize);
    window_ = dialog;
}

void HelpViewer::showHelp(std::int32_t context, dlg::HelpSet set) {
    std::filesystem::path page = fs::resolveCaseBlind(dlg::helpPage(helpFolder_, set, context));
    // Without a page of its own the topic opens the set's contents.
    if (!fs::exists(page)) page = fs::resolveCaseBlind(dlg::helpContentsPage(helpFolder_, set));
    if (!fs::exists(page)) {
        prompter_.messageBox(dlg::missingHelpText(context), "Help", dlg::Buttons::OKOnly, dlg::Icon::Information);
        return;
    }
    // A modal window blocks every window but its own: the help belongs to
    // the modal window in front, else to the viewer's parent.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* owner = modal ? modal : parent_.data();
    // The window the page explains: the modal one, else the child window of
    // the main window that has the focus, else the window in front; never
    // the help itself.
    QWidget* explained = modal;
    if (!explained) {
        for (QWidget* w = QApplication::focusWidget(); w && !explained; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow*>(w)) explained = w;
    }
    if (!explained) explained = QApplication::activeWindow();
    if (explained && window_ && (explained == window_ || window_->isAncestorOf(explained))) explained = nullptr;
    if (!explained) explained = owner;

    const bool fresh = !window_;
    if (fresh) {
        makeWindow(owner);
    } else if (window_->parentWidget() != owner) {
        window_->setParent(owner, window_->windowFlags());
    }
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    if (fresh || !window_->isVisible()) placeBeside(window_, explained);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void placeBeside(QWidget* help, const QWidget* explained) {
    const QScreen* screen = explained && explained->screen() ? explained->screen() : help->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame the window manager draws: before the help is first shown,
    // that of the window it explains.
    int sides = help->frameGeometry().width() - help->width();
    int top = help->frameGeometry().height() - help->height();
    if (sides <= 0 && top <= 0 && explained) {
        sides = std::max(0, explained->frameGeometry().width() - explained->width());
        top = std::max(0, explained->frameGeometry().height() - explained->height());
    }
    int width = std::min(help->width() + sides, room.width());
    const int height = std::min(help->height() + top, room.height());
    QPoint at = room.center() - QPoint(width / 2, height / 2);
    if (explained && explained->isVisible()) {
        const QRect beside = explained->isWindow() ? explained->frameGeometry()
                                                   : QRect(explained->mapToGlobal(QPoint(0, 0)), explained->size());
        const int right = room.right() - beside.right(), left = beside.left() - room.left();
        if (right >= width) {
            at.setX(beside.right() + 1);
        } else if (left >= width) {
            at.setX(beside.left() - width);
        } else {
            // Neither side has room for the whole width: the help narrows to
            // the wider side, down to a readable width, and covers as little
            // of the window as it can; where the two sides differ little it
            // takes the left, away from the buttons that move a window on
            // (Next, OK), which sit on the right.
            width = std::max(std::min(width, std::max(left, right)), std::min(kNarrowest, room.width()));
            const bool onLeft = left + kNearlyEqual >= right;
            at.setX(onLeft ? room.left() : room.right() - width + 1);
        }
        at.setY(beside.top());
    }
    at.setX(std::clamp(at.x(), room.left(), room.right() - width + 1));
    at.setY(std::clamp(at.y(), room.top(), room.bottom() - height + 1));
    help->resize(width - sides, height - top);
    help->move(at);
}

void setHelpTopic(QWidget* window, std::int32_t topic) {
    setHelpTopic(window, std::function<std::int32_t()>([topic] { return topic; }));
}

void setHelpTopic(QWidget* window, std::function<std::int32_t()> topic) {
    if (HelpTopicHolder* holder = holderOf(window))
        holder->topic = std::move(topic);
    else
        new HelpTopicHolder(window, std::move(topic));
}

std::int32_t helpTopicAt(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const HelpTopicHolder* holder = holderOf(w)) return holder->topic();
    return 0;
}

HelpKey::HelpKey(dlg::HelpPort& help, std::function<dlg::HelpSet()> set, QObject* parent)
    : QObject(parent), help_(help), set_(std::move(set)) {
    QCoreApplication::instance()->installEventFilter(this);
}

HelpKey::~HelpKey() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    const std::int32_t topic = helpTopicAt(widget);
    if (topic <= 0) return false;
    help_.showHelp(topic, set_());
    return true;
}

}  // namespace qm::ui
