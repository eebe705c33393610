/*
 * Builds a dialog that offers one row per matrix format, a button beside a framed description, and
 * hands back the table name that goes with the button pressed. The rows come from a small local
 * table, so the widgets are created in one loop and the click handlers are attached after it.
 * Every button, Cancel included, ends in choose(), which stores the name and closes the dialog;
 * the caller then reads chosen().
 */
#include "carriers/ui/frmSelectMatrix.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {

frmSelectMatrix::frmSelectMatrix(const MatrixFiles& files, const std::string& carrierAbbr,
                                 const std::string& carrierName, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmSelectMatrix");
    setWindowTitle("Please Select a Matrix to Edit...");
    auto* grid = new QGridLayout(this);
    lblSelectMatrix = new QLabel(this);
    lblSelectMatrix->setObjectName("lblSelectMatrix");
    lblSelectMatrix->setWordWrap(true);
    lblSelectMatrix->setText("The carrier you selected, '" + qm::ui::fromCp1252(carrierName) +
                             "', supports more than one claim format. Please select the format which you would like "
                             "to edit the Matrix for.");
    grid->addWidget(lblSelectMatrix, 0, 0, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 1, 0, 1, 2);

    // `button` points at the member pointer itself, so the loop can store each new widget in
    // cmdNSF, cmdANSI or cmdUB92.
    struct Option {
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* label;
        const char* labelText;
        const char* rect;
        bool present;
    };
    const Option options[] = {
        {&cmdNSF, "cmdNSF", "&NSF", "lblNSF", "Choose this option to open the older NSF Matrix file", "rectNSF",
         files.nsf},
        {&cmdANSI, "cmdANSI", "ANSI &Professional", "lblANSI",
         "Choose this option to open the professional ANSI matrix file. The Professional format is for offices that "
         "would normally bill paper claims on a HCFA form.",
         "rectANSI", files.professional},
        {&cmdUB92, "cmdUB92", "ANSI &UB92", "lblUB92",
         "Choose this opton to open the UB92 ANSI matrix. This UB92 format is used for offices that would normally "
         "bill paper claims on a UB92 form.",
         "rectUB92", files.institutional},
    };
    int row = 2;
    for (const Option& o : options) {
        auto* button = new QPushButton(o.caption, this);
        button->setObjectName(o.name);
        button->setAutoDefault(false);
        // A format whose file is absent keeps its row and description, but its button cannot be
        // clicked.
        button->setEnabled(o.present);
        *o.button = button;
        auto* frame = new QFrame(this);
        frame->setObjectName(o.rect);
        frame->setFrameShape(QFrame::Box);
        // The selector names this one frame because QLabel is itself a QFrame; a plain "QFrame"
        // rule would also draw the border round the label inside.
        frame->setStyleSheet("QFrame#" + QString(o.rect) + " { border: 1px solid lightgray; }");
        auto* inner = new QHBoxLayout(frame);
        auto* label = new QLabel(o.labelText, frame);
        label->setObjectName(o.label);
        label->setWordWrap(true);
        label->setMinimumWidth(300);
        inner->addWidget(label);
        grid->addWidget(button, row, 0, Qt::AlignTop);
        grid->addWidget(frame, row, 1);
        ++row;
    }
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    grid->addWidget(cmdCancel, row, 1, Qt::AlignRight);

    // These connections must follow the loop, since the button members are null until it has run.
    // The NSF table name is fixed, while the other two start with the abbreviation: "AB" gives
    // "ABMATRIX" and "ABUBMTRX". The abbreviation is captured by value, so a click does not depend
    // on the constructor's reference argument.
    connect(cmdNSF, &QPushButton::clicked, this, [this] { choose("MATRIX"); });
    connect(cmdANSI, &QPushButton::clicked, this, [this, carrierAbbr] { choose(carrierAbbr + "MATRIX"); });
    connect(cmdUB92, &QPushButton::clicked, this, [this, carrierAbbr] { choose(carrierAbbr + "UBMTRX"); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { choose(""); });
}

// Cancel comes through here too and also accepts, so the dialog's result code does not tell a
// choice from a cancel; only an empty tag_ does.
void frmSelectMatrix::choose(std::string tag) {
    tag_ = std::move(tag);
    accept();
}

}  // namespace qm::carriers::ui
