/*
 * Shows a plain text in a read-only box and prints it page by page. The window and the printout
 * share reportFont, but only printing reshapes the text: print takes it back from the box, and
 * printText measures the page in character cells, has printLines cut the text to that many
 * columns, and draws one line at a time. The two helpers need a fixed-pitch font, since they count
 * characters and not widths.
 */
#include "platform/ui/text_viewer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm::ui {

namespace {

constexpr int kReportPointSize = 10;
constexpr int kTabWidth = 8;
constexpr int kPreviewColumns = 84;
constexpr int kPreviewLines = 32;

// Pads to the next multiple of kTabWidth, counted in the expanded line so that earlier tabs are
// included: in "ab\tc" the tab becomes 6 spaces and c lands at column 8. A tab already on a stop
// adds a full 8.
QString expandTabs(const QString& line) {
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            out.append(QString(kTabWidth - out.size() % kTabWidth, QLatin1Char(' ')));
        else
            out.append(c);
    }
    return out;
}

// The text as printed lines: line breaks of any kind, tabs expanded, lines
// wider than the page cut every `columns` characters.
QStringList printLines(const QString& text, int columns) {
    QString normalized = text;
    // The pair goes first; otherwise its \r would turn into a second \n and each such line would
    // be followed by an empty one.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    // "a\n" prints one line and "a\n\n" two. The size check keeps an empty text as one empty line.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();  // the break that ends the last line opens no new one

    QStringList out;
    for (const QString& raw : lines) {
        const QString line = expandTabs(raw);
        // Cutting comes after the tabs are expanded, as they change the length. At 80 columns a
        // line of 200 characters becomes pieces of 80, 80 and 40; an empty line is kept here,
        // since the loop below would drop it.
        if (line.size() <= columns) {
            out.append(line);
            continue;
        }
        for (qsizetype at = 0; at < line.size(); at += columns)
            out.append(line.mid(at, columns));
    }
    return out;
}

}  // namespace

TextViewer::TextViewer(const QString& text, const QString& title, QWidget* parent) : QDialog(parent) {
    if (!title.isEmpty())
        setWindowTitle(title);

    txtReport_ = new QPlainTextEdit(this);
    txtReport_->setObjectName(QStringLiteral("txtReport"));
    txtReport_->setReadOnly(true);
    txtReport_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtReport_->setFont(reportFont());
    txtReport_->setPlainText(text);

    cmdPrint_ = new QPushButton(tr("&Print"), this);
    cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
    cmdClose_ = new QPushButton(tr("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrint_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtReport_);
    layout->addLayout(buttons);

    connect(cmdPrint_, &QPushButton::clicked, this, &TextViewer::print);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);

    // Measured from the box's own font, so the opening size follows whichever family reportFont
    // found.
    const QFontMetrics metrics(txtReport_->font());
    resize(metrics.horizontalAdvance(QString(kPreviewColumns, QLatin1Char('M'))),
           metrics.lineSpacing() * kPreviewLines);
}

QString TextViewer::text() const {
    return txtReport_->toPlainText();
}

QFont TextViewer::reportFont() {
    const QStringList families = QFontDatabase::families();
    QFont font;
    if (families.contains(QStringLiteral("Courier New"), Qt::CaseInsensitive))
        font = QFont(QStringLiteral("Courier New"));
    else if (families.contains(QStringLiteral("Liberation Mono"), Qt::CaseInsensitive))
        font = QFont(QStringLiteral("Liberation Mono"));
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kReportPointSize);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

int TextViewer::printText(const QString& text, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const QFont font = reportFont();
    painter.setFont(font);
    // Measured for the printer, whose resolution differs from the screen's; screen metrics would
    // give wrong column and line counts.
    const QFontMetricsF metrics(font, &printer);

    // The painter's origin is the top left of the printable area.
    QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    if (printer.pageLayout().margins().isNull()) {
        // resolution() is dots per inch, so at 600 the margin is 300 dots on each side.
        const qreal margin = printer.resolution() / 2.0;
        area.adjust(margin, margin, -margin, -margin);
    }

    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    // Rounded down so that no partly fitting character is cut off; at least 1, because printLines
    // steps by this number and would never end at 0.
    const int columns = std::max(1, static_cast<int>(std::floor(area.width() / advance)));
    const qreal lineSpacing = metrics.lineSpacing();
    const int linesPerPage = std::max(1, static_cast<int>(std::floor(area.height() / lineSpacing)));

    int pages = 1;
    int onPage = 0;
    for (const QString& line : printLines(text, columns)) {
        // The page turns only when another line is waiting, so 120 lines at 60 a page make 2 pages
        // and no blank third.
        if (onPage == linesPerPage) {
            printer.newPage();
            ++pages;
            onPage = 0;
        }
        // drawText places the baseline, so the ascent is added to keep the first line inside the
        // area.
        painter.drawText(QPointF(area.left(), area.top() + onPage * lineSpacing + metrics.ascent()), line);
        ++onPage;
    }
    painter.end();
    return pages;
}

void TextViewer::print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printText(text(), printer);
}

}  // namespace qm::ui
