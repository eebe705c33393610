/*
 * Computes the mailbox's pane rectangles, splitter hits and drag values from plain numbers,
 * keeping no state between calls.
 */
#include "responses/mailbox_layout.h"

#include <cmath>

namespace qm::responses {

// The splitter is taken off before the fraction is applied, and the second pane gets the
// remainder, so panes and splitter together fill the window.
PaneLayout arrangePanes(float width, float height, float treeFraction, float listFraction) {
    PaneLayout layout;
    const float band = height - kToolbarBandTwips;
    const float tree = (width - kSplitterTwips) * treeFraction;
    layout.tree = {0, kToolbarBandTwips, tree, band};
    const float right = width - kSplitterTwips - tree;
    const float list = (band - kSplitterTwips) * listFraction;
    const float preview = band - kSplitterTwips - list;
    layout.list = {tree + kSplitterTwips, kToolbarBandTwips, right, list};
    layout.preview = {tree + kSplitterTwips, kToolbarBandTwips + list + kSplitterTwips, right, preview};
    return layout;
}

// Comparisons are strict: a point exactly on a pane's edge belongs to no splitter.
SplitterZone splitterZoneAt(const PaneLayout& layout, float x, float y) {
    if (layout.tree.right() < x && x < layout.list.left) return SplitterZone::Tree;
    if (layout.tree.right() < x && layout.list.bottom() < y && y < layout.preview.top) return SplitterZone::Preview;
    return SplitterZone::None;
}

float dragFraction(float position, float extent) {
    if (extent <= 0) return 0;
    const float f = position / extent;
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

// Halves round to the even number in the default rounding mode: 0.125 gives 12, 0.375 gives 38.
std::int32_t fractionPercent(float fraction) {
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(fraction * 100.0f)));
}

// At height 1000, y 50 gives -1, 900 gives 1 and 500 gives 0.
int dragScrollDirection(float y, float treeHeight) {
    if (0 < y && y < 100) return -1;
    if (treeHeight - 200 < y && y < treeHeight) return 1;
    return 0;
}

}  // namespace qm::responses
