/*
 * Builds one dialog for two kinds of matrix row from a table of fields. The constructor walks the
 * table for its kind, makes a line edit or an editable combo for each entry, then fills them from
 * the row's cells. Later edits enable Apply, and edits of the two code boxes also refresh the
 * meaning line beside them. Apply checks X12 values first, then walks the same table to write the
 * cells back, so the table, boxes_ and the row's cells have to stay in step.
 */
#include "carriers/ui/frmEditMatrixRow.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "carriers/claim_values.h"
#include "carriers/rule_tables.h"
#include "carriers/ui/rule_lists.h"
#include "carriers/ui/typed_letters.h"
#include "platform/ui/cp1252.h"

namespace qm::carriers::ui {
namespace {

// Decides the widget: Type and Required become editable combos with a meaning line beside them,
// Text an enabled line edit, ReadOnly a disabled one.
enum class Box { ReadOnly, Text, Type, Required };

// name becomes the widget's object name, and Apply looks boxes up by it (txtFormat, txtSize), so
// renaming an entry means changing those lookups too. cell is the column of the list row read on
// load and written on Apply.
struct Field {
    const char* name;
    const char* label;
    int cell;
    Box box;
};

// The boxes in the order they stand on the window, with the list cell each carries.
const std::vector<Field>& fieldsOf(MatrixKind kind) {
    static const std::vector<Field> x12{{"txtElementID", "Element ID", 0, Box::ReadOnly},
                                        {"txtName", "Name of Field", 1, Box::Text},
                                        {"txtMin", "Size of Field        Min:", 2, Box::Text},
                                        {"txtSize", "Maximum", 3, Box::Text},
                                        {"cboType", "Type of Field", 4, Box::Type},
                                        {"txtFormat", "Format", 5, Box::Text},
                                        {"cboREQ", "Required", 6, Box::Required}};
    // Cell 5 is Required here but Format in the X12 table, so a cell number means nothing without
    // the kind. There is no txtFormat entry, so lookups of that box must stay inside X12 branches.
    static const std::vector<Field> nsf{{"txtRECFLD", "REC_FLD", 0, Box::ReadOnly},
                                        {"txtName", "Name of Field", 1, Box::Text},
                                        {"txtPOS", "Position of Field", 2, Box::Text},
                                        {"txtSize", "Size", 3, Box::Text},
                                        {"cboType", "Type of Field", 4, Box::Type},
                                        {"cboREQ", "Required", 5, Box::Required},
                                        {"txtCoding", "Coding", 6, Box::Text}};
    return kind == MatrixKind::X12 ? x12 : nsf;
}

// The cast is unchecked: it holds because the constructor puts only line edits and combo boxes
// into boxes_.
QString boxText(QWidget* box) {
    if (auto* edit = qobject_cast<QLineEdit*>(box)) return edit->text();
    return static_cast<QComboBox*>(box)->currentText();
}

}  // namespace

// The row and the prompter are kept by reference, so both must outlive the dialog.
MatrixRowEditor::MatrixRowEditor(MatrixKind kind, QTreeWidgetItem& row, dlg::Prompter& prompter,
                                 std::string separators, QWidget* parent)
    : QDialog(parent), kind_(kind), row_(row), prompter_(prompter), separators_(std::move(separators)) {
    const bool x12 = kind == MatrixKind::X12;
    setObjectName(x12 ? "frmEditMx" : "frmEditNSFMx");
    setWindowTitle(x12 ? "Edit Matrix Record" : "Edit NSF Matrix");
    auto* grid = new QGridLayout(this);
    addWarrantyWarning(this, grid, x12 ? "lblWarning" : "Label4", 4);

    const auto& fields = fieldsOf(kind);
    boxes_.assign(fields.size(), nullptr);
    int gridRow = 2;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        auto* label = new QLabel(f.label, this);
        QWidget* box = nullptr;
        if (f.box == Box::Type || f.box == Box::Required) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            if (f.box == Box::Type) {
                for (auto code : kTypeCodes) combo->addItem(QString::fromLatin1(code.data(), int(code.size())));
                cboType = combo;
            } else {
                if (x12)
                    for (auto code : kX12RequiredCodes) combo->addItem(QString::fromLatin1(code.data(), int(code.size())));
                else
                    for (auto code : kNsfRequiredCodes) combo->addItem(QString::fromLatin1(code.data(), int(code.size())));
                cboREQ = combo;
            }
            // Adding the first item to an empty combo selects it, so the selection is cleared
            // until the row's own text is loaded.
            combo->setCurrentIndex(-1);
            box = combo;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setEnabled(f.box != Box::ReadOnly);
            box = edit;
        }
        box->setObjectName(f.name);
        boxes_[i] = box;
        // X12's Min and Maximum share one line, as do NSF's Position and Size.
        const bool secondOnLine = std::string_view(f.name) == "txtSize";
        // Steps back to the line the previous field used: with Min on grid row 4, gridRow is
        // already 5, drops to 4 for Maximum in columns 2 and 3, and is 5 again for Type. txtSize
        // must therefore directly follow its partner in the table.
        if (secondOnLine) {
            --gridRow;
            grid->addWidget(label, gridRow, 2);
            grid->addWidget(box, gridRow, 3);
        } else {
            grid->addWidget(label, gridRow, 0);
            grid->addWidget(box, gridRow, 1);
        }
        if (f.box == Box::Type || f.box == Box::Required) {
            auto* means = new QLabel(this);
            means->setObjectName(f.box == Box::Type ? "lblTypeMeans" : "lblREQMeans");
            means->setStyleSheet("color: rgb(128, 0, 128)");
            means->setMinimumWidth(means->fontMetrics().horizontalAdvance(
                x12 ? "F = Fixed (Hardcoded) Field  " : "F Means this is a Fixed (Hardcoded) Field  "));
            grid->addWidget(means, gridRow, 2, 1, 2);
            (f.box == Box::Type ? lblTypeMeans : lblREQMeans) = means;
        }
        ++gridRow;
    }
    const EditorButtons buttons = addEditorButtons(this, grid, gridRow, 4);
    cmdCancel = buttons.cancel;
    cmdApply = buttons.apply;
    cmdOK = buttons.ok;

    // Loading: the row into the boxes; the meaning lines follow the codes.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Filled before the signals are connected, so loading does not count as an edit.
        const QString text = row_.text(fields[i].cell);
        if (auto* edit = qobject_cast<QLineEdit*>(boxes_[i]))
            edit->setText(text);
        else
            static_cast<QComboBox*>(boxes_[i])->setEditText(text);
    }
    // No signal has reached the handlers yet, so the meaning lines are set by hand for the loaded
    // codes.
    typeChanged();
    requiredChanged();
    for (QWidget* box : boxes_) {
        if (auto* edit = qobject_cast<QLineEdit*>(box)) connect(edit, &QLineEdit::textChanged, this, [this] { changed(); });
    }
    connect(cboType, &QComboBox::editTextChanged, this, [this] { typeChanged(); changed(); });
    connect(cboREQ, &QComboBox::editTextChanged, this, [this] { requiredChanged(); changed(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    cmdApply->setEnabled(false);
    if (x12)
        cboREQ->setFocus();
    else
        cmdCancel->setFocus();
}

void MatrixRowEditor::typeChanged() {
    const std::string code = qm::ui::toCp1252(cboType->currentText());
    const auto meaning = kind_ == MatrixKind::X12 ? x12TypeMeaning(code) : nsfTypeMeaning(code);
    lblTypeMeans->setText(QString::fromLatin1(meaning.data(), int(meaning.size())));
}

void MatrixRowEditor::requiredChanged() {
    const std::string code = qm::ui::toCp1252(cboREQ->currentText());
    const auto meaning = kind_ == MatrixKind::X12 ? x12RequiredMeaning(code) : nsfRequiredMeaning(code);
    lblREQMeans->setText(QString::fromLatin1(meaning.data(), int(meaning.size())));
}

// Nothing is compared with the row: typing a value and then restoring it still leaves Apply
// enabled.
void MatrixRowEditor::changed() { cmdApply->setEnabled(true); }

// The checks run in order and the first refusal stops the rest, so at most one message is shown.
// Apply stays enabled after a refusal, so the user can correct the value and try again.
bool MatrixRowEditor::cmdApply_Click() {
    const auto& fields = fieldsOf(kind_);
    if (kind_ == MatrixKind::X12) {
        const std::string format = qm::ui::toCp1252(findChild<QLineEdit*>("txtFormat")->text());
        const std::string type = qm::ui::toCp1252(cboType->currentText());
        std::optional<std::string> refusal;
        if (IsFixedValueType(type))
            refusal = TypedLetterRefusal({{"fixed value (Format)", findChild<QLineEdit*>("txtFormat")->text()}});
        if (!refusal) refusal = FixedValueRefusal(type, format, separators_);
        if (!refusal)
            refusal = FixedValueLengthRefusal(type, qm::ui::toCp1252(row_.text(0)), format,
                                              qm::ui::toCp1252(findChild<QLineEdit*>("txtSize")->text()));
        if (refusal) {
            prompter_.messageBox(*refusal, "Edit Matrix Record", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return false;
        }
    }
    // Runs only after the checks, so a refusal cannot leave the row half changed. The read-only
    // cell is written too, with the text its disabled box holds.
    for (std::size_t i = 0; i < fields.size(); ++i) row_.setText(fields[i].cell, boxText(boxes_[i]));
    cmdApply->setEnabled(false);
    return true;
}

// With Apply disabled there is nothing to write and the dialog closes at once; a refused Apply
// keeps it open.
void MatrixRowEditor::cmdOK_Click() {
    if (cmdApply->isEnabled() && !cmdApply_Click()) return;
    accept();
}

void MatrixRowEditor::cmdCancel_Click() { reject(); }

}  // namespace qm::carriers::ui
