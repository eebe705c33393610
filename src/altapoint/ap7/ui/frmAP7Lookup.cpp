#include "altapoint/ap7/ui/frmAP7Lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint::ap7 {

namespace {

QString cellText(const db::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value))
        return ui::fromCp1252(*s);
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return QString::number(*n);
    if (const auto* d = std::get_if<double>(&value))
        return QString::number(*d);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

}  // namespace

frmAP7Lookup::frmAP7Lookup(const LookupKind& kind, const common::SharedValues& shared, reg::Store& store,
                           dlg::Prompter& prompter, ConnectionOpener open, QWidget* parent)
    : QDialog(parent), kind_(kind), shared_(shared), store_(store), prompter_(prompter), open_(std::move(open)) {
    setObjectName(QStringLiteral("frmAP7Lookup"));
    setWindowTitle(QString::fromLatin1(kind.caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    txtSearchFor_ = new QLineEdit(this);
    txtSearchFor_->setObjectName(QStringLiteral("txtSearchFor"));
    cboSortBy_ = new QComboBox(this);
    cboSortBy_->setObjectName(QStringLiteral("cboSortBy"));
    for (const char* choice : kind.sortChoices)
        cboSortBy_->addItem(QString::fromLatin1(choice));
    const auto routines = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    routines.CreateKey();
    const int stored = static_cast<std::int16_t>(routines.getNumber(kind.kind, 0));
    if (stored >= 0 && stored < cboSortBy_->count())
        cboSortBy_->setCurrentIndex(stored);
    dtaGrid_ = new QTableWidget(this);
    dtaGrid_->setObjectName(QStringLiteral("dtaGrid"));
    dtaGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dtaGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dtaGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    dtaGrid_->verticalHeader()->hide();
    auto* cmdOK = new QPushButton(tr("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdCancel = new QPushButton(tr("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setAutoDefault(false);
        b->setMinimumSize(QSize(ui::toPixels(1195), ui::toPixels(350)).expandedTo(b->sizeHint()));
    }

    auto* layout = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Find:"), this));
    top->addWidget(txtSearchFor_);
    top->addSpacing(ui::toPixels(225));
    top->addWidget(new QLabel(tr("Sort By:"), this));
    top->addWidget(cboSortBy_);
    top->addStretch(1);
    layout->addLayout(top, 0, 0);
    layout->addWidget(dtaGrid_, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);
    resize(ui::toPixels(QSize(9075, 3585)).expandedTo(sizeHint()));

    connect(cmdOK, &QPushButton::clicked, this, [this] { answerWith(true); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(dtaGrid_, &QTableWidget::cellDoubleClicked, this, [this] { answerWith(false); });
    connect(cboSortBy_, &QComboBox::activated, this, [this] { sortChosen(); });
    connect(txtSearchFor_, &QLineEdit::textEdited, this, [this] { search(); });
    QTimer::singleShot(0, this, [this] { load(); });
}

void frmAP7Lookup::showRows(const db::RowSet& rows) {
    dtaGrid_->clear();
    dtaGrid_->setColumnCount(static_cast<int>(rows.columns.size()));
    QStringList headers;
    for (const auto& name : rows.columns)
        headers << ui::fromCp1252(name);
    dtaGrid_->setHorizontalHeaderLabels(headers);
    dtaGrid_->setRowCount(static_cast<int>(rows.rows.size()));
    for (int r = 0; r < static_cast<int>(rows.rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows.columns.size()); ++c)
            dtaGrid_->setItem(r, c, new QTableWidgetItem(cellText(rows.rows[r][c])));
    if (!rows.rows.empty())
        dtaGrid_->setCurrentCell(0, 0);
}

void frmAP7Lookup::load() {
    common::ErrorGuard guard(prompter_, "tmrRunOnOpen_Timer");
    guard.step(10, [&] {
        const std::string column = DetermineOrderField(ui::toCp1252(cboSortBy_->currentText()));
        if (!column.empty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                connection_ = open_(serverSettings(shared_, shared_.PGLastDatabase));
                showRows(connection_->query(lookupCommand(kind_, column)));
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
        }
        txtSearchFor_->setFocus();
    });
}

void frmAP7Lookup::sortChosen() {
    common::ErrorGuard guard(prompter_, "cboSortBy_Click");
    guard.step(10, [&] {
        const int index = cboSortBy_->findText(cboSortBy_->currentText());
        if (index >= 0)
            common::RegistryRoutines::at(store_, common::kApplicationSettings)
                .SetRegistryValue(kind_.kind, std::int32_t{index}, reg::ValueType::DWord);
    });
    QTimer::singleShot(0, this, [this] { load(); });
}

void frmAP7Lookup::search() {
    common::ErrorGuard guard(prompter_, "txtSearchFor_Change");
    guard.step(10, [&] {
        const std::string column = DetermineOrderField(ui::toCp1252(cboSortBy_->currentText()));
        if (column.empty() || !connection_)
            return;
        showRows(connection_->query(lookupCommand(kind_, column, ui::toCp1252(txtSearchFor_->text()))));
    });
}

void frmAP7Lookup::answerWith(bool upperCased) {
    const int row = dtaGrid_->currentRow();
    const QTableWidgetItem* item = row >= 0 ? dtaGrid_->item(row, 0) : nullptr;
    const QString text = item ? item->text() : QString();
    answer_ = ui::toCp1252(upperCased ? text.toUpper() : text);
    accept();
}

void frmAP7Lookup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        answerWith(true);
        return;
    case Qt::Key_Home:
        if (dtaGrid_->rowCount() > 0)
            dtaGrid_->setCurrentCell(0, 0);
        return;
    case Qt::Key_Up:
        if (dtaGrid_->currentRow() > 0)
            dtaGrid_->setCurrentCell(dtaGrid_->currentRow() - 1, std::max(0, dtaGrid_->currentColumn()));
        return;
    case Qt::Key_Down:
        if (dtaGrid_->currentRow() + 1 < dtaGrid_->rowCount())
            dtaGrid_->setCurrentCell(dtaGrid_->currentRow() + 1, std::max(0, dtaGrid_->currentColumn()));
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

}  // namespace qm::altapoint::ap7
