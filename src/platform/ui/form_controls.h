// Controls of the program's forms, placed in twips and named as the windows'
// code and tests look them up; the fill of a combo box from Windows-1252
// texts; and the key preview that lets a window see keys before its controls.
#pragma once

#include <QRect>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qm::ui {

// A place given in twips, in pixels.
QRect twips(int left, int top, int width, int height);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place);

// A push button that never becomes the default button by having the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place);

// A combo box the user may also type into; what is typed is not added to
// its list.
QComboBox* makeEditableCombo(QWidget* parent, const char* name, const QRect& place);

// The combo box lists the values, with none selected and no text; filling
// it raises none of its signals.
void fillCombo(QComboBox* combo, const std::vector<std::string>& values);

// The window sees every key press before the control that has the focus:
// it filters its own events and those of all its children made so far.
void filterKeysBeforeControls(QWidget* window);

}  // namespace qm::ui
