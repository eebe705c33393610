#include "platform/ui/twips.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace qm::ui {

namespace {

// The design font at 96 dots per inch: the 52 letters A-Z and a-z side by
// side span 289 pixels, and a line of text stands 13 pixels high.
constexpr double kDesignLettersWidth = 289.0;
constexpr double kDesignLineHeight = 13.0;

const QString& letters() {
    static const QString all = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return all;
}

}  // namespace

double fontScale(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double wider = metrics.horizontalAdvance(letters()) / kDesignLettersWidth;
    const double taller = metrics.height() / kDesignLineHeight;
    return std::max(wider, taller);
}

double fontScale() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return 1.0;
    // Measured once per application font.
    static QFont measured;
    static double scale = 0.0;
    const QFont current = QApplication::font();
    if (scale == 0.0 || !(current == measured)) {
        measured = current;
        scale = fontScale(current);
    }
    return scale;
}

int toPixels(int twips, double scale) {
    return static_cast<int>(std::lround(twips * scale / kTwipsPerPixel));
}

int toTwips(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel / scale));
}

}  // namespace qm::ui
