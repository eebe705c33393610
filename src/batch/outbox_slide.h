// The out-box's slide from its corner towards the middle of the main window:
// one tick of tmrMoveToCtr, in twips of the main window's client area.
#pragma once

namespace qm::batch {

inline constexpr int kSlideStepTwips = 40;
inline constexpr int kSlideToleranceTwips = 100;

struct SlidePlace {
    int left = 0;
    int top = 0;
    bool arrived = false;  // within the tolerance of both targets: the slide ends
};

// The target is ((mainWidth - width) / 2, (mainHeight - height) / 3), from
// the outer sizes of the main window and the out-box. Each axis moves 40
// twips towards its target (or stays when it is on it).
SlidePlace SlideStep(int left, int top, int width, int height, int mainWidth, int mainHeight);

}  // namespace qm::batch
