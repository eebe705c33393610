// The controls both error dialog windows are built from, placed in twips and
// named as the windows' code and tests look them up, and the fill of their
// lists from the dialog models' Windows-1252 texts.
#pragma once

#include <QRect>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace qm::errordialogs {

// A place given in twips, in pixels.
QRect twips(int left, int top, int width, int height);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place);

// The coloured panel at the top of a window, with rounded corners;
// `color` is a style sheet colour ("rgb(0, 0, 128)").
QFrame* makePanel(QWidget* parent, const char* name, const QRect& place, const char* color);

// A label in the panel: white text on the panel.
QLabel* panelCaption(QWidget* parent, const char* name, const QString& caption, const QRect& place);

// A box that shows a value as plain text: black on white.
QLabel* valueBox(QWidget* parent, const char* name, const QRect& place);
// The same with a single border.
QLabel* framedValueBox(QWidget* parent, const char* name, const QRect& place);

// A list box whose lines wrap at its width.
QListWidget* makeList(QWidget* parent, const char* name, const QRect& place);

// A push button that never becomes the default button by having the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place);

// A combo box the user may also type into; what is typed is not added to
// its list.
QComboBox* makeEditableCombo(QWidget* parent, const char* name, const QRect& place);

// The list holds the lines, in order, and nothing else.
void fillList(QListWidget* list, const std::vector<std::string>& lines);

// The combo box lists the values, with none selected and no text; filling
// it raises none of its signals.
void fillCombo(QComboBox* combo, const std::vector<std::string>& values);

// The window sees every key press before the control that has the focus:
// it filters its own events and those of all its children made so far.
void filterKeysBeforeControls(QWidget* window);

}  // namespace qm::errordialogs
