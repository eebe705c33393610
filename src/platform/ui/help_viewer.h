// The help port over Qt: a window showing the program's own page for a
// context number (dlg::helpPage below a help folder), or the set's contents
// when there is no such page; a box says so when there is neither.
//
// The help window can be read, scrolled, followed and closed whatever window
// is modal: one opened while the help is up included (it then belongs to
// the modal window in front, a window that modality does not block). It
// stands beside the window it explains, inside the screen (the window moves
// over to make room, and the help is made smaller where the screen has
// room for no more), or over a part of it that holds no field or button;
// where the screen has no room for that, over it where it hides the fewest
// of that window's buttons and as little of the rest as it can. Standing
// over it, it says so, and steps aside when the user goes back to that
// window. A window opened while the help is
// up is never under it: the help moves beside that window, or steps aside
// where there is no room. Back goes to the page before; Close (or Esc)
// closes it.
//
// F1: setHelpTopic gives a window its topic, and the program's HelpKey
// (installed on the application) opens that topic's page wherever the focus
// is inside the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/dialogs/help.h"
#include "platform/dialogs/prompter.h"

class QPushButton;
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
    void makeWindow(QWidget* owner);

    std::filesystem::path helpFolder_;
    dlg::Prompter& prompter_;
    QPointer<QWidget> parent_;
    QPointer<QWidget> window_;
    QTextBrowser* browser_ = nullptr;
};

// Places `help` inside the screen beside `explained` (a window, or a child
// window of the main window), or over a part of it where it hides nothing,
// at its own size (the size it was given) where the screen has room for
// that, else as large as it can be down to five eighths of each side; where
// no such place exists, at its own size where it hides none of the fields
// and buttons the user can use, then a size smaller; else over the window,
// at its own size, where it hides the fewest of its buttons, then the least
// of its other controls and texts. True when the help hides none of the
// window's buttons, controls and texts.
bool placeBeside(QWidget* help, const QWidget* explained);
// The same, moving `explained` (a dialog within the screen, a child window
// within the main window's work area) where that gives the help a better
// place than where the window stands.
bool placeHelp(QWidget* help, QWidget* explained);

// The help topic of `window` for F1 anywhere inside it: a number, or worked
// out when the key is pressed (for a window whose topic follows its page).
void setHelpTopic(QWidget* window, std::int32_t topic);
void setHelpTopic(QWidget* window, std::function<std::int32_t()> topic);
// The topic F1 in `widget` opens: that of the nearest window around it that
// has one; 0 when none has.
std::int32_t helpTopicAt(const QWidget* widget);

// The program's F1: while it exists, F1 in a window with a help topic opens
// that topic's page in the set `set()` names.
class HelpKey : public QObject {
public:
    HelpKey(dlg::HelpPort& help, std::function<dlg::HelpSet()> set, QObject* parent = nullptr);
    ~HelpKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    dlg::HelpPort& help_;
    std::function<dlg::HelpSet()> set_;
};

}  // namespace qm::ui
