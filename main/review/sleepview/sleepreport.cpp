/*
 * Turns one finished sleep analysis run into what the sleep page and its reports display. The text
 * functions read two halves of the run: run.sleep, whose labels are partly ready-made strings, and
 * run.spo2, whose raw times and counts are first converted or handed to the shared SpO2 report
 * code. The report filler builds its result form by form, and some SpO2 forms receive values in
 * two separate steps with different conditions. The picture function stacks four charts in one
 * image and takes its value axes from the same range function the screen uses. No state is kept
 * between calls.
 */
#include "review/sleepview/sleepreport.h"

#include "charts/render/chart.h"
#include "review/report/forms/rangereport.h"
#include "review/reviewwindow/resultlabels.h"
#include "tl/dateformat.h"

#include <QPainter>

namespace tl::sleepview {

using analysis::BlockLabels;

SleepSummaryTexts sleepSummaryTexts(const analysis::SleepViewAnalysis &run)
{
    // Sleep counts and indexes come from run.sleep, but the desaturation and pulse event texts
    // come from run.spo2, so a run must have both halves filled for a complete page.
    const analysis::SleepResults &s = run.sleep;
    SleepSummaryTexts t;
    t.lblSnEvCnt = QString::number(s.SnoreEventCount);
    t.lblHypEvCnt = QString::number(s.HypEventCount);
    t.lblApnEvCnt = QString::number(s.ApnEventCount);
    const review::RangeResultTexts range = review::rangeResultTexts(run.spo2);
    t.lblSnuSeCnt = range.seCount;
    t.lblSnuPeCnt = range.peCount;
    t.lblSnuOdiVal = range.odi;
    t.lblSnoreIV = analysis::indexText(s.SnoreIndexValue);
    t.lblHypIV = analysis::indexText(s.HypopneaIndexValue);
    t.lblApnIV = analysis::indexText(s.ApneaIndexValue);
    // The page takes the AHI text as it stands, while fillSleepReport replaces its decimal point
    // with the user's separator.
    t.lblAHIv = s.ahiText();
    // The page titles these in the user's language: the numbers alone.
    t.lblLrr = s.labels.lblRrMinV;
    t.lblHrr = s.labels.lblRrMaxV;
    t.lblMrr = s.labels.lblRrAveV;
    return t;
}

BlockLabels spo2BlockLabels(const analysis::RangeAnalysis &r, const QString &FormatDate)
{
    // A range that was not analysed gives four empty labels, so its unset times are never
    // formatted as dates.
    if (!r.analysed)
        return {};
    return analysis::blockLabels({r.RangeStartTime, r.RangeEndTime, r.RangeSpanTime, r.AnalyzedTime}, FormatDate);
}

namespace {

// The names must be in the order start, end, duration, analysed. The array size in the parameter
// is not checked by the compiler, so each table passed here needs four entries.
void putBlock(report::LabelValues &v, const char *const names[4], const BlockLabels &b)
{
    v[QLatin1String(names[0])] = b.start;
    v[QLatin1String(names[1])] = b.end;
    v[QLatin1String(names[2])] = b.duration;
    v[QLatin1String(names[3])] = b.analyzed;
}

// Changes the analysis range into the report's input. Start and end become calendar times, while
// the two durations stay plain time values.
report::Spo2RangeResults rangeResults(const analysis::RangeAnalysis &r)
{
    report::Spo2RangeResults x;
    // One valid sample is enough for this flag, a lower bar than the one behind Spo2ReportReady.
    x.ReportAnalysisOk = r.ValidSampleCount >= 1;
    x.rangeStart = toQDateTime(fromMs(r.RangeStartTime));
    x.rangeEnd = toQDateTime(fromMs(r.RangeEndTime));
    x.RangeDuration = fromMs(r.RangeSpanTime);
    x.AnalyzedTime = fromMs(r.AnalyzedTime);
    x.SeEventCount = r.SeEventCount;
    x.OdiValue = r.OdiValue;
    x.RangeSampleCount = r.ValidSampleCount;
    // These stay sample counts here. The report code turns them into a share of the analysed time:
    // 25 of 100 samples in 7 hours gives 01:45:00.
    x.SamplesBelow90 = r.ThresholdCounts[analysis::kBelow90];
    x.SamplesBelow80 = r.ThresholdCounts[analysis::kBelow80];
    x.SamplesBelow70 = r.ThresholdCounts[analysis::kBelow70];
    x.SamplesBelow60 = r.ThresholdCounts[analysis::kBelow60];
    x.SamplesBelowEventLevel = r.ThresholdCounts[analysis::kBelowEventLevel];
    return x;
}

} // namespace

SleepReportValues fillSleepReport(const analysis::SleepViewAnalysis &run, const QString &FormatDate,
                                  const QString &lblDays, QChar decimalPoint)
{
    SleepReportValues v;
    const analysis::RangeAnalysis &r = run.spo2;
    const analysis::SleepResults &s = run.sleep;
    const analysis::SleepEventLabels &e = s.labels;

    // The SpO2 forms need the same eleven points as the trend's report;
    // below that they would show the header alone.
    v.Spo2ReportReady = report::analysisRefusal(r) == report::TrendReportRefusal::None;
    if (v.Spo2ReportReady) {
        const review::SummaryLabels sum = review::summaryLabels(r, decimalPoint);
        v.Form_ListChart[QStringLiteral("QRLab_time")] = sum.QRLab_time;
        // The label names count from 1 while the array counts from 0, so element 0 goes to
        // QRLab_time1.
        for (size_t i = 0; i < sum.QRLab_timeN.size(); ++i)
            v.Form_ListChart[QStringLiteral("QRLab_time%1").arg(i + 1)] = sum.QRLab_timeN[i];
        v.Form_ListChart[QStringLiteral("QRLab_sj")] = sum.QRLab_sj;
        // The table holds pointers into sum, so it must not be used after this block ends.
        const std::pair<const char *, const QString *> com[] = {
            {"Qhipulse", &sum.Qhipulse},     {"Qlopulse", &sum.Qlopulse},     {"QmapPulse", &sum.QmapPulse},
            {"Qhispo2", &sum.Qhispo2},       {"Qlospo2", &sum.Qlospo2},       {"Qmapspo2", &sum.Qmapspo2},
            {"QRLab90per", &sum.QRLab90per}, {"QRLab80per", &sum.QRLab80per}, {"QRLab70per", &sum.QRLab70per},
            {"QRLab60per", &sum.QRLab60per}, {"QRLab88per", &sum.QRLab88per}};
        for (const auto &[name, text] : com)
            v.Form_comReport[QLatin1String(name)] = *text;
        for (const auto &[name, text] : review::levelLabels(r, decimalPoint))
            v.Form_TimeList[name] = text;
    }

    // Copied from the sleep event window's blocks.
    static const char *const respRpt[] = {"lblStartRespV", "lblEndRespV", "QRLab_DurationV", "QRLab_AnalyzedV"};
    // The same block as respRpt under other label names. Form_apnReport is left out of the SpO2
    // loop further down, which uses these same names, so its respiration times are not
    // overwritten.
    static const char *const respApn[] = {"QRLab_TRcdDate", "QRLab_TRcdEnd", "QRLab_TDuration", "QRLab_AnalyzedV"};
    static const char *const snore[] = {"lblStartSnV", "lblEndSnV", "lblDurationSnV", "lblAnalyzedSnV"};
    static const char *const spo2[] = {"lblStartSpV", "lblEndSpV", "lblDurationSpV", "lblAnalyzedSpV"};
    static const char *const rate[] = {"lblStartRrV", "lblEndRrV", "lblDurationRrV", "lblAnalyzedRrV"};
    putBlock(v.Form_Report, respRpt, e.block);
    putBlock(v.Form_apnReport, respApn, e.block);
    putBlock(v.Form_Report, snore, e.block2);
    // The only block here built from the SpO2 range; the others were formatted along with the
    // sleep labels.
    putBlock(v.Form_Report, spo2, spo2BlockLabels(r, FormatDate));
    putBlock(v.Form_Report, rate, e.block4);

    // Computed.
    const QString withTime = FormatDate + QStringLiteral(" hh:mm:ss");
    // In formatDateTime patterns MM after HH means minutes, not months, so both spellings give a
    // clock time such as 22:01:30.
    const QString withTimeD = FormatDate + QStringLiteral(" HH:MM:SS");
    auto clock = [](MsTime span, const char *pattern) { return formatDateTime(QLatin1String(pattern), fromMs(span)); };
    // A start of zero means there is no body position recording. The label is still set, to an
    // empty text.
    v.Form_Report[QStringLiteral("lblStEnd_body")] =
        s.BodyStartTime > 0 ? formatDateTime(withTime, fromMs(s.BodyStartTime)) + QStringLiteral(" - ")
                                  + formatDateTime(withTime, fromMs(s.BodyEndTime))
                            : QString();
    v.Form_Report[QStringLiteral("lblDurationBodyV")] =
        s.BodySpanTime > 0 ? clock(s.BodySpanTime, "hh:mm:ss") : QString();
    // Tested on the span, not on the analysed time, so both body durations are shown or blank
    // together.
    v.Form_Report[QStringLiteral("lblAnalyzedBodyV")] =
        s.BodySpanTime > 0 ? clock(s.BodyAnalyzedTime, "hh:mm:ss") : QString();
    // With 3 apneas and 4 hypopneas the text reads 3 + 4 = 7. Only a copy of the AHI text has its
    // point replaced, so the run itself stays unchanged.
    v.Form_apnReport[QStringLiteral("lblAH")] =
        QStringLiteral("AH = APN + HYP = ") + QString::number(s.ApnEventCount) + QStringLiteral(" + ")
        + QString::number(s.HypEventCount) + QStringLiteral(" = ") + QString::number(s.ApnEventCount + s.HypEventCount)
        + QStringLiteral("         AHI = ") + QString(s.ahiText()).replace(QLatin1Char('.'), decimalPoint);
    // A longest duration of zero means no such event was found; its start is then left blank too.
    const bool hyp = s.LongestHypDuration > 0, apn = s.LongestApnDuration > 0;
    v.Form_Report[QStringLiteral("lblLongestHypV")] = hyp ? clock(s.LongestHypDuration, "HH:MM:SS") : QString();
    v.Form_Report[QStringLiteral("lblStartHypV")] =
        hyp ? formatDateTime(withTimeD, fromMs(s.LongestHypStart)) : QString();
    v.Form_Report[QStringLiteral("lblLongestApnV")] = apn ? clock(s.LongestApnDuration, "HH:MM:SS") : QString();
    v.Form_Report[QStringLiteral("lblStartApnV")] =
        apn ? formatDateTime(withTimeD, fromMs(s.LongestApnStart)) : QString();

    // This test is looser than Spo2ReportReady, so a very short range can put record times into
    // these forms while the flag stays false.
    if (r.ValidSampleCount > 0) {
        const report::LabelValues spo2Values =
            report::FillSpo2Results(rangeResults(r), FormatDate, lblDays, decimalPoint);
        for (report::LabelValues *form : {&v.Form_ListChart, &v.Form_TimeList, &v.Form_comReport, &v.Form_desReport})
            for (const char *name : {"QRLab_TRcdDate", "QRLab_TRcdEnd", "QRLab_TDuration", "QRLab_AnalyzedV"})
                (*form)[QLatin1String(name)] = spo2Values.value(QLatin1String(name));
        for (report::LabelValues *form : {&v.Form_comReport, &v.Form_ListChart})
            (*form)[QStringLiteral("QRLab_ODIVal")] = spo2Values.value(QStringLiteral("QRLab_ODIVal"));
        // These hold the time spent below each level; the percentages went into the labels ending
        // in "per" above.
        for (const char *name : {"QRLab90", "QRLab80", "QRLab70", "QRLab60", "QRLab88"})
            v.Form_comReport[QLatin1String(name)] = spo2Values.value(QLatin1String(name));
    }
    return v;
}

SleepAxisRanges sleepAxisRanges(const charts::SampleSeries &spo2, const charts::SampleSeries &pr)
{
    SleepAxisRanges a;
    // Only the lower limit moves, and each reading is compared with the limit as already widened.
    // A reading of 48 gives 43, a following 45 changes nothing, and a later 43 gives 38. Null and
    // zero readings are skipped, or one dropout would pull the axis below zero.
    for (int i = 0; i < spo2.count(); ++i)
        if (!spo2.isNull(i) && spo2.y(i) > 0 && spo2.y(i) <= a.spo2Lo)
            a.spo2Lo = spo2.y(i) - 5;
    for (int i = 0; i < pr.count(); ++i) {
        if (pr.isNull(i) || pr.y(i) <= 0)
            continue;
        // The limits only move apart from 30 and 180, so one reading can never meet both
        // conditions.
        if (pr.y(i) <= a.prLo)
            a.prLo = pr.y(i) - 5;
        else if (pr.y(i) >= a.prHi)
            a.prHi = pr.y(i) + 5;
    }
    return a;
}

QImage renderSleepReportPicture(SleepPageSeries &series, MsTime from, MsTime to, const PictureColours &colours,
                                QSize size)
{
    using charts::Chart;
    using charts::SeriesKind;
    using charts::SeriesStyle;
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it must be filled before anything is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    // For the default height of 610 the SpO2 chart gets 285 pixels, the two event rows 48, and the
    // pulse chart the remaining 277 from row 333 down.
    const int spo2Height = size.height() / 2 - 20;
    constexpr int kMarkRow = 24;
    const int prTop = spo2Height + 2 * kMarkRow;
    struct Row {
        // Not owned: the charts draw straight from the caller's series.
        charts::SampleSeries *data;
        SeriesStyle style;
        double lo, hi;
        QRect rect;
        bool labels;
    };
    // Chart colours hold red in the lowest byte, so 255 is red and this value is blue.
    SeriesStyle marks(SeriesKind::EventMarks, 0xFF0000);
    const SleepAxisRanges axes = sleepAxisRanges(series.data.ss_snuSpo2A, series.data.ss_snuPrA);
    const Row rows[] = {
        {&series.data.ss_snuSpo2A, SeriesStyle(SeriesKind::Line, colours.spo2), axes.spo2Lo, axes.spo2Hi,
         QRect(0, 0, size.width(), spo2Height), false},
        {&series.ss_snuSeA, marks, 0, 5, QRect(0, spo2Height, size.width(), kMarkRow), false},
        {&series.ss_snuPeA, marks, 0, 5, QRect(0, spo2Height + kMarkRow, size.width(), kMarkRow), false},
        {&series.data.ss_snuPrA, SeriesStyle(SeriesKind::Line, colours.pr), axes.prLo, axes.prHi,
         QRect(0, prTop, size.width(), size.height() - prTop), true},
    };
    for (const Row &row : rows) {
        Chart chart;
        chart.addSeries(row.data, row.style);
        chart.leftAxis().setRange(row.lo, row.hi);
        chart.leftAxis().setLabelsVisible(row.style.kind != SeriesKind::EventMarks);
        chart.bottomAxis().setLabelsVisible(row.labels);
        chart.bottomAxis().setLabelPattern(QStringLiteral("hh:nn"));
        // Left and right margins are the same in each row, which keeps an event mark exactly under
        // its moment on the curve. Only the bottom row needs room for time labels.
        chart.setMargins(QMargins(44, 4, 12, row.labels ? 20 : 2));
        chart.setBottomRange(fromMs(from), fromMs(to));
        chart.setCursorVisible(false);
        // Each chart paints from its own origin. Without the restore, the next row would be
        // shifted by the offsets of the rows before it.
        p.save();
        p.translate(row.rect.topLeft());
        chart.paint(p, QRect(QPoint(0, 0), row.rect.size()), false);
        p.restore();
    }
    // The painter must finish before the image is returned, because its destructor runs only after
    // the return value has been made.
    p.end();
    return image;
}

} // namespace tl::sleepview
