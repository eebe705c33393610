/*
 * Shows a window that drives one FTP client: button clicks start operations, and the client's
 * callbacks report the outcome. After a connect the callback asks for a listing, whose own
 * callback adds the rows; a double-click on a folder goes through change directory, get current
 * directory and listing. Rows carry a key, an icon number and a size that the click handlers read
 * back. Name and size of a transfer are stored before the client is called, because its callbacks
 * read them. Filling the list appends, so it must be cleared before a new listing arrives.
 */
#include "ftp/ui/frmFTP.h"

#include "ftp/ftp_settings.h"
#include "ftp/transfer_window_texts.h"
#include "platform/net/raised_error.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace qm::ftp::ui {

namespace {

// Client size in twips; the width is also multiplied by scale_ when the window is sized.
constexpr int kClientWidth = 6360;
constexpr int kClientHeight = 6990;
// Item data kept in column 0 of a remote row: its lookup key, its ListIcon number and its size in
// bytes. The parent row has no size.
constexpr int kRoleKey = Qt::UserRole;
constexpr int kRoleIcon = Qt::UserRole + 1;
constexpr int kRoleSize = Qt::UserRole + 2;

// Text from the client is held as cp1252 bytes and has to be converted before Qt shows it.
QString q(const std::string& s) { return qm::ui::fromCp1252(s); }

// A number typed into a box, read as the old runtime's conversion read it:
// a number that is not whole text is error 13, one too large for its type 6.
long readWhole(const QString& text, long min, long max) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    if (!ok) throw net::RaisedError(13, "Type mismatch", "frmFTP");
    // The range is tested after rounding: with a maximum of 32767, "32767.4" passes as 32767 and
    // "32768" raises error 6.
    long long r = std::llround(v);
    if (r < min || r > max) throw net::RaisedError(6, "Overflow", "frmFTP");
    return static_cast<long>(r);
}

// A directory counts as no file. On false `length` keeps the caller's value.
bool LocalFileExists(const std::string& path, std::int64_t& length) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    length = st.st_size;
    return true;
}

}  // namespace

// `settings` may be null; cmdConnect_Click then skips the anonymous password. The client is made
// in the initializer list because buildControls already calls it: filling the mode box sends it
// the transfer mode.
frmFTP::frmFTP(ev::Driver& driver, dlg::Prompter& prompter, dlg::FileChooser& files, QWidget* parent,
               reg::Store* settings)
    : QWidget(parent, Qt::Window), prompter_(prompter), files_(files), settings_(settings),
      m_objFtpClient(std::make_unique<CFtpClient>(driver)) {
    setObjectName("frmFTP");
    setWindowTitle("Ftp");
    hookClient();
    buildControls();
}

// Resetting in the body matters: the child widgets are deleted later, by the QWidget destructor,
// so the controls a callback touches still exist while the client goes.
frmFTP::~frmFTP() {
    // The client goes without a QUIT; its events must not reach a half-gone window.
    m_objFtpClient.reset();
}

// Takes twips of the drawn form and sets pixels. scale_ must have its final value before the first
// call, since controls placed earlier are not moved again.
void frmFTP::place(QWidget* w, int left, int top, int width, int height) {
    // Captions need more width only: heights keep the twips conversion.
    w->setGeometry(static_cast<int>(qm::ui::toPixels(left) * scale_), qm::ui::toPixels(top),
                   static_cast<int>(qm::ui::toPixels(width) * scale_), qm::ui::toPixels(height));
}

void frmFTP::buildControls() {
    // The twips conversion already grows the form with the font; where a
    // caption still needs more room, everything widens alike so it shows whole.
    // Heights need nothing more: a line of the font fits the drawn height.
    scale_ = 1.0;
    // A caption without its "&", and the twips width its control gets further down; the two widths
    // must be kept equal by hand.
    struct Caption {
        const char* text;
        int widthTwips;
        int padding;  // pixels around the text: button frame, check box indicator
    };
    const Caption captions[] = {
        {"FTP remote host:", 1245, 2}, {"Port number:", 945, 2},   {"Transfer mode:", 1110, 2},
        {"User name:", 825, 2},         {"Password:", 750, 2},      {"Time out:", 675, 2},
        {"Passive mode", 1335, 28},     {"Connect", 1455, 14},      {"Quit Session", 1455, 14},
        {"Close connection", 1455, 14}, {"Cancel operation", 1455, 14}, {"Download...", 1455, 14},
        {"Upload...", 1455, 14},
    };
    // The neediest caption wins: 100 pixels of text plus 2 of padding in an 85 pixel box ask for
    // 102 / 85 = 1.2. As scale_ starts at 1.0, the form is never narrowed.
    for (const Caption& c : captions)
        scale_ = std::max(scale_, (fontMetrics().horizontalAdvance(c.text) + c.padding) /
                                      static_cast<double>(qm::ui::toPixels(c.widthTwips)));
    {
        // The remote list shows its three headers, a short name, a size and
        // a date with its time side by side.
        QTreeWidget probe;
        // This list is never shown. It exists to measure headers and frame in the current style
        // and font, since the real list can be placed only once scale_ is known.
        probe.setHeaderLabels({"File Name", "File Size (bytes)", "Last Modified"});
        const int margins = 2 * probe.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
        // Two header widths, the wider of the date header and a long date, then the frame, the
        // vertical scroll bar and 4 spare pixels. The sum is set against 3135, the twips width of
        // ListView1.
        int need = probe.header()->sectionSizeHint(0) + probe.header()->sectionSizeHint(1) +
                   std::max(probe.header()->sectionSizeHint(2),
                            probe.fontMetrics().horizontalAdvance("12/31/2026 12:59:59 PM") + margins) +
                   2 * probe.frameWidth() + probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
        scale_ = std::max(scale_, need / static_cast<double>(qm::ui::toPixels(3135)));
    }
    // The three helpers make children of this window, so Qt deletes them with it.
    auto label = [this](int index, const char* text, int l, int t, int w, int h) {
        auto* lb = new QLabel(text, this);
        lb->setObjectName(QString("Label1_%1").arg(index));
        lb->setTextFormat(Qt::PlainText);
        place(lb, l, t, w, h);
        return lb;
    };
    auto edit = [this](const char* name, int l, int t, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        place(e, l, t, w, h);
        return e;
    };
    auto button = [this](const char* name, const char* text, int l, int t, int w, int h) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        place(b, l, t, w, h);
        return b;
    };
    QLabel* l0 = label(0, "&FTP remote host:", 120, 120, 1245, 195);
    txtFtpHost = edit("txtFtpHost", 120, 360, 3495, 285);
    QLabel* l1 = label(1, "&Port number:", 3720, 120, 945, 195);
    txtPortNumber = edit("txtPortNumber", 3720, 360, 1215, 285);
    QLabel* l5 = label(5, "Transfer m&ode:", 5040, 120, 1110, 195);
    cboTransMode = new QComboBox(this);
    cboTransMode->setObjectName("cboTransMode");
    place(cboTransMode, 5040, 360, 1215, 315);
    QLabel* l2 = label(2, "&User name:", 120, 720, 825, 195);
    txtUserName = edit("txtUserName", 120, 960, 1695, 285);
    QLabel* l3 = label(3, "Pass&word:", 1920, 720, 750, 195);
    txtPassword = edit("txtPassword", 1920, 960, 1695, 285);
    // The password is masked: it is never shown on screen.
    txtPassword->setEchoMode(QLineEdit::Password);
    QLabel* l4 = label(4, "&Time out:", 3720, 720, 675, 195);
    txtTimeOut = edit("txtTimeOut", 3720, 960, 1215, 285);
    chkPassMode = new QCheckBox("Passive mod&e", this);
    chkPassMode->setObjectName("chkPassMode");
    place(chkPassMode, 5040, 960, 1335, 255);
    // A buddy makes the label's "&" letter move the focus to its box. Both widgets must exist, so
    // this comes after the boxes are made.
    l0->setBuddy(txtFtpHost);
    l1->setBuddy(txtPortNumber);
    l5->setBuddy(cboTransMode);
    l2->setBuddy(txtUserName);
    l3->setBuddy(txtPassword);
    l4->setBuddy(txtTimeOut);

    cmdConnect = button("cmdConnect", "&Connect", 120, 1440, 1455, 375);
    cmdQuitSession = button("cmdQuitSession", "&Quit Session", 1680, 1440, 1455, 375);
    cmdCloseConnection = button("cmdCloseConnection", "Clo&se connection", 3240, 1440, 1455, 375);
    cmdCancel = button("cmdCancel", "Ca&ncel operation", 4800, 1440, 1455, 375);

    lsvLocalFiles = new QTreeWidget(this);
    lsvLocalFiles->setObjectName("lsvLocalFiles");
    lsvLocalFiles->setRootIsDecorated(false);
    lsvLocalFiles->setHeaderHidden(true);
    place(lsvLocalFiles, 120, 1920, 2895, 2295);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({"File Name", "File Size (bytes)", "Last Modified"});
    place(ListView1, 3120, 1920, 3135, 2295);
    // Sets the widths for the headers while the list is still empty; fillList does it again for
    // the rows.
    fitColumns();

    cmdDownload = button("cmdDownload", "&Download...", 120, 4320, 1455, 375);
    cmdUpload = button("cmdUpload", "Uploa&d...", 3120, 4320, 1455, 375);
    lblTransferInfo = new QLabel(this);
    lblTransferInfo->setObjectName("lblTransferInfo");
    // Plain text because file names from the server appear here: with Qt's default a name that
    // looks like markup would be rendered as such.
    lblTransferInfo->setTextFormat(Qt::PlainText);
    place(lblTransferInfo, 135, 4760, 6120, 195);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // Percent, as OnDataTransferProgress computes it.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    place(ProgressBar1, 120, 5000, 6135, 255);
    RichTextBox1 = new QTextEdit(this);
    RichTextBox1->setObjectName("RichTextBox1");
    RichTextBox1->setReadOnly(true);
    place(RichTextBox1, 120, 5280, 6135, 1335);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    place(StatusBar1, 0, 6615, 6360, 375);
    panel1_ = new QLabel(StatusBar1);
    panel1_->setObjectName("StatusBar1_Panel1");
    panel2_ = new QLabel(StatusBar1);
    panel2_->setObjectName("StatusBar1_Panel2");
    StatusBar1->addWidget(panel1_, 1);
    StatusBar1->addWidget(panel2_, 1);
    resize(static_cast<int>(qm::ui::toPixels(kClientWidth) * scale_), qm::ui::toPixels(kClientHeight));

    // Each call puts its second widget right behind its first, so the calls form one chain. The
    // local list comes last, although it stands beside the remote one.
    setTabOrder(txtFtpHost, txtPortNumber);
    setTabOrder(txtPortNumber, cboTransMode);
    setTabOrder(cboTransMode, txtUserName);
    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, txtTimeOut);
    setTabOrder(txtTimeOut, chkPassMode);
    setTabOrder(chkPassMode, cmdConnect);
    setTabOrder(cmdConnect, cmdQuitSession);
    setTabOrder(cmdQuitSession, cmdCloseConnection);
    setTabOrder(cmdCloseConnection, cmdCancel);
    setTabOrder(cmdCancel, ListView1);
    setTabOrder(ListView1, cmdDownload);
    setTabOrder(cmdDownload, cmdUpload);
    setTabOrder(cmdUpload, RichTextBox1);
    setTabOrder(RichTextBox1, lsvLocalFiles);

    // Connected before the items are added, so the client learns the mode: the first item selects
    // index 0, and setCurrentIndex(1) then sends 1 for Image. The item order must match the
    // client's mode numbers.
    connect(cboTransMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_objFtpClient->TransferMode(index); });
    cboTransMode->addItems({"ASCII", "Image"});
    cboTransMode->setCurrentIndex(1);
    connect(chkPassMode, &QCheckBox::toggled, this, [this](bool on) { m_objFtpClient->PassiveMode(on); });
    connect(cmdConnect, &QPushButton::clicked, this, &frmFTP::cmdConnect_Click);
    connect(cmdQuitSession, &QPushButton::clicked, this, &frmFTP::cmdQuitSession_Click);
    connect(cmdCloseConnection, &QPushButton::clicked, this, &frmFTP::cmdCloseConnection_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFTP::cmdCancel_Click);
    connect(cmdDownload, &QPushButton::clicked, this, &frmFTP::cmdDownload_Click);
    connect(cmdUpload, &QPushButton::clicked, this, &frmFTP::cmdUpload_Click);
    // The clicked item is not passed on: the handler works from the selected row, as the download
    // button does.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1_DblClick(); });
}

// The lambdas hold `this` and touch controls that buildControls makes later, so no callback may
// run before those controls exist.
void frmFTP::hookClient() {
    CFtpClient& c = *m_objFtpClient;
    c.OnStateChange = [this](int state) { panel1_->setText(q(StateText(state, m_objFtpClient->FtpServer()))); };
    c.OnConnect = [this](int status) {
        // Remembered as the starting point: fillList leaves out the parent row while the current
        // directory equals it.
        startDirectory_ = m_objFtpClient->CurrentDirectory();
        ShowEventStatus("OnConnect", status);
        if (status == arStatusOk) {
            ListView1->clear();
            askForListing("OnConnect");
        }
    };
    c.OnSetCurrentDirectory = [this](int status) {
        ShowEventStatus("OnSetCurrentDirectory", status);
        if (status != arStatusOk) return;
        // A change of folder brings no rows by itself: the path is asked for first, and
        // OnGetCurrentDirectory then requests the listing.
        try {
            m_objFtpClient->GetCurrentDirectory();
        } catch (const net::RaisedError& e) {
            panel2_->setText(q("Error = " + std::to_string(e.number())));
            appendLog(e.description(), mtErrorReply);
        }
    };
    c.OnGetCurrentDirectory = [this](int status) {
        ShowEventStatus("OnGetCurrentDirectory", status);
        askForListing("OnGetCurrentDirectory");
    };
    // The one place where rows are added; the paths that lead to a listing have emptied the list
    // before.
    c.OnEnumFiles = [this](int status) {
        lblTransferInfo->clear();
        if (status == arStatusOk) fillList();
    };
    c.OnDataTransferProgress = [this](long long bytes) {
        int state = m_objFtpClient->FtpSessionState();
        lblTransferInfo->setText(q(ProgressText(state, transferName_, bytes)));
        // During a listing transferSize_ still belongs to the last file, so the bar is left alone.
        // The test for more than 0 avoids a division by zero. For 4096 of 16384 bytes, 4096 /
        // 163.84 gives 25 percent; a result above 100 leaves the bar where it is.
        if (state != ssRetrievingDirectoryInfo && transferSize_ > 0) {
            double percent = static_cast<double>(bytes) / (static_cast<double>(transferSize_) / 100.0);
            if (percent >= 0 && percent <= 100) ProgressBar1->setValue(static_cast<int>(percent));
        }
    };
    c.OnDownloadFile = [this](int status) {
        ProgressBar1->setValue(0);
        ShowEventStatus("OnDownloadFile", status);
        lblTransferInfo->setText(status == arStatusOk ? q("The file " + transferName_ + " was downloaded successfully.") : QString());
    };
    c.OnUploadFile = [this](int status) {
        ProgressBar1->setValue(0);
        ShowEventStatus("OnUploadFile", status);
        lblTransferInfo->setText(status == arStatusOk ? q("The file " + transferName_ + " was uploaded successfully.") : QString());
        if (status == arStatusCancel) {
            // The server keeps what reached it under the file's own name.
            const std::string text = "The upload of " + transferName_ +
                                     " was cancelled. The server may hold a partial copy of the file under that "
                                     "name; upload it again before anyone uses it.";
            appendLog(text, mtErrorReply);
            prompter_.messageBox(text, "Upload cancelled", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        }
        // Done for any status, since a cancelled upload can also have changed what the server
        // holds.
        ListView1->clear();
        askForListing("OnUploadFile");
    };
    c.OnQuitSession = [this](int status) { ShowEventStatus("OnQuitSession", status); };
    c.SessionProtocolMessage = [this](const std::string& message, int type) { appendLog(message, type); };
}

// Starts a listing; its rows come with OnEnumFiles. It is called from inside client callbacks, so
// the exception is caught here instead of passing back through the client.
void frmFTP::askForListing(const char*) {
    try {
        m_objFtpClient->EnumFiles();
    } catch (const net::RaisedError& e) {
        // A listing refused (the connection is gone) shows in the status bar and the log.
        panel2_->setText(q("Error = " + std::to_string(e.number())));
        appendLog(e.description(), mtErrorReply);
    }
}

void frmFTP::ShowEventStatus(const std::string& event, int status) { panel2_->setText(q(EventStatusText(event, status))); }

// Used by the connect, quit and close buttons. Errors raised while a folder is opened or listed go
// to the status bar and the log instead, without a box.
void frmFTP::showError(const net::RaisedError& e) {
    prompter_.messageBox("Error = " + std::to_string(e.number()) + "\r\n" + e.description(), "", dlg::Buttons::OKOnly,
                         dlg::Icon::Exclamation);
}

void frmFTP::appendLog(const std::string& text, int messageType) {
    QColor colour;
    switch (messageType) {
        case mtCommand: colour = QColor(0, 0, 64); break;
        case mtReply: colour = QColor(0, 64, 0); break;
        case mtErrorReply: colour = QColor(255, 0, 0); break;
        case mtOther: colour = palette().color(QPalette::WindowText); break;
        // An unknown type keeps the colour in use at the cursor.
        default: colour = RichTextBox1->textColor(); break;
    }
    // A copy of the cursor is moved to the end first, so new text goes last even if the user has
    // clicked or selected elsewhere. insertText takes plain text, so server messages are not read
    // as HTML.
    QTextCursor cursor = RichTextBox1->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(q(text) + "\n", format);
    // Puts the visible cursor at the end, which brings the new line into view and drops any
    // selection.
    RichTextBox1->setTextCursor(cursor);
}

// Appends the rows of the current directory, the parent row first, and expects an empty list.
void frmFTP::fillList() {
    if (m_objFtpClient->CurrentDirectory() != startDirectory_) {
        auto* up = new QTreeWidgetItem(ListView1, {"Go to parent directory"});
        up->setData(0, kRoleKey, "GoToParent");
        up->setData(0, kRoleIcon, iconParent);
        up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
    }
    const CFtpFiles* files = m_objFtpClient->CurrentDirectoryFiles();
    // With no listing or an empty one, a parent row added above stays, so the user can still go
    // back.
    if (!files || files->Count() == 0) return;
    for (const CFtpFile& f : *files) {
        int icon = f.IsDirectory ? iconFolder : GetFileIcon(f.FileName);
        // Two entries of one name both get a row.
        auto* row = new QTreeWidgetItem(ListView1, {q(f.FileName), q(SizeText(f.FileSize)), q(ListDateText(f.LastWriteTime))});
        // The "F" keeps file keys apart from the parent row's key: a file named GoToParent gets
        // FGoToParent.
        row->setData(0, kRoleKey, q("F" + f.FileName));
        row->setData(0, kRoleIcon, icon);
        // The exact number is kept because the size column holds grouped text; the transfer
        // handlers compare and compute with it.
        row->setData(0, kRoleSize, static_cast<qlonglong>(f.FileSize));
        row->setIcon(0, style()->standardIcon(icon == iconFolder     ? QStyle::SP_DirIcon
                                              : icon == iconTextFile ? QStyle::SP_FileDialogContentsView
                                                                     : QStyle::SP_FileIcon));
    }
    fitColumns();
}

// Columns as the form sets them (the name half the list less 200 twips, size
// and date half of that each), widened where a header or a cell needs more
// so every text shows whole; the list scrolls sideways.
void frmFTP::fitColumns() {
    // In twips 3135 / 2 - 200 is 1567 - 200 = 1367, by integer division; this is then turned into
    // pixels and scaled.
    const int col1 = static_cast<int>(qm::ui::toPixels(3135 / 2 - 200) * scale_);
    const int design[] = {col1, col1 / 2, col1 / 2};
    for (int c = 0; c < 3; ++c) {
        // Sets the width the contents need, which columnWidth reads back in the next statement, so
        // the order matters.
        ListView1->resizeColumnToContents(c);
        int width = std::max({design[c], ListView1->header()->sectionSizeHint(c), ListView1->columnWidth(c)});
        ListView1->setColumnWidth(c, width);
    }
    // A long name leaves no room for the other columns beside it: they start
    // past the list's edge then, whole, and the list scrolls sideways to them.
    const int room = ListView1->width() - 2 * ListView1->frameWidth() -
                     (ListView1->verticalScrollBar()->isVisible() ? ListView1->verticalScrollBar()->width() : 0);
    const int total = ListView1->columnWidth(0) + ListView1->columnWidth(1) + ListView1->columnWidth(2);
    // Pushes a column that the edge would cut wholly past it. With 300 pixels of room and columns
    // of 200, 120 and 90, the name grows to 300. With 150, 100 and 90, the size grows to 150 and
    // the date starts at 300. A name that fills the room by itself is left as it is.
    if (total > room) {
        int left = ListView1->columnWidth(0);
        if (left < room && left + ListView1->columnWidth(1) > room) {
            ListView1->setColumnWidth(0, room);
        } else if (left + ListView1->columnWidth(1) < room) {
            ListView1->setColumnWidth(1, room - left);
        }
    }
}

// Falls back to the current item when nothing is selected. With neither the result is null, so
// callers must test it.
QTreeWidgetItem* frmFTP::selectedRow() const {
    auto rows = ListView1->selectedItems();
    if (!rows.isEmpty()) return rows.first();
    return ListView1->currentItem();
}

// Searches from the top, case-sensitively, and takes the first match: with two entries of one name
// the upper row decides. Null when no row has the key.
QTreeWidgetItem* frmFTP::rowWithKey(const std::string& key) const {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->data(0, kRoleKey).toString() == q(key)) return ListView1->topLevelItem(i);
    return nullptr;
}

void frmFTP::cmdConnect_Click() {
    try {
        if (txtFtpHost->text().isEmpty()) {
            prompter_.messageBox("Please specify the FTP server to connect to.", "", dlg::Buttons::OKOnly,
                                 dlg::Icon::Exclamation);
            return;
        }
        // An empty box leaves the client's present value, and a password typed without a user name
        // is not passed on. readWhole can throw part way: values set before it stay in the client,
        // but Connect is not reached.
        CFtpClient& c = *m_objFtpClient;
        c.FtpServer(qm::ui::toCp1252(txtFtpHost->text()));
        if (!txtPortNumber->text().isEmpty()) c.RemotePort(readWhole(txtPortNumber->text(), LONG_MIN, LONG_MAX));
        if (!txtUserName->text().isEmpty()) {
            c.UserName(qm::ui::toCp1252(txtUserName->text()));
            c.Password(qm::ui::toCp1252(txtPassword->text()));
        }
        // The limits are those of a signed 16-bit integer.
        if (!txtTimeOut->text().isEmpty()) c.TimeOut(readWhole(txtTimeOut->text(), -32768, 32767));
        // Read anew at each connect, if the window was given a settings store.
        if (settings_) c.AnonymousPassword(AnonymousPasswordSetting(*settings_));
        c.Connect();
    } catch (const net::RaisedError& e) {
        showError(e);
    }
}

void frmFTP::cmdQuitSession_Click() {
    try {
        // Nothing happens while an operation runs; cancelling or closing is the way out then.
        if (!m_objFtpClient->Busy()) m_objFtpClient->QuitSession();
    } catch (const net::RaisedError& e) {
        showError(e);
    }
}

void frmFTP::cmdCloseConnection_Click() {
    try {
        // There is no Busy test here, unlike in cmdQuitSession_Click, so the connection can be
        // closed while a command is still running.
        m_objFtpClient->CloseControlConnection();
    } catch (const net::RaisedError& e) {
        showError(e);
    }
}

void frmFTP::cmdCancel_Click() {
    try {
        if (!m_objFtpClient->Busy()) return;
        // Read before the cancel, because CancelAsyncMethod can itself close the connection. Just
        // the change from open to closed brings the message below.
        const bool wasOpen = m_objFtpClient->FtpSessionState() != ssControlConnectionClosed;
        m_objFtpClient->CancelAsyncMethod();
        if (wasOpen && m_objFtpClient->FtpSessionState() == ssControlConnectionClosed) {
            // The server never answered the cancelled command: the client closed the session.
            const std::string text = "The server did not answer, so the connection to it was closed. "
                                     "Connect again to go on.";
            appendLog(text, mtErrorReply);
            panel2_->setText(q(text));
        }
    } catch (const net::RaisedError&) {
    }
}

void frmFTP::ListView1_DblClick() {
    QTreeWidgetItem* row = selectedRow();
    if (!row) return;
    int icon = row->data(0, kRoleIcon).toInt();
    // Icon 1 is the parent row and 2 a folder; 3 and 4 are files, on which a double-click does
    // nothing.
    if (icon > iconFolder || m_objFtpClient->Busy()) return;
    // A folder goes by its bare name, relative to the current directory; the parent goes by a
    // computed path, "/a" for "/a/b".
    std::string path = icon == iconParent ? ParentPath(m_objFtpClient->CurrentDirectory()) : qm::ui::toCp1252(row->text(0));
    try {
        m_objFtpClient->SetCurrentDirectory(path);
    } catch (const net::RaisedError& e) {
        panel2_->setText(q("Error = " + std::to_string(e.number())));
        appendLog(e.description(), mtErrorReply);
    }
    // Removes the old directory's rows after the request. This counts on the new listing arriving
    // later: rows added during SetCurrentDirectory would be lost here.
    ListView1->clear();
}

void frmFTP::cmdDownload_Click() {
    QTreeWidgetItem* row = selectedRow();
    // The parent row and folders have icon numbers below iconTextFile (3) and cannot be
    // downloaded.
    if (!row || row->data(0, kRoleIcon).toInt() < iconTextFile || m_objFtpClient->Busy()) return;
    std::string name = qm::ui::toCp1252(row->text(0));
    auto chosen = files_.saveFile({"Download file and save as...", "All Files (*.*)|*.*", "", name});
    // Leaving here keeps the stored name and size of the previous transfer untouched.
    if (!chosen || chosen->empty()) return;
    transferName_ = name;
    transferSize_ = row->data(0, kRoleSize).toLongLong();
    bool overWrite = false;
    std::int64_t localSize = 0;
    if (LocalFileExists(*chosen, localSize)) {
        // A shorter local file may be the start of the remote one. With 400 of 1000 bytes here,
        // Yes keeps overWrite false so the rest is appended, No replaces the file, and Cancel
        // leaves it alone.
        if (localSize < transferSize_) {
            auto reply = prompter_.messageBox(DownloadPromptText(*chosen, transferSize_, localSize, true),
                                              "File already exists", dlg::Buttons::YesNoCancel, dlg::Icon::Question);
            if (reply == dlg::UserReply::Cancel) return;
            overWrite = reply == dlg::UserReply::No;
        } else {
            auto reply = prompter_.messageBox(DownloadPromptText(*chosen, transferSize_, localSize, false),
                                              "File already exists", dlg::Buttons::YesNo, dlg::Icon::Question);
            // This question asks whether to cancel, so Yes is the answer that stops and No
            // overwrites.
            if (reply == dlg::UserReply::Yes) return;
            overWrite = true;
        }
    }
    try {
        m_objFtpClient->DownloadFile(transferName_, *chosen, overWrite);
    } catch (const net::RaisedError&) {
        // A refused call leaves no trace here; the session log shows the server's side.
    }
}

void frmFTP::cmdUpload_Click() {
    // Needs an open connection and an idle client; both are tested before the dialog opens.
    if (m_objFtpClient->FtpSessionState() == ssControlConnectionClosed || m_objFtpClient->Busy()) return;
    auto chosen = files_.saveFile({"Select file to upload", "All Files (*.*)|*.*", "", ""});
    if (!chosen || chosen->empty()) return;
    std::size_t slash = chosen->find_last_of('/');
    // The remote name is the part after the last slash: "/home/a.txt" is uploaded as "a.txt".
    transferName_ = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
    std::int64_t localSize = 0;
    LocalFileExists(*chosen, localSize);
    transferSize_ = localSize;
    // Offset in the local file where sending begins; 0 sends it whole.
    long long start = 0;
    // The check for an existing file uses the rows of the last listing; the server is not asked
    // again.
    if (QTreeWidgetItem* row = rowWithKey("F" + transferName_)) {
        std::int64_t remoteSize = row->data(0, kRoleSize).toLongLong();
        // With 400 of 1000 bytes on the server, Yes starts at 400 and sends the last 600; No keeps
        // `start` at 0 and sends the file anew.
        if (remoteSize < transferSize_) {
            auto reply = prompter_.messageBox(UploadPromptText(transferName_, remoteSize, transferSize_, true),
                                              "File already exists", dlg::Buttons::YesNoCancel, dlg::Icon::Question);
            if (reply == dlg::UserReply::Cancel) return;
            if (reply == dlg::UserReply::Yes) start = remoteSize;
        } else {
            auto reply = prompter_.messageBox(UploadPromptText(transferName_, remoteSize, transferSize_, false),
                                              "File already exists", dlg::Buttons::YesNo, dlg::Icon::Question);
            // Here Yes means replace, the reverse of the download question, so No is the answer
            // that stops.
            if (reply == dlg::UserReply::No) return;
        }
    }
    try {
        m_objFtpClient->UploadFile(*chosen, transferName_, start);
    } catch (const net::RaisedError&) {
    }
}

}  // namespace qm::ftp::ui
