#include "platform/ui/help_viewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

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
// The help's own size, and the size the last placement gave it.
constexpr const char* kOwnSize = "qmHelpOwnSize";
constexpr const char* kPlacedSize = "qmHelpPlacedSize";

// The help window. A modal window blocks every window that is not its own,
// so whenever one would block the help (one opened while the help is up, or
// the help opened over one), the help becomes that window's own: the window
// system then lets it be read, scrolled and closed. When that window goes,
// the help belongs again to the modal window still open, else to its parent.
class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget* parent) : QDialog(parent) { QCoreApplication::instance()->installEventFilter(this); }
    ~HelpWindow() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

    // The window the help stands over for want of room beside it (nullptr
    // when it stands clear of it): the note says so, and the help steps
    // aside when the user goes back to that window.
    void standOver(QWidget* window) {
        over_ = window ? window->window() : nullptr;
        if (note_) note_->setVisible(over_ != nullptr);
    }
    QLabel* note_ = nullptr;

    void followModalWindow() {
        QWindow* own = windowHandle();
        if (!own) return;
        QWidget* modal = QApplication::activeModalWidget();
        QWindow* owner = nullptr;
        if (modal && modal != this && modal->window()->windowHandle()) {
            owner = modal->window()->windowHandle();
        } else if (parentWidget() && parentWidget()->window()->windowHandle()) {
            owner = parentWidget()->window()->windowHandle();
        }
        if (owner == own || own->transientParent() == owner) return;
        own->setTransientParent(owner);
        if (owner && modal && owner == modal->window()->windowHandle() && owner != watched_) {
            if (watched_) QObject::disconnect(watching_);
            watched_ = owner;
            // Hidden or gone, the modal window no longer holds the help.
            watching_ = QObject::connect(owner, &QWindow::visibleChanged, this, [this](bool shown) {
                if (!shown) QTimer::singleShot(0, this, [this] { followModalWindow(); });
            });
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) followModalWindow();
        // Over a window with no room beside it, the help steps aside when
        // that window is taken up again.
        if (event->type() == QEvent::WindowDeactivate && over_) {
            QTimer::singleShot(0, this, [this] {
                if (over_ && isVisible() && QApplication::activeWindow() == over_) hide();
            });
        }
        return QDialog::event(event);
    }
    // A window opened after the help is never under it: the help moves
    // beside it where it has room at its own size, and otherwise steps aside
    // (F1 in the new window brings it back, placed for that window).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !isVisible()) return false;
        auto* shown = qobject_cast<QWidget*>(watched);
        if (!shown || shown == this || isAncestorOf(shown)) return false;
        const bool mdiChild = qobject_cast<QMdiSubWindow*>(shown) != nullptr;
        if (!mdiChild) {
            if (!shown->isWindow()) return false;
            const Qt::WindowType type = shown->windowType();
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
                return false;
        }
        QPointer<QWidget> later(shown);
        QTimer::singleShot(0, this, [this, later] { keepClearOf(later); });
        return false;
    }

private:
    void keepClearOf(QWidget* later) {
        if (!later || !isVisible() || !later->isVisible()) return;
        const QRect at = later->isWindow() ? later->frameGeometry()
                                           : QRect(later->mapToGlobal(QPoint(0, 0)), later->size());
        if (!frameGeometry().intersects(at)) return;
        const QPoint was = pos();
        const QSize size = this->size();
        if (placeBeside(this, later)) return;
        // No room beside it: back where it was, out of sight until F1.
        resize(size);
        move(was);
        hide();
    }

public:
    // Esc closes the help as Close does.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPointer<QWindow> watched_;
    QMetaObject::Connection watching_;
    QPointer<QWidget> over_;
};

}  // namespace

HelpViewer::~HelpViewer() {
    if (window_) window_->deleteLater();
}

std::filesystem::path HelpViewer::programHelpFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "help";
}

void HelpViewer::makeWindow(QWidget* owner) {
    auto* dialog = new HelpWindow(owner);
    dialog->setObjectName("frmHelp");
    dialog->setWindowTitle("Help");
    // Closed, it is only hidden: the next page comes in the same window.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    // Shown while the screen has no room beside the window the page explains.
    auto* note = new QLabel(QStringLiteral("There is no room beside this window on the screen: the help stands over "
                                           "it and steps aside when you go back to the window (F1 brings it "
                                           "back)."),
                            dialog);
    note->setObjectName("lblStandsOver");
    note->setWordWrap(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setVisible(false);
    dialog->note_ = note;
    layout->addWidget(note);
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

namespace {

// A dialog with no room beside it for the help at its own size moves over,
// where the screen is wide (or tall) enough for both side by side, so that
// the help stands beside it and hides none of its fields.
void makeRoomBeside(const QWidget* help, QWidget* explained) {
    if (!explained || !explained->isWindow() || !qobject_cast<QDialog*>(explained) || !explained->isVisible()) return;
    const QScreen* screen = explained->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect frame = explained->frameGeometry();
    const QSize decoration(std::max(0, frame.width() - explained->width()), std::max(0, frame.height() - explained->height()));
    const QSize own = help->property(kOwnSize).isValid() ? help->property(kOwnSize).toSize() : help->size();
    const QSize needed = own + decoration;
    const bool roomBeside = frame.right() + needed.width() <= room.right() ||
                            frame.left() - needed.width() >= room.left() ||
                            frame.bottom() + needed.height() <= room.bottom() ||
                            frame.top() - needed.height() >= room.top();
    if (roomBeside) return;
    QPoint to = frame.topLeft();
    if (frame.width() + needed.width() <= room.width())
        to.setX(room.left() + (room.width() - frame.width() - needed.width()) / 2);
    else if (frame.height() + needed.height() <= room.height())
        to.setY(room.top() + (room.height() - frame.height() - needed.height()) / 2);
    else
        return;  // no room beside it anywhere: the help stands over it and says so
    explained->move(to);
}

}  // namespace

void HelpViewer::showHelp(std::int32_t context, dlg::HelpSet set) {
    std::filesystem::path page = fs::resolveCaseBlind(dlg::helpPage(helpFolder_, set, context));
    // Without a page of its own the topic opens the set's contents.
    if (!fs::exists(page)) page = fs::resolveCaseBlind(dlg::helpContentsPage(helpFolder_, set));
    if (!fs::exists(page)) {
        prompter_.messageBox(dlg::missingHelpText(context), "Help", dlg::Buttons::OKOnly, dlg::Icon::Information);
        return;
    }
    // The help belongs to the viewer's parent window, and to the modal window
    // in front while there is one (HelpWindow), so no modal window blocks it.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* owner = parent_.data();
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

    if (!window_) makeWindow(owner);
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    makeRoomBeside(window_, explained);
    // Each page is placed for the window it explains, an open help too.
    const bool clear = placeBeside(window_, explained);
    static_cast<HelpWindow*>(window_.data())->standOver(clear || !explained ? nullptr : explained);
    window_->show();
    static_cast<HelpWindow*>(window_.data())->followModalWindow();
    window_->raise();
    window_->activateWindow();
}

namespace {

// What the help must keep clear of in the window it explains, in screen
// coordinates: its buttons (push, check and option buttons, tabs), its
// other controls (fields, lists), and the texts it shows.
struct WindowParts {
    std::vector<QRect> buttons, controls, texts;
};

WindowParts partsOf(const QWidget* window) {
    WindowParts parts;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        // A child window of its own (the main window's) is not part of it.
        bool inOtherWindow = false;
        for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            if (qobject_cast<const QMdiSubWindow*>(up)) inOtherWindow = true;
        if (inOtherWindow) continue;
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w)) {
            parts.buttons.push_back(at);
        } else if (qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w)) {
            if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty()) continue;
            parts.texts.push_back(at);
        } else if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QMdiArea*>(w) &&
                   !qobject_cast<const QScrollBar*>(w)) {
            parts.controls.push_back(at);
        }
    }
    return parts;
}

std::int64_t coveredArea(const QRect& r, const std::vector<QRect>& parts) {
    std::int64_t area = 0;
    for (const QRect& p : parts) {
        const QRect both = r.intersected(p);
        if (!both.isEmpty()) area += std::int64_t(both.width()) * both.height();
    }
    return area;
}

int coveredCount(const QRect& r, const std::vector<QRect>& parts) {
    int n = 0;
    for (const QRect& p : parts)
        if (r.intersects(p)) ++n;
    return n;
}

// How much a place for the help costs, compared in this order: buttons
// hidden, area of other controls hidden, area of texts hidden, area of the
// window hidden; then the larger help, then the place nearer the window.
struct PlaceCost {
    int buttons = 0;
    std::int64_t controls = 0, texts = 0, window = 0, size = 0, distance = 0;
    auto key() const { return std::tuple(buttons, controls, texts, window, -size, distance); }
};

}  // namespace

bool placeBeside(QWidget* help, const QWidget* explained) {
    // Every placement starts from the help's own size: the size it had
    // before a placement made it smaller, unless it was resized since.
    const QVariant placed = help->property(kPlacedSize);
    if (placed.isValid() && placed.toSize() == help->size()) {
        help->resize(help->property(kOwnSize).toSize());
    } else {
        help->setProperty(kOwnSize, help->size());
    }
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
    const int width = std::min(help->width() + sides, room.width());
    const int height = std::min(help->height() + top, room.height());
    QRect best(room.center() - QPoint(width / 2, height / 2), QSize(width, height));
    bool clear = true;
    if (explained && explained->isVisible()) {
        const QRect beside = explained->isWindow() ? explained->frameGeometry()
                                                   : QRect(explained->mapToGlobal(QPoint(0, 0)), explained->size());
        const WindowParts parts = partsOf(explained);
        // The help keeps its own size (within the screen): made smaller it
        // would no longer read well.
        const std::vector<QSize> sizes{QSize(width, height)};
        std::optional<PlaceCost> bestCost;
        const auto consider = [&](const QRect& r) {
            if (!room.contains(r)) return;
            PlaceCost cost;
            cost.buttons = coveredCount(r, parts.buttons);
            if (bestCost && cost.buttons > bestCost->buttons) return;
            cost.controls = coveredArea(r, parts.controls);
            cost.texts = coveredArea(r, parts.texts);
            const QRect onWindow = r.intersected(beside);
            cost.window = onWindow.isEmpty() ? 0 : std::int64_t(onWindow.width()) * onWindow.height();
            cost.size = std::int64_t(r.width()) * r.height();
            const int dx = std::max({0, beside.left() - r.right(), r.left() - beside.right()});
            const int dy = std::max({0, beside.top() - r.bottom(), r.top() - beside.bottom()});
            cost.distance = dx + dy;
            if (!bestCost || cost.key() < bestCost->key()) {
                bestCost = cost;
                best = r;
            }
        };
        const auto clampX = [&](int x, int w) { return std::clamp(x, room.left(), room.right() - w + 1); };
        const auto clampY = [&](int y, int h) { return std::clamp(y, room.top(), room.bottom() - h + 1); };
        // Beside the window: right, left, below, above, each as large as the
        // screen allows.
        for (const QSize& s : sizes) {
            const int w = s.width(), h = s.height();
            consider(QRect(QPoint(beside.right() + 1, clampY(beside.top(), h)), s));
            consider(QRect(QPoint(beside.left() - w, clampY(beside.top(), h)), s));
            consider(QRect(QPoint(clampX(beside.left(), w), beside.bottom() + 1), s));
            consider(QRect(QPoint(clampX(beside.left(), w), beside.top() - h), s));
        }
        // No room beside it: over it, where the help hides the least, flush
        // with the screen's edges or with the edges of the window's parts.
        if (!bestCost || bestCost->window > 0) {
            std::vector<int> lefts{room.left(), beside.left()}, tops{room.top(), beside.top()};
            std::vector<int> rights{room.right(), beside.right()}, bottoms{room.bottom(), beside.bottom()};
            for (const auto* list : {&parts.buttons, &parts.controls, &parts.texts})
                for (const QRect& p : *list) {
                    lefts.push_back(p.right() + 1);
                    rights.push_back(p.left() - 1);
                    tops.push_back(p.bottom() + 1);
                    bottoms.push_back(p.top() - 1);
                }
            for (const QSize& s : sizes) {
                std::vector<int> xs, ys;
                for (const int x : lefts) xs.push_back(clampX(x, s.width()));
                for (const int x : rights) xs.push_back(clampX(x - s.width() + 1, s.width()));
                for (const int y : tops) ys.push_back(clampY(y, s.height()));
                for (const int y : bottoms) ys.push_back(clampY(y - s.height() + 1, s.height()));
                for (auto* v : {&xs, &ys}) {
                    std::sort(v->begin(), v->end());
                    v->erase(std::unique(v->begin(), v->end()), v->end());
                }
                for (const int x : xs)
                    for (const int y : ys) consider(QRect(QPoint(x, y), s));
            }
        }
        clear = !bestCost || (bestCost->buttons == 0 && bestCost->controls == 0 && bestCost->texts == 0);
    }
    best.moveTopLeft(QPoint(std::clamp(best.left(), room.left(), room.right() - best.width() + 1),
                            std::clamp(best.top(), room.top(), room.bottom() - best.height() + 1)));
    help->resize(best.width() - sides, best.height() - top);
    help->move(best.topLeft());
    help->setProperty(kPlacedSize, help->size());
    return clear;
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
