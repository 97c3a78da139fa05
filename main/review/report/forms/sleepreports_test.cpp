/*
 * Exercises the sleep report and the event list from word loading through to PNG and PDF output.
 * Most tests take the same path: a language file gives the texts, a LabelValues map gives the
 * results, the builder returns a ReportDefinition, and layoutReport turns it into placed items
 * whose text and millimetre rectangles are compared. The event list also needs a RowSource, which
 * is either an in-memory stub or a query on a temporary SQLite table. The pointers that findText
 * returns point into the laid-out pages, so each test that keeps them holds the pages in a local
 * variable until its end.
 */
#include "review/report/forms/formtest_util.h"
#include "review/report/forms/sleepreports.h"
#include "review/report/forms/sqlrowsource.h"
#include "tl/datetime.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tl::report;
using namespace tl::report::testing;

namespace {

// Indexed by body state: 1 restful, 2 restless, 3 awake, with no word for 0. The counts passed
// beside it have no such empty slot, so restful is names[1] but counts[0].
const std::array<QString, 4> BodyNames{"", "Restful", "Restless", "Awake"};

// Rows of an event list held in memory.
class ListRows : public RowSource
{
public:
    // The count alone decides how many detail rows the layout asks for, so a test can fill a page
    // exactly without a database.
    explicit ListRows(int count) : m_count(count) { }
    int rowCount() const override { return m_count; }
    // ItemNo counts from 1, so row 0 gives 1. The other columns answer with a short text, so no
    // field of a row is empty, and the masked columns StartTi and Duration receive plain text here
    // instead of day numbers.
    QVariant value(int row, const QString &field) const override
    {
        return field == QLatin1String("ItemNo") ? QVariant(row + 1) : QVariant(QStringLiteral("x"));
    }

private:
    int m_count;
};

} // namespace

// The body-state names come from the array and not from the language text, which has no entries
// for them. Shares are count / total with two decimals, padded to six characters: 1 of 8 gives
// "12.50%", while 5 of 100 gives " 5.00%" with a leading blank. A total of zero has no share to
// compute and gives "--" for all three states.
TEST(ReportTexts, SleepReportBodyStateSharesAndWords)
{
    auto file = tl::core::LanguageFile::fromText("[Form_Report]\nTitle=Sleep\nRcdTime=Start\nlblStartAt=At\n");
    const struct {
        std::array<int, 3> counts; // restful, restless, awake
        int total;
        const char *restful, *restless, *awake;
    } cases[] = {{{30, 50, 20}, 100, "30.00%", "50.00%", "20.00%"},
                 {{5, 0, 95}, 100, " 5.00%", " 0.00%", "95.00%"},
                 {{1, 1, 6}, 8, "12.50%", "12.50%", "75.00%"},
                 {{0, 0, 0}, 0, "--", "--", "--"}};
    for (const auto &c : cases) {
        const SleepReportTexts t = LoadSleepReportTexts(&file, BodyNames, c.counts, c.total);
        EXPECT_EQ(t.lblRestfulV, c.restful);
        EXPECT_EQ(t.lblRestlessV, c.restless);
        EXPECT_EQ(t.lblAwakeV, c.awake);
        EXPECT_EQ(t.lblAwake, "Awake");
        EXPECT_EQ(t.lblRestful, "Restful");
        EXPECT_EQ(t.lblStartAt, "At");
        EXPECT_EQ(t.header.RcdTime, "Start");
    }
}

// The event list borrows its words from three sections: the patient header words from
// Form_desReport, the title from Form_snuPrint and the column heads from Form_snuEvent.
// Form_desReport has a Title of its own here, so the test shows that the one from rdoApnReport
// wins. A head whose key is absent, such as maxDur, stays empty and does not borrow another word.
TEST(ReportTexts, ApnReportTakesTitleAndColumnHeadsFromOtherSections)
{
    auto file = tl::core::LanguageFile::fromText("[Form_desReport]\nTitle=Desaturations\nName=Name\n[Form_snuPrint]\n"
                                                 "rdoApnReport=Hypopnea/apnea report\n[Form_snuEvent]\n"
                                                 "DBGrid_snuEvent0=No.\nDBGrid_snuEvent10=Body\n");
    const ApnReportTexts t = LoadApnReportTexts(&file);
    EXPECT_EQ(t.header.Title, "Hypopnea/apnea report");
    EXPECT_EQ(t.header.Name, "Name");
    EXPECT_EQ(t.no, "No.");
    EXPECT_EQ(t.body, "Body");
    EXPECT_TRUE(t.maxDur.isEmpty());
}

// Each value looked up here is unique on the page, so finding its text also identifies its row.
// The share 20.00% belongs to awake because the counts run restful, restless, awake, although the
// legend prints awake first.
TEST(SleepReport, OnePageWithResultRowsTrendPictureAndBodyStateLegend)
{
    const auto file = shippedLanguage(6); // German
    const SleepReportTexts t = LoadSleepReportTexts(&file, BodyNames, {30, 50, 20}, 100);
    LabelValues v;
    v["QRLab_TName"] = "Anna Muster";
    v["lblStartRespV"] = "2024-03-07 22:05:09";
    v["lblAnalyzedSpV"] = "07:12:00";
    v["lblLongestApnV"] = "00:00:42";
    v["lblStEnd_body"] = "22:05:09 - 06:01:10";
    // The picture has exactly the pixel size the builder reserves room for, and its single blue
    // colour can be told from the red, yellow and green of the legend bars when a pixel is
    // sampled.
    QImage trend(SleepTrendPixels, QImage::Format_RGB32);
    trend.fill(QColor(0, 0, 255));
    const ReportDefinition def = buildSleepReport(t, {"City Hospital", "", "", ""}, v, trend);
    EXPECT_EQ(def.page.marginsMm, QMarginsF(7, 5, 7, 5));
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 1);
    const ReportPage &page = pages[0];
    EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));

    // The row captions in German, as the language file has them.
    const PlacedItem *resp = findText(page, "Atmung:");
    const PlacedItem *start = findText(page, "2024-03-07 22:05:09");
    const PlacedItem *spo2 = findText(page, "SpO2 / PF:");
    const PlacedItem *analysedSp = findText(page, "07:12:00");
    const PlacedItem *apn = findText(page, "00:00:42");
    const PlacedItem *body = findText(page, "Körperlage:");
    const PlacedItem *awake = findText(page, "20.00%");
    const PlacedItem *comment = findText(page, t.header.comment);
    ASSERT_TRUE(resp && start && spo2 && analysedSp && apn && body && awake && comment);
    EXPECT_TRUE(findText(page, "Schnarchen:") && findText(page, "Atemfreq.:") && findText(page, "22:05:09 - 06:01:10"));
    EXPECT_NEAR(resp->rectMm.top(), start->rectMm.top(), 0.01);
    EXPECT_LT(resp->rectMm.top(), apn->rectMm.top());
    EXPECT_LT(apn->rectMm.top(), spo2->rectMm.top());

    // The trend picture keeps its shape, then the body-state row and the
    // closing block; the legend's bars are red, yellow and green, 20, 10
    // and 4 pixels high.
    const auto pics = pictures(page);
    // One trend picture and three legend bars, in the order the builder adds them: the trend
    // first, then awake, restless and restful. The indexes below rely on that order.
    ASSERT_EQ(pics.size(), 4);
    const PlacedItem *picture = pics[0];
    EXPECT_NEAR(picture->rectMm.width() / picture->rectMm.height(), 738.0 / 610.0, 0.001);
    // 105 mm is the middle of the 210 mm sheet. The 7 mm margins are equal on both sides, so
    // centring in the printable width also centres on the paper.
    EXPECT_NEAR(picture->rectMm.center().x(), 105, 0.01);
    EXPECT_GT(picture->rectMm.top(), analysedSp->rectMm.bottom());
    EXPECT_LT(picture->rectMm.bottom(), body->rectMm.top());
    EXPECT_LT(body->rectMm.bottom(), comment->rectMm.top());
    const QImage image = rendered(page);
    keep(image, "sleepreport.png");
    EXPECT_EQ(image.pixelColor(pixelAt(picture->rectMm.center())), QColor(0, 0, 255));
    const struct {
        QColor colour;
        int px;
    } bars[] = {{QColor(255, 0, 0), 20}, {QColor(255, 255, 0), 10}, {QColor(0, 128, 0), 4}};
    // Bar i is picture i + 1 because the trend takes index 0. At 96 pixels to the inch the heights
    // are 20 * 25.4 / 96 = 5.29 mm, then 2.65 mm and 1.06 mm. The bars differ in height but share
    // one bottom edge, so the first bar's bottom serves as the reference for all three.
    for (int i = 0; i < 3; ++i) {
        const PlacedItem *bar = pics[i + 1];
        EXPECT_NEAR(bar->rectMm.height(), bars[i].px * 25.4 / 96, 0.01);
        EXPECT_NEAR(bar->rectMm.bottom(), pics[1]->rectMm.bottom(), 0.01);
        EXPECT_EQ(image.pixelColor(pixelAt(bar->rectMm.center())), bars[i].colour);
    }
    // The awake bar must end before its own percentage starts; the state's name stands between the
    // two.
    EXPECT_LT(pics[1]->rectMm.right(), awake->rectMm.left());

    QTemporaryDir dir;
    EXPECT_EQ(pdfPageCount(pdfOf(pages, dir.filePath("sleepreport.pdf"))), 1);
}

// The body-state range carries two dates; it must print whole in every
// language, clear of the captions beside and below it.
TEST(SleepReport, BodyStateRangeWithDatesIsNotCutByTheDurationCaption)
{
    // The longest form of the range: two full dates and times with a separator, 41 characters in
    // all. The range in the page test above has times only and would fit a much narrower box.
    const QString range = QStringLiteral("2024/03/07 22:05:09 - 2024/03/08 06:01:10");
    // A measuring device with 10000 dots per metre, which is 10 dots per millimetre. Font metrics
    // taken against it come out in tenths of a millimetre, so dividing by 10 gives a width
    // comparable with the layout's rectangles, whatever the screen resolution.
    QImage tenthMm(1, 1, QImage::Format_RGB32);
    tenthMm.setDotsPerMeterX(10000);
    tenthMm.setDotsPerMeterY(10000);
    for (int language : {1, 2, 6, 7}) {
        SCOPED_TRACE(language);
        const auto file = shippedLanguage(language);
        const SleepReportTexts t = LoadSleepReportTexts(&file, BodyNames, {30, 50, 20}, 100);
        LabelValues v;
        v["lblStEnd_body"] = range;
        v["lblDurationBodyV"] = "07:56:01";
        // The pixels are left unset, since this test reads only positions and text and does not
        // render the page.
        QImage trend(SleepTrendPixels, QImage::Format_RGB32);
        const ReportDefinition def = buildSleepReport(t, {"City Hospital", "", "", ""}, v, trend);
        const ReportPages pages = layoutReport(def);
        ASSERT_EQ(pages.size(), 1);
        const PlacedItem *stEnd = findText(pages[0], range);
        const PlacedItem *duration = findText(pages[0], "07:56:01");
        ASSERT_TRUE(stEnd && duration);
        // The width is measured in the font the item was placed with, so a change of font or size
        // in the builder is taken into account here too.
        const double textMm = QFontMetricsF(stEnd->item.font, &tenthMm).horizontalAdvance(range) / 10.0;
        EXPECT_LE(textMm, stEnd->rectMm.width());
        // Compares the range's box with the box of every other item that carries text. Pictures
        // and empty texts are passed over because they cannot cover a word. The box is shrunk by
        // 0.01 mm on each side so that neighbours that merely share an edge, or differ by
        // rounding, do not count as overlapping.
        for (const PlacedItem &p : pages[0].items)
            if (&p != stEnd && p.item.kind != ItemKind::Image && !p.item.text.isEmpty()) {
                EXPECT_FALSE(p.rectMm.intersects(stEnd->rectMm.adjusted(0.01, 0.01, -0.01, -0.01)))
                    << p.item.text.toStdString();
            }
        EXPECT_GE(duration->rectMm.left(), stEnd->rectMm.right());
    }
}

// With no rows the detail band prints nothing, yet the page header and the summary band must still
// appear, so an empty recording gives a complete single page with its AHI line.
TEST(ApnReport, NoRowsStillPrintsTheHeadAndTheClosingBlock)
{
    const auto file = shippedLanguage(2);
    const ApnReportTexts t = LoadApnReportTexts(&file);
    ListRows none(0);
    LabelValues v;
    v["lblAH"] = "AHI 0";
    const ReportPages pages = layoutReport(buildApnReport(t, {}, v, &none));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(findText(pages[0], t.header.Name));
    EXPECT_TRUE(findText(pages[0], "AHI 0"));
    EXPECT_TRUE(findText(pages[0], t.header.comment));
    EXPECT_EQ(fieldCount(pages[0], "ItemNo"), 0);
}

// Tests the page break on both sides of its limit. The capacity is measured and not written down,
// because it depends on the header and band heights.
TEST(ApnReport, AFullPageThenOneMoreRowRepeatsTheHeadAndEndsWithTheSummary)
{
    const auto file = shippedLanguage(2);
    const ApnReportTexts t = LoadApnReportTexts(&file);
    LabelValues v;
    v["lblAH"] = "AHI 12.5";
    // How many rows one page holds below the page head.
    ListRows many(200);
    // 200 rows are meant to overflow one page, so the ItemNo fields on the first page give its
    // capacity. The lower bound of 10 stops the test early if the header has eaten up the page.
    const int perPage = fieldCount(layoutReport(buildApnReport(t, {}, v, &many))[0], "ItemNo");
    ASSERT_GT(perPage, 10);

    ListRows full(perPage);
    const ReportPages fullPages = layoutReport(buildApnReport(t, {}, v, &full));
    EXPECT_EQ(fieldCount(fullPages[0], "ItemNo"), perPage);
    // The closing block is looked for on the last page, not the first: rows that fill a page may
    // leave no room below them, and the summary then moves to a further page.
    EXPECT_TRUE(findText(fullPages.last(), t.header.comment));

    ListRows oneMore(perPage + 1);
    const ReportDefinition def = buildApnReport(t, {}, v, &oneMore);
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(fieldCount(pages[0], "ItemNo"), perPage);
    EXPECT_EQ(fieldCount(pages[1], "ItemNo"), 1);
    // The title is looked for when the language has one, otherwise the name caption stands in as
    // proof that the header was repeated.
    for (const ReportPage &page : pages) {
        EXPECT_TRUE(findText(page, t.header.Title.isEmpty() ? t.header.Name : t.header.Title));
        EXPECT_TRUE(findText(page, t.start));
        EXPECT_TRUE(findText(page, "AHI 12.5"));
        EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));
    }
    EXPECT_FALSE(findText(pages[0], t.header.comment));
    const PlacedItem *comment = findText(pages[1], t.header.comment);
    ASSERT_TRUE(comment);
    // On the last page the summary follows the rows, so the bottom of each data field must lie
    // above the comment line.
    for (const PlacedItem &p : pages[1].items) {
        if (p.item.kind == ItemKind::DataField) {
            EXPECT_LT(p.rectMm.bottom(), comment->rectMm.top());
        }
    }
}

namespace {

// A SnuEvent_Table of a few events.
class ApnReportData : public ::testing::Test
{
protected:
    // Builds a new database file for each test. A failed ASSERT here is fatal, so the test body
    // does not run against a half-filled table.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("apnreport"));
        m_db.setDatabaseName(m_dir.filePath("events.db"));
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("create table SnuEvent_Table (ItemNo integer, EventNo integer, StartTi float, EndTi float,"
                           " Duration float, EType text, MinSpo2 integer, MaxPr integer, MinPr integer,"
                           " MaxDur text, Body2 text)"));
        ASSERT_TRUE(q.prepare("insert into SnuEvent_Table values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDateTime start(QDate(2024, 3, 7), QTime(23, 15, 2));
        // Stored out of order: the list follows ItemNo.
        for (int item : {3, 1, 2}) {
            // Events lie five minutes apart: item 1 starts at 23:15:02 + 300 s = 23:20:02 and item
            // 3 at 23:30:02. Durations are fractions of a day, so 14.0 / 86400 is 14 seconds.
            const QDateTime s = start.addSecs(item * 300);
            // The values are bound by position and must keep the column order of the table. Items
            // 1 and 2 share event number 1. Only item 2 is a "HYP" and only item 3 has a MaxDur
            // text, so those two words each identify one row.
            for (const QVariant &v : {QVariant(item), QVariant(item == 2 ? 1 : item), QVariant(tl::fromQDateTime(s)),
                                      QVariant(tl::fromQDateTime(s.addSecs(14))), QVariant(14.0 / 86400),
                                      QVariant(item == 2 ? "HYP" : "APN"), QVariant(80 + item), QVariant(90),
                                      QVariant(60), QVariant(item == 3 ? "APN Y" : ""), QVariant("Restful")})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec());
        }
    }
    // The order matters to Qt: the member must let go of the connection before removeDatabase,
    // otherwise Qt warns that it is still in use. Removing the name lets the next test add it
    // again.
    void TearDown() override
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("apnreport"));
    }
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

} // namespace

// The whole path from stored day numbers to printed text. The date fields are named before the
// query is opened, and rows stays alive through the layout because the definition holds only a
// pointer to it.
TEST_F(ApnReportData, RowsInItemOrderWithTheirMasksToPngAndPdf)
{
    SqlRowSource rows;
    rows.setDateTimeFields(apnReportDateTimeFields());
    ASSERT_TRUE(rows.open(m_db, ApnReportQuery));
    ASSERT_EQ(rows.rowCount(), 3);
    const auto file = shippedLanguage(7); // French
    const ApnReportTexts t = LoadApnReportTexts(&file);
    LabelValues v;
    v["QRLab_TName"] = QString::fromUtf8("王小明 Lefèvre");
    v["lblAH"] = "APN 2  HYP 1  AHI 4.5";
    const ReportPages pages = layoutReport(buildApnReport(t, {}, v, &rows));
    ASSERT_EQ(pages.size(), 1);
    const PlacedItem *first = findText(pages[0], "07/03  23:20:02"); // French dates: day first
    const PlacedItem *second = findText(pages[0], "07/03  23:25:02");
    const PlacedItem *third = findText(pages[0], "07/03  23:30:02");
    ASSERT_TRUE(first && second && third);
    EXPECT_LT(first->rectMm.top(), second->rectMm.top());
    EXPECT_LT(second->rectMm.top(), third->rectMm.top());
    const PlacedItem *duration = findText(pages[0], "00:00:14");
    const PlacedItem *type = findText(pages[0], "HYP");
    const PlacedItem *longest = findText(pages[0], "APN Y");
    ASSERT_TRUE(duration && type && longest);
    // Equal top edges show that the cells belong to one printed row: "HYP" to item 2 and "APN Y"
    // to item 3.
    EXPECT_NEAR(type->rectMm.top(), second->rectMm.top(), 0.01);
    EXPECT_NEAR(longest->rectMm.top(), third->rectMm.top(), 0.01);
    const PlacedItem *head = findText(pages[0], t.start);
    ASSERT_TRUE(head);
    // The head spans the same 36 mm as its column and both texts are centred in it, so their
    // middles must agree.
    EXPECT_NEAR(head->rectMm.center().x(), first->rectMm.center().x(), 0.01);
    keep(rendered(pages[0]), "apnreport.png");
    EXPECT_EQ(pdfPageCount(pdfOf(pages, m_dir.filePath("apnreport.pdf"))), 1);
}
