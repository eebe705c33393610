// Alt with a letter in the main window: a letter of the menu bar opens its
// menu, wherever the focus is, also in a child window whose own controls
// mark the same letter; any other letter goes to the control of the active
// child window whose caption marks it (a button is pressed, a label's field
// gets the focus), and otherwise on as usual.
#pragma once

class QMainWindow;
class QMdiArea;

namespace qm::ui {

// Installs the routing for `main` and its client area; it lasts as long as
// the main window.
void routeAltLetters(QMainWindow* main, QMdiArea* area);

}  // namespace qm::ui
