// The alarms of a live view against the recording sound fake, in virtual
// time: what sounds, what blinks, what the mute buttons show.
#include "live/alarms/alarmtexts.h"
#include "live/alarms/livealarms.h"

#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "shippedlan.h"

#include <tl/platform/fakesounds.h>
#include <tl/platform/virtualscheduler.h>

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tl;
using live::LiveAlarms;
using live::MuteButton;

namespace {

class Alarms : public ::testing::Test
{
protected:
    Alarms()
    {
        alarms.setSoundWarn(true);
        alarms.setSoundPulse(true);
        alarms.setLimits({94, 50, 120});
    }

    // One second of a parameter report, then the second passes.
    void second(int spo2, int pr, bool probeOff = false)
    {
        alarms.second({spo2, pr, probeOff});
        sched.advance(1000);
    }

    platform::VirtualScheduler sched;
    platform::FakeSounds sounds;
    LiveAlarms alarms{sched, sounds, QStringLiteral("/lan")};
};

} // namespace

// Each case: one second of values (whether or not a record runs: the
// alarms never ask), then what shows, what blinks and which alarm sound
// loops half a second later.
TEST_F(Alarms, LimitAlarmsSoundAfterHalfASecond)
{
    const struct {
        const char *name;
        int spo2, pr;
        QString spo2Text, prText;
        bool spo2Blink, prBlink;
        QString loop;
    } cases[] = {
        {"SpO2 at the low limit counts as low", 94, 80, "94", "80", true, false, "spo2_warn.wav"},
        {"SpO2 one above the limit", 95, 80, "95", "80", false, false, ""},
        {"pulse rate at the high limit", 97, 120, "97", "120", false, true, "pr_warn.wav"},
        {"pulse rate at the low limit", 97, 50, "97", "50", false, true, "pr_warn.wav"},
        {"pulse rate 0 is an alarm", 97, 0, "97", "--", false, true, "pr_warn.wav"},
        {"SpO2 0 is an alarm", 0, 80, "--", "80", true, false, "spo2_warn.wav"},
        {"SpO2 100 is a value", 100, 80, "100", "80", false, false, ""},
        {"SpO2 101 is no value: as SpO2 0", 101, 80, "--", "80", true, false, "spo2_warn.wav"},
        {"SpO2 127 (not measured) is no value either", 127, 80, "--", "80", true, false, "spo2_warn.wav"},
        {"both: SpO2 sounds", 90, 130, "90", "130", true, true, "spo2_warn.wav"},
        {"a pulse of 25 (no record would start) alarms", 97, 25, "97", "25", false, true, "pr_warn.wav"},
        {"a pulse of 255 and more shows as it is stored", 97, 300, "97", "300", false, true, "pr_warn.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alarms.open();
        sounds = {};
        alarms.second({c.spo2, c.pr, false});
        EXPECT_EQ(alarms.spo2Text(), c.spo2Text);
        EXPECT_EQ(alarms.prText(), c.prText);
        EXPECT_EQ(alarms.spo2Blinking(), c.spo2Blink);
        EXPECT_EQ(alarms.prBlinking(), c.prBlink);
        EXPECT_EQ(alarms.muteButton(), c.loop.isEmpty() ? MuteButton::Hidden : MuteButton::Mute);
        sched.advance(449);
        EXPECT_TRUE(sounds.looping.isEmpty());
        sched.advance(1);
        EXPECT_EQ(sounds.looping, c.loop);
    }
}

TEST_F(Alarms, AnAlarmThatPersistsStartsItsSoundOnceAndEndsWhenValuesReturn)
{
    second(90, 80);
    second(89, 130); // the pulse-rate alarm joins: SpO2 keeps sounding
    second(88, 130);
    EXPECT_EQ(sounds.only("loop"), QStringList{"loop spo2_warn.wav"});
    second(97, 130); // SpO2 is back: the pulse-rate alarm takes over
    EXPECT_EQ(sounds.looping, "pr_warn.wav");
    second(97, 80);
    EXPECT_TRUE(sounds.looping.isEmpty());
    EXPECT_EQ(alarms.muteButton(), MuteButton::Hidden);
    EXPECT_FALSE(alarms.spo2Blinking());
}

TEST_F(Alarms, ProbeOffThenBackWithAGraceOfAboutSixSeconds)
{
    alarms.second({0, 0, true});
    EXPECT_TRUE(alarms.probeNotice());
    EXPECT_EQ(alarms.spo2Text(), "--");
    EXPECT_EQ(sounds.looping, "off_warn.wav");
    EXPECT_FALSE(alarms.spo2Blinking());
    EXPECT_FALSE(alarms.prBlinking());
    sched.advance(1000);

    // Back on, with values that would alarm: silent for about six seconds.
    for (int s = 0; s < 5; ++s) {
        second(80, 80);
        EXPECT_FALSE(alarms.probeNotice());
        EXPECT_EQ(alarms.spo2Text(), "80");
        EXPECT_TRUE(alarms.inGrace());
        EXPECT_TRUE(sounds.looping.isEmpty()) << "second " << s;
    }
    second(80, 80);
    second(80, 80);
    EXPECT_FALSE(alarms.inGrace());
    EXPECT_TRUE(alarms.spo2Alarm());
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
}

TEST_F(Alarms, ProbeOffWithSpo2ZeroWhileRecordingIsReplacedByTheSpo2Alarm)
{
    second(97, 80);
    alarms.second({0, 0, true});
    EXPECT_TRUE(alarms.probeNotice());
    EXPECT_EQ(sounds.looping, "off_warn.wav");
    EXPECT_FALSE(alarms.spo2Blinking());
    sched.advance(450);
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
    EXPECT_EQ(sounds.only("loop"), (QStringList{"loop off_warn.wav", "loop spo2_warn.wav"}));
    // It keeps sounding while the probe stays off: the pulse-rate alarm of
    // the same seconds does not take turns with it.
    sched.advance(550);
    for (int s = 0; s < 5; ++s)
        second(0, 0, true);
    EXPECT_EQ(sounds.only("loop").size(), 2);
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
}

// About six seconds without a report that carries values: the values go to
// "--" with the check-probe notice, nothing blinks, the probe alarm sounds;
// the next report with values brings them back.
TEST_F(Alarms, SixSecondsWithoutAReportWithValuesMakeThemStale)
{
    second(90, 80);
    ASSERT_TRUE(alarms.spo2Blinking());
    EXPECT_EQ(alarms.spo2Text(), "90");
    sched.advance(4999); // 5.999 s after the last report
    EXPECT_FALSE(alarms.checkProbeNotice());
    EXPECT_EQ(alarms.spo2Text(), "90");
    sched.advance(1);
    EXPECT_TRUE(alarms.checkProbeNotice());
    EXPECT_FALSE(alarms.probeNotice());
    EXPECT_EQ(alarms.spo2Text(), "--");
    EXPECT_EQ(alarms.prText(), "--");
    EXPECT_EQ(alarms.piText(), "--");
    EXPECT_FALSE(alarms.spo2Blinking());
    EXPECT_FALSE(alarms.spo2Shaded());
    sched.advance(50);
    EXPECT_EQ(sounds.looping, "off_warn.wav");
    EXPECT_TRUE(alarms.probeAlarm());

    second(96, 70);
    EXPECT_FALSE(alarms.checkProbeNotice());
    EXPECT_EQ(alarms.spo2Text(), "96");
    EXPECT_TRUE(sounds.looping.isEmpty());
}

TEST_F(Alarms, SixSecondsWithoutReportsRaiseTheProbeAlarm)
{
    second(97, 80);
    sched.advance(4999); // 5.999 s after the last report
    EXPECT_FALSE(alarms.checkProbeNotice());
    sched.advance(1);
    EXPECT_TRUE(alarms.checkProbeNotice());
    EXPECT_TRUE(sounds.looping.isEmpty());
    sched.advance(50);
    EXPECT_EQ(sounds.looping, "off_warn.wav");
    EXPECT_TRUE(alarms.probeAlarm());

    // The open-wait and the watchdog raise it only once.
    alarms.noSignal();
    EXPECT_EQ(sounds.only("loop").size(), 1);
}

TEST_F(Alarms, MuteSilencesForNinetySecondsThenThePersistingAlarmSoundsAgain)
{
    second(90, 80);
    ASSERT_EQ(sounds.looping, "spo2_warn.wav");
    alarms.muteClicked();
    EXPECT_TRUE(sounds.looping.isEmpty());
    EXPECT_EQ(alarms.muteButton(), MuteButton::Unmute);
    // Reports keep coming and keep alarming; the mute holds.
    QList<int> captions;
    for (int s = 0; s < 90; ++s) {
        second(90, 80);
        captions << alarms.muteCaption();
        EXPECT_TRUE(sounds.looping.isEmpty()) << "second " << s;
    }
    EXPECT_EQ(captions.first(), 90);
    EXPECT_EQ(captions[88], 2);
    EXPECT_FALSE(alarms.muteRunning());
    EXPECT_EQ(alarms.muteCaption(), 0);
    second(90, 80);
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
    EXPECT_EQ(alarms.muteButton(), MuteButton::Mute);
}

TEST_F(Alarms, SoundOnEndsTheMuteAtTheNextTick)
{
    second(90, 80);
    alarms.muteClicked();
    for (int s = 0; s < 10; ++s)
        second(90, 80);
    alarms.unmuteClicked();
    sched.advance(1000);
    EXPECT_FALSE(alarms.muteRunning());
    second(90, 80);
    sched.advance(450);
    EXPECT_EQ(sounds.looping, "spo2_warn.wav");
}

TEST_F(Alarms, MuteDuringTheProbeAlarmBringsOffWarnBackAfterwards)
{
    second(0, 0, true);
    alarms.muteClicked();
    EXPECT_TRUE(sounds.looping.isEmpty());
    sched.advance(90'000);
    EXPECT_EQ(sounds.looping, "off_warn.wav");
    EXPECT_EQ(alarms.muteButton(), MuteButton::Mute);
}

TEST_F(Alarms, BeatToneFollowsSpo2AndStopsAfter160Ms)
{
    const struct {
        int spo2;
        QString tone;
    } cases[] = {{82, "85.wav"},   {85, "85.wav"}, {86, "86.wav"}, {97, "97.wav"},
                 {100, "100.wav"}, {0, "98.wav"},  {127, "98.wav"}};
    alarms.setSoundWarn(false); // SpO2 0 would sound its alarm, and no tone plays over it
    alarms.setLimits({50, 30, 200});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spo2);
        sounds = {};
        alarms.second({c.spo2, 80, false});
        alarms.beat();
        EXPECT_EQ(sounds.tone, c.tone);
        sched.advance(159);
        EXPECT_EQ(sounds.tone, c.tone);
        sched.advance(1);
        EXPECT_TRUE(sounds.tone.isEmpty());
        sched.advance(1000);
    }
}

TEST_F(Alarms, NoBeatToneWhileAnAlarmSoundsOrWithoutThePulseSetting)
{
    second(90, 80); // SpO2 alarm: the mute button shows
    sounds = {};
    alarms.beat();
    EXPECT_TRUE(sounds.only("tone").isEmpty());

    alarms.open();
    alarms.setSoundPulse(false);
    second(97, 80);
    alarms.beat();
    EXPECT_TRUE(sounds.only("tone").isEmpty());
}

TEST_F(Alarms, WithoutAlarmSoundsValuesStillBlinkButNothingSounds)
{
    alarms.setSoundWarn(false);
    EXPECT_TRUE(alarms.soundsOff());
    second(0, 0, true);
    second(90, 80);
    EXPECT_TRUE(alarms.spo2Blinking());
    sched.advance(10'000);
    EXPECT_TRUE(sounds.only("loop").isEmpty());
    alarms.setSoundWarn(true);
    EXPECT_FALSE(alarms.soundsOff());
    alarms.setSilent(true); // a bed
    EXPECT_TRUE(alarms.soundsOff());
}

// The value's background alternates each second while it blinks, and is
// plain again the second it stops.
TEST_F(Alarms, ABlinkingValueAlternatesItsBackgroundEachSecond)
{
    QList<bool> shaded;
    for (int s = 0; s < 4; ++s) {
        alarms.second({90, 80, false});
        shaded << alarms.spo2Shaded();
        sched.advance(500);
        EXPECT_EQ(alarms.spo2Shaded(), shaded.last());
        sched.advance(500);
    }
    EXPECT_EQ(shaded, (QList<bool>{false, true, false, true}));
    EXPECT_FALSE(alarms.prShaded());
    alarms.second({97, 80, false});
    EXPECT_FALSE(alarms.spo2Shaded());
    sched.advance(3000);
    EXPECT_FALSE(alarms.spo2Shaded());
}

// Limits the device answers are taken only inside its model's ranges; one
// outside keeps the limit in effect and is named for the panel.
TEST(AlarmRanges, DeviceLimitsOutsideTheModelsRangesKeepTheProgramsValue)
{
    const auto tz = live::AlarmRanges::forModel("TZ-93E"); // SpO2 low 85..99, PR 25..99, 100..250
    const live::AlarmLimits inEffect{90, 50, 120};
    auto all = live::acceptDeviceLimits(inEffect, {80, 40, 130}, tz);
    EXPECT_EQ(all.limits, (live::AlarmLimits{90, 40, 130}));
    EXPECT_EQ(all.refused[0], 80);
    EXPECT_FALSE(all.refused[1]);
    EXPECT_EQ(live::refusedLimitsNote(all, tz, {}),
              "The device reports the limit 80, outside ( 85 ~ 99 ) %: the limit 90 stays in effect.");
    // One item alone: only that limit is looked at; a good answer clears
    // its earlier refusal.
    auto one = live::acceptDeviceLimits(all.limits, {88, 0, 0}, tz, all.refused, 0);
    EXPECT_EQ(one.limits, (live::AlarmLimits{88, 40, 130}));
    EXPECT_FALSE(one.anyRefused());
    EXPECT_TRUE(live::refusedLimitsNote(one, tz, {}).isEmpty());
    auto high = live::acceptDeviceLimits(one.limits, {0, 0, 255}, tz, one.refused, 2);
    EXPECT_EQ(high.limits.prHigh, 130);
    EXPECT_EQ(high.refused[2], 255);
}

TEST_F(Alarms, OpeningChecksTheSoundsAndBeepsOnceWhenOneCannotPlay)
{
    EXPECT_TRUE(alarms.checkSounds().isEmpty());
    EXPECT_TRUE(sounds.calls.isEmpty());

    sounds.unplayable = {"spo2_warn.wav", "97.wav"};
    EXPECT_EQ(alarms.checkSounds(), (QStringList{"spo2_warn.wav", "97.wav"}));
    EXPECT_EQ(sounds.calls, QStringList{"beep"});
    EXPECT_EQ(live::LiveTexts{}.soundWarning({"spo2_warn.wav", "97.wav"}),
              "These alarm sounds cannot be played: spo2_warn.wav, 97.wav");
}

// Two views of different models: each checks limits against its own
// device's ranges, whatever the other identified last.
TEST(AlarmRanges, EachViewKeepsTheRangesOfItsOwnDevice)
{
    platform::VirtualScheduler sched;
    platform::FakeSounds sounds;
    LiveAlarms bed1(sched, sounds, "/lan"), bed2(sched, sounds, "/lan");
    bed1.setModel("TZ-93E:00A1");
    bed2.setModel("RM-44");
    EXPECT_EQ(bed1.ranges().spo2Low, (live::LimitRange{85, 99}));
    EXPECT_EQ(bed2.ranges().spo2Low, (live::LimitRange{50, 99}));

    const live::LimitEntry entry{"50", "40", "130"};
    const auto one = live::checkLimitEntries(entry, bed1.ranges());
    EXPECT_EQ(one.field, 0);
    EXPECT_EQ(one.corrected, 85);
    const auto two = live::checkLimitEntries(entry, bed2.ranges());
    EXPECT_TRUE(two.ok());
    EXPECT_EQ(two.limits, (live::AlarmLimits{50, 40, 130}));
}

TEST(AlarmRanges, EntriesOutsideTheRangeAreCorrectedInOrder)
{
    const auto tz = live::AlarmRanges::forModel("TZ-93E");
    const struct {
        live::LimitEntry entry;
        int field, corrected;
    } cases[] = {
        {{"80", "40", "130"}, 0, 85}, {{"", "40", "130"}, 0, 85},    {{"100", "40", "130"}, 0, 99},
        {{"90", "20", "130"}, 1, 25}, {{"90", "40", "260"}, 2, 250}, {{"90", "40", " "}, 2, 100},
        {{"90", "99", "100"}, -1, 0},
    };
    for (const auto &c : cases) {
        const auto r = live::checkLimitEntries(c.entry, tz);
        EXPECT_EQ(r.field, c.field) << c.entry.spo2Low.toStdString() << "/" << c.entry.prLow.toStdString();
        if (c.field >= 0) {
            EXPECT_EQ(r.corrected, c.corrected);
        }
    }
    EXPECT_EQ(live::rangeCaption(tz.prLow, "bpm"), "( 25 ~ 99 ) bpm");
}

class LiveLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(LiveLanguage, HoldsEveryLiveText)
{
    const QString path = tl::testing::shippedLanDir() + QStringLiteral("/") + core::LanguageFiles[size_t(GetParam())];
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const auto file = core::LanguageFile::fromText(QString::fromUtf8(f.readAll()));
    for (const core::TextKey &k : live::liveTextKeys())
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty()) << path.toStdString() << " " << k.key.toStdString();
    const auto texts = live::LiveTexts::load(file);
    EXPECT_TRUE(texts.soundsCannotPlay.contains("%1"));
    EXPECT_TRUE(texts.recordSaveFailed.contains("%1"));
    EXPECT_TRUE(texts.deviceLimitRefused.contains("%3"));
    EXPECT_FALSE(texts.alarmSoundsOff.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AllSeven, LiveLanguage, ::testing::Range(1, 8));

// The perfusion index with the system's decimal sign, as the printed pages.
TEST_F(Alarms, ThePerfusionIndexTakesTheSystemsDecimalSign)
{
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    alarms.second({97, 70, false, 23});
    EXPECT_EQ(alarms.piText(), "2.3");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    alarms.second({97, 70, false, 23});
    EXPECT_EQ(alarms.piText(), "2,3");
    QLocale::setDefault(system);
}
