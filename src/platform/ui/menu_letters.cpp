/*
 * Gives Alt with a letter or digit to the menu bar first and to the controls of the active child
 * window second. One application-wide event filter sees the key twice: as a ShortcutOverride,
 * which it accepts to keep the key from Qt's own shortcuts, and then as the KeyPress on which it
 * acts. Both passes go through the same lookups, and a key that neither the menu bar nor the child
 * window marks is left to Qt.
 */
#include "platform/ui/menu_letters.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace qm::ui {

namespace {

class AltLetterRouting : public QObject {
public:
    // Being a child of `main`, the filter is deleted with the main window, so nobody else has to
    // hold it.
    AltLetterRouting(QMainWindow* main, QMdiArea* area) : QObject(main), main_(main), area_(area) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~AltLetterRouting() override {
        // The application object may already be gone at this point, and its filters with it.
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Dialogs and open menus are windows of their own, so their keys pass untouched.
        if (!widget || !main_ || widget->window() != main_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so Alt with a keypad digit counts as well; Alt+Shift+F
        // still carries Shift and is left alone.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
        const int letter = key->key();
        if (!((letter >= Qt::Key_A && letter <= Qt::Key_Z) || (letter >= Qt::Key_0 && letter <= Qt::Key_9)))
            return false;
        const QKeySequence sequence(Qt::ALT | letter);
        if (QAction* menu = menuOf(sequence)) {
            // Taken here, so that no control of a child window marking the
            // same letter competes for it.
            if (event->type() == QEvent::KeyPress) qobject_cast<QMenuBar*>(main_->menuWidget())->setActiveAction(menu);
            event->accept();
            return true;
        }
        QMdiSubWindow* child = nullptr;
        // The search climbs from the widget that got the key to the nearest MDI child window
        // around it; focus outside such a window leaves `child` null and the key goes on as usual.
        for (QWidget* w = widget; w && !child; w = w->parentWidget()) child = qobject_cast<QMdiSubWindow*>(w);
        if (!child || !child->widget() || !area_ || child != area_->currentSubWindow()) return false;
        QWidget* target = markedControl(child->widget(), sequence);
        if (!target) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the key comes as a key press, to be taken here
            return true;
        }
        // The focus moves before the click, so a field being left gets its focus-out before the
        // button's action runs.
        target->setFocus(Qt::ShortcutFocusReason);
        if (auto* button = qobject_cast<QAbstractButton*>(target)) button->animateClick();
        return true;
    }

private:
    // The shown, enabled menu of the menu bar whose caption marks `key`.
    QAction* menuOf(const QKeySequence& key) const {
        auto* bar = qobject_cast<QMenuBar*>(main_->menuWidget());
        if (!bar || !bar->isVisible()) return nullptr;
        for (QAction* action : bar->actions())
            if (action->menu() && action->isVisible() && action->isEnabled() &&
                QKeySequence::mnemonic(action->text()) == key)
                return action;
        return nullptr;
    }

    // The visible, enabled control of `window` whose caption marks `key`: a
    // button, or the field a label names.
    static QWidget* markedControl(QWidget* window, const QKeySequence& key) {
        // The first match wins where two controls mark the same letter. Visibility is asked
        // relative to `window`, which leaves out controls on a hidden page.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || !w->isEnabled()) continue;
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                if (QKeySequence::mnemonic(button->text()) == key) return button;
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->buddy() && label->buddy()->isEnabled() && QKeySequence::mnemonic(label->text()) == key)
                    return label->buddy();
            }
        }
        return nullptr;
    }

    QPointer<QMainWindow> main_;
    QPointer<QMdiArea> area_;
};

}  // namespace

void routeAltLetters(QMainWindow* main, QMdiArea* area) { new AltLetterRouting(main, area); }

}  // namespace qm::ui
