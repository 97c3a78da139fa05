#include "review/report/forms/sleepreports.h"

#include "review/report/forms/formblocks.h"
#include "review/report/forms/reportforms.h"

namespace tl::report {

using namespace formblocks;

namespace {

constexpr double LineMm = 5.0;

// A bar of the legend: a solid rectangle of the bar's colour.
ReportItem legendBar(double x, double bottom, const BodyStateBar &bar)
{
    QImage solid(1, 1, QImage::Format_RGB32);
    solid.fill(bar.colour);
    const double h = pictureSizeMm(QSize(1, bar.heightPx)).height();
    return ReportItem::picture(QRectF(x, bottom - h, 8, h), solid);
}

} // namespace

QStringList apnReportDateTimeFields()
{
    return {QStringLiteral("StartTi"), QStringLiteral("EndTi"), QStringLiteral("Duration")};
}

ReportDefinition buildSleepReport(const SleepReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                  const QImage &trend)
{
    ReportDefinition r;
    r.page.marginsMm = QMarginsF(7, 5, 7, 5);

    BandBuilder head(values);
    headerBlock(head, t.header, hospital);

    BandBuilder d(values);
    const HeaderWords &w = t.header;
    // Each result row: its bold caption, start and end on the first line,
    // duration and analysed time on the second (the words are too long in
    // some languages for all four pairs on one line).
    const struct {
        const QString &caption;
        const char *start, *end, *duration, *analysed;
    } rows[] = {{t.rowResp, "lblStartRespV", "lblEndRespV", "QRLab_DurationV", "QRLab_AnalyzedV"},
                {t.rowSnore, "lblStartSnV", "lblEndSnV", "lblDurationSnV", "lblAnalyzedSnV"},
                {t.rowRR, "lblStartRrV", "lblEndRrV", "lblDurationRrV", "lblAnalyzedRrV"},
                {t.rowSpo2Pr, "lblStartSpV", "lblEndSpV", "lblDurationSpV", "lblAnalyzedSpV"}};
    double y = 1;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &row = rows[i];
        ReportItem caption = ReportItem::label(QRectF(0, y, 24, RowMm), row.caption);
        caption.font = textFont(9, true);
        d.addStretched(caption);
        d.word(24, y, 28, w.RcdTime);
        d.value(52, y, 46, row.start);
        d.word(100, y, 36, w.RcdEnd);
        d.value(136, y, 60, row.end);
        d.word(24, y + LineMm, 28, w.Duration);
        d.value(52, y + LineMm, 46, row.duration);
        d.word(100, y + LineMm, 36, w.Analyzed);
        d.value(136, y + LineMm, 60, row.analysed);
        y += 2 * LineMm + 1;
        if (i == 0) {
            // Under the respiration row: the longest hypopnea and apnea.
            d.word(24, y, 40, t.lblLongestHyp);
            d.value(64, y, 34, "lblLongestHypV");
            d.word(100, y, 36, t.lblStartAt);
            d.value(136, y, 60, "lblStartHypV");
            d.word(24, y + LineMm, 40, t.lblLongestApn);
            d.value(64, y + LineMm, 34, "lblLongestApnV");
            d.word(100, y + LineMm, 36, t.lblStartAt);
            d.value(136, y + LineMm, 60, "lblStartApnV");
            y += 2 * LineMm + 1;
        }
    }

    // The picture keeps its shape; it is printed a little smaller than one to
    // one so that the report stays on one sheet.
    const QSizeF full = pictureSizeMm(SleepTrendPixels);
    const QSizeF picture = full * 0.9;
    d.add(ReportItem::picture(QRectF((DesignWidthMm - picture.width()) / 2, y, picture.width(), picture.height()),
                              trend));
    y += picture.height() + 2;

    ReportItem body = ReportItem::label(QRectF(0, y, 24, RowMm), t.rowBody);
    body.font = textFont(9, true);
    d.addStretched(body);
    const struct {
        const BodyStateBar &bar;
        const QString &name, &share;
    } legend[] = {{AwakeBar, t.lblAwake, t.lblAwakeV},
                  {RestlessBar, t.lblRestless, t.lblRestlessV},
                  {RestfulBar, t.lblRestful, t.lblRestfulV}};
    double x = 24;
    for (const auto &l : legend) {
        d.add(legendBar(x, y + RowMm - 0.5, l.bar));
        d.word(x + 10, y, 24, l.name);
        d.word(x + 34, y, 20, l.share);
        x += 57;
    }
    y += LineMm;
    // Start and end both carry the date: the range takes the room of two
    // dates and times, its duration caption and value close up behind it.
    d.value(24, y, 74, "lblStEnd_body");
    d.word(99, y, 20, w.Duration);
    d.value(119, y, 20, "lblDurationBodyV");
    d.word(140, y, 36, w.Analyzed);
    d.value(176, y, 20, "lblAnalyzedBodyV");
    y += LineMm + 2;
    d.setTop(y);
    closingBlock(d, w);

    r.bands = {ReportBand{BandKind::PageHeader, HeaderBlockMm, head.items()},
               ReportBand{BandKind::Detail, y + ClosingBlockMm, d.items()}};
    return r;
}

ReportDefinition buildApnReport(const ApnReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                const RowSource *rows)
{
    ReportDefinition r;
    r.page.marginsMm = QMarginsF(7, 10, 7, 10);
    r.rows = rows;

    // The item number and the event number share the first head.
    const QByteArray startMask = t.startMask.toLatin1();
    const ListFormColumn columns[] = {{0, 10, "ItemNo", nullptr},
                                      {10, 10, "EventNo", nullptr},
                                      {20, 36, "StartTi", startMask.constData()},
                                      {56, 22, "Duration", ApnDurationMask},
                                      {78, 20, "EType", nullptr},
                                      {98, 20, "MinSpo2", nullptr},
                                      {118, 20, "MaxPr", nullptr},
                                      {138, 20, "MinPr", nullptr},
                                      {158, 19, "MaxDur", nullptr},
                                      {177, 19, "Body2", nullptr}};
    const struct {
        double x, w;
        const QString &text;
    } heads[] = {{0, 20, t.no},      {20, 36, t.start},  {56, 22, t.dur},     {78, 20, t.type}, {98, 20, t.minSpo2},
                 {118, 20, t.maxPr}, {138, 20, t.minPr}, {158, 19, t.maxDur}, {177, 19, t.body}};

    BandBuilder head(values);
    headerBlock(head, t.header, hospital);
    head.setTop(HeaderBlockMm + 1);
    recordBlock(head, t.header);
    head.setTop(HeaderBlockMm + 1 + RecordBlockMm);
    head.value(0, 0, DesignWidthMm, "lblAH");
    // The column heads wrap onto a second line where a language's words are
    // longer than the column.
    for (const auto &h : heads) {
        ReportItem item = ReportItem::label(QRectF(h.x, 5.5, h.w, 8), h.text);
        item.font = textFont(8);
        item.alignment = Qt::Alignment::fromInt(int(Qt::AlignCenter) | Qt::TextWordWrap);
        head.addStretched(item);
    }
    head.line(14);
    const double headHeight = HeaderBlockMm + 1 + RecordBlockMm + 16;

    setListFormBands(r, head, headHeight, columns, values, t.header);
    return r;
}

} // namespace tl::report
