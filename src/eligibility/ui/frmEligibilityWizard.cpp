/*
 * Builds the eligibility wizard's pages in code and keeps one inquiry_ in step with what is typed
 * in them. A change in most boxes passes its text to inquiry_, notes a letter the request cannot
 * carry and redraws the segment previews; the look-ups fill the same boxes, so their values take
 * the same path. Next and Add ask inquiry_ for a refusal before they go on. Add copies the inquiry
 * into requests_ and clears the form for another, and Create File or Finish passes requests_ to
 * CreateRequestFiles and keeps the rows that come back. The constructor must build the controls
 * before Form_Load, which writes into them.
 */
#include "eligibility/ui/frmEligibilityWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include "common/error_guard.h"
#include "eligibility/request_batch.h"
#include "eligibility/wizard_tables.h"
#include "intake/working_copy.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/twips.h"

namespace qm::eligibility {

namespace {

using ui::fromCp1252;
using ui::toCp1252;
using ui::twips;

// The pages stand at this place in the window.
constexpr int kPagesLeft = 120;
constexpr int kPagesWidth = 6795;
constexpr int kPagesHeight = 3345;

// The boxes of a person (patient or subscriber) with their labels: each on
// a line 360 twips below the last, the chart number above the names.
struct PersonBox {
    // `line` counts from the row of the names, so -1 is the row above it. With the names at 1560,
    // the patient's chart box stands at 1560 - 360 = 1200, level with the button beside it.
    const char* caption;
    int labelLeft, labelWidth, boxLeft, boxWidth, line;
    QRect labelPlace(int namesTop) const { return twips(labelLeft, namesTop + line * 360, labelWidth, 255); }
    QRect boxPlace(int namesTop) const { return twips(boxLeft, namesTop + line * 360, boxWidth, 285); }
};
// The position in this table is also the box number passed to inquiry_ and used by previewFor, so
// the order may not change by itself. Entry 0, the chart, is used on the patient page alone.
constexpr PersonBox kPersonBoxes[9] = {
    {"Chart", 60, 975, 1080, 1455, -1},   {"Last Name", 60, 975, 1080, 1815, 0}, {"First", 2520, 855, 3480, 1215, 0},
    {"Middle", 4725, 615, 5400, 255, 0},  {"Address", 60, 975, 1080, 4575, 1},  {"City", 60, 975, 1080, 1575, 2},
    {"State", 2715, 495, 3240, 375, 2},   {"Zip Code", 3795, 975, 4800, 855, 2}, {"Birth Date", 60, 975, 1080, 1335, 3},
};
// The sex boxes are placed by hand on the birth date line, three lines down: 1560 + 3 * 360 = 2640
// for the patient and 1440 + 3 * 360 = 2520 for the subscriber. A change here has to be made there
// too.
constexpr int kPatientNamesTop = 1560;
constexpr int kSubscriberNamesTop = 1440;

// The first character of a box's text that Windows-1252 cannot hold (its
// text for the request loses it), or none.
std::optional<UnsendableLetter> lostLetter(const QString& text) {
    // Counts whole characters from 1, so a letter that takes two UTF-16 units still moves the
    // position by one. A typed "?" is no loss, although it looks like the substitute: "a?"
    // followed by a Cyrillic letter gives position 3, not 2.
    int position = 0;
    for (const char32_t code : text.toUcs4()) {
        ++position;
        const QString one = QString::fromUcs4(&code, 1);
        if (code != U'?' && toCp1252(one) == "?") return UnsendableLetter{position, code};
    }
    return std::nullopt;
}

// Gives the members of a control array their names: "txtPtInfo" and 3 make "txtPtInfo3".
QString arrayName(const char* name, int index) { return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(index); }

QLabel* label(QWidget* parent, const QString& name, const QString& caption, const QRect& place, bool bold = true,
              Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setAlignment(align);
    // font() gives the font for reading only, so a copy is changed and set back. The size and
    // family the label inherited stay as they are.
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// An instruction text at the top of a page, with its line beneath.
QLabel* instruction(QWidget* page, const char* name, const QString& text, const QRect& place, const char* lineName,
                    int lineLeft, int lineTop, int lineRight) {
    QLabel* l = label(page, QLatin1String(name), text, place, false, Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    auto* line = new QFrame(page);
    line->setObjectName(QLatin1String(lineName));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line is 30 twips high, with lineTop at its middle: a lineTop of 700 covers 685 to 715.
    line->setGeometry(twips(lineLeft, lineTop - 15, lineRight - lineLeft, 30));
    return l;
}

QLineEdit* textBox(QWidget* parent, const QString& name, const QRect& place) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    return box;
}

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, const QRect& place, bool bold) {
    // Radio buttons with the same parent exclude one another, so the parent passed in decides
    // which options form a choice.
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QLatin1String(name));
    o->setGeometry(place);
    if (bold) {
        QFont f = o->font();
        f.setBold(true);
        o->setFont(f);
    }
    return o;
}

// A segment slot: a one-line preview at the foot of its page.
QLabel* slot(QWidget* page, const char* name, const QRect& place) {
    QLabel* l = label(page, QLatin1String(name), QString(), place, false, Qt::AlignLeft | Qt::AlignVCenter);
    // The preview holds what the user typed, and text with angle brackets could otherwise be shown
    // as formatted text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// The order matters here: the pages first, then the buttons and the timer, and Form_Load at the
// end. The pages connect their handlers while they are built, so some handlers already run before
// the later controls exist.
frmEligibilityWizard::frmEligibilityWizard(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                                           intake::OutboxView& outbox, PracticeLookups* lookups, QWidget* parent)
    : QDialog(parent), shared_(shared), settings_(settings), prompter_(prompter), outbox_(outbox), lookups_(lookups),
      now_([] { return common::DateTime::now(); }) {
    setObjectName(QStringLiteral("frmEligibilityWizard"));
    setWindowTitle(QStringLiteral("Eligibility"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    picOptions_ = new QStackedWidget(this);
    picOptions_->setObjectName(QStringLiteral("picOptions"));
    picOptions_->setGeometry(twips(kPagesLeft, 0, kPagesWidth, kPagesHeight));
    // Empty pages are added first, so that each page constant is the index of its widget in the
    // stack. Next and Back move by these indexes.
    for (int i = 0; i < kPageCount; ++i) {
        auto* page = new QWidget;
        page->setObjectName(arrayName("picOptions", i));
        picOptions_->addWidget(page);
    }
    buildWelcomePage(picOptions_->widget(kWelcome));
    buildPatientPage(picOptions_->widget(kPatient));
    buildSubscriberPage(picOptions_->widget(kSubscriber));
    buildPayerPage(picOptions_->widget(kPayer));
    buildProviderPage(picOptions_->widget(kProvider));
    buildServicePage(picOptions_->widget(kService));
    buildListPage(picOptions_->widget(kRequestList));

    auto* cmdCancel = ui::makeButton(this, "cmdCancel", QStringLiteral("&Cancel"), twips(120, 3360, 1335, 375));
    auto* cmdBack = ui::makeButton(this, "cmdBack", QStringLiteral("&Back"), twips(1560, 3360, 1335, 375));
    auto* cmdNext = ui::makeButton(this, "cmdNext", QStringLiteral("&Next"), twips(4200, 3360, 1335, 375));
    cmdFinish_ = ui::makeButton(this, "cmdFinish", QStringLiteral("&Finish"), twips(5640, 3360, 1335, 375));
    // Off until the user picks the option on the list page that the list is finished; that
    // option's handler switches it.
    cmdFinish_->setEnabled(false);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdBack, &QPushButton::clicked, this, &frmEligibilityWizard::cmdBack_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmEligibilityWizard::cmdNext_Click);
    connect(cmdFinish_, &QPushButton::clicked, this, &frmEligibilityWizard::cmdFinish_Click);

    tmrConnect_ = new QTimer(this);
    tmrConnect_->setObjectName(QStringLiteral("tmrConnect"));
    // The timer fires from the event loop, after the constructor has returned, so connecting to
    // the practice does not hold up the building of the window. It is started in Form_Load, and
    // only when the look-ups are offered.
    tmrConnect_->setInterval(5);
    tmrConnect_->setSingleShot(true);
    connect(tmrConnect_, &QTimer::timeout, this, &frmEligibilityWizard::tmrConnect_Timer);

    ui::filterKeysBeforeControls(this);
    // Comes last because SetupForm clears boxes and fills lists on several pages, and the signals
    // this sends reach the handlers connected above.
    Form_Load();
}

// The clock is read again at each use: by the checks behind Next and Add, and by the writing of
// the request files.
void frmEligibilityWizard::setClock(std::function<common::DateTime()> now) { now_ = std::move(now); }

int frmEligibilityWizard::currentPage() const { return picOptions_->currentIndex(); }

// ---- the pages ------------------------------------------------------------

void frmEligibilityWizard::buildWelcomePage(QWidget* page) {
    auto* picInsCard = new QLabel(page);
    picInsCard->setObjectName(QStringLiteral("picInsCard"));
    picInsCard->setFrameShape(QFrame::Box);
    picInsCard->setGeometry(twips(120, 240, 2415, 1600));
    picInsCard->setAlignment(Qt::AlignCenter);
    picInsCard->setTextFormat(Qt::PlainText);
    picInsCard->setText(QStringLiteral("INSURANCE CARD\n\nMember ID\nGroup\nPayer ID"));
    QLabel* intro = label(page, QStringLiteral("lblEligibilityIntro"),
                          QStringLiteral("Welcome to the Quillmark eligibility wizard. This wizard makes it easy for you "
                                         "to submit eligibility requests to any of the insurance companies supported "
                                         "by the Quillmark. Press the <Next> button to continue..."),
                          twips(2640, 240, 3855, 1575), false, Qt::AlignLeft | Qt::AlignTop);
    // The text holds "<Next>", which could be taken for a tag and disappear if the label read it
    // as formatted text.
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
}

void frmEligibilityWizard::buildPatientPage(QWidget* page) {
    instruction(page, "lblOnPicOne",
                QStringLiteral("Please enter the information below for the SUBSCRIBER you wish to check eligibility "
                               "for and press the <Next> button to continue. All of the fields below are required."),
                twips(120, 180, 6495, 495), "lnOnPic1", 0, 700, 6600);
    // One loop makes the label and the box of each entry and connects the box under the same
    // number, so place, caption and meaning in inquiry_ cannot drift apart.
    for (int i = 0; i < 9; ++i) {
        label(page, arrayName("lblPtInfo", i), QLatin1String(kPersonBoxes[i].caption),
              kPersonBoxes[i].labelPlace(kPatientNamesTop));
        QLineEdit* box = textBox(page, arrayName("txtPtInfo", i), kPersonBoxes[i].boxPlace(kPatientNamesTop));
        txtPtInfo_[static_cast<std::size_t>(i)] = box;
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            inquiry_.txtPtInfo_Change(i, toCp1252(text));
            // The letter is looked for in the Unicode text, because after the conversion a lost
            // letter and a typed question mark look the same. The result is set at each change, so
            // correcting the box takes the note away again.
            inquiry_.setUnsendable(RequestBox::Patient, i, lostLetter(text));
            refreshSlots();
        });
    }
    label(page, QStringLiteral("lblPtInfo9"), QStringLiteral("Sex"), twips(2715, 2640, 495, 255));
    cboPtSex_ = ui::makeEditableCombo(page, "cboPtSex", twips(3240, 2640, 615, 315));
    connect(cboPtSex_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        inquiry_.cboPtSex_Change(toCp1252(text));
        refreshSlots();
    });
    // Set after the handler is connected, so that the "M" reaches inquiry_ as well. That handler
    // calls refreshSlots before the preview labels below exist, which is why refreshSlots tests
    // its labels.
    cboPtSex_->setEditText(QStringLiteral("M"));

    QLabel* lblPractice = label(page, QStringLiteral("lblPractice"), QStringLiteral("Practice"), twips(240, 840, 735, 255));
    cboAPPractice_ = ui::makeEditableCombo(page, "cboAPPractice", twips(1080, 840, 4575, 315));
    auto* cmdGetChart = ui::makeButton(page, "cmdGetChart", QString(), twips(2535, 1200, 285, 285));
    cmdGetChart->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdGetChart->setToolTip(QStringLiteral("Patient List"));
    connect(cmdGetChart, &QPushButton::clicked, this, &frmEligibilityWizard::cmdGetChart_Click);
    // These controls belong to the practice look-ups. Form_Load shows or hides the whole
    // collection at once, so a new look-up control has to be added to it.
    altaPointControls_.insert(altaPointControls_.end(), {cboAPPractice_, lblPractice, cmdGetChart});

    // The three previews lie on the same strip at the foot of the page, so just one may be visible
    // at a time; previewFor changes over between them.
    lblPtNameSeg_ = slot(page, "lblPtNameSeg", twips(360, 3000, 5295, 255));
    lblPtAddressSeg_ = slot(page, "lblPtAddressSeg", twips(360, 3000, 5295, 255));
    lblPtDemos_ = slot(page, "lblPtDemos", twips(480, 3000, 5175, 255));
    // Until a box takes the focus, the name slot shows.
    for (QLabel* s : {lblPtAddressSeg_, lblPtDemos_}) s->hide();
}

void frmEligibilityWizard::buildSubscriberPage(QWidget* page) {
    instruction(page, "lblSBRIntro",
                QStringLiteral("If the patient is the insured, mark the option for \"Patient is the Insured\" and click "
                               "the <Next> button. Otherwise, fill in the following information about the SUBSCRIBER. "),
                twips(120, 200, 6495, 400), "lnOnPic2", 0, 680, 6600);
    optSelfInsured_ = option(page, "optSelfInsured", QStringLiteral("Patient is the Insured"),
                             twips(1080, 780, 2175, 195), true);
    optUseGuarantor_ = option(page, "optUseGuarantor", QStringLiteral("Use this Guarantor"),
                              twips(1080, 1020, 2175, 255), true);
    // Checked before the handler is connected, so the building of the page sends nothing to
    // inquiry_. SetupForm later enables or disables the boxes by a direct call.
    optSelfInsured_->setChecked(true);
    connect(optSelfInsured_, &QRadioButton::toggled, this, [this](bool on) {
        inquiry_.setSelfInsured(on);
        refreshGuarantorEnabled();
        refreshSlots();
    });
    // The subscriber has no chart box, so the numbers start at 1 and entry 0 of both arrays is not
    // filled here. Loops over these arrays have to start at 1 as well.
    for (int i = 1; i <= 8; ++i) {
        lblGuarantorInfo_[static_cast<std::size_t>(i)] =
            label(page, arrayName("lblGuarantorInfo", i), QLatin1String(kPersonBoxes[i].caption),
                  kPersonBoxes[i].labelPlace(kSubscriberNamesTop));
        QLineEdit* box = textBox(page, arrayName("txtGuarantorInfo", i), kPersonBoxes[i].boxPlace(kSubscriberNamesTop));
        txtGuarantorInfo_[static_cast<std::size_t>(i)] = box;
        // Goes the same way as the patient's boxes but under the Guarantor kind, so that box 1 of
        // one person is not mistaken for box 1 of the other.
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            inquiry_.txtGuarantorInfo_Change(i, toCp1252(text));
            inquiry_.setUnsendable(RequestBox::Guarantor, i, lostLetter(text));
            refreshSlots();
        });
    }
    lblGuarantorSex_ = label(page, QStringLiteral("lblGuarantorSex"), QStringLiteral("Sex"), twips(2715, 2520, 495, 255));
    cboGuarantorSex_ = ui::makeEditableCombo(page, "cboGuarantorSex", twips(3240, 2520, 615, 315));
    connect(cboGuarantorSex_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        inquiry_.cboGuarantorSex_Change(toCp1252(text));
        refreshSlots();
    });
    cboGuarantorSex_->setEditText(QStringLiteral("M"));
    lblSBRNameSeg_ = slot(page, "lblSBRNameSeg", twips(1080, 2880, 4575, 255));
    lblSBRAddressSeg_ = slot(page, "lblSBRAddressSeg", twips(960, 2880, 4815, 255));
    lblSBRDemos_ = slot(page, "lblSBRDemos", twips(1080, 2880, 4575, 255));
    // All three previews start hidden, unlike on the patient page. The first appears when a box of
    // the subscriber takes the focus.
    for (QLabel* s : {lblSBRNameSeg_, lblSBRAddressSeg_, lblSBRDemos_}) s->hide();
}

void frmEligibilityWizard::buildPayerPage(QWidget* page) {
    instruction(page, "lblForInsuranceInfo",
                QStringLiteral("Please answer the questions about this patient's INSURANCE and click the <Next> button "
                               "to continue."),
                twips(240, 480, 6495, 375), "Line1", 120, 900, 6720);
    QLabel* lblInsCode = label(page, QStringLiteral("lblInsCode"), QStringLiteral("Insurance Code:"),
                               twips(480, 1080, 1455, 255));
    // The insurance code is box 0 of the insurance boxes and serves the look-up, so it is shown
    // and cleared with the look-up controls. Boxes 1 to 3 are for every user.
    txtInsInfo_[0] = textBox(page, QStringLiteral("txtInsInfo0"), twips(2040, 1080, 1695, 285));
    label(page, QStringLiteral("lblInsInfo0"), QStringLiteral("Payer ID:"), twips(960, 1440, 975, 255));
    txtPayerID_ = textBox(page, QStringLiteral("txtPayerID"), twips(2040, 1440, 975, 285));
    label(page, QStringLiteral("lblInsInfo1"), QStringLiteral("Insurance Name:"), twips(480, 1800, 1455, 255), true,
          Qt::AlignLeft | Qt::AlignVCenter);
    txtInsInfo_[1] = textBox(page, QStringLiteral("txtInsInfo1"), twips(2040, 1800, 1935, 285));
    label(page, QStringLiteral("lblInsInfo2"), QStringLiteral("Insured ID:"), twips(480, 2160, 1455, 255));
    txtInsInfo_[2] = textBox(page, QStringLiteral("txtInsInfo2"), twips(2040, 2160, 1935, 285));
    label(page, QStringLiteral("lblInsInfo3"), QStringLiteral("Group ID:"), twips(480, 2520, 1455, 255));
    txtInsInfo_[3] = textBox(page, QStringLiteral("txtInsInfo3"), twips(2040, 2520, 1935, 285));
    for (int i = 0; i < 4; ++i)
        connect(txtInsInfo_[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            inquiry_.txtInsInfo_Change(i, toCp1252(text));
            inquiry_.setUnsendable(RequestBox::Insurance, i, lostLetter(text));
            refreshSlots();
        });
    // The payer ID is not part of the numbered insurance boxes. It has a kind of its own with the
    // single number 0.
    connect(txtPayerID_, &QLineEdit::textChanged, this, [this](const QString& text) {
        inquiry_.txtPayerID_Change(toCp1252(text));
        inquiry_.setUnsendable(RequestBox::PayerId, 0, lostLetter(text));
        refreshSlots();
    });
    auto* cmdGetIns = ui::makeButton(page, "cmdGetIns", QString(), twips(3735, 1080, 300, 300));
    cmdGetIns->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdGetIns->setToolTip(QStringLiteral("Address List"));
    connect(cmdGetIns, &QPushButton::clicked, this, &frmEligibilityWizard::cmdGetIns_Click);
    altaPointControls_.insert(altaPointControls_.end(), {cmdGetIns, txtInsInfo_[0], lblInsCode});
    lblCarrierName_ = label(page, QStringLiteral("lblCarrierName"), QString(), twips(3240, 1440, 3495, 255), false,
                            Qt::AlignLeft | Qt::AlignVCenter);
    // The payer's name comes from a table and is shown as it stands, not read as formatting.
    lblCarrierName_->setTextFormat(Qt::PlainText);
    lblPayerSeg_ = slot(page, "lblPayerSeg", twips(600, 2880, 3735, 255));
    lblInsuredGroupSeg_ = slot(page, "lblInsuredGroupSeg", twips(720, 2880, 3375, 255));
    lblInsuredGroupSeg_->hide();  // the payer slot shows until a box takes the focus
}

void frmEligibilityWizard::buildProviderPage(QWidget* page) {
    instruction(page, "lblForProviderInfo",
                QStringLiteral("The following information is required about the provider who will be rendering the "
                               "services. Please fill this information in and press the <Next> button to continue..."),
                twips(120, 200, 6495, 495), "Line2", 0, 720, 6720);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // labelIndex goes into the name of the label alone. inquiry_ knows a box by its row here, so
    // the Ins ID box is number 9 although its label is number 17. The right-aligned labels of the
    // first column all end at 975 twips, as in 0 + 975 and -120 + 1095.
    const struct {
        int labelIndex;
        const char* caption;
        QRect labelPlace, boxPlace;
        Qt::Alignment align;
    } rows[] = {
        {0, "Prov. Code", twips(0, 840, 975, 255), twips(1080, 840, 1695, 285), right},
        {1, "Last Name", twips(0, 1200, 975, 255), twips(1080, 1200, 1695, 285), right},
        {2, "First", twips(2760, 1200, 495, 255), twips(3360, 1200, 1335, 285), right},
        {3, "Middle", twips(4755, 1200, 615, 255), twips(5400, 1200, 255, 285), left},
        {4, "Address", twips(-120, 1560, 1095, 255), twips(1080, 1560, 4575, 285), right},
        {5, "City", twips(-120, 1920, 1095, 255), twips(1080, 1920, 1935, 285), right},
        {6, "State", twips(3120, 1920, 495, 255), twips(3720, 1920, 375, 285), left},
        {7, "Zip", twips(4320, 1920, 495, 255), twips(4800, 1920, 855, 285), left},
        {8, "Primary ID:", twips(-120, 2280, 1095, 255), twips(1080, 2280, 1575, 285), right},
        {17, "Ins ID:", twips(-120, 2640, 1095, 255), twips(1080, 2640, 1575, 285), right},
    };
    QLabel* lblPrvInfo0 = nullptr;
    // The row number is used in the name of the box, in txtPrvInfo_ and in the calls to inquiry_,
    // so a row may not be put in or moved without changing those uses.
    for (int i = 0; i <= 9; ++i) {
        QLabel* l = label(page, arrayName("lblPrvInfo", rows[i].labelIndex), QLatin1String(rows[i].caption),
                          rows[i].labelPlace, true, rows[i].align);
        if (i == 0) lblPrvInfo0 = l;
        QLineEdit* box = textBox(page, arrayName("txtPrvInfo", i), rows[i].boxPlace);
        txtPrvInfo_[static_cast<std::size_t>(i)] = box;
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            inquiry_.txtPRVInfo_Change(i, toCp1252(text));
            inquiry_.setUnsendable(RequestBox::Provider, i, lostLetter(text));
            refreshSlots();
        });
    }
    label(page, QStringLiteral("lblPrvInfo10"), QStringLiteral("Insurance ID type:"), twips(2760, 2640, 1695, 255));
    cboInsIDType_ = new QComboBox(page);
    cboInsIDType_->setObjectName(QStringLiteral("cboInsIDType"));
    cboInsIDType_->setGeometry(twips(4560, 2610, 2175, 315));
    connect(cboInsIDType_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index below 0 means that nothing is chosen, and then there is no name to pass on.
        if (index < 0) return;
        inquiry_.cboInsIDType_Click(toCp1252(cboInsIDType_->currentText()));
        refreshSlots();
    });
    auto* cmdGetPrv = ui::makeButton(page, "cmdGetPrv", QString(), twips(2775, 840, 300, 300));
    cmdGetPrv->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdGetPrv->setToolTip(QStringLiteral("Provider List"));
    connect(cmdGetPrv, &QPushButton::clicked, this, &frmEligibilityWizard::cmdGetPrv_Click);
    // The provider code box goes with its look-up: without the look-ups the box, its label and the
    // button are hidden together.
    altaPointControls_.insert(altaPointControls_.end(), {txtPrvInfo_[0], cmdGetPrv, lblPrvInfo0});

    label(page, QStringLiteral("Label1"), QStringLiteral("Primary Ins ID Type:"), twips(2760, 2280, 1815, 255), true,
          left);
    optTaxID_ = option(page, "optTaxID", QStringLiteral("Tax ID"), twips(4560, 2280, 975, 255), true);
    optSSN_ = option(page, "optSSN", QStringLiteral("SSN"), twips(5520, 2280, 735, 255), true);
    optTaxID_->setChecked(true);
    // The two options exclude each other, so the signal of one tells of both: on means SSN, off
    // means Tax ID.
    connect(optSSN_, &QRadioButton::toggled, this, [this](bool on) {
        inquiry_.setSsn(on);
        refreshSlots();
        // The choice concerns the primary ID, which is box 8, and previewFor shows that box in the
        // name preview. The same preview is brought up here so the user sees the effect at once.
        showOnly(lblPRVNameSeg_, {lblPRVAddressSeg_, lblPRVIDSeg_});
    });
    lblInsIDType_ = label(page, QStringLiteral("lblInsIDType"), QStringLiteral("1C"), twips(6360, 2280, 375, 255), false,
                          left);
    lblPRVNameSeg_ = slot(page, "lblPRVNameSeg", twips(360, 3000, 5175, 255));
    lblPRVAddressSeg_ = slot(page, "lblPRVAddressSeg", twips(360, 3000, 5415, 255));
    lblPRVIDSeg_ = slot(page, "lblPRVIDSeg", twips(360, 3000, 5175, 255));
    for (QLabel* s : {lblPRVAddressSeg_, lblPRVIDSeg_}) s->hide();  // the name slot shows until a box takes the focus
}

void frmEligibilityWizard::buildServicePage(QWidget* page) {
    instruction(page, "Label2",
                QStringLiteral("The following information is OPTIONAL. Add this information if you would like. Press "
                               "the <Next> button to continue..."),
                twips(240, 120, 6255, 375), "Line3", 120, 580, 6600);
    // The two frames are more than decoration: each is the parent of its three options, so a
    // choice about place or diagnosis does not undo the one about service type or CPT code.
    auto* fraICD9 = new QGroupBox(page);
    fraICD9->setObjectName(QStringLiteral("fraICD9"));
    fraICD9->setGeometry(twips(360, 600, 6135, 1150));
    auto* fraCPT = new QGroupBox(page);
    fraCPT->setObjectName(QStringLiteral("fraCPT"));
    fraCPT->setGeometry(twips(360, 1800, 6135, 1150));
    optNoPos_ = option(fraICD9, "optNoPos", QStringLiteral("Do Not Submit Place of Service or Diagnosis"),
                       twips(240, 200, 4095, 255), false);
    optSubmitPOS_ = option(fraICD9, "optSubmitPOS", QStringLiteral("Submit Place of Service of:"),
                           twips(240, 490, 2415, 255), false);
    cboPOS_ = ui::makeEditableCombo(fraICD9, "cboPOS", twips(2520, 440, 2535, 315));
    optSubmitICD9_ = option(fraICD9, "optSubmitICD9", QStringLiteral("Submit Diagnosis Code of:"),
                            twips(240, 800, 2175, 255), false);
    txtICD9_ = textBox(fraICD9, QStringLiteral("txtICD9"), twips(2520, 760, 1695, 285));
    optNoTos_ = option(fraCPT, "optNoTos", QStringLiteral("Do Not Submit Type of Service or CPT Code"),
                       twips(240, 210, 4575, 255), false);
    optSubmitTOS_ = option(fraCPT, "optSubmitTOS", QStringLiteral("Submit Type of Service of:"),
                           twips(240, 490, 2295, 255), false);
    cboTOS_ = ui::makeEditableCombo(fraCPT, "cboTOS", twips(2520, 480, 2535, 315));
    optSubmitCPT_ = option(fraCPT, "optSubmitCPT", QStringLiteral("Submit CPT Code of:"), twips(240, 820, 2415, 195),
                           false);
    txtCPT_ = textBox(fraCPT, QStringLiteral("txtCPT"), twips(2520, 800, 1695, 285));
    optNoPos_->setChecked(true);
    optNoTos_->setChecked(true);
    cboPOS_->setEditText(QStringLiteral("11 = Office"));
    cboTOS_->setEditText(QStringLiteral("01 = Medical Care"));

    // Runs for the option that goes off as well as for the one that comes on. It reads the buttons
    // and not the signal's value, so the last run leaves the right choice behind.
    const auto posChanged = [this] {
        inquiry_.posChoice = optSubmitICD9_->isChecked()  ? ServiceChoice::SubmitOther
                             : optSubmitPOS_->isChecked() ? ServiceChoice::SubmitCode
                                                          : ServiceChoice::DoNotSubmit;
        // Has to follow the assignment, because refreshServiceEnabled asks inquiry_, not the
        // buttons, which boxes are open.
        refreshServiceEnabled();
    };
    const auto tosChanged = [this] {
        inquiry_.tosChoice = optSubmitCPT_->isChecked()  ? ServiceChoice::SubmitOther
                             : optSubmitTOS_->isChecked() ? ServiceChoice::SubmitCode
                                                          : ServiceChoice::DoNotSubmit;
        refreshServiceEnabled();
    };
    for (QRadioButton* o : {optNoPos_, optSubmitPOS_, optSubmitICD9_}) connect(o, &QRadioButton::toggled, this, posChanged);
    for (QRadioButton* o : {optNoTos_, optSubmitTOS_, optSubmitCPT_}) connect(o, &QRadioButton::toggled, this, tosChanged);
    // These four texts appear in none of the previews, so they are stored directly and
    // refreshSlots is not called.
    connect(cboPOS_, &QComboBox::editTextChanged, this, [this](const QString& t) { inquiry_.pos = toCp1252(t); });
    connect(cboTOS_, &QComboBox::editTextChanged, this, [this](const QString& t) { inquiry_.tos = toCp1252(t); });
    connect(txtICD9_, &QLineEdit::textChanged, this, [this](const QString& t) { inquiry_.icd9 = toCp1252(t); });
    connect(txtCPT_, &QLineEdit::textChanged, this, [this](const QString& t) { inquiry_.cpt = toCp1252(t); });
    // The first options were checked before their handlers were connected, so the boxes are set to
    // match by this direct call.
    refreshServiceEnabled();
}

void frmEligibilityWizard::buildListPage(QWidget* page) {
    instruction(page, "lblListPic",
                QStringLiteral("Below is a list of the requests you have created thus far. Feel free to remove any of "
                               "the entries by selecting it and pressing the \"Remove Request\" button. You may also "
                               "add more requests by walking through the wizard again. Once you like the list as it "
                               "is, press the <Finish> button."),
                twips(120, 120, 6255, 690), "Line4", 0, 840, 6480);
    lsvRequests_ = new QTreeWidget(page);
    lsvRequests_->setObjectName(QStringLiteral("lsvRequests"));
    lsvRequests_->setGeometry(twips(0, 960, 6495, 975));
    lsvRequests_->setRootIsDecorated(false);
    // Several rows can be marked together; cmdRemoveRequest_Click takes out every marked one.
    lsvRequests_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lsvRequests_->setHeaderLabels({QStringLiteral("Chart"), QStringLiteral("Patient"), QStringLiteral("Guarantor"),
                                   QStringLiteral("Insurance"), QStringLiteral("Provider")});
    // The five columns share the list's width, so none runs past its edge.
    for (int c = 0; c < 5; ++c) lsvRequests_->setColumnWidth(c, ui::toPixels(1270));
    auto* cmdRemoveRequest =
        ui::makeButton(page, "cmdRemoveRequest", QStringLiteral("&Remove "), twips(5280, 2000, 1215, 300));
    connect(cmdRemoveRequest, &QPushButton::clicked, this, &frmEligibilityWizard::cmdRemoveRequest_Click);
    auto* frame1 = new QGroupBox(QStringLiteral("What would you like to do now?"), page);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(twips(0, 2300, 5535, 855));
    // Controls inside the frame take over its palette, so the colour meant for the caption would
    // also reach the two options.
    QPalette highlight = frame1->palette();
    highlight.setColor(QPalette::WindowText, highlight.color(QPalette::Highlight));
    frame1->setPalette(highlight);
    optAddMore_ = option(frame1, "optAddMore", QStringLiteral("I would like to add more eligibility inquiries"),
                         twips(120, 240, 4695, 255), false);
    optFinished_ = option(frame1, "optFinished",
                          QStringLiteral("I like the list as it is, and would like to submit my eligibility inquiries"),
                          twips(120, 520, 5295, 255), false);
    for (QRadioButton* o : {optAddMore_, optFinished_}) o->setPalette(page->palette());  // only the caption is coloured
    optAddMore_->setChecked(true);
    // cmdFinish_ is made after this page. That does no harm, because the handler reads the member
    // when it runs, and nothing switches this option while the window is being built.
    connect(optFinished_, &QRadioButton::toggled, this, [this](bool on) { cmdFinish_->setEnabled(on); });
    // Wide enough for their captions.
    auto* cmdAdd = ui::makeButton(page, "cmdAdd", QStringLiteral("&Add Request"), twips(5640, 2340, 1125, 375));
    auto* cmdCreateFile = ui::makeButton(page, "cmdCreateFile", QStringLiteral("Create File"), twips(5640, 2760, 1125, 375));
    connect(cmdAdd, &QPushButton::clicked, this, &frmEligibilityWizard::cmdAdd_Click);
    connect(cmdCreateFile, &QPushButton::clicked, this, &frmEligibilityWizard::cmdCreateFile_Click);
}

// ---- loading and the set-up -------------------------------------------------

void frmEligibilityWizard::Form_Load() {
    // The look-ups are offered in AltaPoint mode when a look-up service is at hand.
    const bool lookUps = shared_.IsAltaPoint && lookups_;
    // The timer starts under the same condition, so the practice list is not asked for when its
    // box is hidden.
    for (QWidget* w : altaPointControls_) w->setVisible(lookUps);
    if (lookUps) tmrConnect_->start();
    SetupForm(false);
}

// Runs once at loading and again after each added request. The second time it skips the filling of
// the lists, which would otherwise hold each entry twice. It does not clear the provider boxes, so
// they still show their text for the next patient.
void frmEligibilityWizard::SetupForm(bool afterAdd) {
    common::ErrorGuard guard(prompter_, "SetupForm");
    guard.step(1, [&] { centreOnScreen(); });
    if (!afterAdd) {
        guard.step(2, [&] {
            for (QComboBox* sex : {cboGuarantorSex_, cboPtSex_}) {
                // Adding the first entry to an empty editable box can put that entry into its
                // text. The text shown before is kept and written back, so filling the list does
                // not change the value.
                const QString shown = sex->currentText();
                sex->addItems({QStringLiteral("M"), QStringLiteral("F")});
                sex->setEditText(shown);
            }
        });
        guard.step(3, [&] {
            // The first entry added to a box that cannot be edited becomes the chosen one and
            // would be reported as the user's choice. With the signals held back and the index at
            // -1 the box starts without a choice, and picking even the first entry counts as a
            // change.
            cboInsIDType_->blockSignals(true);
            for (const IdType& type : IdTypes()) cboInsIDType_->addItem(fromCp1252(type.name));
            cboInsIDType_->setCurrentIndex(-1);
            cboInsIDType_->blockSignals(false);
        });
        guard.step(4, [&] {
            // Both boxes start with a text of their own, such as "11 = Office", which is saved and
            // put back around the filling for the same reason as with the sex boxes.
            for (auto [combo, table] : {std::pair{cboTOS_, "TOSCODES"}, std::pair{cboPOS_, "POSCODES"}}) {
                const QString shown = combo->currentText();
                for (const std::string& item : ServiceCodeItems(shared_.DataFolder, table))
                    combo->addItem(fromCp1252(item));
                combo->setEditText(shown);
            }
        });
    }
    guard.step(5, [&] {
        optNoTos_->setChecked(true);
        optNoPos_->setChecked(true);
    });
    guard.step(6, [&] {
        optSelfInsured_->setChecked(true);
        // Clearing a box that holds text sends its change signal, so the handlers empty the
        // matching values in inquiry_ too.
        for (int i = 1; i <= 8; ++i) txtGuarantorInfo_[static_cast<std::size_t>(i)]->clear();
        // Called directly because setChecked sends no signal when the option is already on, as it
        // is at loading.
        refreshGuarantorEnabled();
    });
    guard.step(7, [&] {
        for (QLineEdit* box : txtPtInfo_) box->clear();
    });
    guard.step(8, [&] {
        if (shared_.IsAltaPoint && lookups_) txtInsInfo_[0]->clear();  // shown with the look-ups only
        lblCarrierName_->clear();
        // The stored name has to be emptied before the payer ID box. Clearing that box runs
        // refreshSlots, which writes inquiry_.carrierName into the label and would bring the old
        // name back.
        inquiry_.carrierName.clear();
        txtPayerID_->clear();
        for (int i = 1; i <= 3; ++i) txtInsInfo_[static_cast<std::size_t>(i)]->clear();
    });
    guard.step(9, [&] {
        // Comes after all the clearing, because each cleared box has passed its empty text to
        // inquiry_ and setUp must have the last word. It sends no signals, so the previews are
        // redrawn by hand.
        inquiry_.setUp();
        refreshSlots();
    });
}

void frmEligibilityWizard::centreOnScreen() {
    // Takes the window's own screen, and the primary one if it has none yet. With no screen at all
    // the window stays where it is.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    // The corner of the screen is added because a second monitor does not start at 0: a window 500
    // wide on a 1920 wide screen that starts at x 1920 goes to 1920 + 710 = 2630.
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

// ---- what the controls show -------------------------------------------------

void frmEligibilityWizard::refreshSlots() {
    // Each label is paired with the text it mirrors in inquiry_. The previews are redrawn together
    // at any change, so a handler need not know which of them its box affects.
    const std::pair<QLabel*, const std::string*> slotTexts[] = {
        {lblPtNameSeg_, &inquiry_.ptNameSeg},       {lblPtAddressSeg_, &inquiry_.ptAddressSeg},
        {lblPtDemos_, &inquiry_.ptDemos},           {lblSBRNameSeg_, &inquiry_.sbrNameSeg},
        {lblSBRAddressSeg_, &inquiry_.sbrAddressSeg}, {lblSBRDemos_, &inquiry_.sbrDemos},
        {lblPayerSeg_, &inquiry_.payerSeg},         {lblInsuredGroupSeg_, &inquiry_.insuredGroupSeg},
        {lblPRVNameSeg_, &inquiry_.prvNameSeg},     {lblPRVIDSeg_, &inquiry_.prvIdSeg},
        {lblPRVAddressSeg_, &inquiry_.prvAddressSeg},
    };
    // A label can still be missing here, since setting the first sex text during the building of
    // the patient page already leads to this call.
    for (const auto& [labelOf, text] : slotTexts)
        if (labelOf) labelOf->setText(fromCp1252(*text));
    if (lblCarrierName_) lblCarrierName_->setText(fromCp1252(inquiry_.carrierName));
    if (lblInsIDType_) lblInsIDType_->setText(fromCp1252(inquiry_.insIdType));
}

void frmEligibilityWizard::refreshGuarantorEnabled() {
    // Labels and boxes follow this one option, so a greyed label tells the user that the box
    // beside it is not in use. The texts stay in the boxes while they are off.
    const bool on = optUseGuarantor_->isChecked();
    for (int i = 1; i <= 8; ++i) {
        txtGuarantorInfo_[static_cast<std::size_t>(i)]->setEnabled(on);
        lblGuarantorInfo_[static_cast<std::size_t>(i)]->setEnabled(on);
    }
    cboGuarantorSex_->setEnabled(on);
    lblGuarantorSex_->setEnabled(on);
}

void frmEligibilityWizard::refreshServiceEnabled() {
    // The rule which choice opens which box lies in inquiry_, so the choice has to be stored there
    // before this is called.
    cboPOS_->setEnabled(inquiry_.posEnabled());
    txtICD9_->setEnabled(inquiry_.icd9Enabled());
    cboTOS_->setEnabled(inquiry_.tosEnabled());
    txtCPT_->setEnabled(inquiry_.cptEnabled());
}

void frmEligibilityWizard::refreshRequestList() {
    // The list is rebuilt whole, in the order of requests_, so line i of the list is requests_[i].
    // cmdRemoveRequest_Click relies on that. Any selection is lost, and the new items belong to
    // the list, which deletes them at the next clear.
    lsvRequests_->clear();
    for (const RequestRow& row : requests_) {
        auto* item = new QTreeWidgetItem(lsvRequests_);
        const std::string* shown[] = {&row.chart, &row.patient, &row.guarantor, &row.insurance, &row.provider};
        for (int c = 0; c < 5; ++c) item->setText(c, fromCp1252(*shown[c]));
    }
}

void frmEligibilityWizard::showOnly(QLabel* shown, std::initializer_list<QLabel*> hidden) {
    // The others are hidden before the wanted one is shown, so two previews do not lie over each
    // other.
    for (QLabel* l : hidden) l->hide();
    shown->show();
}

// The preview line of a page follows the box the user works in.
void frmEligibilityWizard::previewFor(QObject* focused) {
    for (int i = 1; i <= 8; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // Boxes 1 to 3 are the name, 4 to 7 the address and 8 the birth date, the order of
        // kPersonBoxes. The State box, number 6, therefore brings up the address preview. The
        // chart, box 0, is not looked at and leaves the preview as it is.
        const int group = i <= 3 ? 0 : i <= 7 ? 1 : 2;
        if (focused == txtPtInfo_[n]) {
            QLabel* pt[] = {lblPtNameSeg_, lblPtAddressSeg_, lblPtDemos_};
            for (int g = 0; g < 3; ++g) pt[g]->setVisible(g == group);
        }
        if (focused == txtGuarantorInfo_[n]) {
            QLabel* sbr[] = {lblSBRNameSeg_, lblSBRAddressSeg_, lblSBRDemos_};
            for (int g = 0; g < 3; ++g) sbr[g]->setVisible(g == group);
        }
    }
    // An editable combo box has a line edit inside it, and either of the two may be the one that
    // reports the focus, so both are tested.
    if (focused == cboPtSex_ || (cboPtSex_->lineEdit() && focused == cboPtSex_->lineEdit()))
        showOnly(lblPtDemos_, {lblPtNameSeg_, lblPtAddressSeg_});
    if (focused == cboGuarantorSex_ || (cboGuarantorSex_->lineEdit() && focused == cboGuarantorSex_->lineEdit()))
        showOnly(lblSBRDemos_, {lblSBRNameSeg_, lblSBRAddressSeg_});
    // The insurance name and the payer ID share one preview and the group ID has the other. The
    // insured ID, box 2, changes nothing, so the preview shown before it stays.
    if (focused == txtInsInfo_[1] || focused == txtPayerID_) showOnly(lblPayerSeg_, {lblInsuredGroupSeg_});
    if (focused == txtInsInfo_[3]) showOnly(lblInsuredGroupSeg_, {lblPayerSeg_});
    // The primary ID, box 8, belongs with the name boxes here because its text is part of the name
    // preview. The provider code, box 0, is in none of the groups.
    for (int i : {1, 2, 3, 8})
        if (focused == txtPrvInfo_[static_cast<std::size_t>(i)])
            showOnly(lblPRVNameSeg_, {lblPRVAddressSeg_, lblPRVIDSeg_});
    for (int i : {4, 5, 6, 7})
        if (focused == txtPrvInfo_[static_cast<std::size_t>(i)])
            showOnly(lblPRVAddressSeg_, {lblPRVNameSeg_, lblPRVIDSeg_});
    if (focused == txtPrvInfo_[9]) showOnly(lblPRVIDSeg_, {lblPRVNameSeg_, lblPRVAddressSeg_});
}

bool frmEligibilityWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With a modifier held the key is passed on as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Enter moves on as Tab, once the key has been handled.
            QTimer::singleShot(0, this, [this] { focusNextChild(); });
            // The key ends here, so the dialog does not also take Enter as a press of its default
            // button.
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // The event is only looked at and then goes on to the base class, so the control takes the
        // focus as usual.
        previewFor(watched);
    } else if (event->type() == QEvent::FocusOut && watched == txtPayerID_) {
        // Changing to another program or opening a context menu also takes the focus from the box,
        // although the user has not finished with it. The look-up, which can rewrite the text,
        // waits until the box is really left.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) txtPayerID_LostFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the payer ID look-up ---------------------------------------------------

void frmEligibilityWizard::txtPayerID_LostFocus() {
    common::ErrorGuard guard(prompter_, "txtPayerID_LostFocus");
    std::optional<PayerRoute> route;
    // When the look-up fails, the name and the box stay as they were. A look-up that finds nothing
    // is another case: it goes on with an empty route.
    if (!guard.step(20, [&] { route = FindPayerRoute(shared_.DataFolder, toCp1252(txtPayerID_->text())); })) return;
    // Requests are addressed with the ID as the routing table holds it, so
    // "d55555" and "D55555" reach one payer in one interchange.
    if (route && !route->payerId.empty() && toCp1252(txtPayerID_->text()) != route->payerId)
        txtPayerID_->setText(fromCp1252(route->payerId));
    // An unknown payer ID empties the carrier name, so the name of an earlier payer does not stay
    // beside a new ID.
    inquiry_.carrierName = route ? route->carrierAbbr + " - " + route->payerName : std::string();
    lblCarrierName_->setText(fromCp1252(inquiry_.carrierName));
    // Without a route the insurance name is left alone, since the user may have typed it. A route
    // that is found writes over it.
    if (route) txtInsInfo_[1]->setText(fromCp1252(route->payerName));
}

// ---- navigation -------------------------------------------------------------

void frmEligibilityWizard::refuse(const std::string& message) {
    prompter_.messageBox(message, std::string(kRefusalTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
}

void frmEligibilityWizard::cmdNext_Click() {
    const int page = currentPage();
    // The page is checked when it is left forwards; the refusal is shown and the page stays. The
    // clock is passed along so that the check uses the same time source as the rest of the wizard.
    if (const auto refusal = inquiry_.nextRefusal(page, now_())) {
        refuse(*refusal);
        return;
    }
    // Next on the last page comes round to the first: with seven pages, index 6 gives 7 % 7 = 0.
    // That is the way to another request after an Add.
    picOptions_->setCurrentIndex((page + 1) % kPageCount);
}

void frmEligibilityWizard::cmdBack_Click() {
    const int page = currentPage();
    // There is no page before the welcome page, so Back goes to the request list when it holds
    // something and otherwise does nothing. Going back checks nothing, so a half-filled page can
    // be left.
    if (page == kWelcome) {
        if (!requests_.empty()) picOptions_->setCurrentIndex(kRequestList);
        return;
    }
    picOptions_->setCurrentIndex(page - 1);
}

// ---- the request list -------------------------------------------------------

void frmEligibilityWizard::cmdAdd_Click() {
    // Add can be pressed after Back and later changes, so the inquiry is checked once more here
    // before it becomes a row.
    if (const auto refusal = inquiry_.addRefusal(now_())) {
        refuse(*refusal);
        return;
    }
    // The row is taken before SetupForm empties the boxes, because clearing them also empties
    // inquiry_.
    requests_.push_back(inquiry_.requestRow());
    // Removing the last request switches this option off, so a new request has to switch it on
    // again.
    optFinished_->setEnabled(true);
    refreshRequestList();
    SetupForm(true);
}

void frmEligibilityWizard::cmdRemoveRequest_Click() {
    std::vector<RequestRow> kept;
    for (int i = 0; i < lsvRequests_->topLevelItemCount(); ++i)
        if (!lsvRequests_->topLevelItem(i)->isSelected()) kept.push_back(requests_[static_cast<std::size_t>(i)]);
    requests_ = std::move(kept);
    refreshRequestList();
    if (requests_.empty()) {
        // Checking this option unchecks the other one, whose handler then switches Finish off. An
        // empty list thus cannot be finished from here.
        optAddMore_->setChecked(true);
        optFinished_->setEnabled(false);
    }
}

void frmEligibilityWizard::cmdCreateFile_Click() {
    // The context is made anew at each press, so its list of written files covers this press
    // alone. It holds references to the wizard's own objects and must not outlive the call.
    RequestFileContext context{shared_, settings_, prompter_, outbox_, now_};
    // What comes back replaces the list: requests that went into a file are gone, and pressing the
    // button again tries just those that are left.
    requests_ = CreateRequestFiles(requests_, context);
    refreshRequestList();
    // When no file was written the text is empty and no box is shown here.
    if (const std::string written = WrittenFilesText(context.written); !written.empty())
        prompter_.messageBox(written, std::string(intake::kApplicationTitle), dlg::Buttons::OKOnly,
                             dlg::Icon::Information);
}

// Finish writes the request files, then closes the window; requests that
// could not be written keep it open with them in the list.
void frmEligibilityWizard::cmdFinish_Click() {
    // Finish takes the same path as the Create File button, with the same messages, and an empty
    // requests_ afterwards is the sign that nothing was left over.
    cmdCreateFile_Click();
    if (requests_.empty()) accept();
}

// ---- the AltaPoint look-ups -------------------------------------------------

std::string frmEligibilityWizard::practiceText() const { return toCp1252(cboAPPractice_->currentText()); }

void frmEligibilityWizard::tmrConnect_Timer() {
    tmrConnect_->stop();
    if (!lookups_) return;
    // The entries go in first and the text is set afterwards, because adding to an empty box can
    // change the text shown.
    const PracticeLookups::PracticeList list = lookups_->connect();
    for (const std::string& entry : list.entries) cboAPPractice_->addItem(fromCp1252(entry));
    cboAPPractice_->setEditText(fromCp1252(list.text));
}

void frmEligibilityWizard::cmdGetChart_Click() {
    if (!lookups_) return;
    // The practice is read from the box at each press, so a changed choice or a typed text counts
    // at once. A look-up that returns nothing leaves the page as it was.
    if (const auto fill = lookups_->patient(practiceText())) applyFill(*fill);
}

void frmEligibilityWizard::cmdGetIns_Click() {
    if (!lookups_) return;
    if (const auto fill = lookups_->insurer(practiceText())) applyFill(*fill);
}

void frmEligibilityWizard::cmdGetPrv_Click() {
    if (!lookups_) return;
    if (const auto fill = lookups_->provider(practiceText())) applyFill(*fill);
}

void frmEligibilityWizard::applyFill(const PracticeFill& fill) {
    using Box = PracticeFill::Box;
    using Option = PracticeFill::Option;
    // The steps are carried out in the order given and through the controls, not on inquiry_
    // directly, so the handlers update the inquiry, the previews and the enabled boxes as if the
    // user had typed. A box that is switched off still takes its text.
    for (const auto& step : fill.steps) {
        if (const auto* write = std::get_if<PracticeFill::Write>(&step)) {
            const auto n = static_cast<std::size_t>(write->index);
            const QString value = fromCp1252(write->value);
            switch (write->box) {
                // at() checks the number, so an index outside the array throws instead of writing
                // elsewhere.
                case Box::PtInfo: txtPtInfo_.at(n)->setText(value); break;
                case Box::PtSex: cboPtSex_->setEditText(value); break;
                case Box::GuarantorInfo: txtGuarantorInfo_.at(n)->setText(value); break;
                case Box::GuarantorSex: cboGuarantorSex_->setEditText(value); break;
                case Box::InsInfo: txtInsInfo_.at(n)->setText(value); break;
                case Box::PayerId: txtPayerID_->setText(value); break;
                case Box::PrvInfo: txtPrvInfo_.at(n)->setText(value); break;
            }
        } else {
            switch (std::get<PracticeFill::Choose>(step).option) {
                case Option::SelfInsured: optSelfInsured_->setChecked(true); break;
                case Option::UseGuarantor: optUseGuarantor_->setChecked(true); break;
                case Option::TaxId: optTaxID_->setChecked(true); break;
                case Option::Ssn: optSSN_->setChecked(true); break;
            }
        }
    }
    // Setting the payer ID from code moves no focus, so the look-up that normally follows leaving
    // the box is called here. It waits until the steps are done, because it reads the ID from the
    // box and may write over the insurance name.
    if (fill.lookUpPayer) txtPayerID_LostFocus();
}

}  // namespace qm::eligibility
