#include "errordialogs/ui/dialog_widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::errordialogs {

QRect twips(int left, int top, int width, int height) { return ui::toPixels(QRect(left, top, width, height)); }

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}

QFrame* makePanel(QWidget* parent, const char* name, const QRect& place, const char* color) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(place);
    panel->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px;").arg(QLatin1String(color)));
    return panel;
}

QLabel* panelCaption(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
    QLabel* label = makeLabel(parent, name, caption, place);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

QLabel* valueBox(QWidget* parent, const char* name, const QRect& place) {
    QLabel* label = makeLabel(parent, name, QString(), place);
    label->setStyleSheet(QStringLiteral("background: white; color: black;"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* framedValueBox(QWidget* parent, const char* name, const QRect& place) {
    QLabel* label = valueBox(parent, name, place);
    label->setFrameShape(QFrame::Box);
    return label;
}

QListWidget* makeList(QWidget* parent, const char* name, const QRect& place) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(place);
    // A line wider than the list at the font in use wraps instead of
    // running past its edge.
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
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

void fillList(QListWidget* list, const std::vector<std::string>& lines) {
    list->clear();
    for (const std::string& line : lines)
        list->addItem(ui::fromCp1252(line));
}

void fillCombo(QComboBox* combo, const std::vector<std::string>& values) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& value : values)
        combo->addItem(ui::fromCp1252(value));
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void filterKeysBeforeControls(QWidget* window) {
    window->installEventFilter(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(window);
}

}  // namespace qm::errordialogs
