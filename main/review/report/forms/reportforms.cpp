#include "review/report/forms/reportforms.h"

namespace tl::report {

namespace {

constexpr double PrintWidthMm = 196.0; // A4 less 7 mm on each side
constexpr double RowMm = 5.0;

QFont textFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

class BandBuilder
{
public:
    explicit BandBuilder(const LabelValues &values) : m_values(values) { }

    // A fixed or loaded word.
    void word(double x, double y, double w, const QString &text, Qt::Alignment align = Qt::AlignLeft)
    {
        ReportItem item = ReportItem::label(QRectF(x, m_top + y, w, RowMm), text);
        item.font = textFont(9);
        item.alignment = align | Qt::AlignVCenter;
        m_items.append(item);
    }
    // A label whose text the filling writes, found by its name.
    void value(double x, double y, double w, const char *name, Qt::Alignment align = Qt::AlignLeft)
    {
        word(x, y, w, m_values.value(QString::fromLatin1(name)), align);
    }
    void add(ReportItem item)
    {
        item.rectMm.translate(0, m_top);
        m_items.append(item);
    }
    void line(double y) { add(ReportItem::line(QRectF(0, y, PrintWidthMm, 0))); }
    // Further items are placed from this height of the band on.
    void setTop(double top) { m_top = top; }
    QList<ReportItem> items() const { return m_items; }

private:
    const LabelValues &m_values;
    QList<ReportItem> m_items;
    double m_top = 0;
};

// Hospital lines, patient rows and the framed title: 43 mm.
constexpr double HeaderBlockMm = 43.0;
void headerBlock(BandBuilder &b, const HeaderWords &w, const HospitalHeader &h)
{
    ReportItem hospital = ReportItem::label(QRectF(0, 0, 125, 7), h.hospitalname);
    hospital.font = textFont(12, true);
    b.add(hospital);
    b.word(0, 7, 125, h.hospaddr);
    b.word(130, 0, 20, w.hosptel);
    b.word(150, 0, 46, h.hosptel);
    b.word(130, 6, 20, w.hospfax);
    b.word(150, 6, 46, h.hospfax);
    b.line(13);
    b.word(0, 15, 18, w.Name);
    b.value(18, 15, 62, "QRLab_TName");
    b.word(82, 15, 14, w.ID);
    b.value(96, 15, 34, "QRLab_TID");
    b.word(132, 15, 22, w.Bir);
    b.value(154, 15, 42, "QRLab_TBir");
    b.word(0, 21, 18, w.Address);
    b.value(18, 21, 178, "QRLab_TAddr");
    b.word(0, 27, 18, w.Height);
    b.value(18, 27, 22, "QRLab_THeight");
    b.word(42, 27, 18, w.Weight);
    b.value(60, 27, 22, "QRLab_TWeight");
    b.value(84, 27, 28, "lblBMI");
    b.word(114, 27, 12, w.Sex);
    b.value(126, 27, 18, "QRLab_TSex");
    b.word(146, 27, 14, w.Tel);
    b.value(160, 27, 36, "QRLab_TTel");
    b.add(ReportItem::frame(QRectF(0, 33, PrintWidthMm, 9)));
    ReportItem title = ReportItem::label(QRectF(0, 33, PrintWidthMm, 9), w.Title);
    title.font = textFont(14, true);
    title.alignment = Qt::AlignCenter;
    b.add(title);
}

// Start, end, duration and analysed time of the range: 12 mm.
constexpr double RecordBlockMm = 12.0;
void recordBlock(BandBuilder &b, const HeaderWords &w)
{
    b.word(0, 0, 32, w.RcdTime);
    b.value(32, 0, 66, "QRLab_TRcdDate");
    b.word(100, 0, 32, w.RcdEnd);
    b.value(132, 0, 64, "QRLab_TRcdEnd");
    b.word(0, 6, 32, w.Duration);
    b.value(32, 6, 66, "QRLab_TDuration");
    b.word(100, 6, 32, w.Analyzed);
    b.value(132, 6, 64, "QRLab_AnalyzedV");
}

// A line, the comment word with room below, the doctor's word with room for
// a signature, and the closing line: 30 mm.
constexpr double ClosingBlockMm = 30.0;
void closingBlock(BandBuilder &b, const HeaderWords &w)
{
    b.line(0);
    b.word(0, 2, 60, w.comment);
    b.word(120, 20, 30, w.doctor);
    b.line(28);
}

PageSetup portrait()
{
    PageSetup p;
    p.marginsMm = QMarginsF(7, 10, 7, 10);
    return p;
}

} // namespace

QStringList desReportDateTimeFields()
{
    return {QStringLiteral("Start"), QStringLiteral("Finish"), QStringLiteral("Duration")};
}

QSizeF pictureSizeMm(const QSize &pixels)
{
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
    double y = 13;
    for (const auto &s : stats) {
        d.word(0, y, 50, s.leftWord);
        d.value(50, y, 40, s.left);
        d.word(100, y, 50, s.rightWord);
        d.value(150, y, 40, s.right);
        y += 6;
    }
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
    d.value(0, 63, PrintWidthMm, "QRLabel30");
    d.value(0, 69, PrintWidthMm, "QRLabel26");
    d.word(0, 75, 70, t.odi);
    d.value(70, 75, 126, "QRLab_ODIVal");
    const QSizeF picture = pictureSizeMm(ComReportTrendPixels);
    d.add(ReportItem::picture(QRectF((PrintWidthMm - picture.width()) / 2, 82, picture.width(), picture.height()),
                              trend));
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
    struct Column {
        double x, w;
        const char *field;
        const char *mask;
    };
    const Column columns[] = {{0, 12, "EventNo", nullptr},     {12, 36, "Start", DesStartMask},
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
    for (size_t i = 0; i < std::size(heads); ++i)
        head.word(columns[i + 1].x, 6, columns[i + 1].w, *heads[i], Qt::AlignHCenter);
    head.line(12);
    const double headHeight = HeaderBlockMm + 1 + RecordBlockMm + 1 + 14;

    QList<ReportItem> detail;
    for (const Column &c : columns) {
        ReportItem item = ReportItem::dataField(QRectF(c.x, 0.5, c.w, RowMm), QString::fromLatin1(c.field),
                                                c.mask ? QString::fromLatin1(c.mask) : QString());
        item.font = textFont(9);
        item.alignment = Qt::AlignCenter;
        detail.append(item);
    }

    BandBuilder summary(values);
    summary.setTop(2);
    closingBlock(summary, t.header);

    r.bands = {ReportBand{BandKind::PageHeader, headHeight, head.items()},
               ReportBand{BandKind::Detail, RowMm + 1, detail},
               ReportBand{BandKind::Summary, ClosingBlockMm + 2, summary.items()}};
    return r;
}

} // namespace tl::report
