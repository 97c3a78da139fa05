/*
 * Tests the report texts, the summary report and the desaturation list, from language file or
 * database row to the placed items on a page. Most layout tests load texts, build a definition,
 * lay it out and then look items up by their printed text, so the sample values have to be
 * distinct on the page. Some pages are also rendered to check pixels, and one list is written as a
 * PDF. The list tests share a fixture that gives each test its own SQLite file.
 */
#include "core/settings/globals.h"
#include "review/report/forms/formtest_util.h"
#include "review/report/forms/reportforms.h"
#include "review/report/forms/sqlrowsource.h"
#include "tl/datetime.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tl::report;
using namespace tl::report::testing;

namespace {

// Only some labels are filled; tests add further ones to their own copy. The two time values
// differ (one hour and two hours), so a lookup by text can tell the 88 % row from the 90 % row.
LabelValues comValues()
{
    LabelValues v;
    v["QRLab_TName"] = "Anna Muster";
    v["QRLab_TRcdDate"] = "2024-03-07 22:05:09";
    v["QRLab_ODIVal"] = "ODI = 12 / 7.50000 = 1.60";
    v["QRLab90"] = "0 01:00:00";
    v["QRLab_88"] = "Time SpO2 < 88%";
    v["QRLab88"] = "0 02:00:00";
    v["QRLabel30"] = "Desaturation: drop of 4 % for 10 s";
    v["Qhispo2"] = "99";
    return v;
}

// The parameter is an index into LanguageFiles, which shippedLanguage turns into a loaded file.
class ShippedReportTexts : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(ShippedReportTexts, HoldEveryKeyTheReportFormsRead)
{
    // EXPECT rather than ASSERT lets one run list all empty keys of a language, each with its
    // file, section and key.
    const auto file = shippedLanguage(GetParam());
    for (const tl::core::TextKey &k : reportFormTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << tl::core::LanguageFiles[size_t(GetParam())].toStdString() << " [" << k.section.toStdString() << "] "
            << k.key.toStdString();
}

// The printed value lines read "ODI = ...": the caption above them names the
// same abbreviation in every language, and German calls spot checks by
// their word, not the statistician's "Stichprobe".
TEST_P(ShippedReportTexts, CaptionsNameWhatTheValueLinesPrint)
{
    // The caption is checked after LoadComReportTexts has joined its two parts, so a stray colon
    // or space in the language file shows up here as well.
    const auto file = shippedLanguage(GetParam());
    const QString odi = LoadComReportTexts(&file).odi;
    EXPECT_TRUE(odi.startsWith(QStringLiteral("ODI ="))) << odi.toStdString();
    EXPECT_FALSE(
        file.text(QStringLiteral("Var_def"), QStringLiteral("Mode_All2")).contains(QStringLiteral("Stichprobe")));
    EXPECT_FALSE(
        file.text(QStringLiteral("Form_Review"), QStringLiteral("Tab_Spo2Dot")).contains(QStringLiteral("Stichprobe")));
}

// Range excludes its upper end, so this runs indices 1 to 7. The test name is the file name up to
// its first dot, because a dot is not allowed in a parameterized test name.
INSTANTIATE_TEST_SUITE_P(AllSeven, ShippedReportTexts, ::testing::Range(1, 8), [](const auto &testInfo) {
    return tl::core::LanguageFiles[size_t(testInfo.param)].section('.', 0, 0).toStdString();
});

// Covers month first, day first and the separators, then the fallback: an empty format, or one
// without a day such as "yyyy", gives the month-first mask with a dash.
TEST(ReportTexts, EventStartsFollowTheDateFormat)
{
    const struct {
        const char *format, *mask;
    } cases[] = {{"yyyy/MM/dd", "MM/DD  HH:MM:SS"}, {"dd/MM/yyyy", "DD/MM  HH:MM:SS"},
                 {"MM-dd-yyyy", "MM-DD  HH:MM:SS"}, {"dd.MM.yyyy", "DD.MM  HH:MM:SS"},
                 {"", "MM-DD  HH:MM:SS"},           {"yyyy", "MM-DD  HH:MM:SS"}};
    for (const auto &c : cases)
        EXPECT_EQ(eventStartMask(QLatin1String(c.format)), QLatin1String(c.mask)) << c.format;
}

TEST(ReportTexts, OdiCaptionAndMissingFile)
{
    // Lopr is left out on purpose, to show that a missing key gives an empty word and does not
    // disturb the ones beside it.
    auto file =
        tl::core::LanguageFile::fromText("[Var_def]\nODIdesc=ODI\nODIdesc2=per hour\n[Form_comReport]\nHipr=Hi\n");
    const ComReportTexts t = LoadComReportTexts(&file);
    EXPECT_EQ(t.odi, "ODI = per hour");
    // The shipped files write it as a caption: one sign between the words.
    const auto shippedStyle = tl::core::LanguageFile::fromText("[Var_def]\nODIdesc=IDO : \nODIdesc2=par heure\n");
    EXPECT_EQ(LoadComReportTexts(&shippedStyle).odi, "IDO = par heure");
    EXPECT_EQ(t.Hipr, "Hi");
    EXPECT_TRUE(t.Lopr.isEmpty()); // a missing key empties its word
    // Without ODIdesc2 there is nothing to put after the equals sign, so the abbreviation stands
    // alone.
    file = tl::core::LanguageFile::fromText("[Var_def]\nODIdesc=ODI\n");
    EXPECT_EQ(LoadComReportTexts(&file).odi, "ODI");
    // A null file is a valid argument: the texts come back empty.
    EXPECT_TRUE(LoadComReportTexts(nullptr).header.Title.isEmpty());
}

// The longest captions (French, Portuguese, German) end clear of the value
// beside them: "Fréquence cardiaque moyenne" never runs into "89.1".
TEST(ComReport, CaptionsEndBeforeTheirValuesInEveryLanguage)
{
    for (int language : {5, 6, 7}) {
        SCOPED_TRACE(language);
        const auto file = shippedLanguage(language);
        const ComReportTexts t = LoadComReportTexts(&file);
        // The two values are set here so that each tested caption has a known neighbour to be
        // found by its text.
        LabelValues v = comValues();
        v["QmapPulse"] = "89.1";
        v["QRLab_TBir"] = "01/01/2000";
        // The null QImage is enough, since only words and values are measured.
        const ReportPages pages = layoutReport(buildComReport(t, {}, v, QImage()));
        ASSERT_EQ(pages.size(), 1);
        const std::pair<QString, const char *> pairs[] = {{t.mappr, "89.1"}, {t.header.Bir, "01/01/2000"}};
        for (const auto &[caption, value] : pairs) {
            const PlacedItem *word = findText(pages[0], caption);
            const PlacedItem *number = findText(pages[0], QLatin1String(value));
            ASSERT_TRUE(word && number) << caption.toStdString();
            // At least 1 mm has to stay free between the caption's right edge and the value's left
            // edge.
            EXPECT_LE(word->rectMm.right() + 1, number->rectMm.left()) << caption.toStdString();
        }
    }
}

TEST(ComReport, OnePageWithTheHeaderResultsTrendPictureAndClosingBlock)
{
    const auto file = shippedLanguage(1);
    const ComReportTexts t = LoadComReportTexts(&file);
    // The picture is one solid blue, a colour the pixel checks below can tell from the white paper
    // and the dark text.
    QImage trend(ComReportTrendPixels, QImage::Format_RGB32);
    trend.fill(QColor(0, 0, 255));
    const ReportDefinition def =
        buildComReport(t, {"City Hospital", "Main street 1", "555-1", "555-2"}, comValues(), trend);
    // QMarginsF takes left, top, right, bottom: 7 mm at the sides and 10 mm above and below.
    EXPECT_EQ(def.page.marginsMm, QMarginsF(7, 10, 7, 10));
    const ReportPages pages = layoutReport(def);
    ASSERT_EQ(pages.size(), 1);
    const ReportPage &page = pages[0];
    EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));

    const PlacedItem *title = findText(page, t.header.Title);
    const PlacedItem *name = findText(page, "Anna Muster");
    const PlacedItem *odi = findText(page, "ODI = 12 / 7.50000 = 1.60");
    const PlacedItem *level88 = findText(page, "Time SpO2 < 88%");
    const PlacedItem *below88 = findText(page, "0 02:00:00");
    const PlacedItem *comment = findText(page, t.header.comment);
    const PlacedItem *picture = findPicture(page);
    // The pointers are checked together before use, because findText gives null for a text that is
    // not on the page.
    ASSERT_TRUE(title && name && odi && level88 && below88 && comment && picture);
    EXPECT_TRUE(findText(page, "City Hospital"));
    // Header on top, the patient above the framed title, the results, the
    // picture at its panel's size, then the comment.
    EXPECT_LT(name->rectMm.top(), title->rectMm.top());
    EXPECT_LT(title->rectMm.bottom(), odi->rectMm.top());
    // The 88 % word comes from the label values and not from the language file, so this also shows
    // that it lands on the same row as its time.
    EXPECT_NEAR(level88->rectMm.top(), below88->rectMm.top(), 0.01);
    EXPECT_LT(odi->rectMm.bottom(), picture->rectMm.top());
    EXPECT_NEAR(picture->rectMm.width(), 736 * 25.4 / 96, 0.01);
    EXPECT_NEAR(picture->rectMm.height(), 450 * 25.4 / 96, 0.01);
    // 105 mm is the middle of an A4 page, 210 mm wide; equal side margins keep the centred picture
    // there.
    EXPECT_NEAR(picture->rectMm.center().x(), 105, 0.01);
    EXPECT_LT(picture->rectMm.bottom(), comment->rectMm.top());

    const QImage image = rendered(page);
    keep(image, "comreport.png");
    // The centre and a point half a millimetre inside the corner are blue, and a point half a
    // millimetre outside is white: this pins both the position and the size of the drawn picture.
    EXPECT_EQ(image.pixelColor(pixelAt(picture->rectMm.center())), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(pixelAt(picture->rectMm.topLeft() + QPointF(0.5, 0.5))), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(pixelAt(picture->rectMm.topLeft() - QPointF(0.5, 0.5))), QColor(Qt::white));
    // The title is drawn inside its frame: dark pixels near its centre row.
    int dark = 0;
    // Counts dark pixels along one pixel row through the title's centre. More than five means that
    // letters were drawn there, without depending on the exact font.
    const int row = pixelAt(title->rectMm.center()).y();
    for (int x = pixelAt(title->rectMm.topLeft()).x(); x < pixelAt(title->rectMm.topRight()).x(); ++x)
        dark += qGray(image.pixel(x, row)) < 128;
    EXPECT_GT(dark, 5);
}

namespace {

// An EventInfo_Table with events of two patients.
class DesReportData : public ::testing::Test
{
protected:
    // ASSERT stops only the function it stands in, which is why the steps are checked one by one:
    // a failed open never reaches the create statement.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("desreport"));
        m_db.setDatabaseName(m_dir.filePath("events.db"));
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("create table EventInfo_Table (IndexNo integer, Name text, EventNo integer, Start float,"
                           " Finish float, Duration float, Onset integer, Low integer, PrLo integer, PrHi integer)"));
    }
    void TearDown() override
    {
        // The order matters: the connection is closed and the member handle replaced before
        // removeDatabase, as Qt warns when a connection is removed while a handle still refers to
        // it. The row sources are locals of the test bodies and are gone by then.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("desreport"));
    }
    // Adds count events two minutes apart, each 25 seconds long and numbered from 1. The onset is
    // 4 + indexNo, so patient 7 gets 11 and patient 8 gets 12, and a printed onset tells whose row
    // it is.
    void addEvents(int indexNo, int count)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.prepare("insert into EventInfo_Table values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDateTime start(QDate(2024, 3, 7), QTime(22, 5, 9));
        for (int i = 0; i < count; ++i) {
            const QDateTime s = start.addSecs(i * 120);
            // The values follow the column order of the create statement, because the insert names
            // no columns. Times are stored as day numbers and the duration as a fraction of a day.
            for (const QVariant &v : {QVariant(indexNo), QVariant("x"), QVariant(i + 1), QVariant(tl::fromQDateTime(s)),
                                      QVariant(tl::fromQDateTime(s.addSecs(25))), QVariant(25.0 / 86400),
                                      QVariant(4 + indexNo), QVariant(85), QVariant(58), QVariant(92)})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec());
        }
    }
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

} // namespace

TEST_F(DesReportData, RowsOfThePatientOnlyWithTheirMasks)
{
    // Two patients share the table, so a query that ignored the index would return five rows
    // instead of two.
    addEvents(7, 3);
    addEvents(8, 2);
    SqlRowSource rows;
    // The field names are set before open, as in the other list test.
    rows.setDateTimeFields(desReportDateTimeFields());
    ASSERT_TRUE(rows.open(m_db, DesReportQuery, {{"indexno", 8}}));
    ASSERT_EQ(rows.rowCount(), 2);
    // A name that would break a query built by pasting text finds nothing.
    SqlRowSource none;
    // The whole text is bound as one value and compared with the integer column, so it matches no
    // row; open still succeeds, because an empty result is no error.
    ASSERT_TRUE(none.open(m_db, DesReportQuery, {{"indexno", "8 or 1=1"}}));
    EXPECT_EQ(none.rowCount(), 0);
    SqlRowSource broken;
    // A missing table makes open fail and leaves a message in errorText.
    EXPECT_FALSE(broken.open(m_db, "select * from NoSuch_Table", {}));
    EXPECT_FALSE(broken.errorText().isEmpty());

    const auto file = shippedLanguage(1);
    const DesReportTexts t = LoadDesReportTexts(&file);
    // The definition only points to rows, which therefore has to live until the layout is done.
    const ReportPages pages = layoutReport(buildDesReport(t, {}, {}, &rows));
    ASSERT_EQ(pages.size(), 1);
    // The second event starts 120 s after 22:05:09, at 22:07:09, and ends 25 s later at 22:07:34.
    const PlacedItem *start = findText(pages[0], "03/07  22:07:09"); // yyyy/MM/dd: month first
    // A day-first date format prints the day first, with its separator.
    const auto dayFirst = tl::core::LanguageFile::fromText("[parameter]\nFormatDate=dd.MM.yyyy\n");
    // This language file holds nothing but the date format, so the words are empty while the mask
    // still works. The pages are a temporary that lasts until the end of the expression, long
    // enough for the null test.
    EXPECT_TRUE(
        findText(layoutReport(buildDesReport(LoadDesReportTexts(&dayFirst), {}, {}, &rows))[0], "07.03  22:07:09"));
    const PlacedItem *finish = findText(pages[0], "22:07:34");
    const PlacedItem *duration = findText(pages[0], "00:00:25");
    const PlacedItem *onset = findText(pages[0], "12");
    const PlacedItem *head = findText(pages[0], t.Start);
    ASSERT_TRUE(start && finish && duration && onset && head);
    EXPECT_FALSE(findText(pages[0], "11")); // patient 7's onset
    EXPECT_LT(head->rectMm.bottom(), start->rectMm.top());
    // Head and value share a column and are both centred, so their centres agree even though their
    // texts differ in width.
    EXPECT_NEAR(head->rectMm.center().x(), start->rectMm.center().x(), 0.01);
    EXPECT_NEAR(start->rectMm.top(), finish->rectMm.top(), 0.01);
    keep(rendered(pages[0]), "desreport.png");
}

TEST_F(DesReportData, LongListsRepeatTheHeadAndEndWithTheClosingBlock)
{
    // Sixty rows are more than one page holds. The last one starts 118 minutes after the first, at
    // 00:03:09 on the next day, so the list also crosses midnight.
    addEvents(7, 60);
    SqlRowSource rows;
    rows.setDateTimeFields(desReportDateTimeFields());
    ASSERT_TRUE(rows.open(m_db, DesReportQuery, {{"indexno", 7}}));
    const auto file = shippedLanguage(3); // German
    const DesReportTexts t = LoadDesReportTexts(&file);
    const ReportDefinition def = buildDesReport(t, {}, {}, &rows);
    const ReportPages pages = layoutReport(def);
    ASSERT_GE(pages.size(), 2);
    double lastRowBottom = 0;
    for (const ReportPage &page : pages) {
        EXPECT_TRUE(findText(page, t.header.Title));
        EXPECT_TRUE(findText(page, t.PrHi));
        EXPECT_TRUE(insidePrintable(page, def.page.printableMm()));
    }
    // Only data fields count as rows here, so the words of the page header and the closing block
    // do not move the measured bottom.
    for (const PlacedItem &p : pages.last().items)
        if (p.item.kind == ItemKind::DataField)
            lastRowBottom = std::max(lastRowBottom, p.rectMm.bottom());
    const PlacedItem *comment = findText(pages.last(), t.header.comment);
    ASSERT_TRUE(comment);
    EXPECT_GT(comment->rectMm.top(), lastRowBottom);
    // The summary band belongs after the last row, so no earlier page may carry the comment.
    for (int i = 0; i + 1 < pages.size(); ++i)
        EXPECT_FALSE(findText(pages[i], t.header.comment)) << "page " << i + 1;
    // Every event is printed once.
    int printedStarts = 0;
    // The comparison adds 1 for each placed Start field; counting over all pages catches rows lost
    // or printed twice at a page break.
    for (const ReportPage &page : pages)
        for (const PlacedItem &p : page.items)
            printedStarts += p.item.kind == ItemKind::DataField && p.item.field == QLatin1String("Start");
    EXPECT_EQ(printedStarts, 60);

    // No event: the head and the closing block still print.
    SqlRowSource empty;
    // Index 99 has no events. open succeeds with no rows, and the layout still has to give one
    // page.
    ASSERT_TRUE(empty.open(m_db, DesReportQuery, {{"indexno", 99}}));
    const ReportPages emptyPages = layoutReport(buildDesReport(t, {}, {}, &empty));
    ASSERT_EQ(emptyPages.size(), 1);
    EXPECT_TRUE(findText(emptyPages[0], t.header.Title));
    EXPECT_TRUE(findText(emptyPages[0], t.header.comment));

    // The list as a PDF, one PDF page per report page.
    QPdfWriter pdf(m_dir.filePath("desreport.pdf"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // With zero margins the writer's width and height cover the whole sheet, so the target
    // rectangle below is the full A4 page.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(300);
    {
        // The inner scope ends the painter, and with it the document, before the file is read
        // back.
        QPainter painter(&pdf);
        for (int i = 0; i < pages.size(); ++i) {
            // The writer starts with a page already open, so a new one is needed only between
            // report pages.
            if (i > 0)
                pdf.newPage();
            renderPage(painter, pages[i], QRectF(0, 0, pdf.width(), pdf.height()));
        }
    }
    QFile written(m_dir.filePath("desreport.pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Page" is part of the pattern, so that the page tree's "/Type /Pages"
    // entry is not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), pages.size());
}
