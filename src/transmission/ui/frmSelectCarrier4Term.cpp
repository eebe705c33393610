/*
 * Offers two carrier lists, of which one is live at a time, and turns the selected line into a
 * carrier abbreviation. The constructor fills both lists through pendingCarrierLines and
 * allCarrierLines, and each entry keeps its full line as item data behind a shortened text. OK and
 * a double click both end in cmdShowTerm_Click, which takes the abbreviation from the full line
 * and accepts the dialog. Cancel leaves chosen_ empty, so a caller should look at the dialog
 * result first.
 */
#include "transmission/ui/frmSelectCarrier4Term.h"

#include <QFontDatabase>
#include <algorithm>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/cp1252.h"
#include "transmission/terminal/choosers.h"

namespace qm::transmission::ui {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

frmSelectCarrier4Term::frmSelectCarrier4Term(const std::string& dataFolder, dlg::Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName("frmSelectCarrier4Term");
    setWindowTitle("Please Choose a Carrier to Connect to...");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox("Select a Carrier from one of the lists below:", this);
    auto* inner = new QVBoxLayout(frame);
    optPending = new QRadioButton("Carriers that I need to send claims to", frame);
    optPending->setObjectName("optPending");
    optAll = new QRadioButton("All Carriers available", frame);
    optAll->setObjectName("optAll");
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lstPendingCarriers = new QListWidget(frame);
    lstPendingCarriers->setObjectName("lstPendingCarriers");
    lstAllCarriers = new QListWidget(frame);
    lstAllCarriers->setObjectName("lstAllCarriers");
    for (QListWidget* list : {lstPendingCarriers, lstAllCarriers}) {
        list->setFont(fixed);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { cmdShowTerm_Click(); });
    }
    inner->addWidget(optPending);
    inner->addWidget(lstPendingCarriers);
    inner->addWidget(optAll);
    inner->addWidget(lstAllCarriers);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("cmdShowTerm");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("cmdCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { cmdShowTerm_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(optPending, &QRadioButton::toggled, this, [this] { optionChanged(); });

    // Each line shows the name and the phone number; the whole line, with the
    // abbreviation far to the right, rides along with it.
    int widest = 0;
    auto fill = [&](QListWidget* list, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            // The cut falls at the first run of 100 spaces: 40 characters of text, 100 spaces and
            // an abbreviation show as 40 characters. Without such a run find() gives npos and
            // substr() keeps the whole line.
            std::string shown = line.substr(0, line.find(std::string(100, ' ')));
            auto* entry = new QListWidgetItem(fromCp1252(shown), list);
            entry->setData(Qt::UserRole, fromCp1252(line));
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(entry->text()));
        }
    };
    fill(lstPendingCarriers, pendingCarrierLines(dataFolder));
    fill(lstAllCarriers, allCarrierLines(dataFolder));
    // The horizontal scroll bars are off, so text wider than its list could not be reached. Both
    // lists get the width of the longest text in either: 300 pixels of text make a minimum of 340.
    for (QListWidget* list : {lstPendingCarriers, lstAllCarriers}) list->setMinimumWidth(widest + 40);
    optPending->setChecked(true);
    optionChanged();
    resize(sizeHint().width() + 120, sizeHint().height());
}

// Listening to optPending alone is enough: the two buttons share a parent and exclude each other,
// so checking optAll unchecks optPending and fires its toggled signal.
void frmSelectCarrier4Term::optionChanged() {
    lstPendingCarriers->setEnabled(optPending->isChecked());
    lstAllCarriers->setEnabled(!optPending->isChecked());
}

void frmSelectCarrier4Term::cmdShowTerm_Click() {
    QListWidget* list = optPending->isChecked() ? lstPendingCarriers : lstAllCarriers;
    QListWidgetItem* line = list->currentItem();
    // A list can have a current item that is not selected, so both are tested. After the message
    // the dialog stays open.
    if (!line || !line->isSelected()) {
        prompter_.messageBox("Please Select a carrier!", "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    // The shown text has lost the abbreviation, so the full line is read back from the item data.
    chosen_ = abbrOfLine(toCp1252(line->data(Qt::UserRole).toString()));
    accept();
}

}  // namespace qm::transmission::ui
