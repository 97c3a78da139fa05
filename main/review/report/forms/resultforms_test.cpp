/*
 * Tests the brief analysis and the time shares from language texts to finished pages. The layout
 * tests fill a few labels with recognisable values, build the definition, lay it out and look the
 * texts up again on the page, comparing rectangles to prove that a value stands beside its
 * caption. The pages are also rendered to pictures, and two tests count the pages of a PDF. A
 * parameterised test then repeats the caption checks for seven languages, because those captions
 * are pieced together from several language keys.
 */
#include "review/report/forms/formtest_util.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/resultforms.h"

#include <gtest/gtest.h>

#include <map>

#include <QTemporaryDir>

using namespace tl::report;
using namespace tl::report::testing;

namespace {

// A picture of a single colour lets a test tell from one pixel which chart was drawn where.
QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// The loaders turn a section's labelN keys into the forms' names: label1 becomes QRLabel[0], and
// label31 becomes the word stored under "QRLabel31".
TEST(ReportTexts, ListChartAndTimeListWordsFromTheirSections)
{
    auto file = tl::core::LanguageFile::fromText("[Var_def]\nODIdesc=ODI\n[Form_ListChart]\nTitle=Brief\nlabel1=Event\n"
                                                 "label8=Total\n[Form_timeList]\nTitle=Shares\nlabel31=Sum\n"
                                                 "label103=Time\n");
    const ListChartTexts lc = LoadListChartTexts(&file);
    EXPECT_EQ(lc.header.Title, "Brief");
    EXPECT_EQ(lc.QRLabel[0], "Event");
    EXPECT_EQ(lc.QRLabel[7], "Total");
    // label2 is not in the text above, so its word must be empty and must not shift the others.
    EXPECT_TRUE(lc.QRLabel[1].isEmpty());
    EXPECT_EQ(lc.odi, "ODI"); // no ODIdesc2: no " = "
    const TimeListTexts tl = LoadTimeListTexts(&file);
    EXPECT_EQ(tl.header.Title, "Shares");
    EXPECT_EQ(tl.words.value("QRLabel31"), "Sum");
    EXPECT_EQ(tl.words.value("QRLabel103"), "Time");
    // Six blocks with two heads and a sum word each make 18 labels, and the two halves of the
    // pulse-rate table add two heads each, giving 22.
    EXPECT_EQ(timeListWordLabels().size(), 22u);
}

// Checks the arrangement by comparing rectangles, not by fixed coordinates, so rows may move as
// long as their order and alignment hold.
TEST(ListChartReport, OnePageWithBothTablesSentencesAndTwoChartsSideBySide)
{
    const auto file = shippedLanguage(2); // English
    const ListChartTexts t = LoadListChartTexts(&file);
    LabelValues v;
    v["QRLab_TName"] = "Anna Muster";
    v["QRLab_tsc"] = "12";
    v["QRLab_tpc"] = "7";
    // Index 2 is the third level row, so this count and the share below must both land beside "89
    // -- 85".
    v["QRLab_sc2"] = "5";
    v["QRLab_time2"] = "12.3";
    v["QRLab_sc8"] = "1";
    v["QRLabel28"] = "Events below 88 %";
    v["QRLabel30"] = "Desaturation: drop of 4 % for 10 s";
    v["QRLab_ODIVal"] = "ODI = 12 / 7.50000 = 1.60";
    const ReportDefinition def = buildListChartReport(t, {"City Hospital", "Main street 1", "555-1", "555-2"}, v,
                                                      solid(ListChartPicturePixels, QColor(255, 0, 0)),
                                                      solid(ListChartPicturePixels, QColor(0, 0, 255)));
    EXPECT_EQ(def.page.marginsMm, QMarginsF(7, 5, 7, 10)); // the side margins of the other forms
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 1);
    const ReportPage &page = pages[0];
    EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));

    const PlacedItem *range = findText(page, "89 -- 85");
    const PlacedItem *count = findText(page, "5");
    const PlacedItem *share = findText(page, "12.3");
    const PlacedItem *below = findText(page, "< 60");
    const PlacedItem *total = findText(page, "12");
    const PlacedItem *odi = findText(page, "ODI = 12 / 7.50000 = 1.60");
    const PlacedItem *comment = findText(page, t.header.comment);
    // Stops the test here if a text was not found, since the checks below dereference these
    // pointers.
    ASSERT_TRUE(range && count && share && below && total && odi && comment);
    EXPECT_TRUE(findText(page, t.QRLabel[3]) && findText(page, t.QRLabel[7]) && findText(page, "Events below 88 %"));
    // The level row reads across: range, count, below value, time share.
    EXPECT_NEAR(range->rectMm.top(), count->rectMm.top(), 0.01);
    EXPECT_NEAR(range->rectMm.top(), share->rectMm.top(), 0.01);
    // The two columns touch at 124 mm, where one ends and the next begins, so the tolerance only
    // absorbs rounding.
    EXPECT_LT(range->rectMm.right(), count->rectMm.left() + 0.01);
    EXPECT_LT(total->rectMm.right(), range->rectMm.left()); // the event table is on the left

    const auto pics = pictures(page);
    ASSERT_EQ(pics.size(), 2);
    for (const PlacedItem *p : pics) {
        // Pixels become millimetres at 96 dpi: 345 pixels are 91.28 mm and 257 pixels are 68.00
        // mm.
        EXPECT_NEAR(p->rectMm.width(), 345 * 25.4 / 96, 0.01);
        EXPECT_NEAR(p->rectMm.height(), 257 * 25.4 / 96, 0.01);
        EXPECT_GT(p->rectMm.top(), odi->rectMm.bottom());
        EXPECT_LT(p->rectMm.bottom(), comment->rectMm.top());
    }
    EXPECT_NEAR(pics[0]->rectMm.top(), pics[1]->rectMm.top(), 0.01);
    // The middle of the pair must be the middle of an A4 page, 210 / 2 = 105 mm: the 7 mm margin
    // plus half of the 196 mm design width.
    EXPECT_NEAR((pics[0]->rectMm.left() + pics[1]->rectMm.right()) / 2, 105, 0.01);

    const QImage image = rendered(page);
    keep(image, "listchart.png");
    // The event chart on the left, the time chart on the right.
    EXPECT_EQ(image.pixelColor(pixelAt(pics[0]->rectMm.center())), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(pixelAt(pics[1]->rectMm.center())), QColor(0, 0, 255));

    QTemporaryDir dir;
    // Counts the pages in the written file as well, so that the PDF is held to one page like the
    // layout. The temporary directory removes it when the test ends.
    EXPECT_EQ(pdfPageCount(pdfOf(pages, dir.filePath("listchart.pdf"))), 1);
}

// Uses long words and an empty hospital header, and fills only five labels; the captions and the
// grid must be there even where no value is given.
TEST(TimeListReport, SixValueBlocksWithSumsAndThePulseRateTable)
{
    const auto file = shippedLanguage(7); // French: the longest words
    const TimeListTexts t = LoadTimeListTexts(&file);
    LabelValues v;
    v["time95"] = "48.5";
    v["time90s"] = "75.5";
    v["less40"] = "0.1";
    v["time100p"] = "3.5";
    v["less50"] = "0.2";
    const ReportDefinition def = buildTimeListReport(t, {}, v);
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 1);
    const ReportPage &page = pages[0];
    EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));
    // Covers all 61 value captions, so a gap between two neighbouring blocks, such as a missing
    // 89, would show.
    for (int value = 100; value >= 40; --value)
        EXPECT_TRUE(findText(page, QString::number(value))) << value;
    for (const char *caption : {"< 40", "> 199", "180 -- 199", "100 -- 119", "90 -- 99", "< 50"})
        EXPECT_TRUE(findText(page, caption)) << caption;

    // An ASSERT inside the lambda leaves only the lambda, so a missing caption is reported and the
    // remaining rows are still checked.
    const auto sameRow = [&](const char *caption, const char *value) {
        const PlacedItem *c = findText(page, caption);
        const PlacedItem *val = findText(page, value);
        ASSERT_TRUE(c && val) << caption;
        EXPECT_NEAR(c->rectMm.top(), val->rectMm.top(), 0.01) << caption;
        EXPECT_LT(c->rectMm.left(), val->rectMm.left()) << caption;
    };
    sameRow("95", "48.5");
    sameRow("< 40", "0.1");
    // Shows that the pulse-rate row takes its value from time100p and not from the SpO2 label
    // time100.
    sameRow("100 -- 119", "3.5");
    sameRow("< 50", "0.2");
    // The first block's sum closes it, under its eleven values.
    const PlacedItem *sum = findText(page, "75.5");
    ASSERT_TRUE(sum);
    // 90 is the last of the first block's values. The sum row may start exactly where that row
    // ends, hence the small allowance.
    EXPECT_GT(sum->rectMm.top(), findText(page, "90")->rectMm.bottom() - 0.01);
    EXPECT_TRUE(findText(page, t.words.value("QRLabel5")));
    EXPECT_TRUE(findText(page, t.words.value("QRLabel54")));
    const PlacedItem *comment = findText(page, t.header.comment);
    ASSERT_TRUE(comment);
    // The closing block has to start below the last pulse-rate row, which proves that its top was
    // moved past both tables.
    EXPECT_GT(comment->rectMm.top(), findText(page, "< 50")->rectMm.bottom());

    keep(rendered(page), "timelist.png");
    QTemporaryDir dir;
    EXPECT_EQ(pdfPageCount(pdfOf(pages, dir.filePath("timelist.pdf"))), 1);
}

// The captions about the event level read in every shipped language as the
// choosers build them: the summary's word of the time row ("... <= 88%"), the
// brief analysis' event-count row and time-share row, each with the level
// once and one per-cent sign. Both pages are kept to be looked at.
class LevelCaptions : public ::testing::TestWithParam<int>
{
};

// Builds the captions from [Var_def] fragments, checks their wording, and then prints both forms
// with them. Fragments and level are joined without any correction, so spaces and per-cent signs
// must already be right in each language's texts.
TEST_P(LevelCaptions, ReadWithTheLevelWhereTheFormsPrintThem)
{
    const auto file = shippedLanguage(GetParam());
    // The part before the first dot names the language. It serves as the key into belowWord and
    // keeps the stored pictures of the languages apart.
    const QString lang = tl::core::LanguageFiles[size_t(GetParam())].section('.', 0, 0);
    const auto var = [&](const char *key) { return file.text(QStringLiteral("Var_def"), QLatin1String(key)); };
    const QString level = QStringLiteral("88");
    LabelValues v;
    v["QRLab_TName"] = "Anna Muster";
    v["QRLab_TBir"] = "1960-02-29";
    v["QRLab_TSex"] = "F";
    v["QRLab88"] = "0 02:00:00";
    v["QRLab88per"] = "12.5%";
    v["QRLab_event"] = "7";
    v["QRLab_sj"] = "12.5";
    // Nothing is added around the level here, so the first fragment has to end with a space and
    // the second has to bring the per-cent sign, as in "< 88%".
    v["QRLab_88"] = var("spo2_880") + level + var("spo2_881");
    // Here the space and " %" are added in code, so a fragment with its own sign next to the level
    // would give "% %", which is rejected below.
    v["QRLabel28"] = var("spo2_8e0") + QLatin1Char(' ') + level + QStringLiteral(" %");
    v["QRLabel34"] = var("spo2_8e1");
    v["QRLabel32"] = var("spo2_8t0") + QLatin1Char(' ') + level + QStringLiteral(" %");
    v["QRLabel31"] = var("spo2_8t1");
    EXPECT_TRUE(v["QRLab_88"].contains(QStringLiteral(" 88%"))) << v["QRLab_88"].toStdString();
    for (const char *key : {"QRLab_88", "QRLabel28", "QRLabel34", "QRLabel32", "QRLabel31"}) {
        const QString text = v.value(QLatin1String(key));
        // QRLabel34 and QRLabel31 are the second halves of joined captions. The level belongs to
        // the first half, so they must not repeat it.
        EXPECT_EQ(text.count(level),
                  QLatin1String(key) == QLatin1String("QRLabel34") || QLatin1String(key) == QLatin1String("QRLabel31")
                      ? 0
                      : 1)
            << key;
        EXPECT_FALSE(text.contains(QStringLiteral("% %")) || text.contains(QStringLiteral("%%"))) << key;
        EXPECT_FALSE(text.contains(QStringLiteral("hh:mm"))) << key; // the rows show a count and a share
    }
    // Neither row speaks of the same thing as the other.
    EXPECT_NE(v["QRLabel28"] + v["QRLabel34"], v["QRLabel32"] + v["QRLabel31"]);
    // The analysis counts SpO2 strictly below the level: every caption says
    // so, in the language's own word, and none claims "or equal".
    const std::map<QString, QString> belowWord{{"English", "below"},
                                               {"German", "unter"},
                                               {"French", "inférieure à"},
                                               {"Italiano", "inferiore a"},
                                               {"Portuguese", "inferior a"},
                                               {"Chinese", "低于"},
                                               {"Tw", "低於"}};
    EXPECT_TRUE(v["QRLab_88"].contains(QStringLiteral("< 88"))) << v["QRLab_88"].toStdString();
    // at() throws for a language without an entry, so a new language cannot pass unnoticed; it
    // needs its own word in the map.
    for (const char *key : {"QRLabel28", "QRLabel32"})
        EXPECT_TRUE(v[key].contains(belowWord.at(lang))) << key << ' ' << v[key].toStdString();
    // Every phrase is tried on every language, not just its own. The space after "bis" keeps it
    // from matching a longer word that merely begins with those letters.
    for (const QString &equal :
         {QStringLiteral("≤"), QStringLiteral("or below"), QStringLiteral("bis "), QStringLiteral("ou égale"),
          QStringLiteral("até"), QStringLiteral("fino a"), QStringLiteral("或等"), QStringLiteral("pari o")})
        for (const char *key : {"QRLab_88", "QRLabel28", "QRLabel32"})
            EXPECT_FALSE(v[key].contains(equal)) << key << ' ' << v[key].toStdString();
    // The label in the event settings must use the same word, so that the level is described there
    // as it is on the forms.
    const QString eventSetting = file.text(QStringLiteral("Form_Eventset"), QStringLiteral("Label9"));
    EXPECT_TRUE(eventSetting.contains(belowWord.at(lang))) << eventSetting.toStdString();

    const HospitalHeader hospital{"City Hospital", "Main street 1", "555-1", "555-2"};
    const ReportPages com = layoutReport(
        buildComReport(LoadComReportTexts(&file), hospital, v, solid(ComReportTrendPixels, QColor(0, 0, 255))));
    ASSERT_EQ(com.size(), 1);
    // The summary must carry the caption as one text, exactly as it was put together above.
    EXPECT_TRUE(findText(com[0], v["QRLab_88"]));
    keep(rendered(com[0]), QStringLiteral("comreport_%1.png").arg(lang));
    const ReportPages list = layoutReport(buildListChartReport(LoadListChartTexts(&file), hospital, v,
                                                               solid(ListChartPicturePixels, QColor(255, 0, 0)),
                                                               solid(ListChartPicturePixels, QColor(0, 0, 255))));
    ASSERT_EQ(list.size(), 1);
    keep(rendered(list[0]), QStringLiteral("listchart_%1.png").arg(lang));
}

// Range leaves out its upper end, so the parameters are 1 to 7 and entry 0 of LanguageFiles is not
// tested. The generator names each case after its language; GoogleTest needs these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllSeven, LevelCaptions, ::testing::Range(1, 8), [](const auto &testInfo) {
    return tl::core::LanguageFiles[size_t(testInfo.param)].section('.', 0, 0).toStdString();
});
