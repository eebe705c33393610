/*
 * Builds named, placed child controls and prepares them for use. The make functions take pixel
 * rectangles, which twips() supplies, and the Qt parent owns what they return. Filling a combo box
 * decodes its texts through fromCp1252.
 */
#include "platform/ui/form_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::ui {

QRect twips(int left, int top, int width, int height) { return toPixels(QRect(left, top, width, height)); }

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

QComboBox* makeEditableCombo(QWidget* parent, const char* name, const QRect& place) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(place);
    return combo;
}

void fillCombo(QComboBox* combo, const std::vector<std::string>& values) {
    // Blocks until the function returns, so the clearing, the adding and the final reset are all
    // silent.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& value : values)
        combo->addItem(fromCp1252(value));
    // Must follow the loop: Qt makes the first item added to an empty combo box current.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void filterKeysBeforeControls(QWidget* window) {
    // The window's own eventFilter decides what is held back; findChildren also reaches nested
    // controls.
    window->installEventFilter(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(window);
}

}  // namespace qm::ui
