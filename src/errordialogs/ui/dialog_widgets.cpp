/*
 * Builds the panels, captions, value boxes and lists that the dialog windows place, and converts
 * text between Qt strings and the models' Windows-1252 bytes. typedToCp1252 takes input towards a
 * model, and fillList brings a model's lines back to the screen. framedValueBox adds only a border
 * to valueBox, so a change to valueBox shows in both.
 */
#include "errordialogs/ui/dialog_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>

#include "common/x12_text.h"
#include "platform/ui/cp1252.h"

namespace qm::errordialogs {

std::string typedToCp1252(const QString& text) {
    std::string out;
    // Whole code points, so a surrogate pair is converted as one character.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const std::string bytes = ui::toCp1252(one);
        // A "?" back from the conversion counts as a miss unless "?" was typed: "Ł" goes on to the
        // folding below.
        if (bytes != "?" || c == U'?') {
            out += bytes;
            continue;
        }
        bool lost = false;
        const std::string folded = common::toX12CharsetFromUtf8(one.toUtf8().toStdString(), &lost);
        out += lost || folded.empty() ? bytes : folded;
    }
    return out;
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
    // Left to guess, QLabel would draw a value such as "<b>" as markup.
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

void fillList(QListWidget* list, const std::vector<std::string>& lines) {
    // addItem appends, so a second fill would otherwise keep the old lines.
    list->clear();
    for (const std::string& line : lines)
        list->addItem(ui::fromCp1252(line));
}

}  // namespace qm::errordialogs
