/*
 * Checks that one run of the range analysis reaches every result form, the refusal rules and the
 * report pictures with the same figures. The fixtures build short SpO2 and pulse series whose
 * sample counts can be worked out by hand, run AnalyzeSelectedRange over them and keep the result,
 * from which the tests fill the label texts. The last point of a series closes the range and is
 * not counted as a sample, so each series carries one point more than its figures need. The
 * picture tests look at single pixels by colour, and the last test reads the hospital header from
 * a temporary ini file.
 */
#include "charts/render/chart.h"
#include "review/analysis/analysistest_util.h"
#include "review/report/forms/rangereport.h"
#include "review/report/forms/reportpictures.h"
#include "review/report/forms/reporttexts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tl;
using namespace tl::report;
using namespace tl::analysis::testing;

namespace {

// One SpO2 sample per second: a dropout, 5 s at 75, 5 s at 85, 10 s at 95,
// then the point that closes the range (not itself analysed). Rising values
// hold no desaturation. The pulse rate is 70 wherever SpO2 is read.
struct AnalysedNight {
    TempProgram program;
    analysis::SampleSeries spo2, pr;
    analysis::RangeAnalysis r;

    AnalysedNight()
    {
        // The leading 0 is the dropout: it stands for no reading, so it belongs to the time span
        // but not to the sample count. In all there are 1 + 5 + 5 + 10 + 1 = 22 points, at indices
        // 0 to 21.
        std::vector<double> s{0};
        level(s, 75, 5);
        level(s, 85, 5);
        level(s, 95, 10);
        s.push_back(95);
        std::vector<double> p(s.size(), 70);
        // The pulse is missing at the same point as SpO2, so both series have the same 20 readings
        // inside the range.
        p[0] = 0;
        spo2 = seriesOf(s);
        pr = seriesOf(p);
        // The last index passed is that of the closing point, 21. The last analysed point is
        // therefore index 20, twenty seconds after the start.
        r = analysis::AnalyzeSelectedRange(spo2, pr, {0, int(s.size()) - 1}, true, program.ctx);
    }
};

} // namespace

// Fills each form's values from the same run, so the shares can be compared across forms. With 20
// samples each one weighs 5 %: ten below 90 make 50 % and five below 80 make 25 %, whichever form
// prints them.
TEST(RangeReport, ResultsOfAnAnalysedRangeInEveryForm)
{
    const AnalysedNight night;
    const analysis::RangeAnalysis &r = night.r;
    ASSERT_TRUE(r.analysed);
    ASSERT_EQ(r.SeEventCount, 0);

    const Spo2RangeResults s = spo2RangeResults(r);
    EXPECT_TRUE(s.ReportAnalysisOk);
    // 22 points less the dropout and less the closing point.
    EXPECT_EQ(s.RangeSampleCount, 20);
    EXPECT_EQ(s.rangeStart, toQDateTime(fromMs(nightStart())));
    EXPECT_EQ(s.rangeEnd, toQDateTime(fromMs(nightStart() + 20'000)));
    // RangeDuration is in days, hence the factor of 86400 seconds. The tolerance takes up the
    // rounding of a span held as a fraction of a day.
    EXPECT_NEAR(s.RangeDuration * 86400, 20, 1e-6);
    EXPECT_EQ(s.SamplesBelow90, 10);
    EXPECT_EQ(s.SamplesBelow80, 5);
    // The event level lies between 85 and 95 here, so the count equals the one below 90: five
    // samples at 75 and five at 85.
    EXPECT_EQ(s.SamplesBelowEventLevel, 10);
    EXPECT_EQ(s.SamplesBelow60, 0);

    // Ten of twenty samples below 90 over 20 s: 10 s, half the time.
    const LabelValues results = FillSpo2Results(s, QStringLiteral("yyyy-MM-dd"), QStringLiteral("d"));
    EXPECT_EQ(results.value("QRLab90"), "0 00:00:10");
    EXPECT_EQ(results.value("QRLab80"), "0 00:00:05");
    EXPECT_EQ(results.value("QRLab_TRcdDate"), "2024-03-05 22:10:00");
    EXPECT_EQ(results.value("QRLab_ODIVal"), "ODI = 0.00");

    // A decimal comma is passed here and a point to the next two fillings. It shows in the mean,
    // 87,5, while figures that come out whole are printed without decimals.
    const LabelValues com = comReportValues(r, QLatin1Char(','));
    EXPECT_EQ(com.value("QRLab90per"), "50%");
    EXPECT_EQ(com.value("QRLab80per"), "25%");
    EXPECT_EQ(com.value("QRLab88per"), "50%");
    EXPECT_EQ(com.value("QRLab60per"), "0%");
    EXPECT_EQ(com.value("Qhispo2"), "95");
    EXPECT_EQ(com.value("Qlospo2"), "75");
    EXPECT_EQ(com.value("Qmapspo2"), "87,5"); // (5 x 75 + 5 x 85 + 10 x 95) / 20
    EXPECT_EQ(com.value("Qhipulse"), "70");

    const LabelValues list = listChartValues(r, QLatin1Char('.'));
    const std::pair<const char *, const char *> listCases[] = {
        {"QRLab_tsc", "0"},    {"QRLab_tpc", "0"},    {"QRLab_sc", "0"},     {"QRLab_sc8", "0"},
        {"QRLab_event", "0"},  {"QRLab_time", "100"}, {"QRLab_time1", "50"}, {"QRLab_time2", "50"},
        {"QRLab_time3", "25"}, {"QRLab_time4", "25"}, {"QRLab_time5", "0"},  {"QRLab_sj", "50"}};
    for (const auto &[label, text] : listCases)
        EXPECT_EQ(list.value(label), text) << label;
    // The exact size catches a label that is added or dropped, which the value checks above would
    // miss.
    EXPECT_EQ(list.size(), 22);

    const LabelValues times = timeListValues(r, QLatin1Char('.'));
    const std::pair<const char *, const char *> timeCases[] = {
        {"time95", "50"},  {"time85", "25"}, {"time75", "25"}, {"time100", "0"},   {"time90s", "50"}, {"time80s", "25"},
        {"time70s", "25"}, {"time60s", "0"}, {"less40", "0"},  {"time70p", "100"}, {"time199", "0"},  {"less50", "0"}};
    for (const auto &[label, text] : timeCases)
        EXPECT_EQ(times.value(label), text) << label;
    EXPECT_EQ(times.size(), 80);
}

// The header and the start and duration of the record must appear in all four forms, while the
// other figures go just to the forms that show them. The two negative checks matter as much as the
// values: the list form has the ODI line but no QRLab90, and the des form has no ODI line.
TEST(RangeReport, EachFormGetsTheHeaderAndItsOwnFigures)
{
    const AnalysedNight night;
    const LabelValues header{{"QRLab_TName", "Anna Muster"}, {"lblBMI", "BMI = 22.5"}};
    const Spo2FormValues f =
        spo2FormValues(header, night.r, QStringLiteral("yyyy-MM-dd"), QStringLiteral("d"), QLatin1Char('.'));
    for (const LabelValues *form : {&f.com, &f.list, &f.time, &f.des}) {
        EXPECT_EQ(form->value("QRLab_TName"), "Anna Muster");
        EXPECT_EQ(form->value("lblBMI"), "BMI = 22.5");
        EXPECT_EQ(form->value("QRLab_TRcdDate"), "2024-03-05 22:10:00");
        EXPECT_EQ(form->value("QRLab_TDuration"), "0 d  00:00:20");
    }
    EXPECT_EQ(f.com.value("QRLab90"), "0 00:00:10");
    EXPECT_EQ(f.com.value("QRLab90per"), "50%");
    EXPECT_EQ(f.list.value("QRLab_ODIVal"), "ODI = 0.00");
    EXPECT_EQ(f.list.value("QRLab_time2"), "50");
    EXPECT_FALSE(f.list.contains("QRLab90"));
    EXPECT_EQ(f.time.value("time95"), "50");
    EXPECT_FALSE(f.des.contains("QRLab_ODIVal"));

    // A refused run leaves nothing but the header.
    analysis::RangeAnalysis tooShort = night.r;
    // The copy keeps all its figures and its analysed state, so the refusal can come just from the
    // distance between the two indices. Ten is one too few, as the case {0, 10} of the refusal
    // test also shows.
    tooShort.RangeLastIndex = tooShort.RangeFirstIndex + 10;
    const Spo2FormValues none = spo2FormValues(header, tooShort, "yyyy-MM-dd", "d", QLatin1Char('.'));
    EXPECT_EQ(none.com, header);
    EXPECT_EQ(none.time, header);

    // Empty chart texts are enough here, since the pictures have a fixed size that does not depend
    // on the wording.
    const ListChartPictures pictures = listChartPictures(night.r, {}, {});
    EXPECT_EQ(pictures.eventChart.size(), QSize(345, 257));
    EXPECT_EQ(pictures.timeChart.size(), QSize(345, 257));
}

// Two ten-minute records six hours apart, as the trend joins them (a null
// point before the second), pulse 80 wherever read. The first record has
// no pulse for its first 450 s, the second no SpO2 for its last 300 s; 90 of
// the 900 SpO2 readings are 87.
struct TwoRecordsWithGaps {
    TempProgram program;
    analysis::SampleSeries spo2, pr;
    analysis::RangeAnalysis r;
    Spo2FormValues forms;

    TwoRecordsWithGaps()
    {
        const MsTime second = nightStart() + 6 * 3'600'000LL;
        // A value of 0 becomes a null point, so both series always get a point at the same time
        // and their indices stay in step, even where one of them has no reading.
        const auto add = [&](MsTime t, double s, double p) {
            s > 0 ? spo2.addPoint(t, s) : spo2.addNull(t);
            p > 0 ? pr.addPoint(t, p) : pr.addNull(t);
        };
        // Leaves 600 SpO2 readings but just the last 150 pulse readings in this record.
        for (int k = 0; k < 600; ++k)
            add(nightStart() + k * 1000, k < 90 ? 87 : 95, k < 450 ? 0 : 80);
        // The null point one second before the second record breaks the curve, so the hours
        // between the records are not taken for analysed time.
        add(second - 1000, 0, 0);
        // Adds 300 SpO2 readings and 600 pulse readings, which makes 900 and 750 over both
        // records.
        for (int k = 0; k < 600; ++k)
            add(second + k * 1000, k < 300 ? 95 : 0, 80);
        add(second + 600'000, 95, 80); // closes the range
        r = analysis::AnalyzeSelectedRange(spo2, pr, {0, spo2.count() - 1}, true, program.ctx);
        forms = spo2FormValues({}, r, QStringLiteral("yyyy-MM-dd"), QStringLiteral("d"), QLatin1Char('.'));
    }
};

// Keeps the divisors apart. The pulse mean must divide by the 750 pulse readings: 750 x 80 spread
// over the 900 SpO2 readings would give the wrong 66.7. The times below a threshold must be shares
// of the analysed time and not of the span from the first to the last point.
TEST(RangeReport, MeanPulseAndThresholdTimesIgnoreMissingReadingsAndGaps)
{
    const TwoRecordsWithGaps f;
    ASSERT_EQ(analysisRefusal(f.r), TrendReportRefusal::None);
    // Every pulse reading is 80: neither the missing pulse (which would give
    // 66.7) nor the missing SpO2 may move the printed mean.
    EXPECT_EQ(f.forms.com.value("QmapPulse"), "80");
    EXPECT_EQ(f.forms.com.value("Qhipulse"), "80");
    EXPECT_EQ(f.forms.com.value("Qlopulse"), "80");
    EXPECT_EQ(f.forms.com.value("Qmapspo2"), "94.2"); // (90 x 87 + 810 x 95) / 900
    // 10 % below 90: a tenth of the analysed time (about 15 min of readings),
    // not a tenth of the six-hour span.
    EXPECT_EQ(f.forms.com.value("QRLab90per"), "10%");
    // The bounds allow for how the seconds at the edges of a gap are counted. Any value between
    // them is still far from the span of more than six hours.
    const MsTime analysed = f.r.AnalyzedTime;
    EXPECT_GT(analysed, 890'000);
    EXPECT_LT(analysed, 910'000);
    EXPECT_EQ(f.forms.com.value("QRLab90"), thresholdTimeText(90, 900, double(analysed) / kMsPerDay));
    // A tenth of about 900 s is 90 s. The line before checks that the text follows from the
    // analysed time, and this one fixes the actual result.
    EXPECT_EQ(f.forms.com.value("QRLab90"), "0 00:01:30");
    // The duration does include the gap: six hours plus 599 s to the last analysed point, since
    // the closing point at 600 s does not count.
    EXPECT_EQ(f.forms.com.value("QRLab_TDuration"), "0 d  06:09:59");
}

// SpO2 at exactly the event level (88) is not below it: the summary's share
// and time, the brief analysis' share and the time-share page's row for 88
// all tell the same story.
TEST(RangeReport, SamplesAtTheEventLevelAreNotBelowIt)
{
    const TempProgram program;
    // The samples below are built around this level, so a different default would make the
    // expected shares meaningless. The test stops here in that case.
    ASSERT_EQ(program.ctx.thresholds.eventlevel, 88);
    std::vector<double> s;
    level(s, 95, 20);
    // Ten samples exactly at the level and ten just below it, out of 40. If the comparison
    // included the level itself, the shares of 25 % below would become 50 %.
    level(s, 88, 10);
    level(s, 87, 10);
    s.push_back(95);
    const auto spo2 = seriesOf(s);
    const auto pr = seriesOf(std::vector<double>(s.size(), 70));
    const auto r = analysis::AnalyzeSelectedRange(spo2, pr, {0, int(s.size()) - 1}, true, program.ctx);
    const Spo2FormValues f = spo2FormValues({}, r, QStringLiteral("yyyy-MM-dd"), QStringLiteral("d"), QLatin1Char('.'));
    EXPECT_EQ(f.com.value("QRLab88per"), "25%"); // the ten at 87
    EXPECT_EQ(f.com.value("QRLab88"), "0 00:00:10");
    EXPECT_EQ(f.list.value("QRLab_sj"), "25");
    EXPECT_EQ(f.time.value("time88"), "25"); // the ten at exactly 88
    EXPECT_EQ(f.time.value("time87"), "25");
}

// Covers both refusals, the window length checked before a run and the amount of data checked
// after it. The limits themselves are tested: exactly two days is still accepted, and so is an
// index distance of 11, but not 10.
TEST(RangeReport, WhenTheReportButtonRefuses)
{
    EXPECT_EQ(trendWindowRefusal(2 * kMsPerDay), TrendReportRefusal::None);
    EXPECT_EQ(trendWindowRefusal(2 * kMsPerDay + 60'000), TrendReportRefusal::WindowTooLong); // "All" over 2 d 1 min

    const TempProgram program;
    const std::vector<double> values(30, 96);
    const auto spo2 = seriesOf(values);
    const auto pr = seriesOf(std::vector<double>(30, 70));
    // The pair 5 to 16 shows that the distance counts and not the last index: 16 - 5 = 11 passes,
    // just as 0 to 11 does. The pair 3 to 3 is a range of a single point.
    const struct {
        int first, last;
        TrendReportRefusal expected;
    } cases[] = {{0, 11, TrendReportRefusal::None},
                 {0, 10, TrendReportRefusal::LackData},
                 {5, 16, TrendReportRefusal::None},
                 {3, 3, TrendReportRefusal::LackData}};
    for (const auto &c : cases) {
        const auto r = analysis::AnalyzeSelectedRange(spo2, pr, {c.first, c.last}, true, program.ctx);
        EXPECT_EQ(analysisRefusal(r), c.expected) << c.first << ".." << c.last;
        // A refused run fills no figures into the forms.
        EXPECT_EQ(spo2FormValues({}, r, QStringLiteral("yyyy-MM-dd"), QStringLiteral("d"), QLatin1Char('.'))
                      .com.contains(QStringLiteral("QRLab90")),
                  c.expected == TrendReportRefusal::None);
    }
    // Points enough, but not one SpO2 reading in them.
    const auto empty = seriesOf(std::vector<double>(30, 0));
    // The range is long enough with a distance of 20 and the pulse is present throughout, so the
    // missing SpO2 alone must cause the refusal.
    const auto r = analysis::AnalyzeSelectedRange(empty, pr, {0, 20}, true, program.ctx);
    EXPECT_EQ(analysisRefusal(r), TrendReportRefusal::LackData);
}

// Renders three stacked charts whose cursor is switched on and checks that no pure red pixel, the
// colour looked for as the cursor, gets into the picture. The blue curve then proves that the top
// chart was drawn at all and in its own part of the picture.
TEST(ReportPictures, TrendStackWithoutCursorAtThePictureSize)
{
    analysis::SampleSeries spo2 = seriesOf(std::vector<double>(600, 95));
    charts::Chart top, marks, bottom;
    for (charts::Chart *c : {&top, &marks, &bottom}) {
        c->setCursorVisible(true);
        c->setCursorX(200);
        c->bottomAxis().setRange(fromMs(nightStart()), fromMs(nightStart() + 600'000));
    }
    top.leftAxis().setRange(50, 100);
    top.addSeries(&spo2, charts::SeriesStyle(charts::SeriesKind::Line, 0xFF0000, 3)); // blue
    // The number beside a chart is its height in pixels, and 0 shares what is left. Here 450 - 17
    // = 433 pixels are divided between the top and the bottom chart.
    const QImage image = renderTrendPicture({{&top, 0}, {&marks, 17}, {&bottom, 0}}, QSize(736, 450));
    EXPECT_EQ(image.size(), QSize(736, 450));
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c == QColor(Qt::red);
            blue += c == QColor(0, 0, 255);
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, 300); // the SpO2 line across the top chart
    // The top chart gets half of what the 17-pixel chart leaves.
    int lowestBlue = 0;
    // Rows are scanned from top to bottom, so the last match leaves the lowest blue row. It must
    // lie above row 216, the end of the top chart's half.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 255))
                lowestBlue = y;
    EXPECT_LT(lowestBlue, (450 - 17) / 2);
}

// Checks the pictures by pixel colour, as their exact look depends on fonts and drawing details.
// The time chart needs just enough red for a curve, while the event chart is probed at the places
// where bars must and must not stand.
TEST(ReportPictures, TimeAndEventChartsOfTheBriefAnalysis)
{
    const ReportChartTexts texts{QStringLiteral("Time below SpO2"), QStringLiteral("Time (%)"),
                                 QStringLiteral("SpO2 (%)")};
    const QImage time = renderTimeChartPicture({{100, 100}, {95, 60}, {90, 20}, {60, 0}}, 60, texts, QSize(345, 257));
    EXPECT_EQ(time.size(), QSize(345, 257));
    int redTime = 0;
    for (int y = 0; y < time.height(); ++y)
        for (int x = 0; x < time.width(); ++x)
            redTime += time.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(redTime, 50);

    analysis::ListChartFigures figures;
    figures.chartEvLeftMax = 13;
    // Two bars with an empty place between them at 92.5, which the probing below relies on.
    figures.eventBars = {{97.5, 3}, {87.5, 1}};
    const QImage events = renderEventChartPicture(figures, texts, QSize(345, 257));
    EXPECT_EQ(events.size(), QSize(345, 257));
    // Bars centred between whole SpO2 values: the 95-99 bar's column is red
    // at its foot, the 90-94 column is not.
    charts::Chart probe;
    // These margins have to match those of the event chart picture. Otherwise the columns worked
    // out from this plot area would miss the bars.
    probe.setMargins(QMargins(40, 26, 14, 34));
    const QRect plot = probe.plotRect(QRect(0, 0, 345, 257));
    // Maps SpO2 from 60 to 100 linearly onto the width of the plot. For 97.5 this is 37.5 / 40, or
    // 0.9375 of the way from the left edge.
    const auto column = [&](double spo2) { return int(plot.left() + (spo2 - 60) / 40 * (plot.width() - 1)); };
    // Probing three pixels above the foot finds even the short bar of 1.
    EXPECT_EQ(events.pixelColor(column(97.5), plot.bottom() - 3), QColor(255, 0, 0));
    EXPECT_NE(events.pixelColor(column(92.5), plot.bottom() - 3), QColor(255, 0, 0));
    EXPECT_EQ(events.pixelColor(column(87.5), plot.bottom() - 3), QColor(255, 0, 0));
    // With REPORT_PAGES_DIR set, the pictures are also saved there to be looked at. Without it the
    // test writes nothing.
    const QByteArray dir = qgetenv("REPORT_PAGES_DIR");
    if (!dir.isEmpty()) {
        time.save(QString::fromLocal8Bit(dir) + QStringLiteral("/chart_time.png"));
        events.save(QString::fromLocal8Bit(dir) + QStringLiteral("/chart_events.png"));
    }
}

// Checks three cases: no file gives no header at all, a key that is present gives its text, and a
// missing key such as the fax number gives an empty text without spoiling the rest.
TEST(ReportTexts, HospitalHeaderFromParaIni)
{
    QTemporaryDir dir;
    EXPECT_FALSE(loadHospitalHeader(dir.filePath("para.ini")).has_value());
    QFile f(dir.filePath("para.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[parameter]\r\nHospitalName=City Hospital\r\nhospaddr=Main street 1\r\nhosptel=555-1\r\n");
    // Closing writes the buffered text to disk, without which the loader could still see an empty
    // file.
    f.close();
    const auto h = loadHospitalHeader(dir.filePath("para.ini"));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->hospitalname, "City Hospital");
    EXPECT_EQ(h->hospaddr, "Main street 1");
    EXPECT_EQ(h->hosptel, "555-1");
    EXPECT_TRUE(h->hospfax.isEmpty());
}
