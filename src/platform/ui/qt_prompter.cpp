/*
 * Shows message boxes and input boxes and turns what the user did into the program's own replies.
 * Texts come in as Windows-1252 bytes and are converted for display, and typed text is converted
 * back. Both boxes hold the caller until they are closed, while the event loop keeps running. A
 * message box yields a reply from the set it offered even when it is closed without a button; an
 * input box that is not accepted yields no value.
 */
#include "platform/ui/qt_prompter.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/cp1252.h"

namespace qm::ui {

namespace {

QMessageBox::StandardButton standardButton(dlg::UserReply reply) {
    switch (reply) {
    case dlg::UserReply::OK: return QMessageBox::Ok;
    case dlg::UserReply::Cancel: return QMessageBox::Cancel;
    case dlg::UserReply::Abort: return QMessageBox::Abort;
    case dlg::UserReply::Retry: return QMessageBox::Retry;
    case dlg::UserReply::Ignore: return QMessageBox::Ignore;
    case dlg::UserReply::Yes: return QMessageBox::Yes;
    case dlg::UserReply::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(dlg::Icon icon) {
    switch (icon) {
    case dlg::Icon::None: return QMessageBox::NoIcon;
    case dlg::Icon::Critical: return QMessageBox::Critical;
    case dlg::Icon::Question: return QMessageBox::Question;
    case dlg::Icon::Exclamation: return QMessageBox::Warning;
    case dlg::Icon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Core texts break lines with CR LF; a label wants LF.
QString displayText(const std::string& bytes) {
    QString text = fromCp1252(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString windowTitle(const std::string& title) {
    // An untitled box carries the application's display name.
    return title.empty() ? QGuiApplication::applicationDisplayName() : fromCp1252(title);
}

}  // namespace

dlg::UserReply QtPrompter::messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                                      dlg::Icon icon, int defaultButton) {
    QMessageBox box(parent_.data());
    box.setWindowTitle(windowTitle(title));
    box.setText(displayText(text));
    // Plain text keeps Qt from reading markup into a message: "<b>" is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(messageIcon(icon));

    const auto replies = dlg::repliesOf(buttons);
    // Each button is kept with its reply, so the pressed one can be turned back without reversing
    // standardButton.
    std::vector<std::pair<QPushButton*, dlg::UserReply>> pushButtons;
    for (dlg::UserReply reply : replies)
        pushButtons.emplace_back(box.addButton(standardButton(reply)), reply);
    // `defaultButton` counts from 1: 2 picks the second reply, while 0, or 4 in a set of three,
    // falls back to the first. The set must not be empty.
    const std::size_t index =
        defaultButton >= 1 && static_cast<std::size_t>(defaultButton) <= replies.size() ? defaultButton - 1 : 0;
    box.setDefaultButton(pushButtons[index].first);

    box.exec();

    // `pressed` may still be null after both tries; it then matches no entry below and the way out
    // decides.
    QAbstractButton* pressed = box.clickedButton();
    if (!pressed)
        pressed = box.escapeButton();
    for (const auto& [button, reply] : pushButtons)
        if (button == pressed)
            return reply;
    // Closed without a button: the set's way out (Cancel, else Abort, else No).
    for (dlg::UserReply wayOut : {dlg::UserReply::Cancel, dlg::UserReply::Abort, dlg::UserReply::No})
        for (dlg::UserReply reply : replies)
            if (reply == wayOut)
                return reply;
    // Reached when the set holds none of the three, as with OK alone.
    return replies.front();
}

namespace {

// A button at the end of a masked field that shows the text while it is
// held down.
void addPressToReveal(QInputDialog& dialog) {
    // The dialog must already have its text field when this is called, so inputBox sets it up
    // first; without a field no button is added.
    auto* edit = dialog.findChild<QLineEdit*>();
    if (!edit)
        return;
    // The second theme name is used where the first is missing, and the style's own icon where the
    // theme has neither.
    QIcon icon = QIcon::fromTheme(QStringLiteral("view-reveal-symbolic"),
                                  QIcon::fromTheme(QStringLiteral("view-visible")));
    if (icon.isNull())
        icon = dialog.style()->standardIcon(QStyle::SP_FileDialogContentsView);
    QAction* reveal = edit->addAction(icon, QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("actReveal"));
    reveal->setToolTip(QStringLiteral("Hold to show the text"));
    // An action's own signal comes only once the click is complete, so holding has to be followed
    // on the tool button the field made for the action. The field itself is also among the
    // associated objects, and the cast skips it.
    for (QObject* object : reveal->associatedObjects())
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            QObject::connect(button, &QAbstractButton::pressed, edit,
                             [edit] { edit->setEchoMode(QLineEdit::Normal); });
            // Letting go masks the text again.
            QObject::connect(button, &QAbstractButton::released, edit,
                             [edit] { edit->setEchoMode(QLineEdit::Password); });
        }
}

}  // namespace

std::optional<std::string> QtPrompter::inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText, bool masked) {
    QInputDialog dialog(parent_.data());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(windowTitle(title));
    dialog.setLabelText(displayText(prompt));
    dialog.setTextValue(fromCp1252(defaultText));
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (masked)
        addPressToReveal(dialog);
    // No value means cancelled; an empty field that was accepted still returns a string, so
    // callers can tell the two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return toCp1252(dialog.textValue());
}

void QtPrompter::processEvents() {
    // Pending input and timers are handled here too, so other code of the program can run before
    // this returns to its caller.
    QCoreApplication::processEvents();
}

}  // namespace qm::ui
