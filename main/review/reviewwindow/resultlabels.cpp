/*
 * Turns the counts and sums of a range analysis into the texts and chart points that the reports
 * show. Percentages and means are scaled to tenths and pass through one rounding routine, so they
 * share rounding and decimal separator. The functions keep no state and depend only on their
 * arguments. A range without valid samples gives "0" for shares and means instead of a division by
 * zero.
 */
#include "review/reviewwindow/resultlabels.h"

#include <cmath>

namespace tl::review {

// Works on whole tenths, so no binary fraction reaches the text: 125 gives "12.5", 120 gives "12",
// and 124.5 rounds to 124 and gives "12.4".
QString shortestTenths(double tenths, QChar decimalPoint)
{
    const double r = std::nearbyint(tenths); // the default mode: halves to even
    const auto whole = int64_t(r);
    const int64_t intPart = whole / 10;
    const int64_t frac = std::abs(whole % 10);
    // Division truncates toward zero, so -5 has the integer part 0 and would lose its sign; the
    // minus is added here for "-0.5". For -125 the integer part -12 carries it already.
    QString text = (whole < 0 && intPart == 0 ? QStringLiteral("-") : QString()) + QString::number(intPart);
    if (frac != 0)
        text += decimalPoint + QString::number(frac);
    return text;
}

QString percentText(int64_t count, int valid, QChar decimalPoint)
{
    if (valid < 1)
        return QStringLiteral("0");
    // One sample of three: 0.3333 x 1000 = 333.3, rounded to 333 tenths, shown as "33.3".
    return shortestTenths(double(count) / valid * 10 * 100, decimalPoint);
}

QString meanText(int64_t sum, int valid, QChar decimalPoint)
{
    if (valid < 1)
        return QStringLiteral("0");
    // A sum of 290 over 3 samples is 96.67, hence 966.7 tenths, rounded to 967 and shown as
    // "96.7".
    return shortestTenths(double(sum) / valid * 10, decimalPoint);
}

SummaryLabels summaryLabels(const analysis::RangeAnalysis &r, QChar dp)
{
    using namespace analysis;
    const int v = r.ValidSampleCount;
    const auto &c = r.ThresholdCounts;
    auto pct = [&](int i) { return percentText(c[size_t(i)], v, dp); };
    SummaryLabels s;
    s.QRLab_time = pct(kSpo2Any);
    // Relies on the eight constants from kBelow95 on being consecutive, in steps of five levels
    // down to 60. Reordering them would put shares under the wrong labels.
    for (int i = 0; i < 8; ++i)
        s.QRLab_timeN[size_t(i)] = pct(kBelow95 + i);
    s.QRLab_sj = pct(kBelowEventLevel);
    s.Qhipulse = QString::number(r.RangeStats.PrMax);
    s.Qlopulse = QString::number(r.RangeStats.PrMin);
    // Over the samples with a pulse reading: a missing pulse must not pull
    // the mean down, nor a missing SpO2 push it up.
    s.QmapPulse = meanText(r.RangeStats.PrSum, r.PrSampleCount, dp);
    s.Qhispo2 = QString::number(r.RangeStats.Spo2Max);
    s.Qlospo2 = QString::number(r.RangeStats.Spo2Min);
    s.Qmapspo2 = meanText(r.RangeStats.Spo2Sum, v, dp);
    const QString percent = QStringLiteral("%");
    s.QRLab90per = pct(kBelow90) + percent;
    s.QRLab80per = pct(kBelow80) + percent;
    s.QRLab70per = pct(kBelow70) + percent;
    s.QRLab60per = pct(kBelow60) + percent;
    s.QRLab88per = pct(kBelowEventLevel) + percent;
    // The chart needs numbers, so this rounds to a tenth without making text; with no valid
    // samples the curve lies at 0.
    auto share = [&](int i) { return v > 0 ? std::nearbyint(double(c[size_t(i)]) / v * 1000) / 10 : 0.0; };
    const std::pair<double, int> points[] = {{100, kSpo2Any}, {95, kBelow95}, {90, kBelow90}, {85, kBelow85},
                                             {80, kBelow80},  {75, kBelow75}, {70, kBelow70}, {65, kBelow65},
                                             {60, kBelow60},  {50, kBelow50}, {40, kBelow40}, {30, kBelow30}};
    // x = 100 carries the share of kSpo2Any, the other points the share below their level. The
    // steps widen from 5 to 10 after 60.
    for (const auto &[x, i] : points)
        s.timePoints.emplace_back(x, share(i));
    return s;
}

// The count of 80 comes from 61 single levels (100 to 40), 6 decade sums, "less40" and 12 pulse
// bands. A decade's sum directly follows its lowest level.
std::vector<std::pair<QString, QString>> levelLabels(const analysis::RangeAnalysis &r, QChar dp)
{
    const auto &L = r.LevelCounts;
    const int v = r.ValidSampleCount;
    std::vector<std::pair<QString, QString>> out;
    out.reserve(80);
    static const char *decadeNames[] = {"time90s", "time80s", "time70s", "time60s", "time50s", "time40s"};
    // 100 .. 90 exactly, then the 90s sum; each lower decade: 89 .. 80, sum.
    for (int lvl = 100; lvl >= 40; --lvl) {
        out.emplace_back(QStringLiteral("time%1").arg(lvl), percentText(L.spo2AtLevel(lvl), v, dp));
        if (lvl % 10 == 0) {
            // Level 90 gives 10 / 10 - 1 = 0, "time90s"; level 40 gives 6 - 1 = 5, "time40s".
            // Level 100 closes no decade and is skipped below.
            const int d = (100 - lvl) / 10 - (lvl == 100 ? 0 : 1);
            if (lvl == 100)
                continue;
            out.emplace_back(QLatin1String(decadeNames[d]), percentText(L.spo2Decade[size_t(d)], v, dp));
        }
    }
    out.emplace_back(QStringLiteral("less40"), percentText(L.spo2Below40, v, dp));
    static const char *prNames[] = {"time199", "time180", "time160", "time140", "time120", "time100p",
                                    "time90p", "time80p", "time70p", "time60p", "time50p", "less50"};
    // prNames and prBand are matched by position, so both must keep the same order.
    for (size_t i = 0; i < 12; ++i)
        out.emplace_back(QLatin1String(prNames[i]), percentText(L.prBand[i], v, dp));
    return out;
}

RangeResultTexts rangeResultTexts(const analysis::RangeAnalysis &r)
{
    return {QString::number(r.SeEventCount), QString::number(r.PeEventCount), r.odiText()};
}

} // namespace tl::review
