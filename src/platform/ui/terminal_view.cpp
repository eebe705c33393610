/*
 * Shows the rows of a screen model it does not own and passes key presses to callbacks. The model
 * holds the text, cursor and size: refresh asks for a repaint when its version moves on,
 * paintEvent reads it afresh, and resizeEvent sets its rows and columns from the widget's size.
 * Typed bytes go only to onTyped; nothing here writes them to the model.
 */
#include "platform/ui/terminal_view.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>

namespace qm::ui {

TerminalView::TerminalView(serial::Screen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(0xc0, 0xc0, 0xc0));
    setPalette(p);
}

QSize TerminalView::sizeHint() const {
    QFontMetrics fm(font());
    // 80 columns by 24 rows plus a 2-pixel edge on each side, the same 4 pixels resizeEvent takes
    // off.
    return {fm.horizontalAdvance(QLatin1Char('M')) * 80 + 4, fm.height() * 24 + 4};
}

void TerminalView::refresh() {
    // Comparing versions makes frequent calls cheap: an unchanged screen causes no repaint.
    if (screen_.version() == shown_) return;
    shown_ = screen_.version();
    update();
}

void TerminalView::resizeEvent(QResizeEvent*) {
    QFontMetrics fm(font());
    // With an M 8 pixels wide, a width of 644 gives (644 - 4) / 8 = 80 columns. The floors of 20
    // and 5 keep a tiny widget from shrinking the model to nothing.
    int cols = std::max(20, (width() - 4) / std::max(1, fm.horizontalAdvance(QLatin1Char('M'))));
    int rows = std::max(5, (height() - 4) / std::max(1, fm.height()));
    if (rows != screen_.rows() || cols != screen_.cols()) screen_.resize(rows, cols);
}

void TerminalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFontMetrics fm(font());
    const int cw = fm.horizontalAdvance(QLatin1Char('M'));
    for (int row = 0; row < screen_.rows(); ++row) {
        std::u32string text = screen_.rowText(row);
        painter.drawText(2, 2 + row * fm.height() + fm.ascent(),
                         QString::fromUcs4(text.data(), static_cast<int>(text.size())));
    }
    if (hasFocus()) {
        QRect cursor(2 + screen_.cursorCol() * cw, 2 + screen_.cursorRow() * fm.height(), cw, fm.height());
        // Half-transparent, so the character under the cursor stays readable.
        painter.fillRect(cursor, QColor(0xc0, 0xc0, 0xc0, 0x80));
    }
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    // An Esc refused here reaches neither onKey nor onTyped.
    if (event->key() == Qt::Key_Escape && escapeGoesToLine && !escapeGoesToLine()) {
        event->ignore();
        return;
    }
    // The window's key code for F5 is the old one (116).
    int code = event->key() == Qt::Key_F5 ? 116 : event->key();
    if (onKey) onKey(code);
    if (!onTyped) return;
    std::string bytes;
    switch (event->key()) {
    case Qt::Key_Up: bytes = screen_.keyBytes(serial::Screen::Up); break;
    case Qt::Key_Down: bytes = screen_.keyBytes(serial::Screen::Down); break;
    case Qt::Key_Right: bytes = screen_.keyBytes(serial::Screen::Right); break;
    case Qt::Key_Left: bytes = screen_.keyBytes(serial::Screen::Left); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: bytes = "\r"; break;
    case Qt::Key_Backspace: bytes = "\b"; break;
    case Qt::Key_Tab: bytes = "\t"; break;
    case Qt::Key_Escape: bytes = "\x1b"; break;
    default: {
        QByteArray latin = event->text().toLatin1();
        bytes.assign(latin.constData(), static_cast<std::size_t>(latin.size()));
    }
    }
    // Keys without text, such as Shift alone, leave no bytes and send nothing.
    if (!bytes.empty()) onTyped(bytes);
}

}  // namespace qm::ui
