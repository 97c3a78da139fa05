/*
 * Lays out two result forms as report definitions, each made of a page-header band and one detail
 * band. A builder function works down its detail band with a running millimetre offset y, placing
 * fixed captions from the loaded texts and results looked up by label name. At the end y is handed
 * to the closing block and also sets the band's height, so a row that is added or removed has to
 * move y as well. Words, label values and pictures arrive finished from the caller; nothing is
 * calculated here but positions.
 */
#include "review/report/forms/resultforms.h"

#include "review/report/forms/formblocks.h"
#include "review/report/forms/reportforms.h"

namespace tl::report {

using namespace formblocks;

namespace {

// Seven millimetres each side, as on every other form.
constexpr double ListChartWidthMm = DesignWidthMm;

// A label name with a number: QRLab_sc, QRLab_sc1, ...; QRLab_time, ...
QByteArray numbered(const char *stem, int i)
{
    return i == 0 ? QByteArray(stem) : QByteArray(stem) + QByteArray::number(i);
}

// A caption that wraps onto a second line in its rectangle: the words of
// some languages are too long for one.
void wrapped(BandBuilder &d, const QRectF &rect, const QString &text, Qt::Alignment align)
{
    ReportItem item = ReportItem::label(rect, text);
    item.font = textFont(8);
    // TextWordWrap is a text flag and not an alignment flag, so the two are merged as integers and
    // stored together in the item's one alignment field.
    item.alignment = Qt::Alignment::fromInt(int(align | Qt::AlignVCenter) | Qt::TextWordWrap);
    d.addStretched(item);
}

QString joined(const LabelValues &v, const char *first, const char *second)
{
    // A label that is not in the map yields an empty string, and trimmed() then removes the space
    // left at that end; with both missing the caption is empty.
    return (v.value(QLatin1String(first)) + QLatin1Char(' ') + v.value(QLatin1String(second))).trimmed();
}

} // namespace

// The header and the detail band have separate builders, so offsets in d count from the top of the
// detail band and not from the page. Both builders look labels up in the same values.
ReportDefinition buildListChartReport(const ListChartTexts &t, const HospitalHeader &hospital,
                                      const LabelValues &values, const QImage &eventChart, const QImage &timeChart)
{
    ReportDefinition r;
    // The order is left, top, right, bottom. The 7 mm sides leave 196 of A4's 210 mm, which the
    // columns fill exactly: the last one starts at 170 and is 26 wide.
    r.page.marginsMm = QMarginsF(7, 5, 7, 10);

    BandBuilder head(values, ListChartWidthMm);
    headerBlock(head, t.header, hospital);

    BandBuilder d(values, ListChartWidthMm);
    recordBlock(d, t.header);

    // The event table on the left; its heads share the level table's two
    // lines.
    const double top = 15;
    const double headMm = 9;
    wrapped(d, QRectF(0, top, 60, headMm), t.QRLabel[0], Qt::AlignLeft);
    wrapped(d, QRectF(60, top, 16, headMm), t.QRLabel[1], Qt::AlignHCenter);
    wrapped(d, QRectF(76, top, 20, headMm), t.QRLabel[2], Qt::AlignHCenter);
    d.line(top + headMm + 0.5);
    // With top at 15 the rule lies at 24.5 and the rows start at 26 in both tables, so the total
    // on the left stands level with the first SpO2 range on the right.
    const double rows = top + headMm + 2;
    d.word(0, rows, 60, t.QRLabel[7]);
    d.value(60, rows, 16, "QRLab_tsc", Qt::AlignHCenter);
    d.value(76, rows, 20, "QRLab_tpc", Qt::AlignHCenter);
    // The two-part captions: the threshold, then its words.
    wrapped(d, QRectF(0, rows + 6, 60, 10), joined(values, "QRLabel28", "QRLabel34"), Qt::AlignLeft);
    // The caption's box is 10 mm high with its text centred, so the value starts 2.5 mm further
    // down to stand beside the middle of the caption.
    d.value(60, rows + 8.5, 16, "QRLab_event", Qt::AlignHCenter);
    wrapped(d, QRectF(0, rows + 17, 60, 10), joined(values, "QRLabel32", "QRLabel31"), Qt::AlignLeft);
    d.value(60, rows + 19.5, 16, "QRLab_sj", Qt::AlignHCenter);

    // The level table on the right.
    wrapped(d, QRectF(96, top, 28, headMm), t.QRLabel[3], Qt::AlignHCenter);
    wrapped(d, QRectF(124, top, 18, headMm), t.QRLabel[4], Qt::AlignHCenter);
    wrapped(d, QRectF(142, top, 28, headMm), t.QRLabel[5], Qt::AlignHCenter);
    wrapped(d, QRectF(170, top, 26, headMm), t.QRLabel[6], Qt::AlignHCenter);
    // Both arrays and the numbered labels share one index, so their order must stay in step: i = 2
    // prints "89 -- 85" with QRLab_sc2, then "90" with QRLab_time2.
    const char *const ranges[] = {"99 -- 95", "94 -- 90", "89 -- 85", "84 -- 80", "79 -- 75",
                                  "74 -- 70", "69 -- 65", "64 -- 60", "< 60"};
    const char *const below[] = {"100", "95", "90", "85", "80", "75", "70", "65", "60"};
    double y = rows;
    for (int i = 0; i < 9; ++i) {
        d.word(96, y, 28, QString::fromLatin1(ranges[i]), Qt::AlignHCenter);
        // The temporary byte array lives until the end of the statement, so the pointer from
        // constData() is valid during the call but must not be kept in a variable.
        d.value(124, y, 18, numbered("QRLab_sc", i).constData(), Qt::AlignHCenter);
        d.word(142, y, 28, QString::fromLatin1(below[i]), Qt::AlignHCenter);
        d.value(170, y, 26, numbered("QRLab_time", i).constData(), Qt::AlignHCenter);
        y += RowMm;
    }
    y += 2;
    d.value(0, y, DesignWidthMm, "QRLabel30");
    d.value(0, y + 6, DesignWidthMm, "QRLabel26");
    d.word(0, y + 12, 70, t.odi);
    d.value(70, y + 12, 126, "QRLab_ODIVal");
    y += 20;

    const QSizeF picture = pictureSizeMm(ListChartPicturePixels);
    const double gap = 8;
    // Centres the pair with its gap: a picture 345 pixels wide is 91.28 mm at 96 dpi, so left is
    // (196 - 182.56 - 8) / 2, about 2.7 mm.
    const double left = (ListChartWidthMm - 2 * picture.width() - gap) / 2;
    d.add(ReportItem::picture(QRectF(left, y, picture.width(), picture.height()), eventChart));
    d.add(ReportItem::picture(QRectF(left + picture.width() + gap, y, picture.width(), picture.height()), timeChart));
    y += picture.height() + 3;
    // closingBlock is given no position, so the builder's top must be moved below the pictures
    // first.
    d.setTop(y);
    closingBlock(d, t.header);

    r.bands = {ReportBand{BandKind::PageHeader, HeaderBlockMm, head.items()},
               ReportBand{BandKind::Detail, y + ClosingBlockMm, d.items()}};
    return r;
}

// The whole page is a fixed grid: two lines of three SpO2 blocks, then the pulse-rate table in two
// halves. Every value is found by a label name, so the names in the tables below must match the
// keys in values exactly.
ReportDefinition buildTimeListReport(const TimeListTexts &t, const HospitalHeader &hospital, const LabelValues &values)
{
    ReportDefinition r;
    r.page.marginsMm = QMarginsF(7, 10, 7, 10);

    BandBuilder head(values);
    headerBlock(head, t.header, hospital);

    BandBuilder d(values);
    recordBlock(d, t.header);
    // A label without a loaded word gives an empty caption; the grid keeps its shape.
    auto word = [&t](const char *label) { return t.words.value(QString::fromLatin1(label)); };

    // Six blocks, three to a line: highest value, lowest value, head pair and
    // the sum's word and label.
    const struct {
        // Both ends are included and the loop counts down, so the first block has eleven values
        // (100 to 90) and the others ten.
        int from, to;
        const char *valueHead, *shareHead, *sumWord, *sum;
    } blocks[] = {{100, 90, "QRLabel6", "QRLabel7", "QRLabel5", "time90s"},
                  {89, 80, "QRLabel10", "QRLabel11", "QRLabel31", "time80s"},
                  {79, 70, "QRLabel2", "QRLabel4", "QRLabel50", "time70s"},
                  {69, 60, "QRLabel30", "QRLabel55", "QRLabel53", "time60s"},
                  {59, 50, "QRLabel65", "QRLabel79", "QRLabel77", "time50s"},
                  {49, 40, "QRLabel89", "QRLabel103", "QRLabel82", "time40s"}};
    const double blockWidth = DesignWidthMm / 3;
    // The second line starts below the whole first one: 6 mm of heads, eleven value rows and a sum
    // row, then a 4 mm gap.
    const double lineTop[] = {15, 15 + 6 + 12 * RowMm + 4};
    for (int b = 0; b < 6; ++b) {
        const auto &blk = blocks[b];
        // The remainder picks the column and the quotient the line: b = 4 is the middle block of
        // the second line.
        const double x = (b % 3) * blockWidth;
        double y = lineTop[b / 3];
        d.word(x, y, 30, word(blk.valueHead), Qt::AlignHCenter);
        d.word(x + 30, y, 30, word(blk.shareHead), Qt::AlignHCenter);
        d.addStretched(ReportItem::line(QRectF(x + 2, y + RowMm + 0.5, 56, 0)));
        y += 6;
        for (int v = blk.from; v >= blk.to; --v) {
            d.word(x, y, 30, QString::number(v), Qt::AlignHCenter);
            d.value(x + 30, y, 30, QStringLiteral("time%1").arg(v).toLatin1().constData(), Qt::AlignHCenter);
            y += RowMm;
        }
        // Only the last block ends at 40; its extra row takes the eleventh place, which the other
        // ten-value blocks leave blank above their sums.
        if (blk.to == 40) {
            d.word(x, y, 30, QStringLiteral("< 40"), Qt::AlignHCenter);
            d.value(x + 30, y, 30, "less40", Qt::AlignHCenter);
        }
        // The sums of a line share one row.
        const double sumY = lineTop[b / 3] + 6 + 11 * RowMm;
        d.word(x, sumY, 30, word(blk.sumWord), Qt::AlignHCenter);
        d.value(x + 30, sumY, 30, blk.sum, Qt::AlignHCenter);
    }

    double y = lineTop[1] + 6 + 12 * RowMm + 2;
    d.line(y);
    y += 3;
    // The suffix p keeps pulse-rate labels apart from SpO2 labels of the same number: time100p is
    // the rate 100 -- 119, while time100 is the SpO2 value 100.
    const struct {
        const char *range, *label;
    } pr[2][6] = {{{"> 199", "time199"},
                   {"180 -- 199", "time180"},
                   {"160 -- 179", "time160"},
                   {"140 -- 159", "time140"},
                   {"120 -- 139", "time120"},
                   {"100 -- 119", "time100p"}},
                  {{"90 -- 99", "time90p"},
                   {"80 -- 89", "time80p"},
                   {"70 -- 79", "time70p"},
                   {"60 -- 69", "time60p"},
                   {"50 -- 59", "time50p"},
                   {"< 50", "less50"}}};
    const char *const prHeads[2][2] = {{"QRLabel54", "QRLabel56"}, {"QRLabel83", "QRLabel84"}};
    for (int c = 0; c < 2; ++c) {
        // Each half is 98 mm wide, of which the two columns use 90; the remaining 8 mm separate
        // the halves.
        const double x = c * 98;
        d.word(x, y, 50, word(prHeads[c][0]), Qt::AlignHCenter);
        d.word(x + 50, y, 40, word(prHeads[c][1]), Qt::AlignHCenter);
        for (int i = 0; i < 6; ++i) {
            d.word(x, y + 6 + i * RowMm, 50, QString::fromLatin1(pr[c][i].range), Qt::AlignHCenter);
            d.value(x + 50, y + 6 + i * RowMm, 40, pr[c][i].label, Qt::AlignHCenter);
        }
    }
    y += 6 + 6 * RowMm + 3;
    d.setTop(y);
    closingBlock(d, t.header);

    r.bands = {ReportBand{BandKind::PageHeader, HeaderBlockMm, head.items()},
               ReportBand{BandKind::Detail, y + ClosingBlockMm, d.items()}};
    return r;
}

} // namespace tl::report
