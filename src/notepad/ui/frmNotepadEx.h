// frmNotepadEx "Quillmark Notepad": the program's text editor, a modeless
// top-level window, one instance. It shows NotepadFile when it loads.
//
// The caption carries the document state: "Quillmark Notepad - " and the
// path (Open shows the file name), "... - Untitled" without a file, the path
// alone after Save As, and " *" at the end while modified. Save and Save As
// write the file in one replacement: the bytes that were read when the text
// was not changed, else the text in the file's own character set
// (Windows-1252 or UTF-8) and line end (CR LF for a new file). A save through
// a symbolic link writes the file it points to; a name that differs only in
// letter case from a file that is there asks before replacing it.
// NotepadFile changes only after a good write. Closing the window, Exit and
// New ask about unsaved changes; when that save fails or is cancelled the
// window and its text stay. A rich-text (RTF) file, such as a saved report,
// shows formatted; Save then goes through Save As, offering a ".txt" name, so
// the plain text never replaces the document.
//
// The 997 and 277 translations (F7, F8) and the kind of a file opened come
// from an X12Translators port (the main window hands the received-report
// translators); without one the commands say so and opening a file runs
// nothing by itself. F7 and F8 toggle between the text and its translation;
// a translation takes the name "<file> (Translated).txt", so a Save never
// writes it over the received file.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QDialog>
#include <QMainWindow>
#include <QSizeF>
#include <QPointer>
#include <array>
#include <memory>

#include "notepad/notepad_text.h"
#include "notepad/x12_port.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/text/rtf_reader.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPaintDevice;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTextDocument;
class QRadioButton;

namespace qm::notepad {

class frmFindReplace;

struct NotepadServices {
    common::SharedValues& shared;
    dlg::Prompter& prompter;
    dlg::FileChooser* files = nullptr;       // null: the Qt file dialogs
    X12Translators* translators = nullptr;   // null: none available
};

class frmNotepadEx : public QMainWindow {
    Q_OBJECT
public:
    explicit frmNotepadEx(NotepadServices services, QWidget* parent = nullptr);
    ~frmNotepadEx() override;

    // Shows the open window in front, or loads one on NotepadFile.
    static frmNotepadEx* open(NotepadServices services);
    static frmNotepadEx* loaded();
    // Shows `path` in the window, in front, as a recent-file choice does,
    // after the save question when the text shown has changed. False when
    // the question was cancelled or the file cannot be read.
    bool showFile(const std::string& path);

    // The reports handed over after the one shown, which open one after the
    // other when this window closes: the status line says how many (0: none).
    void setWaitingReports(int count);
    QString waitingReportsText() const;

    QPlainTextEdit* editor() const { return rtb_; }
    QString positionText() const;
    QAction* command(const char* name) const;
    frmFindReplace* findDialog() const { return findReplace_; }

    // False from the moment a file is in the editor until the decision after
    // opening (translate, ask, or leave it) has run; openingDecisionRun() is
    // emitted each time one has run.
    bool openingDecided() const { return pendingDecisions_ == 0; }

    // The editor's text as Windows-1252 bytes, and back.
    std::string text() const;
    void setText(const std::string& bytes);
    // The editor's text as it stands: lines joined by '\n', non-breaking
    // spaces kept.
    QString plainText() const;

    // Prints the editor's text inside the printer's page margins of one inch.
    void printOn(QPrinter& printer) const;
    // The editor's text laid out for pages of `pageSize` (in the pixels of
    // `device`) with nothing added around it, and one of its pages painted at
    // the painter's origin.
    std::unique_ptr<QTextDocument> printDocument(QPaintDevice* device, const QSizeF& pageSize) const;
    static void paintPage(QPainter& painter, QTextDocument& document, int page);

public slots:
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuSaveAs_Click();
    void mnuExit_Click();
    void mnuRecentFile_Click(int index);
    void mnuCut_Click();
    void mnuCopy_Click();
    void mnuPaste_Click();
    void mnuDel_Click();
    void mnuSelectAll_Click();
    void mnuDateTime_Click();
    void mnuWordWrap_Click();
    void mnuGoToLine_Click();
    void mnuFind_Click();
    void mnuFindNext_Click();
    void mnuReplace_Click();
    void mnuPrint_Click();
    void mnu997_Click();
    void mnu277_Click();
    void mnuClaimFile_Click();
    void mnuAuto_Click(int index);
    void mnuAutoAll_Click();
    void mnuAutoNone_Click();
    void tmrRunOnOpen_Timer();
    void RecentFilesList();

signals:
    void openingDecisionRun();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addCommand(QMenu* menu, const char* name, const char* caption, const char* shortcut = "");
    void buildMenus();
    bool modified() const;
    // The save prompt: false when the user cancels or the save does not
    // happen.
    bool askToSave();
    // Save and Save As: true when the file was written.
    bool save();
    bool saveAs();
    // Before a save to `path`: when another file whose name differs only in
    // letter case is there, asks whether to replace it; false when not.
    bool mayReplaceCaseVariant(const std::string& path);
    // Before Save writes a translation to `path` (the name F7 or F8 gives
    // it): when a file is there that this text was not read from or saved
    // to, asks whether to replace it; false when not.
    bool mayReplaceOtherFile(const std::string& path);
    // What a save writes, and the editor's text in the document's character
    // set with '\n' line ends, and back.
    std::string bytesToSave() const;
    std::string documentBytes() const;
    void setDocumentBytes(const std::string& bytes);
    // Reads a file into the editor; false when it cannot be read.
    bool loadFile(const std::string& path);
    // Shows formatted runs read from a rich-text file.
    void setRichText(const text::RtfText& doc);
    // Writes the document to `path` (through a symbolic link to its target);
    // nullopt when written, else the error text. A refusal of characters the
    // file cannot hold has been shown to the user already and sets refused.
    std::optional<std::string> writeTo(const std::string& path, bool& refused);
    std::optional<std::string> fitToStoredText(std::string& refusal);
    void updatePosition();
    // Sets the editor's wrapping from the Wordwrap mark and the text.
    void applyWrap();
    void clearTranslationMarks();
    std::string editorTextWithCrLf() const;
    void markWarningsRed();
    void startRunOnOpen();
    std::string iniPath() const;
    std::string initialFolder() const;
    void rememberFolder(const std::string& path, const std::string& initial);

    NotepadServices services_;
    std::unique_ptr<dlg::FileChooser> ownFiles_;
    UnavailableTranslators noTranslators_;
    QPlainTextEdit* rtb_ = nullptr;
    QLabel* statusPosition_ = nullptr;
    QLabel* statusWaiting_ = nullptr;  // the reports waiting for this window to close
    std::map<std::string, QAction*> commands_;
    std::array<QAction*, kRecentFiles> recent_{};
    std::array<std::string, kRecentFiles> recentTags_{};
    QAction* mnuSep2_ = nullptr;
    std::array<QAction*, 3> mnuAuto_{};
    bool blnCtrlVPressed_ = false;
    bool closing_ = false;
    int pendingDecisions_ = 0;
    bool loadedFromRtf_ = false;  // Save goes through Save As
    QString lastDialogFolder_;
    QPointer<frmFindReplace> findReplace_;
    QString modeWord_;
    // What F7 and F8 put back: the text before the last 997 translation and
    // the file it was, and the text before the last 277 translation.
    std::string before997_;
    std::string fileBefore997_;
    std::string before277_;
    std::string fileBefore277_;
    // The bytes last read or written and whether the editor still holds
    // exactly them; the form a changed text is written in.
    std::string readBytes_;
    bool pristine_ = false;
    TextForm form_;
    std::string readFrom_;  // the file those bytes came from or went to
    // The text as the file read or last written showed it (one segment per
    // line for a long one-line claim file), so that a changed text is
    // written in the file's form; none once the program or F6 has put a text
    // of its own in.
    std::optional<ReadForm> readForm_;
};

// frmFindReplace: the modeless find and replace dialog.
class frmFindReplace : public QDialog {
    Q_OBJECT
public:
    frmFindReplace(frmNotepadEx* notepad, dlg::Prompter& prompter, const QString& modeWord);

    QLineEdit* txtFind = nullptr;
    QLineEdit* txtReplaceWith = nullptr;
    QCheckBox* ckMatchWholeWord = nullptr;
    QCheckBox* ckMatchCase = nullptr;
    QRadioButton* optUp = nullptr;
    QRadioButton* optDown = nullptr;

public slots:
    void cmdFind_Click();
    void cmdReplace_Click();
    void cmdReplaceAll_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showReplace(bool shown);
    FindOptions options() const;

    frmNotepadEx* notepad_;
    dlg::Prompter& prompter_;
    FindSession session_;
    QLabel* lblReplaceWith_ = nullptr;
    QPushButton* cmdReplaceAll_ = nullptr;
};

}  // namespace qm::notepad
