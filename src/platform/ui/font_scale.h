// Window places given in twips for the 8-point sans serif the forms were
// drawn for, grown with the font in use so every caption shows whole: at 15
// twips per pixel, times the ratio of the font's average character width to
// that font's (5 pixels) across, and of the line heights (13 pixels) down;
// never below 1.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <algorithm>

#include "platform/ui/twips.h"

namespace qm::ui {

inline double fontScale(const QWidget* widget) {
    return std::max(1.0, widget->fontMetrics().averageCharWidth() / 5.0);
}

inline double fontScaleDown(const QWidget* widget) {
    return std::max(1.0, widget->fontMetrics().height() / 13.0);
}

// Across (left, width) and down (top, height).
inline int scaledPixels(const QWidget* widget, int twips) {
    return static_cast<int>(toPixels(twips) * fontScale(widget) + 0.5);
}
inline int scaledPixelsDown(const QWidget* widget, int twips) {
    return static_cast<int>(toPixels(twips) * fontScaleDown(widget) + 0.5);
}

inline QRect scaledRect(const QWidget* widget, int left, int top, int width, int height) {
    return {scaledPixels(widget, left), scaledPixelsDown(widget, top), scaledPixels(widget, width),
            scaledPixelsDown(widget, height)};
}

inline QSize scaledSize(const QWidget* widget, int width, int height) {
    return {scaledPixels(widget, width), scaledPixelsDown(widget, height)};
}

inline int scaledTwips(const QWidget* widget, int pixels) {
    return static_cast<int>(toTwips(pixels) / fontScale(widget) + 0.5);
}
inline int scaledTwipsDown(const QWidget* widget, int pixels) {
    return static_cast<int>(toTwips(pixels) / fontScaleDown(widget) + 0.5);
}

}  // namespace qm::ui
