/*
 * Turns a filled report into pages and shows them in a scrolling preview, prints them, writes them
 * to a PDF, or gives their text as a plain document. A report is first flattened into a list of
 * lines that point into it. ReportPages then measures those lines and places them on pages, and
 * ReportLayout adds the title and the page foot. Preview and printing share that layout code, so
 * layOut must run before a page is counted or drawn. WidgetReportOutput runs the long work behind
 * a cancellable progress dialog, with busy_ refusing a second job meanwhile, and ReportPageView
 * scales the finished pages to its width.
 */
#include "platform/ui/report_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QScrollBar>
#include <limits>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <numeric>

#include "platform/report/engine_errors.h"
#include "platform/ui/cp1252.h"

namespace qm::ui {

namespace {

constexpr qreal kMarginMillimetres = 12.7;  // half an inch
// Sizes are in points; Measures turns them into pixels of the device it lays out for.
constexpr int kBodyPointSize = 9;
constexpr int kTitlePointSize = 14;
constexpr int kSmallPointSize = 8;
constexpr qreal kCellPaddingPoints = 1.5;
constexpr std::size_t kProgressEvery = 256;  // lines between two progress reports
constexpr int kProgressSteps = 1000;          // the progress bar's range

// The style hint lets Qt pick another sans serif font where the named one is not installed. The
// point size set here counts for reportDocument; Measures replaces it with a pixel size.
QFont baseFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kBodyPointSize);
    return font;
}

// The values also index ReportPages::widest_, which has five places. A new style needs a larger
// array, an entry in the list of the ReportPages constructor and a case in both switches of
// Measures.
enum class Style { Plain, Bold, Italic, Headings, SectionTitle };

// One printed line: a row across the section's columns, or a text across the
// whole width.
// The texts stay in the filled report; a line points at them.
struct PrintLine {
    // Exactly one of cells and text is set. Both point into the report, which must stay alive and
    // unchanged as long as the line is used.
    const std::vector<std::string>* cells = nullptr;  // a row: one per column
    const std::string* text = nullptr;                // else a line across the width
    // The value -1 stands for no headings to repeat.
    std::size_t headings = std::size_t(-1);  // the line of its section's headings, repeated atop a page
    // Zero means that no place has been given out yet; heightOf gives one out the first time it
    // measures the row.
    std::uint32_t firstAdvance = 0;          // where the layout noted the cells' widths
    std::uint16_t section = 0;               // the section whose columns a row uses
    std::uint8_t indentPoints = 0;
    Style style = Style::Plain;
    bool newPage = false;                    // starts a new page
    bool wraps = false;                      // found by the layout: a text needs more than one line

    bool row() const { return cells != nullptr; }
};

// A line's section number is an index into sections. Moving this struct is harmless to the lines,
// because they point into the report and not into these vectors.
struct Lines {
    std::vector<const report::FilledSection*> sections;
    std::vector<PrintLine> lines;
};

// A row may hold fewer cells than its section has columns; the missing ones read as empty. Cells
// beyond the columns are not asked for, since the callers loop over the columns.
QString cellText(const PrintLine& line, std::size_t c) {
    return c < line.cells->size() ? fromCp1252((*line.cells)[c]) : QString();
}

// An upper bound used to reserve memory, not the exact count: title, headings, group heading,
// footer and totals are counted even when they are empty and addSection leaves them out. A section
// with one group of two plain rows gives 2 + 2 + 2 + 1 = 7.
std::size_t sectionLineCount(const report::FilledSection& section) {
    std::size_t count = 2;  // the title and the headings
    for (const report::FilledGroup& group : section.groups) {
        // The 2 stands for the group's own heading and its footer.
        count += group.outerHeading.size() + group.headingLines.size() + 2;
        for (const report::FilledRow& row : group.rows)
            count += 1 + row.lines.size();
    }
    return count + 1;
}

// Every line of the report in print order, built in one pass.
void addSection(Lines& out, const report::FilledSection& section) {
    // Taken before the push, so it is the place the section is about to get.
    const auto index = static_cast<std::uint16_t>(out.sections.size());
    out.sections.push_back(&section);
    // Keeps the address of the string it is given, so it may be called only with strings that live
    // in the report. A temporary would leave the line pointing at nothing.
    auto text = [&](const std::string& value, Style style, std::uint8_t indent) {
        PrintLine line;
        line.section = index;
        line.text = &value;
        line.style = style;
        line.indentPoints = indent;
        // Each line takes over the headings of the line before it, which carries the index down
        // the whole section without passing it along.
        line.headings = out.lines.empty() ? std::size_t(-1) : out.lines.back().headings;
        out.lines.push_back(line);
    };
    auto row = [&](const std::vector<std::string>& cells, Style style) {
        PrintLine line;
        line.section = index;
        line.cells = &cells;
        line.style = style;
        line.headings = out.lines.empty() ? std::size_t(-1) : out.lines.back().headings;
        out.lines.push_back(line);
    };

    if (!section.title.empty()) {
        text(section.title, Style::SectionTitle, 0);
        // A title stands above its own headings. Without this reset, the title of a second section
        // that opens a new page would get the first section's headings above it.
        out.lines.back().headings = std::size_t(-1);
    }
    row(section.headings, Style::Headings);
    // The headings row names itself. layOut compares this index with the line's own, so headings
    // that happen to open a page are not printed twice.
    out.lines.back().headings = out.lines.size() - 1;
    for (const report::FilledGroup& group : section.groups) {
        // Remembered so that the page break lands on whatever line the group starts with, be it an
        // outer heading, the heading or the first row.
        const std::size_t groupFirst = out.lines.size();
        for (std::size_t i = 0; i < group.outerHeading.size(); ++i)
            text(group.outerHeading[i], i == 0 ? Style::Bold : Style::Plain, 2);
        if (!group.heading.empty())
            text(group.heading, Style::Bold, 2);
        for (const std::string& line : group.headingLines)
            text(line, Style::Plain, 12);
        for (const report::FilledRow& filled : group.rows) {
            row(filled.cells, Style::Plain);
            for (const std::string& line : filled.lines)
                text(line, Style::Plain, 24);
        }
        if (!group.footer.empty())
            row(group.footer, Style::Italic);
        // A group that produced no lines has nothing to mark; the index would lie past the end of
        // the list.
        if (group.newPage && groupFirst < out.lines.size())
            out.lines[groupFirst].newPage = true;
    }
    if (!section.totals.empty())
        row(section.totals, Style::Bold);
}

// The subreport follows the body as a second section, with its own columns and headings.
Lines reportLines(const report::FilledReport& report) {
    Lines out;
    out.lines.reserve(sectionLineCount(report.body) + (report.subreport ? sectionLineCount(*report.subreport) : 0));
    addSection(out, report.body);
    if (report.subreport)
        addSection(out, *report.subreport);
    return out;
}

// Fonts and measures for one paint device's resolution. The fonts are set
// in the device's pixels, so the same layout draws alike wherever a painter
// scales it to (a preview on screen).
struct Measures {
    // The members are initialised in the order of their declaration: dpi first because the fonts
    // need it, then the fonts, then the metrics taken from them. Keep that order when adding one.
    explicit Measures(QPaintDevice* device)
        : dpi(device->logicalDpiY()),
          plain(styled(false, false, kBodyPointSize, dpi)),
          bold(styled(true, false, kBodyPointSize, dpi)),
          italic(styled(false, true, kBodyPointSize, dpi)),
          title(styled(true, false, kBodyPointSize + 2, dpi)),
          pageTitle(styled(true, false, kTitlePointSize, dpi)),
          small(styled(false, false, kSmallPointSize, dpi)),
          plainMetrics(plain, device),
          boldMetrics(bold, device),
          italicMetrics(italic, device),
          titleMetrics(title, device),
          pageTitleMetrics(pageTitle, device),
          smallMetrics(small, device),
          padding(points(kCellPaddingPoints)) {}

    static QFont styled(bool isBold, bool isItalic, int pointSize, qreal dpi) {
        QFont font = baseFont();
        font.setBold(isBold);
        font.setItalic(isItalic);
        // A point is 1/72 inch, so 9 points at 600 dpi give 75 pixels and at 96 dpi give 12. The
        // 0.5 rounds to the nearest pixel, and the lower bound of 1 keeps the size valid for Qt.
        font.setPixelSize(std::max(1, static_cast<int>(pointSize * dpi / 72.0 + 0.5)));
        return font;
    }

    qreal points(qreal value) const { return value * dpi / 72.0; }
    const QFont& font(Style style) const {
        switch (style) {
        case Style::Bold:
        case Style::Headings:
            return bold;
        case Style::Italic:
            return italic;
        case Style::SectionTitle:
            return title;
        case Style::Plain:
            break;
        }
        return plain;
    }
    const QFontMetricsF& metrics(Style style) const {
        switch (style) {
        case Style::Bold:
        case Style::Headings:
            return boldMetrics;
        case Style::Italic:
            return italicMetrics;
        case Style::SectionTitle:
            return titleMetrics;
        case Style::Plain:
            break;
        }
        return plainMetrics;
    }

    qreal dpi;
    QFont plain, bold, italic, title, pageTitle, small;
    QFontMetricsF plainMetrics, boldMetrics, italicMetrics, titleMetrics, pageTitleMetrics, smallMetrics;
    qreal padding;
};

// The left edges of a section's columns, and the right edge of the last.
std::vector<qreal> columnEdges(const report::FilledSection& section, qreal width) {
    // A section without headings still gets one column over the whole width, so there are always
    // at least two edges.
    const std::size_t columns = std::max<std::size_t>(1, section.headings.size());
    std::vector<int> widths(columns, 1);
    // Columns without a width, or with one below 1, count as 1. The sum is therefore never zero.
    for (std::size_t c = 0; c < columns && c < section.widths.size(); ++c)
        widths[c] = std::max(1, section.widths[c]);
    // The widths are shares, not measures. Widths 1 and 3 on a body 400 wide sum to 4 and give the
    // edges 0, 100 and 400.
    const qreal sum = std::accumulate(widths.begin(), widths.end(), 0);
    std::vector<qreal> edges{0};
    qreal used = 0;
    for (int w : widths) {
        used += w;
        edges.push_back(width * used / sum);
    }
    return edges;
}

// The height a text needs in `width`: one line unless it is wider
// (`advance`: its width on one line, or -1 when a short text was not
// measured; `wraps` set when it needs more).
qreal textHeight(const QFontMetricsF& metrics, qreal widest, const QString& text, qreal width, float& advance,
                 bool& wraps) {
    // A cheap test that spares measuring most short texts: even if each letter were the widest of
    // the font, the text would fit. Ten letters with a widest of 12 need at most 120, so they fit
    // in 150 unmeasured.
    if (text.size() * widest <= width) {
        advance = -1.0f;  // fits whatever its letters
        return metrics.height();
    }
    advance = static_cast<float>(metrics.horizontalAdvance(text));
    if (advance <= width)
        return metrics.height();
    // Only ever set here, never cleared, so one wrapping cell marks the whole row. heightOf clears
    // it before the first cell.
    wraps = true;
    // The rectangle is practically endless in height, so the result is what the wrapped text
    // really needs. The width is kept at 1 or more for columns narrower than their padding.
    return metrics.boundingRect(QRectF(0, 0, std::max<qreal>(1, width), 1e9), Qt::TextWordWrap, text).height();
}

// A line's place on a page, with top measured from the top of the page body. A headings line can
// be placed on many pages, which is why places are kept apart from the lines.
struct Placed {
    std::size_t line;
    qreal top;
    qreal height;
};

// Breaks the lines into pages and draws them. It keeps a reference to the measures, which must
// outlive it. layOut writes its findings (wrapping, widths) into the lines, and draw relies on
// them.
class ReportPages {
public:
    ReportPages(Lines lines, const Measures& measures, QSizeF body)
        : lines_(std::move(lines)), measures_(measures), body_(body) {
        for (const report::FilledSection* section : lines_.sections)
            edges_.push_back(columnEdges(*section, body_.width()));
        // Asked once for each style, since the value is needed for each text and cell that is laid
        // out.
        for (Style style : {Style::Plain, Style::Bold, Style::Italic, Style::Headings, Style::SectionTitle})
            widest_[static_cast<std::size_t>(style)] = measures_.metrics(style).maxWidth();
    }

    // The widest letter of a style's font.
    qreal widest(Style style) const { return widest_[static_cast<std::size_t>(style)]; }

    // The columns of a row's section.
    std::size_t columns(const PrintLine& line) const { return edges_[line.section].size() - 1; }

    std::size_t lineCount() const { return lines_.lines.size(); }

    // Places every line on its page; false when the progress cancelled.
    bool layOut(const std::function<bool(std::size_t)>& tick) {
        // There is at least one page from here on, even for a report without lines or one
        // cancelled at the first tick.
        pages_.assign(1, {});
        qreal y = 0;
        for (std::size_t i = 0; i < lines_.lines.size(); ++i) {
            if (i % kProgressEvery == 0 && !tick(i))
                return false;
            PrintLine& line = lines_.lines[i];
            const qreal height = heightOf(line);
            // Breaking only after something was placed means that a line taller than the body, or
            // a page break on a page's first line, does not leave an empty page behind.
            const bool pageHasLines = !pages_.back().empty();
            if (pageHasLines && (line.newPage || y + height > body_.height())) {
                pages_.emplace_back();
                y = 0;
                // The section's column headings open the new page.
                if (line.headings != std::size_t(-1) && line.headings != i) {
                    const qreal headingsHeight = heightOf(lines_.lines[line.headings]);  // laid out before
                    pages_.back().push_back({line.headings, 0, headingsHeight});
                    y = headingsHeight;
                }
            }
            // Placed whether or not it fits, so each pass of the loop uses up one line. What runs
            // past the body is cut by the clip in drawPage.
            pages_.back().push_back({i, y, height});
            y += height;
        }
        return true;
    }

    int pageCount() const { return static_cast<int>(pages_.size()); }

    // Draws page `page` with the body's top left at the painter's origin.
    void draw(QPainter& painter, int page) const {
        // Matches no real style, so the first line sets its font in any case. The painter arrives
        // here with the font of the page header.
        const Style none = static_cast<Style>(-1);
        Style current = none;
        auto use = [&](Style style) {
            if (style == current)
                return;
            painter.setFont(measures_.font(style));
            current = style;
        };
        const qreal pad = measures_.padding;
        for (const Placed& placed : pages_[static_cast<std::size_t>(page)]) {
            const PrintLine& line = lines_.lines[placed.line];
            use(line.style);
            if (line.row()) {
                const std::vector<qreal>& edges = edges_[line.section];
                const report::FilledSection& section = *lines_.sections[line.section];
                if (line.style == Style::Headings)
                    painter.fillRect(QRectF(0, placed.top, body_.width(), placed.height), QColor(0xE0, 0xE0, 0xE0));
                // drawText with a point takes the baseline and not the top of the letters, hence
                // the ascent.
                const qreal baseline = placed.top + pad + measures_.metrics(line.style).ascent();
                for (std::size_t c = 0; c < columns(line); ++c) {
                    const QString text = cellText(line, c);
                    if (text.isEmpty())
                        continue;
                    const bool right = c < section.rightAligned.size() && section.rightAligned[c];
                    if (!line.wraps) {
                        // A text on one line is set at its place without a layout.
                        qreal advance = advances_[line.firstAdvance + c];
                        // A width of -1 means that layOut found the text short enough without
                        // measuring. Only right-aligned cells need the true width, so it is
                        // measured here, and only for pages that are drawn.
                        if (right && advance < 0)
                            advance = measures_.metrics(line.style).horizontalAdvance(text);
                        // With the right edge at 400, padding 3 and a text 50 wide, the text
                        // starts at 347 and ends 3 before the edge.
                        const qreal x = right ? edges[c + 1] - pad - advance : edges[c] + pad;
                        painter.drawText(QPointF(x, baseline), text);
                        continue;
                    }
                    // The same width heightOf measured with. If the two differed, the text could
                    // break into more lines than the row has room for.
                    const QRectF cell(edges[c] + pad, placed.top + pad, edges[c + 1] - edges[c] - 2 * pad,
                                      placed.height - 2 * pad);
                    painter.drawText(cell, Qt::AlignTop | Qt::TextWordWrap | (right ? Qt::AlignRight : Qt::AlignLeft),
                                     text);
                }
            } else {
                const QString text = fromCp1252(*line.text);
                const qreal indent = measures_.points(line.indentPoints);
                if (!line.wraps) {
                    painter.drawText(QPointF(indent + pad, placed.top + pad + measures_.metrics(line.style).ascent()),
                                     text);
                    continue;
                }
                // Indent and padding are taken off just as in heightOf, so that the text wraps at
                // the same words as when it was measured.
                const QRectF area(indent + pad, placed.top + pad, body_.width() - indent - 2 * pad,
                                  placed.height - 2 * pad);
                painter.drawText(area, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, text);
            }
        }
    }

private:
    // The line's height; notes on the line whether it wraps and its widths.
    qreal heightOf(PrintLine& line) {
        const qreal pad = measures_.padding;
        const QFontMetricsF& metrics = measures_.metrics(line.style);
        // Cleared first because a headings line is measured again for each page it is repeated on.
        line.wraps = false;
        if (!line.row()) {
            const qreal indent = measures_.points(line.indentPoints);
            float advance = 0;
            return textHeight(metrics, widest(line.style), fromCp1252(*line.text), body_.width() - indent - 2 * pad,
                              advance, line.wraps) +
                   2 * pad + (line.style == Style::SectionTitle ? pad * 2 : 0);
        }
        const std::vector<qreal>& edges = edges_[line.section];
        // A row gets its run of widths once, one for each column. Measuring repeated headings
        // again reuses the run, so the list does not grow with the pages.
        if (line.firstAdvance == 0) {
            line.firstAdvance = static_cast<std::uint32_t>(advances_.size());
            advances_.resize(advances_.size() + columns(line), 0.0f);
        }
        // Starting from one line's height gives a row of empty cells the height of a normal row.
        qreal tallest = metrics.height();
        for (std::size_t c = 0; c < columns(line); ++c)
            tallest = std::max(tallest, textHeight(metrics, widest(line.style), cellText(line, c),
                                                   edges[c + 1] - edges[c] - 2 * pad, advances_[line.firstAdvance + c],
                                                   line.wraps));
        return tallest + 2 * pad;
    }

    Lines lines_;
    const Measures& measures_;
    QSizeF body_;
    std::vector<std::vector<qreal>> edges_;
    std::vector<std::vector<Placed>> pages_;
    // Holds the cells' widths of all rows one after another, or -1 where a text was not measured.
    // The first entry is a filler, so that no row's run starts at 0, the mark for a row without
    // one.
    std::vector<float> advances_{0.0f};
    std::array<qreal, 5> widest_{};  // the cells' widths on one line (the first is no cell's)
};

}  // namespace

// A report laid out for one page size: every page drawn on its own, with the
// title and run date at the top and "Page n of m" at the foot.
class ReportLayout {
public:
    // The lines point into `report`, which the layout keeps.
    ReportLayout(std::shared_ptr<const report::FilledReport> report, QPaintDevice* device, QSizeF area)
        : report_(std::move(report)),
          measures_(device),
          area_(area),
          headerHeight_(measures_.pageTitleMetrics.height() + measures_.smallMetrics.height() * 2),
          footerHeight_(measures_.smallMetrics.height() * 2),
          pages_(reportLines(*report_), measures_,
                 QSizeF(area.width(), std::max<qreal>(1, area.height() - headerHeight_ - footerHeight_))),
          title_(fromCp1252(report_->title)),
          printedOn_(fromCp1252(report_->printedOn)) {}

    std::size_t lineCount() const { return pages_.lineCount(); }
    // Lays out every line; false when `tick` cancelled (the pages laid out
    // so far stay, each marked as part of a partial report).
    bool layOut(const std::function<bool(std::size_t)>& tick) {
        partial_ = !pages_.layOut(tick);
        return !partial_;
    }
    int pageCount() const { return pages_.pageCount(); }
    bool partial() const { return partial_; }

    // Draws page `page` with the top left of the printable area at the
    // painter's origin.
    void drawPage(QPainter& painter, int page) const {
        painter.setPen(Qt::black);
        painter.setFont(measures_.pageTitle);
        const qreal titleHeight = measures_.pageTitleMetrics.height();
        const qreal smallHeight = measures_.smallMetrics.height();
        painter.drawText(QRectF(0, 0, area_.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, title_);
        painter.setFont(measures_.small);
        painter.drawText(QRectF(0, titleHeight, area_.width(), smallHeight), Qt::AlignHCenter | Qt::AlignTop,
                         partial_ ? printedOn_ + QStringLiteral("   ") + partialNote() : printedOn_);
        // The shift and the clip hold for the body alone; restore brings back the page's own
        // origin before the foot is drawn.
        painter.save();
        painter.translate(0, headerHeight_);
        // Intersecting keeps a clip the caller has set, such as the sheet's edge in the preview,
        // instead of replacing it.
        painter.setClipRect(QRectF(0, 0, area_.width(), area_.height() - headerHeight_ - footerHeight_),
                            Qt::IntersectClip);
        pages_.draw(painter, page);
        painter.restore();
        painter.setFont(measures_.small);
        painter.drawText(QRectF(0, area_.height() - smallHeight, area_.width(), smallHeight),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         partial_ ? QStringLiteral("Page %1 of the first %2 (partial report)").arg(page + 1).arg(pageCount())
                                  : QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount()));
    }

    static QString partialNote() {
        return QStringLiteral("PARTIAL REPORT: building it was cancelled; the pages after these and the totals are missing.");
    }

private:
    std::shared_ptr<const report::FilledReport> report_;
    // pages_ refers to this member and its body size is computed from the two heights below, so
    // all of them must stay declared before pages_. Copying a layout would leave the copy's pages
    // referring to the measures of the original.
    Measures measures_;
    QSizeF area_;
    qreal headerHeight_;
    qreal footerHeight_;
    ReportPages pages_;
    bool partial_ = false;
    QString title_;
    QString printedOn_;
};

namespace {

// Must run before the printable area is read and before a painter begins on the printer, because
// both go by the page layout set here.
void preparePrinter(const report::FilledReport& report, QPrinter& printer) {
    printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                           QPageLayout::Millimeter);
}

}  // namespace

// Gives the report's lines as text only: a block for each line, the cells of a row parted by tabs.
// Styles, indents, page breaks, and the report's title and run date are left out.
std::unique_ptr<QTextDocument> reportDocument(const report::FilledReport& report) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(baseFont());
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    bool first = true;
    // Binding the loop to a member of the returned Lines keeps the whole temporary alive until the
    // loop ends.
    for (const PrintLine& line : reportLines(report).lines) {
        // A new document already has one empty block, which takes the first line; a block inserted
        // before it would leave an empty line at the top.
        if (!first)
            cursor.insertBlock();
        first = false;
        if (line.row()) {
            QStringList cells;
            for (const std::string& cell : *line.cells)
                cells.append(fromCp1252(cell));
            cursor.insertText(cells.join(QLatin1Char('\t')));
        } else {
            cursor.insertText(fromCp1252(*line.text));
        }
    }
    return document;
}

// Returns the number of pages, 0 when the printer could not be started, or kRenderCancelled. An
// empty progress function means that the run cannot be cancelled.
int printReport(const report::FilledReport& report, QPrinter& printer, const RenderProgress& progress) {
    preparePrinter(report, printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // The painter's origin is the top left of the printable area.
    const std::shared_ptr<const report::FilledReport> borrowed(std::shared_ptr<void>(), &report);
    ReportLayout layout(borrowed, &printer, printer.pageRect(QPrinter::DevicePixel).size());
    // Laying out and drawing each count one step a line.
    const std::size_t lines = layout.lineCount();
    // With 1000 lines on 4 pages the total is 2000. Layout covers 0 to 1000, and the start of the
    // third page reports 1000 + 1000 * 2 / 4 = 1500.
    const std::size_t total = lines * 2;
    auto cancelled = [&](std::size_t done) { return progress && !progress(done, total); };
    const bool laidOut = layout.layOut([&](std::size_t done) { return !cancelled(done); });
    const int count = layout.pageCount();
    for (int page = 0; laidOut && page < count; ++page) {
        if (cancelled(lines + lines * static_cast<std::size_t>(page) / static_cast<std::size_t>(count)))
            break;
        if (page > 0)
            printer.newPage();
        layout.drawPage(painter, page);
        // Once the last page is drawn the report is whole, so the answer to the final progress
        // call is ignored and a late cancel has no effect.
        if (page + 1 == count) {
            if (progress)
                progress(total, total);
            painter.end();
            return count;
        }
    }
    // Reached only after a cancel. The job is aborted while the painter is still active, since
    // ending the painter first would finish it as a normal print.
    printer.abort();
    painter.end();
    // A PDF of part of the report would look whole: it goes.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return kRenderCancelled;
}

int writeReportPdf(const report::FilledReport& report, const QString& path) {
    // The file holds patient data: make it owner-only before anything is in it.
    const QByteArray native = QFile::encodeName(path);
    // The mode given to open counts only for a file it creates. One that already exists keeps its
    // old permissions, which is why fchmod follows. A path that cannot be opened returns 0, like a
    // printer that does not start.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    ::fchmod(fd, 0600);
    ::close(fd);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return printReport(report, printer);
}

// Gives null when the system has no default printer, which print() turns into kNoDefaultPrinter if
// this is its factory.
std::unique_ptr<QPrinter> WidgetReportOutput::defaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

WidgetReportOutput::WidgetReportOutput(QWidget* host, PrinterFactory printers)
    : host_(host), printers_(std::move(printers)) {}

WidgetReportOutput::~WidgetReportOutput() {
    delete panel_.data();  // before the printer it draws on
}

// The panel is built on the first call and reused later, with only the report and its layout
// replaced.
int WidgetReportOutput::preview(const report::FilledReport& report) {
    if (!host_)
        return report::kInvalidParentWindow;
    // The progress dialog handles window events while a report is built, so a click can lead back
    // here before the first call has returned.
    if (busy_)
        return 0;  // the report being built is shown when it is done
    // A copy of its own, because repainting and the Print button need the report long after the
    // caller's object may be gone.
    shown_ = std::make_shared<report::FilledReport>(report);
    if (!panel_) {
        previewPrinter_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        panel_ = new QWidget(host_);
        panel_->setObjectName(QStringLiteral("reportPreviewPanel"));
        auto* print = new QToolButton(panel_);
        print->setObjectName(QStringLiteral("cmdPrintReport"));
        print->setText(QObject::tr("&Print..."));
        preview_ = new ReportPageView(panel_);
        preview_->setObjectName(QStringLiteral("reportPreview"));
        auto* tools = new QHBoxLayout;
        tools->addWidget(print);
        tools->addStretch();
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(tools);
        layout->addWidget(preview_, 1);
        if (!host_->layout()) {
            auto* hostLayout = new QVBoxLayout(host_);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        host_->layout()->addWidget(panel_);

        // The panel is the connection's context, so deleting it in the destructor also ends this
        // handler, which uses this.
        QObject::connect(print, &QToolButton::clicked, panel_, [this] {
            if (!shown_ || busy_)
                return;
            QPrinter printer(QPrinter::HighResolution);
            QPrintDialog dialog(&printer, host_);
            if (dialog.exec() == QDialog::Accepted) {
                // Taken after the dialog has closed, as another preview may have replaced the
                // report while it was open. The extra reference keeps the report alive through the
                // print. printReport then sets the report's own orientation and margins over those
                // chosen in the dialog.
                const std::shared_ptr<report::FilledReport> report = shown_;
                printWithProgress(*report, printer);
            }
        });
    }
    preparePrinter(*shown_, *previewPrinter_);
    // The two rectangles differ by the margins, and their offset tells the view where on the sheet
    // to draw. At 96 dpi a margin of 12.7 mm is 48 pixels.
    const QRectF paper = previewPrinter_->paperRect(QPrinter::DevicePixel);
    const QRectF printable = previewPrinter_->pageRect(QPrinter::DevicePixel);
    auto layout = std::make_shared<ReportLayout>(shown_, previewPrinter_.get(), printable.size());
    // A cancelled layout shows the pages laid out so far.
    withProgress([&](const RenderProgress& progress) {
        // Only the layout is counted here, one step a line, because the view draws pages later, as
        // they come into sight.
        const std::size_t total = layout->lineCount();
        return layout->layOut([&](std::size_t done) { return progress(done, total); }) ? layout->pageCount()
                                                                                         : kRenderCancelled;
    });
    preview_->setReport(layout, paper.size(), printable.topLeft() - paper.topLeft());
    panel_->show();
    return 0;
}

int WidgetReportOutput::print(const report::FilledReport& report) {
    if (busy_)
        return 0;
    std::unique_ptr<QPrinter> printer = printers_ ? printers_() : nullptr;
    if (!printer)
        return report::kNoDefaultPrinter;
    const int pages = printWithProgress(report, *printer);
    // A cancel is the user's own choice and counts as success. What remains is 0 pages, from a
    // printer that could not be started.
    return pages > 0 || pages == kRenderCancelled ? 0 : report::kInvalidPrinter;
}

int WidgetReportOutput::printWithProgress(const report::FilledReport& report, QPrinter& printer) {
    const int pages = withProgress([&](const RenderProgress& progress) { return printReport(report, printer, progress); });
    if (pages == kRenderCancelled) {
        // The same test printReport uses to remove the file, so the message speaks of a removed
        // file only in that case. Change both together.
        const bool pdf = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
        tell(pdf ? QObject::tr("Printing was cancelled. The unfinished file %1 was removed.").arg(printer.outputFileName())
                 : QObject::tr("Printing was cancelled. The report was not printed whole: any pages already sent to the "
                               "printer are only part of it."));
    }
    return pages;
}

void WidgetReportOutput::tell(const QString& text) {
    if (notice_)
        notice_(text);
    else
        QMessageBox::information(host_, QObject::tr("Report"), text);
}

// Runs the work on the calling thread and returns its result. Work refused because another job is
// running is reported as cancelled.
int WidgetReportOutput::withProgress(const std::function<int(const RenderProgress&)>& work) {
    if (busy_)
        return kRenderCancelled;
    busy_ = true;
    QProgressDialog dialog(QObject::tr("Building the report..."), QObject::tr("Cancel"), 0, kProgressSteps, host_);
    dialog.setObjectName(QStringLiteral("reportProgress"));
    dialog.setWindowTitle(QObject::tr("Report"));
    dialog.setWindowModality(Qt::WindowModal);
    // With the automatic reset and close on, the dialog would reset and hide itself on reaching
    // its maximum. Here it stays until it goes out of scope.
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(progressDelay_);
    dialog.setValue(0);
    const RenderProgress progress = [&dialog](std::size_t done, std::size_t total) {
        // Scales the steps to the bar's range: 750 of 1500 gives 500. Work without any steps shows
        // as complete.
        const int value = total == 0 ? kProgressSteps : static_cast<int>(static_cast<double>(done) * kProgressSteps / total);
        // A modal progress dialog handles pending events inside setValue. Calling it only when the
        // bar moves keeps that cost to about a thousand times, however many lines there are.
        if (value != dialog.value())
            dialog.setValue(std::min(value, kProgressSteps));  // lets the window answer the Cancel button
        return !dialog.wasCanceled();
    };
    int result = kRenderCancelled;
    try {
        result = work(progress);
    } catch (...) {
        // Without this, work that throws would leave the object busy and each later preview or
        // print would be refused.
        busy_ = false;
        throw;
    }
    busy_ = false;
    return result;
}

ReportPageView* WidgetReportOutput::previewWidget() const {
    return preview_;
}

int WidgetReportOutput::previewPageCount() const {
    return preview_ ? preview_->pageCount() : 0;
}

bool WidgetReportOutput::previewIsPartial() const {
    return preview_ && preview_->partial();
}

// ---- the page view ----

namespace {
constexpr int kPageGap = 12;  // pixels around each page
}  // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setAutoFillBackground(false);
    // No horizontal bar is needed, since scale() fits a page to the width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

ReportPageView::~ReportPageView() = default;

void ReportPageView::setReport(std::shared_ptr<const ReportLayout> layout, QSizeF paper, QPointF printableAt) {
    layout_ = std::move(layout);
    paper_ = paper;
    printableAt_ = printableAt;
    // A new report starts at its first page. The range follows after, as it depends on the new
    // page count and paper size.
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

int ReportPageView::pageCount() const {
    return layout_ ? layout_->pageCount() : 0;
}

bool ReportPageView::partial() const {
    return layout_ && layout_->partial();
}

qreal ReportPageView::scale() const {
    if (paper_.width() <= 0)
        return 1;
    // Leaves a gap on both sides: a view 840 wide and paper 816 wide give (840 - 24) / 816 = 1.
    // The lower bound keeps the scale positive in a view narrower than the gaps.
    return std::max<qreal>(0.05, (viewport()->width() - 2.0 * kPageGap) / paper_.width());
}

int ReportPageView::pageStep() const {
    // The distance from the top of one page to the top of the next. It is at least 1 because
    // paintEvent divides by it.
    return std::max(1, static_cast<int>(paper_.height() * scale()) + kPageGap);
}

void ReportPageView::updateScrollBars() {
    // Computed in 64 bits because many tall pages could exceed an int. Three pages with a step of
    // 1068 take 3 * 1068 + 12 = 3216 pixels, which in a view 600 high leaves a range of 2616.
    const qint64 whole = static_cast<qint64>(pageCount()) * pageStep() + kPageGap;
    const qint64 range = std::max<qint64>(0, whole - viewport()->height());
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(range, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, pageStep() / 20));
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the scale and with it the height of all pages, so the range has to be
    // computed again.
    updateScrollBars();
}

void ReportPageView::scrollContentsBy(int, int) {
    // Pages are painted at places worked out from the scroll bar's value, so there is nothing to
    // move and a repaint is enough.
    viewport()->update();
}

void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    if (!layout_ || pageCount() == 0)
        return;
    const qreal s = scale();
    const int step = pageStep();
    const int top = verticalScrollBar()->value();
    // Only the pages in sight are drawn.
    const int first = std::max(0, (top - kPageGap) / step);
    for (int page = first; page < pageCount(); ++page) {
        const int y = kPageGap + page * step - top;
        if (y > viewport()->height())
            break;
        const QRectF sheet(kPageGap, y, paper_.width() * s, paper_.height() * s);
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.setClipRect(sheet);
        painter.translate(sheet.topLeft());
        painter.scale(s, s);
        // Comes after the scaling because the offset is in the printer's pixels, like all that
        // drawPage draws, and must shrink along with the page.
        painter.translate(printableAt_);
        layout_->drawPage(painter, page);
        painter.restore();
    }
}

}  // namespace qm::ui
