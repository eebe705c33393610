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
// Places the help for `explained` (placeBeside), moving `movable` where that
// makes room, and making the help smaller when `mayShrink`.
bool placeFor(QWidget* help, const QWidget* explained, QWidget* movable, bool mayShrink);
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
        if (placeFor(this, later, nullptr, false) && !frameGeometry().intersects(at)) return;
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
    // Each page is placed for the window it explains, an open help too.
    const bool clear = placeHelp(window_, explained);
    static_cast<HelpWindow*>(window_.data())->standOver(clear || !explained ? nullptr : explained);
    window_->show();
    static_cast<HelpWindow*>(window_.data())->followModalWindow();
    window_->raise();
    window_->activateWindow();
}

namespace {

// What the help must keep clear of in the window it explains, in screen
// coordinates: its buttons (push, check and option buttons, tabs), its
// other controls (fields, lists), and the texts it shows; and among the
// buttons and controls, those the user can use (enabled), which the help
// hides only where no place on the screen keeps them clear.
struct WindowParts {
    std::vector<QRect> buttons, controls, texts, reach;
    WindowParts shifted(const QPoint& by) const {
        WindowParts moved = *this;
        for (auto* list : {&moved.buttons, &moved.controls, &moved.texts, &moved.reach})
            for (QRect& r : *list) r.translate(by);
        return moved;
    }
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
            if (w->isEnabled()) parts.reach.push_back(at);
        } else if (qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w)) {
            if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty()) continue;
            parts.texts.push_back(at);
        } else if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QMdiArea*>(w) &&
                   !qobject_cast<const QScrollBar*>(w)) {
            parts.controls.push_back(at);
            if (w->isEnabled()) parts.reach.push_back(at);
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

// How much a place for the help costs, compared in this order: fields and
// buttons the user can use hidden, buttons hidden, area of other controls
// hidden, area of texts hidden, area of the window hidden; then the place
// nearer the window.
struct PlaceCost {
    int reach = 0, buttons = 0;
    std::int64_t controls = 0, texts = 0, window = 0, distance = 0;
    auto key() const { return std::tuple(reach, buttons, controls, texts, window, distance); }
    bool hidesNothing() const { return reach == 0 && buttons == 0 && controls == 0 && texts == 0; }
};

struct Place {
    QRect frame;
    PlaceCost cost;
};

// The best place of `size` on the screen's `room` for the help of the
// window standing at `beside` with `parts`: beside it (right, left, below,
// above), else over it, flush with the screen's edges or with the edges of
// the window's parts.
std::optional<Place> bestPlace(const QSize& size, const QRect& beside, const WindowParts& parts, const QRect& room) {
    std::optional<Place> best;
    const auto consider = [&](const QRect& r) {
        if (!room.contains(r)) return;
        PlaceCost cost;
        cost.reach = coveredCount(r, parts.reach);
        if (best && cost.reach > best->cost.reach) return;
        cost.buttons = coveredCount(r, parts.buttons);
        cost.controls = coveredArea(r, parts.controls);
        cost.texts = coveredArea(r, parts.texts);
        const QRect onWindow = r.intersected(beside);
        cost.window = onWindow.isEmpty() ? 0 : std::int64_t(onWindow.width()) * onWindow.height();
        const int dx = std::max({0, beside.left() - r.right(), r.left() - beside.right()});
        const int dy = std::max({0, beside.top() - r.bottom(), r.top() - beside.bottom()});
        cost.distance = dx + dy;
        if (!best || cost.key() < best->cost.key()) best = Place{r, cost};
    };
    const auto clampX = [&](int x, int w) { return std::clamp(x, room.left(), room.right() - w + 1); };
    const auto clampY = [&](int y, int h) { return std::clamp(y, room.top(), room.bottom() - h + 1); };
    const int w = size.width(), h = size.height();
    consider(QRect(QPoint(beside.right() + 1, clampY(beside.top(), h)), size));
    consider(QRect(QPoint(beside.left() - w, clampY(beside.top(), h)), size));
    consider(QRect(QPoint(clampX(beside.left(), w), beside.bottom() + 1), size));
    consider(QRect(QPoint(clampX(beside.left(), w), beside.top() - h), size));
    if (best && best->cost.window == 0) return best;
    std::vector<int> xs{clampX(room.left(), w), clampX(beside.left(), w), clampX(room.right() - w + 1, w),
                        clampX(beside.right() - w + 1, w)};
    std::vector<int> ys{clampY(room.top(), h), clampY(beside.top(), h), clampY(room.bottom() - h + 1, h),
                        clampY(beside.bottom() - h + 1, h)};
    for (const auto* list : {&parts.buttons, &parts.controls, &parts.texts})
        for (const QRect& p : *list) {
            xs.push_back(clampX(p.right() + 1, w));
            xs.push_back(clampX(p.left() - w, w));
            ys.push_back(clampY(p.bottom() + 1, h));
            ys.push_back(clampY(p.top() - h, h));
        }
    for (auto* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    for (const int x : xs)
        for (const int y : ys) consider(QRect(QPoint(x, y), size));
    return best;
}

// The sizes the help may take where its own size leaves it no place that
// hides none of the window's fields and buttons: each side a step smaller,
// down to five eighths of its own (400 by 300 for 640 by 480), the larger
// first.
std::vector<QSize> smallerSizes(const QSize& own, const QSize& frame) {
    std::vector<QSize> sizes;
    for (const int fw : {8, 7, 6, 5})
        for (const int fh : {8, 7, 6, 5})
            if (fw < 8 || fh < 8) sizes.push_back(QSize(own.width() * fw / 8, own.height() * fh / 8) + frame);
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
        return std::int64_t(a.width()) * a.height() > std::int64_t(b.width()) * b.height();
    });
    return sizes;
}

// The places a window the help explains may move to, within what holds it
// (the screen for a dialog, the main window's work area for a child window
// of it), so that the help finds room beside it: where it stands first,
// then flush with the corners and edges of what holds it, nearest first.
std::vector<QPoint> windowPlaces(const QWidget* window, const QRect& at, const QRect& room) {
    std::vector<QPoint> places{at.topLeft()};
    if (!window || !window->isVisible()) return places;
    QRect holder;
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window)) {
        if (sub->isMaximized() || sub->isMinimized() || !sub->parentWidget()) return places;
        holder = QRect(sub->parentWidget()->mapToGlobal(QPoint(0, 0)), sub->parentWidget()->size()).intersected(room);
    } else if (window->isWindow() && qobject_cast<const QDialog*>(window)) {
        holder = room;
    } else {
        return places;
    }
    if (!holder.contains(at)) return places;
    const std::vector<int> xs{holder.left(), at.left(), holder.right() - at.width() + 1};
    const std::vector<int> ys{holder.top(), at.top(), holder.bottom() - at.height() + 1};
    std::vector<QPoint> others;
    for (const int x : xs)
        for (const int y : ys)
            if (QPoint(x, y) != at.topLeft() &&
                std::find(others.begin(), others.end(), QPoint(x, y)) == others.end())
                others.emplace_back(x, y);
    std::stable_sort(others.begin(), others.end(), [&](const QPoint& a, const QPoint& b) {
        return (a - at.topLeft()).manhattanLength() < (b - at.topLeft()).manhattanLength();
    });
    places.insert(places.end(), others.begin(), others.end());
    return places;
}

bool placeFor(QWidget* help, const QWidget* explained, QWidget* movable, bool mayShrink) {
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
    const QSize own(std::min(help->width() + sides, room.width()), std::min(help->height() + top, room.height()));
    QRect best(room.center() - QPoint(own.width() / 2, own.height() / 2), own);
    bool clear = true;
    if (explained && explained->isVisible()) {
        const QRect beside = explained->isWindow() ? explained->frameGeometry()
                                                   : QRect(explained->mapToGlobal(QPoint(0, 0)), explained->size());
        const WindowParts parts = partsOf(explained);
        const std::vector<QPoint> windowAt = windowPlaces(movable, beside, room);
        // The window where it stands and the places it may move to, each
        // with the help's best place of `size` there.
        const auto placesOf = [&](const QSize& size) {
            std::vector<std::optional<Place>> found;
            for (const QPoint& at : windowAt) {
                const QPoint by = at - beside.topLeft();
                found.push_back(bestPlace(size, beside.translated(by), by.isNull() ? parts : parts.shifted(by), room));
            }
            return found;
        };
        // In this order, the first that holds: the help at its own size
        // beside the window (or over a part of it where it hides nothing),
        // the window staying where it stands, else moved; the same a size
        // smaller (as large as it can be); at its own size, hiding texts but
        // no field or button the user can use; the same a size smaller; at
        // its own size where the window stands, hiding the least.
        const std::vector<QSize> smaller =
            mayShrink ? smallerSizes(QSize(own.width() - sides, own.height() - top), QSize(sides, top))
                      : std::vector<QSize>{};
        std::optional<Place> chosen;
        std::size_t movedTo = 0;
        const auto take = [&](const std::vector<std::optional<Place>>& found, bool nothing) {
            for (std::size_t i = 0; i < found.size() && !chosen; ++i)
                if (found[i] && found[i]->cost.reach == 0 && (!nothing || found[i]->cost.hidesNothing())) {
                    chosen = found[i];
                    movedTo = i;
                }
        };
        const auto atOwnSize = placesOf(own);
        take(atOwnSize, true);
        std::vector<std::vector<std::optional<Place>>> atSmaller;
        for (std::size_t i = 0; i < smaller.size() && !chosen; ++i) {
            atSmaller.push_back(placesOf(smaller[i]));
            take(atSmaller.back(), true);
        }
        if (!chosen) take(atOwnSize, false);
        for (std::size_t i = 0; i < atSmaller.size() && !chosen; ++i) take(atSmaller[i], false);
        if (!chosen) {
            chosen = atOwnSize.front();
            movedTo = 0;
        }
        if (chosen) {
            best = chosen->frame;
            clear = chosen->cost.hidesNothing();
            if (movedTo > 0 && movable) {
                const QPoint by = windowAt[movedTo] - beside.topLeft();
                movable->move(movable->pos() + by);
            }
        }
    }
    best.moveTopLeft(QPoint(std::clamp(best.left(), room.left(), room.right() - best.width() + 1),
                            std::clamp(best.top(), room.top(), room.bottom() - best.height() + 1)));
    help->resize(best.width() - sides, best.height() - top);
    help->move(best.topLeft());
    help->setProperty(kPlacedSize, help->size());
    return clear;
}

}  // namespace

bool placeBeside(QWidget* help, const QWidget* explained) { return placeFor(help, explained, nullptr, true); }

bool placeHelp(QWidget* help, QWidget* explained) { return placeFor(help, explained, explained, true); }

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
