/*
 * Checks the date, BMI, text, alarm-range and printer helpers, mostly through small tables of
 * inputs and expected results. Calls that report through output parameters are given old values
 * first, so the tests can tell an output that was replaced from one left alone. Message boxes and
 * printers are fakes handed to the helper, which lets a test count the boxes and read the last
 * one.
 */
#include "core/routines/dateparts.h"
#include "core/routines/textnumbers.h"
#include "core/settings/languagetexts.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tl::core;

TEST(DateParts, SplitADateTime)
{
    // A leap day one second before midnight puts the day, hour, minute and second near their upper
    // limits.
    const tl::TDateTime t = tl::encodeDateTime(2024, 2, 29, 23, 59, 58, 700);
    EXPECT_EQ(YearOfDate(t), 2024);
    EXPECT_EQ(MonthOfDate(t), 2);
    EXPECT_EQ(DayOfDate(t), 29);
    EXPECT_EQ(HourOfTime(t), 23);
    EXPECT_EQ(MinuteOfTime(t), 59);
    EXPECT_EQ(SecondOfTime(t), 58);
}

TEST(Bmi, TenthsRoundHalfToEvenAndClassBoundaries)
{
    double bmi = -1;
    int cls = -1;
    // At 170 cm, 53.4 / 2.89 is about 18.478, so the tenths round to 185 and class 4 begins. 53.3
    // / 2.89 is about 18.443, giving 184 and class 3.
    ComputeBmiClass(170, 53.4, bmi, cls);
    EXPECT_DOUBLE_EQ(bmi, 18.5);
    EXPECT_EQ(cls, 4);
    ComputeBmiClass(170, 53.3, bmi, cls);
    EXPECT_DOUBLE_EQ(bmi, 18.4);
    EXPECT_EQ(cls, 3);

    // A BMI exactly on a boundary falls into the upper class (h = 1 m).
    const struct {
        double bmi;
        int cls;
    } cases[] = {{15.9, 1}, {16.0, 2}, {16.9, 2}, {17.0, 3}, {18.4, 3}, {18.5, 4}, {24.9, 4},
                 {25.0, 5}, {30.0, 6}, {34.9, 6}, {35.0, 7}, {39.9, 7}, {40.0, 8}, {55.0, 8}};
    for (const auto &c : cases) {
        ComputeBmiClass(100, c.bmi, bmi, cls);
        EXPECT_EQ(cls, c.cls) << c.bmi;
    }

    // Values no 80 kg input would leave by chance: a height of 0 must return before either output
    // is written.
    bmi = 1.5;
    cls = 7;
    ComputeBmiClass(0, 80, bmi, cls);
    EXPECT_EQ(bmi, 1.5);
    EXPECT_EQ(cls, 7);
}

TEST(Texts, StripTrailingAndFloatOrDashes)
{
    // Two passes are needed here: the first leaves "a.CSV", the second "a".
    EXPECT_EQ(StripTrailing(".csv", "a.CSV.Csv"), "a");
    EXPECT_EQ(StripTrailing(".csv", ".csv"), "");
    EXPECT_EQ(StripTrailing(".dat", "b.txt"), "b.txt");
    EXPECT_EQ(StripTrailing(".csv", "report.CSV.csv"), "report");
    EXPECT_EQ(FloatOrDashes(0), "--");
    EXPECT_EQ(FloatOrDashes(-3), "--");
    EXPECT_EQ(FloatOrDashes(97.5), "97.5");
    EXPECT_EQ(FloatOrDashes(170), "170");
    // The system's decimal sign, and no group marks.
    const QLocale system;
    // FloatOrDashes takes its decimal sign from the process-wide default locale, so the default is
    // switched here and put back below for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatOrDashes(36.6), "36,6");
    EXPECT_EQ(FloatOrDashes(1234.5), "1234,5");
    QLocale::setDefault(system);
}

TEST(Texts, CheckNumericEdit)
{
    const struct {
        const char *text;
        int position;
    } cases[] = {{"12.5", 0}, {"-3", 0},  {"1e3", 0}, {" 7", 0},  {".5", 0}, {"9O", 2},
                 {"", 1},     {"1,5", 2}, {"1e", 3},  {"12 ", 3}, {"+", 2}};
    // "9O" ends in a letter, so the position is 2. Texts that stop early, such as "1e", report one
    // past their end.
    for (const auto &c : cases)
        EXPECT_EQ(numericErrorPosition(c.text), c.position) << c.text;

    tl::platform::FakeMessages messages;
    EXPECT_EQ(CheckNumericEdit("12.5", messages), 0);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(CheckNumericEdit("9O", messages), 2);
    // An assertion, not an expectation, because last() below needs a recorded message.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, "Error at position 2");
    EXPECT_EQ(messages.last().icon, tl::platform::IMessages::Icon::Warning);
}

TEST(Devices, ModelAlarmRanges)
{
    const struct {
        const char *model;
        std::array<int32_t, 6> ranges;
    } cases[] = {
        {"TZ-93E-BT", {85, 99, 25, 99, 100, 250}}, {"tz-93e", {50, 99, 30, 99, 100, 240}},
        {"RM-44", {50, 99, 30, 99, 100, 240}},     {"KV-71", {85, 99, 30, 99, 100, 250}},
        {"", {50, 99, 30, 99, 100, 240}},
    };
    // The model is matched by its beginning and by case: "TZ-93E-BT" gets the TZ-93E row, while
    // "tz-93e" falls to the defaults.
    for (const auto &c : cases) {
        std::array<int32_t, 6> r{};
        GetModelAlarmRanges(c.model, r);
        EXPECT_EQ(r, c.ranges) << c.model;
    }
}

TEST(Devices, DefaultPrinter)
{
    LanguageTexts texts;
    texts.noDefPrt = "noDefPrt";
    texts.sysInfo = "sysInfo";
    tl::platform::FakeMessages messages;
    tl::platform::FakePrinters printers;
    QString name = "stale";

    GetDefaultPrinterName(printers, messages, texts, name); // a fresh machine
    EXPECT_EQ(name, kPdfPrinterName);

    printers.printers = {"Office", "Lab"};
    // The blanks around the name must be gone from the result.
    printers.defaultPrinter = " Lab ";
    GetDefaultPrinterName(printers, messages, texts, name);
    EXPECT_EQ(name, "Lab");
    EXPECT_EQ(messages.count(), 0);

    // The name still holds "Lab" from the call before, so the empty result shows that a printer
    // that cannot be opened clears it.
    printers.unusable = {"Lab"};
    GetDefaultPrinterName(printers, messages, texts, name);
    EXPECT_EQ(name, "");
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, "noDefPrt");
    EXPECT_EQ(messages.last().caption, "sysInfo");
}
