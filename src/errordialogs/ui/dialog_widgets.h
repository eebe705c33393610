// The controls both error dialog windows are built from, placed in twips and
// named as the windows' code and tests look them up, and the fill of their
// lists from the dialog models' Windows-1252 texts. The controls every form
// shares (twips, labels, buttons, editable combos, the key preview) come
// from platform/ui.
#pragma once

#include <QRect>
#include <QString>
#include <string>
#include <vector>

#include "platform/ui/form_controls.h"

class QFrame;
class QLabel;
class QListWidget;
class QWidget;

namespace qm::errordialogs {

using ui::fillCombo;
using ui::filterKeysBeforeControls;
using ui::makeButton;
using ui::makeEditableCombo;
using ui::makeLabel;
using ui::twips;

// Text typed into a window as the Windows-1252 text the dialog models take:
// a letter Windows-1252 has no place for goes in folded to its plain form
// ("Ł" as "L", a non-breaking hyphen as "-"), never as "?"; one with no
// plain form stays "?".
std::string typedToCp1252(const QString& text);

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

// The list holds the lines, in order, and nothing else.
void fillList(QListWidget* list, const std::vector<std::string>& lines);

}  // namespace qm::errordialogs
