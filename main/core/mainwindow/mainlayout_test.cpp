#include "core/mainwindow/mainlayout.h"

#include <gtest/gtest.h>

using namespace tl::core;

TEST(MainLayout, DesignSizeGivesThePositionsOfTheDesign)
{
    const auto l = layoutMainButtons(kMainDesignSize, kMainButtonSize, kMainLabelHeight);
    EXPECT_EQ(l.gapX, 7);
    EXPECT_EQ(l.gapY, 95);
    const int lefts[5] = {7, 214, 421, 628, 835};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(l.buttons[size_t(i)].left(), lefts[i % 5]) << i;
        EXPECT_EQ(l.buttons[size_t(i)].top(), i < 5 ? 95 : 350) << i;
        EXPECT_EQ(l.buttons[size_t(i)].size(), kMainButtonSize);
        // The label covers the lower part of its button.
        EXPECT_EQ(l.labels[size_t(i)].left(), l.buttons[size_t(i)].left());
        EXPECT_EQ(l.labels[size_t(i)].top(), l.buttons[size_t(i)].top() + 160 - 43);
        EXPECT_EQ(l.labels[size_t(i)].height(), 43);
    }
}

TEST(MainLayout, NarrowAndLowPanels)
{
    // Narrower than five buttons: a negative gap, the buttons overlap.
    const auto narrow = layoutMainButtons(QSize(940, 606), kMainButtonSize, kMainLabelHeight);
    EXPECT_EQ(narrow.gapX, -10);
    EXPECT_EQ(narrow.buttons[0].left(), -10);
    EXPECT_EQ(narrow.buttons[1].left(), 180);
    // Truncation towards zero, as the integer division of the design does.
    EXPECT_EQ(layoutMainButtons(QSize(995, 606), kMainButtonSize, kMainLabelHeight).gapX, 0);
    // Lower than two buttons: no vertical gap, the rows touch.
    const auto low = layoutMainButtons(QSize(1045, 300), kMainButtonSize, kMainLabelHeight);
    EXPECT_EQ(low.gapY, 0);
    EXPECT_EQ(low.buttons[0].top(), 0);
    EXPECT_EQ(low.buttons[5].top(), 160);
    EXPECT_EQ(layoutMainButtons(QSize(1045, 322), kMainButtonSize, kMainLabelHeight).gapY, 0);
    EXPECT_EQ(layoutMainButtons(QSize(1045, 323), kMainButtonSize, kMainLabelHeight).gapY, 1);
}
