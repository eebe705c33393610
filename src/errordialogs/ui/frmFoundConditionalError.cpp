#include "errordialogs/ui/frmFoundConditionalError.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>

#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::errordialogs {

namespace {

QRect twips(int left, int top, int width, int height) { return ui::toPixels(QRect(left, top, width, height)); }

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}

QLabel* panelCaption(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    QLabel* label = makeLabel(parent, name, caption, place);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// A value box: white background, single border.
QLabel* valueBox(QWidget* parent, const char* name, const QRect& place) {
    QLabel* label = makeLabel(parent, name, QString(), place);
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::Box);
    label->setStyleSheet(QStringLiteral("background: white; color: black;"));
    return label;
}

QListWidget* makeList(QWidget* parent, const char* name, const QRect& place) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(place);
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

void fill(QListWidget* list, const std::vector<std::string>& lines) {
    list->clear();
    for (const std::string& line : lines)
        list->addItem(ui::fromCp1252(line));
}

}  // namespace

frmFoundConditionalError::frmFoundConditionalError(ConditionalErrorDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("frmFoundConditionalError"));
    // A fixed dialog frame with a close box, without minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Conflicting Entries..."));
    setModal(true);
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    auto* shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setGeometry(twips(120, 120, 7815, 975));
    shape->setStyleSheet(QStringLiteral("background-color: rgb(0, 128, 128); border-radius: 8px;"));
    panelCaption(this, "lblPtname", tr("Patient Name :"), twips(240, 300, 1095, 255));
    lblPatientNameIs_ = valueBox(this, "lblPatientNameIs", twips(1320, 240, 2415, 285));
    panelCaption(this, "lblErrCode", tr("Error Code:"), twips(240, 630, 1215, 285));
    lblErrorCode_ = valueBox(this, "lblErrorCode", twips(1320, 600, 2415, 285));
    panelCaption(this, "lblProvider", tr("Provider :"), twips(3960, 280, 1095, 255));
    lblProviderIs_ = valueBox(this, "lblProviderIs", twips(4920, 240, 2895, 285));
    panelCaption(this, "lblAccount", tr("Account # :"), twips(3960, 640, 1095, 255));
    lblAccountNumberIs_ = valueBox(this, "lblAccountNumberIs", twips(4920, 600, 2895, 285));

    tbsConditional_ = new QTabBar(this);
    tbsConditional_->setObjectName(QStringLiteral("tbsConditional"));
    tbsConditional_->setGeometry(twips(120, 1200, 5415, 300));
    const char* captions[] = {"Error Description", "Change Entry 1", "Change Entry 2"};
    const char* keys[] = {"Group1", "Group2", "Group3"};
    const char* tips[] = {"Get a description of the overall error", "Change the first Entry",
                          "Change the second Entry"};
    for (int i = 0; i < 3; ++i) {
        tbsConditional_->addTab(tr(captions[i]));
        tbsConditional_->setTabData(i, QString::fromLatin1(keys[i]));
        tbsConditional_->setTabToolTip(i, tr(tips[i]));
    }
    for (int i = 0; i < 3; ++i) {
        picTab_[i] = new QWidget(this);
        picTab_[i]->setObjectName(QStringLiteral("picTab%1").arg(i));
        picTab_[i]->setGeometry(twips(i == 0 ? kPageLeftTwips : kPageHiddenLeftTwips, kPageTopTwips, 5205, 2580));
        picTab_[i]->setEnabled(i == 0);
    }

    // Page 0: the whole error.
    auto* fraDescription = new QGroupBox(picTab_[0]);
    fraDescription->setObjectName(QStringLiteral("fraDescription"));
    fraDescription->setGeometry(twips(0, 0, 5055, 2520));
    lstMSG_ = makeList(fraDescription, "lstMSG", twips(120, 240, 4815, 1620));
    auto* line = new QFrame(fraDescription);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgb(0, 128, 128);"));
    line->setLineWidth(3);
    line->setGeometry(twips(240, 2040 - 22, 4320, 45));
    makeLabel(fraDescription, "lblWhichEntry", tr("Which of the two entries above would you like to change?"),
              twips(240, 2160, 4335, 255));

    // Page 1: entry one, typed.
    fraChangeEntryOne_ = new QGroupBox(picTab_[1]);
    fraChangeEntryOne_->setObjectName(QStringLiteral("fraChangeEntryOne"));
    fraChangeEntryOne_->setGeometry(twips(45, 0, 5055, 2640));
    lstMSG1_ = makeList(fraChangeEntryOne_, "lstMSG1", twips(120, 240, 4815, 1425));
    makeLabel(fraChangeEntryOne_, "lblCurrentValueOne", tr("Current Value is : "), twips(120, 1800, 2175, 285));
    lblCurrentValueOneIs_ = valueBox(fraChangeEntryOne_, "lblCurrentValueOneIs", twips(1680, 1800, 3015, 285));
    makeLabel(fraChangeEntryOne_, "lblEnterNewValueOne", tr("Please Enter a New Value :"),
              twips(120, 2160, 2055, 255));
    txtNewValueOne_ = new QLineEdit(fraChangeEntryOne_);
    txtNewValueOne_->setObjectName(QStringLiteral("txtNewValueOne"));
    txtNewValueOne_->setMaxLength(64);
    txtNewValueOne_->setGeometry(twips(2400, 2160, 2295, 285));

    // Page 2: entry two, picked or typed.
    fraChangeEntryTwo_ = new QGroupBox(picTab_[2]);
    fraChangeEntryTwo_->setObjectName(QStringLiteral("fraChangeEntryTwo"));
    fraChangeEntryTwo_->setGeometry(twips(0, 0, 5175, 2520));
    lstMSG2_ = makeList(fraChangeEntryTwo_, "lstMSG2", twips(120, 240, 4935, 1230));
    makeLabel(fraChangeEntryTwo_, "lblCurrentValue2", tr("Current Value is : "), twips(240, 1680, 2175, 285));
    lblCurrentValueTwoIs_ = valueBox(fraChangeEntryTwo_, "lblCurrentValueTwoIs", twips(1560, 1680, 3015, 285));
    makeLabel(fraChangeEntryTwo_, "lblEnterNewValueTwo", tr("Please Enter a New Value :"),
              twips(240, 2040, 2055, 255));
    cboNewValueTwoIs_ = new QComboBox(fraChangeEntryTwo_);
    cboNewValueTwoIs_->setObjectName(QStringLiteral("cboNewValueTwoIs"));
    cboNewValueTwoIs_->setEditable(true);
    cboNewValueTwoIs_->setInsertPolicy(QComboBox::NoInsert);
    cboNewValueTwoIs_->setGeometry(twips(2280, 2040, 2295, 315));

    tbsConditional_->raise();  // the pages start under the tabs' lower edge

    cmdExclude_ = makeButton(this, "cmdExclude", tr("&Exclude this Claim"), twips(5640, 1680, 2295, 375));
    cmdIgnore_ = makeButton(this, "cmdIgnore", tr("&Ignore this Error"), twips(5640, 2160, 2295, 375));
    cmdStopChecking_ = makeButton(this, "cmdStopChecking", tr("&Stop Checking"), twips(5640, 2640, 2295, 375));
    cmdOK_ = makeButton(this, "cmdOK", tr("&OK"), twips(5640, 3120, 2295, 375));
    cmdOK_->setEnabled(false);

    connect(tbsConditional_, &QTabBar::currentChanged, this, &frmFoundConditionalError::tbsConditional_Click);
    connect(txtNewValueOne_, &QLineEdit::textEdited, this, &frmFoundConditionalError::txtNewValueOne_Change);
    connect(cboNewValueTwoIs_, &QComboBox::activated, this, &frmFoundConditionalError::cboNewValueTwoIs_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdOK_Click);
    connect(cmdExclude_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdExclude_Click);
    connect(cmdIgnore_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdIgnore_Click);
    connect(cmdStopChecking_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdStopChecking_Click);

    // The window sees key presses before its controls.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void frmFoundConditionalError::Form_Load() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    model_.load();
    showView();
    tbsConditional_->setCurrentIndex(0);
    tbsConditional_Click();
    cmdOK_->setEnabled(false);
}

void frmFoundConditionalError::showView() {
    const ConditionalErrorView& view = model_.view();
    const auto text = [](const std::string& bytes) { return ui::fromCp1252(bytes); };
    lblPatientNameIs_->setText(text(view.patientName));
    lblProviderIs_->setText(text(view.provider));
    lblAccountNumberIs_->setText(text(view.account));
    lblErrorCode_->setText(text(view.errorCode));
    cmdExclude_->setEnabled(view.excludeEnabled);
    tbsConditional_->setTabText(1, text(view.tabTwoCaption));
    tbsConditional_->setTabText(2, text(view.tabThreeCaption));
    fill(lstMSG_, view.description);
    fill(lstMSG1_, view.entryOneLines);
    fill(lstMSG2_, view.entryTwoLines);
    fraChangeEntryOne_->setTitle(text(view.entryOneName));
    fraChangeEntryTwo_->setTitle(text(view.entryTwoName));
    lblCurrentValueOneIs_->setText(text(view.currentValueOne));
    lblCurrentValueTwoIs_->setText(text(view.currentValueTwo));
    const QSignalBlocker block(cboNewValueTwoIs_);
    cboNewValueTwoIs_->clear();
    for (const std::string& value : view.acceptedValues)
        cboNewValueTwoIs_->addItem(text(value));
    cboNewValueTwoIs_->setCurrentIndex(-1);
    cboNewValueTwoIs_->setEditText(QString());
}

void frmFoundConditionalError::tbsConditional_Click() {
    const int selected = tbsConditional_->currentIndex();
    for (int i = 0; i < static_cast<int>(picTab_.size()); ++i) {
        QWidget* page = picTab_[static_cast<std::size_t>(i)];
        const bool shown = i == selected;
        page->move(ui::toPixels(shown ? kPageLeftTwips : kPageHiddenLeftTwips), page->y());
        page->setEnabled(shown);
    }
}

void frmFoundConditionalError::txtNewValueOne_Change() {
    cmdOK_->setEnabled(true);
    model_.entryOneEdited();
}

void frmFoundConditionalError::cboNewValueTwoIs_Click() {
    cmdOK_->setEnabled(true);
    model_.entryTwoPicked();
}

void frmFoundConditionalError::cmdOK_Click() {
    if (model_.ok(ui::toCp1252(txtNewValueOne_->text()), ui::toCp1252(cboNewValueTwoIs_->currentText())))
        finish();
}

void frmFoundConditionalError::cmdExclude_Click() {
    model_.exclude();
    finish();
}

void frmFoundConditionalError::cmdIgnore_Click() {
    model_.ignore();
    finish();
}

void frmFoundConditionalError::cmdStopChecking_Click() {
    model_.stop();
    finish();
}

void frmFoundConditionalError::finish() {
    hide();
    accept();
}

void frmFoundConditionalError::reject() {
    // The close box or Alt+F4: no answer, taken as Ignore; nothing is logged.
    if (!model_.answered())
        model_.closedWithoutAnswer();
    QDialog::reject();
}

bool frmFoundConditionalError::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            tbsConditional_->setCurrentIndex((tbsConditional_->currentIndex() + 1) % tbsConditional_->count());
            return true;
        }
        if (key->key() == Qt::Key_Escape)
            return true;  // no Cancel button: Escape does nothing
        if (key->key() == Qt::Key_F2) {
            cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qm::errordialogs
