/*
 * Lets the user type or browse for a claim file, writes an unwrapped copy of it and passes the
 * copy's path on for display. The path field is what the buttons share: Browse fills it, Show
 * reads it, and the user may edit it in between. Its text is converted between Qt strings and the
 * program's cp1252 strings on the way in and out.
 */
#include "responses/ui/frmReadClaimFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/error_guard.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "platform/ui/pick_child_window.h"

namespace qm::responses {

// The chooser, the hand-overs and the prompter are kept by reference, so they must outlive the
// dialog. Positions are in twips and converted to pixels.
frmReadClaimFile::frmReadClaimFile(dlg::FileChooser& chooser, ReportHandOvers& handOvers, dlg::Prompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), chooser_(chooser), handOvers_(handOvers), prompter_(prompter) {
    setObjectName(QStringLiteral("frmReadClaimFile"));
    setWindowTitle(QStringLiteral("Read Claims File"));
    resize(ui::toPixels(QSize(5400, 1800)));
    lblExplain_ = new QLabel(QStringLiteral("Use this feature to unwrap claim files and display them in notepad."), this);
    lblExplain_->setObjectName(QStringLiteral("lblExplain"));
    lblExplain_->setWordWrap(true);
    lblExplain_->setGeometry(ui::toPixels(QRect(120, 120, 5160, 480)));
    txtClaimFile_ = new QLineEdit(this);
    txtClaimFile_->setObjectName(QStringLiteral("txtClaimFile"));
    txtClaimFile_->setGeometry(ui::toPixels(QRect(120, 720, 3780, 315)));
    cmdBrowse_ = new QPushButton(QStringLiteral("&Browse..."), this);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse_->setGeometry(ui::toPixels(QRect(4020, 720, 1260, 315)));
    cmdShow_ = new QPushButton(QStringLiteral("&Show Unwrapped File"), this);
    cmdShow_->setObjectName(QStringLiteral("cmdShow"));
    cmdShow_->setGeometry(ui::toPixels(QRect(120, 1200, 2400, 375)));
    cmdDone_ = new QPushButton(QStringLiteral("&Done"), this);
    cmdDone_->setObjectName(QStringLiteral("cmdDone"));
    cmdDone_->setGeometry(ui::toPixels(QRect(4020, 1200, 1260, 375)));
    connect(cmdBrowse_, &QPushButton::clicked, this, &frmReadClaimFile::cmdBrowse_Click);
    connect(cmdShow_, &QPushButton::clicked, this, &frmReadClaimFile::cmdShow_Click);
    connect(cmdDone_, &QPushButton::clicked, this, &frmReadClaimFile::cmdDone_Click);
}

void frmReadClaimFile::cmdBrowse_Click() {
    const std::optional<std::string> chosen = chooser_.openFile({});
    // A cancelled choice leaves the path that was in the field.
    if (chosen && !chosen->empty()) txtClaimFile_->setText(ui::fromCp1252(*chosen));
}

void frmReadClaimFile::cmdShow_Click() {
    const std::string path = ui::toCp1252(txtClaimFile_->text());
    if (path.empty()) return;
    common::ErrorGuard guard(prompter_, "cmdShow_Click");
    // The copy has to exist before its path is handed over; if writing it throws, openInNotepad is
    // not reached.
    guard.step(10, [&] { handOvers_.openInNotepad(writeUnwrappedCopy(path).string()); });
}

void frmReadClaimFile::cmdDone_Click() { accept(); }

}  // namespace qm::responses
