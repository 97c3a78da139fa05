/*
 * Checks the words, geometry and drawn result of the two landscape reports, using the English
 * language file. The tests build a definition with a plain coloured chart, lay it out and compare
 * placed rectangles in page millimetres, measured from the corner of the sheet and so including
 * the margins. One test also renders the page to confirm that the chart is really drawn.
 */
#include "core/settings/globals.h"
#include "review/report/forms/formtest_util.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/spotreports.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

using namespace tl::report;
using namespace tl::report::testing;

namespace {

// A file that cannot be opened gives a LanguageFile with no entries instead of an error; the tests
// then fail on the first word they expect, such as "Maximum".
tl::core::LanguageFile english()
{
    QFile f(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"));
    return tl::core::LanguageFile::fromText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
}

// One flat colour, so any sampled point inside the drawn chart must give exactly this green.
QImage chart()
{
    QImage image(SpotChartPixels, QImage::Format_RGB32);
    image.fill(QColor(0, 160, 0));
    return image;
}

} // namespace

// Both reports read the same section, so the two titles must also differ from each other;
// otherwise a mixed-up key would pass unseen.
TEST(SpotReports, TextsShareTheWordsAndTakeTheirOwnTitles)
{
    const auto file = english();
    const SpotReportTexts spot = LoadSpotReportTexts(&file);
    const SpotReportTexts temp = LoadTempReportTexts(&file);
    EXPECT_EQ(spot.header.Title, file.text("Form_PrtTemp", "TitleSpo2"));
    EXPECT_EQ(temp.header.Title, file.text("Form_PrtTemp", "Title"));
    EXPECT_NE(spot.header.Title, temp.header.Title);
    EXPECT_EQ(spot.lblMax, "Maximum");
    EXPECT_TRUE(spot.header.Analyzed.isEmpty());
}

// Only a few labels are filled. The maxima 99 and 120 differ, so each one identifies its own
// statistics row.
TEST(SpotReports, LandscapePageWithChartAndBothStatisticsRows)
{
    const auto file = english();
    const SpotReportTexts t = LoadSpotReportTexts(&file);
    LabelValues v;
    v["qrlbl_Title1"] = "SpO2";
    v["qrlbl_SpMaxVal"] = "99";
    v["qrlbl_PrMaxVal"] = "120";
    v["QRLab_SysBegin"] = "2024-03-07 08:00:00";
    v["QRLab_TName"] = "Anna Muster";
    const ReportDefinition def = buildSpotReport(t, {"City Hospital", "", "", ""}, v, chart());
    EXPECT_EQ(def.page.pageSizeMm(), QSizeF(297, 210));
    EXPECT_EQ(def.page.printableMm(), QRectF(10, 5, 277, 195));
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 1);
    const ReportPage &page = pages[0];

    const PlacedItem *title = findText(page, t.header.Title);
    const PlacedItem *begin = findText(page, "2024-03-07 08:00:00");
    const PlacedItem *picture = findPicture(page);
    const PlacedItem *spo2 = findText(page, "SpO2");
    const PlacedItem *pr = findText(page, "PR");
    const PlacedItem *spMax = findText(page, "99");
    const PlacedItem *prMax = findText(page, "120");
    const PlacedItem *comment = findText(page, t.header.comment);
    ASSERT_TRUE(title && begin && picture && spo2 && pr && spMax && prMax && comment);
    // Below the empty page header of 10 pixels, the title band, then the
    // record row, the chart, the SpO2 row above the PR row, the closing block.
    EXPECT_GT(page.items.first().rectMm.top(), 5 + 10 * 25.4 / 96 - 0.01);
    EXPECT_NEAR(title->rectMm.width(), 277, 0.01);
    EXPECT_LT(title->rectMm.bottom(), begin->rectMm.top());
    EXPECT_LT(begin->rectMm.bottom(), picture->rectMm.top());
    EXPECT_NEAR(picture->rectMm.width(), 1046 * 25.4 / 96, 0.01);
    EXPECT_NEAR(picture->rectMm.height(), 177 * 25.4 / 96, 0.01);
    EXPECT_LT(picture->rectMm.bottom(), spo2->rectMm.top());
    EXPECT_LT(spo2->rectMm.top(), pr->rectMm.top());
    // Equal left edges show that the figures of both rows stand in one column.
    EXPECT_NEAR(spMax->rectMm.left(), prMax->rectMm.left(), 0.01);
    EXPECT_LT(pr->rectMm.bottom(), comment->rectMm.top());
    // 200 mm is the sheet height of 210 less the bottom margin of 10.
    EXPECT_LT(comment->rectMm.bottom(), 200);
    // The printable width runs from 10 to 287 mm; the 0.01 allows for rounding.
    for (const PlacedItem &p : page.items) {
        EXPECT_GE(p.rectMm.left(), 10 - 0.01) << p.item.text.toStdString();
        EXPECT_LE(p.rectMm.right(), 287 + 0.01) << p.item.text.toStdString();
    }

    // Four pixels per millimetre in both directions, so the image has the shape of the sheet and a
    // position in millimetres times 4 is its pixel.
    QImage image(297 * 4, 210 * 4, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        renderPage(painter, page, QRectF(image.rect()));
    }
    const QPointF c = picture->rectMm.center() * 4;
    EXPECT_EQ(image.pixelColor(c.toPoint()), QColor(0, 160, 0));
    // The picture is written for viewing only when this environment variable names a directory.
    const QByteArray dir = qgetenv("REPORT_PAGES_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/spotreport.png"));
}

TEST(SpotReports, TemperatureHasOneRow)
{
    const auto file = english();
    const SpotReportTexts t = LoadTempReportTexts(&file);
    LabelValues v;
    v["qrlbl_Title1"] = "Temp";
    v["qrlbl_MaxVal"] = "37.8";
    const ReportPages pages = layoutReport(buildTempReport(t, {}, v, chart()));
    ASSERT_EQ(pages.size(), 1);
    // The row's head in the user's language, not the label's built-in word.
    EXPECT_EQ(t.rowTemp, "Temp.");
    const PlacedItem *temp = findText(pages[0], t.rowTemp);
    const PlacedItem *max = findText(pages[0], "37.8");
    ASSERT_TRUE(temp && max);
    EXPECT_NEAR(temp->rectMm.top(), max->rectMm.top(), 0.01);
    // The pulse row belongs to the spot-check report alone.
    EXPECT_FALSE(findText(pages[0], "PR"));
    // Each statistics row prints the word for maximum once, so counting it counts the rows.
    int maxWords = 0;
    for (const PlacedItem &p : pages[0].items)
        maxWords += p.item.text == t.lblMax;
    EXPECT_EQ(maxWords, 1);
}
