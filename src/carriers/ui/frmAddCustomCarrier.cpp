/*
 * Runs a nine-page wizard that collects the answers for a new carrier and has the carrier created
 * from them. The constructor builds the pages and buttons, then loads the licence text and the
 * abbreviations already in use, which need the lists that the pages hold. The widgets themselves
 * are the wizard's state: answers() reads them afresh into one plain structure whenever Next or
 * Finish needs them. Next puts the current page through two checks before it moves on, while Back
 * moves without checking. Finish repeats the check of typed letters, passes the answers to
 * CreateCustomCarrier with the ports it works through, and closes the dialog only when that
 * succeeds.
 */
#include "carriers/ui/frmAddCustomCarrier.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "common/error_guard.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "carriers/ui/typed_letters.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/help_viewer.h"

namespace qm::carriers::ui {
namespace {

using qm::ui::fromCp1252;
using qm::ui::toCp1252;

// The box's text as Windows-1252 bytes, the form in which answers() passes it on. Whether a text
// survives that conversion has to be judged on the QString before it, which is why
// typedLetterRefusal reads the boxes directly instead of using this.
std::string textOf(const QLineEdit* box) { return toCp1252(box->text()); }

// The number typed in a masked phone box: its digits.
std::string digitsOf(const QLineEdit* box) {
    // With an input mask, text() still returns the mask's own brackets, blank and hyphen, so they
    // are filtered out here. "(555) 123-4567" gives "5551234567", and an untouched box gives "".
    // The mask does not require its digits, so a half-filled box gives fewer than ten.
    std::string out;
    for (char c : textOf(box))
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// A null name leaves the object name unset. That suits a caption repeated on one page, such as the
// "(recommended)" beside each separator box, where a shared name would make a lookup by name
// ambiguous.
QLabel* label(const QString& text, const char* name, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

QLabel* pageTitle(const char* text, const char* name, QWidget* parent) {
    auto* l = label(text, name, parent);
    // The style hint makes Qt fall back to another serif font where Times New Roman is not
    // installed.
    QFont font(QStringLiteral("Times New Roman"), 12);
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    l->setFont(font);
    return l;
}

// Radio buttons with the same parent exclude each other by default, so each question gets a box of
// its own and its options are created as children of that box. Options of two questions under one
// parent would switch each other off, unless a button group kept them apart.
QGroupBox* frame(const QString& caption, const char* name, QWidget* parent) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    return f;
}

QRadioButton* option(const QString& caption, const char* name, QWidget* parent) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    return o;
}

QLineEdit* edit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A phone box for ten digits. Each "0" of the mask takes a digit but does not demand one, and "_"
// is what an empty place shows. Read such a box through digitsOf, since its plain text contains
// the mask's punctuation.
QLineEdit* phoneBox(const char* name, QWidget* parent) {
    auto* e = edit(name, parent);
    e->setInputMask(QStringLiteral("(000) 000-0000;_"));
    return e;
}

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
    // would then press one of them. Switching this off leaves Enter free for txtRcvID, where it
    // adds the typed ID to the list.
    b->setAutoDefault(false);
    return b;
}

// A box whose text is forced to upper case as it is typed; the caret goes
// to the end.
void forceUpperCase(QLineEdit* box) {
    // setText emits textChanged again, so this handler is re-entered once. The second time the
    // text already equals its upper case and the handler returns, which ends the recursion. The
    // box is also the connection's context object, so the connection ends with it.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        box->setText(upper);
        // The caret position is taken from the converted text, because upper-casing can lengthen a
        // text ("ß" becomes "SS").
        box->setCursorPosition(static_cast<int>(upper.size()));
    });
}

// An editable list of the codes 0 to 254 in which an item's position equals its code, so
// `selected` is both: 42 selects the item of code 42. Inserting, sorting or leaving out an item
// would break that match and preselect the wrong character.
QComboBox* separatorCombo(const char* name, int selected, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Without this, Enter on a typed text would add the text to the list as a new item. The list
    // has to stay exactly the codes, and a typed character is read from the edit field instead.
    box->setInsertPolicy(QComboBox::NoInsert);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    box->setFont(font);
    for (int code = 0; code < 255; ++code) box->addItem(fromCp1252(SeparatorItem(code)));
    box->setCurrentIndex(selected);
    return box;
}

// An editable list of codes that starts with nothing chosen. A typed text that is no item of the
// list is possible too; answers() takes whatever the field shows.
QComboBox* codeCombo(const char* name, const std::vector<std::string>& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : items) box->addItem(fromCp1252(item));
    // A combo box selects its first item by itself when items are added to an empty list. Clearing
    // the selection afterwards also empties the edit field, so an untouched box reads as "" and
    // not as the first code.
    box->setCurrentIndex(-1);
    return box;
}

// The character code a separator combo's text names, an item or a typed
// character; -1 for anything else (the page refuses it).
int separatorCode(const QComboBox* box) { return SeparatorCode(toCp1252(box->currentText())).value_or(-1); }

}  // namespace

// The shared values, store, prompter and help port are kept as references and must outlive the
// dialog. The widgets are children of the dialog or of its pages, and Qt deletes them with their
// parents.
frmAddCustomCarrier::frmAddCustomCarrier(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                         dlg::HelpPort& help, std::filesystem::path placesRoot, QWidget* parent)
    : QDialog(parent),
      shared_(shared),
      store_(store),
      prompter_(prompter),
      help_(help),
      placesRoot_(std::move(placesRoot)) {
    setObjectName("frmAddCustomCarrier");
    setWindowTitle("Quillmark Add Custom Carrier Wizard");
    auto* layout = new QVBoxLayout(this);
    picAddCustomCarrierWizard = new QStackedWidget(this);
    picAddCustomCarrierWizard->setObjectName("picAddCustomCarrierWizard");
    layout->addWidget(picAddCustomCarrierWizard, 1);
    auto* light = new QFrame(this);
    light->setObjectName("lineControlSeperatorLight");
    light->setFrameShape(QFrame::HLine);
    light->setFrameShadow(QFrame::Sunken);
    layout->addWidget(light);
    auto* row = new QHBoxLayout;
    cmdCancel = button("&Cancel", "cmdCancel", this);
    cmdBack = button("&Back", "cmdBack", this);
    cmdHelp = button("", "cmdHelp", this);
    cmdHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    cmdHelp->setToolTip(QStringLiteral("Help"));
    cmdNext = button("&Next", "cmdNext", this);
    cmdFinish = button("&Finish", "cmdFinish", this);
    // Finish stays disabled until cmdNext_Click reaches the last page, and cmdBack_Click disables
    // it again.
    cmdFinish->setEnabled(false);
    row->addWidget(cmdCancel);
    row->addStretch(1);
    row->addWidget(cmdBack);
    row->addWidget(cmdHelp);
    row->addWidget(cmdNext);
    row->addWidget(cmdFinish);
    layout->addLayout(row);
    // The pages have to exist before Form_Load runs at the end of the constructor, because it
    // fills lstLegal and lstCarAbbrs, which are created here.
    buildPages();

    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdFinish, &QPushButton::clicked, this, [this] { cmdFinish_Click(); });
    Form_Load();
}

// Creates the pages in their fixed order. A page's position in the stack is the number that
// cmdNext_Click, typedLetterRefusal and CanClickNext go by, so adding or moving a page means
// changing the page numbers there as well. The numbers start at 0, while the titles count from 1:
// page 1 is headed "Page 2 of 9".
void frmAddCustomCarrier::buildPages() {
    // The index goes only into the object name. The real position comes from addWidget, which
    // appends, so the calls must be made in the order 0 to 8 for name and position to agree.
    auto addPage = [this](int index) {
        auto* page = new QWidget(picAddCustomCarrierWizard);
        page->setObjectName(QStringLiteral("picAddCustomCarrierWizard_%1").arg(index));
        picAddCustomCarrierWizard->addWidget(page);
        return page;
    };

    // Page 0: introduction.
    {
        QWidget* p = addPage(0);
        auto* grid = new QGridLayout(p);
        auto* picIntro = label("", "picIntro", p);
        picIntro->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(96, 96));
        picIntro->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        grid->addWidget(picIntro, 0, 0, 3, 1);
        grid->addWidget(
            label("Welcome to the Quillmark \"Add Custom Carrier Wizard\". This wizard will help you to set up a new "
                  "carrier for your Quillmark program, even when they are not in the list of available carriers. Your "
                  "new carrier must be capable of accepting the new ANSI 4010 claim format, and you will need to "
                  "answer a few short questions about this new carrier. The program will do the rest. Based upon "
                  "your answers, a new carrier will be made available on your list of carriers, and you may start to "
                  "submit claims to them. Be very careful in your answers though. While all of the questions should "
                  "be able to be answered by you or your carrier, some of them are technical in nature, and it is "
                  "MUCH easier to get the answers right the first time than it is to change those answers later.",
                  "lblIntro", p, true),
            0, 1);
        grid->addWidget(label("We have included a custom questionnaire for you to use in order to obtain the correct "
                              "answers to the questions we are about to ask. If you would like to print a copy out, "
                              "just press the \"Print New Carrier Questionnaire\" button below. If you are confident "
                              "in your knowledge of the answers, please press the \"Next\" button to proceed.",
                              "lblQuestionairre", p, true),
                        1, 1);
        auto* warning = label("Warning: If you are NOT CONFIDENT in your answers,  you should choose \"Cancel\"",
                              "lblNotConfident", p, true);
        QPalette red = warning->palette();
        red.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
        warning->setPalette(red);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        grid->addWidget(warning, 2, 1);
        cmdPrintQuestions = button("&Print New Carrier Questionnaire", "cmdPrintQuestions", p);
        grid->addWidget(cmdPrintQuestions, 3, 1, Qt::AlignLeft);
        // The text column takes the spare width, so the picture in column 0 keeps its size when
        // the window is widened.
        grid->setColumnStretch(1, 1);
        connect(cmdPrintQuestions, &QPushButton::clicked, this, [this] { cmdPrintQuestions_Click(); });
    }

    // Page 1: the licence.
    {
        QWidget* p = addPage(1);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 2 of 9: Legal Information", "lblLegal", p));
        v->addWidget(label("", "lblLstLegal", p));
        lstLegal = new QListWidget(p);
        lstLegal->setObjectName("lstLegal");
        QFont courier(QStringLiteral("Courier New"), 8);
        courier.setStyleHint(QFont::Monospace);
        lstLegal->setFont(courier);
        v->addWidget(lstLegal, 1);
        optLegalAgree = option("I have read and &agree to the end-user licence agreement ", "optLegalAgree", p);
        optLegalDisagree = option("I &DO NOT agree with the end-user licence agreement", "optLegalDisagree", p);
        // Disagreement is preselected, so legalAgree is false in answers() until the user chooses
        // the other option. The two buttons exclude each other because they are the only radio
        // buttons directly on this page.
        optLegalDisagree->setChecked(true);
        v->addWidget(optLegalAgree);
        v->addWidget(optLegalDisagree);
    }

    // Page 2: setup information.
    {
        QWidget* p = addPage(2);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 3 of 9: Setup Information", "lblSetupInfo", p));
        auto* f1 = frame("1: Carrier Nickname: Please Enter a Nickname for your new carrier", "Frame1", p);
        txtCarNickName = edit("txtCarNickName", f1);
        (new QVBoxLayout(f1))->addWidget(txtCarNickName);
        v->addWidget(f1);
        auto* f2 = frame("2: EDI Enrollment Contact Information: (The person you talk to at the Carrier to enroll in "
                         "Zararudoru Ririvo)",
                         "Frame2", p);
        auto* g2 = new QGridLayout(f2);
        txtEDIContact = edit("txtEDIContact", f2);
        txtEDIPhone = phoneBox("txtEDIPhone", f2);
        g2->addWidget(label("Person or Dept.", "lblEDIContact", f2), 0, 0);
        g2->addWidget(txtEDIContact, 0, 1);
        g2->addWidget(label("Contact Phone", "lblEDIPhone", f2), 0, 2);
        g2->addWidget(txtEDIPhone, 0, 3);
        v->addWidget(f2);
        auto* f3 = frame("3: What telephone number would you like your modem to use in order to submit claims to "
                         "this carrier?",
                         "Frame3", p);
        auto* g3 = new QHBoxLayout(f3);
        // A plain box without the phone mask, because the number is to be given exactly as it is
        // dialed. answers() passes its text on whole, where the two masked phone boxes are reduced
        // to their digits.
        txtModemPhone = edit("txtModemPhone", f3);
        g3->addWidget(label("Please enter the telephone number exactly as it is to be dialed:", "lblModemPhone", f3));
        g3->addWidget(txtModemPhone);
        v->addWidget(f3);
        auto* f4 = frame("4: Please Select a unique 2-Letter Abbreviation for this carrier", "Frame4", p);
        auto* g4 = new QHBoxLayout(f4);
        txtAbbr = edit("txtAbbr", f4);
        txtAbbr->setFixedWidth(txtAbbr->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
        lstCarAbbrs = new QListWidget(f4);
        lstCarAbbrs->setObjectName("lstCarAbbrs");
        // The widget sorts the abbreviations for display, in whatever order Form_Load adds them.
        // The check in cmdNext_Click uses abbrsInUse_ and not this list, so the display order has
        // no effect on it.
        lstCarAbbrs->setSortingEnabled(true);
        lstCarAbbrs->setMaximumHeight(80);
        g4->addWidget(label("Any two letters not in use:", "lblAbbr", f4));
        g4->addWidget(txtAbbr);
        g4->addWidget(label("Letters Already in use:", "lblInUse", f4));
        g4->addWidget(lstCarAbbrs, 1);
        v->addWidget(f4);
        forceUpperCase(txtCarNickName);
    }

    // Page 3: receiver IDs.
    {
        QWidget* p = addPage(3);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 4 of 9: Receiver ID Numbers", "Label4", p));
        v->addWidget(label("Often, you will see the receiver Id number listed as the \"Electronic Payer ID\" number "
                           "on an insurance card. These numbers are usually 5 digit numerics that go in Lytec in the "
                           "\"Commercial ID\" or the \"Payer ID\" field. The new Quillmark uses these numbers to "
                           "identify where to send your claims to.",
                           "lblRecevierIdsExplained", p, true));
        v->addWidget(label("   If your new Carrier only has one receiver ID number, as is the case with most carriers, "
                           "choose that option below.",
                           "Label13", p, true));
        v->addWidget(label("   If the carrier you want to submit your claims to is a clearinghouse, you likely have "
                           "multiple receiver ID numbers that would go through this one payer. If this is the case, "
                           "choose \"I have multiple receiver IDs and fill in the listbox with those numbers. If those "
                           "numbers are already associated to another carrier (THIN for example) they will "
                           "automatically be re-associated to your new carrier.",
                           "Label12", p, true));
        auto* f5 = frame("5: Please send all claims with the following payer ID number(s) to my new carrier:", "Frame5",
                         p);
        auto* g5 = new QGridLayout(f5);
        optOneRcvID = option("I only have one receiver ID number: ", "optOneRcvID", f5);
        // Checked before the toggled handlers are connected further down, so optOneRcvID_Click
        // does not run for the initial state. The two buttons disabled below are therefore set by
        // hand, while txtRcvID stays enabled. It has to be, because typing in it is one way of
        // switching to the list option.
        optOneRcvID->setChecked(true);
        QPalette green = optOneRcvID->palette();
        // Both colour roles are set, so the caption takes the colour whichever of them the style
        // paints it with.
        green.setColor(QPalette::ButtonText, QColor(0, 0x80, 0));
        green.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
        optOneRcvID->setPalette(green);
        txtSingleRecevierID = edit("txtSingleRecevierID", f5);
        optListofRcvIds = option("I have multiple receiver ID number that I want to associate to my new carrier:",
                                 "optListofRcvIds", f5);
        QPalette blue = optListofRcvIds->palette();
        blue.setColor(QPalette::ButtonText, QColor(0, 0, 0xC0));
        blue.setColor(QPalette::WindowText, QColor(0, 0, 0xC0));
        optListofRcvIds->setPalette(blue);
        txtRcvID = edit("txtRcvID", f5);
        cmdAddtoList = button("Add  >>", "cmdAddtoList", f5);
        cmdRemove = button("Remove", "cmdRemove", f5);
        cmdClearList = button("Clear", "cmdClearList", f5);
        cmdAddtoList->setEnabled(false);
        cmdRemove->setEnabled(false);
        lstRcvIds = new QListWidget(f5);
        lstRcvIds->setObjectName("lstRcvIds");
        lstRcvIds->setFlow(QListView::TopToBottom);
        // IDs run down the list and continue in a new column when the height is used up. The
        // Adjust mode below lays them out again when the list is resized.
        lstRcvIds->setWrapping(true);
        lstRcvIds->setResizeMode(QListView::Adjust);
        g5->addWidget(optOneRcvID, 0, 0, 1, 2);
        g5->addWidget(txtSingleRecevierID, 0, 2);
        g5->addWidget(optListofRcvIds, 1, 0, 1, 3);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(txtRcvID);
        buttons->addWidget(cmdAddtoList);
        buttons->addWidget(cmdRemove);
        buttons->addWidget(cmdClearList);
        buttons->addStretch(1);
        g5->addLayout(buttons, 2, 0);
        g5->addWidget(lstRcvIds, 2, 1, 1, 2);
        v->addWidget(f5, 1);
        // One choice toggles both buttons, the old one off and the new one on. Acting only on `on`
        // lets a single handler run for each change.
        connect(optOneRcvID, &QRadioButton::toggled, this, [this](bool on) {
            if (on) optOneRcvID_Click();
        });
        connect(optListofRcvIds, &QRadioButton::toggled, this, [this](bool on) {
            if (on) optListofRcvIds_Click();
        });
        // Typing an ID selects the list option, and its toggled signal then runs
        // optListofRcvIds_Click, which enables the Add button for that ID. The signal also fires
        // when cmdAddtoList_Click clears the box, but the option is checked by then and nothing
        // more happens.
        connect(txtRcvID, &QLineEdit::textChanged, this, [this] {
            if (!optListofRcvIds->isChecked()) optListofRcvIds->setChecked(true);
        });
        connect(txtRcvID, &QLineEdit::returnPressed, this, [this] { cmdAddtoList_Click(); });
        connect(cmdAddtoList, &QPushButton::clicked, this, [this] { cmdAddtoList_Click(); });
        connect(cmdRemove, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
        connect(cmdClearList, &QPushButton::clicked, this, [this] { cmdClearList_Click(); });
    }

    // Page 4: carrier options.
    {
        QWidget* p = addPage(4);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 5 of 9: Carrier Options", "Label5", p));
        v->addWidget(label("The following information is the same information you would normally find by going to "
                           "Settings\\Carrier Setup Screens from the main menu. After you have created this carrier, "
                           "you may add or modify the following information in the carrier setup screen. We have "
                           "provided a few of the key fields here for your convenience so that we may place these "
                           "values in your carrier screen for you for this new carrier.",
                           "lblCarrierOptionsDescribed", p, true));
        auto* f6 = frame("6: Submitter Information: ", "Frame6", p);
        auto* g6 = new QGridLayout(f6);
        txtSubID = edit("txtSubID", f6);
        txtClaimsPassword = edit("txtClaimsPassword", f6);
        optSubIsOrg = option("The submitter is an organization", "optSubIsOrg", f6);
        // As on the receiver page, this is set before the signal is connected, so optSubKind_Click
        // does not run at the start. The caption of lblSub1 and the two hide() calls below set up
        // the matching state for an organization by hand and must agree with what that method
        // does.
        optSubIsOrg->setChecked(true);
        OptSubIsPerson = option("The submitter is an individual person", "OptSubIsPerson", f6);
        lblSub1 = label("Submitter Organization Name", "lblSub1", f6);
        txtSubLastName = edit("txtSubLastName", f6);
        lblSub2 = label("Submitter First Name", "lblSub2", f6);
        txtSubFirstName = edit("txtSubFirstName", f6);
        g6->addWidget(label("Submitter ID number:", "lblSubID", f6), 0, 0);
        g6->addWidget(txtSubID, 0, 1);
        g6->addWidget(label("Claims file password", "lblClaimsPassword", f6), 0, 2);
        g6->addWidget(txtClaimsPassword, 0, 3);
        g6->addWidget(optSubIsOrg, 1, 0, 1, 2);
        g6->addWidget(OptSubIsPerson, 1, 2, 1, 2);
        g6->addWidget(lblSub1, 2, 0);
        g6->addWidget(txtSubLastName, 2, 1);
        g6->addWidget(lblSub2, 2, 2);
        g6->addWidget(txtSubFirstName, 2, 3);
        // Keeps the label as wide as its longer caption, so the columns do not shift when
        // optSubKind_Click changes it to the shorter "Submitter Last Name". The font metrics make
        // the width follow the font in use, and 4 pixels are added.
        lblSub1->setMinimumWidth(lblSub1->fontMetrics().horizontalAdvance(QStringLiteral("Submitter Organization Name")) + 4);
        lblSub2->hide();
        txtSubFirstName->hide();
        v->addWidget(f6);
        auto* f7 = frame("7: Contact Information", "Frame7", p);
        auto* g7 = new QHBoxLayout(f7);
        txtContactPerson = edit("txtContactPerson", f7);
        txtContactPhone = phoneBox("txtContactPhone", f7);
        g7->addWidget(label("Person to Contact:", "lblContactPerson", f7));
        g7->addWidget(txtContactPerson);
        g7->addWidget(label("Contact Phone:", "lblContactPhone", f7));
        g7->addWidget(txtContactPhone);
        v->addWidget(f7);
        v->addStretch(1);
        // Listening to one of the two options is enough: choosing either changes the state of
        // optSubIsOrg, so the handler runs in both directions.
        connect(optSubIsOrg, &QRadioButton::toggled, this, [this] { optSubKind_Click(); });
        // These boxes are upper-cased while the user types. The submitter ID is not among them and
        // keeps its case.
        for (QLineEdit* box : {txtClaimsPassword, txtSubLastName, txtSubFirstName, txtContactPerson})
            forceUpperCase(box);
    }

    // Page 5: technical information.
    {
        QWidget* p = addPage(5);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 6 of 9: Technical Information", "lblTechnicalInfo", p));
        // Builds one question with a preselected recommended option and a box for another value.
        // The three reference parameters receive the new widgets, so each call fills the dialog's
        // own members, which answers() reads later. The option and the text are read separately
        // there: a typed value is passed on along with the flag that tells whether "Other" was
        // chosen.
        auto question = [&](const char* caption, const char* frameName, const char* recommended,
                            const char* recommendedName, const char* otherName, const char* textName,
                            QRadioButton*& optRecommended, QRadioButton*& optOther, QLineEdit*& text) {
            auto* f = frame(caption, frameName, p);
            auto* h = new QHBoxLayout(f);
            optRecommended = option(recommended, recommendedName, f);
            optRecommended->setChecked(true);
            optOther = option("Use Other (Specify) :", otherName, f);
            text = edit(textName, f);
            h->addWidget(optRecommended);
            h->addWidget(optOther);
            h->addWidget(text, 1);
            v->addWidget(f);
        };
        question("8: Application Receiver Code: (Also Known as GS03)", "Frame11", "Use Receiver ID (recommended)",
                 "optGS03UseRCVID", "optGS03UseOther", "txtGS03", optGS03UseRCVID, optGS03UseOther, txtGS03);
        question("9: Interchange Receiver ID (Also Known as ISA08)", "Frame9", "Use Receiver ID (recommended)",
                 "optISA08UseRCVID", "optISA08UseOther", "txtISA08", optISA08UseRCVID, optISA08UseOther, txtISA08);
        question("10: Interchange Sender ID (Also Known as ISA06)", "Frame8", "Use Submitter ID (recommended)",
                 "optISA06UseSubID", "optISA06UseOther", "txtISA06", optISA06UseSubID, optISA06UseOther, txtISA06);
        question("11: Application Sender Code (Also Known as GS02)", "Frame10", "Use Submitter ID (recommended)",
                 "optGS02UseSub", "optGS02UseOther", "txtGS02", optGS02UseSub, optGS02UseOther, txtGS02);
        question("12: Submitter Identifier (Also Known as Loop 1000A NM109)", "Frame12",
                 "Use Submitter ID (recommended)", "optNM109UseSUB", "optNM109UseOther", "txtNM109", optNM109UseSUB,
                 optNM109UseOther, txtNM109);
        v->addStretch(1);
    }

    // Page 6: claim reason and type.
    {
        QWidget* p = addPage(6);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 7 of 9: Claim reason and type", "lblClaimType", p));
        v->addWidget(label("The Carrier Name you select in number 13 below is very important. While the carrier "
                           "nickname is used to refer to the carrier in reports and selection screens, the name below "
                           "is the name that is placed in the claims files that you submit. Since many carriers do "
                           "check this field, you will want to make sure it is correct.",
                           "lblCarName", p, true));
        auto* f13 = frame("13: Receiver Name (Also Known As Loop 1000A NM103) :", "Frame13", p);
        auto* h13 = new QHBoxLayout(f13);
        txtContractorName = edit("txtContractorName", f13);
        h13->addWidget(label("This is the name of the carrier as they wish to be called:", "lblContractorName", f13));
        h13->addWidget(txtContractorName, 1);
        v->addWidget(f13);
        // Like the questions of the page before, but the alternative is an editable code list. It
        // starts empty, so choosing the second option without picking or typing a code gives an
        // empty text.
        auto choice = [&](const char* caption, const char* frameName, const char* formCaption, const char* formName,
                          const char* otherName, const char* comboName, const std::vector<std::string>& items,
                          QRadioButton*& optForm, QRadioButton*& optOther, QComboBox*& combo) {
            auto* f = frame(caption, frameName, p);
            auto* g = new QGridLayout(f);
            optForm = option(formCaption, formName, f);
            optForm->setChecked(true);
            optOther = option("This carrier will always be: ", otherName, f);
            combo = codeCombo(comboName, items, f);
            g->addWidget(optForm, 0, 0, 1, 2);
            g->addWidget(optOther, 1, 0);
            g->addWidget(combo, 1, 1);
            g->setColumnStretch(1, 1);
            v->addWidget(f);
        };
        choice("14: Choose a Billing Provider ID type (Loop 2010AA REF01) or let the form default the value:",
               "Frame14", "Use the form to determine the type of ID", "optUseFormForIDType", "optREF01UseOther",
               "cboREF01", Ref01Items(), optUseFormForIDType, optREF01UseOther, cboREF01);
        choice("15: Choose a filing type (Loop 2000B SBR09) or let the form default the value:", "Frame15",
               "Use the form to determine the filing type", "optUseFormForFilingType", "optSBR09UseOther", "cboSBR09",
               Sbr09Items(), optUseFormForFilingType, optSBR09UseOther, cboSBR09);
        v->addStretch(1);
    }

    // Page 7: claim file formatting.
    {
        QWidget* p = addPage(7);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Page 8 of 9: Claim File Formatting", "lblPg8", p));
        v->addWidget(label("While the ANSI specifications allow the sender to specify in the claims file the value of "
                           "the element, subelement, and segment terminators, some carriers require specific "
                           "characters in these positions.",
                           "lblFormatting", p, true));
        // Builds one separator question. `code` is the character code to preselect and at the same
        // time the position in the list, as separatorCombo keeps the two equal. The file option
        // only sets a flag in answers(); the code in the caption is not read from anywhere.
        auto separator = [&](const char* caption, const char* frameName, const char* useName, const char* comboName,
                             int code, const char* fileCaption, const char* fileName, QRadioButton*& optUse,
                             QComboBox*& combo, QRadioButton*& optFile) {
            auto* f = frame(caption, frameName, p);
            auto* g = new QGridLayout(f);
            optUse = option("Replace with", useName, f);
            optUse->setChecked(true);
            combo = separatorCombo(comboName, code, f);
            optFile = option(fileCaption, fileName, f);
            g->addWidget(optUse, 0, 0);
            g->addWidget(combo, 0, 1);
            g->addWidget(label("(recommended)", nullptr, f), 0, 2);
            g->addWidget(optFile, 1, 0, 1, 3);
            g->setColumnStretch(3, 1);
            v->addWidget(f);
        };
        // The preselected codes of the three calls are 42 for "*", 58 for ":" and 126 for "~". For
        // example, the element box opens on item 42, and answers() reads the code back from that
        // item's text.
        separator("16: Specify Element Terminators ", "Frame16", "optElementUse", "cboElement", 42,
                  "Use input file value (ASCII 29)", "optElementUseFile", optElementUse, cboElement, optElementUseFile);
        separator("17: Specify SubElement Terminators ", "Frame17", "optSubElementUse", "cboSubElement", 58,
                  "Use input file value (ASCII 31)", "optSubElementUseFile", optSubElementUse, cboSubElement,
                  optSubElementUseFile);
        separator("18: Specify Segment Terminators ", "Frame18", "optSegmentUse", "cboSegment", 126,
                  "Use input file value (ASCII 28)", "optSegmentUseFile", optSegmentUse, cboSegment, optSegmentUseFile);
        auto* f19 = frame("19: Unwrap Claim file (removes carriage return/line feeds)", "Frame19", p);
        auto* h19 = new QHBoxLayout(f19);
        optUnwrap = option("Unwrap (recommended)", "optUnwrap", f19);
        optUnwrap->setChecked(true);
        optKeepWrapped = option("Leave each segment as its own record", "optKeepWrapped", f19);
        h19->addWidget(optUnwrap);
        h19->addWidget(optKeepWrapped);
        h19->addStretch(1);
        v->addWidget(f19);
        v->addStretch(1);
    }

    // Page 8: the final page.
    {
        QWidget* p = addPage(8);
        auto* v = new QVBoxLayout(p);
        v->addWidget(pageTitle("Final Page!", "lblFinalPage", p));
        v->addWidget(label("That's it! The wizard now has all of the information it needs in order to create your "
                           "custom carrier. It is now time for the program to take the answers you have provided and "
                           "make the necessary changes to the many support files that you will need. Once you click "
                           "the finish button, you will see a progress bar below, as well as a description of the "
                           "current activity. Once the program has created your custom carrier, this screen will "
                           "disappear, and you may begin using your new carrier to process and submit files. After "
                           "you begin to get paid from this new carrier, we ask that you drop us an e-mail and let us "
                           "know, so that others may enjoy the use of the new carrier.",
                           "lblFinished", p, true));
        auto* h = new QHBoxLayout;
        h->addWidget(label("Current Action:", "lblCurrentAction", p));
        // Empty until Finish is clicked. The callback that cmdFinish_Click hands to the creation
        // writes each activity text here.
        lblCurrently = label("", "lblCurrently", p);
        h->addWidget(lblCurrently, 1);
        v->addLayout(h);
        progbarCreate = new QProgressBar(p);
        progbarCreate->setObjectName("progbarCreate");
        progbarCreate->setValue(0);
        progbarCreate->setTextVisible(false);
        v->addWidget(progbarCreate);
        v->addStretch(1);
    }

    // Options that belong together on one page form one group.
    auto group = [this](std::initializer_list<QRadioButton*> options) {
        auto* g = new QButtonGroup(this);
        for (QRadioButton* o : options) g->addButton(o);
    };
    group({optGS03UseRCVID, optGS03UseOther});
    group({optISA08UseRCVID, optISA08UseOther});
    group({optISA06UseSubID, optISA06UseOther});
    group({optGS02UseSub, optGS02UseOther});
    group({optNM109UseSUB, optNM109UseOther});
    group({optUseFormForIDType, optREF01UseOther});
    group({optUseFormForFilingType, optSBR09UseOther});
    group({optElementUse, optElementUseFile});
    group({optSubElementUse, optSubElementUseFile});
    group({optSegmentUse, optSegmentUseFile});
    group({optUnwrap, optKeepWrapped});
}

// Sets the help topic in the shared values and on the window, then reads the licence and the
// abbreviations as two separate numbered steps of the error guard. Runs once, from the
// constructor, so abbreviations that come into use while the wizard is open are not noticed by its
// page checks.
void frmAddCustomCarrier::Form_Load() {
    shared_.HelpTopicID = kCustomCarrierHelpTopic;
    qm::ui::setHelpTopic(this, kCustomCarrierHelpTopic);
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(2, [&] {
        const std::filesystem::path file = fs::resolveCaseBlind(fs::EndingSlash(shared_.DataFolder) + std::string(kLicenseFile));
        std::string error;
        const auto bytes = fs::readFile(file, &error);
        // An unreadable file becomes a numbered error that names the path, thrown inside the step
        // so that it reaches the guard. It also keeps the loop below from dereferencing an empty
        // result.
        if (!bytes) throw NumberedError(53, "File not found: " + file.string());
        std::size_t start = 0;
        // Splits the bytes into lines ending in LF or CR LF. "A", CR LF, CR LF, "B" gives the
        // three items "A", "" and "B", so blank lines of the licence stay visible. A line end at
        // the very end adds no extra item, because `start` then equals the size, and an empty file
        // adds none at all.
        while (start < bytes->size()) {
            std::size_t end = bytes->find('\n', start);
            // The last line may have no line end. Taking the size as its end makes `start` pass
            // the size in the next step, which stops the loop.
            if (end == std::string::npos) end = bytes->size();
            std::string line = bytes->substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Passing the list to the constructor appends the item and makes the list its owner,
            // so it is not deleted here.
            auto* item = new QListWidgetItem(fromCp1252(line), lstLegal);
            item->setFont(lstLegal->font());
            start = end + 1;
        }
    });
    guard.step(4, [&] {
        // Kept in the member as well as shown, because cmdNext_Click passes the member to
        // CanClickNext. If this step fails, the member keeps what it held before.
        abbrsInUse_ = AbbreviationsInUse(shared_.DataFolder);
        for (const std::string& abbr : abbrsInUse_) lstCarAbbrs->addItem(fromCp1252(abbr));
    });
    picAddCustomCarrierWizard->setCurrentIndex(0);
}

int frmAddCustomCarrier::page() const { return picAddCustomCarrierWizard->currentIndex(); }

// Takes a snapshot of all pages, including those the user has not reached, which then give their
// preset values. cmdNext_Click therefore passes the page number along with it, so that the check
// can tell which part is due. Nothing is validated here.
CustomCarrierAnswers frmAddCustomCarrier::answers() const {
    CustomCarrierAnswers a;
    a.legalAgree = optLegalAgree->isChecked();
    a.nickname = textOf(txtCarNickName);
    a.ediContact = textOf(txtEDIContact);
    a.ediPhone = digitsOf(txtEDIPhone);
    a.modemPhone = textOf(txtModemPhone);
    a.abbr = textOf(txtAbbr);
    a.oneRcvId = optOneRcvID->isChecked();
    a.singleRcvId = textOf(txtSingleRecevierID);
    // The list is copied even when the single-ID option is chosen, and the single ID even when the
    // list is. oneRcvId tells the receiver of the answers which of the two applies.
    for (int i = 0; i < lstRcvIds->count(); ++i) a.rcvIds.push_back(toCp1252(lstRcvIds->item(i)->text()));
    a.subId = textOf(txtSubID);
    a.claimsPassword = textOf(txtClaimsPassword);
    a.subIsPerson = OptSubIsPerson->isChecked();
    a.subLastName = textOf(txtSubLastName);
    a.subFirstName = textOf(txtSubFirstName);
    a.contactPerson = textOf(txtContactPerson);
    a.contactPhone = digitsOf(txtContactPhone);
    a.gs03Other = optGS03UseOther->isChecked();
    a.gs03 = textOf(txtGS03);
    a.isa08Other = optISA08UseOther->isChecked();
    a.isa08 = textOf(txtISA08);
    a.isa06Other = optISA06UseOther->isChecked();
    a.isa06 = textOf(txtISA06);
    a.gs02Other = optGS02UseOther->isChecked();
    a.gs02 = textOf(txtGS02);
    a.nm109Other = optNM109UseOther->isChecked();
    a.nm109 = textOf(txtNM109);
    a.receiverName = textOf(txtContractorName);
    a.ref01Other = optREF01UseOther->isChecked();
    a.ref01 = toCp1252(cboREF01->currentText());
    a.sbr09Other = optSBR09UseOther->isChecked();
    a.sbr09 = toCp1252(cboSBR09->currentText());
    // Each separator is passed on both as the text shown and, below, as the code read from it. A
    // text that names no character gives the code -1, which lies outside the range of a byte and
    // so cannot be taken for a real code.
    a.elementText = toCp1252(cboElement->currentText());
    a.subElementText = toCp1252(cboSubElement->currentText());
    a.segmentText = toCp1252(cboSegment->currentText());
    a.element = separatorCode(cboElement);
    a.subElement = separatorCode(cboSubElement);
    a.segment = separatorCode(cboSegment);
    a.elementUseFile = optElementUseFile->isChecked();
    a.subElementUseFile = optSubElementUseFile->isChecked();
    a.segmentUseFile = optSegmentUseFile->isChecked();
    a.unwrap = optUnwrap->isChecked();
    return a;
}

// The typed texts of a page that the stored text could not hold whole.
std::optional<std::string> frmAddCustomCarrier::typedLetterRefusal(int i) const {
    // Pairs the name of each field with its text as typed, before any conversion to Windows-1252.
    // The texts are collected whichever option is selected, so a letter in a box that is currently
    // not in use counts too. Pages without a case here pass an empty list.
    std::vector<std::pair<std::string, QString>> typed;
    switch (i) {
    case 2:
        // The masked phone box of this page is left out, as digitsOf reduces it to the characters
        // 0 to 9 anyway.
        typed = {{"carrier name", txtCarNickName->text()},
                 {"EDI contact name", txtEDIContact->text()},
                 {"modem telephone number", txtModemPhone->text()}};
        break;
    case 3:
        // The single ID and each listed ID go under the same field name, so a message built from
        // that name does not tell which of them is meant.
        typed = {{"Receiver ID", txtSingleRecevierID->text()}};
        for (int row = 0; row < lstRcvIds->count(); ++row)
            typed.push_back({"Receiver ID", lstRcvIds->item(row)->text()});
        break;
    case 4:
        typed = {{"Submitter ID", txtSubID->text()},
                 {"Claims Password", txtClaimsPassword->text()},
                 {"Submitter Last or Organization Name", txtSubLastName->text()},
                 {"Submitter First Name", txtSubFirstName->text()},
                 {"Contact Name", txtContactPerson->text()}};
        break;
    case 5:
        typed = {{"Application Receiver Code", txtGS03->text()},
                 {"Interchange Receiver ID", txtISA08->text()},
                 {"Interchange Sender ID", txtISA06->text()},
                 {"Application Sender Code", txtGS02->text()},
                 {"Submitter Identifier", txtNM109->text()}};
        break;
    case 6:
        typed = {{"receiver's name", txtContractorName->text()},
                 {"Billing Provider ID type", cboREF01->currentText()},
                 {"Claim Filing Indicator", cboSBR09->currentText()}};
        break;
    default:
        break;
    }
    return TypedLetterRefusal(typed);
}

// Moves one page on if the current page passes. The first refusal is shown and the page stays as
// it is, so the user sees one message per click.
void frmAddCustomCarrier::cmdNext_Click() {
    const int i = page();
    // Nothing follows the last page. Next is disabled there, but the test also covers a direct
    // call of this method.
    if (i >= kWizardPages - 1) return;
    // The letters are checked first, on the unconverted text. CanClickNext works on answers(),
    // whose texts have already been converted to Windows-1252, so it is asked only when this check
    // has no objection.
    std::optional<std::string> refusal = typedLetterRefusal(i);
    if (!refusal) refusal = CanClickNext(i, answers(), abbrsInUse_);
    if (refusal) {
        prompter_.messageBox(*refusal, std::string(kCannotMoveTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
        return;
    }
    // Page 7 is the last one with questions, so this step leads to the final page, where Finish
    // takes over from Next. The 7 is written out and has to change together with kWizardPages when
    // pages are added or removed.
    if (i == 7) {
        cmdFinish->setEnabled(true);
        cmdNext->setEnabled(false);
    }
    picAddCustomCarrierWizard->setCurrentIndex(i + 1);
}

// Goes back without any check, so an unfinished page can be left this way, and all entries stay in
// their widgets. Next is enabled and Finish disabled whatever the page; that matters when leaving
// the final page, and on the others it changes nothing.
void frmAddCustomCarrier::cmdBack_Click() {
    const int i = page();
    if (i < 1) return;
    cmdNext->setEnabled(true);
    cmdFinish->setEnabled(false);
    picAddCustomCarrierWizard->setCurrentIndex(i - 1);
}

void frmAddCustomCarrier::cmdCancel_Click() { reject(); }

void frmAddCustomCarrier::cmdHelp_Click() {
    help_.showHelp(kCustomCarrierHelpTopic, shared_.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
}

// Opens the questionnaire as a topic of the help system, choosing between the two help sets just
// as cmdHelp_Click does.
void frmAddCustomCarrier::cmdPrintQuestions_Click() {
    help_.showHelp(kQuestionnaireHelpTopic, shared_.IsAltaPoint ? dlg::HelpSet::AltaPoint : dlg::HelpSet::General);
}

void frmAddCustomCarrier::cmdFinish_Click() {
    // The ports refer to the dialog's own members, and the callback captures the dialog, so they
    // are valid only while it exists. The address of rowWritten_ is passed because that member
    // outlives a single click: what one attempt records there is still present when Finish is
    // pressed again.
    CustomCarrierPorts ports{shared_, store_, prompter_, placesRoot_, [this](const std::string& text) {
                                 lblCurrently->setText(fromCp1252(text));
                                 // The creation runs inside this click handler, so the event loop
                                 // gets no turn to paint the label. repaint() draws it at once; a
                                 // plain update would be left waiting until control returns.
                                 lblCurrently->repaint();
                             },
                             &rowWritten_};
    // Pages 2 to 6 are the ones for which typedLetterRefusal collects texts. They are checked once
    // more before anything is created, and the first refusal ends the click with the dialog still
    // on the final page.
    for (int i = 2; i <= 6; ++i)
        if (auto refusal = typedLetterRefusal(i)) {
            prompter_.messageBox(*refusal, std::string(kCannotMoveTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
    // On failure the dialog stays open with all answers in place and Finish still enabled, so the
    // user can try again or go back and change something.
    if (CreateCustomCarrier(ports, answers())) accept();
}

// Enables the single box and disables the list's controls. Nothing is cleared, so IDs already
// listed are there again when the user switches back.
void frmAddCustomCarrier::optOneRcvID_Click() {
    txtSingleRecevierID->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{txtRcvID, cmdAddtoList, cmdRemove, lstRcvIds, cmdClearList})
        w->setEnabled(false);
}

// The counterpart of optOneRcvID_Click. Both methods name the same five list controls, so a
// control added to one belongs in the other as well.
void frmAddCustomCarrier::optListofRcvIds_Click() {
    txtSingleRecevierID->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{txtRcvID, cmdAddtoList, cmdRemove, lstRcvIds, cmdClearList})
        w->setEnabled(true);
}

// One box serves for both kinds of submitter: it holds the organization's name or the person's
// last name, and only its label changes. The first-name box is hidden but not emptied, so its text
// returns when the user switches back, and answers() passes it on together with subIsPerson.
void frmAddCustomCarrier::optSubKind_Click() {
    const bool person = OptSubIsPerson->isChecked();
    txtSubFirstName->setVisible(person);
    lblSub2->setVisible(person);
    lblSub1->setText(person ? QStringLiteral("Submitter Last Name") : QStringLiteral("Submitter Organization Name"));
}

// Reached from the Add button and from Enter in the box. Upper case is applied here, when the ID
// enters the list, and not while it is typed; "ab12" is listed as "AB12". An empty box adds
// nothing.
void frmAddCustomCarrier::cmdAddtoList_Click() {
    const QString text = txtRcvID->text();
    if (!text.isEmpty()) lstRcvIds->addItem(text.toUpper());
    txtRcvID->clear();
}

// Removes the first selected ID, or the last one in the list when none is selected. With three IDs
// and no selection, the one at position 2 goes. An empty list is left alone, since count() - 1
// would be no valid position.
void frmAddCustomCarrier::cmdRemove_Click() {
    if (lstRcvIds->count() == 0) return;
    for (int i = 0; i < lstRcvIds->count(); ++i)
        if (lstRcvIds->item(i)->isSelected()) {
            // takeItem hands ownership of the item to the caller, so it must be deleted here.
            // Returning straight away limits a click to one ID and avoids going on with positions
            // that have just moved up by one.
            delete lstRcvIds->takeItem(i);
            return;
        }
    delete lstRcvIds->takeItem(lstRcvIds->count() - 1);
}

void frmAddCustomCarrier::cmdClearList_Click() { lstRcvIds->clear(); }

}  // namespace qm::carriers::ui
