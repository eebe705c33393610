// Window positions and sizes given in twips, converted for Qt.
//
// The forms were drawn for an 8-point sans serif at 96 dots per inch, where a
// pixel is 15 twips. On screen a twip grows by the ratio of the font actually
// used to that one, wider or taller, whichever is more (as a form grows when
// Windows runs with large fonts), so every caption drawn to fit in the first
// still fits in the second and the form keeps its arrangement. Conversions
// round to the nearest pixel (or twip), halves away from zero.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

namespace qm::ui {

// Twips per pixel at the font the forms were drawn for.
inline constexpr int kTwipsPerPixel = 15;

// How much larger than the design font `font` is (1.0 for the same
// metrics), and the same for the application's font. Without an application
// object the scale is 1.
double fontScale(const QFont& font);
double fontScale();

// At a given scale.
int toPixels(int twips, double scale);
int toTwips(int pixels, double scale);

// At the application font's scale.
inline int toPixels(int twips) { return toPixels(twips, fontScale()); }
inline int toTwips(int pixels) { return toTwips(pixels, fontScale()); }

inline QPoint toPixels(const QPoint& twips) {
    const double s = fontScale();
    return {toPixels(twips.x(), s), toPixels(twips.y(), s)};
}
inline QSize toPixels(const QSize& twips) {
    const double s = fontScale();
    return {toPixels(twips.width(), s), toPixels(twips.height(), s)};
}
// Left, top, width and height convert each on its own, as a window placed by
// (Left, Top, Width, Height) in twips expects.
inline QRect toPixels(const QRect& twips) {
    return {toPixels(twips.topLeft()), toPixels(twips.size())};
}

inline QPoint toTwips(const QPoint& pixels) {
    const double s = fontScale();
    return {toTwips(pixels.x(), s), toTwips(pixels.y(), s)};
}
inline QSize toTwips(const QSize& pixels) {
    const double s = fontScale();
    return {toTwips(pixels.width(), s), toTwips(pixels.height(), s)};
}
inline QRect toTwips(const QRect& pixels) {
    return {toTwips(pixels.topLeft()), toTwips(pixels.size())};
}

}  // namespace qm::ui
