/*
 * Runs the text window and its find dialog: it reads a file into the editor, remembers the file's
 * encoding and line breaks, translates X12 text in place and writes the text back. loadFile
 * records the bytes read, their form and the path; writeTo saves with them and then renews them.
 * The shared NotepadFile says where Save goes, so the 997 and 277 translations rename it along
 * with the text. After a load a short timer detects the kind of text and runs or offers a
 * translation. Check marks and the title's star are state that other methods read.
 */
#include "notepad/ui/frmNotepadEx.h"
#include "notepad/ui/frmMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/date_time.h"
#include "common/error_guard.h"
#include "common/ini_file.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/fs/link_target.h"
#include "platform/numbered_error.h"
#include "platform/text/latin_fold.h"
#include "platform/text/rtf_reader.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/qt_file_chooser.h"
#include "platform/ui/twips.h"

namespace qm::notepad {

namespace {

// "report.rtf" -> "report.txt"; another name gains ".txt".
std::string textNameFor(const std::string& path) {
    // The dot counts only behind the last slash: "/a.b/report" has no ending and becomes
    // "/a.b/report.txt", not "/a.txt".
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ".txt";
    return path + ".txt";
}

// Becomes null by itself when the window is deleted on closing, so open() then builds a new window
// and loaded() returns null instead of a dangling pointer.
QPointer<frmNotepadEx> theNotepad;

// A line longer than this is shown one segment per line when it is X12.
constexpr std::size_t kLongLine = 20000;
// A run of characters without a blank longer than this wraps anywhere.
constexpr int kLongRun = 1000;

// Counts the bytes since the last CR or LF and stops at the first run above the limit. A line of
// exactly `limit` bytes is not long.
bool hasLongLine(std::string_view text, std::size_t limit) {
    std::size_t run = 0;
    for (const char c : text) {
        run = (c == '\r' || c == '\n') ? 0 : run + 1;
        if (run > limit) return true;
    }
    return false;
}

// The name a translation of `file` takes and the caption it shows: a ".txt"
// name (any letter case) loses its ending for " (Translated).txt"; another
// name keeps it and the caption shows " (Translated)" after it.
struct TranslatedName {
    std::string file;
    std::string caption;
};
TranslatedName translatedName(const std::string& file) {
    // Names shorter than four characters skip the substr, whose start would wrap round below zero
    // and throw. "a.TXT" gives the file "a (Translated).txt" and shows that name; "a.unc" gives
    // the file "a.unc (Translated).txt" but shows "a.unc (Translated)".
    std::string ending = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    for (char& c : ending) c = ascii::upper(c);
    if (ending == ".TXT") {
        const std::string renamed = file.substr(0, file.size() - 4) + " (Translated).txt";
        return {renamed, std::string(kNotepadCaption) + renamed};
    }
    return {file + " (Translated).txt", std::string(kNotepadCaption) + file + " (Translated)"};
}

const char* const kFileFilter =
    "Report Files(*.txt)|*.txt|Output Files(*.unc)|*.unc|Claim Files(*.F00)|*.F00|All Files (*.*)|*.*";

std::string dataPath(const std::string& folder, const std::string& name) {
    std::string out = folder;
    if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
    return out + name;
}

// Keeps the closing slash: "/data/a.txt" gives "/data/", and a bare name gives an empty string.
// rememberFolder depends on that slash when it compares folders.
std::string folderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string titleOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool cursorKey(int key) {
    switch (key) {
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
        case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
            return true;
        default:
            return false;
    }
}

struct AutoEntry {
    const char* kind;
    const char* caption;
};
// The position in this table is the index used elsewhere: the mnuAuto_ entry, the settings "Auto0"
// to "Auto2" and the tests on i in tmrRunOnOpen_Timer. Reordering the rows would apply a stored
// setting to another kind. A detected kind without a row is left alone on opening.
const AutoEntry kAutoEntries[3] = {{"997", "997 Files"}, {"277", "Claim Status (277)"}, {"Claim", "Claim Files"}};

}  // namespace

frmNotepadEx::frmNotepadEx(NotepadServices services, QWidget* parent) : QMainWindow(parent), services_(services) {
    setObjectName(QStringLiteral("frmNotepadEx"));
    // Closing the window deletes it, so it has to be created with new, as open() does, and no
    // other owner may delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    // services_ is this window's own copy, so filling in a missing chooser or translator does not
    // change the caller's struct. Later code calls through both pointers without testing them.
    if (services_.files == nullptr) {
        ownFiles_ = std::make_unique<ui::QtFileChooser>(this);
        services_.files = ownFiles_.get();
    }
    if (services_.translators == nullptr) services_.translators = &noTranslators_;

    rtb_ = new QPlainTextEdit(this);
    rtb_->setObjectName(QStringLiteral("rtb"));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    rtb_->setFont(fixed);
    rtb_->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(rtb_);
    statusPosition_ = new QLabel(this);
    statusPosition_->setToolTip(QStringLiteral("Displays your cursor's position within a file"));
    statusBar()->addWidget(statusPosition_, 1);
    statusWaiting_ = new QLabel(this);
    statusWaiting_->setObjectName(QStringLiteral("lblWaitingReports"));
    statusWaiting_->setVisible(false);
    statusBar()->addPermanentWidget(statusWaiting_);
    resize(ui::toPixels(QSize(9525, 7020)));
    // The menus come after the editor, since Undo connects straight to it, and before the load
    // below, since loadFile and applyWrap read and set check marks through command().
    buildMenus();
    rtb_->installEventFilter(this);
    // Key events arrive at the editor itself but mouse events at its viewport, so both are
    // watched.
    rtb_->viewport()->installEventFilter(this);
    // Each text change clears the flag, including the changes the program makes. loadFile and
    // writeTo therefore set it back to true only after their last change to the text.
    connect(rtb_, &QPlainTextEdit::textChanged, this, [this] { pristine_ = false; });
    // A large change may bring or take away a run that cannot wrap at words.
    connect(rtb_->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if ((added > kLongRun || removed > kLongRun) && command("mnuWordWrap")->isChecked())
            QTimer::singleShot(0, this, [this] { applyWrap(); });
    });

    // Load: the file NotepadFile names, when it exists.
    common::ErrorGuard guard(services_.prompter, "Form_Load");
    // A file that is missing or cannot be read leaves the window empty and untitled.
    guard.step(10, [&] {
        const std::string& file = services_.shared.NotepadFile;
        if (!file.empty() && fs::exists(file) && loadFile(file)) {
            setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + file));
            updatePosition();
        } else {
            setWindowTitle(QString::fromLatin1(kUntitledCaption));
            statusPosition_->setText(QStringLiteral("Line: 0 Position: 0"));
        }
    });
    guard.step(20, [&] {
        const auto ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
        for (int i = 0; i < 3; ++i)
            mnuAuto_[i]->setChecked(autoValueChecked(ini.getValue(kIniSection, "Auto" + std::to_string(i))));
    });
    guard.step(30, [&] { RecentFilesList(); });
    // Connected after the load above, so the first file does not get a star. Later loads do add "
    // *", which is why the callers of loadFile set the title after it and not before. modified()
    // reads this star.
    connect(rtb_, &QPlainTextEdit::textChanged, this, [this] {
        if (!windowTitle().endsWith(QLatin1Char('*'))) setWindowTitle(windowTitle() + QStringLiteral(" *"));
    });
    startRunOnOpen();
}

frmNotepadEx::~frmNotepadEx() {
    // The find dialog has no parent that would delete it, and it works on this window's editor, so
    // it must not outlive the notepad.
    if (findReplace_) findReplace_->close();
}

frmNotepadEx* frmNotepadEx::loaded() { return theNotepad.data(); }

// Zero or less empties and hides the label, so waitingReportsText() then returns an empty string.
void frmNotepadEx::setWaitingReports(int count) {
    if (count <= 0) {
        statusWaiting_->clear();
        statusWaiting_->setVisible(false);
        return;
    }
    statusWaiting_->setText(count == 1 ? QStringLiteral("1 more report opens when this window closes")
                                       : QStringLiteral("%1 more reports open, one by one, when this window closes")
                                             .arg(count));
    statusWaiting_->setVisible(true);
}

QString frmNotepadEx::waitingReportsText() const { return statusWaiting_->text(); }

// Keeps to one window at a time. When one is open it comes to the front with its own services and
// the ones passed in are ignored.
frmNotepadEx* frmNotepadEx::open(NotepadServices services) {
    if (theNotepad) {
        theNotepad->show();
        theNotepad->raise();
        theNotepad->activateWindow();
        return theNotepad;
    }
    theNotepad = new frmNotepadEx(services);
    theNotepad->show();
    return theNotepad;
}

// Registers the action under `name`, the key command() looks up later. `shortcut` must not be null
// because its first character is read; an empty string means no shortcut.
QAction* frmNotepadEx::addCommand(QMenu* menu, const char* name, const char* caption, const char* shortcut) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (*shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    commands_[name] = a;
    return a;
}

// An unknown name gives null, and the callers here use the result without a test. A name they pass
// must therefore be one that buildMenus adds through addCommand. The recent files and the Auto
// entries are not in this map and are reached through their arrays.
QAction* frmNotepadEx::command(const char* name) const {
    const auto at = commands_.find(name);
    return at == commands_.end() ? nullptr : at->second;
}

void frmNotepadEx::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(addCommand(file, "mnuNew", "&New", "Ctrl+N"), &QAction::triggered, this, &frmNotepadEx::mnuNew_Click);
    connect(addCommand(file, "mnuOpen", "&Open", "Ctrl+O"), &QAction::triggered, this, &frmNotepadEx::mnuOpen_Click);
    connect(addCommand(file, "mnuSave", "&Save", "Ctrl+S"), &QAction::triggered, this, &frmNotepadEx::mnuSave_Click);
    connect(addCommand(file, "mnuSaveAs", "Save &As", "F12"), &QAction::triggered, this, &frmNotepadEx::mnuSaveAs_Click);
    file->addSeparator();
    connect(addCommand(file, "mnuPrint", "&Print"), &QAction::triggered, this, &frmNotepadEx::mnuPrint_Click);
    mnuSep2_ = file->addSeparator();
    mnuSep2_->setVisible(false);
    // The entries are made once, empty and hidden, and RecentFilesList fills them later. The slot
    // is counted from 0 but the click handler from 1, hence i + 1.
    for (int i = 0; i < kRecentFiles; ++i) {
        recent_[i] = file->addAction(QString());
        recent_[i]->setObjectName(QStringLiteral("mnuRecentFile%1").arg(i + 1));
        recent_[i]->setVisible(false);
        connect(recent_[i], &QAction::triggered, this, [this, i] { mnuRecentFile_Click(i + 1); });
    }
    file->addSeparator();
    connect(addCommand(file, "mnuExit", "E&xit"), &QAction::triggered, this, &frmNotepadEx::mnuExit_Click);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    connect(addCommand(edit, "mnuUndo", "&Undo", "Ctrl+Z"), &QAction::triggered, rtb_, &QPlainTextEdit::undo);
    edit->addSeparator();
    connect(addCommand(edit, "mnuCut", "Cu&t", "Ctrl+X"), &QAction::triggered, this, &frmNotepadEx::mnuCut_Click);
    connect(addCommand(edit, "mnuCopy", "&Copy", "Ctrl+C"), &QAction::triggered, this, &frmNotepadEx::mnuCopy_Click);
    connect(addCommand(edit, "mnuPaste", "&Paste", "Ctrl+V"), &QAction::triggered, this, &frmNotepadEx::mnuPaste_Click);
    connect(addCommand(edit, "mnuDel", "&Delete", "Del"), &QAction::triggered, this, &frmNotepadEx::mnuDel_Click);
    edit->addSeparator();
    connect(addCommand(edit, "mnuSelectAll", "Select All", "Ctrl+A"), &QAction::triggered, this,
            &frmNotepadEx::mnuSelectAll_Click);
    connect(addCommand(edit, "mnuDateTime", "Time/Date", "F5"), &QAction::triggered, this,
            &frmNotepadEx::mnuDateTime_Click);
    // The editor handles its own Ctrl+X/C/V/A, Del and Ctrl+Z; the menu
    // shortcuts apply outside it.
    for (const char* name : {"mnuUndo", "mnuCut", "mnuCopy", "mnuPaste", "mnuDel", "mnuSelectAll"})
        command(name)->setShortcutContext(Qt::WidgetShortcut);

    QMenu* format = menuBar()->addMenu(QStringLiteral("Format"));
    addCommand(format, "mnuFont", "Font")->setEnabled(false);
    QAction* wrap = addCommand(format, "mnuWordWrap", "Wordwrap");
    wrap->setCheckable(true);
    connect(wrap, &QAction::triggered, this, [this] { mnuWordWrap_Click(); });
    format->addSeparator();
    QMenu* autoMenu = format->addMenu(QStringLiteral("Auto - Translate"));
    autoMenu->setObjectName(QStringLiteral("mnuAutoTranslate"));
    connect(addCommand(autoMenu, "mnuAutoAll", "All"), &QAction::triggered, this, &frmNotepadEx::mnuAutoAll_Click);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "mnuAuto" + std::to_string(i);
        mnuAuto_[i] = autoMenu->addAction(QString::fromLatin1(kAutoEntries[i].caption));
        mnuAuto_[i]->setObjectName(QString::fromStdString(name));
        mnuAuto_[i]->setCheckable(true);
        connect(mnuAuto_[i], &QAction::triggered, this, [this, i] {
            // Qt flips a checkable action before it sends triggered. The flip is undone because
            // mnuAuto_Click flips the mark itself, which it must do when tmrRunOnOpen_Timer calls
            // it without any click.
            mnuAuto_[i]->setChecked(!mnuAuto_[i]->isChecked());  // the handler flips it
            mnuAuto_Click(i);
        });
    }
    connect(addCommand(autoMenu, "mnuAutoNone", "None"), &QAction::triggered, this, &frmNotepadEx::mnuAutoNone_Click);
    for (auto [name, caption, key] : {std::tuple{"mnu997", "Translate 997 Report", "F7"},
                                      std::tuple{"mnu277", "Translate Claim Status (277) report", "F8"},
                                      std::tuple{"mnuClaimFile", "Translate Claim File", "F6"}}) {
        QAction* a = addCommand(format, name, caption, key);
        a->setCheckable(true);
    }
    connect(command("mnu997"), &QAction::triggered, this, [this] {
        // mnu997_Click reads the mark as what the editor shows now, so Qt's own flip is taken back
        // first. Otherwise the first F7 would find the mark set and put back an earlier text
        // instead of translating. The handler sets the new mark itself once the translation is in
        // place. The 277 and claim file commands below follow the same rule.
        command("mnu997")->setChecked(!command("mnu997")->isChecked());
        mnu997_Click();
    });
    connect(command("mnu277"), &QAction::triggered, this, [this] {
        command("mnu277")->setChecked(!command("mnu277")->isChecked());
        mnu277_Click();
    });
    connect(command("mnuClaimFile"), &QAction::triggered, this, [this] {
        command("mnuClaimFile")->setChecked(!command("mnuClaimFile")->isChecked());
        mnuClaimFile_Click();
    });

    QMenu* search = menuBar()->addMenu(QStringLiteral("&Search"));
    connect(addCommand(search, "mnuFind", "&Find", "Ctrl+F"), &QAction::triggered, this, &frmNotepadEx::mnuFind_Click);
    connect(addCommand(search, "mnuFindNext", "&Find Next", "F3"), &QAction::triggered, this,
            &frmNotepadEx::mnuFindNext_Click);
    connect(addCommand(search, "mnuReplace", "&Replace", "Ctrl+H"), &QAction::triggered, this,
            &frmNotepadEx::mnuReplace_Click);
    search->addSeparator();
    connect(addCommand(search, "mnuGoToLine", "Go To Line", "Ctrl+G"), &QAction::triggered, this,
            &frmNotepadEx::mnuGoToLine_Click);
}

QString frmNotepadEx::plainText() const {
    // The raw text keeps non-breaking spaces; blocks end in a paragraph
    // separator there.
    QString raw = rtb_->document()->toRawText();
    // One character replaces one character, so a position in the result is the same position in
    // the editor. The find dialog relies on this when it selects a match.
    for (QChar& c : raw)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return raw;
}

// Windows-1252 whatever the encoding of the file; documentBytes() gives the text in the file's own
// encoding.
std::string frmNotepadEx::text() const { return ui::toCp1252(plainText()); }

void frmNotepadEx::setText(const std::string& bytes) {
    readForm_.reset();  // a text the program puts in is no longer the file's
    // Drops the red marks of a 277 translation, which belong to the text being replaced.
    rtb_->setExtraSelections({});
    rtb_->setPlainText(ui::fromCp1252(bytes));
}

// The text in the file's encoding, with LF between lines and no byte order mark. bytesToSave()
// adds the line breaks and the mark.
std::string frmNotepadEx::documentBytes() const {
    if (form_.encoding == TextEncoding::Windows1252) return text();
    const QByteArray utf8 = plainText().toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// The counterpart of documentBytes(): the bytes must be in form_.encoding and without a byte order
// mark, so form_ has to be set first. readForm_ is dropped here, and a caller that wants it kept
// sets it afterwards, as loadFile does.
void frmNotepadEx::setDocumentBytes(const std::string& bytes) {
    if (form_.encoding == TextEncoding::Windows1252) {
        setText(bytes);
        return;
    }
    readForm_.reset();
    rtb_->setExtraSelections({});
    rtb_->setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string frmNotepadEx::bytesToSave() const {
    // An unchanged text goes back byte for byte, even where the window shows one segment per line
    // or the file mixes its line breaks. These bytes still hold their byte order mark, so this
    // return comes before the mark is added below.
    if (pristine_) return readBytes_;
    // A file read keeps its form (its line breaks, those the view added or
    // left out); a text the program or the user made is written as lines.
    std::string out = readForm_ ? savedInReadForm(*readForm_, documentBytes()) : savedText(documentBytes(), form_.lineEnd);
    if (form_.encoding == TextEncoding::Utf8WithBom) out.insert(0, kUtf8Bom);
    return out;
}

// The star in the title is the only record of unsaved changes, so code that sets a new title also
// declares the text saved.
bool frmNotepadEx::modified() const { return windowTitle().endsWith(QLatin1Char('*')); }

void frmNotepadEx::setRichText(const text::RtfText& doc) {
    rtb_->setExtraSelections({});
    rtb_->clear();
    QTextDocument* document = rtb_->document();
    // Turning undo off also empties its history, so Undo can neither take the inserted runs away
    // piece by piece nor bring back the text before them.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    for (const text::RtfRun& run : doc.runs) {
        QTextCharFormat format;
        if (run.bold) format.setFontWeight(QFont::Bold);
        if (run.italic) format.setFontItalic(true);
        if (run.underline) format.setFontUnderline(true);
        if (run.color) format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
        // Sizes come in half points: 25 gives 12.5 points. Zero or less leaves the editor's own
        // size.
        if (run.halfPoints > 0) format.setFontPointSize(run.halfPoints / 2.0);
        cursor.insertText(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())), format);
    }
    document->setUndoRedoEnabled(true);
}

// Returns false with the window untouched when the file cannot be read. On success the caller
// still has to set NotepadFile and the title, in that case after this call, since putting the text
// in may star the title.
bool frmNotepadEx::loadFile(const std::string& path) {
    const auto bytes = fs::readFile(path);
    if (!bytes) return false;
    // A rich-text document shows formatted; Save then asks for a new name, so
    // the plain text never replaces it.
    loadedFromRtf_ = text::looksLikeRtf(*bytes);
    if (loadedFromRtf_) {
        form_ = TextForm{};
        setRichText(text::readRtf(*bytes));
        // readBytes_ does not hold this document, so the text must not count as unchanged; a save
        // then writes the plain text shown.
        pristine_ = false;
    } else {
        // The editor keeps lines; CR LF, CR and LF all end one. A save of
        // the unchanged text writes these bytes back.
        form_ = textFormOf(*bytes);
        std::string_view shown(*bytes);
        // The mark is not part of the text; form_ remembers it and bytesToSave() puts it back.
        if (form_.encoding == TextEncoding::Utf8WithBom) shown.remove_prefix(kUtf8Bom.size());
        // The new text is no translation. A mark left set would make the next F7 or F8 put the
        // previous file's source over it.
        clearTranslationMarks();
        // The editor lays a line out whole, so an X12 file written as one
        // line of megabytes would make opening and every keystroke slow: it
        // shows one segment per line, as F6 does (a Save of the unchanged
        // text still writes the bytes read).
        const std::optional<std::string> split =
            hasLongLine(shown, kLongLine) && shown.substr(0, 3) == "ISA" ? oneSegmentPerLine(shown) : std::nullopt;
        // The split is used only when it helps: if a single segment still exceeds 20000 bytes, the
        // text is shown as it was read. The mark tells F6 that its next step is to join the lines,
        // and tells tmrRunOnOpen_Timer not to offer the split again.
        if (split && !hasLongLine(*split, kLongLine)) {
            setDocumentBytes(*split);
            command("mnuClaimFile")->setChecked(true);
        } else {
            setDocumentBytes(std::string(shown));
        }
        // Compares the bytes read with the text as the editor gives it back, so it has to follow
        // setDocumentBytes, which also clears readForm_.
        readForm_ = readFormOf(shown, documentBytes(), form_.lineEnd);
        readBytes_ = *bytes;
        // Comes after the text is in, because putting it in clears the flag through textChanged.
        pristine_ = true;
    }
    // Kept apart from NotepadFile, which a translation renames. The replace checks use it to
    // recognise the file this text came from.
    readFrom_ = path;
    rtb_->moveCursor(QTextCursor::Start);
    applyWrap();
    return true;
}

void frmNotepadEx::applyWrap() {
    if (!command("mnuWordWrap")->isChecked()) {
        rtb_->setLineWrapMode(QPlainTextEdit::NoWrap);
        return;
    }
    // A run without blanks longer than a line cannot wrap at a word: the
    // editor then breaks anywhere, which stays quick on long runs (looking
    // for a word's end on every line of such a run is not).
    bool longRun = false;
    for (QTextBlock block = rtb_->document()->begin(); block.isValid() && !longRun; block = block.next()) {
        // A cheap test that avoids copying most text: length() counts the block's separator too,
        // so a block of length 1000 has at most 999 characters and cannot hold a run above the
        // limit.
        if (block.length() <= kLongRun) continue;
        const QString line = block.text();
        qsizetype run = 0;
        for (const QChar c : line) {
            run = c.isSpace() ? 0 : run + 1;
            if (run > kLongRun) {
                longRun = true;
                break;
            }
        }
    }
    rtb_->setWordWrapMode(longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    rtb_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

// A Windows-1252 file cannot hold every character the window can: a Latin
// letter with marks is written as its plain letters ("\u0141" as "L") and the
// window then shows what was written; any other character stops the save,
// named, and nothing is written. Returns the message for the user.
std::optional<std::string> frmNotepadEx::fitToStoredText(std::string& refusal) {
    // An unchanged text is written back as its own bytes and UTF-8 has room for every character,
    // so neither is fitted. An empty optional means nothing was altered; an empty string means
    // only loose marks fell away; other text tells the user which letters were replaced. A filled
    // `refusal` means the text must not be written.
    if (pristine_ || loadedFromRtf_ || form_.encoding != TextEncoding::Windows1252) return std::nullopt;
    const QString shown = plainText();
    QString fitted;
    std::vector<std::string> refused, folded;
    const auto name = [](char32_t code) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
        return std::string(hex);
    };
    // Messages are Windows-1252 text, which has no place for a refused
    // character: it is named by its code ("character U+738B"), never by the
    // bytes it is written with in UTF-8.
    const auto shownName = [&name](char32_t code) { return "character " + name(code); };
    // Names each character once, in the order of first appearance, however often it occurs.
    const auto note = [](std::vector<std::string>& list, std::string item) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
    };
    bool changed = false;
    // Walks whole code points, so a character outside the basic plane, stored as two units in a
    // QString, is tested and named as one.
    for (const char32_t code : shown.toUcs4()) {
        const QString one = QString::fromUcs4(&code, 1);
        // A "?" from the conversion is read as "no place for this character", so a real question
        // mark has to be let through before that test.
        if (code == U'?' || ui::toCp1252(one) != "?") {
            fitted += one;
        } else if (const char* letters = text::latinLetterFold(code)) {
            fitted += QString::fromLatin1(letters);
            note(folded, "character " + name(code) + " as " + letters);
            changed = true;
        } else if (text::isCombiningMark(code) && !fitted.isEmpty() && fitted.back().isLetter()) {
            // Only a mark that follows a letter is dropped. The test looks at the text already
            // fitted, so two marks in a row after "e" both go and "e" remains; a mark after a
            // space or at the start is refused below.
            changed = true;  // a mark written after its letter falls away
        } else {
            note(refused, shownName(code));
        }
    }
    const auto listed = [](const std::vector<std::string>& items) {
        std::string out;
        // Joins the names as a sentence does: "a", "a and b", "a, b and c".
        for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
        return out;
    };
    if (!refused.empty()) {
        refusal = "This file is written in the Windows character set, which has no place for " +
                  std::string(refused.size() == 1 ? "this character: " : "these characters: ") + listed(refused) +
                  ".\r\nNothing was saved. Remove " + (refused.size() == 1 ? "it" : "them") +
                  " or type plain letters in " + (refused.size() == 1 ? "its" : "their") +
                  " place, then save again.";
        return std::nullopt;
    }
    if (!changed) return std::nullopt;
    // Replaced through a cursor as one edit, so Undo can bring the original letters back.
    // setPlainText would empty the undo history.
    QTextCursor all(rtb_->document());
    all.select(QTextCursor::Document);
    all.insertText(fitted);
    return folded.empty() ? std::string()
                          : "These letters have no place in this file's character set and were written as their "
                            "plain letters: " + listed(folded) + ".";
}

// Returns nothing on success and the error text otherwise. `refused` tells the caller that the
// user has already seen the message and must not get a second one. The fitting has to come before
// bytesToSave(), since it changes the text that is written.
std::optional<std::string> frmNotepadEx::writeTo(const std::string& path, bool& refused) {
    // Characters the file's text cannot hold are folded first; any other
    // stops the save with a message naming them, and nothing is written.
    refused = false;
    std::string refusal;
    const std::optional<std::string> fitted = fitToStoredText(refusal);
    if (!refusal.empty()) {
        refused = true;
        services_.prompter.messageBox(refusal, "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return refusal;
    }
    // A symbolic link stays and the file it points to takes the text.
    std::string error;
    const auto target = fs::linkTarget(fs::resolveCaseBlind(path), &error);
    if (!target) return error;
    const std::string bytes = bytesToSave();
    if (!fs::writeFile(*target, bytes, false, &error)) return error.empty() ? "the file cannot be written" : error;
    // Reached only after a successful write, so a failed one leaves the old bytes and path in
    // force. The bytes written become the new unchanged text: the fitting above may have cleared
    // pristine_, and a second save without edits writes the same bytes again.
    readBytes_ = bytes;
    pristine_ = true;
    readFrom_ = path;
    if (fitted && !fitted->empty())
        services_.prompter.messageBox(*fitted, "", dlg::Buttons::OKOnly, dlg::Icon::Information);
    // The text now stands for what was written.
    if (!loadedFromRtf_) {
        std::string_view written(bytes);
        if (form_.encoding == TextEncoding::Utf8WithBom) written.remove_prefix(kUtf8Bom.size());
        readForm_ = readFormOf(written, documentBytes(), form_.lineEnd);
    }
    return std::nullopt;
}

// Asks before a save lands on a file whose name differs only in letter case. With "Report.txt" in
// the folder and "report.txt" wanted, the exact name does not exist but the case-blind lookup
// finds the other, so the user decides. True means the save may go on.
bool frmNotepadEx::mayReplaceCaseVariant(const std::string& path) {
    namespace stdfs = std::filesystem;
    const stdfs::path wanted(path);
    std::error_code ec;
    // Looks at the entry itself and not at a link's target, so a link that points nowhere also
    // counts as an existing name.
    if (stdfs::exists(stdfs::symlink_status(wanted, ec))) return true;
    const stdfs::path there = fs::resolveCaseBlind(wanted);
    // The lookup gave the same path back, so there is no other spelling to replace.
    if (there == wanted) return true;
    // The file this text was read from or last saved to may be replaced.
    if (!readFrom_.empty() && stdfs::equivalent(there, fs::resolveCaseBlind(readFrom_), ec)) return true;
    const auto answer = services_.prompter.messageBox(
        "A file named " + there.filename().string() + " already exists in this folder; its name differs from " +
            wanted.filename().string() + " only in letter case.\r\nDo you want to replace it?",
        "", dlg::Buttons::YesNo, dlg::Icon::Exclamation, 2);
    // Any reply but Yes stops the save.
    return answer == dlg::UserReply::Yes;
}

// While a 997 or 277 translation is shown, NotepadFile is a name made by translatedName and not
// one the user picked, so a file already there may be unrelated. True means the save may go on.
bool frmNotepadEx::mayReplaceOtherFile(const std::string& path) {
    namespace stdfs = std::filesystem;
    // Only a translation is saved under a name of its own.
    if (!command("mnu997")->isChecked() && !command("mnu277")->isChecked()) return true;
    std::error_code ec;
    const stdfs::path there(path);
    if (!stdfs::exists(stdfs::symlink_status(there, ec))) return true;
    // writeTo stores the path it wrote, so a translation saved once can be saved again without the
    // question.
    if (!readFrom_.empty() && stdfs::equivalent(there, fs::resolveCaseBlind(readFrom_), ec)) return true;
    const auto answer = services_.prompter.messageBox(
        there.filename().string() + " already exists.\r\nDo you want to replace it?", "", dlg::Buttons::YesNo,
        dlg::Icon::Exclamation, 2);
    return answer == dlg::UserReply::Yes;
}

QString frmNotepadEx::positionText() const { return statusPosition_->text(); }

void frmNotepadEx::updatePosition() {
    const QTextCursor c = rtb_->textCursor();
    const int position = c.selectionStart();
    // Lines count from 1 and positions within a line from 0. A caret at document position 12, in
    // the second block starting at 10, shows "Line: 2 Position: 2". With a selection its start is
    // shown, whichever way it was made.
    const QTextBlock block = rtb_->document()->findBlock(position);
    statusPosition_->setText(
        QStringLiteral("Line: %1 Position: %2").arg(block.blockNumber() + 1).arg(position - block.position()));
}

// Watches only and passes every event on. The filter runs before the editor handles the event, so
// at a key press the caret is still at its old place; the release brings the display up to date.
bool frmNotepadEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rtb_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (cursorKey(key->key())) {
            updatePosition();
        } else if (key->key() == Qt::Key_V) {
            // Exactly Ctrl+V counts, without Shift or Alt. The editor pastes on that key by
            // itself, and mnuPaste_Click steps aside while the flag is set so the text does not go
            // in twice.
            blnCtrlVPressed_ = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                               Qt::ControlModifier;
        } else {
            blnCtrlVPressed_ = false;
        }
    } else if (watched == rtb_ && event->type() == QEvent::KeyRelease) {
        if (cursorKey(static_cast<QKeyEvent*>(event)->key())) QTimer::singleShot(0, this, [this] { updatePosition(); });
    } else if (watched == rtb_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // Waits for the event loop to come round, so the editor has dealt with the click and the
        // caret is in its final place.
        QTimer::singleShot(0, this, [this] { updatePosition(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// True means the caller may replace or close the text: there were no changes, the user declined to
// keep them, or they were saved. A Yes whose save fails or is cancelled gives false, and the text
// stays.
bool frmNotepadEx::askToSave() {
    if (!modified()) return true;
    const auto answer = services_.prompter.messageBox(
        "The file has changed since you last opened or saved it.\r\nDo you want to save the changes?", "",
        dlg::Buttons::YesNoCancel, dlg::Icon::None);
    if (answer == dlg::UserReply::Cancel) return false;
    // The command goes on only when the save happened.
    if (answer == dlg::UserReply::Yes) return save();
    return true;
}

std::string frmNotepadEx::iniPath() const { return dataPath(services_.shared.DataFolder, kIniFileName); }

std::string frmNotepadEx::initialFolder() const {
    const std::string last =
        common::cIniFile::forDataFolder(services_.shared.DataFolder).getValue(kIniSection, "LastBrowse");
    // A remembered folder that is gone since then falls back to the data folder.
    if (!last.empty() && fs::isFolder(last)) return last;
    return services_.shared.DataFolder;
}

void frmNotepadEx::rememberFolder(const std::string& path, const std::string& initial) {
    const std::string folder = folderOf(path);
    // Both sides need the closing slash to compare equal: starting at "/data" and choosing
    // "/data/a.txt" gives "/data/" twice, and nothing is written to the settings.
    std::string start = initial;
    if (!start.empty() && start.back() != '/' && start.back() != '\\') start += '/';
    if (folder != start) common::cIniFile::forDataFolder(services_.shared.DataFolder).setValue(kIniSection, "LastBrowse", folder);
}

void frmNotepadEx::clearTranslationMarks() {
    // setChecked does not send triggered, so clearing a mark does not swap any text.
    for (const char* name : {"mnu277", "mnu997", "mnuClaimFile"}) command(name)->setChecked(false);
}

void frmNotepadEx::startRunOnOpen() {
    // Counted up at once and down only after the timer's work, so the count is above zero while a
    // decision is still to come. If the window goes first, the timer, bound to it, does not fire.
    ++pendingDecisions_;
    QTimer::singleShot(10, this, [this] {
        const QPointer<frmNotepadEx> alive(this);
        tmrRunOnOpen_Timer();
        // The work can show a modal question, during which the window may be closed and deleted.
        // Nothing of this object may be touched then, neither the count nor the signal.
        if (!alive) return;
        --pendingDecisions_;
        emit openingDecisionRun();
    });
}

// ---- file commands ----

void frmNotepadEx::mnuNew_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuNew_Click");
    guard.step(10, [&] {
        if (!askToSave()) return;
        rtb_->clear();
        loadedFromRtf_ = false;
        readForm_.reset();
        form_ = TextForm{};
        // Without a source path, saving over the earlier file under another letter case is asked
        // about as for any other file.
        readFrom_.clear();
        services_.shared.NotepadFile.clear();
        // Set after the editor is cleared, since clearing a text stars the title.
        setWindowTitle(QString::fromLatin1(kUntitledCaption));
        statusPosition_->setText(QStringLiteral("Line: 0 Position: 0"));
    });
}

void frmNotepadEx::mnuOpen_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuOpen_Click");
    guard.step(10, [&] {
        dlg::FileRequest request;
        request.startFolder = initialFolder();
        request.filter = kFileFilter;
        // Kept for saveAs(), which compares the folder of its choice with this one.
        lastDialogFolder_ = ui::fromCp1252(request.startFolder);
        const auto chosen = services_.files->openFile(request);
        // The bare pattern in the data folder counts as no choice, the same as an empty name or
        // Cancel.
        if (!chosen || chosen->empty() || *chosen == dataPath(services_.shared.DataFolder, "*.txt")) return;
        if (!loadFile(*chosen)) return;
        updatePosition();  // the new file's place, not the one before
        services_.shared.NotepadFile = *chosen;
        setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + titleOf(*chosen)));
        rememberFolder(*chosen, request.startFolder);
        startRunOnOpen();
        RecentFilesList();
    });
}

void frmNotepadEx::mnuSave_Click() { save(); }

bool frmNotepadEx::save() {
    // Without a name, or with a rich-text document whose file the plain text must not replace, the
    // user is asked for a name.
    if (services_.shared.NotepadFile.empty() || loadedFromRtf_) return saveAs();
    // Stays false on each early return below, and askToSave() then keeps the window and its text.
    bool written = false;
    common::ErrorGuard guard(services_.prompter, "mnuSave_Click");
    guard.step(10, [&] {
        if (!mayReplaceCaseVariant(services_.shared.NotepadFile)) return;
        if (!mayReplaceOtherFile(services_.shared.NotepadFile)) return;
        bool refused = false;
        if (const auto error = writeTo(services_.shared.NotepadFile, refused)) {
            // The refusal has already been shown to the user, so only other errors are raised.
            if (refused) return;
            throw NumberedError(75, "Path/File access error: " + *error);
        }
        written = true;
        // Takes off the two characters " *" that the textChanged handler added.
        if (modified()) setWindowTitle(windowTitle().chopped(2));
        RecentFilesList();
    });
    return written;
}

void frmNotepadEx::mnuSaveAs_Click() { saveAs(); }

bool frmNotepadEx::saveAs() {
    bool written = false;
    common::ErrorGuard guard(services_.prompter, "mnuSaveAs_Click");
    guard.step(10, [&] {
        dlg::FileRequest request;
        request.filter = kFileFilter;
        // The folder of the last open dialog serves for the comparison in rememberFolder, unless
        // the untitled branch below picks a new start folder.
        std::string initial = ui::toCp1252(lastDialogFolder_);
        if (!services_.shared.NotepadFile.empty()) {
            request.fileName = services_.shared.NotepadFile;
            // A rich-text document is offered a text file's name beside it.
            if (loadedFromRtf_) request.fileName = textNameFor(request.fileName);
        } else {
            request.startFolder = initialFolder();
            initial = request.startFolder;
            lastDialogFolder_ = ui::fromCp1252(initial);
        }
        const auto chosen = services_.files->saveFile(request);
        if (!chosen || chosen->empty() || *chosen == dataPath(services_.shared.DataFolder, "*.txt")) return;
        if (!mayReplaceCaseVariant(*chosen)) return;
        bool refused = false;
        if (const auto error = writeTo(*chosen, refused)) {
            if (refused) return;
            services_.prompter.messageBox("The file " + *chosen + " could not be saved: " + *error, "",
                                          dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return;
        }
        written = true;
        // Changed only once the file is written, so a failed save leaves the document under its
        // old name. The rich-text flag falls too: from here the document is the plain text file,
        // and Save writes to it without asking for a name.
        services_.shared.NotepadFile = *chosen;
        loadedFromRtf_ = false;
        setWindowTitle(ui::fromCp1252(*chosen));
        rememberFolder(*chosen, initial);
    });
    return written;
}

void frmNotepadEx::mnuExit_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuExit_Click");
    guard.step(10, [&] {
        if (!askToSave()) return;
        // Set before close(), which leads to closeEvent; without it the user would be asked about
        // the changes twice.
        closing_ = true;
        close();
    });
}

void frmNotepadEx::closeEvent(QCloseEvent* event) {
    // The close box asks about unsaved changes as Exit does.
    if (!closing_ && !askToSave()) {
        // An ignored close event keeps the window open with its text.
        event->ignore();
        return;
    }
    closing_ = true;
    if (findReplace_) findReplace_->close();
    event->accept();
}

// ---- recent files ----

void frmNotepadEx::RecentFilesList() {
    common::ErrorGuard guard(services_.prompter, "RecentFilesList");
    guard.step(10, [&] {
        const auto ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
        std::vector<std::string> stored;
        for (int i = 1; i <= kRecentFiles; ++i) stored.push_back(ini.getValue(kIniSection, "File" + std::to_string(i)));
        const std::string& shown = services_.shared.NotepadFile;
        const auto list = recentFilesNewList(stored, shown);
        // The settings are rewritten only when a file is shown; an untitled window just displays
        // the stored list. If one write fails, the user gets a single message and the menu stays
        // as it was.
        if (!shown.empty()) {
            for (int i = 1; i <= kRecentFiles; ++i) {
                if (!ini.setValue(kIniSection, "File" + std::to_string(i), list[static_cast<std::size_t>(i - 1)])) {
                    services_.prompter.messageBox(kIniFailedText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
                    return;
                }
            }
        }
        for (int i = 0; i < kRecentFiles; ++i) {
            const std::string& path = list[static_cast<std::size_t>(i)];
            // The full path is kept beside the menu entry, and mnuRecentFile_Click opens this path
            // and not the caption.
            recentTags_[static_cast<std::size_t>(i)] = path;
            if (path.empty()) {
                recent_[static_cast<std::size_t>(i)]->setText(QString());
                recent_[static_cast<std::size_t>(i)]->setVisible(false);
            } else {
                mnuSep2_->setVisible(true);
                recent_[static_cast<std::size_t>(i)]->setText(ui::fromCp1252(recentCaption(i + 1, path)));
                recent_[static_cast<std::size_t>(i)]->setVisible(true);
            }
        }
    });
}

void frmNotepadEx::mnuRecentFile_Click(int index) {
    common::ErrorGuard guard(services_.prompter, "mnuRecentFile_Click");
    guard.step(10, [&] {
        // The index counts from 1 as the menu does; at() throws for an index outside the list
        // instead of reading past it.
        const std::string path = recentTags_.at(static_cast<std::size_t>(index - 1));
        if (!fs::exists(path)) {
            services_.prompter.messageBox("File Not Found: " + path, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        if (!loadFile(path)) throw NumberedError(75, "Path/File access error: " + path);
        updatePosition();
        services_.shared.NotepadFile = path;
        startRunOnOpen();
        setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + path));
    });
}

// Brings the window forward even when the file is not shown in the end. Returns true only when the
// file is loaded; a Cancel in the save question gives false and leaves the current text.
bool frmNotepadEx::showFile(const std::string& path) {
    show();
    raise();
    activateWindow();
    bool shown = false;
    common::ErrorGuard guard(services_.prompter, "showFile");
    guard.step(10, [&] {
        if (!askToSave()) return;
        if (!fs::exists(path) || !loadFile(path)) throw NumberedError(53, "File not found: " + path);
        updatePosition();
        services_.shared.NotepadFile = path;
        startRunOnOpen();
        setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + path));
        RecentFilesList();
        shown = true;
    });
    return shown;
}

// ---- edit commands ----

void frmNotepadEx::mnuCut_Click() {
    QTextCursor c = rtb_->textCursor();
    if (c.hasSelection()) {
        // Qt separates selected lines with U+2029, which other programs do not take as a line
        // break, so it becomes a newline for the clipboard.
        QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        c.removeSelectedText();
    }
    rtb_->setFocus();
}

void frmNotepadEx::mnuCopy_Click() {
    QApplication::clipboard()->setText(
        rtb_->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    rtb_->setFocus();
}

void frmNotepadEx::mnuPaste_Click() {
    if (blnCtrlVPressed_) return;
    rtb_->textCursor().insertText(QApplication::clipboard()->text());
    rtb_->setFocus();
}

// Without a selection nothing is removed, unlike the Del key inside the editor, which takes the
// next character.
void frmNotepadEx::mnuDel_Click() { rtb_->textCursor().removeSelectedText(); }

void frmNotepadEx::mnuSelectAll_Click() {
    rtb_->selectAll();
    rtb_->setFocus();
}

void frmNotepadEx::mnuDateTime_Click() {
    rtb_->textCursor().insertText(ui::fromCp1252(common::GeneralDate(common::DateTime::now())));
}

void frmNotepadEx::mnuWordWrap_Click() {
    QAction* wrap = command("mnuWordWrap");
    wrap->setChecked(!wrap->isChecked());
    applyWrap();
}

void frmNotepadEx::mnuGoToLine_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuGoToLine_Click");
    guard.step(10, [&] {
        const auto answer = services_.prompter.inputBox(kGoToLinePrompt, kGoToLineTitle);
        const auto decision = goToLine(answer, rtb_->document()->blockCount());
        // The decision holds a message to show, a line number to go to, or neither, in which case
        // the caret stays where it is.
        if (const auto* message = std::get_if<std::string>(&decision)) {
            services_.prompter.messageBox(*message, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        const auto* line = std::get_if<std::int32_t>(&decision);
        if (line == nullptr) return;
        const QTextBlock block = rtb_->document()->findBlockByNumber(*line - 1);
        const QTextBlock next = block.next();
        const int stop = next.isValid() ? next.position() : rtb_->document()->characterCount() - 1;
        QTextCursor c(rtb_->document());
        c.setPosition(block.position());
        c.setPosition(stop, QTextCursor::KeepAnchor);
        rtb_->setTextCursor(c);
        // Written directly because moving the caret from code sends no key or mouse event that
        // would update the display.
        statusPosition_->setText(QStringLiteral("Line: %1 Position: 0").arg(*line));
    });
}

// ---- find and replace ----

void frmNotepadEx::mnuFind_Click() {
    // The three search commands share one dialog. The mode word counts only when it is created; an
    // open dialog comes forward as it is.
    if (!findReplace_) findReplace_ = new frmFindReplace(this, services_.prompter, QStringLiteral("FIND"));
    findReplace_->show();
    findReplace_->raise();
}

void frmNotepadEx::mnuFindNext_Click() {
    // The dialog tests only for "REPLACE", so this word opens the same window as "FIND".
    if (!findReplace_) findReplace_ = new frmFindReplace(this, services_.prompter, QStringLiteral("FINDNEXT"));
    findReplace_->show();
    findReplace_->raise();
}

void frmNotepadEx::mnuReplace_Click() {
    if (!findReplace_) findReplace_ = new frmFindReplace(this, services_.prompter, QStringLiteral("REPLACE"));
    findReplace_->show();
    findReplace_->raise();
}

// ---- printing ----

void frmNotepadEx::mnuPrint_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuPrint_Click");
    guard.step(10, [&] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
        printOn(printer);
    });
}

void frmNotepadEx::printOn(QPrinter& printer) const {
    // One-inch margins all round, and nothing inside them: the page is the
    // area within the margins.
    printer.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
    // Measured after the margins are set, because pageRect leaves them out. Letter paper at 600
    // dots per inch gives 3900 by 5400 for its 6.5 by 9 inches.
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    const auto document = printDocument(&printer, page);
    QPainter painter(&printer);
    for (int p = 0; p < document->pageCount(); ++p) {
        // The painter already starts on the first page, so a new page is begun only from the
        // second on.
        if (p > 0) printer.newPage();
        paintPage(painter, *document, p);
    }
}

std::unique_ptr<QTextDocument> frmNotepadEx::printDocument(QPaintDevice* device, const QSizeF& pageSize) const {
    // A copy takes the page size and printer metrics, so the editor's own layout is not disturbed.
    // The red warning marks belong to the editor's view and not to its document, so they are not
    // copied and do not print.
    std::unique_ptr<QTextDocument> document(rtb_->document()->clone());
    // Makes the layout measure text at the printer's resolution; with screen metrics the lines and
    // pages would break in the wrong places.
    document->documentLayout()->setPaintDevice(device);
    document->setDefaultFont(rtb_->font());
    // The page size passed in already leaves out the margins, so a document margin would add a
    // second one.
    document->setDocumentMargin(0);
    document->setPageSize(pageSize);
    return document;
}

void frmNotepadEx::paintPage(QPainter& painter, QTextDocument& document, int page) {
    const qreal height = document.pageSize().height();
    painter.save();
    // The layout stacks the pages downwards in one long strip. With a height of 5400, page index 2
    // begins at 10800 and is moved up by that much to land at the top of the paper.
    painter.translate(0, -page * height);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * height, document.pageSize().width(), height);
    context.palette.setColor(QPalette::Text, Qt::black);
    // Set after the move, so the clip is in the strip's coordinates and cuts off the lines of the
    // pages before and after.
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// ---- X12 commands ----

// F7: the 997 or TA1 text in the editor and its readable translation, in
// turn. The translation takes the name "<file> (Translated).txt", so that a
// Save leaves the acknowledgment file as it was.
void frmNotepadEx::mnu997_Click() {
    QAction* mark = command("mnu997");
    if (!services_.translators->available()) {
        mark->setChecked(false);
        services_.prompter.messageBox(kTranslationUnavailableText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    common::ErrorGuard guard(services_.prompter, "mnu997_Click");
    guard.step(10, [&] {
        // A reference to the shared value, so the assignments below rename the current document
        // for Save as well.
        std::string& file = services_.shared.NotepadFile;
        if (mark->isChecked()) {
            // The mark is set, so the editor shows the translation: the source text and its name
            // come back, and edits made to the translation are dropped. The title is set after the
            // text, which clears the star.
            mark->setChecked(false);
            setDocumentBytes(before997_);
            file = fileBefore997_;
            setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + file));
            return;
        }
        const std::string current = editorTextWithCrLf();
        // rfind from position 0 only tests whether the text begins with "ISA", without searching
        // the rest.
        if (current.rfind("ISA", 0) != 0 ||
            (current.find("AK1") == std::string::npos && current.find("TA1") == std::string::npos)) {
            services_.prompter.messageBox(kNot997Text, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        const auto translation = services_.translators->translate997(current);
        if (!translation) return;
        // The source and its name are kept before setText replaces the text. They are stored in
        // the file's encoding, which is what setDocumentBytes expects when F7 puts them back.
        before997_ = documentBytes();
        fileBefore997_ = file;
        setText(*translation);
        // With "ack.txt" open, the document becomes "ack (Translated).txt" from here on, and the
        // next Save writes to that name.
        const TranslatedName renamed = translatedName(file);
        file = renamed.file;
        setWindowTitle(ui::fromCp1252(renamed.caption));
        mark->setChecked(true);
    });
}

// F8: the 277 text in the editor and its readable translation, in turn; the
// translation's warnings are shown in red. The translation is named as F7
// names its own, so a Save leaves the received file as it was.
void frmNotepadEx::mnu277_Click() {
    QAction* mark = command("mnu277");
    if (!services_.translators->available()) {
        mark->setChecked(false);
        services_.prompter.messageBox(kTranslationUnavailableText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    common::ErrorGuard guard(services_.prompter, "mnu277_Click");
    guard.step(10, [&] {
        std::string& file = services_.shared.NotepadFile;
        if (mark->isChecked()) {
            // Works as the 997 command does, with a stored text and name of its own: a set mark
            // means the translation is shown and the source comes back.
            setDocumentBytes(before277_);
            before277_.clear();
            mark->setChecked(false);
            file = fileBefore277_;
            setWindowTitle(ui::fromCp1252(std::string(kNotepadCaption) + file));
            return;
        }
        const std::string current = editorTextWithCrLf();
        // Both conditions must hold: the text begins with "ISA" and contains 004010H01 somewhere.
        // Otherwise the user is told and nothing changes.
        if (current.rfind("ISA", 0) != 0 || current.find("004010H01") == std::string::npos) {
            services_.prompter.messageBox(kNot277Text, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        const auto translation = services_.translators->translate277(current);
        if (!translation) return;
        before277_ = documentBytes();
        fileBefore277_ = file;
        setText(*translation);
        // Has to follow setText, which removes all marks from the view.
        markWarningsRed();
        const TranslatedName renamed = translatedName(file);
        file = renamed.file;
        setWindowTitle(ui::fromCp1252(renamed.caption));
        mark->setChecked(true);
    });
}

// The editor's text with CR LF ending every line but the last.
std::string frmNotepadEx::editorTextWithCrLf() const {
    // The translators get Windows-1252 text whatever the file's encoding. Lines "A" and "B" become
    // "A\r\nB\r\n" for saving, and the last two bytes are cut to give "A\r\nB".
    const std::string saved = savedText(text());
    return saved.substr(0, saved.size() - 2);  // without Save's final line break
}

// Colours every "WARNING" in the editor red.
void frmNotepadEx::markWarningsRed() {
    QList<QTextEdit::ExtraSelection> marks;
    // The search ignores letter case unless told otherwise, so "Warning" is coloured too.
    QTextCursor found = rtb_->document()->find(QStringLiteral("WARNING"));
    while (!found.isNull()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = found;
        mark.format.setForeground(Qt::red);
        marks << mark;
        // Goes on behind the match just found; the loop ends when the search returns a null
        // cursor.
        found = rtb_->document()->find(QStringLiteral("WARNING"), found);
    }
    // These colours lie over the view and do not change the document, so they neither star the
    // title nor reach a saved file.
    rtb_->setExtraSelections(marks);
}

void frmNotepadEx::mnuClaimFile_Click() {
    common::ErrorGuard guard(services_.prompter, "mnuClaimFile_Click");
    guard.step(10, [&] {
        QAction* mark = command("mnuClaimFile");
        // The user chooses the form Save writes: the lines shown.
        const std::string current = savedText(documentBytes());
        const std::string editorText = current.substr(0, current.size() - 2);  // without Save's final line break
        // A set mark means one segment per line is shown, so the line breaks are taken out again.
        // Unlike F7 and F8 this command keeps the file's name, so the next Save writes the new
        // form to the same file.
        if (mark->isChecked()) {
            mark->setChecked(false);
            setDocumentBytes(withoutCrLf(editorText));
            return;
        }
        const auto split = oneSegmentPerLine(editorText);
        // No split came back, so the text and the mark stay as they are.
        if (!split) {
            services_.prompter.messageBox(kTooSmallText, kTooSmallTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        mark->setChecked(true);
        setDocumentBytes(*split);
    });
}

void frmNotepadEx::mnuAuto_Click(int index) {
    common::ErrorGuard guard(services_.prompter, "mnuAuto_Click");
    guard.step(10, [&] {
        QAction* entry = mnuAuto_.at(static_cast<std::size_t>(index));
        // Flips the mark itself, so callers hand over the state from before the change.
        // tmrRunOnOpen_Timer calls it only for an unset entry, which turns it on.
        entry->setChecked(!entry->isChecked());
        if (!common::cIniFile::forDataFolder(services_.shared.DataFolder)
                 .setValue(kIniSection, "Auto" + std::to_string(index), entry->isChecked() ? "1" : "0"))
            services_.prompter.messageBox(kIniFailedText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
    });
}

void frmNotepadEx::mnuAutoAll_Click() {
    const auto ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
    for (int i = 0; i < 3; ++i) {
        mnuAuto_[static_cast<std::size_t>(i)]->setChecked(true);
        // Stops at the first failed write, so the user gets one message and not three. The entries
        // up to that point are already ticked for this session, the later ones are untouched.
        if (!ini.setValue(kIniSection, "Auto" + std::to_string(i), "1")) {
            services_.prompter.messageBox(kIniFailedText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
    }
}

void frmNotepadEx::mnuAutoNone_Click() {
    const auto ini = common::cIniFile::forDataFolder(services_.shared.DataFolder);
    for (int i = 0; i < 3; ++i) {
        mnuAuto_[static_cast<std::size_t>(i)]->setChecked(false);
        // Ends at the first failed write, as mnuAutoAll_Click does, with the entries so far
        // already unticked.
        if (!ini.setValue(kIniSection, "Auto" + std::to_string(i), "0")) {
            services_.prompter.messageBox(kIniFailedText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
    }
}

void frmNotepadEx::tmrRunOnOpen_Timer() {
    common::ErrorGuard guard(services_.prompter, "tmrRunOnOpen_Timer");
    guard.step(10, [&] {
        const std::string kind = services_.translators->detectKind(text());
        for (int i = 0; i < 3; ++i) {
            if (kind != kAutoEntries[i].kind) continue;
            // A long one-line claim file already shows one segment per line.
            if (i == 2 && command("mnuClaimFile")->isChecked()) continue;
            // A ticked entry runs its translation without asking.
            bool run = mnuAuto_[static_cast<std::size_t>(i)]->isChecked();
            if (!run) {
                // The question window; its tick turns the automatic run on.
                const std::string answer = frmMessageBox::ask(kAutoEntries[i].kind, this);
                // "Y 1" ends in '1', so the entry is ticked and stored, and begins with 'Y', so
                // the translation runs now. "Y 0" runs it this once. "N0", or the bare kind left
                // by a closed window, does neither.
                if (!answer.empty() && answer.back() == '1') mnuAuto_Click(i);
                run = !answer.empty() && answer.front() == 'Y';
            }
            if (run) {
                // These are the menu commands themselves, which swap between two views; they
                // translate here as long as their mark is not set.
                if (i == 0) mnu997_Click();
                if (i == 1) mnu277_Click();
                if (i == 2) mnuClaimFile_Click();
            }
        }
        // A translation may have replaced the text with lines of other lengths, so the way of
        // wrapping is decided anew.
        applyWrap();
    });
}

// ---- frmFindReplace ----

frmFindReplace::frmFindReplace(frmNotepadEx* notepad, dlg::Prompter& prompter, const QString& modeWord)
    : QDialog(nullptr), notepad_(notepad), prompter_(prompter),
      session_(notepad->editor()->textCursor().selectionStart()) {
    setObjectName(QStringLiteral("frmFindReplace"));
    // No parent owns the dialog, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Places a control by twips and widens it when its text needs more room in the current font.
    // Later controls are therefore placed from the real geometry of earlier ones and not from the
    // fixed numbers alone.
    const auto at = [](QWidget* w, int l, int t, int wd, int h) {
        w->setGeometry(ui::toPixels(QRect(l, t, wd, h)));
        if (w->sizeHint().width() > w->width()) w->resize(w->sizeHint().width(), w->height());
    };
    auto* lblFind = new QLabel(QStringLiteral("Find:"), this);
    at(lblFind, 120, 240, 1215, 255);
    lblReplaceWith_ = new QLabel(QStringLiteral("Replace with:"), this);
    at(lblReplaceWith_, 120, 600, 1215, 255);
    // Both text boxes start at the same left edge: 1200 twips, or 4 pixels behind the longer label
    // if that reaches further.
    const int boxLeft = std::max(ui::toPixels(1200), lblReplaceWith_->geometry().right() + 4);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    at(txtFind, 1200, 200, 2775, 285);
    txtReplaceWith = new QLineEdit(this);
    txtReplaceWith->setObjectName(QStringLiteral("txtReplaceWith"));
    at(txtReplaceWith, 1200, 600, 2775, 285);
    for (QLineEdit* box : {txtFind, txtReplaceWith}) box->move(boxLeft, box->y());
    ckMatchWholeWord = new QCheckBox(QStringLiteral("Match Whole Word Only"), this);
    at(ckMatchWholeWord, 240, 1080, 2175, 255);
    ckMatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    at(ckMatchCase, 240, 1440, 2175, 255);
    auto* frmDirection = new QGroupBox(QStringLiteral("Search Direction"), this);
    at(frmDirection, std::max(2520, ui::toTwips(QPoint(ckMatchWholeWord->geometry().right() + 6, 0)).x()), 960, 1575, 855);
    frmDirection->resize(std::max(frmDirection->width(),
                                  frmDirection->fontMetrics().horizontalAdvance(frmDirection->title()) + 24),
                         frmDirection->height());
    optUp = new QRadioButton(QStringLiteral("Up"), frmDirection);
    at(optUp, 120, 240, 975, 255);
    optDown = new QRadioButton(QStringLiteral("Down"), frmDirection);
    at(optDown, 120, 520, 1095, 255);
    optDown->setChecked(true);
    // The button column starts 8 pixels to the right of the text box or the direction group,
    // whichever extends further.
    const int buttonLeft = std::max({txtFind->geometry().right(), frmDirection->geometry().right()}) + 8;
    auto* cmdFind = new QPushButton(QStringLiteral("&Find Next"), this);
    auto* cmdReplace = new QPushButton(QStringLiteral("&Replace"), this);
    cmdReplaceAll_ = new QPushButton(QStringLiteral("Replace &All"), this);
    auto* cmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    int top = 120;
    for (QPushButton* b : {cmdFind, cmdReplace, cmdReplaceAll_, cmdCancel}) {
        at(b, 4320, top, 1215, 375);
        b->move(buttonLeft, b->y());
        // Keeps Enter from pressing whichever button has the focus; keyPressEvent gives that key
        // to the search.
        b->setAutoDefault(false);
        top += 480;
    }
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplaceAll_->setObjectName(QStringLiteral("cmdReplaceAll"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Taken before showReplace may hide controls, because childrenRect leaves hidden ones out. The
    // window thus has room for the replace fields when they appear later.
    setFixedSize(childrenRect().united(ui::toPixels(QRect(0, 0, 5640, 2040))).size() + QSize(8, 8));

    txtFind->setText(notepad->editor()->textCursor().selectedText());
    showReplace(modeWord == QStringLiteral("REPLACE"));
    connect(cmdFind, &QPushButton::clicked, this, &frmFindReplace::cmdFind_Click);
    connect(cmdReplace, &QPushButton::clicked, this, &frmFindReplace::cmdReplace_Click);
    connect(cmdReplaceAll_, &QPushButton::clicked, this, &frmFindReplace::cmdReplaceAll_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);
    QTimer::singleShot(10, this, [this] {
        if (!txtFind->text().isEmpty()) txtFind->selectAll();
    });
}

// The Replace button is not among the controls switched here: it stays visible in find mode, where
// its first click opens the replace fields.
void frmFindReplace::showReplace(bool shown) {
    setWindowTitle(shown ? QStringLiteral("Find and Replace") : QStringLiteral("Find"));
    txtReplaceWith->setVisible(shown);
    lblReplaceWith_->setVisible(shown);
    cmdReplaceAll_->setVisible(shown);
}

FindOptions frmFindReplace::options() const { return {ckMatchWholeWord->isChecked(), ckMatchCase->isChecked()}; }

namespace {
// A QString's own UTF-16 units, whose positions are the editor's.
std::u16string_view units(const QString& text) {
    // A view into the string without a copy, valid only while the QString lives unchanged. Callers
    // keep the text in a local variable for that reason.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
}  // namespace

void frmFindReplace::cmdFind_Click() {
    QPlainTextEdit* rtb = notepad_->editor();
    const QString what = txtFind->text();
    const QString text = notepad_->plainText();
    // The search starts from the beginning of the selection, and session_ carries what it needs
    // from one click to the next. The Windows-1252 copy of the search text is handed over beside
    // the UTF-16 one that is matched.
    const auto result = session_.findNext(units(text), units(what), ui::toCp1252(what),
                                          rtb->textCursor().selectionStart(), optUp->isChecked(), options());
    // A match is selected from its first to its last unit. Without a match a caret of zero or more
    // moves the cursor with nothing selected, and a negative one leaves it alone.
    if (result.found >= 0) {
        QTextCursor c(rtb->document());
        c.setPosition(static_cast<int>(result.found));
        c.setPosition(static_cast<int>(result.found + what.size()), QTextCursor::KeepAnchor);
        rtb->setTextCursor(c);
    } else if (result.caret >= 0) {
        QTextCursor c(rtb->document());
        c.setPosition(static_cast<int>(result.caret));
        rtb->setTextCursor(c);
    }
    if (!result.message.empty()) prompter_.messageBox(result.message, "", dlg::Buttons::OKOnly, dlg::Icon::None);
}

void frmFindReplace::cmdReplace_Click() {
    // In find mode the first click only brings up the replace fields and changes no text.
    if (txtReplaceWith->isHidden()) {
        showReplace(true);
        return;
    }
    // Inserting at a cursor replaces its selection, which after a search is the match. The
    // following search then selects the next one, so repeated clicks step through the text.
    notepad_->editor()->textCursor().insertText(txtReplaceWith->text());
    cmdFind_Click();
}

void frmFindReplace::cmdReplaceAll_Click() {
    // The Windows-1252 forms serve the check and the message. The replacement itself works on
    // UTF-16, so characters outside that set survive it.
    const std::string what = ui::toCp1252(txtFind->text());
    if (what.empty()) {
        prompter_.messageBox("You failed to enter something to search for", "", dlg::Buttons::OKOnly,
                             dlg::Icon::None);
        return;
    }
    const std::string with = ui::toCp1252(txtReplaceWith->text());
    const QString text = notepad_->plainText();
    const auto result = replaceAll(units(text), units(txtFind->text()), units(txtReplaceWith->text()), options());
    // With no match the document is not touched, so neither the star nor an empty Undo step
    // appears.
    if (result.count > 0) {
        // One edit for the whole text, so Undo takes it back at once.
        QTextCursor c(notepad_->editor()->document());
        c.select(QTextCursor::Document);
        c.insertText(QString::fromUtf16(result.text.data(), static_cast<qsizetype>(result.text.size())));
    }
    prompter_.messageBox(replaceAllMessage(what, with, result.count), "", dlg::Buttons::OKOnly, dlg::Icon::None);
    // Closing also deletes the dialog, so nothing may follow that uses it.
    close();
}

void frmFindReplace::keyPressEvent(QKeyEvent* event) {
    // Both Enter keys search, whichever field has the focus. They are handled here and not passed
    // on to QDialog, which uses them for its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdFind_Click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace qm::notepad
