/*
 * Checks the plans of the download and selection windows without any window: a small language file
 * is parsed from a string, a plan is built from it, and the planned operations are searched for
 * the expected texts and widths. The loaders and the sink are not exercised.
 */
#include "core/texts/devicetexts.h"

#include <gtest/gtest.h>

using namespace tl::core;

namespace {

// Holds just the keys whose texts the tests compare. The [Form_Select] part feeds the selection
// window's hints.
const LanguageFile kFile = LanguageFile::fromText(
    QStringLiteral("[Form_Download]\nlistview_4=Interval\nlistview_5=Data\nlistviewSn_4=Snore\nlistviewId_1=Device ID\n"
                   "listviewId_2=Continuous\nlistviewId_3=Spot\nlistviewId_4=Temperature\nBitBtn_file=Open\n"
                   "[Form_Select]\nbtnTest=Test ports\nButton1=Start\n"));

QString caption(const TextPlan &plan, const QString &object, TextOp::Kind kind = TextOp::Kind::Caption)
{
    QString text = QStringLiteral("<none>");
    for (const TextOp &op : plan)
        if (op.kind == kind && op.object == object)
            text = op.text;
    return text;
}

// Gives -1 when no width is planned for the column, which the patient grid test relies on for
// column 2.
int width(const TextPlan &plan, const QString &grid, int column)
{
    int w = -1;
    for (const TextOp &op : plan)
        if (op.kind == TextOp::Kind::ColumnWidth && op.object == grid && op.column == column)
            w = op.value;
    return w;
}

} // namespace

TEST(DeviceTexts, SleepScreenerColumnsOnlyForItsFile)
{
    const QString list = QStringLiteral("ListView1");
    // The empty name stands for no data file being read; it must behave like the files of the
    // other devices.
    for (const char *name : {"OXIMETER.DAT", "RM-44.DAT", "", "KV-71.DAT"}) {
        SCOPED_TRACE(name);
        DownloadTextContext c;
        c.datName = QLatin1String(name);
        c.secondsWord = QStringLiteral("s");
        const TextPlan plan = downloadTextPlan(kFile, c);
        const bool kv71 = c.datName == QStringLiteral("KV-71.DAT");
        EXPECT_EQ(plannedColumnTitle(plan, list, 4), kv71 ? QStringLiteral("s") : QStringLiteral("Interval"));
        EXPECT_EQ(plannedColumnTitle(plan, list, 5), kv71 ? QStringLiteral("Snore?") : QStringLiteral("Data"));
        // The device column and the type tabs repeat the device list's titles.
        EXPECT_EQ(plannedColumnTitle(plan, list, 6), QStringLiteral("Device ID"));
        EXPECT_EQ(caption(plan, QStringLiteral("tabSpo2Cont")), QStringLiteral("Continuous"));
        EXPECT_EQ(caption(plan, QStringLiteral("tabSpo2")), QStringLiteral("Spot"));
        EXPECT_EQ(caption(plan, QStringLiteral("tabTemp")), QStringLiteral("Temperature"));
    }
    // Without listviewSn_4 the column reads "?" alone.
    DownloadTextContext c;
    c.datName = QStringLiteral("KV-71.DAT");
    const TextPlan bare = downloadTextPlan(LanguageFile::fromText(QStringLiteral("[Form_Download]\n")), c);
    EXPECT_EQ(plannedColumnTitle(bare, QStringLiteral("ListView1"), 5), QStringLiteral("?"));
}

TEST(DeviceTexts, PatientGridWidthsAndSelectionHint)
{
    const QString grid = QStringLiteral("DBGrid_Pati");
    // An empty context means the default button width of 110, so the design widths must come out
    // unscaled.
    const TextPlan design = downloadTextPlan(kFile, {});
    const int want[9] = {120, 150, -1, 60, 75, 57, 57, 57, 57};
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(width(design, grid, col), want[col]) << col;
    DownloadTextContext wide;
    // 165 is one and a half times 110, which turns 57 into 85.5 and so shows which way the
    // rounding goes.
    wide.referenceWidth = 165;
    EXPECT_EQ(width(downloadTextPlan(kFile, wide), grid, 0), 180);
    EXPECT_EQ(width(downloadTextPlan(kFile, wide), grid, 5), 85); // 85.5 truncated
    // The file has one entry for this button, yet a hint is expected, because its binding sets
    // both caption and hint.
    EXPECT_EQ(caption(design, QStringLiteral("BitBtn_file"), TextOp::Kind::Hint), QStringLiteral("Open"));

    const TextPlan select = selectTextPlan(kFile);
    EXPECT_EQ(caption(select, QStringLiteral("Image1"), TextOp::Kind::Hint), QStringLiteral("TZ-87E Test ports"));
    EXPECT_EQ(caption(select, QStringLiteral("SBtnOk"), TextOp::Kind::Hint), QStringLiteral("Start"));
}
