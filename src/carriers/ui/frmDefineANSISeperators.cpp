/*
 * Edits how a carrier's claim file is written: separators and line breaks on one page, renaming,
 * compression and encryption on the other. Form_Load puts the stored format on screen through
 * showState, and state() reads the screen back into the same OutputFormatState, on which the
 * update, reset and check functions work. Apply's enabled state is the one record of unsaved
 * changes: the change signals set it, and cmdOK_Click decides by it. Storing happens only in
 * cmdApply_Click, after a warning and two checks.
 */
#include "carriers/ui/frmDefineANSISeperators.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// A caption "42=*" of the core (bytes) as shown.
QString captionDisplay(const std::string& caption) {
    // atoi stops at the "=", so "42=*" gives 42 and the caption is built anew from the code.
    // Converting the bytes directly would put a raw control character on the label for codes below
    // 32. An empty caption stays empty instead of turning into code 0.
    return caption.empty() ? QString() : separatorDisplay(std::atoi(caption.c_str()));
}

QRadioButton* option(const QString& text, const char* name, QWidget* parent) {
    auto* o = new QRadioButton(text, parent);
    o->setObjectName(name);
    return o;
}

}  // namespace

// Builds the "code=character" text of the lists and labels. Control codes have no visible glyph,
// so 0 to 31 are shown by the Unicode control pictures from U+2400 on: 29 becomes "29=" and
// U+241D. 127 has its own picture, U+2421. Other codes are read as one code page 1252 byte, so 42
// gives "42=*".
QString separatorDisplay(int code) {
    QString shown;
    if (code >= 0 && code < 32) shown = QChar(0x2400 + code);
    else if (code == 127) shown = QChar(0x2421);
    else shown = fromCp1252(std::string(1, static_cast<char>(static_cast<unsigned char>(code))));
    return QString::number(code) + "=" + shown;
}

frmDefineANSISeperators::frmDefineANSISeperators(CarrierSetupContext& setup, const std::string& dataFolder,
                                                 dlg::Prompter& prompter, dlg::FileChooser& files, QWidget* parent)
    : QDialog(parent), setup_(setup), dataFolder_(dataFolder), prompter_(prompter), files_(files) {
    setObjectName("frmDefineANSISeperators");
    setWindowTitle("Modify Claim File Output");
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* lblCarName = new QLabel("Make changes for:", this);
    lblCarName->setObjectName("lblCarName");
    lblCarrierName = new QLabel(this);
    lblCarrierName->setObjectName("lblCarrierName");
    QFont big = lblCarrierName->font();
    big.setPointSize(12);
    big.setBold(true);
    lblCarrierName->setFont(big);
    lblCarrierName->setStyleSheet("color: blue");
    header->addWidget(lblCarName);
    header->addWidget(lblCarrierName, 1);
    layout->addLayout(header);

    TabOutput = new QTabBar(this);
    TabOutput->setObjectName("TabOutput");
    TabOutput->addTab("ANSI Separators ");
    TabOutput->addTab("Claim File Renaming, Compression, and Encryption");
    pages_ = new QStackedWidget(this);
    layout->addWidget(TabOutput);
    layout->addWidget(pages_, 1);
    // The tab index is used directly as the page index, so the pages must be added to the stack in
    // the order of the tabs.
    connect(TabOutput, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    // Page 1: separators and line breaks.
    auto* page1 = new QWidget;
    page1->setObjectName("Pictabs1");
    auto* grid = new QGridLayout(page1);
    auto* current = new QLabel("Current Setting", page1);
    current->setObjectName("lblValueDefs");
    auto* recommendedHeading = new QLabel("Recommended Values", page1);
    recommendedHeading->setObjectName("lblRecommendedValues");
    auto* zeroHeading = new QLabel("Values if set to  Zero", page1);
    zeroHeading->setObjectName("lblZeroValues");
    grid->addWidget(current, 0, 1);
    grid->addWidget(recommendedHeading, 0, 2);
    grid->addWidget(zeroHeading, 0, 3);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Builds one separator line of the grid. The box and the recommended-value label come back
    // through the two reference parameters, which are the window's own members.
    auto row = [&](int r, const char* caption, const char* titleName, const char* comboName, const char* defName,
                   const char* zeroName, const char* zeroText, QComboBox*& box, QLabel*& def) {
        auto* title = new QLabel(caption, page1);
        title->setObjectName(titleName);
        box = new QComboBox(page1);
        box->setObjectName(comboName);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setFont(fixed);
        // Codes are added from 0 upwards without a gap, so an item's index is its character code:
        // index 42 is "42=*". showState and state() rely on this; sorting the list or inserting an
        // entry would shift the separators.
        for (int code = 0; code <= 254; ++code) box->addItem(separatorDisplay(code));
        def = new QLabel(page1);
        def->setObjectName(defName);
        def->setFont(fixed);
        auto* zero = new QLabel(zeroText, page1);
        zero->setObjectName(zeroName);
        grid->addWidget(title, r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(def, r, 2);
        grid->addWidget(zero, r, 3);
    };
    row(1, "Element Separator", "lblElementSep", "cboElement", "lblDefaultElement", "lblRElement", "ASCII (29)",
        cboElement, lblDefaultElement);
    row(2, "Sub-Element Separator", "lblSubElementSep", "cboSubElement", "lblDefaultSubElement", "lblRSubElement",
        "ASCII (31)", cboSubElement, lblDefaultSubElement);
    row(3, "Segment Separator", "lblSegmentSep", "cboSegment", "lblDefaultSegment", "lblRSegment", "ASCII (28)",
        cboSegment, lblDefaultSegment);
    optDoNotAddCRLF = option("Do NOT add any Carriage Return\\Line Feeds to the Claim file", "optDoNotAddCRLF", page1);
    optBlockData = option("Add Carriage Return\\Line Feeds Every", "optBlockData", page1);
    txtBlockSize = new QLineEdit(page1);
    txtBlockSize->setObjectName("txtBlockSize");
    txtBlockSize->setMaximumWidth(80);
    optWrap = option("Add Carriage Return\\Line Feeds after each segment in the claim file", "optWrap", page1);
    auto* crlf = new QButtonGroup(page1);
    for (QRadioButton* o : {optDoNotAddCRLF, optBlockData, optWrap}) crlf->addButton(o);
    grid->addWidget(optDoNotAddCRLF, 4, 0, 1, 4);
    auto* blockRow = new QHBoxLayout;
    blockRow->addWidget(optBlockData);
    blockRow->addWidget(txtBlockSize);
    blockRow->addWidget(new QLabel("Characters", page1));
    blockRow->addStretch(1);
    grid->addLayout(blockRow, 5, 0, 1, 4);
    grid->addWidget(optWrap, 6, 0, 1, 4);
    auto* reset = new QPushButton("Reset all Settings to Recommended Values", page1);
    reset->setObjectName("cmdResetToDefaults");
    reset->setAutoDefault(false);
    grid->addWidget(reset, 7, 0, 1, 4);
    pages_->addWidget(page1);

    // Page 2: renaming, compression and encryption.
    auto* page2 = new QWidget;
    page2->setObjectName("Pictabs2");
    auto* frame = new QGroupBox("Claim file Renaming\\Compressing", page2);
    frame->setObjectName("frmCompression");
    auto* g2 = new QGridLayout(frame);
    optDontRename = option("Do NOT Rename or Compress the Claim \"SEND\" file. ", "optDontRename", frame);
    // Made a toggle of its own, since it stands beside two check boxes and not among other radio
    // buttons. How the three go together is settled in updateOutputFileOptions after each click.
    optDontRename->setAutoExclusive(false);
    ckRename = new QCheckBox("Rename the Claim \"SEND\" file to the following (name or path and name):", frame);
    ckRename->setObjectName("ckRename");
    txtRename = new QLineEdit(frame);
    txtRename->setObjectName("txtRename");
    cmdBrowseRename = new QPushButton("...", frame);
    cmdBrowseRename->setObjectName("cmdBrowseRename");
    ckZip = new QCheckBox("Compress the Claim \"SEND\" file into a \"ZIP\" file (name or path and name):", frame);
    ckZip->setObjectName("ckZip");
    txtZipName = new QLineEdit(frame);
    txtZipName->setObjectName("txtZipName");
    cmdBrowseZip = new QPushButton("...", frame);
    cmdBrowseZip->setObjectName("cmdBrowseZip");
    ckEncrypt = new QCheckBox("Encrypt with Password:", frame);
    ckEncrypt->setObjectName("ckEncrypt");
    txtZipPW = new QLineEdit(frame);
    txtZipPW->setObjectName("txtZipPW");
    txtZipPW->setEchoMode(QLineEdit::Password);
    g2->addWidget(optDontRename, 0, 0, 1, 3);
    g2->addWidget(ckRename, 1, 0, 1, 3);
    g2->addWidget(txtRename, 2, 0, 1, 2);
    g2->addWidget(cmdBrowseRename, 2, 2);
    g2->addWidget(ckZip, 3, 0, 1, 3);
    g2->addWidget(txtZipName, 4, 0, 1, 2);
    g2->addWidget(cmdBrowseZip, 4, 2);
    g2->addWidget(ckEncrypt, 5, 0);
    g2->addWidget(txtZipPW, 5, 1, 1, 2);
    (new QVBoxLayout(page2))->addWidget(frame);
    pages_->addWidget(page2);

    auto* footer = new QHBoxLayout;
    lblCarAbbr = new QLabel(this);
    lblCarAbbr->setObjectName("lblCarAbbr");
    cmdOK = new QPushButton("&OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdApply = new QPushButton("&Apply", this);
    cmdApply->setObjectName("cmdApply");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    footer->addWidget(lblCarAbbr);
    footer->addStretch(1);
    for (QPushButton* b : {cmdOK, cmdApply, cmdCancel}) {
        b->setAutoDefault(false);
        footer->addWidget(b);
    }
    layout->addLayout(footer);

    // Picking the entry already shown leaves the text as it was, so editTextChanged stays silent;
    // activated still fires and marks the change. Only the element box has this extra connection.
    connect(cboElement, QOverload<int>::of(&QComboBox::activated), this, [this] { markChanged(); });
    // These connections must come after cmdApply is created, because markChanged uses it. Filling
    // the lists above already changed the edit texts, which would have called markChanged on a
    // null button had the signals been connected there.
    for (QComboBox* box : {cboElement, cboSubElement, cboSegment})
        connect(box, &QComboBox::editTextChanged, this, [this] { markChanged(); });
    for (QRadioButton* o : {optDoNotAddCRLF, optBlockData, optWrap})
        connect(o, &QRadioButton::toggled, this, [this] { markChanged(); });
    connect(txtBlockSize, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(ckEncrypt, &QCheckBox::toggled, this, [this] { markChanged(); });
    for (QLineEdit* e : {txtRename, txtZipName, txtZipPW})
        connect(e, &QLineEdit::textChanged, this, [this] { markChanged(); });
    // clicked is emitted for the user's clicks and not for setChecked. So showState can set these
    // boxes without calling updateOutputFileOptions again, and the browse methods, which tick a
    // box in code, have to call it themselves.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ckRename, ckZip, optDontRename})
        connect(b, &QAbstractButton::clicked, this, [this] { updateOutputFileOptions(); });
    connect(reset, &QPushButton::clicked, this, [this] { cmdResetToDefaults_Click(); });
    connect(cmdBrowseRename, &QPushButton::clicked, this, [this] { cmdBrowseRename_Click(); });
    connect(cmdBrowseZip, &QPushButton::clicked, this, [this] { cmdBrowseZip_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Form_Load();
}

void frmDefineANSISeperators::markChanged() { cmdApply->setEnabled(true); }

// The abbreviation is fetched once and kept, so loading and storing use the same carrier for the
// life of the window. The recommended values are kept too, for the reset button.
void frmDefineANSISeperators::Form_Load() {
    abbr_ = setup_.carrierAbbr();
    lblCarrierName->setText(fromCp1252(setup_.carrierName()));
    lblCarAbbr->setText(fromCp1252(abbr_));
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(5, [&] {
        recommended_ = LoadRecommendedFormat(dataFolder_, abbr_);
        lblDefaultElement->setText(captionDisplay(recommended_.element));
        lblDefaultSegment->setText(captionDisplay(recommended_.segment));
        lblDefaultSubElement->setText(captionDisplay(recommended_.subElement));
    });
    guard.step(9, [&] { showState(LoadOutputFormat(dataFolder_, abbr_)); });
    // Has to come last: filling the controls sets off the same change signals as typing does, and
    // would leave Apply enabled in a window nobody has edited.
    cmdApply->setEnabled(false);
}

// Puts a state on screen; state() is its counterpart. It runs on load, after a click on the rename
// or zip options, and on reset, so it also has to work over controls that are already filled.
void frmDefineANSISeperators::showState(const OutputFormatState& s) {
    auto showBox = [](QComboBox* box, const SeparatorBox& value) {
        if (value.position) {
            box->setCurrentIndex(*value.position);
            box->setEditText(box->itemText(*value.position));
        } else {
            // Text that matches no list entry is shown as typed text. The index goes to -1 first
            // because that empties the edit field; in the other order the text would be lost.
            box->setCurrentIndex(-1);
            box->setEditText(fromCp1252(value.text));
        }
    };
    showBox(cboElement, s.element);
    showBox(cboSubElement, s.subElement);
    showBox(cboSegment, s.segment);
    // An empty block size is written only for the Block layout. With another layout the number
    // already in the field stays, so it is still there if the user goes back to blocks.
    if (!s.blockSize.empty() || s.layout == LineBreaks::Block) txtBlockSize->setText(fromCp1252(s.blockSize));
    // In an exclusive group Qt ignores setChecked(false) on the button that is checked. Going from
    // Wrap to None, the first line therefore does nothing, and optWrap goes off when
    // optDoNotAddCRLF is set. On first load no button is checked, so an Unset layout leaves all
    // three off.
    optWrap->setChecked(s.layout == LineBreaks::Wrap);
    optBlockData->setChecked(s.layout == LineBreaks::Block);
    optDoNotAddCRLF->setChecked(s.layout == LineBreaks::None);
    txtRename->setText(fromCp1252(s.renameText));
    txtZipName->setText(fromCp1252(s.zipName));
    txtZipPW->setText(fromCp1252(s.zipPassword));
    ckRename->setChecked(s.rename);
    ckZip->setChecked(s.zip);
    ckEncrypt->setChecked(s.encrypt);
    optDontRename->setChecked(s.dontRename);
    // One flag covers all the zip controls, including the encryption box, and another the two
    // rename controls. state() reads each flag back from a single field, so the controls of a
    // group must be switched together.
    for (QWidget* w : std::initializer_list<QWidget*>{ckEncrypt, txtZipPW, txtZipName, cmdBrowseZip})
        w->setEnabled(s.zipFieldsEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{txtRename, cmdBrowseRename}) w->setEnabled(s.renameFieldsEnabled);
}

OutputFormatState frmDefineANSISeperators::state() const {
    OutputFormatState s;
    auto read = [](const QComboBox* box) {
        SeparatorBox value;
        const int index = box->currentIndex();
        // Typing over a picked entry can leave the index where it was, so the index counts only
        // while the text still equals that entry. With 42 picked and "~" typed over it, the index
        // may still be 42, but "~" differs from "42=*" and is returned as plain text without a
        // position.
        if (index >= 0 && box->currentText() == box->itemText(index)) {
            value.position = index;
            // The text comes from SeparatorEntry and not from the box, whose control pictures such
            // as U+241D do not exist in code page 1252.
            value.text = SeparatorEntry(index);
        } else {
            value.text = toCp1252(box->currentText());
        }
        return value;
    };
    s.element = read(cboElement);
    s.subElement = read(cboSubElement);
    s.segment = read(cboSegment);
    // The group allows one checked button at most, so the order of the tests does not matter;
    // Unset means that none has been chosen yet.
    s.layout = optWrap->isChecked()        ? LineBreaks::Wrap
               : optBlockData->isChecked() ? LineBreaks::Block
               : optDoNotAddCRLF->isChecked() ? LineBreaks::None
                                              : LineBreaks::Unset;
    s.blockSize = toCp1252(txtBlockSize->text());
    s.dontRename = optDontRename->isChecked();
    s.rename = ckRename->isChecked();
    s.zip = ckZip->isChecked();
    s.encrypt = ckEncrypt->isChecked();
    s.renameText = toCp1252(txtRename->text());
    s.zipName = toCp1252(txtZipName->text());
    s.zipPassword = toCp1252(txtZipPW->text());
    s.zipFieldsEnabled = txtZipName->isEnabled();
    s.renameFieldsEnabled = txtRename->isEnabled();
    return s;
}

// Takes the screen as a state, lets UpdateOutputFileOptions adjust it and shows the result.
// showState may change texts and the encryption box, whose signals enable Apply, so the button's
// earlier state is saved first and put back at the end; edits already pending stay marked.
void frmDefineANSISeperators::updateOutputFileOptions() {
    const bool applyWas = cmdApply->isEnabled();
    OutputFormatState s = state();
    UpdateOutputFileOptions(s);
    showState(s);
    cmdApply->setEnabled(applyWas);  // a click of these boxes alone marks nothing
}

// Returns true when the format was stored and also when the user declined the warning. Both
// disable Apply, so after a declined warning the edits stay on screen but no longer count as
// unsaved, and OK closes the window. A refused check returns false and leaves Apply enabled for
// another try.
bool frmDefineANSISeperators::cmdApply_Click() {
    bool finished = false;
    common::ErrorGuard guard(prompter_, "cmdApply_Click");
    guard.step(1, [&] {
        if (prompter_.messageBox(std::string(kLastWarningText), std::string(kLastWarningTitle), dlg::Buttons::YesNo,
                                 dlg::Icon::Critical, 2) != dlg::UserReply::Yes) {
            finished = true;
            return;
        }
        auto checked = CheckOutputFormat(state(), setup_.carrierFolder(), dataFolder_);
        // The second check runs only on values that passed the first. A refusal from it overwrites
        // the values in checked, so the one branch below reports both kinds. The values pointer
        // refers into checked and must not be used after that assignment.
        if (auto* values = std::get_if<OutputFormatValues>(&checked))
            if (auto held = SeparatorsInStoredValues(dataFolder_, abbr_, setup_.carrierFolder(), *values))
                checked = *held;
        if (auto* refusal = std::get_if<OutputFormatRefusal>(&checked)) {
            prompter_.messageBox(refusal->text, refusal->title, dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        // Reached only when neither check refused, so checked still holds the values and std::get
        // does not throw.
        StoreOutputFormat(dataFolder_, abbr_, std::get<OutputFormatValues>(checked));
        finished = true;
    });
    if (finished) cmdApply->setEnabled(false);
    return finished;
}

// With nothing changed, the window closes at once and the warning is not shown. Otherwise the
// second test reads the outcome of cmdApply_Click from the button, which is disabled only when
// that method finished.
void frmDefineANSISeperators::cmdOK_Click() {
    if (cmdApply->isEnabled()) cmdApply_Click();
    if (!cmdApply->isEnabled()) accept();  // a refused check keeps the window open
}

void frmDefineANSISeperators::cmdResetToDefaults_Click() {
    if (prompter_.messageBox("Are you sure?", "Reset Values to Factory Defaults?", dlg::Buttons::YesNo,
                             dlg::Icon::None, 1) != dlg::UserReply::Yes)
        return;
    // The reset works on a copy of the screen. If ResetToRecommended returns false, the copy is
    // dropped and neither the controls nor Apply change. Otherwise the values are only shown, and
    // stored with the next Apply.
    OutputFormatState s = state();
    if (!ResetToRecommended(s, recommended_)) return;
    showState(s);
    // Called outright because showState sends change signals only for controls whose content
    // differs; a reset to the values already shown is marked as well.
    markChanged();
}

void frmDefineANSISeperators::cmdBrowseRename_Click() {
    auto chosen = files_.saveFile({.filter = std::string(kRenameFilter)});
    if (!chosen) return;  // Cancel changes nothing
    // setChecked does not emit clicked, so the options are updated by hand here.
    if (!ckRename->isChecked()) {
        ckRename->setChecked(true);
        updateOutputFileOptions();
    }
    // The name is set last for two reasons: updateOutputFileOptions rewrites the name fields from
    // its state, and it restores Apply to what it was. A different name set after it sends
    // textChanged and so enables Apply.
    txtRename->setText(fromCp1252(*chosen));
}

void frmDefineANSISeperators::cmdBrowseZip_Click() {
    auto chosen = files_.saveFile({.filter = std::string(kZipFilter)});
    if (!chosen) return;
    // Same order as in cmdBrowseRename_Click: tick, update the options, then set the name. When
    // the box is already ticked, only the name is replaced and the other options stay as they are.
    if (!ckZip->isChecked()) {
        ckZip->setChecked(true);
        updateOutputFileOptions();
    }
    txtZipName->setText(fromCp1252(*chosen));
}

}  // namespace qm::carriers::ui
