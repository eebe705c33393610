/*
 * Runs QtPrompter's real dialogs and checks what they show and what they return. Since messageBox
 * and inputBox block until their dialog closes, each test first arms whenModal, whose timer then
 * fires inside the blocking call, inspects the dialog and ends it. What the armed lambda sees is
 * written to locals captured by reference and checked once the call has returned, so arming must
 * come before the call and is repeated for each dialog.
 */
#include "platform/ui/qt_prompter.h"

#include <QAbstractButton>
#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "modal_helper.h"

namespace qm::ui {
namespace {

using dlg::Buttons;
using dlg::Icon;
using dlg::UserReply;
using testing::whenModal;

// `shown` is the whole set the box must offer and `press` the one button clicked in it. The set is
// compared for equality, so a surplus button fails as well as a lacking one.
struct PressCase {
    Buttons buttons;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton press;
    UserReply expected;
};

TEST(QtPrompter, ReturnsTheReplyOfThePressedButton) {
    const std::vector<PressCase> cases = {
        {Buttons::OKOnly, QMessageBox::Ok, QMessageBox::Ok, UserReply::OK},
        {Buttons::OKCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, UserReply::Cancel},
        {Buttons::AbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Retry, UserReply::Retry},
        {Buttons::AbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Ignore, UserReply::Ignore},
        {Buttons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         UserReply::Yes},
        {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, UserReply::No},
        {Buttons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, UserReply::Retry},
    };
    QtPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.expected));
        QMessageBox::StandardButtons seen;
        // Armed anew in each round, because the timer stops after the first dialog it finds.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            // Read before the click, which ends the box.
            seen = box->standardButtons();
            box->button(c.press)->click();
        });
        EXPECT_EQ(prompter.messageBox("Continue?", "Question", c.buttons, Icon::Question), c.expected);
        EXPECT_EQ(seen, c.shown);
    }
}

TEST(QtPrompter, ShowsTextTitleAndIcon) {
    QtPrompter prompter;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Abort)->click();
    });
    // The text goes in as Windows-1252 bytes: 0xFC is ü, and 0x93 and 0x94 are the curly quotes,
    // which Latin-1 would turn into control characters. The box must also hold a plain \n for each
    // \r\n.
    EXPECT_EQ(prompter.messageBox("Error 5: M\xfcller \x93x\x94\r\nin Main\r\nThe error occured at line: 10", "Error",
                                  Buttons::AbortRetryIgnore, Icon::Critical),
              UserReply::Abort);
    EXPECT_EQ(text, QString::fromUtf8("Error 5: Müller “x”\nin Main\nThe error occured at line: 10"));
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// `defaultButton` counts from 1 in the order of the buttons' names: 2 with YesNo is No, 3 with
// YesNoCancel is Cancel. The Escape row has Retry as its default yet expects Abort, so Escape does
// not follow the default.
struct KeyCase {
    Buttons buttons;
    int defaultButton;
    Qt::Key key;
    UserReply expected;
};

TEST(QtPrompter, EnterPressesTheDefaultButton) {
    const std::vector<KeyCase> cases = {
        {Buttons::YesNo, 2, Qt::Key_Return, UserReply::No},
        {Buttons::YesNoCancel, 3, Qt::Key_Return, UserReply::Cancel},
        {Buttons::AbortRetryIgnore, 1, Qt::Key_Return, UserReply::Abort},
        {Buttons::OKCancel, 9, Qt::Key_Return, UserReply::OK},  // out of range: the first button
        {Buttons::AbortRetryIgnore, 2, Qt::Key_Escape, UserReply::Abort},
    };
    QtPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.expected));
        // The key goes to the box itself, not to one of its buttons, so Return shows which button
        // the box holds as its default.
        whenModal<QMessageBox>([&](QMessageBox* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(prompter.messageBox("Save?", "Save", c.buttons, Icon::None, c.defaultButton), c.expected);
    }
}

TEST(QtPrompter, InputBoxMasksPasswordsAndConvertsText) {
    QtPrompter prompter;
    // Starts as the opposite of what is expected, so a lambda that never ran cannot pass.
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString shownDefault, label;
    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        echo = edit->echoMode();
        shownDefault = edit->text();
        label = dialog->labelText();
        edit->setText(QString::fromUtf8("Gr\u00fc\u00df \u20ac"));
        dialog->accept();
    });
    // Both directions are converted: byte 0xE9 is shown as é, and the typed ü, ß and € come back
    // as 0xFC, 0xDF and 0x80, one byte each.
    EXPECT_EQ(prompter.inputBox("Password:", "Login", "caf\xe9", true), std::optional<std::string>("Gr\xfc\xdf \x80"));
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(shownDefault, QString::fromUtf8("café"));
    EXPECT_EQ(label, QStringLiteral("Password:"));

    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        echo = dialog->findChild<QLineEdit*>()->echoMode();
        dialog->reject();
    });
    // Cancelling yields no value at all, which a caller can tell from an empty entry. Without the
    // last argument the field is not masked.
    EXPECT_EQ(prompter.inputBox("Find what:", "Find"), std::nullopt);
    EXPECT_EQ(echo, QLineEdit::Normal);
}

TEST(QtPrompter, AMaskedFieldShowsItsTextWhileTheRevealButtonIsHeld) {
    QtPrompter prompter;
    QLineEdit::EchoMode held = QLineEdit::Password, released = QLineEdit::Normal;
    bool plainHasNone = false;
    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        auto* reveal = edit->findChild<QAction*>(QStringLiteral("actReveal"));
        ASSERT_NE(reveal, nullptr);
        QAbstractButton* button = nullptr;
        // The action is also associated with the line edit it was added to; the cast picks out the
        // button that the edit made for it.
        for (QObject* o : reveal->associatedObjects())
            if (auto* b = qobject_cast<QAbstractButton*>(o)) button = b;
        ASSERT_NE(button, nullptr);
        // Press and release are emitted apart, with no click, so the echo mode can be read while
        // the button counts as held.
        emit button->pressed();
        held = edit->echoMode();
        emit button->released();
        released = edit->echoMode();
        dialog->accept();
    });
    // The default is accepted unedited and must come back unchanged after being revealed and
    // masked again.
    EXPECT_EQ(prompter.inputBox("Keep this password:", "Saved", "s3cret#1", true), std::optional<std::string>("s3cret#1"));
    EXPECT_EQ(held, QLineEdit::Normal);
    EXPECT_EQ(released, QLineEdit::Password);

    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        plainHasNone = dialog->findChild<QLineEdit*>()->findChild<QAction*>(QStringLiteral("actReveal")) == nullptr;
        dialog->reject();
    });
    // The reply does not matter here, only whether the unmasked field had a reveal action.
    prompter.inputBox("Find what:", "Find");
    EXPECT_TRUE(plainHasNone);
}

}  // namespace
}  // namespace qm::ui
