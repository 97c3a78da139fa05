/*
 * Turns the analysis of a chosen time range into the label texts and pictures of the SpO2 forms.
 * Two checks say whether a report can be made: one on the length of the window, one on the amount
 * of data. spo2FormValues is the main path: it starts each form from the patient header, stops
 * there if the analysis is refused, and otherwise adds the shared results and each form's own
 * values. The smaller functions each translate one part of the analysis into label names and
 * texts.
 */
#include "review/report/forms/rangereport.h"

#include "review/report/forms/resultforms.h"
#include "review/reviewwindow/resultlabels.h"

namespace tl::report {

namespace {

// Results carry spans as fractions of a day: 21600000 ms, or six hours, gives 0.25.
double days(MsTime ms) { return double(ms) / double(kMsPerDay); }

} // namespace

TrendReportRefusal trendWindowRefusal(MsTime trendWindowMs)
{
    // A window of exactly the maximum length is still accepted.
    return trendWindowMs > MaxReportWindowMs ? TrendReportRefusal::WindowTooLong : TrendReportRefusal::None;
}

TrendReportRefusal analysisRefusal(const analysis::RangeAnalysis &r)
{
    // The index difference is one less than the number of points from first to last, so a range
    // passes once it spans MinReportPoints steps. The analysed flag is tested first, and a range
    // without a valid sample is refused whatever its length.
    if (!r.analysed || r.RangeLastIndex - r.RangeFirstIndex < MinReportPoints || r.ValidSampleCount < 1)
        return TrendReportRefusal::LackData;
    return TrendReportRefusal::None;
}

Spo2RangeResults spo2RangeResults(const analysis::RangeAnalysis &r)
{
    using namespace analysis;
    Spo2RangeResults s;
    // This flag is looser than analysisRefusal, because it doesn't look at the index span. A short
    // range can have it set and still be refused.
    s.ReportAnalysisOk = r.analysed && r.ValidSampleCount > 0;
    s.rangeStart = toQDateTime(fromMs(r.RangeStartTime));
    s.rangeEnd = toQDateTime(fromMs(r.RangeEndTime));
    s.RangeDuration = days(r.RangeSpanTime);
    s.AnalyzedTime = days(r.AnalyzedTime);
    s.SeEventCount = r.SeEventCount;
    s.OdiValue = r.OdiValue;
    // The sample count is that of the valid samples, not of all points in the range.
    s.RangeSampleCount = r.ValidSampleCount;
    s.SamplesBelow90 = r.ThresholdCounts[kBelow90];
    s.SamplesBelow80 = r.ThresholdCounts[kBelow80];
    s.SamplesBelow70 = r.ThresholdCounts[kBelow70];
    s.SamplesBelow60 = r.ThresholdCounts[kBelow60];
    s.SamplesBelowEventLevel = r.ThresholdCounts[kBelowEventLevel];
    return s;
}

LabelValues listChartValues(const analysis::RangeAnalysis &r, QChar decimalPoint)
{
    // The first label has no number and the bins are read from index 1: QRLab_sc takes bin 1,
    // QRLab_sc1 takes bin 2, and QRLab_sc7 takes bin 8. Bin 0 is not shown.
    LabelValues v;
    v[QStringLiteral("QRLab_tsc")] = QString::number(r.SeEventCount);
    v[QStringLiteral("QRLab_tpc")] = QString::number(r.PeEventCount);
    // Lowest SpO2 of the events in bins of five: 95-99 down to 60-64, then
    // everything below 60 together.
    for (int i = 0; i < 8; ++i)
        v[i == 0 ? QStringLiteral("QRLab_sc") : QStringLiteral("QRLab_sc%1").arg(i)] =
            QString::number(r.DesatLowBins[size_t(i + 1)]);
    v[QStringLiteral("QRLab_sc8")] = QString::number(r.DesatBelow60Count);
    v[QStringLiteral("QRLab_event")] = QString::number(r.EventsBelowLevel);
    const review::SummaryLabels s = review::summaryLabels(r, decimalPoint);
    // The unnumbered label has its own field. The numbered ones start at 1 while the array starts
    // at 0, so QRLab_time1 takes element 0 and QRLab_time8 takes element 7.
    v[QStringLiteral("QRLab_time")] = s.QRLab_time;
    for (int i = 0; i < 8; ++i)
        v[QStringLiteral("QRLab_time%1").arg(i + 1)] = s.QRLab_timeN[size_t(i)];
    v[QStringLiteral("QRLab_sj")] = s.QRLab_sj;
    return v;
}

// The label names come from levelLabels itself, so a new level there reaches this form without a
// change here.
LabelValues timeListValues(const analysis::RangeAnalysis &r, QChar decimalPoint)
{
    LabelValues v;
    for (const auto &[label, text] : review::levelLabels(r, decimalPoint))
        v[label] = text;
    return v;
}

LabelValues comReportValues(const analysis::RangeAnalysis &r, QChar decimalPoint)
{
    // The percent labels and the pulse and SpO2 figures come from the same summaryLabels call that
    // listChartValues makes, so the forms agree with each other.
    const review::SummaryLabels s = review::summaryLabels(r, decimalPoint);
    return {{QStringLiteral("Qhipulse"), s.Qhipulse},     {QStringLiteral("Qlopulse"), s.Qlopulse},
            {QStringLiteral("QmapPulse"), s.QmapPulse},   {QStringLiteral("Qhispo2"), s.Qhispo2},
            {QStringLiteral("Qlospo2"), s.Qlospo2},       {QStringLiteral("Qmapspo2"), s.Qmapspo2},
            {QStringLiteral("QRLab90per"), s.QRLab90per}, {QStringLiteral("QRLab80per"), s.QRLab80per},
            {QStringLiteral("QRLab70per"), s.QRLab70per}, {QStringLiteral("QRLab60per"), s.QRLab60per},
            {QStringLiteral("QRLab88per"), s.QRLab88per}};
}

// A label held by both takes the text of from; labels found just in into stay. The order of calls
// therefore decides which text is printed.
void mergeValues(LabelValues &into, const LabelValues &from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into[it.key()] = it.value();
}

Spo2FormValues spo2FormValues(const LabelValues &header, const analysis::RangeAnalysis &r, const QString &dateFormat,
                              const QString &lblDays, QChar decimalPoint)
{
    Spo2FormValues f;
    // The loop runs over pointers so that it writes into the four members of f and not into
    // copies.
    for (LabelValues *form : {&f.com, &f.list, &f.time, &f.des})
        *form = header;
    // A refused range leaves all four forms with the header alone, so no figures from too little
    // data are printed. Past this point ReportAnalysisOk is true as well, since this check demands
    // more.
    if (analysisRefusal(r) != TrendReportRefusal::None)
        return f;
    const LabelValues results = FillSpo2Results(spo2RangeResults(r), dateFormat, lblDays, decimalPoint);
    // The threshold times are the summary's; the others show the record block
    // (and the brief analysis the ODI line).
    static const QStringList recordBlock{QStringLiteral("QRLab_TRcdDate"), QStringLiteral("QRLab_TRcdEnd"),
                                         QStringLiteral("QRLab_TDuration"), QStringLiteral("QRLab_AnalyzedV")};
    // The summary takes all the results. Its own figures are merged second and win if a label is
    // in both.
    mergeValues(f.com, results);
    mergeValues(f.com, comReportValues(r, decimalPoint));
    // Each of the other forms gets four labels by name, so the threshold times can't slip in. A
    // label missing from results is written as empty text.
    for (LabelValues *form : {&f.list, &f.time, &f.des})
        for (const QString &label : recordBlock)
            (*form)[label] = results.value(label);
    // This is the one result beyond the record block that the brief analysis shares with the
    // summary.
    f.list[QStringLiteral("QRLab_ODIVal")] = results.value(QStringLiteral("QRLab_ODIVal"));
    mergeValues(f.list, listChartValues(r, decimalPoint));
    mergeValues(f.time, timeListValues(r, decimalPoint));
    return f;
}

ListChartPictures listChartPictures(const analysis::RangeAnalysis &r, const ReportChartTexts &eventTexts,
                                    const ReportChartTexts &timeTexts)
{
    // Just timePoints is taken from these labels; the decimal point is an argument the call needs.
    const review::SummaryLabels s = review::summaryLabels(r, QLatin1Char('.'));
    return {renderEventChartPicture(r.listChart, eventTexts, ListChartPicturePixels),
            renderTimeChartPicture(s.timePoints, r.listChart.chartTiAxisStart, timeTexts, ListChartPicturePixels)};
}

} // namespace tl::report
