/*
 * Checks the conversion between twips and pixels, first with the scale passed in, then with the
 * scale taken from the application font. Sizes, points and rectangles are held to the same results
 * as their single numbers.
 */
#include "platform/ui/twips.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

namespace qm::ui {
namespace {

TEST(Twips, ConvertAtFifteenPerPixelAtTheDesignScale) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {7, 0}, {8, 1}, {15, 1}, {22, 1}, {23, 2}, {7905, 527}, {4975, 332}, {-20000, -1333}, {-8, -1},
    };
    for (auto [twips, pixels] : cases) {
        SCOPED_TRACE(twips);
        EXPECT_EQ(toPixels(twips, 1.0), pixels);
    }
    EXPECT_EQ(toTwips(527, 1.0), 7905);
    EXPECT_EQ(toTwips(-1, 1.0), -15);
}

TEST(Twips, ALargerFontScalesBothWays) {
    EXPECT_EQ(toPixels(1500, 1.5), 150);
    EXPECT_EQ(toPixels(-1500, 1.5), -150);
    EXPECT_EQ(toTwips(150, 1.5), 1500);
    // The scale divides on the way back: 100 * 15 / 1.25 = 1200.
    EXPECT_EQ(toTwips(100, 1.25), 1200);
}

TEST(Twips, PointsSizesAndRectsAtTheApplicationFont) {
    const double s = fontScale();
    EXPECT_EQ(toPixels(QPoint(2760, 3750)), QPoint(toPixels(2760, s), toPixels(3750, s)));
    EXPECT_EQ(toPixels(QSize(7905, 4975)), QSize(toPixels(7905, s), toPixels(4975, s)));
    EXPECT_EQ(toPixels(QRect(120, 1080, 5685, 3600)),
              QRect(toPixels(120, s), toPixels(1080, s), toPixels(5685, s), toPixels(3600, s)));
    EXPECT_EQ(toTwips(QPoint(8, 72)), QPoint(toTwips(8, s), toTwips(72, s)));
    EXPECT_EQ(toTwips(QSize(379, 240)), QSize(toTwips(379, s), toTwips(240, s)));
    EXPECT_EQ(toTwips(QRect(8, 72, 379, 240)), QRect(toTwips(8, s), toTwips(72, s), toTwips(379, s), toTwips(240, s)));
}

// The application font is shared by the whole process, so it is put back before the test ends;
// EXPECT checks let a failure still reach that line.
TEST(Twips, TheScaleFollowsTheApplicationFont) {
    const QFont original = QApplication::font();
    QFont small = original;
    small.setPixelSize(8);
    QFont big = original;
    big.setPixelSize(24);
    EXPECT_LT(fontScale(small), fontScale(big));
    QApplication::setFont(big);
    EXPECT_DOUBLE_EQ(fontScale(), fontScale(big));
    EXPECT_GT(toPixels(1500), toPixels(1500, fontScale(original)));
    QApplication::setFont(original);
    EXPECT_DOUBLE_EQ(fontScale(), fontScale(original));
}

}  // namespace
}  // namespace qm::ui
