// The event list's texts: every shipped language gives them; an analysis
// run's results land in the labels of their blocks.
#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "review/snuevent/snueventtexts.h"
#include "shippedlan.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tl;

// The parameter is an index into core::LanguageFiles, so each shipped file becomes a test case of
// its own.
class SnuEventLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(SnuEventLanguage, HoldsEveryEventListKey)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    // A fatal check: a file that cannot be opened ends its case here instead of reporting every
    // key as missing.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    for (const core::TextKey &k : snuevent::snuEventTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty())
            << path.toStdString() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
}

// The end of Range is exclusive, so this runs indexes 1 to 7.
INSTANTIATE_TEST_SUITE_P(AllSeven, SnuEventLanguage, ::testing::Range(1, 8));

TEST(SnuEventLabels, SpO2BlockFromTheRangeOthersFromTheSleepResults)
{
    analysis::SleepViewAnalysis run;
    run.spo2.analysed = true;
    run.spo2.RangeStartTime = toMs(encodeDateTime(2017, 1, 1, 22, 0, 0));
    run.spo2.RangeEndTime = toMs(encodeDateTime(2017, 1, 2, 6, 0, 0));
    // From 22:00 to 06:00 on the next day is 28,800,000 ms, which the duration label must show as
    // 08:00:00.
    run.spo2.RangeSpanTime = run.spo2.RangeEndTime - run.spo2.RangeStartTime;
    // 25,200,000 ms plus 1,800,000 ms: seven and a half hours, expected below as 07:30:00.
    run.spo2.AnalyzedTime = 7 * 3'600'000 + 30 * 60'000;
    run.spo2.SeEventCount = 12;
    run.spo2.PeEventCount = 3;
    run.spo2.OdiValue = 1.6;
    // The sleep results are already text and must reach their labels unchanged, unlike the SpO2
    // numbers, which are formatted on the way (1.6 becomes 1.60).
    run.sleep.labels.lblAHIv = QStringLiteral("4.2");
    run.sleep.labels.block2.start = QStringLiteral("snore start");
    QMap<QString, QString> labels;
    for (const auto &[name, text] : snuevent::snuEventLabelTexts(run, QStringLiteral("dd/MM/yyyy")))
        labels[name] = text;
    EXPECT_EQ(labels.value(QStringLiteral("lblStartV3")), QStringLiteral("01/01/2017 22:00:00"));
    EXPECT_EQ(labels.value(QStringLiteral("lblDurationV3")), QStringLiteral("08:00:00"));
    EXPECT_EQ(labels.value(QStringLiteral("lblAnalyzedV3")), QStringLiteral("07:30:00"));
    EXPECT_EQ(labels.value(QStringLiteral("lblSEcntV")), QStringLiteral("12"));
    EXPECT_EQ(labels.value(QStringLiteral("lblPEcntV")), QStringLiteral("3"));
    EXPECT_EQ(labels.value(QStringLiteral("lblODIv")), QStringLiteral("1.60"));
    EXPECT_EQ(labels.value(QStringLiteral("lblAHIv")), QStringLiteral("4.2"));
    EXPECT_EQ(labels.value(QStringLiteral("lblStartV2")), QStringLiteral("snore start"));

    // Without an SpO2 range its block is emptied with the rest.
    labels.clear();
    for (const auto &[name, text] : snuevent::snuEventLabelTexts({}, QStringLiteral("dd/MM/yyyy")))
        labels[name] = text;
    // The map holds each name once, so equal sizes mean that the emptied result names as many
    // different labels as the reset list has entries.
    EXPECT_EQ(labels.size(), snuevent::snuEventValueLabels().size());
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        EXPECT_TRUE(it.value().isEmpty()) << it.key().toStdString();
}
