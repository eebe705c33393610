// Every window of the program, opened offscreen with sample data, shows the
// text of each visible control whole at the font in use: labels, buttons,
// check boxes, options, group box titles, tabs, list column headers and the
// cells of report lists; each text fits its control, inside what the window
// shows, and no control drawn later stands over it. A window joins by adding one line to kWindows below
// (and the function that opens it).
//
// With QM_WINDOW_SHOTS set to a folder, each window is also saved there as a
// picture, <window>-<state>.png.
#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegion>
#include <QScrollBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <set>
#include <map>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "altapoint/selection_query.h"
#include "altapoint/ui/frmAPGenClaims.h"
#include "altapoint/ui/frmAPGetClaims.h"
#include "altapoint/ui/frmAPLookup1.h"
#include "fixedfile/ui/frmGetTovrel.h"
#include "fixedfile/ui/frmTovrelError.h"
#include "altapoint/ui/frmAPMark.h"
#include "altapoint/ui/frmAPPreviewClaims.h"
#include "altapoint/ap7/ui/frmAP7GenClaims.h"
#include "altapoint/ap7/ui/frmAP7GetClaims.h"
#include "altapoint/ap7/ui/frmAP7Lookup.h"
#include "altapoint/ap7/ui/frmAP7ServerInfo.h"
#include "setup/ui/frmMigrationWizard.h"
#include "setup/ui/frmNewInstall.h"
#include "common/default_settings.h"
#include "common/registry_routines.h"
#include "platform/apdb/dbf_connection.h"
#include "batch/pick_list_helpers.h"
#include "batch/ui/frmCheckingProgress.h"
#include "batch/ui/frmLastFile.h"
#include "batch/ui/frmNewFile.h"
#include "batch/ui/frmPreviousFile.h"
#include "batch/ui/frmStatus.h"
#include "platform/ui/pick_child_window.h"
#include "carriers/setup_context.h"
#include "carriers/ui/frmAddCustomCarrier.h"
#include "carriers/ui/frmAddorRemoveCarriers.h"
#include "carriers/ui/frmAltPhone.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "carriers/ui/frmConnectionPreferences.h"
#include "carriers/ui/frmCopyCarrierSettings.h"
#include "carriers/ui/frmDefineANSISeperators.h"
#include "carriers/rule_tables_fixture.h"
#include "carriers/ui/frmAddCPTCrossChecking.h"
#include "carriers/ui/frmEditMatrixRow.h"
#include "carriers/ui/frmEditRCVIDS.h"
#include "carriers/ui/frmMatrix.h"
#include "carriers/ui/frmRCVIDS.h"
#include "carriers/ui/frmSelectMatrix.h"
#include "common/tables/carrier_table.h"
#include "common/tables/outbox_table.h"
#include "errordialogs/dialog_fixture.h"
#include "errordialogs/ui/frmFoundConditionalError.h"
#include "errordialogs/ui/frmFoundError.h"
#include "eligibility/ui/frmEligibilityWizard.h"
#include "finishing/report_fixtures.h"
#include "finishing/template_list_table.h"
#include "finishing/ui/frmAddCrystalTemplate.h"
#include "finishing/ui/frmShowReport.h"
#include "history/ui/frmHx.h"
#include "notepad/ui/frmMessageBox.h"
#include "notepad/ui/frmNotepadEx.h"
#include "ftp/ui/frmFTP.h"
#include "options/server_info.h"
#include "options/ui/frm_file_association_ask.h"
#include "options/ui/frm_file_associations.h"
#include "options/ui/frm_options.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/pipeline_ports.h"
#include "support/fixture_tables.h"
#include "platform/report/template_files.h"
#include "platform/ui/child_window.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/menu_letters.h"
#include "platform/ui/modal_helper.h"
#include "platform/ui/qt_event_driver.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/text_viewer.h"
#include "responses/ui/frm997Progress.h"
#include "responses/ui/frmReadClaimFile.h"
#include "responses/ui/frmReports.h"
#include "responses/ui/frmERADetected.h"
#include "responses/ui/frmERASearchAssistant.h"
#include "responses/ui/frmAddCategory.h"
#include "responses/ui/frmQMail.h"
#include "responses/ui/frmQMailProps.h"
#include "common/tables/report_tables.h"
#include "responses/mailbox_list.h"
#include "shell/menu_commands.h"
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_main.h"
#include "shell/ui/frm_reminder.h"
#include "shell/ui/frm_remote_support.h"
#include "shell/ui/frm_splash.h"
#include "shell/ui/unsent_files_prompt.h"
#include "support/fixture_tables.h"
#include "support/ftp_server.h"
#include "support/pipeline_ports.h"
#include "support/report_hand_overs.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"
#include "transmission/ui/frmReceiveFile.h"
#include "transmission/ui/frmSelectCarrier4Term.h"
#include "transmission/ui/frmSelectFileToSend.h"
#include "transmission/ui/frmTerm.h"
#include "transmission/ui/frmWebFloat.h"

namespace qm {
namespace {

namespace stdfs = std::filesystem;

// ---- the check ------------------------------------------------------------

// Looks at a window as it stands; `state` names what it shows ("loaded",
// "tab 2") in messages and pictures.
using Inspect = std::function<void(QWidget* window, const char* state)>;

// Gives a caption as the user reads it. A doubled ampersand stands for a real one, so it is parked
// as \x01 before the single ones, which mark letters, are removed, and is put back last. "Save &&
// E&xit" becomes "Save \x01 E&xit", then "Save \x01 Exit", then "Save & Exit". Removing the single
// marks first would lose the real ampersand as well.
QString plain(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Names a widget for the failure messages, as in "lblReady (QLabel)". A widget without an object
// name reads "unnamed (QLabel)", so the class still helps to find it.
QString nameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    return QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("unnamed") : name,
                                         QLatin1String(widget->metaObject()->className()));
}

// What `window` lets show of `widget`: its rectangle cut by every parent up
// to the window, in the widget's own coordinates.
QRect shownPart(const QWidget* widget, const QWidget* window) {
    // Example: a label of 200x20 at 10,10 in a window of 60x60. The offset becomes 10,10, the
    // window's area in the label's coordinates starts at -10,-10 and ends at 49,49, and the cut
    // leaves 50x20 at 0,0. An empty result means that nothing of the widget can be seen.
    QRect shown = widget->rect();
    QPoint offset(0, 0);
    // The walk ends at `window`, so what lies around the window itself does not cut the widget. It
    // also ends at a widget without a parent, so a `window` that is no parent of `widget` causes
    // no null access.
    for (const QWidget* w = widget; w != window && w->parentWidget() != nullptr; w = w->parentWidget()) {
        // The offset grows to the widget's origin as seen from the parent at hand. Moving the
        // parent's rectangle back by it brings that rectangle into the widget's own coordinates,
        // where the cuts of all levels can be intersected.
        offset += w->pos();
        const QRect parentArea = w->parentWidget()->rect().translated(-offset);
        shown &= parentArea;
    }
    return shown;
}

// A list whose columns are wider than it shows them scrolls sideways.
bool scrollsSideways(const QWidget* widget) {
    // A null widget, or one that is no scroll area, gives false, as the cast yields null. The
    // bar's maximum is above 0 only while the contents are wider than the view, so a list that may
    // scroll but has no need to counts as not scrolling.
    const auto* view = qobject_cast<const QAbstractScrollArea*>(widget);
    return view && view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
           view->horizontalScrollBar()->maximum() > 0;
}

// Checks one window in one state. Each check method works out the rectangle a text needs and the
// room it has; expectFits then either reports the text as cut or records it in `drawn_`. Once the
// texts are collected, checkCovered compares them with the widgets painted later. The failures are
// non-fatal, so one pass reports every problem of the state. An object is meant for one run, since
// `drawn_` is not cleared.
class TextCheck {
public:
    TextCheck(QWidget* window, const char* state) : window_(window), state_(state) {}

    void run() {
        // findChildren goes down through all levels, so the controls inside frames, pages and
        // child windows are reached without any recursion here. Pages of a stack or tab that are
        // not in front are hidden and skipped, which is why the openers below check a window once
        // for each page.
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(window_) || shownPart(widget, window_).isEmpty())
                continue;  // hidden, or placed out of sight
            // The first matching kind decides. Push, tool, check and option buttons are all
            // QAbstractButton and go the same way. Line edits, text editors and table cells get no
            // text check of their own, but they still count as controls that can cover a text, in
            // paintedArea.
            if (auto* label = qobject_cast<QLabel*>(widget))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                checkButton(button);
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                checkGroupBox(group);
            else if (auto* tabs = qobject_cast<QTabBar*>(widget))
                checkTabs(tabs);
            else if (auto* header = qobject_cast<QHeaderView*>(widget))
                checkHeader(header);
            else if (auto* tree = qobject_cast<QTreeWidget*>(widget))
                checkCells(tree);
            else if (auto* list = qobject_cast<QListWidget*>(widget))
                checkLines(list);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                checkCombo(combo);
        }
        // This has to follow the loop: a text may be covered by a widget visited before or after
        // it, and paintedArea reads a label's recorded texts from `drawn_`, which is complete only
        // now.
        checkCovered();
    }

private:
    // A text as drawn, in the window's coordinates.
    struct Drawn {
        // The widget that paints the text, whose place in the paint order counts in checkCovered.
        // For column headers and list cells this is the viewport and not the list around it.
        const QWidget* widget;
        QString text;
        QRect place;
    };

    // Recorded places share the window's coordinates, since a text and the control over it usually
    // sit in different parents.
    QRect inWindow(const QWidget* widget, const QRect& rect) const {
        return rect.translated(widget->mapTo(window_, QPoint(0, 0)));
    }

    // The text needs `need` (in the widget's coordinates, where it is drawn)
    // and must lie inside `room` and inside what the window shows of it.
    void expectFits(const QWidget* widget, const QString& text, const QRect& need, const QRect& room) {
        // Two limits are joined here: the room the control gives its text, and the part of the
        // control its parents let show. A text that fits its label is still cut when the label
        // runs past the window's edge.
        const QRect shown = shownPart(widget, window_) & room;
        if (shown.contains(need)) {
            // Only texts that fit are recorded. A cut text is reported once, below, and is not
            // reported again as covered.
            drawn_.push_back({widget, text, inWindow(widget, need)});
            return;
        }
        // The numbers are in the widget's own coordinates, so a negative x in "needs" means that
        // the text starts left of its control. The tests of the check at the end of the file look
        // for parts of this wording.
        ADD_FAILURE() << state_ << ": " << nameOf(widget).toStdString() << " cuts \"" << text.toStdString()
                      << "\": it needs " << need.width() << "x" << need.height() << " at " << need.x() << ","
                      << need.y() << ", the window shows " << shown.width() << "x" << shown.height() << " at "
                      << shown.x() << "," << shown.y();
    }

    // A rectangle of `size` placed in `room` as `alignment` says.
    static QRect placed(const QSize& size, const QRect& room, Qt::Alignment alignment) {
        // The layout direction is fixed, so left stays left whatever the application uses. A size
        // larger than the room is not shrunk: 100 wide, centred in a room 60 wide, it starts at
        // -20, and expectFits sees that it sticks out on both sides.
        return QStyle::alignedRect(Qt::LeftToRight, alignment, size, room);
    }

    // Rebuilds the room a label gives its text from its contents rectangle, margin and indent,
    // measures the text with the label's own font and places it by the label's alignment. A label
    // that fits on one line is then recorded piece by piece for checkCovered.
    void checkLabel(QLabel* label) {
        const QString text = label->text();
        // A label that has no text, such as one holding a picture, or one of blanks only, has
        // nothing that could be cut.
        if (text.trimmed().isEmpty())
            return;
        const QFontMetrics fm(label->font());
        QRect room = label->contentsRect();
        const int margin = label->margin();
        room.adjust(margin, margin, -margin, -margin);
        // A negative indent tells QLabel to work one out itself; it counts as 0 here. A set indent
        // is taken from the left side.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        room.adjust(indent, 0, 0, 0);
        // QLabel treats an ampersand as a letter mark only when the label has a buddy. Without one
        // the ampersand is drawn, so it stays in the measured text.
        const int mnemonic = label->buddy() ? Qt::TextShowMnemonic : 0;
        const QString shown = label->buddy() ? plain(text) : text;
        QSize size;
        if (label->wordWrap()) {
            // A wrapped text is measured at the width of the room with practically endless height,
            // so what it lacks shows up as height. The width can still exceed the room when a
            // single word is wider than the label.
            size = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | mnemonic, shown).size();
        } else {
            size = fm.size(mnemonic, shown);
        }
        const QRect need = placed(size, room, label->alignment());
        // The count tells whether expectFits recorded the text or reported it as cut.
        const std::size_t before = drawn_.size();
        expectFits(label, text, need, room);
        // After a reported cut nothing was added, and the pop_back below would take away the entry
        // of another widget. Wrapped texts and texts with line breaks stay recorded as one
        // rectangle.
        if (drawn_.size() == before || label->wordWrap() || shown.contains(QLatin1Char('\n')))
            return;
        // On one line, a run of blanks leaves a gap another control may stand
        // in: each piece between such runs counts on its own.
        drawn_.pop_back();
        // Two or more blanks in a row make a gap; a single space between words does not. The
        // expression is static, so it is built once for all labels.
        static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
        int from = 0;
        // Records the characters from `start` up to, not including, `end`. Its left edge is the
        // width of everything before it, gaps included. In "Claims   Amount" the gap runs from 6
        // to 9, so the pieces are 0 to 6 and 9 to 15, and the second starts after the width of the
        // first nine characters.
        const auto piece = [&](int start, int end) {
            const QString part = shown.mid(start, end - start);
            // A text that begins or ends with a gap yields an empty piece there, which is not
            // recorded.
            if (part.trimmed().isEmpty())
                return;
            const int left = need.x() + fm.horizontalAdvance(shown.left(start));
            drawn_.push_back({label, part, inWindow(label, QRect(left, need.y(), fm.horizontalAdvance(part), need.height()))});
        };
        for (auto match = gap.globalMatch(shown); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            piece(from, static_cast<int>(m.capturedStart()));
            from = static_cast<int>(m.capturedEnd());
        }
        // The rest after the last gap. With no gap at all this is the whole text, so the entry
        // removed above comes back, now as the user reads it, without the letter mark.
        piece(from, static_cast<int>(shown.size()));
    }

    // What a widget paints over whatever lies under it, in the window's
    // coordinates: a label its text (or all of it when it fills its
    // background), a tab bar its tabs, a control all of itself; a bare
    // container nothing.
    QRegion paintedArea(const QWidget* widget) const {
        // Starts from the part the window lets show, so a control that is scrolled or cut out of
        // sight covers nothing there.
        const QRect shown = inWindow(widget, shownPart(widget, window_));
        if (auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString sheet = label->styleSheet();
            // Only the label's own style sheet is read, as plain text: one that names a background
            // and nowhere says transparent counts as filling. A label that fills covers with its
            // whole rectangle, even where it has no letters.
            const bool fills = label->autoFillBackground() ||
                               (sheet.contains(QLatin1String("background")) && !sheet.contains(QLatin1String("transparent")));
            if (fills)
                return shown;
            // A label that does not fill covers only with its recorded texts. This is why
            // single-line labels are split at their gaps: another label may stand in the gap of
            // this one. A label whose text was reported as cut has no entry and so covers nothing.
            QRegion texts;
            for (const Drawn& d : drawn_)
                if (d.widget == widget)
                    texts += d.place & shown;
            return texts;
        }
        // The strip beside the last tab is left out, so a control placed there on the bar's level
        // is not taken as covered by it.
        if (auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            QRegion area;
            for (int i = 0; i < tabs->count(); ++i)
                area += inWindow(tabs, tabs->tabRect(i)) & shown;
            return area;
        }
        // The scroll area test takes in lists, trees, tables and text editors. Plain containers
        // and group boxes do not match and yield an empty region below, unless they fill their
        // background.
        if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
            qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
            qobject_cast<const QProgressBar*>(widget) || qobject_cast<const QAbstractScrollArea*>(widget) ||
            qobject_cast<const QAbstractSlider*>(widget) || widget->autoFillBackground())
            return shown;
        return {};
    }

    // Whether `over` is painted after `under`: a later child of a common
    // parent, or inside one. Neither holds for a widget and its parents.
    static bool paintedAfter(const QWidget* over, const QWidget* under) {
        // Both paths run from the outermost parent down to the widget, so they can be compared
        // step by step from the front.
        std::vector<const QWidget*> overPath;
        std::vector<const QWidget*> underPath;
        for (const QWidget* w = over; w != nullptr; w = w->parentWidget())
            overPath.insert(overPath.begin(), w);
        for (const QWidget* w = under; w != nullptr; w = w->parentWidget())
            underPath.insert(underPath.begin(), w);
        // Finds the first level at which the paths part. For an edit inside a frame, and a label
        // beside that frame, the paths are window, frame, edit and window, label. They part at 1,
        // so the frame is compared with the label.
        std::size_t i = 0;
        while (i < overPath.size() && i < underPath.size() && overPath[i] == underPath[i])
            ++i;
        // With no common parent there is no order to compare. Where one path ends, one widget is a
        // parent of the other: a list must not count as covering the cells that its own viewport
        // paints.
        if (i == 0 || i == overPath.size() || i == underPath.size())
            return false;
        // Qt keeps the children in stacking order, and raising or lowering a widget moves it in
        // this list. A higher index is therefore painted later. Children that are no widgets also
        // have an index, but they do not disturb the comparison.
        const QObjectList& siblings = overPath[i - 1]->children();
        return siblings.indexOf(overPath[i]) > siblings.indexOf(underPath[i]);
    }

    // No control painted later stands over a text.
    void checkCovered() {
        // Taken once for all texts, since the set of widgets does not change during the check. The
        // window itself is not in the list; as a parent of every text it could not cover one
        // anyway.
        const QList<QWidget*> all = window_->findChildren<QWidget*>();
        for (const Drawn& text : drawn_) {
            for (const QWidget* other : all) {
                // The tests on single widgets come before the regions are built, as each text is
                // compared with every widget of the window.
                if (other == text.widget || !other->isVisibleTo(window_) || !paintedAfter(other, text.widget))
                    continue;
                const QRegion covered = paintedArea(other) & text.place;
                if (covered.isEmpty())
                    continue;
                // A covered region can have several parts, as with the tabs of a tab bar. The
                // message gives the rectangle around them, in the window's coordinates, unlike the
                // cut message, which uses the widget's own.
                const QRect where = covered.boundingRect();
                ADD_FAILURE() << state_ << ": " << nameOf(other).toStdString() << " covers \""
                              << text.text.toStdString() << "\" of " << nameOf(text.widget).toStdString() << " ("
                              << where.width() << "x" << where.height() << " at " << where.x() << "," << where.y()
                              << " in the window)";
            }
        }
    }

    // Measures a button's caption and compares it with the room the style leaves. Check boxes and
    // option buttons are left-aligned beside their indicator; other buttons centre the text and
    // also need a frame and padding.
    void checkButton(QAbstractButton* button) {
        const QString text = button->text();
        if (text.trimmed().isEmpty())
            return;  // a picture button
        const QFontMetrics fm(button->font());
        // With TextShowMnemonic the ampersand that marks the letter takes no width, as it is not
        // drawn.
        const QSize textSize = fm.size(Qt::TextShowMnemonic, text);
        QStyle* style = button->style();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // An icon takes its own width and 4 pixels between it and the text. The height of the icon
        // is not counted, as only the text is being checked.
        int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            // The style knows the two kinds by different element names, and each leaves out its
            // own indicator, so the right one has to be asked for.
            const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
            const QRect room =
                style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
                                      button);
            const QRect need = placed(QSize(textSize.width() + iconWidth, textSize.height()), room,
                                      Qt::AlignLeft | Qt::AlignVCenter);
            expectFits(button, text, need, room);
            return;
        }
        // A push or tool button: the text and the padding the style keeps
        // around it inside the frame.
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const int padding = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        // The style's button margin is counted once across the width and not at all in the height.
        // A text of 60x14 with a frame of 2 and a margin of 6 needs 60 + 6 + 4 = 70 by 14 + 4 =
        // 18.
        const QSize need(textSize.width() + iconWidth + padding + 2 * frame, textSize.height() + 2 * frame);
        expectFits(button, text, placed(need, button->rect(), Qt::AlignCenter), button->rect());
    }

    // Asks the style where the title stands, since that differs from style to style, and checks
    // that rectangle against the whole box.
    void checkGroupBox(QGroupBox* group) {
        const QString title = group->title();
        if (title.trimmed().isEmpty())
            return;
        // The option is filled in by hand, because the method with which a group box does it for
        // itself is protected. The fields set below are the ones that can move or resize the
        // title.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = title;
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The check box of a checkable group shifts the title to the right. Without this flag the
        // title would be measured too far left, and a cut at its end would be missed.
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (group->isFlat())
            option.features |= QStyleOptionFrame::Flat;
        const QRect need =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        expectFits(group, title, need, group->rect());
    }

    void checkTabs(QTabBar* tabs) {
        // A tab bar owns two arrow buttons that it shows only when its tabs are wider than the
        // bar. Seeing one is a failure in itself, even when the tabs in sight show their captions
        // whole.
        for (QToolButton* arrow : tabs->findChildren<QToolButton*>())
            if (arrow->isVisibleTo(window_))
                ADD_FAILURE() << state_ << ": " << nameOf(tabs).toStdString()
                              << " shows scroll arrows: its tabs do not fit";
        const QFontMetrics fm(tabs->font());
        // The space the style keeps beside a tab's text, both sides together. It is added once to
        // the width of each caption.
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = tabs->tabText(i);
            const QRect tab = tabs->tabRect(i);
            const QSize need = fm.size(Qt::TextShowMnemonic, text) + QSize(space, 0);
            // The height is limited to that of the tab, so a font line slightly taller than the
            // tab is not reported. What is checked is the width, and whether the tab lies in the
            // shown part.
            expectFits(tabs, text, placed(QSize(need.width(), std::min(need.height(), tab.height())), tab,
                                          Qt::AlignCenter),
                       tab);
        }
    }

    // Checks the captions of the columns. Two things can go wrong: the column is narrower than its
    // caption, or the caption runs past the edge of a list that cannot be scrolled to it.
    void checkHeader(QHeaderView* header) {
        // A vertical header numbers rows and holds no captions. A header that has no model has no
        // sections to read.
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const QRect room = header->viewport()->rect();
        for (int section = 0; section < header->count(); ++section) {
            // A column of width 0 or 1 is treated like a hidden one, since the user cannot see its
            // caption in either case.
            if (header->isSectionHidden(section) || header->sectionSize(section) <= 1)
                continue;
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            // The position is relative to the viewport and takes account of scrolling, so it can
            // be compared with `room` directly.
            const int left = header->sectionViewportPosition(section);
            if (left >= room.width())
                continue;  // scrolled out of sight: the list scrolls sideways to it
            // The size hint holds the caption together with the margins the header draws around
            // it, so it is more than the bare text width.
            const int need = header->sectionSizeHint(section);
            // Example: the viewport is 200 wide, and a column starts at 150, is 100 wide and needs
            // 80. The caption ends at 230, past the edge. In a list that scrolls sideways this is
            // accepted, as the column itself is wide enough; otherwise expectFits below reports
            // it.
            if (scrollsSideways(header->parentWidget()) && left + need > room.width() &&
                need <= header->sectionSize(section))
                continue;  // at the edge of a list that scrolls sideways: the rest scrolls into view
            // A column that is too narrow is reported even in a list that scrolls, since scrolling
            // does not make it wider.
            if (need > header->sectionSize(section))
                ADD_FAILURE() << state_ << ": " << nameOf(header->parentWidget()).toStdString() << " column \""
                              << text.toStdString() << "\" is " << header->sectionSize(section)
                              << " wide, its header needs " << need;
            else
                expectFits(header->viewport(), text, QRect(left, 0, need, room.height()), room);
        }
    }

    // A report list's cells show whole inside their columns, and the columns
    // the list shows at first are not cut at its edge.
    void checkCells(QTreeWidget* tree) {
        // Item views draw a cell's text with this margin, the focus frame's plus one pixel, on
        // both sides. A text as wide as its column would therefore already be cut.
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const QRect room = tree->viewport()->rect();
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (tree->isColumnHidden(column) || tree->columnWidth(column) <= 1)
                continue;
            const int left = tree->header()->sectionViewportPosition(column);
            if (left >= room.width())
                continue;
            // Only top-level rows are looked at, not rows nested under them.
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = tree->topLevelItem(row);
                const QString text = item->text(column);
                if (text.isEmpty())
                    continue;
                // An item can have a font of its own for each column, such as bold for an unread
                // row, so the metrics are taken cell by cell.
                const QFontMetrics fm(item->font(column));
                const int need = fm.horizontalAdvance(text) + 2 * margin;
                const QRect itemRect = tree->visualItemRect(item);
                // The cell is put together from the column's left edge and width and the row's top
                // and height, since visualItemRect gives the row and not the single cell.
                const QRect cell(left, itemRect.y(), tree->columnWidth(column), itemRect.height());
                const auto alignment = Qt::Alignment(item->textAlignment(column)) | Qt::AlignVCenter;
                if (need > cell.width())
                    ADD_FAILURE() << state_ << ": " << nameOf(tree).toStdString() << " cell \"" << text.toStdString()
                                  << "\" needs " << need << ", its column is " << cell.width();
                else if (scrollsSideways(tree) && cell.right() > room.right())
                    continue;  // at the edge of a list that scrolls sideways: the rest scrolls into view
                else if (cell.intersects(room)) {
                    // Rows below the list's edge scroll into view: only the
                    // sideways cut counts.
                    QRect drawn = placed(QSize(need, std::min(fm.height(), cell.height())), cell, alignment);
                    // The text's rectangle is trimmed to the viewport from above and below, so
                    // that a row half in sight at the bottom does not fail. In a viewport that
                    // ends at 99, a text of height 16 in a row at 90 of height 20 stands from 92
                    // to 107 and is checked as 92 to 99.
                    drawn.setTop(std::max(drawn.top(), room.top()));
                    drawn.setBottom(std::min(drawn.bottom(), room.bottom()));
                    expectFits(tree->viewport(), text, drawn, room);
                }
            }
        }
    }

    // A list box's lines show whole across the list; a list that wraps its
    // lines gives each line the height its wrapped text needs.
    void checkLines(QListWidget* list) {
        // The lines are only measured and not recorded in `drawn_`, so this check finds lines that
        // are cut, but not lines covered by another control.
        const QRect room = list->viewport()->rect();
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const QString text = item->text();
            if (text.trimmed().isEmpty())
                continue;
            const QFontMetrics fm(item->font());
            const QRect line = list->visualItemRect(item);
            QSize need(fm.horizontalAdvance(text) + 2 * margin, fm.height());
            // The wrapping is measured inside the margins, and these are then added back to the
            // width, so both branches give a size that can be compared with the whole line.
            if (list->wordWrap())
                need = fm.boundingRect(QRect(0, 0, line.width() - 2 * margin, 100000), Qt::TextWordWrap, text).size() +
                       QSize(2 * margin, 0);
            // A line can be wider than the list that shows it, so the text has to fit both. The
            // position is not looked at: a line below the list's edge can be scrolled to and is
            // still measured.
            if (need.width() > room.width() || need.width() > line.width() || need.height() > line.height())
                ADD_FAILURE() << state_ << ": " << nameOf(list).toStdString() << " line \"" << text.toStdString()
                              << "\" needs " << need.width() << "x" << need.height() << ", the list gives it "
                              << std::min(line.width(), room.width()) << "x" << line.height();
        }
    }

    // Checks the entry that is chosen now, not those in the drop-down list. A box that is still
    // empty passes without a check, so openers that fill a box late have to wait for it first.
    void checkCombo(QComboBox* combo) {
        if (combo->isEditable() || combo->currentText().isEmpty())
            return;  // an editable box scrolls its text as any entry does
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        // The edit field is the part the style leaves for the text beside the arrow. Measured
        // against the whole box, a text running under the arrow would pass.
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // No letter flag is given: a combo box draws an ampersand in an entry as it stands.
        const QSize need = QFontMetrics(combo->font()).size(0, combo->currentText());
        expectFits(combo, combo->currentText(), placed(need, room, Qt::AlignLeft | Qt::AlignVCenter), room);
    }

    // The window whose coordinates the recorded places use, and which the visibility tests refer
    // to.
    QWidget* window_;
    // The text is not copied. Callers that build the state's name as they go keep the string alive
    // until the check returns.
    const char* state_;
    // The texts found whole so far, filled through expectFits and refined by checkLabel.
    // paintedArea and checkCovered read it.
    std::vector<Drawn> drawn_;
};

// A shown window's frame lies within what the screen gives windows, so
// every button can be reached.
void checkOnScreen(QWidget* top, const char* state) {
    // A hidden or minimized window has no frame on the screen that could be judged.
    if (!top->isVisible() || top->isMinimized()) return;
    const QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The available area leaves out what the desktop keeps for itself, such as a task bar. The
    // window's frame includes its title bar, so a title bar above the screen's top fails as well.
    const QRect room = screen->availableGeometry();
    const QRect frame = top->frameGeometry();
    if (!room.contains(frame))
        ADD_FAILURE() << state << ": the window " << frame.width() << "x" << frame.height() << " at " << frame.x()
                      << "," << frame.y() << " lies outside the screen's " << room.width() << "x" << room.height()
                      << " at " << room.x() << "," << room.y();
}

// Settles the window's layout, saves its picture when asked, and checks it.
void inspect(const std::string& windowName, QWidget* window, const char* state) {
    // Layouts are worked out in posted events after a window is shown or changed. Measured before
    // these are delivered, the controls would still have their earlier sizes. Timers that are due
    // can fire here too, which is why some openers queue an answer for a message that may come up.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // A child window stands inside the main window, so the picture and the check take in the whole
    // main window with its menu bar. For a window of its own this is the window itself.
    QWidget* top = window->window();
    const QByteArray shots = qgetenv("QM_WINDOW_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        QString file = QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(shots),
                                                          QString::fromStdString(windowName), QLatin1String(state));
        file.replace(QLatin1Char(' '), QLatin1Char('_'));
        top->grab().save(file);
    }
    // Adds the window and the state to each failure reported until this function returns.
    SCOPED_TRACE(windowName + ", " + state);
    TextCheck(top, state).run();
    checkOnScreen(top, state);
}

// Deletes what the closed windows left for later deletion.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Waits for what a window does once it is up (its practice list, a
// look-up's rows), up to a generous limit.
void waitUntil(const std::function<bool()>& done, const char* what) {
    // Events are processed while waiting, so timers and loads of the window go on, and the wait
    // ends as soon as `done` holds. After the limit of 60000 milliseconds the failure is noted,
    // but the caller continues.
    EXPECT_TRUE(QTest::qWaitFor(done, 60000)) << what << " never came";
}

// A combo box of the window, by name, has entries.
std::function<bool()> filled(QWidget* window, const char* combo) {
    // The condition looks the box up anew on each call, and a box that does not exist counts as
    // not filled. It keeps the bare pointers, so the window and the name have to live as long as
    // the condition is used.
    return [window, combo] {
        auto* box = window->findChild<QComboBox*>(QLatin1String(combo));
        return box && box->count() > 0;
    };
}

// ---- the windows ----------------------------------------------------------

// A main window with its client area, as the program's child windows
// expect, in the size the program starts with.
struct MainArea {
    // Builds the menu bar before the window is shown, so that its height is already taken from the
    // client area. The child windows are then laid out in the area they have beneath a menu bar.
    MainArea() {
        // The program's menu bar, its letters routed as the program routes them.
        for (const shell::MenuDef& def : shell::mainMenus()) {
            QMenu* menu = main.menuBar()->addMenu(QString::fromLatin1(def.caption.data(), def.caption.size()));
            menu->setObjectName(QString::fromLatin1(def.objectName.data(), def.objectName.size()));
            // One entry for each menu is enough: the tests look at which menu opens, not at what
            // it holds.
            menu->addAction(QStringLiteral("Item"));
        }
        ui::routeAltLetters(&main, area);
        main.setCentralWidget(area);
        main.resize(1024, 720);
        main.show();
        // No larger than the screen leaves room for, frame included.
        if (const QScreen* screen = main.screen()) {
            const QRect room = screen->availableGeometry();
            // The frame's size is the difference between the window with and without its
            // decorations. It is known only after the window has been shown, so this has to follow
            // show().
            const QSize frame = main.frameGeometry().size() - main.size();
            // With a screen area of 1024x768 and a frame of 10x30, the window may be 1014x738. The
            // width shrinks from 1024 to 1014, and the height stays at 720.
            main.resize(std::min(main.width(), room.width() - frame.width()),
                        std::min(main.height(), room.height() - frame.height()));
            main.move(room.topLeft());
        }
    }
    // Closes the child windows and lets their deferred deletion happen while the main window still
    // stands. Openers declare the MainArea after the objects their child windows use, so those
    // objects are still there at this point.
    ~MainArea() {
        for (QMdiSubWindow* sub : area->subWindowList())
            sub->close();
        settle();
    }
    QMainWindow main;
    // Made without a parent; setCentralWidget hands it to the main window, which deletes it. It
    // must not be deleted here as well.
    QMdiArea* area = new QMdiArea;
};

// This and the other openers follow one pattern: a folder of their own, then the settings and the
// scripted answers, then the window. The window comes last and so is destroyed first, before the
// things it was given. Each opener calls `check` once for every state worth looking at, and no
// state is carried from one opener to the next through the folder.
void openMain(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_main");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    shell::frmMain window(store, shared, prompter, shell::StartupEnvironment{});
    window.show();
    check(&window, "empty");
}

void openSplash(const Inspect& check) {
    // The QPointer turns null if the window deletes itself, so no dangling pointer is left after
    // close(). settle() then carries out a deletion that was put off.
    QPointer<shell::frmSplash> splash = new shell::frmSplash;
    splash->show();
    check(splash, "shown");
    splash->close();
    settle();
}

void openAbout(const Inspect& check) {
    shell::frmAbout about(QStringLiteral("/home/practice/Quillmark Data"));
    about.show();
    check(&about, "shown");
}

void openReminder(const Inspect& check) {
    shell::Reminder reminder;
    reminder.message = "Your claim files for Blue Shield have not been sent for 10 days. Please open the Out-Box and "
                       "transmit them, or discard the files that are no longer needed.";
    reminder.choice = "Open the Out-Box";
    reminder.windowName = "frmStatus";
    shell::frmReminder window(reminder);
    window.show();
    check(&window, "shown");
}

void openRemoteSupport(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_support");
    std::ofstream(tmp.path() / "QuickSupport.exe") << "x";
    dlg::ScriptedPrompter prompter;
    shell::frmRemoteSupport window(tmp.path().string(), prompter);
    window.show();
    check(&window, "shown");
}

void openUnsentFilesPrompt(const Inspect& check) {
    // The handler has to be set before the box is asked for, as the call below returns only when
    // the box has been closed. The handler checks the box and then rejects it, which ends that
    // call.
    ui::testing::whenModal<QMessageBox>([&](QMessageBox* box) {
        check(box, "shown");
        box->reject();
    });
    shell::askTransmitUnsentFilesPrompt(nullptr);
}

void openMessageBox(const Inspect& check) {
    ui::QtPrompter prompter;
    ui::testing::whenModal<QMessageBox>([&](QMessageBox* box) {
        check(box, "shown");
        box->reject();
    });
    // A text with a long path, a blank line and three buttons, so that the box has to find room
    // for both the message and the row of buttons.
    prompter.messageBox("The claim file /home/practice/input/mc/MCELEX.UNC could not be read.\r\n\r\nRetry?",
                        "Quillmark", dlg::Buttons::AbortRetryIgnore, dlg::Icon::Exclamation);
}

void openInputBox(const Inspect& check) {
    ui::QtPrompter prompter;
    ui::testing::whenModal<QInputDialog>([&](QInputDialog* box) {
        check(box, "shown");
        box->reject();
    });
    prompter.inputBox("Please enter the password of the submitter account:", "Quillmark", "", true);
}

// The pick windows list the sample carriers' waiting claim files.
struct PickFixture {
    // One set of data for the three pick windows: the files already found, held in the shared
    // values, and a carrier row whose folder holds dated files. `store` can use `tmp` because
    // members are built in the order of their declaration, and `tmp` comes first.
    PickFixture() : store(tmp / "registry") {
        using batch::testing::makeFile;
        shared.DataFolder = tmp.path().string();
        shared.FoundFileList.add({"Medicare", "MC", "", makeFile(tmp / "in/MCELEX.UNC", 4321, 2026, 12, 13), ""});
        shared.FoundFileList.add({"Blue Shield", "BS", "", makeFile(tmp / "in/BS1213.UNC", 123456, 2026, 12, 12), ""});
        // The table has to exist before the row can be inserted.
        common::tables::CreateCarrierTable(tmp.path());
        db::Database(tmp.path())
            .exec("INSERT INTO CARRIER (CAR_NAME, CAR_ABBR, CAR_PATH) VALUES ('Medicare', 'MC', ?)",
                  {(tmp / "mc").string()});
        makeFile(tmp / "mc/MC261213.F01", 12345, 2026, 12, 13);
        makeFile(tmp / "mc/MC261212.U01", 100, 2026, 12, 12);
    }
    testsupport::TempFolder tmp{"qm_text_pick"};
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    batch::testing::RecordingRuns runs;
    // Declared last and so destroyed first: its destructor closes the child windows while the
    // shared values, the store, the prompter and the runs they were given still exist.
    MainArea main;
};

void openNewFile(const Inspect& check) {
    PickFixture f;
    // The window belongs to the main area and is closed with it, so nothing is deleted here.
    // Should open() return null, the test's callback reports it.
    check(batch::frmNewFile::open(f.main.area, f.shared, f.prompter, f.store, f.runs), "listed");
}

void openAPMark(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_apmark");
    reg::Store store(tmp.path() / "registry");
    altapoint::frmAPMark window(store);
    window.show();
    check(&window, "shown");
}

void openAPPreview(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_appreview");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.APDataFolder = tmp.path().string();
    altapoint::SelectionCriteria c;
    c.practiceEntry = "ABC  -  Smith Clinic";
    // The query is built as the selection would build it, and its parts are put into the shared
    // values before the preview is made, since the preview gets only these values and a
    // connection.
    const auto q = altapoint::BuildSelectionQuery(c, apdb::Dialect::LocalTables);
    shared.APLineSelect = q.select;
    shared.APLineWhere = q.where;
    shared.APOrderBy = q.orderBy;
    shared.APLineParams = q.params;
    dlg::ScriptedPrompter prompter;
    auto* window = new altapoint::frmAPPreviewClaims(shared, store, prompter,
                                                     std::make_unique<apdb::DbfConnection>(tmp.path()), {});
    window->show();
    QApplication::processEvents();
    check(window, "filled");
    window->close();
    QApplication::processEvents();
}

void openAPGenClaims(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_apgen");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.APDataFolder = tmp.path().string();
    shared.APTableType = "ADS_CDX";
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);  // no template in the folder: its message, should the timer fire
    testsupport::ListOutbox outbox;
    apdb::DbfConnection connection(tmp.path());
    altapoint::frmAPGenClaims window(shared, store, prompter, outbox, connection);
    window.show();
    // The labels are filled directly instead of by a run, so they are measured with realistic
    // texts and without any claims being generated.
    window.showCarrier("Blue Shield Oh");
    window.showClaim("O'BRIEN01-1004");
    check(&window, "running");
}

// The selection on the AltaPoint 5 practices, on each page.
void openAPGetClaims(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_apget");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    shared.APDataFolder = tmp.path().string();
    shared.APTableType = "ADS_CDX";
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    testsupport::ListOutbox outbox;
    QPointer<altapoint::frmAPGetClaims> window =
        new altapoint::frmAPGetClaims(shared, store, prompter, files, outbox, {});
    window->show();
    // The practices arrive only after the window is up. An empty combo box passes its check
    // unseen, so without the wait the list's entry would go unmeasured.
    waitUntil(filled(window, "cboAPPractice"), "the practice list");
    check(window, "options");
    // Controls on a page that is not in front are skipped by the check, so the second page is
    // brought forward and checked as a state of its own.
    window->tabs()->setCurrentIndex(1);
    check(window, "ranges");
    window->close();
    QApplication::processEvents();
}

// The AltaPoint 7 windows with no server to reach: the practice list and
// the code list stay empty after their error box.
std::unique_ptr<apdb::Connection> noServer(const apdb::ConnectionSettings&) {
    // Fails at once for any settings, so a window takes its error path without touching a network.
    // An opener that uses it has to queue an answer for the error box beforehand.
    throw apdb::ApdbError(apdb::ErrorKind::Failed, -2147467259, "connection refused");
}

void openAP7GetClaims(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ap7");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    // Queued before the window is shown, as the attempt to connect, and with it the error box, can
    // come as soon as events are processed.
    prompter.reply(dlg::UserReply::Ignore);
    altapoint::ap7::frmAP7GetClaims::Services services;
    services.open = noServer;
    QPointer<altapoint::ap7::frmAP7GetClaims> window =
        new altapoint::ap7::frmAP7GetClaims(shared, store, prompter, services);
    window->show();
    QApplication::processEvents();
    check(window, "options");
    window->tabs()->setCurrentIndex(1);
    check(window, "ranges");
    window->close();
    QApplication::processEvents();
}

void openAPLookup(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_aplookup");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    reg::Store store(tmp.path() / "registry");
    dlg::ScriptedPrompter prompter;
    apdb::DbfConnection connection(tmp.path());
    // The statement is dereferenced without a test, so the kind given here has to be one that
    // LookupStatement knows.
    altapoint::frmAPLookup1 dialog("GUAR", *altapoint::LookupStatement("GUAR", "ABC"), connection, store, prompter);
    dialog.show();
    // The grid is filled after the dialog is up; a check before that would see it without rows.
    waitUntil([&] { return dialog.findChild<QTableWidget*>("dtaGrid")->rowCount() > 0; }, "the look-up's rows");
    check(&dialog, "listed");
}

void openAP7ServerInfo(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ap7server");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    net::SystemResourceEnum network;
    altapoint::ap7::frmAP7ServerInfo window(shared, store, prompter, network);
    window.show();
    window.fillIn();
    check(&window, "filled");
}

void openNewInstall(const Inspect& check) {
    // Runs twice, each time with new folders and a new window. In AltaPoint mode only the opening
    // page is checked; otherwise the wizard is walked to its end.
    for (const bool altaPoint : {false, true}) {
        testsupport::TempFolder tmp("qm_text_newinstall");
        const std::filesystem::path data = tmp.path() / "data";
        std::filesystem::create_directories(data);
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "setup" / "data", data);
        std::filesystem::create_directories(tmp.path() / "forms");
        testsupport::writeBytes(tmp.path() / "forms" / "HCFA.lci", "form");
        testsupport::writeBytes(data / "Q5_License.txt", "END-USER LICENCE AGREEMENT\r\n\r\nUse it well.\r\n");
        reg::Store store(tmp.path() / "registry");
        // The keys are made first, and the path of the forms is then stored under one of them.
        common::EnsureSettingsKeys(store);
        common::RegistryRoutines::at(store, common::kApplicationSettings)
            .SetRegistryValue("FormPath", (tmp.path() / "forms").string(), reg::ValueType::String);
        common::SharedValues shared;
        shared.DataFolder = data.string();
        shared.IsAltaPoint = altaPoint;
        dlg::ScriptedPrompter prompter;
        dlg::ScriptedFileChooser files;
        dlg::RecordingHelp help;
        setup::ui::frmNewInstall window({shared, store, prompter, files, help, {}, {}, {}, {}, {}});
        window.show();
        check(&window, altaPoint ? "altapoint" : "intro");
        if (altaPoint) continue;
        window.next();
        // The agreement is accepted before the page is checked and next() is called, as a user
        // would do it, so the walk goes on from a page with its choice made.
        window.findChild<QRadioButton*>(QStringLiteral("optLegalAgree"))->setChecked(true);
        check(&window, "agreement");
        window.next();
        auto* available = window.findChild<QTreeWidget*>(QStringLiteral("lsvMCarrier"));
        // Moves the first carrier on offer into the user's list, so that the following pages have
        // a carrier to show. The data has to offer at least one, or this item would be null.
        available->topLevelItem(0)->setSelected(true);
        window.findChild<QPushButton*>(QStringLiteral("cmdAddtoList"))->click();
        check(&window, "carriers");
        window.next();
        check(&window, "carrier options");
        window.next();
        check(&window, "finish");
    }
}

void openMigrationWizard(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_migration");
    reg::Store store(tmp.path() / "registry");
    dlg::ScriptedPrompter prompter;
    setup::ui::frmMigrationWizard window(store, prompter, tmp.path().string(), {}, "/home/user/OA/");
    // The window stands on the stack. Left to delete itself on closing, it would free memory that
    // was never allocated with new.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    check(&window, "opened");
}

void openAP7Lookup(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ap7lookup");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    for (const char* kind : {"INS", "GUAR", "PAT"}) {
        // Two answers are queued for each kind, because each window tries to load twice and each
        // attempt fails in noServer. With one answer fewer, the second box would find none
        // waiting.
        prompter.reply(dlg::UserReply::Ignore).reply(dlg::UserReply::Ignore);  // the load and its repeat
        altapoint::ap7::frmAP7Lookup window(*altapoint::ap7::lookupKind(kind), shared, store, prompter, noServer);
        window.show();
        window.load();
        check(&window, kind);
    }
}

void openLastFile(const Inspect& check) {
    PickFixture f;
    check(batch::frmLastFile::open(f.main.area, f.shared, f.prompter, f.store, f.runs), "listed");
}

void openPreviousFile(const Inspect& check) {
    PickFixture f;
    check(batch::frmPreviousFile::open(f.main.area, f.shared, f.prompter, f.runs), "listed");
}

void openProgress(const Inspect& check) {
    MainArea main;
    common::SharedValues shared;
    // The run handed in does nothing, so the window stays as it was loaded and the texts set below
    // are not overwritten by a real run.
    QPointer<batch::frmCheckingProgress> window =
        batch::frmCheckingProgress::load(main.area, shared, [](batch::ProgressPort&) {});
    check(window, "loaded");
    // The longest texts a run shows, with a carrier name as long as one can be.
    window->setCaption("Processing Input File for Blue Shield Oh");
    window->setProcessing("Removing this Subscriber from your batch");
    window->setCheckingXofY("Checking Claim 1000 of 1000");
    window->setCurrentAction("Now Checking for errors with your Blue Shield Oh claims...");
    check(window, "running");
}

// Takes the out-box's requests to open other windows and does nothing, so that only the out-box
// itself is on screen while it is checked.
class NoOutBoxPort : public batch::OutBoxPort {
public:
    void showTerminal() override {}
    void showWebUpload() override {}
    void showReportList() override {}
    void openInNotepad(const std::string&) override {}
};

// The out-box with the sample carriers' finished files: in its corner, then
// settled in the middle counting down to the automatic transmission.
void openOutBox(const Inspect& check) {
    testsupport::SampleInstallation install("qm_text_outbox");
    const std::string transmission = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";
    // The key is created before the value that switches the automatic transmission on is stored in
    // it. The out-box window is made later and so finds the setting in place.
    install.store().createKey(transmission);
    install.store().set(transmission, "AutoXmit", reg::Value::dword(1));
    common::SharedValues shared;
    shared.DataFolder = install.data().string();
    common::tables::OutBoxCreateStatusTable(install.data());
    db::Database(install.data())
        .exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES "
              "(?, 'MC', 'Medicare', '1', 'Ready to Send!', 3, 350.956), "
              "(?, 'BS', 'Blue Shield', '2', 'Ready to Send!', 12, 1234.5)",
              {(install.data() / "carriers/MC/MC261213.837").string(),
               (install.data() / "carriers/BS/BS261213.837").string()});
    dlg::ScriptedPrompter prompter;
    NoOutBoxPort port;
    MainArea main;
    // This memory is static and outlives each window. Set back to its starting state, it keeps an
    // earlier opening of the out-box in the same process from deciding where and how this one
    // appears.
    batch::frmStatus::memory() = batch::OutBoxMemory{};
    batch::frmStatusHost host([&] { return new batch::frmStatus(main.area, shared, install.store(), prompter, port); });
    batch::frmStatus& window = host.window();
    check(&window, "loaded");
    host.slideIntoView();
    // The movement to the middle is driven by calling the timer's handler directly, so it takes no
    // real time. It ends when the ready label shows, or after 5000 steps, so a window that never
    // settles fails its check instead of hanging the test.
    for (int tick = 0; tick < 5000 && !window.findChild<QLabel*>("lblReady")->isVisibleTo(&window); ++tick)
        window.tmrMoveToCtr_Timer();
    check(&window, "settled");
    // Unloaded while the port, the prompter and the main area still exist, and settled at once so
    // that no deletion is left pending.
    host.unload();
    settle();
}

using errordialogs::testing::DialogFixture;

// The explanations the sample carriers give, as long as theirs run.
constexpr const char* kLongExplanation =
    "Medicare does not accept this diagnosis with the procedure. Change the procedure code or pick one of the "
    "diagnosis codes listed. Medicare checks this entry before it accepts the claim. Correct it here, or in your "
    "billing program and create the claim file again.";

// There is no condition in the update, so every message gets the long text, whichever one the
// dialog looks up. Called before the dialog's model is built.
void explainAtLength(DialogFixture& f) {
    f.dataDb->exec("UPDATE ANSIMSGS SET MSGMEMO = ?", {std::string(kLongExplanation)});
}

// The plain error dialog for a typed value, for a value from a list, and
// with the offer to mend the practice data.
void openFoundError(const Inspect& check) {
    {
        // Each variant has a fixture of its own, so the descriptor, the shared values and the
        // tables of one do not reach the next.
        DialogFixture f;
        f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {6, "Patient Last Name"}, {9, "2"}});
        explainAtLength(f);
        errordialogs::FoundErrorDialog model(f.env(), {2500, "NM103"});
        errordialogs::frmFoundError window(model);
        // The load handler is called directly and before show(), so the dialog already has its
        // contents when it is laid out and measured.
        window.Form_Load();
        window.show();
        check(&window, "typed value");
    }
    {
        DialogFixture f;
        f.describe({{1, "V-2300-CLM05-1"}, {2, "2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}});
        // The valid values make this the variant with a list to choose from; the first variant has
        // none and takes a typed value.
        f.shared.ValidValueList = {"11 = Office", "12 = Home"};
        errordialogs::FoundErrorDialog model(f.env(), {2300, "CLM05-1"});
        errordialogs::frmFoundError window(model);
        window.Form_Load();
        window.show();
        check(&window, "listed value");
    }
    {
        DialogFixture f;
        f.shared.IsAltaPoint = true;
        f.shared.APPracticePrefix = "DEM";
        f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {9, "1"}});
        errordialogs::FoundErrorDialog model(f.env(), {2500, "NM103"}, f.recordingAltaPoint());
        errordialogs::frmFoundError window(model);
        window.Form_Load();
        window.show();
        check(&window, "practice offer");
    }
}

// The conditional error dialog on each of its tabs, for two conflicting
// entries and for a procedure against its diagnoses.
void openConditionalError(const Inspect& check) {
    const auto eachTab = [&](errordialogs::frmFoundConditionalError& window, const std::string& kind) {
        auto* tabs = window.findChild<QTabBar*>("tbsConditional");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // The string is a named local, so the pointer passed to the check stays valid until
            // the check is done. The tabs are counted from 1, giving names such as "entries tab
            // 1".
            const std::string state = kind + " tab " + std::to_string(tab + 1);
            check(&window, state.c_str());
        }
    };
    {
        DialogFixture f;
        f.describe({{1, "C-2300-CLM05-1-A-B"}, {2, "2500-NM103"}, {4, "11"}, {5, "Q"}, {6, "Place of Service"},
                    {7, "Facility Code Qualifier"}, {9, "1"}});
        explainAtLength(f);
        errordialogs::ConditionalErrorDialog model(f.env(), {{"A", "X"}, {"B", "P=Primary"}}, {});
        errordialogs::frmFoundConditionalError window(model);
        window.Form_Load();
        window.show();
        eachTab(window, "entries");
    }
    {
        DialogFixture f;
        // No pair of entries is given here, but two diagnosis codes are, so the dialog shows the
        // cross-check variant in place of the conflicting entries.
        f.describe({{1, "X-16200-SV101-2"}, {4, "99213"}, {5, "7840"}, {7, "Diagnosis Code 3"}});
        errordialogs::ConditionalErrorDialog model(f.env(), {}, {"4019", "25000"});
        errordialogs::frmFoundConditionalError window(model);
        window.Form_Load();
        window.show();
        eachTab(window, "cross-check");
    }
}

void openTemplateEditor(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_templates");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    for (const char* file : {"Summary1.rpt", "Error1.rpt"})
        std::ofstream(tmp.path() / file) << "x";
    finishing::testing::makeTemplateList(tmp.path(), "SUM_RPTS", {{"%\\Summary1.rpt", "Standard Summary"}});
    finishing::testing::makeTemplateList(tmp.path(), "ERR_RPTS", {{"%\\Error1.rpt", "Standard Errors"}});
    finishing::testing::makeTemplateList(tmp.path(), "HX_RPTS", {});
    dlg::ScriptedPrompter prompter;
    finishing::frmAddCrystalTemplate editor(shared, prompter);
    // Chosen before the window is shown; the wait below then ends once the list knows which kind
    // of report it holds.
    editor.setReportType(QStringLiteral("Summary Reports"));
    editor.show();
    waitUntil([&] { return editor.list().kind().has_value(); }, "the template list");
    check(&editor, "listed");
    editor.close();
}

void openReport(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_report");
    finishing::testing::Settings settings{tmp.path()};
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    report::ReportRegistry registry = report::ReportRegistry::standard();
    report::installTemplateFiles(tmp.path(), registry);
    finishing::testing::addClaims(tmp.path(), {{"MEDICARE", "1001", "DOE", "JOHN", "Q", "2026-12-01", "99213", 350.9}});
    shared.ReportTemplate = "%\\Summary1.rpt";
    shared.ReportDataFile = (tmp.path() / "HIST_TMP.dbf").string();
    shared.ReportKind = finishing::kKindSummary;
    finishing::ReportWindowState state;
    // The window gets its printer and its clock through functions. The clock always gives 13
    // December 2026, 10:00, so the report does not change with the day of the run.
    finishing::ReportWindowServices services{shared, settings.store(), prompter, registry, state,
                                             [] { return std::make_unique<QPrinter>(); },
                                             [] { return *common::DateTime::fromParts(2026, 12, 13, 10, 0); }};
    finishing::QtReportWindow window(services);
    // Set up before show(), because the preview is modal: the handler checks it and closes it,
    // which lets show() return.
    ui::testing::whenModal<finishing::frmShowReport>([&](finishing::frmShowReport* shown) {
        check(shown, "preview");
        shown->close();
    });
    window.show();
}

void openTextViewer(const Inspect& check) {
    ui::TextViewer viewer(QStringLiteral("QUILLMARK CLAIM SUMMARY\n\nMedicare      3 claims      $350.90\n"),
                          QStringLiteral("Summary Report"));
    viewer.show();
    check(&viewer, "shown");
}

// The claim history of the test fixtures, listed, then narrowed by a lookup.
struct HistoryFixture {
    HistoryFixture() : store(tmp / "registry") {
        testsupport::makeTableFromCsv(std::filesystem::path(QM_FIXTURES_DIR) / "history" / "HISTORY.csv", tmp.path(),
                                      "HISTORY");
        shared.DataFolder = tmp.path().string();
    }
    testsupport::TempFolder tmp{"qm_text_history"};
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    MainArea main;
};

void openHistory(const Inspect& check) {
    HistoryFixture f;
    history::frmHx* window = history::frmHx::open(f.main.area, history::HistoryServices{f.shared, f.store, f.prompter});
    // The rows are loaded after the window opens. Without the wait the list would be checked while
    // still empty, and its cells would go unmeasured.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->model().rowCount() > 0; }, 60000));
    check(window, "listed");
    // Calls the handler of a click on a column heading, so the list is checked a second time with
    // its rows in another order.
    window->lstHx_ColumnClick(12);
    check(window, "sorted");
}

void openPurge(const Inspect& check) {
    HistoryFixture f;
    check(history::frmPurgeHx::open(f.main.area, history::HistoryServices{f.shared, f.store, f.prompter}), "loaded");
}

void openNotepadQuestion(const Inspect& check) {
    for (const char* kind : {"997", "277", "Claim", "UB92"}) {
        // Set anew for each kind, since each call of ask() puts up a box of its own. The kind also
        // names the state in messages and pictures.
        ui::testing::whenModal<notepad::frmMessageBox>([&](notepad::frmMessageBox* box) {
            check(box, kind);
            box->close();
        });
        notepad::frmMessageBox::ask(kind, nullptr);
    }
}

void openNotepad(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_notepad");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    // The window takes its file from the shared values, so the path is set and the file written
    // before the window is made.
    shared.NotepadFile = (tmp.path() / "claim.txt").string();
    std::ofstream(shared.NotepadFile) << "ISA*00*~GS*HC~ST*837~\r\n";
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    QPointer<notepad::frmNotepadEx> window = new notepad::frmNotepadEx(notepad::NotepadServices{shared, prompter, &files});
    window->show();
    check(window, "loaded");
    window->mnuReplace_Click();
    // Checks the find dialog, which is a window apart from the notepad, so the check of the
    // notepad does not reach it.
    check(window->findDialog(), "find and replace");
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // With deletion on close switched off above, this is the one place where the window is
    // deleted. It happens before the shared values and the prompter go out of scope.
    delete window.data();
    settle();
}

void openOptions(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_options");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.DataFolder = (tmp.path() / "Quillmark Data").string();
    shared.IsAltaPoint = true;  // the AltaPoint version frame shows too
    shared.PGServer = "practice-server";
    shared.PGPort = 5432;
    dlg::ScriptedPrompter prompter;
    options::ServerInfoNotAvailable serverInfo(prompter);
    options::frmOptions window(store, shared, prompter, serverInfo);
    window.show();
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tbsOptions"));
    // The tabs are taken as they come, so a tab added to the window is checked with no change
    // here.
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        const std::string state = "tab " + std::to_string(t + 1);
        check(&window, state.c_str());
    }
}

void openFileAssociations(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_assoc");
    reg::Store store(tmp.path() / "registry");
    // Stored before the window opens, so that the list starts with one extension that already has
    // an action.
    options::storeFileAction(tmp.path(), "UNC", 1);
    dlg::ScriptedPrompter prompter;
    options::frmFileAssociations window({tmp.path(), &store, "/opt/quillmark/quillmark", nullptr}, prompter);
    window.show();
    check(&window, "loaded");
}

void openFileAssociationAsk(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ask");
    dlg::ScriptedPrompter prompter;
    options::frmFileAssociationAsk window("UNC", tmp.path(), prompter);
    window.show();
    check(&window, "shown");
}

using NoReportHandOvers = testsupport::RecordingHandOvers;  // records, opens nothing

// The report list with received reports read and unread, all listed.
void openReportList(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_reports");
    reg::Store store(tmp / "registry");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    std::filesystem::create_directories(tmp / "downloads");
    // The two files differ widely in size and in the length of their names, 2048 bytes against
    // 123456, so the cells of the list are measured with short and long contents.
    std::ofstream(tmp / "downloads" / "MC261213-0001.997") << std::string(2048, 'x');
    std::ofstream(tmp / "downloads" / "remittance advice.835") << std::string(123456, 'x');
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    NoReportHandOvers handOvers;
    MainArea main;
    auto* window = new responses::frmReports(shared, store, prompter, chooser, handOvers);
    batch::showChildWindow(main.area, window);
    check(window, "unread");
    window->findChild<QComboBox*>(QStringLiteral("cboDisplay"))->setCurrentIndex(1);
    // The handler is called directly after the choice is set, so the list is filled anew for the
    // new choice before it is checked.
    window->cboDisplay_Click();
    check(window, "all");
}

void openReadClaimFile(const Inspect& check) {
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    NoReportHandOvers handOvers;
    responses::frmReadClaimFile window(chooser, handOvers, prompter);
    window.show();
    check(&window, "shown");
}

// The detail report window as it opens. Its run starts from a timer; should
// it fire here, the missing 997 ends it (Abort) and the window stays.
void openDetailProgress(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_997");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::Abort);
    class NoReportWindow : public finishing::ReportWindow {
    public:
        void show() override {}
    } reportWindow;
    responses::frm997Progress window(shared, prompter, reportWindow, (tmp / "ack.997").string());
    window.show();
    check(&window, "loading");
    // Sets the line the window shows during its run, so this text is measured even though no
    // report is being generated.
    window.setCurrentAction("Generating Report Information");
    check(&window, "generating");
}

// The report mailbox over a data folder with folders and reports of each
// kind; Get Mail offers two carriers.
struct MailboxData {
    // Builds the data the three mailbox windows share: carriers, a tree of folders, and one report
    // not yet viewed beside one that was. The body runs after all the members are made, so the
    // tables can be created in `tmp` at once.
    MailboxData() {
        shared.DataFolder = tmp.path().string();
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "responses" / "data", tmp.path());
        db::Database db(tmp.path());
        db.createTable("CARRIER", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0},
                                   {"CAR_NAME", dbf::FieldType::Character, 40, 0}});
        db.exec("INSERT INTO CARRIER VALUES ('ZZ', 'Mixed'), ('MC', 'Medicare of Ohio'), ('BS', 'Blue Shield')");
        db.createTable("CATEGORY", {{"KEY", dbf::FieldType::Character, 254, 0},
                                    {"NAME", dbf::FieldType::Character, 254, 0},
                                    {"PARENT", dbf::FieldType::Character, 254, 0},
                                    {"CHILD", dbf::FieldType::Character, 254, 0},
                                    {"LEVEL", dbf::FieldType::Numeric, 6, 0}});
        // The folders hang together by name: "Medicare" lies under INBOX at level 2, and
        // "Resubmitted claims" under "Medicare" at level 3. KEY is quoted in the statement because
        // it is also a word of SQL.
        db.exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES ('Medicare', 'Medicare', 'INBOX', 2), "
                "('Resubmitted claims', 'Resubmitted claims', 'Medicare', 3)");
        common::tables::CreateReportsTable(tmp.path());
        const stdfs::path ack = tmp / "MC261213-0001.997";
        stdfs::copy_file(stdfs::path(QM_FIXTURES_DIR) / "responses" / "ack_errors.997", ack);
        std::ofstream(tmp / "notice.txt") << "Bulletin board notice\r\n";
        // The first report has an empty VIEWED field, the second a date in it, so the list holds
        // an unread and a read row. DATE and FROM are quoted because they are words of SQL.
        db.exec("INSERT INTO RPTS (FILE, \"DATE\", \"FROM\", VIEWED, NOTE, TYPE) VALUES (?, '12/13/2026 10:15:00 AM', "
                "'Medicare', '', '', ''), (?, '12/12/2026 9:00:00 AM', 'Medicare', '12/12/2026', 'Board notice', "
                "'Transmission Log')",
                {ack.string(), (tmp / "notice.txt").string()});
    }
    testsupport::TempFolder tmp{"qm_text_mailbox"};
    reg::Store store{tmp / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
};

// Takes the mailbox's requests for the notepad and for new mail and does nothing, so no other
// window opens during the check.
class NoMailboxShell : public responses::MailboxShellPort {
public:
    void openInNotepad(const std::string&) override {}
    void getMail(const std::string&) override {}
};

void openMailbox(const Inspect& check) {
    MailboxData data;
    NoMailboxShell shell;
    responses::frmQMail window(data.shared, data.store, data.prompter, data.chooser, shell);
    window.show();
    check(&window, "inbox");
    // Selects one of the folders inserted by MailboxData, so the second state shows a folder
    // further down than the inbox.
    window.selectFolder("Medicare");
    check(&window, "folder");
}

void openAddCategory(const Inspect& check) {
    MailboxData data;
    responses::frmAddCategory window(data.tmp.path(), data.prompter);
    window.show();
    check(&window, "shown");
}

void openMailboxProps(const Inspect& check) {
    MailboxData data;
    responses::MailboxList list;
    list.rows = responses::FillReportsListView(data.tmp.path(), "INBOX", data.prompter);
    // The marks run alongside the rows: here the first row is not selected and the second is, so
    // the list needs at least two rows.
    list.selected = {false, true};
    responses::frmQMailProps window(data.tmp.path(), data.prompter, data.chooser, list, false);
    window.show();
    check(&window, "edit");
}

void openFtp(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ftp");
    // The server's folder holds a subfolder and a large file with a long name. These are the two
    // entries that the wait for the listing counts.
    std::filesystem::create_directories(tmp.path() / "server" / "Remittances 2026");
    std::ofstream(tmp.path() / "server" / "ERA_20261213_MEDICARE_835.txt") << std::string(1234567, 'x');
    testsupport::FtpServer server((tmp.path() / "server").string());
    ui::QtEventDriver driver;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    ftp::ui::frmFTP window(driver, prompter, chooser);
    window.show();
    check(&window, "empty");
    window.findChild<QLineEdit*>("txtFtpHost")->setText("127.0.0.1");
    // The port is taken from the running server, so it does not have to be a fixed one that may
    // already be in use.
    window.findChild<QLineEdit*>("txtPortNumber")->setText(QString::number(server.port()));
    window.findChild<QLineEdit*>("txtUserName")->setText("user");
    window.findChild<QLineEdit*>("txtPassword")->setText("secret");
    window.cmdConnect_Click();
    auto* list = window.findChild<QTreeWidget*>("ListView1");
    waitUntil([&] { return list->topLevelItemCount() >= 2; }, "the server's listing");
    check(&window, "listed");
}

// The carrier setup: a data folder of the carrier fixtures, Medicare on screen.
struct CarrierSetupFixture {
    // Copies the carrier tables into a folder of its own, so that windows which save settings do
    // not change the test data in the source tree.
    CarrierSetupFixture() {
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "carriers", tmp.path());
        shared.DataFolder = tmp.path().string();
        context.abbr = "MC";
        context.name = "Medicare";
        context.serial = "115200,n, 8, 1.5";
        context.phoneNumber = "9,1-614-555-0199";
    }
    testsupport::TempFolder tmp{"qm_text_carriers"};
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    dlg::RecordingHelp help;
    carriers::PlainSetupContext context;
};

void openCarrierSetup(const Inspect& check) {
    // The carrier setup is gone through in both modes, as the state names show, with fresh data
    // each time.
    for (bool altaPoint : {false, true}) {
        CarrierSetupFixture f;
        f.shared.IsAltaPoint = altaPoint;
        carriers::ui::CarrierSetupServices services{f.shared, f.store, f.prompter, f.files, f.help,
                                                    {"/dev/ttyS0", "/dev/ttyUSB0"}, f.tmp.path(), {}};
        carriers::ui::frmCarrierOptions1 window(std::move(services));
        // Picks the carrier through the box's click handler, so the pages are filled before the
        // window is shown and checked.
        window.cboSelectCarrier_Click(1);
        window.show();
        auto* tabs = window.findChild<QTabBar*>("tbsOptions");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            const std::string state = std::string(altaPoint ? "AltaPoint" : "general") + " tab " + std::to_string(tab + 1);
            check(&window, state.c_str());
        }
    }
}

void openSerialSettings(const Inspect& check) {
    CarrierSetupFixture f;
    carriers::ui::frmConnectionPreferences window(f.context, f.prompter);
    window.show();
    check(&window, "loaded");
}

void openAltPhone(const Inspect& check) {
    CarrierSetupFixture f;
    carriers::ui::frmAltPhone window(f.context, f.shared.DataFolder);
    window.show();
    window.findChild<QRadioButton*>("optUseAlt")->click();
    check(&window, "alternate chosen");
}

void openCopySettings(const Inspect& check) {
    CarrierSetupFixture f;
    carriers::ui::frmCopyCarrierSettings window(f.shared.DataFolder, f.prompter);
    window.show();
    window.findChild<QComboBox*>("cboCopyFrom")->setCurrentIndex(0);
    // The two boxes get different entries, the first and the third, so the data has to hold at
    // least three carriers.
    window.findChild<QComboBox*>("cboCopyTo")->setCurrentIndex(2);
    check(&window, "chosen");
}

void openOutputFormat(const Inspect& check) {
    CarrierSetupFixture f;
    carriers::ui::frmDefineANSISeperators window(f.context, f.shared.DataFolder, f.prompter, f.files);
    window.show();
    auto* tabs = window.findChild<QTabBar*>("TabOutput");
    check(&window, "separators");
    tabs->setCurrentIndex(1);
    check(&window, "renaming");
}

// Adding and removing carriers: the master list's carriers on the left.
void openAddRemoveCarriers(const Inspect& check) {
    CarrierSetupFixture f;
    carriers::ui::frmAddorRemoveCarriers window(f.shared, f.store, f.prompter, f.tmp.path(), nullptr);
    window.show();
    check(&window, "listed");
}

// The custom carrier wizard, page by page (the submitter as a person).
void openCustomCarrier(const Inspect& check) {
    CarrierSetupFixture f;
    stdfs::copy_file(stdfs::path(QM_FIXTURES_DIR) / "carriers" / "Q5_License.txt", f.tmp.path() / "Q5_License.txt",
                     stdfs::copy_options::overwrite_existing);
    carriers::ui::frmAddCustomCarrier window(f.shared, f.store, f.prompter, f.help, f.tmp.path());
    window.show();
    window.findChild<QRadioButton*>("OptSubIsPerson")->click();
    auto* pages = window.findChild<QStackedWidget*>("picAddCustomCarrierWizard");
    for (int page = 0; page < pages->count(); ++page) {
        // The pages are turned on the stack itself and not by the wizard's Next, so no page has to
        // be filled in correctly before the next one can be looked at.
        pages->setCurrentIndex(page);
        const std::string state = "page " + std::to_string(page + 1);
        check(&window, state.c_str());
    }
}

void openSelectMatrix(const Inspect& check) {
    carriers::MatrixFiles files;
    files.count = 2;
    files.nsf = files.professional = true;
    carriers::ui::frmSelectMatrix window(files, "MC", "Medicare");
    window.show();
    check(&window, "two matrices");
}

void openMatrixViewer(const Inspect& check) {
    carriers::testing::RuleTablesGround ground;
    dlg::ScriptedPrompter prompter;
    carriers::ui::frmMatrix window(ground.mc.string(), "MCMATRIX", prompter);
    window.show();
    // The list is filled by the handler of a timer. Calling it directly fills the list now,
    // without waiting for the timer.
    window.tmrFillListBox_Timer();
    check(&window, "X12 matrix");
}

void openMatrixRowEditors(const Inspect& check) {
    // This list is never shown; it owns the rows the editors work on. It is declared before the
    // editors, so the rows outlive them.
    QTreeWidget list;
    auto* row = new QTreeWidgetItem(&list, QStringList{"NM103", "Submitter Last or Organization Name", "1", "35", "F",
                                                       "ACME", "R", "00000400-NM103"});
    dlg::ScriptedPrompter prompter;
    carriers::ui::frmEditMx x12(*row, prompter);
    x12.show();
    check(&x12, "X12 row");
    // A row of the other matrix has seven columns where the X12 row above has eight, so each kind
    // goes to an editor of its own.
    auto* nsfRow = new QTreeWidgetItem(&list, QStringList{"AA0-02", "Submitter ID", "4", "16", "F", "R", ""});
    carriers::ui::frmEditNSFMx nsf(*nsfRow, prompter);
    nsf.show();
    check(&nsf, "NSF row");
}

void openCptEditor(const Inspect& check) {
    carriers::testing::RuleTablesGround ground;
    common::SharedValues shared;
    shared.CurrentCarrierAbbr = "MC";
    shared.CurrentCarrierPath = ground.mc.string();
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    dlg::RecordingHelp help;
    carriers::ui::frmAddCPTCrossChecking window(shared, "Medicare", prompter, files, help);
    window.show();
    check(&window, "pairs loaded");
}

void openReceiverIds(const Inspect& check) {
    carriers::testing::RuleTablesGround ground;
    common::SharedValues shared;
    shared.DataFolder = ground.data.string();
    dlg::ScriptedPrompter prompter;
    carriers::ui::frmRCVIDS window(shared, prompter);
    window.show();
    window.tmrGo_Timer();
    check(&window, "list");
    window.cmdMulti_Click();
    check(&window, "reassignment");
    // The handler is called a second time before the list is used again. The first call led to the
    // reassignment state that was just checked.
    window.cmdMulti_Click();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lsvRCVIDS"));
    list->setCurrentItem(list->topLevelItem(0));
    // Replaces the way the window runs its row editor. The editor is shown and checked and the
    // call returns at once, so the double click below does not wait for a user.
    window.setEditorRunner([&](QDialog& editor) {
        editor.show();
        check(&editor, "editing C12345");
    });
    window.lsvRCVIDS_DblClick();
}

// One line per window: its name and the function that opens it.
struct WindowCase {
    // Also the name of the test for this window, so it may hold only letters, digits and
    // underscores and must be unique in the list. The help tests look the window up by the same
    // name, so a window renamed here has to be renamed there too.
    const char* name;
    // A plain function pointer, so an opener can hold nothing from outside and has to build all
    // that its window needs.
    void (*open)(const Inspect& check);
};
void openEraDetected(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_era");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    struct NoReport : finishing::ReportWindow {
        void show() override {}
    } reportWindow;
    responses::EraWindowServices services{shared, prompter, chooser, reportWindow, {}};
    // The remittance of the test data holds two checks, as the state's name says. The report port
    // above does nothing, so no report window opens over this one.
    const stdfs::path file = stdfs::path(QM_FIXTURES_DIR) / "responses" / "era_two_checks.835";
    responses::frmERADetected window(services, file.string());
    window.show();
    check(&window, "two checks");
}

void openEraSearch(const Inspect& check) {
    common::SharedValues shared;
    // A child window of the main window, as the program opens it.
    MainArea main;
    auto* window = new responses::frmERASearchAssistant(shared, {});
    ui::showChildWindow(main.area, window);
    check(window, "criteria");
    window->findChild<QTabBar*>(QStringLiteral("TabStrip1"))->setCurrentIndex(1);
    check(window, "results");
}

// The eligibility wizard on each of its pages, with one request in the list.
void openEligibilityWizard(const Inspect& check) {
    testsupport::SampleInstallation install("qm_text_eligibility");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "eligibility" / "data", install.data());
    common::SharedValues shared;
    shared.DataFolder = install.data().string();
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    eligibility::frmEligibilityWizard window(shared, install.store(), prompter, outbox);
    window.show();
    // The names stand in the order of the stack's pages and are read by page number. A page added
    // to the wizard needs a name here, or the loop up to kPageCount reads past the end.
    const char* pages[] = {"welcome", "patient", "subscriber", "payer", "provider", "service", "request list"};
    auto* stack = window.findChild<QStackedWidget*>();
    // Pairs of a box's name and the text to put into it. The loop below goes in steps of two,
    // reading the name at `i` and the text at `i + 1`; its limit keeps an unpaired last entry from
    // being read past the end.
    const char* boxes[] = {"txtPtInfo1", "Doe", "txtPtInfo8", "3/5/1961", "txtPayerID", "12345", "txtInsInfo1",
                           "Medicare", "txtPrvInfo1", "Welby", "txtGuarantorInfo1", "Roe"};
    for (std::size_t i = 0; i + 1 < std::size(boxes); i += 2)
        window.findChild<QLineEdit*>(boxes[i])->setText(QString::fromLatin1(boxes[i + 1]));
    auto* list = window.findChild<QTreeWidget*>("lsvRequests");
    // A row is written into the list by hand, so that its cells are measured without a request
    // having to pass the wizard's checks.
    auto* row = new QTreeWidgetItem(list);
    for (int c = 0; c < 5; ++c) row->setText(c, QStringLiteral("Welby, Ann"));
    for (int page = 0; page < eligibility::kPageCount; ++page) {
        stack->setCurrentIndex(page);
        check(&window, pages[page]);
    }
    // With the practice look-ups: the practice list and the code boxes.
    const std::filesystem::path practice = install.root() / "alta";
    std::filesystem::create_directories(practice);
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "eligibility" / "altapoint", practice);
    // The same shared values now switch on the practice look-ups. This must happen before the
    // second wizard is built below; the first one has been checked by then.
    shared.IsAltaPoint = true;
    shared.APTableType = "ADS_CDX";
    shared.APDataFolder = practice.string();
    struct NoChoice : eligibility::CodeLookupPort {
        std::string choose(std::string_view, const std::string&, apdb::Connection&) override { return ""; }
    } none;
    eligibility::PracticeLookups lookups(shared, install.store(), prompter, none);
    eligibility::frmEligibilityWizard lookingUp(shared, install.store(), prompter, outbox, &lookups);
    lookingUp.show();
    waitUntil(filled(&lookingUp, "cboAPPractice"), "the practice list");
    auto* lookUpPages = lookingUp.findChild<QStackedWidget*>();
    for (int page : {eligibility::kPatient, eligibility::kPayer, eligibility::kProvider}) {
        lookUpPages->setCurrentIndex(page);
        // The joined text is a temporary that lives to the end of this statement, which is long
        // enough for the check to use its pointer.
        check(&lookingUp, (std::string("look-ups ") + pages[page]).c_str());
    }
}

// The Tovrel window's pages (the copy controls and the reprint dates shown)
// and its progress page, and the missing-field dialog.
void openTovrel(const Inspect& check) {
    testsupport::SampleInstallation install("qm_text_tovrel");
    common::SharedValues shared;
    shared.DataFolder = install.data().string();
    const std::filesystem::path practice = install.root() / "alta";
    std::filesystem::create_directories(practice);
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "fixedfile" / "altapoint", practice);
    shared.APTableType = "ADS_CDX";
    shared.APDataFolder = practice.string();
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    struct NoChoice : eligibility::CodeLookupPort {
        std::string choose(std::string_view, const std::string&, apdb::Connection&) override { return ""; }
    } none;
    QPointer<fixedfile::frmGetTovrel> window = new fixedfile::frmGetTovrel(shared, install.store(), prompter, files, &none);
    window->show();
    waitUntil(filled(window, "cboAPPractice"), "the practice list");
    check(window, "options");
    // A click, unlike setting the mark directly, also sends the clicked signal, so the controls
    // that depend on the box come up.
    window->findChild<QCheckBox*>("ckCopyData")->click();
    window->findChild<QComboBox*>("cboPrintOptions")->setCurrentIndex(1);
    check(window, "options with copy and reprint");
    window->findChild<QTabBar*>("tabTovrel")->setCurrentIndex(1);
    check(window, "ranges");
    // The progress page is shown and its labels are filled by hand, so the page is measured
    // without an actual run.
    window->showProgressPage();
    window->setCurrentPatient("P1");
    window->setCurrentInvoice("1001");
    check(window, "progress");
    // Deleted here so that the window is gone before the error dialog is checked, and before the
    // shared values and choosers it was given.
    delete window.data();

    common::ErrorDescriptor descriptor;
    descriptor[1] = "3";
    descriptor[2] = "O'Neil, Mary Ann";
    descriptor[3] = "P1";
    descriptor[6] = "Patient SSN";
    descriptor[9] = "1001";
    fixedfile::frmTovrelError dialog(descriptor, prompter);
    dialog.show();
    check(&dialog, "shown");
}

// The dial-up terminal, its choosers and the web upload window, on the
// terminal's fixture tables.
struct TerminalWindowFixture {
    // The order of the members matters: `services` is built from the ones above it, and being
    // declared after them it is destroyed before them.
    testsupport::TempFolder tmp;
    reg::Store store{tmp / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    ui::QtEventDriver driver;
    transmission::NoScripting scripting;
    transmission::ui::TerminalServices services{shared, store, prompter, files, driver, scripting};
    TerminalWindowFixture() {
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "transmission", tmp.path());
        store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission");
        shared.DataFolder = tmp.path().string();
        // With no condition in the update, every carrier's path points at the test's own folder,
        // so a file sent or received stays inside it.
        db::Database(tmp.path()).exec("UPDATE CARRIER SET CAR_PATH = ?", {tmp.path().string()});
        testsupport::writeBytes(tmp / "SEND", "ISA");
        shared.TermCarrierAbbr = "AB";
    }
};

void openTerminalWindows(const Inspect& check) {
    TerminalWindowFixture f;
    transmission::ui::frmTerm window(f.services);
    window.show();
    // The title is the sign that the terminal has been set up: it changes to "Terminal for ..."
    // after the window is shown. Checked earlier, the window would still have its first, shorter
    // texts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle().startsWith("Terminal for"); }, 60000))
        << "the terminal was not set up";
    check(&window, "set up");
    transmission::ui::frmSelectCarrier4Term carriers(f.shared.DataFolder, f.prompter);
    carriers.show();
    check(&carriers, "carriers");
    // The send and receive windows are given the terminal of the first window. That window is
    // declared before them and so is destroyed after them.
    transmission::ui::frmSelectFileToSend send(f.shared, window.terminal(), f.prompter, f.files);
    send.show();
    check(&send, "send file");
    transmission::ui::frmReceiveFile receive(f.shared, window.terminal(), f.prompter, f.files);
    receive.show();
    check(&receive, "receive file");
}

void openWebFloat(const Inspect& check) {
    TerminalWindowFixture f;
    f.shared.TermCarrierAbbr = "B3";
    f.prompter.reply(dlg::UserReply::OK);  // its phone number is no web address
    transmission::ui::frmWebFloat window(f.shared, f.prompter);
    window.show();
    check(&window, "loaded");
}

// The AltaPoint 7 generator window with its labels filled.
void openAP7GenClaims(const Inspect& check) {
    testsupport::TempFolder tmp("qm_text_ap7gen");
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);  // no template in the folder: its message, should the timer fire
    testsupport::ListOutbox outbox;
    // Passes the real function that opens connections, unlike the windows above that are given
    // noServer. The labels are filled by hand below.
    altapoint::ap7::frmAP7GenClaims window(shared, store, prompter, outbox, apdb::openConnection);
    window.show();
    window.showCarrier("Blue Shield of Maine");
    window.showClaim("O'NE01-1005");
    window.showField("17200-DTP03");
    check(&window, "running");
}

// The help window on a long page.
void openHelpWindow(const Inspect& check) {
    dlg::ScriptedPrompter prompter;
    ui::HelpViewer viewer(std::filesystem::path(QM_SOURCE_DIR) / "help", prompter);
    // Uses the help pages from the source tree, so the check sees a page as the user gets it.
    viewer.showHelp(14200, dlg::HelpSet::General);
    check(viewer.window(), "modem options page");
}

// Each line gives one test for each TEST_P below: captions, F1, help placement, menu letters and
// button letters. An opener that shows several windows passes them all to the same check.
const WindowCase kWindows[] = {
    {"frmMain", openMain},
    {"frmSplash", openSplash},
    {"frmAbout", openAbout},
    {"frmReminder", openReminder},
    {"frmRemoteSupport", openRemoteSupport},
    {"frmUnsentFiles", openUnsentFilesPrompt},
    {"MessageBox", openMessageBox},
    {"InputBox", openInputBox},
    {"frmNewFile", openNewFile},
    {"frmLastFile", openLastFile},
    {"frmPreviousFile", openPreviousFile},
    {"frmCheckingProgress", openProgress},
    {"frmStatus", openOutBox},
    {"frmFoundError", openFoundError},
    {"frmFoundConditionalError", openConditionalError},
    {"frmAddCrystalTemplate", openTemplateEditor},
    {"frmShowReport", openReport},
    {"TextViewer", openTextViewer},
    {"frmHx", openHistory},
    {"frmPurgeHx", openPurge},
    {"frmNotepadEx", openNotepad},
    {"frmMessageBox", openNotepadQuestion},
    {"frmReports", openReportList},
    {"frmReadClaimFile", openReadClaimFile},
    {"frm997Progress", openDetailProgress},
    {"frmAPMark", openAPMark},
    {"frmAPPreviewClaims", openAPPreview},
    {"frmAPGenClaims", openAPGenClaims},
    {"frmAPGetClaims", openAPGetClaims},
    {"frmAPLookup1", openAPLookup},
    {"frmAP7GetClaims", openAP7GetClaims},
    {"frmAP7ServerInfo", openAP7ServerInfo},
    {"frmAP7Lookup", openAP7Lookup},
    {"frmFTP", openFtp},
    {"frmERADetected", openEraDetected},
    {"frmERASearchAssistant", openEraSearch},
    {"frmQMail", openMailbox},
    {"frmAddCategory", openAddCategory},
    {"frmQMailProps", openMailboxProps},
    {"frmCarrierOptions1", openCarrierSetup},
    {"frmConnectionPreferences", openSerialSettings},
    {"frmAltPhone", openAltPhone},
    {"frmCopyCarrierSettings", openCopySettings},
    {"frmDefineANSISeperators", openOutputFormat},
    {"frmOptions", openOptions},
    {"frmFileAssociations", openFileAssociations},
    {"frmFileAssociationAsk", openFileAssociationAsk},
    {"frmAddorRemoveCarriers", openAddRemoveCarriers},
    {"frmAddCustomCarrier", openCustomCarrier},
    {"frmEligibilityWizard", openEligibilityWizard},
    {"frmSelectMatrix", openSelectMatrix},
    {"frmMatrix", openMatrixViewer},
    {"frmEditMx", openMatrixRowEditors},
    {"frmAddCPTCrossChecking", openCptEditor},
    {"frmRCVIDS", openReceiverIds},
    {"frmGetTovrel", openTovrel},
    {"frmTerm", openTerminalWindows},
    {"frmWebFloat", openWebFloat},
    {"frmAP7GenClaims", openAP7GenClaims},
    {"frmNewInstall", openNewInstall},
    {"frmMigrationWizard", openMigrationWizard},
    {"frmHelp", openHelpWindow},
};

// Holds no state; everything a test needs comes from its WindowCase, and the opener builds its
// window anew for each test.
class WindowText : public ::testing::TestWithParam<WindowCase> {};

// Every caption shows whole, and a window's title calls the program by its
// name alone: no version number after it, and no title begins "The Quillmark".
TEST_P(WindowText, EveryCaptionShowsWhole) {
    const WindowCase& c = GetParam();
    int inspected = 0;
    // Matches "Quillmark 5", with or without the space, and a title that begins with "The
    // Quillmark". "About Quillmark" passes.
    static const QRegularExpression versioned(QStringLiteral("Quillmark\\s*\\d|^The Quillmark"));
    c.open([&](QWidget* window, const char* state) {
        // In a callback this ends only the callback and not the test. The opener goes on to its
        // next state.
        ASSERT_NE(window, nullptr) << c.name << " did not open";
        // Counted so that an opener which never calls its check, such as one whose modal box did
        // not appear, fails at the end instead of passing with nothing looked at.
        ++inspected;
        inspect(c.name, window, state);
        // Goes up through the parents, so for a child window the title of the main window around
        // it is checked too.
        for (QWidget* w = window; w; w = w->parentWidget())
            EXPECT_FALSE(versioned.match(w->windowTitle()).hasMatch())
                << c.name << " (" << state << "): the title \"" << w->windowTitle().toStdString() << "\"";
    });
    EXPECT_GT(inspected, 0) << c.name << " was never looked at";
}

// The help topics of the windows that open theirs through the program's F1
// (the topics help_topics_test reads from the code); the setup wizard's
// follows its page. Windows with an F1 of their own (the options, history
// and carrier setup windows) answer through their own help port, which
// their own tests watch.
const std::map<std::string, std::set<std::int32_t>>& helpTopicsOfWindows() {
    // One static map serves all the calls. The test below compares an iterator from one call with
    // the end() of another, which is valid only because both belong to the same object.
    static const std::map<std::string, std::set<std::int32_t>> topics = {
        {"frmNewFile", {4000}},
        {"frmLastFile", {6000}},
        {"frmPreviousFile", {7000}},
        {"frmReports", {10000}},
        {"frmAddCPTCrossChecking", {11500}},
        {"frmAddorRemoveCarriers", {12000}},
        {"frmAddCustomCarrier", {13000}},
        {"frmNewInstall", {2000, 2100, 2300, 2400, 2500}},
    };
    return topics;
}

// F1 wherever the focus is in a window with a help topic opens its page;
// in another window the program's F1 opens nothing.
TEST_P(WindowText, F1OpensTheWindowsHelpPage) {
    const WindowCase& c = GetParam();
    dlg::RecordingHelp help;
    // Built before the window opens and kept until the test ends, so the key is answered through
    // the recording port in every state.
    ui::HelpKey key(help, [] { return dlg::HelpSet::General; });
    const auto topics = helpTopicsOfWindows().find(c.name);
    static const std::set<std::string> ownF1 = {"frmHx", "frmPurgeHx", "frmOptions", "frmCarrierOptions1"};
    if (ownF1.count(c.name)) GTEST_SKIP() << c.name << " answers F1 through its own help port";
    c.open([&](QWidget* window, const char* state) {
        ASSERT_NE(window, nullptr) << c.name << " did not open";
        // An opener can call this for several states; the requests of an earlier state must not
        // count for this one.
        help.requests.clear();
        // The key goes where the focus is, or to the first control that can
        // take it.
        QWidget* focus = window->focusWidget();
        // The search stops as soon as a focus is known, so a focus the window has set itself is
        // kept. Otherwise the first control that is visible, enabled and reachable by Tab gets the
        // key.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (focus) break;
            if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) focus = control;
        }
        if (!focus) focus = window;
        QTest::keyClick(focus, Qt::Key_F1);
        // For a window without a topic nothing may open. The message reads the first request, but
        // that part runs only when the expectation fails, and then there is at least one.
        if (topics == helpTopicsOfWindows().end()) {
            EXPECT_TRUE(help.requests.empty()) << c.name << " (" << state << ") opened topic " << help.requests[0].context;
            return;
        }
        // Exactly one request is wanted: none means that the key was not answered, and two mean
        // that more than one place answered it.
        ASSERT_EQ(help.requests.size(), 1u) << c.name << " (" << state << "): F1 in "
                                            << focus->objectName().toStdString() << " opened nothing";
        // A window may have several topics, as the setup wizard does. Each one listed for the
        // window is accepted in any of its states.
        EXPECT_TRUE(topics->second.count(help.requests[0].context))
            << c.name << " (" << state << ") opened topic " << help.requests[0].context;
    });
}

// Help for a window stands inside the screen, beside the window where the
// screen has room (the window moved over where that makes room), at its own
// size (640 by 480) or, where the screen leaves no more, no smaller than
// 400 by 300; where it stands over the window, it hides none of the fields
// and buttons the user can use there, unless the screen holds no place for
// that (a window as large as the screen, with fields all over it). Where it
// reports standing clear, it hides none of the window's buttons (push, check
// and option buttons, tabs) and fields at all: on every window, at 1280x1024
// and at 1024x768.
TEST_P(WindowText, HelpHidesNoneOfTheWindowsButtons) {
    const WindowCase& c = GetParam();
    if (std::string(c.name) == "frmHelp") GTEST_SKIP() << "the help itself";
    c.open([&](QWidget* window, const char* state) {
        ASSERT_NE(window, nullptr) << c.name << " did not open";
        QCoreApplication::processEvents();
        // The window the help explains: the child window of the main
        // window that holds it, or the window itself.
        QWidget* explained = window->window();
        // Climbs from the checked widget to the first child window around it. For a child window
        // the help has to keep clear of that window only, not of the whole main window.
        for (QWidget* w = window; w; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow*>(w)) {
                explained = w;
                break;
            }
        // An empty dialog of the help's size is enough, since only its place is being tested.
        // placeHelp can move and shrink it, and can move the explained window too, so all the
        // geometry below is read after the call.
        QDialog help;
        help.resize(640, 480);
        const bool clear = ui::placeHelp(&help, explained);
        const QRect at = help.geometry();
        const QRect screen = explained->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(at)) << c.name << " (" << state << "): the help reaches past the screen";
        // On a screen smaller than the help, the screen's size is the upper limit. The lower limit
        // is 5/8 of that: 400x300 for the full size, and 312x250 on a screen area of 500x400.
        const QSize own = QSize(640, 480).boundedTo(screen.size());
        EXPECT_TRUE(help.width() <= own.width() && help.height() <= own.height() &&
                    help.width() >= own.width() * 5 / 8 && help.height() >= own.height() * 5 / 8)
            << c.name << " (" << state << "): the help is " << help.width() << "x" << help.height();
        // A child window is placed within the main window's area, so it is compared with that area
        // and not with the screen, both in global coordinates. A maximized one is exempt.
        if (const auto* sub = qobject_cast<QMdiSubWindow*>(explained); sub && sub->mdiArea()) {
            const QRect area(sub->mdiArea()->viewport()->mapToGlobal(QPoint(0, 0)), sub->mdiArea()->viewport()->size());
            EXPECT_TRUE(area.contains(QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size())) ||
                        sub->isMaximized())
                << c.name << " (" << state << "): the window was moved past the main window's area";
        } else {
            EXPECT_TRUE(screen.contains(explained->frameGeometry()))
                << c.name << " (" << state << "): the window was moved past the screen";
        }
        // The window's fields and buttons, and those of them the user can use.
        std::vector<std::pair<QWidget*, QRect>> parts, usable;
        for (QWidget* w : explained->findChildren<QWidget*>()) {
            // Labels and frames are not collected, so the help may hide them. The kinds named here
            // and in the condition below are those the user types into, picks from or presses.
            const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                               qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
            if (!w->isVisibleTo(explained) ||
                !(field || qobject_cast<QAbstractButton*>(w) || qobject_cast<QTabBar*>(w)))
                continue;
            // A control of a child window of its own (the main window's) is not part of it.
            bool inOtherWindow = false;
            // Looks for a child window between the control and the explained window. One is found
            // when the main window itself is explained and the control belongs to a window inside
            // it.
            for (const QWidget* up = w->parentWidget(); up && up != explained; up = up->parentWidget())
                if (qobject_cast<const QMdiSubWindow*>(up)) inOtherWindow = true;
            if (inOtherWindow) continue;
            parts.emplace_back(w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
            if (w->isEnabled()) usable.push_back(parts.back());
        }
        // Standing over the window, the help may hide what the user can use
        // only where the screen holds no place of the smallest help that
        // hides none of it (a window as large as the screen, fields all over).
        const QSize smallest(own.width() * 5 / 8, own.height() * 5 / 8);
        bool roomSomewhere = false;
        // QRect's bottom is the last pixel inside, so 1 is added: on a screen of rows 0 to 767, a
        // help 300 high may start at 468 at the latest. The search goes in steps of 4 pixels and
        // ends at the first free place. A place that lies only between the steps is not found, and
        // the test is then lenient.
        for (int y = screen.top(); y + smallest.height() <= screen.bottom() + 1 && !roomSomewhere; y += 4)
            for (int x = screen.left(); x + smallest.width() <= screen.right() + 1 && !roomSomewhere; x += 4) {
                const QRect r(QPoint(x, y), smallest);
                roomSomewhere = std::none_of(usable.begin(), usable.end(),
                                             [&](const auto& part) { return r.intersects(part.second); });
            }
        // The help had to stand over the window and no free place was found, so nothing more can
        // be asked of it.
        if (!clear && !roomSomewhere) return;
        for (const auto& [w, part] : clear ? parts : usable)
            EXPECT_FALSE(at.intersects(part))
                << c.name << " (" << state << "): the help at " << at.x() << "," << at.y() << " " << at.width()
                << "x" << at.height() << " hides " << w->metaObject()->className() << " "
                << w->objectName().toStdString() << (clear ? "" : " (standing over the window)");
    });
}

// In a child window of the main window, Alt with a letter of the menu bar
// opens that menu wherever the focus is, and presses no button: no button,
// check box, option or labelled field of the window marks a menu's letter
// (it would be out of reach), and each key opens its menu.
TEST_P(WindowText, TheMenuBarsLettersOpenTheirMenus) {
    const WindowCase& c = GetParam();
    // Counts the states in which the window stood in a main window with a menu bar. If there were
    // none, the test is skipped at the end instead of passing without having tried a key.
    int children = 0;
    c.open([&](QWidget* window, const char* state) {
        ASSERT_NE(window, nullptr) << c.name << " did not open";
        QMdiSubWindow* sub = nullptr;
        // The condition stops the loop once a child window is found, so `sub` is the innermost
        // one, or null for a window that stands alone.
        for (QWidget* w = window; w && !sub; w = w->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(w);
        auto* main = qobject_cast<QMainWindow*>(window->window());
        if (!sub || !main || !qobject_cast<QMenuBar*>(main->menuWidget())) return;
        ++children;
        QCoreApplication::processEvents();
        // Maps each menu's key to the menu: "&File" gives Alt+F. The same form is used for the
        // captions of the controls, so the two can be compared directly.
        std::map<QKeySequence, QMenu*> menus;
        for (QAction* m : main->menuBar()->actions())
            if (m->menu() && m->isVisible()) menus[QKeySequence::mnemonic(m->text())] = m->menu();
        ASSERT_FALSE(menus.empty());
        QWidget* inner = sub->widget();
        int pressed = 0;
        // The connections are kept so that they can be cut again: each refers to the local counter
        // `pressed`, while the window and its buttons live on after this callback returns.
        QList<QMetaObject::Connection> watched;
        for (QAbstractButton* b : inner->findChildren<QAbstractButton*>())
            watched << QObject::connect(b, &QAbstractButton::pressed, [&pressed] { ++pressed; });
        for (QWidget* w : inner->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(inner)) continue;
            QString caption;
            // A label's letter works as a key only when it has a buddy to move to, so other labels
            // are not compared with the menus.
            if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) caption = l->text();
            const auto menu = menus.find(QKeySequence::mnemonic(caption));
            if (!caption.isEmpty() && menu != menus.end())
                ADD_FAILURE() << c.name << " (" << state << "): " << nameOf(w).toStdString() << " \""
                              << caption.toStdString() << "\" marks " << menu->first.toString().toStdString()
                              << ", the letter of the " << plain(menu->second->title()).toStdString() << " menu";
        }
        // The key goes where the focus is, or to the first control that can take it.
        sub->mdiArea()->setActiveSubWindow(sub);
        QWidget* focus = inner->focusWidget();
        for (QWidget* control : inner->findChildren<QWidget*>()) {
            if (focus) break;
            if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) focus = control;
        }
        if (!focus) focus = inner;
        for (const auto& [key, menu] : menus) {
            // Set again for each key, as opening and closing a menu can move the focus.
            focus->setFocus();
            // The stored key holds letter and Alt together. Only the letter is taken from it, and
            // Alt is passed as the modifier of the simulated press.
            QTest::keyClick(focus, static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
            // A name from a structured binding cannot be captured directly before C++20, so it is
            // copied into `m`.
            EXPECT_TRUE(QTest::qWaitFor([&, m = menu] { return QApplication::activePopupWidget() == m; }, 5000))
                << c.name << " (" << state << "): " << key.toString().toStdString() << " in "
                << nameOf(focus).toStdString() << " did not open the " << plain(menu->title()).toStdString()
                << " menu";
            // Closed before the next letter is tried; with a menu still open, the next key would
            // go to that menu.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            // A dialog here means that the letter reached a control or command of the window. It
            // is reported and closed, so that the remaining letters can still be tried.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << c.name << " (" << state << "): " << key.toString().toStdString() << " opened \""
                              << modal->windowTitle().toStdString() << "\"";
                modal->close();
            }
        }
        // Has to come before the callback returns, or a later press would write to a counter that
        // no longer exists.
        for (const auto& connection : watched) QObject::disconnect(connection);
        EXPECT_EQ(pressed, 0) << c.name << " (" << state << "): a menu's letter pressed a button";
    });
    if (children == 0) GTEST_SKIP() << c.name << " is no child window of the main window";
}

// In a child window of the main window whose buttons have letters, every
// button, check box and option with a caption has one too.
TEST_P(WindowText, EveryButtonOfAChildWindowHasALetterWhereOthersHave) {
    const WindowCase& c = GetParam();
    int children = 0;
    c.open([&](QWidget* window, const char* state) {
        ASSERT_NE(window, nullptr) << c.name << " did not open";
        QMdiSubWindow* sub = nullptr;
        for (QWidget* w = window; w && !sub; w = w->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(w);
        if (!sub) return;
        ++children;
        std::vector<QAbstractButton*> buttons;
        bool anyLetter = false;
        for (QAbstractButton* b : sub->widget()->findChildren<QAbstractButton*>()) {
            // Leaves out hidden buttons, buttons without a caption, such as those with a picture,
            // and kinds other than push, check and option buttons. Tool buttons are therefore not
            // asked to have a letter.
            if (!b->isVisibleTo(sub->widget()) || plain(b->text()).trimmed().isEmpty() ||
                !(qobject_cast<QPushButton*>(b) || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)))
                continue;
            buttons.push_back(b);
            if (!QKeySequence::mnemonic(b->text()).isEmpty()) anyLetter = true;
        }
        // A window in which no button has a letter is accepted as it is; the rule holds only where
        // at least one has.
        if (!anyLetter) return;
        for (QAbstractButton* b : buttons)
            EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty())
                << c.name << " (" << state << "): " << nameOf(b).toStdString() << " \"" << b->text().toStdString()
                << "\" has no letter";
    });
    if (children == 0) GTEST_SKIP() << c.name << " is no child window of the main window";
}

// The web upload window's two options are chosen by keys too: each marks a
// letter of its own, which no other control of the window marks.
TEST(WebUploadWindow, EachOptionHasALetterOfItsOwn) {
    TerminalWindowFixture f;
    f.shared.TermCarrierAbbr = "B3";
    f.prompter.reply(dlg::UserReply::OK);  // its phone number is no web address
    transmission::ui::frmWebFloat window(f.shared, f.prompter);
    window.show();
    const auto options = window.findChildren<QRadioButton*>();
    // The test rests on there being two options: in the key presses below, each one is chosen away
    // from the other.
    ASSERT_EQ(options.size(), 2);
    std::map<QKeySequence, QString> letters;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        if (qobject_cast<QRadioButton*>(b)) {
            EXPECT_FALSE(key.isEmpty()) << "\"" << b->text().toStdString() << "\" has no letter";
        }
        if (key.isEmpty()) continue;
        // emplace does not replace an entry that is already there. For a letter used twice `added`
        // is false, and `other` points to the first control that marks it, which the message names
        // beside the second.
        const auto [other, added] = letters.emplace(key, b->text());
        EXPECT_TRUE(added) << "\"" << b->text().toStdString() << "\" and \"" << other->second.toStdString()
                           << "\" both mark " << key.toString().toStdString();
    }
    // Each letter chooses its option (twice round, so that each is chosen
    // from the other).
    window.activateWindow();
    // Letters work as shortcuts only in the active window, so the keys wait until the window has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int round = 0; round < 2; ++round)
        for (QRadioButton* option : options) {
            const QKeySequence key = QKeySequence::mnemonic(option->text());
            if (key.isEmpty()) continue;
            QTest::keyClick(&window, static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return option->isChecked(); }, 5000))
                << key.toString().toStdString() << " did not choose \"" << option->text().toStdString() << "\"";
        }
}

// The window's name becomes the last part of each test's name, so the tests of one window can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(AllWindows, WindowText, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// ---- the check itself --------------------------------------------------

// Small windows cut on purpose, each with what the check must say of it.
void cutLabel() {
    // The label is only 60 wide, less than its text needs, while the window around it has room
    // enough. The cut comes from the control itself.
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Please Enter a new Value:"), &window);
    label->setGeometry(10, 10, 60, 20);
    window.resize(300, 60);
    window.show();
    inspect("cut label", &window, "shown");
}

void labelPastTheWindowEdge() {
    // The label is wide enough for its text, but the window is 60 wide and the label starts at 10,
    // which leaves 50 in sight. The cut comes from the parent, so this tests shownPart.
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Exclude this Claim"), &window);
    label->setGeometry(10, 10, 200, 20);
    window.resize(60, 60);
    window.show();
    inspect("label past the edge", &window, "shown");
}

void coveredLabel() {
    // The entry is made after the label and so is painted over it. It starts at 40, while the
    // label's text starts at 10 and runs on beneath it. The label itself is large enough, so only
    // checkCovered can find this.
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Patient Name :"), &window);
    label->setGeometry(10, 10, 200, 20);
    auto* box = new QLineEdit(&window);
    box->setGeometry(40, 10, 150, 20);
    window.resize(300, 60);
    window.show();
    inspect("covered label", &window, "shown");
}

void narrowButton() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("&Exclude this Claim"), &window);
    button->setGeometry(10, 10, 70, 25);
    window.resize(300, 60);
    window.show();
    inspect("narrow button", &window, "shown");
}

void crowdedTabs() {
    // Three captions in a bar 150 wide, so the bar shows its scroll arrows.
    QWidget window;
    auto* tabs = new QTabBar(&window);
    for (const char* caption : {"Error Description", "Change Entry 1", "Change Entry 2"})
        tabs->addTab(QLatin1String(caption));
    tabs->setGeometry(10, 10, 150, 25);
    window.resize(300, 60);
    window.show();
    inspect("crowded tabs", &window, "shown");
}

void narrowColumn() {
    QWidget window;
    auto* list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("Destination Payer"), QStringLiteral("Claim $")});
    // The column is narrower than its own caption, while the list is wide enough for both columns.
    // The failure therefore comes from the column's width and not from the list's edge.
    list->setColumnWidth(0, 40);
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Medicare"), QStringLiteral("$1")}));
    list->setGeometry(10, 10, 280, 100);
    window.resize(300, 120);
    window.show();
    inspect("narrow column", &window, "shown");
}

void amountPastTheListEdge() {
    QWidget window;
    auto* list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("Payer"), QStringLiteral("Claim $")});
    // Two columns of 150 in a list 180 wide: the amount starts at 150 and has fewer than 30 pixels
    // left. Its column alone would be wide enough, so what cuts it is the list's edge.
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 150);
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Medicare"), QStringLiteral("$350.90")}));
    list->setGeometry(10, 10, 180, 100);
    // With the bar switched off, scrollsSideways gives false. If the list could scroll, checkCells
    // would accept the cell at the edge and the case would show nothing.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // no sideways scrolling to reach the rest
    window.resize(300, 120);
    window.show();
    inspect("amount past the edge", &window, "shown");
}

struct CutCase {
    const char* name;
    void (*open)();
    // A part of the message the check is expected to give. Whoever changes the wording in
    // TextCheck has to change it here as well.
    const char* says;
};
const CutCase kCutWindows[] = {
    {"label", cutLabel, "cuts \"Please Enter a new Value:\""},
    {"edge", labelPastTheWindowEdge, "cuts \"Exclude this Claim\""},
    {"covered", coveredLabel, "covers \"Patient Name :\""},
    {"button", narrowButton, "cuts \"&Exclude this Claim\""},
    {"tabs", crowdedTabs, "shows scroll arrows"},
    {"column", narrowColumn, "column \"Destination Payer\""},
    {"amount", amountPastTheListEdge, "cuts \"$350.90\""},
};

TEST(WindowTextCheck, FindsWhatACutWindowHides) {
    for (const CutCase& c : kCutWindows) {
        SCOPED_TRACE(c.name);
        ::testing::TestPartResultArray failures;
        {
            // While this object lives, failures of this thread go into `failures` and not to the
            // test. The block around it ends before the expectation below, which therefore reports
            // as usual.
            const ::testing::ScopedFakeTestPartResultReporter catcher(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            c.open();
        }
        std::string said;
        bool found = false;
        // One message with the expected part is enough. A cut window may give further failures,
        // for instance for the cells of a column whose caption is cut, and these are only listed
        // in the message.
        for (int i = 0; i < failures.size(); ++i) {
            said += failures.GetTestPartResult(i).message();
            said += "\n";
            found = found || std::string(failures.GetTestPartResult(i).message()).find(c.says) != std::string::npos;
        }
        EXPECT_TRUE(found) << "expected \"" << c.says << "\", the check said:\n" << said;
    }
}

// The counterpart of the cut windows: no failures are caught here, so anything the check reports
// about this window fails the test. It shows that the check does not object to texts that have
// room.
TEST(WindowTextCheck, PassesAWindowWhoseTextsFit) {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Patient Name :"), &window);
    label->setGeometry(10, 10, 200, 20);
    auto* button = new QPushButton(QStringLiteral("&Ignore this Error"), &window);
    button->setGeometry(10, 40, 200, 30);
    window.resize(300, 100);
    window.show();
    inspect("fitting window", &window, "shown");
}

}  // namespace
}  // namespace qm
