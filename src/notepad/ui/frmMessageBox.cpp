/*
 * Shows the modal yes/no question about an opened file and turns the button pressed into a short
 * answer string. ask() gives the order: build the box, set the kind, run it modally, read the
 * answer. One string, passVar_, carries the kind in and the answer out, so reading it before
 * exec() returns gives the kind, not an answer.
 */
#include "notepad/ui/frmMessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/twips.h"

namespace qm::notepad {

namespace {

struct Question {
    const char* kind;
    const char* caption;
    const char* question;
    const char* tick;
};

// Looked up by setPassVar with an exact, case-sensitive match on the kind.
const Question kQuestions[] = {
    {"997", "Do you wish to translate this report?",
     "This report appears to be a 997 report. Would you like the Quillmark to translate this report into a more "
     "user readable format?",
     "Do not ask again. Always translate 997 reports."},
    {"277", "Do you wish to translate this report?",
     "This report appears to be a 277 report. Would you like the Quillmark to translate this report into a more "
     "user readable format?",
     "Do not ask again. Always translate 277 reports."},
    {"Claim", "Do you wish to translate this file?",
     "This report appears to be a claim file. Would you like the Quillmark to add carriage return\\line feed "
     "characters to each segment in this file to make it easier to read?",
     "Do not ask again. Always make claim files easier to read."},
    {"UB92", "Do you wish to translate this file?",
     "This report appears to be a UB92 claim file. Would you like the Quillmark to add carriage return\\line feed "
     "characters to each segment in this file to make it easier to read?",
     "Do not ask again. Always make UB92 claim files easier to read."},
};

}  // namespace

frmMessageBox::frmMessageBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessageBox"));
    setModal(true);
    lblQuestion_ = new QLabel(this);
    lblQuestion_->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion_->setWordWrap(true);
    lblQuestion_->setMinimumWidth(ui::toPixels(4575));
    auto* cmdYes = new QPushButton(QStringLiteral("&Yes"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdYes->setDefault(true);
    auto* cmdNo = new QPushButton(QStringLiteral("&No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    ckDoNotAsk_ = new QCheckBox(this);
    ckDoNotAsk_->setObjectName(QStringLiteral("ckDoNotAsk"));
    ckDoNotAsk_->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdYes);
    buttons->addSpacing(ui::toPixels(900));
    buttons->addWidget(cmdNo);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblQuestion_);
    layout->addLayout(buttons);
    layout->addWidget(ckDoNotAsk_);

    // Yes: "Y" and the tick as a signed number (" 0" or " 1"). No: "N0".
    connect(cmdYes, &QPushButton::clicked, this, [this] {
        passVar_ = ckDoNotAsk_->isChecked() ? "Y 1" : "Y 0";
        accept();
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        passVar_ = "N0";
        reject();
    });
    // Fills the window with the UB92 texts first, so a kind missing from the table still shows a
    // complete question. The string is then emptied, or "UB92" would stand as the kind before a
    // caller has set one.
    setPassVar("UB92");
    passVar_.clear();
}

void frmMessageBox::setPassVar(const std::string& kind) {
    // Stored before the lookup, because this value is also the answer when the window is closed
    // without a button. A kind such as "997" neither begins with 'Y' nor ends in '1', so the
    // notepad takes it as No without a tick.
    passVar_ = kind;
    for (const Question& q : kQuestions) {
        if (kind != q.kind) continue;
        setWindowTitle(QString::fromLatin1(q.caption));
        lblQuestion_->setText(QString::fromLatin1(q.question));
        ckDoNotAsk_->setText(QString::fromLatin1(q.tick));
        ckDoNotAsk_->setVisible(true);
    }
}

std::string frmMessageBox::ask(const std::string& kind, QWidget* parent) {
    frmMessageBox box(parent);
    box.setPassVar(kind);
    box.exec();
    return box.passVar();
}

}  // namespace qm::notepad
