// The mailbox window's geometry in twips: the folder pane on the left, the
// report list over the preview on the right, under a toolbar band of 900
// twips, with bars of 40 twips between them; the two fractions that place
// the bars, how a drag of a bar sets them, how they are kept in whole
// percent, and the bands along the folder tree's edges where a drag scrolls.
#pragma once

#include <cstdint>

namespace qm::responses {

inline constexpr float kToolbarBandTwips = 900;
inline constexpr float kSplitterTwips = 40;

struct PaneRect {
    float left = 0, top = 0, width = 0, height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
    bool operator==(const PaneRect&) const = default;
};

struct PaneLayout {
    PaneRect tree;     // Picture1
    PaneRect list;     // Picture2
    PaneRect preview;  // Picture3
};

// The panes for a client area of `width` x `height`: the tree gets
// treeFraction of the width less one bar, the list listFraction of the band
// below the toolbar less one bar (single precision, nothing clamped).
PaneLayout arrangePanes(float width, float height, float treeFraction, float listFraction);

enum class SplitterZone { None, Tree, Preview };

// Which bar lies under the point (strict bounds; the tree's bar first, over
// the whole height).
SplitterZone splitterZoneAt(const PaneLayout& layout, float x, float y);

// The fraction a drag sets: position over the whole extent, kept within 0 to 1.
float dragFraction(float position, float extent);

// A fraction as the settings keep it: whole percent, halves to the even
// neighbour.
std::int32_t fractionPercent(float fraction);

// While a drag rests over the folder tree: -1 (scroll up) in the top band
// (0 < y < 100), 1 (down) in the bottom band (height - 200 < y < height), else 0.
int dragScrollDirection(float y, float treeHeight);

}  // namespace qm::responses
