// Window positions and sizes given in twips, converted for Qt at 15 twips per
// pixel (96 dots per inch). Pixels from twips round to the nearest pixel.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qm::ui {

inline constexpr int kTwipsPerPixel = 15;

constexpr int toPixels(int twips) {
    constexpr int half = kTwipsPerPixel / 2;
    return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

constexpr int toTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

inline QPoint toPixels(const QPoint& twips) {
    return {toPixels(twips.x()), toPixels(twips.y())};
}
inline QSize toPixels(const QSize& twips) {
    return {toPixels(twips.width()), toPixels(twips.height())};
}
// Left, top, width and height convert each on its own, as a window placed by
// (Left, Top, Width, Height) in twips expects.
inline QRect toPixels(const QRect& twips) {
    return {toPixels(twips.topLeft()), toPixels(twips.size())};
}

inline QPoint toTwips(const QPoint& pixels) {
    return {toTwips(pixels.x()), toTwips(pixels.y())};
}
inline QSize toTwips(const QSize& pixels) {
    return {toTwips(pixels.width()), toTwips(pixels.height())};
}
inline QRect toTwips(const QRect& pixels) {
    return {toTwips(pixels.topLeft()), toTwips(pixels.size())};
}

}  // namespace qm::ui
