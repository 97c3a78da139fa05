/*
 * Pins the rules that turn the text of an event edit into a stored number, and the save that
 * applies them. Single texts are first tried against entries of kEventFields, then a full
 * EventTexts set goes through the sentence builder and saveEventSettings. The sets start from
 * defaultEventTexts and change only the entries under test, so the other numbers expected below
 * are the defaults.
 */
#include "core/eventset/eventsettings.h"

#include "core/settings/globals.h"
#include "tl/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace tl::core;

TEST(EventSettings, EveryEditAgainstEmptyBelowAboveAndMaximum)
{
    // For each edit: the value written for empty, below the lower bound (only
    // the snore sensitivity has one), just above the upper bound, and at it.
    struct Row {
        int index;
        int empty, below, above, atMaximum;
    } rows[] = {
        {Drop, 0, 0, 0, 10000},   {Sd, 0, 0, 0, 10000},        {Change, 0, 0, 0, 10000},     {Pd, 0, 0, 0, 10000},
        {Time, 1, 0, 1, 100},     {Event, 1, 0, 1, 1000},      {Level, 0, 0, 0, 100},        {RespD, 10, 0, 10, 100},
        {Apnea, 20, 0, 20, 1000}, {Hypopnea, 50, 0, 50, 1000}, {Snore, 400, 400, 400, 1000},
    };
    for (const Row &r : rows) {
        const EventField &f = kEventFields[size_t(r.index)];
        EXPECT_EQ(eventOkValue(f, QString()), r.empty) << f.key;
        // With a lower bound of 0 there is nothing below to write, so the text is 0 itself. RespD
        // shows the difference from empty: 0 is kept as 0, empty gives 10.
        EXPECT_EQ(eventOkValue(f, QString::number(f.lower == 0 ? 0 : f.lower - 1)), r.below) << f.key;
        EXPECT_EQ(eventOkValue(f, QString::number(f.upper + 1)), r.above) << f.key;
        EXPECT_EQ(eventOkValue(f, QString::number(f.upper)), r.atMaximum) << f.key;
    }
    // The loop takes its lower bound from the table; the literal 399 also fails if that bound is
    // lowered.
    EXPECT_EQ(eventOkValue(kEventFields[Snore], QStringLiteral("399")), 400);
    EXPECT_EQ(eventOkValue(kEventFields[Snore], QStringLiteral("1001")), 400);
}

TEST(EventSettings, ChangeRuleEmptiesLettersAndOverlongTexts)
{
    EXPECT_EQ(applyChangeRule(kEventFields[Sd], QStringLiteral("1a")), QString());
    // Five nines empty the edit, four stay: the text is not cut to fit.
    EXPECT_EQ(applyChangeRule(kEventFields[Pd], QStringLiteral("99999")), QString());
    EXPECT_EQ(applyChangeRule(kEventFields[Pd], QStringLiteral("9999")), QStringLiteral("9999"));
    EXPECT_EQ(applyChangeRule(kEventFields[Sd], QStringLiteral("-5")), QString());
    EXPECT_EQ(applyChangeRule(kEventFields[Sd], QStringLiteral("１２")), QString()); // not the digits 0 to 9
}

TEST(EventSettings, SentenceOrderPerLanguage)
{
    LanguageTexts t;
    t.SentenceSE = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    t.SentencePE = {QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    t.SentenceSAS = {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")};
    EventTexts v = defaultEventTexts();
    v[Sd] = QString(); // emptied by the change rule
    for (int language : {1, 3}) {
        const EventSentences s = buildEventSentences(t, v, language);
        EXPECT_EQ(s.sas, QStringLiteral("S1 1 S2 5 S3")) << language; // hours first
    }
    const EventSentences s = buildEventSentences(t, v, 2);
    EXPECT_EQ(s.sas, QStringLiteral("S1 5 S2 1 S3"));
    // The emptied Sd leaves nothing between the two joining spaces, hence the double space before
    // c; the sentence is not dropped.
    EXPECT_EQ(s.se, QStringLiteral("a 4 b  c"));
    EXPECT_EQ(s.pe, QStringLiteral("d 6 e 8 f"));
}

TEST(EventSettings, OkWritesOnlyWhenParaIniExists)
{
    QTemporaryDir dir;
    AppGlobals g;
    g.paths = tl::AppPaths::forAppDir(dir.path());
    QDir().mkpath(g.paths.lanDir);
    const auto written = saveEventSettings(g, defaultEventTexts());
    EXPECT_EQ(written, (std::array<int, 11>{4, 10, 6, 8, 1, 5, 88, 10, 20, 50, 400}));
    EXPECT_FALSE(QFileInfo::exists(g.paraIniPath()));

    // This write creates para.ini, which lets the second save through. The lan entry is no event
    // setting and must still be 2 afterwards.
    tl::IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 2);
    EventTexts v = defaultEventTexts();
    v[Pd] = QStringLiteral("9999");
    v[Snore] = QStringLiteral("1001");
    v[Time] = QString();
    saveEventSettings(g, v);
    tl::IniFile para(g.paraIniPath());
    // The fallback -1 tells a missing entry from a saved number.
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("prtime"), -1), 9999);
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("snore"), -1), 400);
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("eventtime"), -1), 1);
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), -1), 2);
}
