/*
 * Computes one tick of the out-box's slide, moving both axes independently and reporting whether
 * the new place is close enough to stop.
 */
#include "batch/outbox_slide.h"

#include <cmath>

namespace qm::batch {

namespace {

int towards(int at, double target) {
    if (target < at) return at - kSlideStepTwips;
    if (target > at) return at + kSlideStepTwips;
    return at;
}

}  // namespace

SlidePlace SlideStep(int left, int top, int width, int height, int mainWidth, int mainHeight) {
    const double targetLeft = (mainWidth - width) / 2.0;
    const double targetTop = (mainHeight - height) / 3.0;
    SlidePlace place;
    place.left = towards(left, targetLeft);
    place.top = towards(top, targetTop);
    // Fixed 40-twip steps can keep hopping over the target, so arrival means within 100 on both
    // axes, not equality.
    place.arrived = std::abs(place.left - targetLeft) <= kSlideToleranceTwips &&
                    std::abs(place.top - targetTop) <= kSlideToleranceTwips;
    return place;
}

}  // namespace qm::batch
