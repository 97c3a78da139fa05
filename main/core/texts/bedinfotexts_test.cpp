/*
 * Checks the bed list's plan without any window: a small language file is built from text, planned
 * at one reference width, and the plan is searched for the expected operations.
 */
#include "core/texts/bedinfotexts.h"

#include <gtest/gtest.h>

using namespace tl::core;

TEST(BtInfoTexts, BorrowedButtonsLabelsFromGridTitlesAndScaledWidths)
{
    // SBtn_refresh stands in two sections with different values, so the expected caption Refresh
    // proves that Form_BtInfo is the one read.
    const LanguageFile file = LanguageFile::fromText(
        QStringLiteral("[Form_BtInfo]\nTitle=Beds\nDBGrid_BT0=Bed\nDBGrid_BT9=Case ID\nDBGrid_BT10=Name\n"
                       "btnSave=Save\nSBtn_User=Choose\nSBtn_refresh=Refresh\n[Form_Review]\nSBtn_refresh=Recount\n["
                       "Form_Bat]\nSBtn_quit=Exit\n"));
    const TextPlan plan = btInfoTextPlan(file, 60);
    // Compares whole operations and ignores their position, so the order of the plan is not tested
    // here.
    const auto has = [&](const TextOp &op) { return std::find(plan.begin(), plan.end(), op) != plan.end(); };
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("Form_BtInfo"), QStringLiteral("Beds"))));
    EXPECT_TRUE(has(TextOp::columnTitle(QStringLiteral("DBGrid_BT"), 9, QStringLiteral("Case ID"))));
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("lblBed"), QStringLiteral("Bed"))));
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("lblName"), QStringLiteral("Name"))));
    EXPECT_TRUE(has(TextOp::hint(QStringLiteral("SBtnSave"), QStringLiteral("Save"))));
    EXPECT_TRUE(has(TextOp::hint(QStringLiteral("SBtn_User"), QStringLiteral("Choose"))));
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("SBtn_refresh"), QStringLiteral("Refresh"))));
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("SBtn_exit"), QStringLiteral("Exit"))));
    // A key the file lacks empties its target.
    EXPECT_TRUE(has(TextOp::caption(QStringLiteral("SBtnDel"), QString())));
    // Widths 50, 90, 105, 105, 110, 50, 80, 60, 80, 110, 130 at a width of 40, rounded.
    const int expected[11] = {75, 135, 158, 158, 165, 75, 120, 90, 120, 165, 195};
    // The factor is 60 / 40 = 1.5; 105 becomes 157.5 and must round up to 158, which truncation
    // would miss.
    for (int col = 0; col < 11; ++col)
        EXPECT_TRUE(has(TextOp::columnWidth(QStringLiteral("DBGrid_BT"), col, expected[col]))) << col;
}
