// The notepad window offscreen: loading, the modified mark, Save and Save As
// round trips (the bytes read, the file's own character set and line end,
// links, names differing in letter case, saves that fail), Open and the
// recent files, New and the close box, F6, Go To Line, find and replace,
// printing, the decision after a file is opened, and a saved report (RTF)
// shown formatted.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "common/ini_file.h"
#include "fixture_tables.h"
#include "notepad/notepad_text.h"
#include "notepad/response_translators.h"
#include "notepad/ui/frmMessageBox.h"
#include "notepad/ui/frmNotepadEx.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/rtf_writer.h"
#include "platform/ui/modal_helper.h"
#include "temp_folder.h"

namespace qm::notepad {
namespace {

using testsupport::readBytes;
using testsupport::TempFolder;
using testsupport::writeBytes;

// Long enough for a loaded machine; a wait that runs out fails the test.
constexpr int kEventBound = 60000;

// Waits until the window's decision after opening a file has run.
void waitForOpeningDecision(frmNotepadEx* window) {
    // The wait keeps the event loop running, which lets the window's postponed decision happen. A
    // failed ASSERT leaves this helper alone, not the test that called it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->openingDecided(); }, kEventBound))
        << "the decision after opening never ran";
}

// Gives back the kind a test has put in, whatever the text, and translates nothing. A test sets
// `kind` and `present` before the window acts on them, and so decides what the window believes it
// has opened.
struct FakeTranslators : X12Translators {
    std::string kind;
    bool present = true;
    std::string detectKind(std::string_view) override { return kind; }
    std::optional<std::string> translate997(std::string_view) override { return std::nullopt; }
    std::optional<std::string> translate277(std::string_view) override { return std::nullopt; }
    bool available() const override { return present; }
};

// Builds one unbroken line of ten segments. The ISA segment takes 106 characters with its
// terminator, GS and ST bring the length to 163, and seven NM1 segments of 16 carry it past 260,
// to 275. Tests below count on the 106 and on the text ending with a terminator.
std::string claimFile() {
    std::string s = "ISA*00*          *00*          *ZZ*SUBMITTER      *ZZ*RECEIVER       *091005*1200*U*00401*000000001*0*P*:~";
    s += "GS*HC*SUB*REC*20091005*1200*1*X*004010X098A1~ST*837*0001~";
    while (s.size() < 260) s += "NM1*41*2*CLINIC~";
    return s;
}

// Windows made by one test share the settings, the scripted answers and the temporary folder, so
// the INI entries and the recorded calls of an earlier window are still there for the next one. A
// test that loads twice deletes the first window itself, because `load` just overwrites the
// pointer.
class NotepadWindowTest : public ::testing::Test {
protected:
    void SetUp() override { shared_.DataFolder = tmp_.path().string(); }
    // The window is deleted by hand here, so its own deletion on closing is switched off first.
    // `window_` is already null when a test has deleted the window or the window has deleted
    // itself.
    void TearDown() override {
        if (window_) {
            window_->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window_.data();
        }
    }
    // The file name has to be in the shared values before the window is built, and an empty name
    // gives an untitled window. On return the decision after opening has run, so a handler for a
    // box it may show must be set up before this call.
    frmNotepadEx* load(const std::string& file = "") {
        shared_.NotepadFile = file;
        window_ = new frmNotepadEx(NotepadServices{shared_, prompter_, &files_, &translators_});
        window_->show();
        waitForOpeningDecision(window_);
        return window_;
    }
    std::string path(const char* name) { return (tmp_.path() / name).string(); }
    // Inserts through a copy of the editor's cursor, so the text goes to the end wherever the
    // caret is, and the visible caret is not placed there. No key events are sent; tests that need
    // them use QTest::keyClick.
    void type(const QString& text) {
        QTextCursor c = window_->editor()->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(text);
    }

    // Declared first and so destroyed last: the folder outlives the other members that work with
    // files in it.
    TempFolder tmp_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    FakeTranslators translators_;
    // A QPointer turns null when the window is destroyed, also when that happens through its own
    // deletion on close, so a test can check it before touching the window.
    QPointer<frmNotepadEx> window_;
};

TEST_F(NotepadWindowTest, LoadsTheFileItIsHandedOrStartsUntitled) {
    load(path("missing.txt"));
    EXPECT_EQ(window_->windowTitle(), "Quillmark Notepad - Untitled");
    EXPECT_EQ(window_->positionText(), "Line: 0 Position: 0");
    delete window_.data();

    writeBytes(path("a.txt"), "one\r\ntwo\r\n");
    load(path("a.txt"));
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + path("a.txt"));
    EXPECT_EQ(window_->positionText(), "Line: 1 Position: 0");
    EXPECT_EQ(window_->text(), "one\ntwo\n");
    // The recent list takes the file first.
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "File1"), path("a.txt"));
    // A file that was missing at load stays in the list after it.
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "File2"), path("missing.txt"));
    // Two names have been handed over by now, so the second menu entry shows and the third, which
    // has nothing to offer, is there but hidden.
    EXPECT_TRUE(window_->findChild<QAction*>("mnuRecentFile2")->isVisible());
    EXPECT_FALSE(window_->findChild<QAction*>("mnuRecentFile3")->isVisible());
}

TEST_F(NotepadWindowTest, SaveRoundTripsWithCrLfAndTheModifiedMark) {
    writeBytes(path("a.txt"), "abc");
    load(path("a.txt"));
    const QString caption = window_->windowTitle();
    type("d");
    EXPECT_EQ(window_->windowTitle(), caption + " *");
    // A second change to text already marked must not add another star.
    type("e");
    EXPECT_EQ(window_->windowTitle(), caption + " *");
    window_->mnuSave_Click();
    EXPECT_EQ(window_->windowTitle(), caption);
    // The file had no line break to take as a pattern, so the one added at the end is CR LF: "abc"
    // and "de" become "abcde\r\n".
    EXPECT_EQ(readBytes(path("a.txt")), "abcde\r\n");
    // The line end that Save added went to the file and not into the editor, which still holds
    // "abcde". Had it gone into both, the file would get an empty line before "f".
    type("\nf\n");  // already ends in a line break: none is added
    window_->mnuSave_Click();
    EXPECT_EQ(readBytes(path("a.txt")), "abcde\r\nf\r\n");

    // Save As to a folder that does not exist: reported, nothing changes.
    files_.choose(path("no/such/b.txt"));
    // Answers are queued before the command that asks for them, because the command does not
    // return until its box has been answered.
    prompter_.reply(dlg::UserReply::OK);
    window_->mnuSaveAs_Click();
    EXPECT_NE(prompter_.calls().back().text.find("could not be saved"), std::string::npos);
    // The failed Save As must leave the old name in place, or the next Save would aim at a folder
    // that is not there.
    EXPECT_EQ(shared_.NotepadFile, path("a.txt"));
    // Save As elsewhere: the caption is the path alone, the file is written.
    files_.choose(path("b.txt"));
    window_->mnuSaveAs_Click();
    EXPECT_EQ(window_->windowTitle().toStdString(), path("b.txt"));
    EXPECT_EQ(shared_.NotepadFile, path("b.txt"));
    EXPECT_EQ(readBytes(path("b.txt")), "abcde\r\nf\r\n");
    // The chooser was offered the name the document had before this Save As, not the one picked in
    // it.
    EXPECT_EQ(files_.requests().back().fileName, path("a.txt"));
}

TEST_F(NotepadWindowTest, SaveWritesTheBytesReadOrKeepsTheFilesForm) {
    struct Case {
        const char* name;
        std::string read;
        const char* typed;  // appended before the save, or nothing
        std::string written;
    };
    const std::string voila = "Voil\xC3\xA0";  // UTF-8
    // Unchanged text goes back byte for byte, so no line end is added and mixed ones stay mixed.
    // Edited text keeps the file's character set, mark and line end, and gets a final line end in
    // that style: "a\rb\r" with "c" typed becomes "a\rb\rc\r". Literals such as "a\xA0" "b" are
    // cut in two because "b" is a hex digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"utf-8 unchanged", voila + "\r\n", nullptr, voila + "\r\n"},
        {"utf-8 with its mark unchanged", "\xEF\xBB\xBF" + voila, nullptr, "\xEF\xBB\xBF" + voila},
        {"windows-1252 no-break space unchanged", "a\xA0" "b\r\n", nullptr, "a\xA0" "b\r\n"},
        {"lone CR unchanged", "a\rb\r", nullptr, "a\rb\r"},
        {"lone LF unchanged", "a\nb\n", nullptr, "a\nb\n"},
        {"mixed line ends unchanged", "a\r\nb\nc\rd", nullptr, "a\r\nb\nc\rd"},
        {"utf-8 edited", voila + "\n", "\xC3\xA9", voila + "\n\xC3\xA9\n"},
        {"utf-8 with its mark edited", "\xEF\xBB\xBF" + voila + "\r\n", "x", "\xEF\xBB\xBF" + voila + "\r\nx\r\n"},
        {"windows-1252 edited", "a\xA0" "b\xE9\r\n", "c", "a\xA0" "b\xE9\r\nc\r\n"},
        {"lone CR edited", "a\rb\r", "c", "a\rb\rc\r"},
        {"no line break edited", "abc", "d", "abcd\r\n"},
    };
    for (const Case& c : cases) {
        writeBytes(path("t.txt"), c.read);
        load(path("t.txt"));
        // The start of the case name selects this check, so a UTF-8 case has to keep its prefix.
        // The text must begin with the letters themselves: the byte order mark is kept for saving
        // but not shown.
        if (std::string(c.name).rfind("utf-8", 0) == 0) {
            EXPECT_TRUE(window_->plainText().startsWith(QString::fromUtf8("Voil\xC3\xA0"))) << c.name;
        }
        // With nothing typed the document stays unmodified, which is the case where the bytes read
        // are written again.
        if (c.typed) type(QString::fromUtf8(c.typed));
        window_->mnuSave_Click();
        EXPECT_EQ(readBytes(path("t.txt")), c.written) << c.name;
        // Save As of the same text elsewhere writes the same bytes.
        files_.choose(path("copy.txt"));
        window_->mnuSaveAs_Click();
        EXPECT_EQ(readBytes(path("copy.txt")), c.written) << c.name;
        delete window_.data();
    }
}

// A Windows-1252 file takes a typed Latin letter it has no place for as its
// plain letters, and the window then shows what was written; a character
// with no plain form stops the save, named, and nothing is written. A UTF-8
// file takes them all as typed.
TEST_F(NotepadWindowTest, LettersTheFilesCharacterSetLacksAreFoldedOrRefusedNamed) {
    struct Case {
        const char* name;
        std::string read;   // the file's bytes (Windows-1252 unless UTF-8)
        const char* typed;  // UTF-8
        std::string written;        // "" when refused (the file keeps its bytes)
        const char* told;           // what the message names
    };
    // One letter may fold to two: U+01C5 becomes "Dz", so the 11 typed characters are written as
    // 12. One character without a plain form refuses the whole save, even with "x" and "y" around
    // it that could be written.
    const Case cases[] = {
        // Named by their codes: the message is Windows-1252 text, never their UTF-8 bytes.
        {"letters folded", "a\r\n", "\xC5\x81UKASZ \xC7\x85URO", "a\r\nLUKASZ DzURO\r\n", "character U+0141 as L"},
        {"no plain form", "a\r\n", "\xE7\x8E\x8B\xE8\x8A\xB3", "", "character U+738B and character U+82B3"},
        {"a control character by its code", "a\r\n", "x\xE2\x80\x8Ey", "", ": character U+200E."},
        {"windows-1252 letters kept", "a\r\n", "\xC3\x89\xE2\x82\xAC", "a\r\n\xC9\x80\r\n", nullptr},
        {"utf-8 keeps them", "\xC3\xA9\r\n", "\xC5\x81\xE7\x8E\x8B", "\xC3\xA9\r\n\xC5\x81\xE7\x8E\x8B\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("t.txt"), c.read);
        load(path("t.txt"));
        type(QString::fromUtf8(c.typed));
        // The prompter's list of calls grows through the cases, so the number of boxes is measured
        // from here and not from zero.
        const std::size_t shown = prompter_.calls().size();
        if (c.told) prompter_.reply(dlg::UserReply::OK);
        window_->mnuSave_Click();
        if (c.told) {
            // One box tells about the whole save: the two characters of the second case are named
            // together and not in a box each.
            ASSERT_EQ(prompter_.calls().size(), shown + 1);
            // Taken as a copy, because the Save As below adds another call to the list and this
            // text is compared with it afterwards.
            const dlg::PromptCall box = prompter_.calls().back();
            EXPECT_NE(box.text.find(c.told), std::string::npos) << box.text;
            if (c.written.empty()) {
                // A refusal is a plain message saying what to do, not the
                // error box of a file that cannot be written.
                EXPECT_EQ(box.buttons, dlg::Buttons::OKOnly);
                EXPECT_EQ(box.text.find("Error"), std::string::npos) << box.text;
                EXPECT_NE(box.text.find("Nothing was saved"), std::string::npos) << box.text;
                EXPECT_NE(box.text.find("save again"), std::string::npos) << box.text;
                // The star stays after a refusal, so closing the window would still ask about the
                // unsaved text.
                EXPECT_TRUE(window_->windowTitle().endsWith(" *"));
                // Save As refuses the same way and writes no new file.
                prompter_.reply(dlg::UserReply::OK);
                files_.choose(path("other.txt"));
                window_->mnuSaveAs_Click();
                ASSERT_EQ(prompter_.calls().size(), shown + 2);
                // The message is the same for Save and Save As, so it depends on the text and not
                // on the file name chosen.
                EXPECT_EQ(prompter_.calls().back().text, box.text);
                EXPECT_FALSE(std::filesystem::exists(path("other.txt")));
            }
        } else {
            EXPECT_EQ(prompter_.calls().size(), shown);
        }
        EXPECT_EQ(readBytes(path("t.txt")), c.written.empty() ? c.read : c.written);
        // The window shows what was written.
        if (!c.written.empty()) { EXPECT_EQ(window_->plainText().indexOf(QLatin1Char('?')), -1); }
        // The fold is put back into the editor and not just into the file. Otherwise the window
        // would show letters that are missing when the file is opened again.
        if (std::string(c.name) == "letters folded") { EXPECT_TRUE(window_->plainText().endsWith("LUKASZ DzURO")); }
        delete window_.data();
    }
}

TEST_F(NotepadWindowTest, AFailedOrCancelledSaveKeepsTheWindowAndTheText) {
    // A file whose folder is a regular file cannot be written, even by root.
    writeBytes(path("plain"), "not a folder");
    // Three ways to give up the text in the window. They ask first, and must stop when the save
    // that was asked for does not succeed.
    enum class Command { Exit, New, CloseBox };
    struct Case {
        const char* name;
        Command command;
        bool untitled;                          // else the unwritable file
        std::vector<dlg::UserReply> afterYes;   // answers to the error boxes
    };
    using R = dlg::UserReply;
    // The replies follow the Yes to the question about saving. Retry tries again and fails again,
    // so that case needs a second reply, here Ignore. For an untitled text an empty list means
    // that Save As is cancelled, while a reply means that a name is chosen which cannot be
    // written.
    const Case cases[] = {
        {"exit, error box Abort", Command::Exit, false, {R::Abort}},
        {"exit, error box Retry then Ignore", Command::Exit, false, {R::Retry, R::Ignore}},
        {"new, error box Abort", Command::New, false, {R::Abort}},
        {"close box, error box Ignore", Command::CloseBox, false, {R::Ignore}},
        {"untitled exit, Save As cancelled", Command::Exit, true, {}},
        {"untitled new, Save As cancelled", Command::New, true, {}},
        {"untitled close box, Save As fails", Command::CloseBox, true, {R::OK}},
    };
    for (const Case& c : cases) {
        // Nothing can be read from plain/a.txt, so the text will be exactly what is typed next.
        // Save still aims at that path and so runs into the error box.
        load(c.untitled ? "" : path("plain/a.txt"));
        type("edits");
        // Answers are used in the order they are queued: Yes to the question about saving has to
        // come before the answers to the error boxes.
        prompter_.reply(R::Yes);
        for (R r : c.afterYes) prompter_.reply(r);
        if (c.untitled) {
            if (c.afterYes.empty())
                files_.cancel();
            else
                files_.choose(path("plain/b.txt"));
        }
        if (c.command == Command::Exit) window_->mnuExit_Click();
        if (c.command == Command::New) window_->mnuNew_Click();
        if (c.command == Command::CloseBox) window_->close();
        // The pointer is tested before the call, because a window that closed by mistake may have
        // deleted itself.
        EXPECT_TRUE(window_ && window_->isVisible()) << c.name;
        EXPECT_EQ(window_->text(), "edits") << c.name;
        EXPECT_TRUE(window_->windowTitle().endsWith(" *")) << c.name;
        // Nothing left in the queue shows that each scripted box did appear, for instance that
        // Retry led to a second error box. A leftover answer would also be given to the wrong
        // question in the next case.
        EXPECT_EQ(prompter_.pending(), 0u) << c.name;
        EXPECT_EQ(files_.pending(), 0u) << c.name;
        // Answered No, the window closes without saving.
        prompter_.reply(R::No);
        window_->mnuExit_Click();
        EXPECT_FALSE(window_->isVisible()) << c.name;
        // The window may be gone already if it deletes itself on closing; then `window_` is null
        // and there is nothing to delete.
        if (window_) delete window_.data();
    }
}

TEST_F(NotepadWindowTest, SaveAsksBeforeReplacingANameInOtherLetterCaseAndWritesThroughLinks) {
    writeBytes(path("NOTES.txt"), "old");
    load();
    type("new");
    // No: nothing is written and the document keeps its name.
    files_.choose(path("Notes.txt"));
    prompter_.reply(dlg::UserReply::No);
    window_->mnuSaveAs_Click();
    // An unused No would mean that the question was never put. The test stops here, since that
    // answer would otherwise go to the next question.
    ASSERT_EQ(prompter_.pending(), 0u) << "no question before replacing NOTES.txt";
    EXPECT_NE(prompter_.calls().back().text.find("NOTES.txt"), std::string::npos);
    EXPECT_EQ(readBytes(path("NOTES.txt")), "old");
    // This holds on a file system that tells letter case apart. On one that does not, NOTES.txt
    // itself would be found under this name.
    EXPECT_FALSE(std::filesystem::exists(path("Notes.txt")));
    EXPECT_EQ(shared_.NotepadFile, "");
    // Yes: the file there is replaced.
    files_.choose(path("Notes.txt"));
    prompter_.reply(dlg::UserReply::Yes);
    window_->mnuSaveAs_Click();
    EXPECT_EQ(readBytes(path("NOTES.txt")), "new\r\n");
    // The document takes the name as it was chosen, although the bytes went into the file spelled
    // NOTES.txt.
    EXPECT_EQ(shared_.NotepadFile, path("Notes.txt"));
    // The file it was saved to is not asked about again.
    type("er");
    window_->mnuSave_Click();
    // Save goes through the name Notes.txt and must still find the file in its other spelling, not
    // start a second one beside it.
    EXPECT_EQ(readBytes(path("NOTES.txt")), "newer\r\n");
    EXPECT_EQ(prompter_.pending(), 0u);
    delete window_.data();

    // A link keeps pointing at its file, which takes the text.
    std::filesystem::create_directory(path("real"));
    writeBytes(path("real/target.txt"), "one\r\n");
    // A relative link target is looked up from the folder the link is in. With the next line this
    // makes a chain: link2.txt leads to link.txt, which leads to real/target.txt.
    std::filesystem::create_symlink("real/target.txt", path("link.txt"));
    std::filesystem::create_symlink("link.txt", path("link2.txt"));
    for (const char* name : {"link.txt", "link2.txt"}) {
        load(path(name));
        type("two");
        window_->mnuSave_Click();
        // A save that put a new file in the place of the name would pass a check of the text
        // alone. It would leave a regular file here and the real target unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(path(name))) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt"))) << name;
        EXPECT_EQ(readBytes(path("real/target.txt")), "one\r\ntwo\r\n") << name;
        // Puts the target back to one line, so that the second link starts from the same text as
        // the first.
        writeBytes(path("real/target.txt"), "one\r\n");
        delete window_.data();
    }
    load();
    type("three");
    files_.choose(path("link.txt"));
    window_->mnuSaveAs_Click();
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
    EXPECT_EQ(readBytes(path("real/target.txt")), "three\r\n");
}

TEST_F(NotepadWindowTest, PrintsInsideThePageMarginsOnly) {
    load();
    window_->setText("XXXX");
    // A page the size of the area inside the margins: the text starts at its
    // corner and nothing (no page number) is added below it.
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The page serves twice: its resolution is used to lay the text out, and later the page is
    // painted on. The second argument is the size of the area to fill, here the whole 600 by 800
    // image.
    auto document = window_->printDocument(&page, QSizeF(page.size()));
    ASSERT_EQ(document->pageCount(), 1);
    {
        // The painter lives in a block of its own, so painting has ended before the pixels are
        // read.
        QPainter painter(&page);
        frmNotepadEx::paintPage(painter, *document, 0);
    }
    // The limits start at the wrong ends so that the first dark pixel replaces them. If nothing
    // was printed, `top` stays 800 and fails the check below, while `bottom` at -1 would have
    // passed its own.
    int top = page.height(), left = page.width(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                top = std::min(top, y);
                left = std::min(left, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_LT(top, 20);
    EXPECT_LT(left, 10);
    EXPECT_LT(bottom, 40) << "something printed below the text";

    // A long text runs on to further pages, each line printed once.
    std::string lines;
    // 200 lines would fit on a page 800 pixels high only at 4 pixels a line, so the text has to
    // run on.
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
    window_->setText(lines);
    document = window_->printDocument(&page, QSizeF(page.size()));
    EXPECT_GT(document->pageCount(), 1);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path("out.pdf")));
    window_->printOn(printer);
    // The test sets no margins on the printer, so the one inch on each side comes from `printOn`.
    // The layout is therefore read after printing.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Inch), QMarginsF(1, 1, 1, 1));
    EXPECT_GT(std::filesystem::file_size(path("out.pdf")), 0u);
}

TEST_F(NotepadWindowTest, ASavedReportShowsFormattedAndSavesThroughSaveAs) {
    report::FilledReport r;
    r.title = "Claims Sent";
    r.printedOn = "6/7/2010";
    r.body.headings = {"Name", "Amount"};
    r.body.widths = {3, 1};
    r.body.rightAligned = {false, true};
    // The name is written as two literals because the "e" after \xE9 is a hex digit and would
    // become part of the escape.
    r.body.groups.push_back({.heading = "", .rows = {{{"Ren\xE9" "e", "40.00"}, {}}}, .footer = {}});
    const std::string rtf = report::rtfDocument(r);
    writeBytes(path("claims.rtf"), rtf);
    load(path("claims.rtf"));
    // `text()` gives Windows-1252 bytes, so the accented letter is the single byte E9. Cells are
    // separated by tabs, and the formatting leaves no RTF codes in the text.
    EXPECT_EQ(window_->text(), "Claims Sent\n6/7/2010\nName\tAmount\nRen\xE9" "e\t40.00\n\n");
    QTextCursor c(window_->editor()->document());
    // A cursor tells the format of the character before it, so one step on from the start reads
    // the first letter of the title.
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);  // the title
    EXPECT_EQ(c.charFormat().fontPointSize(), 16.0);
    // Filling in the formatted report must not count as an edit, or Undo right after opening would
    // take the report away.
    EXPECT_FALSE(window_->editor()->document()->isUndoAvailable());

    // Save asks for a text file's name and leaves the document alone.
    type("x");
    // No name is scripted for the chooser, so this Save gets as far as asking and writes nothing.
    window_->mnuSave_Click();
    ASSERT_EQ(files_.requests().size(), 1u);
    // The name offered has its ending changed from .rtf to .txt, so the plain text does not go
    // over the formatted report.
    EXPECT_EQ(files_.requests().back().fileName, path("claims.txt"));
    EXPECT_EQ(readBytes(path("claims.rtf")), rtf);
    files_.choose(path("claims.txt"));
    window_->mnuSave_Click();
    EXPECT_EQ(readBytes(path("claims.txt")), "Claims Sent\r\n6/7/2010\r\nName\tAmount\r\nRen\xE9" "e\t40.00\r\n\r\nx\r\n");
    EXPECT_EQ(readBytes(path("claims.rtf")), rtf);
    // After that Save writes the text file directly.
    type("y");
    window_->mnuSave_Click();
    // Still two requests, one from each of the first two saves: the third had a text file to write
    // to and did not ask.
    EXPECT_EQ(files_.requests().size(), 2u);
    EXPECT_EQ(readBytes(path("claims.txt")), "Claims Sent\r\n6/7/2010\r\nName\tAmount\r\nRen\xE9" "e\t40.00\r\n\r\nxy\r\n");
}

// The status bar tells the place in the text shown: after Open, a recent
// file or New, not the place in the text before.
TEST_F(NotepadWindowTest, TheStatusBarFollowsTheTextShown) {
    writeBytes(path("first.txt"), "one\r\ntwo\r\nthree\r\n");
    writeBytes(path("second.txt"), "claim\r\n");
    load(path("first.txt"));
    window_->editor()->setFocus();
    QTextCursor second(window_->editor()->document()->findBlockByNumber(1));
    window_->editor()->setTextCursor(second);
    QTest::keyClick(window_->editor(), Qt::Key_End);  // the key-up tells the place once the caret has moved
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->positionText() == "Line: 2 Position: 3"; }, kEventBound));
    files_.choose(path("second.txt"));
    window_->mnuOpen_Click();
    EXPECT_EQ(window_->positionText(), "Line: 1 Position: 0");
    QTest::keyClick(window_->editor(), Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->positionText() == "Line: 1 Position: 5"; }, kEventBound));
    window_->mnuRecentFile_Click(2);  // first.txt, second on the list
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + path("first.txt"));
    // The recent file starts at the top again; the place the caret had in it earlier is not
    // brought back.
    EXPECT_EQ(window_->positionText(), "Line: 1 Position: 0");
    QTest::keyClick(window_->editor(), Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->positionText() == "Line: 1 Position: 3"; }, kEventBound));
    window_->mnuNew_Click();
    EXPECT_EQ(window_->positionText(), "Line: 0 Position: 0");
}

TEST_F(NotepadWindowTest, OpenNewAndTheCloseBoxAskAboutChanges) {
    writeBytes(path("c.txt"), "claim");
    load();
    files_.choose(path("c.txt"));
    window_->mnuOpen_Click();
    // A file picked through Open is captioned with its bare name, while a file handed over at the
    // start or taken from the recent list shows its whole path.
    EXPECT_EQ(window_->windowTitle(), "Quillmark Notepad - c.txt");
    EXPECT_EQ(files_.requests().back().startFolder, tmp_.path().string());

    type("x");
    // Cancel gives up New itself, so the changed text stays. No, a few lines on, lets New go ahead
    // and drops the change.
    prompter_.reply(dlg::UserReply::Cancel);
    window_->mnuNew_Click();
    EXPECT_EQ(window_->text(), "claimx");
    EXPECT_EQ(prompter_.calls().back().text,
              "The file has changed since you last opened or saved it.\r\nDo you want to save the changes?");
    prompter_.reply(dlg::UserReply::No);
    window_->mnuNew_Click();
    EXPECT_EQ(window_->text(), "");
    EXPECT_EQ(window_->windowTitle(), "Quillmark Notepad - Untitled");
    // The name has to go together with the text, or the next Save of the new document would write
    // over c.txt.
    EXPECT_EQ(shared_.NotepadFile, "");
    EXPECT_EQ(readBytes(path("c.txt")), "claim");

    type("y");
    prompter_.reply(dlg::UserReply::Cancel);
    window_->close();
    EXPECT_TRUE(window_->isVisible());
    prompter_.reply(dlg::UserReply::No);
    // With this attribute the window deletes itself after closing, so `window_` turning null
    // proves the close. The deletion is put off to the event loop, hence the wait.
    window_->setAttribute(Qt::WA_DeleteOnClose, true);
    window_->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.isNull(); }, kEventBound)) << "the window never closed";
}

TEST_F(NotepadWindowTest, F6SplitsAClaimFileIntoSegmentsAndJoinsIt) {
    writeBytes(path("claim.x12"), claimFile());
    load(path("claim.x12"));
    window_->command("mnuClaimFile")->trigger();
    EXPECT_TRUE(window_->command("mnuClaimFile")->isChecked());
    const std::string file = claimFile();
    // The text ends with a terminator, so there is one empty line after the last segment: ten
    // terminators give eleven lines.
    EXPECT_EQ(window_->editor()->document()->blockCount(), 1 + static_cast<int>(std::count(file.begin(), file.end(), '~')));
    window_->mnuSave_Click();
    // After F6 the lines shown are also the lines saved. The first 108 bytes are the ISA segment
    // of 106 with its terminator and the CR LF that follows it.
    EXPECT_EQ(readBytes(path("claim.x12")).substr(0, 108), claimFile().substr(0, 106) + "\r\n");
    window_->command("mnuClaimFile")->trigger();
    // Joining takes the added line breaks out again and gives exactly the text read at the start.
    EXPECT_EQ(window_->text(), claimFile());

    window_->setText("short");
    prompter_.reply(dlg::UserReply::OK);
    window_->command("mnuClaimFile")->trigger();
    EXPECT_EQ(prompter_.calls().back().title, "Liar");
    // Triggering a checkable entry checks it before the text is looked at, so a refusal has to
    // uncheck it again.
    EXPECT_FALSE(window_->command("mnuClaimFile")->isChecked());
}

TEST_F(NotepadWindowTest, AClaimFileOnOneLongLineOpensOneSegmentPerLine) {
    // Further segments of 26 characters are added to the 275 until the line is at least 30000
    // long: 1144 of them make 30019.
    std::string file = claimFile();
    while (file.size() < 30000) file += "SV1*HC:99213*125*UN*1***1~";
    writeBytes(path("long.837"), file);
    translators_.kind = "Claim";  // not asked about: it is already split
    load(path("long.837"));
    EXPECT_TRUE(window_->command("mnuClaimFile")->isChecked());
    EXPECT_EQ(window_->editor()->document()->blockCount(),
              1 + static_cast<int>(std::count(file.begin(), file.end(), '~')));
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + path("long.837"));
    window_->mnuSave_Click();
    // The split here is a matter of display: saved without a change, the file is still one line,
    // unlike after F6 in the test above.
    EXPECT_EQ(readBytes(path("long.837")), file);
    // F6 joins it again.
    window_->command("mnuClaimFile")->trigger();
    EXPECT_EQ(window_->text(), file);
    delete window_.data();

    // A long line of another kind, and a short claim file, open as they are.
    translators_.kind = "";
    // About as long as the claim file above, so this shows that length alone does not get a text
    // split.
    writeBytes(path("long.txt"), std::string(30000, 'x'));
    load(path("long.txt"));
    EXPECT_FALSE(window_->command("mnuClaimFile")->isChecked());
    EXPECT_EQ(window_->editor()->document()->blockCount(), 1);
    // Wrapped, a run without blanks breaks anywhere; words still wrap whole.
    window_->mnuWordWrap_Click();
    EXPECT_EQ(window_->editor()->wordWrapMode(), QTextOption::WrapAnywhere);
    window_->setText("short words only");
    // The test waits because the change back to whole words need not be done when `setText`
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window_->editor()->wordWrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    }, kEventBound)) << "the wrap never went back to whole words";
}

// A claim file read as one long line and shown one segment per line is
// saved in that form after a change (on one line, its line breaks and its
// ending as read, only what was typed changed), until F6 chooses.
TEST_F(NotepadWindowTest, AChangedLongClaimFileKeepsItsFormUnlessF6ChoseSegments) {
    std::string body = claimFile();
    while (body.size() < 30000) body += "SV1*HC:99213*125*UN*1***1~";
    struct Case {
        const char* name;
        std::string ending;
        // Run between loading and saving. It gets the window rather than the editor because the
        // last case needs the F6 command.
        std::function<void(frmNotepadEx*)> change;
        std::string expected;  // what Save writes, given the file read
    };
    // Leaves the text as it was although the document has been edited in between. Save must then
    // give back the bytes read, not the shown lines.
    const auto typeAndUndo = [](frmNotepadEx* w) {
        QTest::keyClick(w->editor(), Qt::Key_X);
        w->editor()->undo();
    };
    // The caret is moved to the start first, so the "x" comes before ISA and the expected text is
    // simply "x" followed by the file.
    const auto typeAtStart = [](frmNotepadEx* w) {
        w->editor()->moveCursor(QTextCursor::Start);
        QTest::keyClick(w->editor(), Qt::Key_X);
    };
    // End of block is behind the ~ that closes the first shown line, at 106. The "z" sits between
    // that terminator and a line break that exists on the screen only, so on saving the break goes
    // and the "z" stays.
    const auto typeAfterFirstTerminator = [](frmNotepadEx* w) {
        w->editor()->moveCursor(QTextCursor::Start);
        w->editor()->moveCursor(QTextCursor::EndOfBlock);
        QTest::keyClick(w->editor(), Qt::Key_Z);
    };
    // The text looks the same after two presses, but splitting was now asked for, so Save writes
    // one segment per line. The other cases never press F6.
    const auto f6Twice = [](frmNotepadEx* w) {
        w->command("mnuClaimFile")->trigger();
        w->command("mnuClaimFile")->trigger();
    };
    // The result is an optional, and taking its value relies on `body` being recognised as a claim
    // file.
    const std::string segments = *oneSegmentPerLine(body);
    const std::vector<Case> cases = {
        {"a key typed and undone", "", typeAndUndo, body},
        {"a key typed and undone, CR LF at the end", "\r\n", typeAndUndo, body + "\r\n"},
        {"a key typed, LF at the end", "\n", typeAtStart, "x" + body + "\n"},
        // Two interchanges, each on a line of its own.
        {"two interchanges: a key typed and undone", "\r\n" + body + "\r\n", typeAndUndo,
         body + "\r\n" + body + "\r\n"},
        {"a key typed after the terminator a shown line ends with", "\r\n", typeAfterFirstTerminator,
         body.substr(0, 106) + "z" + body.substr(106) + "\r\n"},
        {"F6 joined and split again", "", f6Twice, segments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("long.837"), body + c.ending);
        load(path("long.837"));
        // The cases make sense only for a file that was split on opening, so a case stops here if
        // it was not.
        ASSERT_TRUE(window_->command("mnuClaimFile")->isChecked());
        window_->editor()->setFocus();
        c.change(window_);
        window_->mnuSave_Click();
        EXPECT_EQ(readBytes(path("long.837")), c.expected);
        // The window is deleted directly on the next line, so its own deletion on closing must not
        // come on top of that.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window_.data();
    }
}

TEST_F(NotepadWindowTest, GoToLineSelectsTheWholeLine) {
    writeBytes(path("l.txt"), "l1\r\nline2\r\nl3");
    load(path("l.txt"));
    prompter_.input("2.5");
    window_->mnuGoToLine_Click();
    // The selection takes in the break after the line, which Qt gives as a paragraph separator and
    // not as "\n".
    EXPECT_EQ(window_->editor()->textCursor().selectedText(), QString("line2") + QChar::ParagraphSeparator);
    EXPECT_EQ(window_->positionText(), "Line: 2 Position: 0");
    // Two boxes follow each other: the first takes the number, and the OK is for the message that
    // there is no such line.
    prompter_.input("4").reply(dlg::UserReply::OK);
    window_->mnuGoToLine_Click();
    EXPECT_EQ(prompter_.calls().back().text, "Cannot go to line 4! There are only 3 lines in this file.");
    prompter_.input("3");
    window_->mnuGoToLine_Click();
    // The last line has no break behind it, so the selection is the text alone.
    EXPECT_EQ(window_->editor()->textCursor().selectedText(), "l3");
}

TEST_F(NotepadWindowTest, FindAndReplaceAll) {
    load();
    // Characters outside Windows-1252 (an emoji takes two UTF-16 units) stay.
    const QString before = QString::fromUtf8("\xF0\x9F\x98\x80 ab \xE2\x98\x83 ab ab \xC5\x81");
    // Put straight into the editor, because the window's own byte text is Windows-1252 and has no
    // place for these characters.
    window_->editor()->setPlainText(before);
    window_->mnuReplace_Click();
    frmFindReplace* dialog = window_->findDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Find and Replace");
    dialog->txtFind->setText("ab");
    dialog->findChild<QPushButton*>("cmdFind")->click();
    EXPECT_EQ(window_->editor()->textCursor().selectedText(), "ab");
    // Places are counted in UTF-16 units: the emoji takes two and the blank one, so the first "ab"
    // starts at 3. The blank, the snowman and another blank put the second one at 8.
    EXPECT_EQ(window_->editor()->textCursor().selectionStart(), 3);
    dialog->findChild<QPushButton*>("cmdFind")->click();
    EXPECT_EQ(window_->editor()->textCursor().selectedText(), "ab");
    EXPECT_EQ(window_->editor()->textCursor().selectionStart(), 8);

    // The new text contains the text searched for. A replace that looked again at what it had just
    // put in would never finish, so exactly 3 replacements are expected.
    dialog->txtReplaceWith->setText("xab");
    prompter_.reply(dlg::UserReply::OK);
    // The dialog deletes itself after Replace All, so it is watched through a pointer that turns
    // null and `dialog` is not used again.
    QPointer<frmFindReplace> alive(dialog);
    dialog->findChild<QPushButton*>("cmdReplaceAll")->click();
    // The caret was at the second match when Replace All started, yet the match before it is
    // replaced as well: the command covers the whole text.
    EXPECT_EQ(window_->plainText(), QString(before).replace("ab", "xab"));
    EXPECT_EQ(prompter_.calls().back().text, "The text 'ab' was replaced by the text 'xab' 3 times.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kEventBound)) << "the dialog never closed";
}

TEST_F(NotepadWindowTest, DecisionAfterOpeningRunsOrAsks) {
    writeBytes(path("claim.x12"), claimFile());
    translators_.kind = "Claim";
    enum class Reply { None, Yes, No, Close };
    struct Case {
        bool autoChecked;
        Reply reply;
        bool tick;
        bool split;
        const char* autoAfter;  // Auto2 in the INI afterwards
    };
    // The tick is remembered only together with Yes. Ticked and then answered No or closed, the
    // entry stays "0", or claim files would from then on be split without asking. With the entry
    // at "1" from the start, the file is split and no box appears.
    const Case cases[] = {
        {true, Reply::None, false, true, "1"},   {false, Reply::Yes, false, true, "0"},
        {false, Reply::Yes, true, true, "1"},    {false, Reply::No, false, false, "0"},
        {false, Reply::No, true, false, "0"},    {false, Reply::Close, true, false, "0"},
    };
    for (const Case& c : cases) {
        // Written before the window is built, since the setting already matters for the decision
        // made while `load` waits.
        common::cIniFile::forDataFolder(tmp_.path()).setValue("Notepad", "Auto2", c.autoChecked ? "1" : "0");
        bool asked = false;
        if (c.reply != Reply::None) {
            // Set up before `load`, because the box opens inside it and nothing after it would run
            // until the box is closed. The handler refers to `asked` and `c`, so it has to run
            // within this round of the loop.
            ui::testing::whenModal<frmMessageBox>([&](frmMessageBox* box) {
                asked = true;
                EXPECT_EQ(box->windowTitle(), "Do you wish to translate this file?");
                auto* tick = box->findChild<QCheckBox*>("ckDoNotAsk");
                EXPECT_TRUE(tick->isVisible());
                EXPECT_EQ(tick->text(), "Do not ask again. Always make claim files easier to read.");
                // The tick is set before a button is clicked, because the click closes the box and
                // the tick is read with the answer.
                tick->setChecked(c.tick);
                if (c.reply == Reply::Yes) box->findChild<QPushButton*>("cmdYes")->click();
                if (c.reply == Reply::No) box->findChild<QPushButton*>("cmdNo")->click();
                if (c.reply == Reply::Close) box->close();
            });
        }
        load(path("claim.x12"));
        EXPECT_EQ(asked, c.reply != Reply::None);
        EXPECT_EQ(window_->command("mnuClaimFile")->isChecked(), c.split);
        // The menu entry and the INI have to agree, so both are compared with the same expected
        // value.
        EXPECT_EQ(window_->findChild<QAction*>("mnuAuto2")->isChecked(), std::string(c.autoAfter) == "1");
        EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "Auto2"), c.autoAfter);
        EXPECT_EQ(prompter_.pending(), 0u);
        delete window_.data();
    }
    // Without the translators, F7 says so.
    translators_.kind = "";
    // Changed while no window is open, so the next window finds the translators unavailable from
    // its start.
    translators_.present = false;
    load();
    prompter_.reply(dlg::UserReply::OK);
    window_->command("mnu997")->trigger();
    EXPECT_EQ(prompter_.calls().back().text, kTranslationUnavailableText);
    EXPECT_FALSE(window_->command("mnu997")->isChecked());
}

TEST_F(NotepadWindowTest, AutoEntriesAreStoredInTheIni) {
    load();
    window_->findChild<QAction*>("mnuAuto1")->trigger();
    EXPECT_TRUE(window_->findChild<QAction*>("mnuAuto1")->isChecked());
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "Auto1"), "1");
    window_->mnuAutoNone_Click();
    // Switching off stores "0"; the entry is not taken out of the INI.
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "Auto1"), "0");
    window_->mnuAutoAll_Click();
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp_.path()).getValue("Notepad", "Auto2"), "1");
}

TEST_F(NotepadWindowTest, FindDialogCaptionsFit) {
    load();
    window_->mnuReplace_Click();
    QWidget* dialog = window_->findDialog();
    // Widths are measured in the font of the widget itself. The & marks the shortcut letter and is
    // not drawn, so it is taken out first; `text()` returns a copy, so the button keeps its
    // caption.
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&'))) << b->text().toStdString();
    for (auto* l : dialog->findChildren<QLabel*>())
        EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << l->text().toStdString();
    for (auto* g : dialog->findChildren<QGroupBox*>())
        EXPECT_GE(g->width(), QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16);
}

TEST_F(NotepadWindowTest, F7AndF8RefuseTextsOfOtherKinds) {
    writeBytes(path("claim.x12"), claimFile());
    // With no kind recognised, the window has nothing to offer after opening, and both commands
    // below must turn the text down.
    translators_.kind = "";
    load(path("claim.x12"));
    const std::string before = window_->text();
    prompter_.reply(dlg::UserReply::OK);
    window_->command("mnu997")->trigger();
    EXPECT_EQ(prompter_.calls().back().text, kNot997Text);
    EXPECT_FALSE(window_->command("mnu997")->isChecked());
    prompter_.reply(dlg::UserReply::OK);
    window_->command("mnu277")->trigger();
    EXPECT_EQ(prompter_.calls().back().text, kNot277Text);
    EXPECT_FALSE(window_->command("mnu277")->isChecked());
    EXPECT_EQ(window_->text(), before);
    // A refused translation must not leave the translated name behind, or Save would go to another
    // file.
    EXPECT_EQ(shared_.NotepadFile, path("claim.x12"));
}

// The notepad with the received-report translators and their code tables.
class NotepadTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared_.DataFolder = tmp_.path().string();
        testsupport::makeTablesFromFolder(kResponses / "data", tmp_.path());
    }
    void TearDown() override {
        if (window_) {
            window_->setAttribute(Qt::WA_DeleteOnClose, false);
            delete window_.data();
        }
    }
    // Opens `name`, a copy of a received-report fixture, answering No to the
    // offer to translate it; keeps the question's caption.
    std::string open(const char* fixture, const char* name) {
        // The fixture is copied into the temporary folder under the wanted name, so saves in a
        // test never touch the fixture itself.
        const std::string file = (tmp_.path() / name).string();
        writeBytes(file, readBytes(kResponses / fixture));
        shared_.NotepadFile = file;
        // Cleared first, so the check at the end tells about this opening and not about an earlier
        // one.
        askedCaption_.clear();
        // Has to be in place before the window is shown, because the box comes up during the wait
        // below. No keeps the text as received, so the tests start the translation themselves.
        ui::testing::whenModal<frmMessageBox>([this](frmMessageBox* box) {
            askedCaption_ = box->windowTitle().toStdString();
            box->findChild<QPushButton*>("cmdNo")->click();
        });
        window_ = new frmNotepadEx(NotepadServices{shared_, prompter_, &files_, &translators_});
        window_->show();
        waitForOpeningDecision(window_);
        EXPECT_FALSE(askedCaption_.empty()) << "the question after opening was never shown";
        return file;
    }
    // A text as the editor holds it.
    static std::string shown(std::string text) {
        // Drops a CR only where an LF follows and keeps a lone one: "a\r\nb\rc" becomes "a\nb\rc".
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
        return lines;
    }

    const std::filesystem::path kResponses = std::filesystem::path(QM_FIXTURES_DIR) / "responses";
    TempFolder tmp_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    // Has to come after `shared_` and `prompter_`, which it is built from. It is built before
    // `SetUp` fills in the data folder and its tables, so it cannot have taken them over at that
    // point.
    ResponseTranslators translators_{shared_, prompter_};
    QPointer<frmNotepadEx> window_;
    std::string askedCaption_;
};

TEST_F(NotepadTranslationTest, F7ShowsTheAckTranslatedUnderANewNameAndF7AgainPutsItBack) {
    const std::string file = open("ack_errors.997", "R123.997");
    EXPECT_EQ(askedCaption_, "Do you wish to translate this report?");
    const std::string original = window_->text();
    const auto translation = translators_.translate997(readBytes(kResponses / "ack_errors.997"));
    // Stops the test if there is no translation, since the value is taken from the optional below.
    ASSERT_TRUE(translation);

    window_->command("mnu997")->trigger();
    EXPECT_TRUE(window_->command("mnu997")->isChecked());
    EXPECT_EQ(window_->text(), shown(*translation));
    // The ending is added to the whole name, R123.997 included, so the translation cannot be saved
    // over the received file. The caption leaves out the .txt.
    EXPECT_EQ(shared_.NotepadFile, file + " (Translated).txt");
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + file + " (Translated)");

    window_->command("mnu997")->trigger();
    EXPECT_FALSE(window_->command("mnu997")->isChecked());
    EXPECT_EQ(window_->text(), original);
    EXPECT_EQ(shared_.NotepadFile, file);
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + file);
}

TEST_F(NotepadTranslationTest, F7OnATextFileReplacesItsEnding) {
    const std::string file = open("ta1_rejected.997", "ack.TXT");
    window_->command("mnu997")->trigger();
    // The ending is recognised in capitals too and its four characters are replaced: ack.TXT gives
    // "ack (Translated).txt". Here the caption keeps the .txt.
    const std::string renamed = file.substr(0, file.size() - 4) + " (Translated).txt";
    EXPECT_EQ(shared_.NotepadFile, renamed);
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + renamed);
}

TEST_F(NotepadTranslationTest, F8ShowsTheClaimStatusTranslatedUnderANewNameWithItsWarningsRed) {
    const std::string file = open("claim_status_crlf.277", "status.277");
    const std::string original = window_->text();
    const auto translation = translators_.translate277(readBytes(kResponses / "claim_status_crlf.277"));
    ASSERT_TRUE(translation);

    window_->command("mnu277")->trigger();
    EXPECT_TRUE(window_->command("mnu277")->isChecked());
    EXPECT_EQ(window_->text(), shown(*translation));
    EXPECT_EQ(shared_.NotepadFile, file + " (Translated).txt");
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + file + " (Translated)");
    const auto marks = window_->editor()->extraSelections();
    EXPECT_EQ(marks.size(), 4);
    // The red is laid over the text as extra selections and is no part of the document, so neither
    // the text compared above nor the saved file is affected by it.
    for (const auto& mark : marks) {
        EXPECT_EQ(mark.cursor.selectedText(), "WARNING");
        EXPECT_EQ(mark.format.foreground().color(), QColor(Qt::red));
    }

    // Save writes the translation beside the received file.
    const std::string received = readBytes(file);
    window_->mnuSave_Click();
    EXPECT_EQ(readBytes(file), received);
    EXPECT_EQ(readBytes(file + " (Translated).txt"), savedText(shown(*translation)));

    // Going back works after the translation has been saved as well: the received text and its
    // name return, and the marks go with the translation.
    window_->command("mnu277")->trigger();
    EXPECT_FALSE(window_->command("mnu277")->isChecked());
    EXPECT_EQ(window_->text(), original);
    EXPECT_EQ(shared_.NotepadFile, file);
    EXPECT_EQ(window_->windowTitle().toStdString(), "Quillmark Notepad - " + file);
    EXPECT_TRUE(window_->editor()->extraSelections().isEmpty());
}

// Save of a translation asks before replacing a translation saved before.
TEST_F(NotepadTranslationTest, SavingATranslationAsksBeforeReplacingAnEarlierOne) {
    const std::string file = open("claim_status_crlf.277", "status.277");
    const std::string earlier = file + " (Translated).txt";
    writeBytes(earlier, "kept");
    window_->command("mnu277")->trigger();
    // The translated name is the one already taken by the earlier file. Without that there would
    // be nothing to ask about, so the test stops here if it differs.
    ASSERT_EQ(shared_.NotepadFile, earlier);

    // No leaves the earlier file as it was, and the next Save has to ask again instead of taking
    // the name as agreed.
    prompter_.reply(dlg::UserReply::No);
    window_->mnuSave_Click();
    ASSERT_FALSE(prompter_.calls().empty());
    EXPECT_NE(prompter_.calls().back().text.find("status.277 (Translated).txt already exists"), std::string::npos)
        << prompter_.calls().back().text;
    EXPECT_EQ(readBytes(earlier), "kept");

    prompter_.reply(dlg::UserReply::Yes);
    window_->mnuSave_Click();
    EXPECT_NE(readBytes(earlier), "kept");
    // Once written, later saves do not ask again.
    const std::size_t asked = prompter_.calls().size();
    // No answer is queued for this Save; the unchanged number of calls shows that the file now
    // counts as the document's own.
    window_->mnuSave_Click();
    EXPECT_EQ(prompter_.calls().size(), asked);
}

}  // namespace
}  // namespace qm::notepad
