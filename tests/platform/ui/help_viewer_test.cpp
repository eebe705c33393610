#include "platform/ui/help_viewer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/qt_file_chooser.h"
#include "support/temp_folder.h"

namespace qm::ui {
namespace {

// General help pages under `folder`, each saying only "Page <n>".
void writePlainPages(const std::filesystem::path& folder, std::initializer_list<const char*> pages) {
    std::filesystem::create_directories(folder / "general");
    for (const char* page : pages)
        testsupport::writeBytes(folder / "general" / (std::string(page) + ".html"),
                                std::string("<html><body>Page ") + page + "</body></html>");
}

TEST(HelpViewer, ShowsTheSetsPageOrSaysThereIsNone) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "altapoint");
    testsupport::writeBytes(folder / "altapoint/11000.html", "<html><body>AltaPoint setup page</body></html>");
    dlg::ScriptedPrompter prompter;
    HelpViewer viewer(folder.path(), prompter);
    viewer.showHelp(11000, dlg::HelpSet::AltaPoint);
    ASSERT_NE(viewer.window(), nullptr);
    EXPECT_TRUE(viewer.window()->findChild<QTextBrowser*>("txtHelpPage")->toPlainText().contains("AltaPoint setup page"));
    EXPECT_TRUE(prompter.calls().empty());

    prompter.reply(dlg::UserReply::OK);
    viewer.showHelp(11000, dlg::HelpSet::General);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, dlg::missingHelpText(11000));
}

TEST(HelpViewer, FindsPagesWhateverTheirCaseFollowsLinksAndFallsBackToTheContents) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "general");
    testsupport::writeBytes(folder / "general/4000.HTML",
                            "<html><body><p>New files page</p><p><a href=\"6000.html\">Interrupted</a></p></body></html>");
    testsupport::writeBytes(folder / "general/6000.Html", "<html><body>Interrupted files page</body></html>");
    testsupport::writeBytes(folder / "general/Contents.html", "<html><body>All help pages</body></html>");
    dlg::ScriptedPrompter prompter;
    HelpViewer viewer(folder.path(), prompter);
    viewer.showHelp(4000, dlg::HelpSet::General);
    ASSERT_NE(viewer.window(), nullptr);
    auto* browser = viewer.window()->findChild<QTextBrowser*>("txtHelpPage");
    EXPECT_TRUE(browser->toPlainText().contains("New files page"));

    // The link is taken from the keyboard, as a user would: Tab to it, Enter.
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_TRUE(browser->toPlainText().contains("Interrupted files page")) << browser->toPlainText().toStdString();

    // A topic without a page opens the contents; no box.
    viewer.showHelp(12345, dlg::HelpSet::General);
    EXPECT_TRUE(browser->toPlainText().contains("All help pages"));
    EXPECT_TRUE(prompter.calls().empty());
}

// Help asked for from a modal window (F1 anywhere in it) can be read,
// scrolled, followed, taken back and closed while the modal window stays
// open; it stands beside that window, not over it. The clicks go through the
// window system, which drops those a modal window blocks.
TEST(HelpViewer, HelpFromAModalWindowIsUsableWhileTheWindowStaysOpen) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "general");
    std::string longPage = "<html><body><p><a href=\"200.html\">Next page</a></p>";
    for (int i = 0; i < 200; ++i) longPage += "<p>Line " + std::to_string(i) + " of the wizard's page</p>";
    testsupport::writeBytes(folder / "general/100.html", longPage + "</body></html>");
    testsupport::writeBytes(folder / "general/200.html", "<html><body>The second page</body></html>");
    dlg::ScriptedPrompter prompter;

    QWidget main;
    main.resize(300, 200);
    main.show();
    HelpViewer viewer(folder.path(), prompter, &main);
    HelpKey key(viewer, [] { return dlg::HelpSet::General; });

    QDialog wizard(&main);
    wizard.setWindowTitle("Wizard");
    auto* field = new QLineEdit(&wizard);
    (new QVBoxLayout(&wizard))->addWidget(field);
    setHelpTopic(&wizard, 100);
    wizard.setGeometry(0, 0, 300, 200);

    bool ran = false;
    QTimer::singleShot(0, &wizard, [&] {
        ran = true;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        QPointer<QWidget> help = viewer.window();
        ASSERT_TRUE(help) << "F1 in the modal window opened no help";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help, 60000));
        EXPECT_FALSE(help->frameGeometry().intersects(wizard.frameGeometry()))
            << "the help covers the window it explains";
        const QRect screen = help->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(help->frameGeometry())) << "the help reaches beyond the screen";

        auto* browser = help->findChild<QTextBrowser*>("txtHelpPage");
        auto* back = help->findChild<QPushButton*>("cmdBack");
        auto* close = help->findChild<QPushButton*>("cmdClose");
        ASSERT_TRUE(browser && back && close);

        // Scrolled with the mouse: a click below the scroll bar's handle.
        QScrollBar* bar = browser->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 60000)) << "the scroll bar took no click";

        // A link followed, and Back.
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString((folder / "general/200.html").string())));
        EXPECT_TRUE(browser->toPlainText().contains("The second page"));
        ASSERT_TRUE(back->isEnabled());
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser->toPlainText().contains("Line 5 of"); }, 60000))
            << "Back did not go back";

        // Closed; the modal window stays open.
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !help || !help->isVisible(); }, 60000)) << "Close left the help open";
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &wizard);

        // Opened again from the same window, it comes back beside it.
        QTest::keyClick(field, Qt::Key_F1);
        ASSERT_TRUE(viewer.window());
        EXPECT_TRUE(viewer.window()->isVisible());
        wizard.accept();
    });
    QTimer::singleShot(120000, &wizard, [&] { wizard.reject(); });  // a hang ends the test with failures, not forever
    wizard.exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompter.calls().empty());
}

// Help already open when a modal window opens (a window opened from the
// menu while the help is up) stays usable: it scrolls, closes, and is
// opened again, through the window system, while the modal window and a
// modal window of that one are open; it outlives them.
TEST(HelpViewer, HelpAlreadyOpenStaysUsableWhenModalWindowsOpen) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder / "general");
    std::string longPage = "<html><body>";
    for (int i = 0; i < 200; ++i) longPage += "<p>Line " + std::to_string(i) + " of the reports page</p>";
    testsupport::writeBytes(folder / "general/10000.html", longPage + "</body></html>");
    dlg::ScriptedPrompter prompter;
    QWidget main;
    main.setGeometry(0, 0, 300, 200);
    main.show();
    HelpViewer viewer(folder.path(), prompter, &main);
    viewer.showHelp(10000, dlg::HelpSet::General);
    QPointer<QWidget> help = viewer.window();
    ASSERT_TRUE(help);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));

    // Scrolled with a click on the scroll bar, closed with Close; Esc too.
    const auto useHelp = [&](const char* while_) {
        SCOPED_TRACE(while_);
        ASSERT_TRUE(help && help->isVisible());
        auto* browser = help->findChild<QTextBrowser*>("txtHelpPage");
        QScrollBar* bar = browser->verticalScrollBar();
        bar->setValue(0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000)) << "the scroll bar took no click";
        QTest::mouseClick(help->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !help || !help->isVisible(); }, 5000)) << "Close left it open";
        viewer.showHelp(10000, dlg::HelpSet::General);
        help = viewer.window();
        ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
        QTest::keyClick(help, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !help || !help->isVisible(); }, 5000)) << "Esc left it open";
        viewer.showHelp(10000, dlg::HelpSet::General);
        help = viewer.window();
        ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
    };

    auto* options = new QDialog(&main);
    options->setAttribute(Qt::WA_DeleteOnClose);
    options->setWindowTitle("Program Options");
    options->setGeometry(0, 0, 300, 200);
    bool ran = false;
    QTimer::singleShot(0, options, [&] {
        ran = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == options; }, 5000));
        useHelp("while a modal window is open");
        QDialog box(options);
        box.setWindowTitle("A question");
        QTimer::singleShot(0, &box, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &box; }, 5000));
            useHelp("while a modal window of the modal window is open");
            box.accept();
        });
        QTimer::singleShot(60000, &box, [&] { box.reject(); });
        box.exec();
        useHelp("once the second modal window has closed");
        options->accept();
    });
    QTimer::singleShot(60000, options, [&] { options->reject(); });
    options->exec();
    EXPECT_TRUE(ran);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    useHelp("once the modal windows are gone");
    EXPECT_TRUE(prompter.calls().empty());
}

// F1 in a second window while the help is open places the help again, for
// that window: it hides none of its buttons. A placement that made the help
// smaller does not keep it small: the next one starts from the help's own
// size (a size the user gave it included).
TEST(HelpViewer, EachPageIsPlacedForItsWindowFromTheHelpsOwnSize) {
    testsupport::TempFolder folder;
    writePlainPages(folder.path(), {"100", "200", "300", "400"});
    dlg::ScriptedPrompter prompter;
    QWidget main;
    main.setGeometry(0, 0, 200, 150);
    main.show();
    HelpViewer viewer(folder.path(), prompter, &main);
    HelpKey key(viewer, [] { return dlg::HelpSet::General; });
    const QRect room = main.screen()->availableGeometry();

    // A modal window with a field and a grid of buttons over `place`.
    struct Window {
        QDialog dialog;
        QLineEdit* field;
        std::vector<QWidget*> buttons;
        Window(QWidget* parent, const QRect& place, int topic) : dialog(parent) {
            field = new QLineEdit(&dialog);
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(field);
            for (int i = 0; i < 4; ++i) {
                auto* b = new QPushButton(QStringLiteral("Option %1").arg(i), &dialog);
                layout->addWidget(b);
                buttons.push_back(b);
            }
            setHelpTopic(&dialog, topic);
            dialog.setGeometry(place);
        }
        // F1 in the field while the window is open; `check` runs then.
        void f1(const std::function<void()>& check) {
            QTimer::singleShot(0, &dialog, [this, check] {
                field->setFocus();
                QTest::keyClick(field, Qt::Key_F1);
                check();
                dialog.accept();
            });
            QTimer::singleShot(60000, &dialog, [this] { dialog.reject(); });
            dialog.exec();
        }
        std::string hiddenButtons(const QWidget* help) const {
            std::string hidden;
            for (const QWidget* b : buttons)
                if (help->frameGeometry().intersects(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                    hidden += static_cast<const QPushButton*>(b)->text().toStdString() + " ";
            return hidden;
        }
    };
    const auto pageShown = [&](const char* text) {
        return viewer.window()->findChild<QTextBrowser*>("txtHelpPage")->toPlainText().contains(text);
    };

    viewer.showHelp(100, dlg::HelpSet::General);  // for the main window
    QPointer<QWidget> help = viewer.window();
    ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
    const QRect first = help->frameGeometry();

    // A second window where the help stands: F1 there moves the help off it.
    {
        Window options(&main, QRect(first.center() - QPoint(150, 100), QSize(300, 200)), 200);
        options.f1([&] {
            ASSERT_TRUE(help && help->isVisible());
            EXPECT_TRUE(pageShown("Page 200"));
            // Beside it where the screen has room; else over it, saying so.
            EXPECT_TRUE(options.hiddenButtons(help).empty() ||
                        help->findChild<QLabel*>("lblStandsOver")->isVisibleTo(help))
                << "the help kept its place over the new window";
            EXPECT_EQ(help->size(), QSize(640, 480));
            EXPECT_TRUE(room.contains(help->frameGeometry()));
        });
    }

    // A window that leaves the help only a strip below it: the help is made
    // smaller, no smaller than five eighths of each side, and hides none of
    // the window's field and buttons.
    const QSize own(640, 480);
    {
        Window purge(&main, QRect(room.left(), room.top(), room.width(), room.height() - 300), 300);
        purge.f1([&] {
            EXPECT_TRUE(pageShown("Page 300"));
            EXPECT_TRUE(help->width() >= own.width() * 5 / 8 && help->height() >= own.height() * 5 / 8 &&
                        help->width() <= own.width() && help->height() <= own.height())
                << help->width() << "x" << help->height();
            EXPECT_EQ(purge.hiddenButtons(help), "");
            EXPECT_FALSE(help->frameGeometry().intersects(QRect(purge.field->mapToGlobal(QPoint(0, 0)),
                                                               purge.field->size())));
            EXPECT_FALSE(help->findChild<QLabel*>("lblStandsOver")->isVisibleTo(help));
        });
    }
    // A window as large as the screen with buttons all over it: no place
    // keeps them clear; the help keeps its own size, stands over it and says so.
    {
        Window purge(&main, room, 300);
        purge.f1([&] {
            EXPECT_TRUE(pageShown("Page 300"));
            EXPECT_EQ(help->size(), own) << "the help was made smaller";
            EXPECT_TRUE(help->findChild<QLabel*>("lblStandsOver")->isVisibleTo(help)) << "it does not say so";
        });
    }
    const QRect small(room.left(), room.top(), 200, 100);
    QDialog fresh;
    fresh.resize(own);
    {
        Window next(&main, small, 400);
        next.f1([&] {
            EXPECT_TRUE(pageShown("Page 400"));
            placeBeside(&fresh, &next.dialog);
            EXPECT_EQ(help->size(), fresh.size()) << "the help did not grow back";
            EXPECT_EQ(help->frameGeometry().topLeft(), fresh.pos());
        });
        // A size the user gave the help is its own from then on.
        help->resize(400, 300);
        next.f1([&] { EXPECT_EQ(help->size(), QSize(400, 300)); });
    }
    EXPECT_TRUE(prompter.calls().empty());
}

// A dialog in the middle of a screen with room for both side by side, but
// not on either side of where it stands, moves over: the help stands beside
// it, hiding none of its fields, and does not say it stands over it.
TEST(HelpViewer, ADialogMovesOverSoTheHelpStandsBesideIt) {
    testsupport::TempFolder folder;
    writePlainPages(folder.path(), {"500"});
    dlg::ScriptedPrompter prompter;
    QWidget main;
    main.setGeometry(0, 0, 200, 150);
    main.show();
    HelpViewer viewer(folder.path(), prompter, &main);
    HelpKey key(viewer, [] { return dlg::HelpSet::General; });
    const QRect room = main.screen()->availableGeometry();
    const QSize size(room.width() - 720, room.height() - 100);
    ASSERT_GT(size.width(), 50);
    QDialog dialog(&main);
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    setHelpTopic(&dialog, 500);
    dialog.setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        QWidget* help = viewer.window();
        ASSERT_TRUE(help && help->isVisible());
        EXPECT_EQ(help->size(), QSize(640, 480));
        EXPECT_FALSE(help->frameGeometry().intersects(dialog.frameGeometry()))
            << "the help stands over the dialog at " << help->x() << "," << help->y();
        EXPECT_FALSE(help->findChild<QLabel*>("lblStandsOver")->isVisibleTo(help));
        EXPECT_TRUE(room.contains(dialog.frameGeometry()));
        EXPECT_TRUE(room.contains(help->frameGeometry()));
        checked = true;
        dialog.accept();
    });
    QTimer::singleShot(60000, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    EXPECT_TRUE(checked);
}

// A window opened while the help is up is never under it: the help moves
// beside a window that leaves it room, and steps aside for one that does
// not; F1 there brings it back, smaller, over a part of the window that
// holds no field.
TEST(HelpViewer, AWindowOpenedLaterIsNeverUnderTheHelp) {
    testsupport::TempFolder folder;
    writePlainPages(folder.path(), {"100", "200"});
    dlg::ScriptedPrompter prompter;
    QWidget main;
    main.setGeometry(0, 0, 200, 150);
    main.show();
    HelpViewer viewer(folder.path(), prompter, &main);
    HelpKey key(viewer, [] { return dlg::HelpSet::General; });
    const QRect room = main.screen()->availableGeometry();
    viewer.showHelp(100, dlg::HelpSet::General);
    QPointer<QWidget> help = viewer.window();
    ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
    const QSize own = help->size();
    auto* note = help->findChild<QLabel*>("lblStandsOver");
    EXPECT_FALSE(note->isVisibleTo(help)) << "beside a small window the help says it stands over it";

    struct Case {
        const char* what;
        QSize size;
        bool room;  // the screen leaves the help room beside the window
    };
    const Case cases[] = {{"a small window", QSize(260, 160), true},
                          {"a window nearly as large as the screen", room.size() - QSize(40, 40), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.showHelp(100, dlg::HelpSet::General);
        ASSERT_TRUE(help->isVisible());
        const QSize before = help->size();
        // Opened where the help stands (Ctrl+G opening Purge).
        QDialog later(&main);
        auto* field = new QLineEdit(&later);
        (new QVBoxLayout(&later))->addWidget(field);
        setHelpTopic(&later, 200);
        later.setGeometry(QRect(QPoint(std::min(help->x(), room.right() - c.size.width()),
                                       std::min(help->y(), room.bottom() - c.size.height())),
                                c.size));
        later.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
        const auto clear = [&] { return !help->isVisible() || !help->frameGeometry().intersects(later.frameGeometry()); };
        ASSERT_TRUE(QTest::qWaitFor(clear, 5000)) << "the later window is under the help";
        EXPECT_EQ(help->isVisible(), c.room);
        EXPECT_EQ(help->size(), before) << "the help was made smaller to keep clear of the later window";
        if (c.room) continue;
        // F1 in it: the help comes back for it, no smaller than five eighths
        // of each side, over a part of it that holds no field; saying so only
        // where it hides any of its texts, and then stepping aside when the
        // user goes back to the window.
        later.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &later; }, 5000));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == help; }, 5000));
        EXPECT_TRUE(help->width() >= own.width() * 5 / 8 && help->height() >= own.height() * 5 / 8 &&
                    help->width() <= own.width() && help->height() <= own.height());
        EXPECT_FALSE(help->frameGeometry().intersects(QRect(field->mapToGlobal(QPoint(0, 0)), field->size())));
        EXPECT_FALSE(note->isVisibleTo(help));
        EXPECT_TRUE(room.contains(help->frameGeometry()));
    }
    EXPECT_TRUE(prompter.calls().empty());
}

// F1 opens the topic of the nearest window around the focus that has one;
// nothing where none has.
TEST(HelpKey, OpensTheTopicOfTheWindowAroundTheFocus) {
    dlg::RecordingHelp help;
    HelpKey key(help, [] { return dlg::HelpSet::AltaPoint; });
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* field = new QLineEdit(inner);
    (new QVBoxLayout(inner))->addWidget(field);
    (new QVBoxLayout(&outer))->addWidget(inner);
    outer.show();
    QTest::keyClick(field, Qt::Key_F1);
    EXPECT_TRUE(help.requests.empty());

    int page = 2000;
    setHelpTopic(&outer, [&page] { return page; });
    QTest::keyClick(field, Qt::Key_F1);
    page = 2100;
    QTest::keyClick(field, Qt::Key_F1);
    setHelpTopic(inner, 9000);
    QTest::keyClick(field, Qt::Key_F1);
    ASSERT_EQ(help.requests.size(), 3u);
    EXPECT_EQ(help.requests[0].context, 2000);
    EXPECT_EQ(help.requests[1].context, 2100);
    EXPECT_EQ(help.requests[2].context, 9000);
    EXPECT_EQ(help.requests[2].set, dlg::HelpSet::AltaPoint);
}

TEST(HelpViewer, TheProgramsPagesCoverTheCarrierSetupInBothSets) {
    for (const char* set : {"general", "altapoint"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QM_SOURCE_DIR) / "help" / set / "11000.html")) << set;
}

TEST(QtFileChooser, ClassicFiltersBecomeQtFilters) {
    EXPECT_EQ(qtFileFilter("Uncorrected Claims Files (*.unc)|*.unc|All Files (*.*)|*.*").toStdString(),
              "Uncorrected Claims Files (*.unc);;All Files (*)");
    EXPECT_EQ(qtFileFilter("Lytec NSF Form(*.lns)|*.lns|All Files(*.*)|*.*").toStdString(),
              "Lytec NSF Form (*.lns);;All Files (*)");
    EXPECT_EQ(qtFileFilter("Tables|*.dbf;*.dbt").toStdString(), "Tables (*.dbf *.dbt)");
}

}  // namespace
}  // namespace qm::ui
