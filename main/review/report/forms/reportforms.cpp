/*
 * Builds the printed layouts of two reports as band definitions; nothing is drawn here. Both
 * builders place words, label values and pictures in millimetres through BandBuilder objects, one
 * for each band they fill themselves. setTop moves the origin for what is added next, so the order
 * of the calls is part of the layout. Band heights are worked out by hand from the same offsets
 * and have to change together with them.
 */
#include "review/report/forms/reportforms.h"

#include "review/report/forms/formblocks.h"

namespace tl::report {

using namespace formblocks;

namespace {

PageSetup portrait()
{
    PageSetup p;
    p.marginsMm = QMarginsF(7, 10, 7, 10);
    return p;
}

} // namespace

// Duration belongs here because it is stored as a fraction of a day, like the two times, and is
// printed with the same HH:MM:SS mask as Finish.
QStringList desReportDateTimeFields()
{
    return {QStringLiteral("Start"), QStringLiteral("Finish"), QStringLiteral("Duration")};
}

QSizeF pictureSizeMm(const QSize &pixels)
{
    // An inch has 25.4 mm, so 736 x 450 pixels become about 194.73 x 119.06 mm.
    return QSizeF(pixels.width() * 25.4 / 96.0, pixels.height() * 25.4 / 96.0);
}

ReportDefinition buildComReport(const ComReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                const QImage &trend)
{
    ReportDefinition r;
    r.page = portrait();

    BandBuilder head(values);
    headerBlock(head, t.header, hospital);

    BandBuilder d(values);
    recordBlock(d, t.header);
    const struct {
        const QString &leftWord;
        const char *left;
        const QString &rightWord;
        const char *right;
    } stats[] = {{t.Hipr, "Qhipulse", t.Hispo2, "Qhispo2"},
                 {t.Lopr, "Qlopulse", t.LoSpo2, "Qlospo2"},
                 {t.mappr, "QmapPulse", t.mapspo2, "Qmapspo2"}};
    // Three rows 6 mm apart: 13, 19 and 25, which leaves the threshold rows free to start at 32.
    double y = 13;
    for (const auto &s : stats) {
        d.word(0, y, 50, s.leftWord);
        d.value(50, y, 40, s.left);
        d.word(100, y, 50, s.rightWord);
        d.value(150, y, 40, s.right);
        y += 6;
    }
    // The words are held by value, since the last one is looked up in values while the others come
    // from t.
    const struct {
        QString word;
        const char *time;
        const char *percent;
    } thresholds[] = {{t.spo290, "QRLab90", "QRLab90per"},
                      {t.spo280, "QRLab80", "QRLab80per"},
                      {t.spo270, "QRLab70", "QRLab70per"},
                      {t.spo260, "QRLab60", "QRLab60per"},
                      {values.value(QStringLiteral("QRLab_88")), "QRLab88", "QRLab88per"}};
    y = 32;
    for (const auto &th : thresholds) {
        d.word(0, y, 70, th.word);
        d.value(70, y, 50, th.time);
        d.value(120, y, 30, th.percent, Qt::AlignRight);
        y += 6;
    }
    d.value(0, 63, DesignWidthMm, "QRLabel30");
    d.value(0, 69, DesignWidthMm, "QRLabel26");
    d.word(0, 75, 70, t.odi);
    d.value(70, 75, 126, "QRLab_ODIVal");
    const QSizeF picture = pictureSizeMm(ComReportTrendPixels);
    d.add(ReportItem::picture(QRectF((DesignWidthMm - picture.width()) / 2, 82, picture.width(), picture.height()),
                              trend));
    // The closing block starts 2 mm below the picture, at about 203 mm; the detail band's height
    // below repeats this sum as 84 + picture height.
    d.setTop(82 + picture.height() + 2);
    closingBlock(d, t.header);

    r.bands = {ReportBand{BandKind::PageHeader, HeaderBlockMm, head.items()},
               ReportBand{BandKind::Detail, 84 + picture.height() + ClosingBlockMm, d.items()}};
    return r;
}

ReportDefinition buildDesReport(const DesReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                const RowSource *rows)
{
    ReportDefinition r;
    r.page = portrait();
    r.rows = rows;

    // Columns: event number (no head), start, end, duration, onset, lowest
    // SpO2, lowest and highest pulse rate.
    const QByteArray startMask = t.startMask.toLatin1();
    // The columns join without gaps from 0 to 196 mm. startMask has to stay a named variable, as
    // its column keeps only a pointer to the bytes.
    const ListFormColumn columns[] = {{0, 12, "EventNo", nullptr},     {12, 36, "Start", startMask.constData()},
                                      {48, 24, "Finish", DesTimeMask}, {72, 24, "Duration", DesTimeMask},
                                      {96, 22, "Onset", nullptr},      {118, 22, "Low", nullptr},
                                      {140, 28, "PrLo", nullptr},      {168, 28, "PrHi", nullptr}};

    BandBuilder head(values);
    headerBlock(head, t.header, hospital);
    head.setTop(HeaderBlockMm + 1);
    recordBlock(head, t.header);
    head.setTop(HeaderBlockMm + 1 + RecordBlockMm + 1);
    head.word(12, 0, 128, t.spo2, Qt::AlignHCenter);
    head.word(140, 0, 56, t.Pr, Qt::AlignHCenter);
    const QString *heads[] = {&t.Start, &t.End, &t.Dur, &t.Onset, &t.Low, &t.Prlo, &t.PrHi};
    // heads has no entry for the event number, hence columns[i + 1].
    for (size_t i = 0; i < std::size(heads); ++i)
        head.word(columns[i + 1].x, 6, columns[i + 1].w, *heads[i], Qt::AlignHCenter);
    head.line(12);
    const double headHeight = HeaderBlockMm + 1 + RecordBlockMm + 1 + 14;

    setListFormBands(r, head, headHeight, columns, values, t.header);
    return r;
}

} // namespace tl::report
