/*
 * Offers a choice between a carrier's current phone number and the alternate from its MCARRIER
 * row. The constructor looks up the row by abbreviation and fills view_ through LoadAltPhone; each
 * option click previews the result in lblNewPhone, and OK stores what that label shows. Without a
 * matching row, exec returns at once and no window appears.
 */
#include "carriers/ui/frmAltPhone.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/db/database.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

QLabel* valueBox(const char* name, QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::Box);
    box->setAutoFillBackground(true);
    box->setStyleSheet("background: white");
    box->setMinimumWidth(160);
    return box;
}

}  // namespace

frmAltPhone::frmAltPhone(CarrierSetupContext& setup, const std::string& dataFolder, QWidget* parent)
    : QDialog(parent), setup_(setup) {
    setObjectName("frmAltPhone");
    setWindowTitle("Alternate Phone Number");
    auto* grid = new QGridLayout(this);
    auto* intro = new QLabel("There is an alternate phone number available for this carrier. ", this);
    intro->setObjectName("lblfrmAltPhone");
    grid->addWidget(intro, 0, 0, 1, 2);
    optKeepCurrent = new QRadioButton("Use Current Phone Number:", this);
    optKeepCurrent->setObjectName("optKeepCurrent");
    optUseAlt = new QRadioButton("Use Alternate Phone Number:", this);
    optUseAlt->setObjectName("optUseAlt");
    lblCurrentPhone = valueBox("lblCurrentPhone", this);
    lblAltPhone = valueBox("lblAltPhone", this);
    lblNewPhone = valueBox("lblNewPhone", this);
    grid->addWidget(optKeepCurrent, 1, 0);
    grid->addWidget(lblCurrentPhone, 1, 1);
    grid->addWidget(optUseAlt, 2, 0);
    grid->addWidget(lblAltPhone, 2, 1);
    auto* looks = new QLabel("Your new number will look like this:", this);
    looks->setObjectName("lblNewPhoneLooksLike");
    grid->addWidget(looks, 3, 0);
    grid->addWidget(lblNewPhone, 3, 1);
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    // Neither option is checked at the start, so OK stays disabled until the user picks one.
    cmdOK->setEnabled(false);
    for (QPushButton* b : {cmdCancel, cmdOK}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // Both buttons share one handler, which reads optUseAlt to tell which was picked. The clicked
    // signal does not fire on setChecked, so checking an option in code would neither update the
    // preview nor enable OK.
    connect(optKeepCurrent, &QRadioButton::clicked, this, [this] { optChoice_Click(); });
    connect(optUseAlt, &QRadioButton::clicked, this, [this] { optChoice_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    db::Database db(dataFolder);
    // This return and the one for an empty result skip the line that sets hasMaster_, which exec
    // tests. The widgets exist by then, but their phone labels stay empty.
    if (!db.tableExists("MCARRIER")) return;
    auto rows = db.queryAll("SELECT * FROM MCARRIER WHERE CAR_ABBR = ?", {setup_.carrierAbbr()});
    if (rows.rows.empty()) return;
    hasMaster_ = true;
    // Reads a column of the first row only. A column the table lacks, or a value that is not text,
    // gives an empty string; the index is checked before the value is read.
    auto text = [&](const char* column) {
        if (rows.columnIndex(column) < 0) return std::string();
        const db::Value& v = rows.at(0, column);
        const auto* s = std::get_if<std::string>(&v);
        return s ? *s : std::string();
    };
    view_ = LoadAltPhone(setup_.phone(), text("BBSPHONE"), text("BBSPHONE2"));
    lblCurrentPhone->setText(fromCp1252(view_.current));
    lblAltPhone->setText(fromCp1252(view_.alternate));
    lblNewPhone->setText(fromCp1252(view_.newPhone));
}

int frmAltPhone::exec() {
    // The caller gets the same result as for Cancel, so it cannot tell a missing master row from a
    // refusal.
    if (!hasMaster_) return QDialog::Rejected;
    return QDialog::exec();
}

void frmAltPhone::optChoice_Click() {
    lblNewPhone->setText(fromCp1252(ChooseAltPhone(view_, optUseAlt->isChecked(), setup_.phone())));
    cmdOK->setEnabled(true);
}

void frmAltPhone::cmdOK_Click() {
    // The number is read back from the preview label, so anything that changes that label's text
    // also changes what is saved.
    const std::string number = toCp1252(lblNewPhone->text());
    // setPhone is called only for a different number: keeping 555-0100 when the setup already
    // holds 555-0100 closes the window without writing to it.
    if (number != setup_.phone()) setup_.setPhone(number);
    accept();
}

}  // namespace qm::carriers::ui
