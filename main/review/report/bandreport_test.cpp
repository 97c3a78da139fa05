/*
 * Checks the report pages in two ways. The layout tests compare the texts and tops of placed items
 * with positions worked out by hand from margins and band heights. The painting tests render
 * hand-made pages into images and measure the coloured pixels, so they need no reference pictures.
 * One test prints through a PDF writer, and another covers the display masks that data fields go
 * through.
 */
#include "review/report/bandreport.h"
#include "review/report/displaymask.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtMath>

using namespace tl::report;

namespace {

// Rows numbered 1..n in the field "No", with a start time each.
class CountedRows : public RowSource
{
public:
    explicit CountedRows(int count) : m_count(count) { }
    int rowCount() const override { return m_count; }
    QVariant value(int row, const QString &field) const override
    {
        if (field == QLatin1String("No"))
            return row + 1;
        // Each row starts a minute after the one before, so row 1 reads 22:06:09.
        if (field == QLatin1String("Start"))
            return QDateTime(QDate(2024, 3, 7), QTime(22, 5, 9)).addSecs(row * 60);
        // Any other field gives an invalid value.
        return {};
    }

private:
    int m_count;
};

// A band with a single label that fills its height, so the label's top is also the band's top.
ReportBand band(BandKind kind, double heightMm, const QString &text)
{
    return ReportBand{kind, heightMm, {ReportItem::label(QRectF(0, 0, 50, heightMm), text)}};
}

// A4 portrait with 10 mm margins: 277 mm between top and bottom margin.
ReportDefinition listReport(const RowSource *rows)
{
    ReportDefinition r;
    r.page.marginsMm = QMarginsF(10, 10, 10, 10);
    r.rows = rows;
    // The summary stands before the detail, so tests using this list also depend on layoutReport
    // ordering bands by kind. The header ends at 10 + 27 = 37, which leaves 250 mm down to the
    // bottom margin at 287.
    r.bands = {band(BandKind::PageHeader, 27, "head"), band(BandKind::Summary, 20, "sum"),
               ReportBand{BandKind::Detail, 10, {ReportItem::dataField(QRectF(0, 0, 50, 10), "No")}}};
    return r;
}

// The texts on a page in order, with the top of each.
QList<std::pair<QString, double>> textsOf(const ReportPage &page)
{
    // Tops are page millimetres and include the top margin.
    QList<std::pair<QString, double>> out;
    for (const PlacedItem &p : page.items)
        out.append({p.item.text, p.rectMm.top()});
    return out;
}

} // namespace

TEST(BandReport, PageSizeOrientationAndMargins)
{
    PageSetup p;
    p.marginsMm = QMarginsF(7, 10, 7, 5);
    EXPECT_EQ(p.pageSizeMm(), QSizeF(210, 297));
    // 210 - 7 - 7 = 196 wide and 297 - 10 - 5 = 282 high.
    EXPECT_EQ(p.printableMm(), QRectF(7, 10, 196, 282));
    p.orientation = PageSetup::Orientation::Landscape;
    EXPECT_EQ(p.pageSizeMm(), QSizeF(297, 210));
    // The margins stay with their sides when the sheet turns: 297 - 14 = 283 and 210 - 15 = 195.
    EXPECT_EQ(p.printableMm(), QRectF(7, 10, 283, 195));
}

TEST(BandReport, BandsPlacedInOrderInsideTheMargins)
{
    ReportDefinition r;
    r.page.marginsMm = QMarginsF(7, 10, 7, 10);
    r.bands = {band(BandKind::Detail, 40, "detail"), band(BandKind::PageHeader, 30, "head"),
               band(BandKind::Title, 15, "title"), band(BandKind::Summary, 12, "sum")};
    const ReportPages pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].sizeMm, QSizeF(210, 297));
    // Each top is the sum of what lies above: 10 for the margin, + 30 = 40, + 15 = 55, + 40 = 95.
    const QList<std::pair<QString, double>> expected = {{"head", 10}, {"title", 40}, {"detail", 55}, {"sum", 95}};
    EXPECT_EQ(textsOf(pages[0]), expected);
    // The item sits at 0 in its band, so 7 is the left margin alone.
    EXPECT_EQ(pages[0].items[0].rectMm.left(), 7);
}

// 25 detail rows of 10 mm fit below a 27 mm header (27 + 250 = 277).
TEST(BandReport, DetailRowsFlowOntoNewPagesWithTheHeaderRepeatedAndTheSummaryLast)
{
    struct Case {
        int rows;
        int pages;
        int rowsOnLastPage;
    };
    // 0 rows: header and summary still print; 24 rows leave room for the
    // summary; 25 fill the page exactly so the summary moves on; 26 spill.
    for (const Case c :
         {Case{0, 1, 0}, Case{24, 2, 0}, Case{23, 1, 23}, Case{25, 2, 0}, Case{26, 2, 1}, Case{50, 3, 0}}) {
        // With 23 rows the body ends at 37 + 230 = 267 and the 20 mm summary just fits, ending at
        // 287. With 24 rows it would end at 297 and so goes to page 2.
        SCOPED_TRACE(c.rows);
        CountedRows rows(c.rows);
        const ReportPages pages = layoutReport(listReport(&rows));
        ASSERT_EQ(pages.size(), c.pages);
        // Counts on across the pages, so a row lost, repeated or out of order at a page break
        // shows up.
        int number = 0;
        for (int i = 0; i < pages.size(); ++i) {
            const auto texts = textsOf(pages[i]);
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_EQ(texts.first(), std::make_pair(QString("head"), 10.0));
            for (int k = 1; k < texts.size(); ++k) {
                // 287 is the bottom margin, 297 - 10, and 10 is the height of a detail row.
                EXPECT_LE(texts[k].second + 10, 287.0 + 1e-9);
                if (texts[k].first != "sum") {
                    EXPECT_EQ(texts[k].first, QString::number(++number));
                }
            }
        }
        EXPECT_EQ(number, c.rows);
        EXPECT_EQ(textsOf(pages.last()).last().first, QString("sum"));
        int detailOnLast = 0;
        for (const auto &t : textsOf(pages.last()))
            detailOnLast += t.first != "head" && t.first != "sum";
        // Zero means the summary stands alone under the header, as with 50 rows: 25 on each of two
        // pages and the summary on a third.
        EXPECT_EQ(detailOnLast, c.rowsOnLastPage);
    }
}

TEST(BandReport, FirstPageHeaderLastPageFooterAndPrintIfEmpty)
{
    CountedRows rows(30);
    ReportDefinition r = listReport(&rows);
    r.bands.append(band(BandKind::PageFooter, 10, "foot"));
    auto count = [](const ReportPage &page, const QString &text) {
        int n = 0;
        for (const PlacedItem &p : page.items)
            n += p.item.text == text;
        return n;
    };
    ReportPages pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 2); // 24 rows per page with the footer's room kept
    for (const ReportPage &page : pages) {
        EXPECT_EQ(count(page, "head"), 1);
        EXPECT_EQ(count(page, "foot"), 1);
    }
    // The footer is placed when its page is finished, hence last in the list, with its top at 287
    // - 10 = 277.
    EXPECT_EQ(textsOf(pages[0]).last(), std::make_pair(QString("foot"), 277.0));

    r.firstPageHeader = false;
    r.lastPageFooter = false;
    pages = layoutReport(r);
    // Page 1 now holds 26 rows, since the body starts at 10 and row 27 would end at 280, past 277.
    // The other 4 rows and the summary go to page 2.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(count(pages[0], "head"), 0);
    EXPECT_EQ(count(pages[0], "foot"), 1);
    EXPECT_EQ(count(pages[1], "head"), 1);
    EXPECT_EQ(count(pages[1], "foot"), 0);
    EXPECT_EQ(textsOf(pages[0]).first(), std::make_pair(QString("1"), 10.0));

    // An empty source still gives a page with the summary until printIfEmpty is switched off.
    CountedRows none(0);
    r.rows = &none;
    EXPECT_EQ(layoutReport(r).size(), 1);
    r.printIfEmpty = false;
    EXPECT_TRUE(layoutReport(r).isEmpty());
    r.rows = nullptr; // a detail band without row source always prints once
    EXPECT_EQ(layoutReport(r).size(), 1);
}

TEST(BandReport, BandTallerThanThePageGetsAPageOfItsOwn)
{
    ReportDefinition r;
    // No margins are set, so the body runs from 0 to 297. The 400 mm band does not fit below the
    // title and opens page 2 at the top; nothing fits after it, which sends the summary to page 3.
    r.bands = {band(BandKind::Title, 20, "title"), band(BandKind::Detail, 400, "big"),
               band(BandKind::Summary, 10, "sum")};
    const ReportPages pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(textsOf(pages[1]), (QList<std::pair<QString, double>>{{"big", 0}}));
}

TEST(BandReport, CompositeIsThePageListsInOrder)
{
    CountedRows rows(30);
    ReportDefinition single;
    single.bands = {band(BandKind::Detail, 10, "one")};
    const ReportPages a = layoutReport(single);
    const ReportPages b = layoutReport(listReport(&rows));
    const ReportPages all = concatenate({a, b, a});
    // One page, then two for the 30 rows, then one again.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].items[0].item.text, "one");
    EXPECT_EQ(all[1].items[0].item.text, "head");
    EXPECT_EQ(all[3].items[0].item.text, "one");
}

TEST(DisplayMask, DateTimeTokens)
{
    const QDateTime at(QDate(2024, 3, 7), QTime(22, 5, 9));
    struct Case {
        QVariant value;
        const char *mask;
        const char *text;
    };
    // The same letters mean different things by position: MM after an hour token is the minute,
    // elsewhere the month, while nn is the minute outright. Quoted text is copied as it stands,
    // and a value that is no date or time ignores the mask.
    const Case cases[] = {
        {at, "MM-DD  HH:MM:SS", "03-07  22:05:09"},
        {at, "HH:MM:SS", "22:05:09"},
        {QTime(1, 2, 3), "hh:mm:ss", "01:02:03"},
        {at, "yyyy-mm-dd h:nn", "2024-03-07 22:05"},
        {at, "yy/m/d", "24/3/7"},
        {at, "\"at\" HH", "at 22"},
        {QDate(2024, 12, 31), "DD.MM.YYYY", "31.12.2024"},
        {42, "HH:MM:SS", "42"},
        {QVariant(QStringLiteral("x")), "", "x"},
        {QVariant(), "HH:MM", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatMasked(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.text)) << c.mask;
}

TEST(BandReport, RowFieldsResolvedThroughTheirMasks)
{
    CountedRows rows(2);
    ReportDefinition r;
    r.rows = &rows;
    r.bands = {
        ReportBand{BandKind::Detail, 10, {ReportItem::dataField(QRectF(0, 0, 40, 10), "Start", "MM-DD  HH:MM:SS")}}};
    const ReportPages pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1);
    // Without margins or header the first row starts at 0 and the second one band height lower.
    EXPECT_EQ(textsOf(pages[0]), (QList<std::pair<QString, double>>{{"03-07  22:05:09", 0}, {"03-07  22:06:09", 10}}));
}

namespace {

QImage render(const ReportPage &page, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    // Grey shows up wherever renderPage leaves a pixel unpainted.
    img.fill(Qt::gray);
    QPainter painter(&img);
    renderPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

// The bounding box of pixels that are strongly red.
QRect redBox(const QImage &img)
{
    // Starts null and grows by each matching pixel; it stays null when nothing red was drawn. The
    // limits leave out pale pixels where smoothed edges blend into white.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

// A 100 x 100 mm page at 2 px per mm; the picture box is 40 x 20 mm at (10, 30).
TEST(BandReport, ImageStretchedOrCentred)
{
    QImage red(30, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.setDotsPerMeterX(1000); // 1 px per mm
    red.setDotsPerMeterY(1000);
    ReportItem item = ReportItem::picture(QRectF(10, 30, 40, 20), red);
    // The page is put together by hand, so only the painting is under test.
    ReportPage page{QSizeF(100, 100), {PlacedItem{item, item.rectMm}}};

    QImage img = render(page, QSize(200, 200));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255)); // white page over the grey
    EXPECT_EQ(redBox(img), QRect(20, 60, 80, 40));

    page.items[0].item.stretch = false;
    // 30 by 10 pixels at 1 pixel per mm are 30 x 10 mm. Centred in the box they start at (15, 35),
    // which is (30, 70) at 2 px per mm.
    EXPECT_EQ(redBox(render(page, QSize(200, 200))), QRect(30, 70, 60, 20));

    page.items[0].item.centre = false;
    // Now the picture starts at the box's own corner, (10, 30) mm, and keeps its size.
    EXPECT_EQ(redBox(render(page, QSize(200, 200))), QRect(20, 60, 60, 20));

    // The same page into a part of a bigger device (a printer page, a strip).
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    {
        QPainter painter(&wide);
        renderPage(painter, page, QRectF(200, 0, 200, 200));
    }
    // The same box as before, moved right by the target's offset of 200.
    EXPECT_EQ(redBox(wide), QRect(220, 60, 60, 20));
    // Neither the white background nor the items may reach outside the target.
    EXPECT_EQ(wide.pixel(10, 10), QColor(Qt::gray).rgb());
}

TEST(BandReport, LinesFramesAndTextDrawn)
{
    ReportItem line = ReportItem::line(QRectF(10, 10, 80, 0));
    line.colour = Qt::red;
    line.penMm = 1;
    ReportItem frame = ReportItem::frame(QRectF(10, 50, 80, 40));
    frame.colour = Qt::blue;
    frame.penMm = 1;
    ReportItem text = ReportItem::label(QRectF(20, 60, 60, 20), "WWWW");
    text.font.setPointSize(20);
    const ReportPage page{
        QSizeF(100, 100),
        {PlacedItem{line, line.rectMm}, PlacedItem{frame, frame.rectMm}, PlacedItem{text, text.rectMm}}};
    const QImage img = render(page, QSize(200, 200));
    // The line runs from x 20 to 180 at y 20. The pen is 2 px wide, so it covers 19 to 21, and the
    // square caps add 1 px at each end: 162 x 2.
    EXPECT_EQ(redBox(img), QRect(19, 19, 162, 2));   // 1 mm pen, square caps
    EXPECT_EQ(img.pixel(20, 140), qRgb(0, 0, 255));  // frame's left side
    EXPECT_EQ(img.pixel(100, 100), qRgb(0, 0, 255)); // top side
    // Scans exactly the label's box, 60 x 20 mm from (20, 60). Glyph shapes depend on the
    // installed font, so only a minimum of dark pixels is asked for.
    int dark = 0;
    for (int y = 120; y < 160; ++y)
        for (int x = 40; x < 160; ++x)
            dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);                                // the label's text
    EXPECT_EQ(img.pixel(30, 130), qRgb(255, 255, 255)); // inside the frame, left of the text box
}

// The printer path: each laid-out page onto a page of a PDF writer.
TEST(BandReport, PagesPrintOntoAPdfWriter)
{
    // 25 rows fill page 1; the other 5 and the summary make page 2.
    CountedRows rows(30);
    const ReportPages pages = layoutReport(listReport(&rows));
    ASSERT_EQ(pages.size(), 2);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("report.pdf");
    {
        // The inner block matters: the painter is destroyed before the writer, and both are gone
        // before the file is read, so the PDF is complete by then.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // The laid-out pages carry their own margins, so the writer must offer the whole sheet.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        for (int i = 0; i < pages.size(); ++i) {
            // The writer begins with a page already open; a call before the first one would leave
            // a blank sheet.
            if (i > 0)
                pdf.newPage();
            renderPage(painter, pages[i], QRectF(0, 0, pdf.width(), pdf.height()));
        }
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The line end in the pattern keeps the page tree's "/Type /Pages" out of the count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 2);
}

// A word too long for its box prints smaller, whole, inside the box; a
// wrapping caption keeps its size.
TEST(BandReport, OneLineTextTooWideForItsBoxShrinksInsteadOfBeingCut)
{
    // Draws the word alone on a 200 x 50 mm page at 8 px per mm and returns the extent of its ink
    // in pixels.
    const auto inkOf = [](const QRectF &rectMm, Qt::Alignment align) {
        ReportItem text = ReportItem::label(rectMm, "Geburtsdatum");
        text.font.setPointSize(20);
        text.colour = Qt::red;
        text.alignment = align;
        return redBox(render(ReportPage{QSizeF(200, 50), {PlacedItem{text, text.rectMm}}}, QSize(1600, 400)));
    };
    const QRect natural = inkOf(QRectF(5, 5, 190, 20), Qt::AlignLeft | Qt::AlignVCenter);
    // Makes sure real text was drawn before its width serves as the measure for the rest.
    ASSERT_GT(natural.width(), 240);
    // Natural ink of 400 px, for example, gives a box of 400 / 2 / 8 = 25 mm.
    const double narrowMm = natural.width() / 2.0 / 8.0; // half the ink, at 8 px per mm
    const QRect narrow = inkOf(QRectF(5, 5, narrowMm, 20), Qt::AlignLeft | Qt::AlignVCenter);
    // The box starts at 5 mm, so its right edge is at (5 + narrowMm) * 8 pixels, rounded up to a
    // whole one.
    EXPECT_LE(narrow.right(), qCeil((5 + narrowMm) * 8));
    // About half the width is expected; a third leaves room for the font size being rounded down.
    EXPECT_GT(narrow.width(), natural.width() / 3);       // every letter still there ...
    EXPECT_LT(narrow.height(), natural.height() * 3 / 4); // ... at a smaller size
    // The wrap flag skips the fitting, and the box is wide enough to keep the word on one line, so
    // the heights must agree.
    const QRect wrapping =
        inkOf(QRectF(5, 5, 190, 20), Qt::Alignment::fromInt(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
    EXPECT_EQ(wrapping.height(), natural.height());
}

// A bold Chinese title (drawn with a real bold face, or regular when none is
// installed) stays whole inside its box: at its natural size when it fits,
// smaller when the box is narrower than the title.
TEST(BandReport, BoldChineseTitleStaysWholeInsideItsBox)
{
    // Without a Chinese font the glyphs would say nothing about the fitting.
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        GTEST_SKIP() << "no Chinese font installed";
    const auto inkOf = [](double widthMm) {
        ReportItem text = ReportItem::label(QRectF(5, 5, widthMm, 20), QStringLiteral("血氧饱和度分析报告"));
        text.font.setPointSize(20);
        text.font.setBold(true);
        text.colour = Qt::red;
        text.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        return redBox(render(ReportPage{QSizeF(200, 50), {PlacedItem{text, text.rectMm}}}, QSize(1600, 400)));
    };
    const QRect natural = inkOf(190);
    ASSERT_GT(natural.width(), 300);
    // The first box has 4 mm to spare and must change nothing; the second is half the ink's width
    // and forces a smaller size. For 560 px of ink they are 74 mm and 35 mm wide.
    const struct {
        double widthMm;
        bool smaller;
    } boxes[] = {{natural.width() / 8.0 + 4, false}, {natural.width() / 16.0, true}};
    for (const auto &box : boxes) {
        const QRect ink = inkOf(box.widthMm);
        // 5 * 8 is the box's left edge in pixels.
        EXPECT_GE(ink.left(), 5 * 8) << box.widthMm;
        EXPECT_LE(ink.right(), qCeil((5 + box.widthMm) * 8)) << box.widthMm; // nothing past the box
        if (box.smaller) {
            EXPECT_GT(ink.width(), natural.width() / 3) << box.widthMm; // every character still there
            EXPECT_LT(ink.height(), natural.height()) << box.widthMm;
        } else {
            // Left-aligned text in a box of the same height must land on the very same pixels, so
            // position is compared along with size.
            EXPECT_EQ(ink, natural) << box.widthMm;
        }
    }
}
