/*
 * Checks the texts of the report header and of the result block against values worked out by hand.
 * The header tests start from one complete patient row and change just the fields under test,
 * while the result tests either call the formatting functions directly or fill a result structure
 * themselves. No analysis is run, so a failure here points to the formatting and not to the
 * figures.
 */
#include "review/report/forms/reportfilling.h"

#include <gtest/gtest.h>

using namespace tl::report;

namespace {

// A row with valid metric values and no inch or pound values. Tests that need those set them on
// their own copy.
PatientHeaderRow patient()
{
    PatientHeaderRow p;
    p.Name = QStringLiteral("Anna Muster");
    p.caseID = QStringLiteral("A-17");
    p.birthday = QDate(1961, 4, 2);
    p.telephone = QStringLiteral("0123");
    p.Address = QStringLiteral("Hauptstr. 1");
    p.sexName = QStringLiteral("F");
    p.Height = QStringLiteral("170");
    p.Weight = QStringLiteral("65");
    return p;
}

} // namespace

// The line must be empty, not zero or an error text, as soon as one of the two values is missing,
// blank, no number or not above 0. As a worked case, 100 kg at 180 cm give 100 / 3.24 = 30.86,
// printed as 30.9.
TEST(FillReportHeaders, BmiLine)
{
    const struct {
        const char *height, *weight, *bmi;
    } cases[] = {
        {"170", "65", "BMI = 22.5"}, {"170", "0", ""},   {"", "65", ""},    {"  ", "65", ""},
        {"abc", "65", ""},           {"-170", "65", ""}, {"170", "x1", ""}, {"180", "100", "BMI = 30.9"},
    };
    for (const auto &c : cases) {
        PatientHeaderRow p = patient();
        p.Height = QString::fromLatin1(c.height);
        p.Weight = QString::fromLatin1(c.weight);
        EXPECT_EQ(FillReportHeaders(p, false, "yyyy-MM-dd").value("lblBMI"), QString::fromLatin1(c.bmi))
            << c.height << " / " << c.weight;
    }
}

// The pairs 66.5 and 67.5 both end on the even number and so tell this rounding from the usual
// one, which would give 67 and 68. Metric values are printed as stored, without rounding.
TEST(FillReportHeaders, HeightAndWeightInEitherUnit)
{
    const struct {
        bool paraunit;
        const char *stored;
        const char *height;
    } cases[] = {
        {true, "66.5", "66 in"}, {true, "67.5", "68 in"},      {true, " 70.2 ", "70 in"}, {true, "", ""},
        {true, "  ", ""},        {false, "165.5", "165.5 cm"}, {false, "", ""},
    };
    for (const auto &c : cases) {
        PatientHeaderRow p = patient();
        // The metric fields keep 170 and 65 in the paraunit cases, so reading the wrong field
        // would show up at once.
        p.Height_in = QString::fromLatin1(c.stored);
        p.Weight_in = QString::fromLatin1(c.stored);
        if (!c.paraunit) {
            p.Height = QString::fromLatin1(c.stored);
            p.Weight = QString::fromLatin1(c.stored);
        }
        const LabelValues v = FillReportHeaders(p, c.paraunit, "yyyy-MM-dd");
        EXPECT_EQ(v.value("QRLab_THeight"), QString::fromLatin1(c.height)) << c.stored;
        // Both fields hold the same stored text, so the expected weight is the expected height
        // with its unit exchanged. An empty expectation stays empty.
        QString weight = QString::fromLatin1(c.height);
        weight.replace(" in", " lb").replace(" cm", " kg");
        EXPECT_EQ(v.value("QRLab_TWeight"), weight) << c.stored;
    }
}

// A page printed with a decimal comma shows every number with it: the BMI
// and the metric height and weight as the ODI line beside them.
TEST(FillReportHeaders, NumbersFollowThePagesDecimalPoint)
{
    PatientHeaderRow p = patient();
    p.Height = QStringLiteral("165.5");
    p.Weight = QStringLiteral("70.5");
    // The stored values have a decimal point in both calls, and just the argument decides what is
    // printed. 70.5 kg at 165.5 cm give a BMI of 25.74.
    const LabelValues comma = FillReportHeaders(p, false, "dd.MM.yyyy", QLatin1Char(','));
    EXPECT_EQ(comma.value("lblBMI"), QStringLiteral("BMI = 25,7"));
    EXPECT_EQ(comma.value("QRLab_THeight"), QStringLiteral("165,5 cm"));
    EXPECT_EQ(comma.value("QRLab_TWeight"), QStringLiteral("70,5 kg"));
    // 0.25 days are 6 hours, and both numbers of the line must take the comma.
    EXPECT_EQ(odiLine(3, 0.25, 0.5, QLatin1Char(',')), QStringLiteral("ODI = 3 / 6,00000 = 0,50"));
    const LabelValues point = FillReportHeaders(p, false, "yyyy-MM-dd");
    EXPECT_EQ(point.value("lblBMI"), QStringLiteral("BMI = 25.7"));
    EXPECT_EQ(point.value("QRLab_THeight"), QStringLiteral("165.5 cm"));
}

// The first half checks that each field lands under its own label and that the birthday follows
// the date format. The second half tests the cut of the name at 40 characters, with text that
// would be cut elsewhere if bytes or UTF-16 units were counted.
TEST(FillReportHeaders, PatientFieldsAndTheNameCutByCharacters)
{
    PatientHeaderRow p = patient();
    const LabelValues v = FillReportHeaders(p, false, "dd.MM.yyyy");
    EXPECT_EQ(v.value("QRLab_TName"), "Anna Muster");
    EXPECT_EQ(v.value("QRLab_TID"), "A-17");
    EXPECT_EQ(v.value("QRLab_TBir"), "02.04.1961");
    EXPECT_EQ(v.value("QRLab_TTel"), "0123");
    EXPECT_EQ(v.value("QRLab_TAddr"), "Hauptstr. 1");
    EXPECT_EQ(v.value("QRLab_TSex"), "F");
    EXPECT_EQ(v.value("QRLab_THeight"), "170 cm");
    EXPECT_EQ(v.value("QRLab_TWeight"), "65 kg");

    // 41 Chinese characters (three bytes each in UTF-8), and 41 characters
    // outside the basic plane (two UTF-16 units each): 40 characters stay.
    const QString han = QString(41, QChar(0x5F20));
    p.Name = han;
    EXPECT_EQ(FillReportHeaders(p, false, "yyyy").value("QRLab_TName"), QString(40, QChar(0x5F20)));
    // The 41 characters take 82 UTF-16 units, so a cut after 40 units would leave just 20 of them.
    QString wide;
    for (int i = 0; i < 41; ++i)
        wide += QString::fromUcs4(U"\U00020000", 1);
    p.Name = wide;
    const QString cut = FillReportHeaders(p, false, "yyyy").value("QRLab_TName");
    EXPECT_EQ(cut.toUcs4().size(), 40);
    // Being a true beginning of the name shows that the last character was not split or replaced.
    EXPECT_TRUE(wide.startsWith(cut));
    // Exactly 40 characters is the longest name that stays whole.
    p.Name = QString(40, QLatin1Char('a'));
    EXPECT_EQ(FillReportHeaders(p, false, "yyyy").value("QRLab_TName"), p.Name);
}

// The analysed time is passed in days, so the tests multiply hours by 1/24. Both ways to the short
// zero line are covered, no events and no analysed time, and the zero must follow the decimal
// comma as well.
TEST(FillSpo2Results, OdiLine)
{
    const double hours = 1.0 / 24.0;
    EXPECT_EQ(odiLine(12, 7.5 * hours, 1.6), "ODI = 12 / 7.50000 = 1.60");
    EXPECT_EQ(odiLine(0, 7.5 * hours, 0), "ODI = 0.00");
    EXPECT_EQ(odiLine(3, 0, 0), "ODI = 0.00");
    // With the page's decimal comma (German), as the means and shares print.
    EXPECT_EQ(odiLine(12, 7.5 * hours, 1.6, QLatin1Char(',')), "ODI = 12 / 7,50000 = 1,60");
    EXPECT_EQ(odiLine(0, 7.5 * hours, 0, QLatin1Char(',')), "ODI = 0,00");
    // Twenty minutes are a third of an hour, which shows the rounding to five decimals.
    EXPECT_EQ(odiLine(1, 20 * 60 / 86400.0, 3), "ODI = 1 / 0.33333 = 3.00");
}

// Covers spans below and above one day. A sample count of 0 must give a zero time and no division,
// and a full share must return the whole analysed time: 1 day and 72.5 minutes read "1 01:12:30".
TEST(FillSpo2Results, SpanAndThresholdTimes)
{
    const double hour = 1.0 / 24.0;
    EXPECT_EQ(spanText(7.5 * hour, "d"), "0 d  07:30:00");
    EXPECT_EQ(spanText(2 + 60 / 86400.0, "Tage"), "2 Tage  00:01:00");
    EXPECT_EQ(thresholdTimeText(360, 3600, 10 * hour), "0 01:00:00");
    EXPECT_EQ(thresholdTimeText(0, 3600, 10 * hour), "0 00:00:00");
    EXPECT_EQ(thresholdTimeText(5, 0, 10 * hour), "0 00:00:00");
    EXPECT_EQ(thresholdTimeText(3600, 3600, 1 + 72.5 * 60 / 86400.0), "1 01:12:30");
}

// Analysed time and span differ on purpose, 7.5 against 10 hours, so a text based on the wrong one
// is noticed. The counts are 10 %, 5 % and 20 % of 3600 samples. SamplesBelow70 keeps its default
// of 0 and must still give a time, not a missing label.
TEST(FillSpo2Results, RecordBlockOdiAndThresholds)
{
    Spo2RangeResults r;
    r.ReportAnalysisOk = true;
    r.rangeStart = QDateTime(QDate(2024, 3, 7), QTime(22, 5, 9));
    r.rangeEnd = QDateTime(QDate(2024, 3, 8), QTime(8, 5, 9));
    r.RangeDuration = 10.0 / 24;
    r.AnalyzedTime = 7.5 / 24;
    r.SeEventCount = 12;
    r.OdiValue = 1.6;
    r.RangeSampleCount = 3600;
    r.SamplesBelow90 = 360;
    r.SamplesBelow80 = 180;
    r.SamplesBelowEventLevel = 720;
    const LabelValues v = FillSpo2Results(r, "yyyy-MM-dd", "d");
    EXPECT_EQ(v.value("QRLab_TRcdDate"), "2024-03-07 22:05:09");
    EXPECT_EQ(v.value("QRLab_TRcdEnd"), "2024-03-08 08:05:09");
    EXPECT_EQ(v.value("QRLab_TDuration"), "0 d  10:00:00");
    EXPECT_EQ(v.value("QRLab_AnalyzedV"), "0 d  07:30:00");
    EXPECT_EQ(v.value("QRLab_ODIVal"), "ODI = 12 / 7.50000 = 1.60");
    // Shares of the 7:30 analysed, not of the 10 h span.
    EXPECT_EQ(v.value("QRLab90"), "0 00:45:00");
    EXPECT_EQ(v.value("QRLab80"), "0 00:22:30");
    EXPECT_EQ(v.value("QRLab70"), "0 00:00:00");
    EXPECT_EQ(v.value("QRLab88"), "0 01:30:00");

    r.RangeSampleCount = 0; // no sample with SpO2 above 0: nothing for a report
    EXPECT_TRUE(FillSpo2Results(r, "yyyy-MM-dd", "d").isEmpty());
    // The count is restored first, so that the flag alone has to empty the result.
    r.RangeSampleCount = 3600;
    r.ReportAnalysisOk = false;
    EXPECT_TRUE(FillSpo2Results(r, "yyyy-MM-dd", "d").isEmpty());
}
