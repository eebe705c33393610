// frmFileAssociations: the "File Associations" editor. A grid of the
// FILE_EXT rows (Extension, Description, Associate with Quillmark, Open
// Action) edited in place:
//  - entering a cell of the first three columns marks it: the next character
//    typed replaces its text; Backspace removes the last character;
//  - Enter moves right from the Extension and Description cells, and from
//    the Associate cell to the first cell of the next row (of the same row
//    in the last row);
//  - Y and N set the Associate cell to "Yes" and "No";
//  - entering an Open Action cell lays the action list over it, "Ask Me"
//    chosen; Enter or a double click takes the item, Esc leaves the cell.
// Any change of a cell's text, Add and Remove enable Apply; OK applies and
// closes once Apply went through; Cancel closes without writing.
#pragma once

#include <QDialog>

#include "options/file_associations.h"

class QListWidget;
class QPushButton;
class QTableWidget;

namespace qm::options {

class frmFileAssociations : public QDialog {
    Q_OBJECT
public:
    frmFileAssociations(AssociationPlaces places, dlg::Prompter& prompter, QWidget* parent = nullptr);

    // The grid's rows as texts.
    std::vector<AssociationRow> rows() const;
    bool cellMarked(int row, int column) const;

    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void setRow(int row, const AssociationRow& values);
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    void setMark(int row, int column, bool marked);
    void enterCell(int row, int column);
    void leaveCell(int row, int column);
    bool gridKeyPress(QKeyEvent* event);
    void chooseAction();
    void closeList();

    AssociationPlaces places_;
    dlg::Prompter& prompter_;
    QTableWidget* flexGrid = nullptr;
    QListWidget* lstActions = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QString enteredText_;
};

}  // namespace qm::options
