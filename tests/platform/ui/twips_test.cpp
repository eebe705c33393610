#include "platform/ui/twips.h"

#include <gtest/gtest.h>

namespace qm::ui {
namespace {

TEST(Twips, ConvertAtFifteenPerPixelRoundingToNearest) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {7, 0}, {8, 1}, {15, 1}, {22, 1}, {23, 2}, {7905, 527}, {4975, 332}, {-20000, -1333}, {-8, -1},
    };
    for (auto [twips, pixels] : cases) {
        SCOPED_TRACE(twips);
        EXPECT_EQ(toPixels(twips), pixels);
    }
    EXPECT_EQ(toTwips(527), 7905);
    EXPECT_EQ(toTwips(-1), -15);
}

TEST(Twips, PointsSizesAndRects) {
    EXPECT_EQ(toPixels(QPoint(2760, 3750)), QPoint(184, 250));
    EXPECT_EQ(toPixels(QSize(7905, 4975)), QSize(527, 332));
    EXPECT_EQ(toPixels(QRect(120, 1080, 5685, 3600)), QRect(8, 72, 379, 240));
    EXPECT_EQ(toTwips(QPoint(8, 72)), QPoint(120, 1080));
    EXPECT_EQ(toTwips(QSize(379, 240)), QSize(5685, 3600));
    EXPECT_EQ(toTwips(QRect(8, 72, 379, 240)), QRect(120, 1080, 5685, 3600));
}

}  // namespace
}  // namespace qm::ui
