// The FTP transfer window offscreen, on the Qt event loop, against a real
// FTP server on loopback.
#include "ftp/ui/frmFTP.h"
#include "common/registry_routines.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/qt_event_driver.h"
#include "support/ftp_server.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

using namespace qm;
using qm::ftp::ui::frmFTP;
using qm::testsupport::readBytes;
using qm::testsupport::writeBytes;
namespace fs = std::filesystem;

namespace {

// Serves events until `done` holds (false when it has not after `ms`).
bool waitUntil(const std::function<bool()>& done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

// Holds one test's whole setup. Declaration order matters: folder comes first because root, local
// and store are built from it, and form comes last so that it is destroyed before the server,
// store, prompter and driver it works with.
struct Window {
    // Both directories exist before start(), so a test can put files on the server side before the
    // server runs.
    Window() {
        fs::create_directories(root);
        fs::create_directories(local);
    }
    // Kept apart from the constructor so that a test can first write files or registry settings
    // that the form should find. The server has to exist before a test reads its port.
    void start() {
        server = std::make_unique<testsupport::FtpServer>(root.string());
        form = std::make_unique<frmFTP>(driver, prompter, chooser, nullptr, &store);
        form->show();
    }
    template <class T>
    T* find(const char* name) {
        // findChild gives null for an unknown name or a wrong widget type, and the callers use the
        // result unchecked, so a renamed widget crashes the test instead of failing an
        // expectation.
        return form->findChild<T*>(name);
    }
    QTreeWidget* list() { return find<QTreeWidget>("ListView1"); }
    QString panel2() { return find<QLabel>("StatusBar1_Panel2")->text(); }
    // Sorted, so that expectations do not depend on the order of the list. The sort is
    // case-sensitive, which puts "Go to parent directory" before "inner.bin".
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(0);
        out.sort();
        return out;
    }
    bool idle() { return !form->client().Busy(); }
    // Logs in and waits for the first listing. The server's root must hold at least one entry, or
    // the second wait runs its full 15 seconds and fails. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void connect() {
        find<QLineEdit>("txtFtpHost")->setText("127.0.0.1");
        find<QLineEdit>("txtPortNumber")->setText(QString::number(server->port()));
        find<QLineEdit>("txtUserName")->setText("user");
        find<QLineEdit>("txtPassword")->setText("secret");
        find<QPushButton>("cmdConnect")->click();
        ASSERT_TRUE(waitUntil([&] { return panel2() == "OnConnect - arStatusOk"; }));
        // The listing follows the login as a step of its own, so the status text alone does not
        // mean that the rows are there.
        ASSERT_TRUE(waitUntil([&] { return idle() && list()->topLevelItemCount() > 0; }));
    }
    // Makes the first row with this text the current one, which is the row the double-click
    // handler and the download act on. With no such row the test is marked failed but continues,
    // with the current row unchanged.
    void select(const QString& text) {
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (list()->topLevelItem(i)->text(0) == text) {
                list()->setCurrentItem(list()->topLevelItem(i));
                return;
            }
        ADD_FAILURE() << "no row " << text.toStdString();
    }

    testsupport::TempFolder folder{"qmftpui"};
    fs::path root = folder / "server";
    fs::path local = folder / "local";
    ui::QtEventDriver driver;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    reg::Store store{folder / "registry"};
    std::unique_ptr<testsupport::FtpServer> server;
    std::unique_ptr<frmFTP> form;
};

}  // namespace

TEST(frmFTP, StartsEmptyWithImageModeAndWholeCaptions) {
    Window w;
    w.start();
    EXPECT_EQ(w.form->windowTitle(), "Ftp");
    for (const char* box : {"txtFtpHost", "txtPortNumber", "txtUserName", "txtPassword", "txtTimeOut"})
        EXPECT_TRUE(w.find<QLineEdit>(box)->text().isEmpty()) << box;
    EXPECT_EQ(w.find<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.find<QComboBox>("cboTransMode")->currentText(), "Image");
    // The combo box text and the client's own mode are checked separately, since a form could show
    // one and use the other.
    EXPECT_EQ(w.form->client().TransferMode(), 1);
    EXPECT_TRUE(w.find<QLabel>("lblTransferInfo")->text().isEmpty());
    // Every caption shows whole at the default font.
    for (QLabel* l : w.form->findChildren<QLabel*>(QRegularExpression("^Label1_"))) {
        // "&" marks the shortcut letter and takes no room of its own in the caption, so it is
        // removed before measuring.
        QString text = l->text().remove('&');
        EXPECT_LE(l->fontMetrics().horizontalAdvance(text), l->width()) << text.toStdString();
    }
    for (QPushButton* b : w.form->findChildren<QPushButton*>()) {
        QString text = b->text().remove('&');
        // Leaves eight pixels beyond the text for the button's frame.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + 8, b->width()) << text.toStdString();
    }
    auto* check = w.find<QCheckBox>("chkPassMode");
    // The size hint covers the tick box as well as the text, so no margin is added here.
    EXPECT_LE(check->sizeHint().width(), check->width());

    // Connecting without a host warns and does nothing else.
    w.prompter.reply(dlg::UserReply::OK);
    // The answer is queued before the click because the warning is raised and answered within it;
    // the checks below need no wait.
    w.find<QPushButton>("cmdConnect")->click();
    ASSERT_EQ(w.prompter.calls().size(), 1u);
    EXPECT_EQ(w.prompter.calls()[0].text, "Please specify the FTP server to connect to.");
    EXPECT_EQ(w.prompter.calls()[0].icon, dlg::Icon::Exclamation);
    // The control connection is still closed, so the warning stopped the attempt before it reached
    // the network.
    EXPECT_EQ(w.form->client().FtpSessionState(), ftp::ssControlConnectionClosed);

    // A port that is no number ends in the error box.
    w.find<QLineEdit>("txtFtpHost")->setText("127.0.0.1");
    w.find<QLineEdit>("txtPortNumber")->setText("abc");
    w.prompter.reply(dlg::UserReply::OK);
    w.find<QPushButton>("cmdConnect")->click();
    // back() is used because the prompter still holds the earlier warning about the missing host.
    EXPECT_EQ(w.prompter.calls().back().text, "Error = 13\r\nType mismatch");
}

TEST(frmFTP, ConnectListEnterAndLeaveADirectory) {
    Window w;
    writeBytes(w.root / "a.txt", "hello");
    fs::create_directories(w.root / "sub");
    writeBytes(w.root / "sub" / "inner.bin", "x");
    w.start();
    w.connect();
    EXPECT_EQ(w.rows(), (QStringList{"a.txt", "sub"}));  // no way up at the start directory
    // A double-click on a file does nothing.
    w.select("a.txt");
    // The handler is called directly, without a mouse event, and works on the row that select()
    // made current.
    w.form->ListView1_DblClick();
    EXPECT_TRUE(w.idle());

    w.select("sub");
    w.form->ListView1_DblClick();
    ASSERT_TRUE(waitUntil([&] { return w.idle() && w.list()->topLevelItemCount() == 2; }));
    // The way up counts as a row, so a directory with one file gives two.
    EXPECT_EQ(w.rows(), (QStringList{"Go to parent directory", "inner.bin"}));
    EXPECT_EQ(w.form->client().CurrentDirectory(), "/sub");

    w.select("Go to parent directory");
    w.form->ListView1_DblClick();
    // The start directory and "sub" both show two rows, so the row count cannot tell them apart;
    // the current directory has to be part of the condition.
    ASSERT_TRUE(waitUntil([&] { return w.idle() && w.list()->topLevelItemCount() == 2 && w.form->client().CurrentDirectory() == "/"; }));
    EXPECT_EQ(w.rows(), (QStringList{"a.txt", "sub"}));

    // Commands are dark blue in the log, error replies red.
    auto* log = w.find<QTextEdit>("RichTextBox1");
    // The login is logged with its password masked. The next line makes sure that the real one
    // appears nowhere else in the log.
    EXPECT_TRUE(log->toPlainText().contains("PASS ****"));
    EXPECT_FALSE(log->toPlainText().contains("secret"));
}

TEST(frmFTP, DownloadWithTheResumePromptAndUpload) {
    Window w;
    std::string content(3000, 'r');
    // The letters run from a to z over and over, so a resume at a wrong offset shows in the
    // content. Byte 1000 is "m" (1000 % 26 = 12), while a transfer wrongly restarted at byte 0
    // would append "a" there.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    writeBytes(w.root / "big.txt", content);
    w.start();
    w.connect();

    // A new local path: no question.
    w.select("big.txt");
    w.chooser.choose((w.local / "big.txt").string());
    w.find<QPushButton>("cmdDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return w.panel2() == "OnDownloadFile - arStatusOk"; }));
    EXPECT_EQ(readBytes(w.local / "big.txt"), content);
    EXPECT_EQ(w.chooser.requests().back().title, "Download file and save as...");
    EXPECT_EQ(w.chooser.requests().back().fileName, "big.txt");
    EXPECT_EQ(w.find<QLabel>("lblTransferInfo")->text(), "The file big.txt was downloaded successfully.");

    // A shorter local file: Yes resumes after its bytes.
    writeBytes(w.local / "big.txt", content.substr(0, 1000));
    // The chosen path and the answer are both queued before the click that uses them.
    w.chooser.choose((w.local / "big.txt").string());
    w.prompter.reply(dlg::UserReply::Yes);
    // The panel still shows the success text of the first download. Without clearing it, the wait
    // below would end at once and the file would be compared too early.
    w.find<QLabel>("StatusBar1_Panel2")->clear();
    w.find<QPushButton>("cmdDownload")->click();
    ASSERT_TRUE(waitUntil([&] { return w.panel2() == "OnDownloadFile - arStatusOk"; }));
    EXPECT_EQ(readBytes(w.local / "big.txt"), content);
    ASSERT_FALSE(w.prompter.calls().empty());
    EXPECT_EQ(w.prompter.calls().back().title, "File already exists");
    EXPECT_NE(w.prompter.calls().back().text.find("Would you like to append remaining file data?"), std::string::npos);
    // The size of 3000 bytes is shown with its thousands grouped.
    EXPECT_NE(w.prompter.calls().back().text.find("Size of remote file:\t 3 000\tbytes"), std::string::npos)
        << w.prompter.calls().back().text;
    // Equal content alone would also pass after a full second download. The REST command with the
    // local length, 1000, shows that the transfer really resumed.
    EXPECT_NE(w.find<QTextEdit>("RichTextBox1")->toPlainText().indexOf("REST 1000"), -1);

    // Upload a new file: no question, and the list shows it afterwards.
    writeBytes(w.local / "new.txt", "uploaded");
    w.chooser.choose((w.local / "new.txt").string());
    w.find<QPushButton>("cmdUpload")->click();
    ASSERT_TRUE(waitUntil([&] { return w.panel2() == "OnUploadFile - arStatusOk"; }));
    // The new listing arrives after the upload's own status, so it needs a second wait.
    ASSERT_TRUE(waitUntil([&] { return w.idle() && w.rows().contains("new.txt"); }))
        << w.rows().join(",").toStdString() << " | " << w.panel2().toStdString() << " | "
        << w.find<QTextEdit>("RichTextBox1")->toPlainText().toStdString();
    EXPECT_EQ(readBytes(w.root / "new.txt"), "uploaded");
    EXPECT_EQ(w.chooser.requests().back().title, "Select file to upload");
}

// An anonymous login uses the password of the setting FtpAnonymousPassword.
TEST(frmFTP, AnAnonymousLoginUsesTheSetting) {
    Window w;
    // The setting is written before start(), so it is in place when the form is built.
    auto transmission = common::RegistryRoutines::at(w.store, common::kTransmission);
    ASSERT_TRUE(transmission.CreateKey());
    ASSERT_TRUE(transmission.SetRegistryValue("FtpAnonymousPassword", std::string("clinic@example.org"),
                                              reg::ValueType::String));
    w.start();
    w.find<QLineEdit>("txtFtpHost")->setText("127.0.0.1");
    w.find<QLineEdit>("txtPortNumber")->setText(QString::number(w.server->port()));
    // User name and password stay empty, which makes this an anonymous login. Window::connect()
    // does not fit here: it fills in both boxes and waits for a row, and this server directory is
    // empty.
    w.find<QPushButton>("cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&] { return w.panel2() == "OnConnect - arStatusOk"; })) << w.panel2().toStdString();
    EXPECT_EQ(w.form->client().UserName(), "anonymous");
    EXPECT_EQ(w.form->client().Password(), "clinic@example.org");
}

// A cancelled upload leaves what reached the server under the file's name:
// the user is told so.
TEST(frmFTP, ACancelledUploadWarnsOfAPartialCopy) {
    Window w;
    writeBytes(w.root / "earlier.txt", "x");  // a listing to wait for
    w.start();
    w.connect();
    // 64 MiB, so that the upload is still running when Cancel is clicked.
    std::string big(64 * 1024 * 1024, 'u');
    writeBytes(w.local / "claims.txt", big);
    w.chooser.choose((w.local / "claims.txt").string());
    w.find<QPushButton>("cmdUpload")->click();
    // Both conditions are needed: the client must be in the middle of the upload, and the server
    // must already have created the file, or there would be no partial copy to warn of.
    ASSERT_TRUE(waitUntil([&] { return w.form->client().FtpSessionState() == ftp::ssUploading && fs::exists(w.root / "claims.txt"); }));
    w.prompter.reply(dlg::UserReply::OK);
    w.find<QPushButton>("cmdCancel")->click();
    // The warning may come after the click has returned, so the test waits for it. It is the first
    // call of the prompter, because uploading under a new name asks nothing.
    ASSERT_TRUE(waitUntil([&] { return !w.prompter.calls().empty(); }));
    EXPECT_EQ(w.prompter.calls()[0].title, "Upload cancelled");
    EXPECT_NE(w.prompter.calls()[0].text.find("partial copy"), std::string::npos);
    EXPECT_NE(w.find<QTextEdit>("RichTextBox1")->toPlainText().indexOf("partial copy"), -1);
}
