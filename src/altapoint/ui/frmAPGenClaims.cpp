/*
 * Runs the claim generator behind a small modal progress window and reports how the run ended. The
 * constructor lays the window out and sets a timer, so the work starts only once exec() is turning
 * the event loop. go() then calls generate(), which checks the table version, the template files
 * and the table prefix before it hands over to runGenerator(). The window passes itself to
 * RunGenerator() as the view, and the show and progress methods paint what the run reports.
 * RunGeneratorWindow() turns the stored result into a yes or no.
 */
#include "altapoint/ui/frmAPGenClaims.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "altapoint/claim_data.h"
#include "altapoint/template_table.h"
#include "common/table_prefix.h"
#include "platform/ui/child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::altapoint {

namespace {

// Takes twips and treats width and height as minimums, since a larger font or a longer translation
// needs more room. The label must have its text already, because sizeHint() is measured from it.
void placeLabel(QLabel* label, int left, int top, int width, int height) {
    const QRect r = ui::toPixels(QRect(left, top, width, height));
    label->setGeometry(r.x(), r.y(), std::max(r.width(), label->sizeHint().width()),
                       std::max(r.height(), label->sizeHint().height()));
}

}  // namespace

frmAPGenClaims::frmAPGenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                               intake::OutboxView& outbox, apdb::Connection& connection, QWidget* parent)
    : frmAPGenClaims(shared, settings, prompter, outbox, &connection, false, parent) {}

// Only the pointer to the connection is kept, so the connection must outlive the window. It may be
// null only for a class that overrides generate(), as the version here dereferences it.
frmAPGenClaims::frmAPGenClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                               intake::OutboxView& outbox, apdb::Connection* connection, bool fieldRow,
                               QWidget* parent)
    : QDialog(parent), shared_(shared), settings_(settings), prompter_(prompter), outbox_(outbox),
      connection_(connection) {
    setObjectName(QStringLiteral("frmAPGenClaims"));
    setWindowTitle(tr("Generating Claims..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* lblCreatingANSIFor = new QLabel(tr("Creating ANSI File for:"), this);
    lblCreatingANSIFor->setObjectName(QStringLiteral("lblCreatingANSIFor"));
    auto* lblCurrentlyWorkingOn = new QLabel(tr("Currently Working on:"), this);
    lblCurrentlyWorkingOn->setObjectName(QStringLiteral("lblCurrentlyWorkingOn"));
    lblCurrentCarrierName_ = new QLabel(this);
    lblCurrentCarrierName_->setObjectName(QStringLiteral("lblCurrentCarrierName"));
    lblCurrentPatName_ = new QLabel(this);
    lblCurrentPatName_->setObjectName(QStringLiteral("lblCurrentPatName"));
    QLabel* lblField = nullptr;
    if (fieldRow) {
        lblField = new QLabel(tr("Field:"), this);
        lblField->setObjectName(QStringLiteral("lblField"));
        lblFieldName_ = new QLabel(this);
        lblFieldName_->setObjectName(QStringLiteral("lblFieldName"));
    }
    // lblFieldName_ is still null when there is no field row, hence the test in the loop.
    for (QLabel* value : {lblCurrentCarrierName_, lblCurrentPatName_, lblFieldName_}) {
        if (!value)
            continue;
        // A QLabel leaves its background to the parent by default; without this the white set
        // below would not be painted.
        value->setAutoFillBackground(true);
        QPalette p = value->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, p.color(QPalette::Active, QPalette::Highlight));
        value->setPalette(p);
    }
    progBar_ = new QProgressBar(this);
    progBar_->setObjectName(QStringLiteral("progBar"));
    progBar_->setRange(0, 100);
    progBar_->setValue(0);
    progBar_->setTextVisible(false);

    placeLabel(lblCreatingANSIFor, 240, 120, 1575, 255);
    placeLabel(lblCurrentlyWorkingOn, 240, 480, 1575, 255);
    // The value boxes start right of the widest caption, so a caption that grew past its planned
    // width is not covered by them.
    int captionRight = std::max(lblCreatingANSIFor->geometry().right(), lblCurrentlyWorkingOn->geometry().right());
    if (lblField) {
        placeLabel(lblField, 240, 1320, 1695, 255);
        captionRight = std::max(captionRight, lblField->geometry().right());
    }
    const int valueLeft = std::max(ui::toPixels(1920), captionRight + ui::toPixels(60));
    lblCurrentCarrierName_->setGeometry(valueLeft, ui::toPixels(120), ui::toPixels(3255),
                                        std::max(ui::toPixels(255), lblCurrentCarrierName_->sizeHint().height()));
    lblCurrentPatName_->setGeometry(valueLeft, ui::toPixels(480), ui::toPixels(3255),
                                    std::max(ui::toPixels(255), lblCurrentPatName_->sizeHint().height()));
    if (lblFieldName_)
        lblFieldName_->setGeometry(valueLeft, ui::toPixels(1320), ui::toPixels(3255),
                                   std::max(ui::toPixels(255), lblFieldName_->sizeHint().height()));
    const int right = lblCurrentCarrierName_->geometry().right();
    progBar_->setGeometry(ui::toPixels(120), ui::toPixels(840), right - ui::toPixels(120) + ui::toPixels(30),
                          ui::toPixels(375));
    // The planned width is a lower limit too: the window widens when the value boxes were pushed
    // to the right.
    setFixedSize(std::max(ui::toPixels(5205), right + ui::toPixels(120)), ui::toPixels(1980));

    ui::centreOnScreen(this);
    // The delay lets exec() show the window first. With `this` as context the call is dropped if
    // the window is destroyed before the timer fires.
    QTimer::singleShot(10, this, [this] { go(); });
}

void frmAPGenClaims::showCarrier(const std::string& name) {
    lblCurrentCarrierName_->setText(ui::fromCp1252(name));
    // The run holds the GUI thread, so an ordinary update would wait for the event loop; repaint()
    // draws the name at once.
    lblCurrentCarrierName_->repaint();
}

void frmAPGenClaims::showClaim(const std::string& text) {
    lblCurrentPatName_->setText(ui::fromCp1252(text));
    lblCurrentPatName_->repaint();
}

void frmAPGenClaims::setProgressMaximum(std::int64_t maximum) {
    // The bar counts in int: large runs are shown in steps.
    scale_ = 1;
    // With a maximum of 25,000,000 the scale goes from 1 to 10 to 100, and the bar then counts to
    // 250,000. Exactly 1,000,000 keeps scale 1.
    while (maximum / scale_ > 1000000)
        scale_ *= 10;
    progBar_->setMaximum(static_cast<int>(maximum / scale_));
}

void frmAPGenClaims::setProgress(std::int64_t value) {
    // Uses the scale of the last setProgressMaximum(), which must therefore come first. At scale
    // 100 the values 1200 to 1299 all give 12, and the bar is touched once for them.
    const int v = static_cast<int>(value / scale_);
    if (v != progBar_->value())
        progBar_->setValue(v);
}

void frmAPGenClaims::showField(const std::string& text) {
    if (!lblFieldName_)
        return;
    lblFieldName_->setText(ui::fromCp1252(text));
    lblFieldName_->repaint();
}

void frmAPGenClaims::go() {
    if (started_)
        return;  // runs once
    // Set before the work, because a message box inside generate() runs the event loop and a timer
    // still pending could call go() again.
    started_ = true;
    result_ = generate();
    // Closes the window whatever generate() returned; the caller learns the outcome from result().
    accept();
}

std::optional<GeneratorEnd> frmAPGenClaims::generate() {
    std::optional<GeneratorEnd> result;
    // The checks return nullopt, which keeps "did not run" apart from a run that ended Stopped.
    // They leave the connection open.
    if (apdb::versionOf(shared_.APTableType) != apdb::Version::AltaPoint5) {
        prompter_.messageBox("Claims can be generated from AltaPoint 5 data only; the table type '" +
                                 shared_.APTableType + "' cannot be read by this program.",
                             kMissingSupportTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return result;
    }
    if (const auto missing = MissingTemplateFile(shared_.APDataFolder, shared_.ClaimType)) {
        prompter_.messageBox(MissingTemplateMessage(*missing, shared_.APDataFolder), kMissingSupportTitle,
                             dlg::Buttons::OKOnly, dlg::Icon::None);
        return result;
    }
    if (!common::IsUsableTablePrefix(shared_.APPracticePrefix)) {
        prompter_.messageBox("The practice's table prefix '" + shared_.APPracticePrefix + "' is not usable.",
                             "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return result;
    }
    result = runGenerator(
        [&] { return std::make_unique<PracticeClaimData>(*connection_, shared_.APPracticePrefix); },
        shared_.APDataFolder, AltaPoint5Policy());
    // The claim data was destroyed when runGenerator() returned, so nothing made for the run still
    // uses the connection.
    connection_->close();
    return result;
}

GeneratorEnd frmAPGenClaims::runGenerator(const std::function<std::unique_ptr<ClaimData>()>& makeData,
                                          const std::filesystem::path& templateFolder,
                                          const GeneratorPolicy& policy) {
    // Keeps this value when an exception cuts the run short.
    GeneratorEnd result = GeneratorEnd::Stopped;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::unique_ptr<ClaimData> data = makeData();
        // The template is loaded before RunGenerator() is entered, so a load that throws ends the
        // run before any claim is taken up. The time is read once, for the whole run.
        result = RunGenerator({shared_, settings_, prompter_, outbox_, *this}, *data,
                              LoadTemplate(templateFolder, shared_.ClaimType), policy, common::DateTime::now());
    } catch (const std::exception& e) {
        prompter_.messageBox(std::string("The claims could not be generated: ") + e.what(), "Quillmark",
                             dlg::Buttons::OKOnly, dlg::Icon::Critical);
    }
    // Override cursors form a stack, so each set needs one restore; the catch above lets a failed
    // run reach this line as well.
    QApplication::restoreOverrideCursor();
    return result;
}

bool RunGeneratorWindow(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                        intake::OutboxView& outbox, apdb::Connection& connection, QWidget* parent) {
    frmAPGenClaims window(shared, settings, prompter, outbox, connection, parent);
    window.exec();
    // An empty optional never equals Completed, so a run that was refused by the checks gives
    // false, as does a stopped one.
    return window.result() == GeneratorEnd::Completed;
}

}  // namespace qm::altapoint
