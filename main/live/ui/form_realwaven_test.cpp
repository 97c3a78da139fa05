#include "live/ui/form_realwaven.h"

#include "charts/ui/chartview.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "live/records/keptrecord.h"
#include "storage/records/recordpaths.h"
#include "shippedlan.h"
#include "windowchecks.h"

#include <deviceframe.h>

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakesounds.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/modulesounds.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tl;

namespace {

QByteArray frame(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const auto bytes = frames::encodeFrame(token, cmd, params);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray modelAnswer()
{
    std::vector<uint8_t> model{0x47, 0x10};
    for (char c : std::string("TZ-93E"))
        model.push_back(uint8_t(c));
    return frame(0x0F, 0x03, model);
}

struct RealWavenFixture {
    // Without fake sounds the window plays through the program folder's
    // sound module, as the program does.
    explicit RealWavenFixture(int patient = 0, bool fakeSounds = true,
                              const tl::testing::ShippedLanguage &language = {2, "English.ini"})
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language.index;
        QFile::copy(tl::testing::shippedLanDir() + QLatin1Char('/') + QLatin1String(language.file),
                    g.paths.lanDir + QLatin1Char('/') + QLatin1String(language.file));
        g.texts.str_sec = QStringLiteral("sec"); // read at the program's start
        g.RxPatientName = QStringLiteral("Ada Lovelace");
        g.RxPatientCaseID = QStringLiteral("C-17");
        g.RxPatientIndexNo = patient;
        if (patient > 0)
            core::testing::addRegisterPatient(dm.dm->absDB_main, patient, g.RxPatientCaseID, g.RxPatientName);
        workerfiles::writeBtdDevName(g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
        pipe.immediate = true;
        pipe.b().open(); // the device's end
        live::LiveEnvironment env;
        env.scheduler = &scheduler;
        env.port = &pipe.a();
        env.listPorts = [] { return QList<platform::SerialPortEntry>{{3, QStringLiteral("/dev/p3"), {}, {}}}; };
        env.appDir = g.paths.appDir;
        form = std::make_unique<live::TForm_RealWaveN>(
            g, env, nullptr, live::LiveViewServices{&dm.dm->absDB_main, fakeSounds ? &sounds : nullptr, &messages});
    }

    QString text(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name))->text(); }
    bool shown(const char *name) const { return form->findChild<QWidget *>(QLatin1String(name))->isVisible(); }
    template <typename W = QWidget> W *widget(const char *name) const
    {
        return form->findChild<W *>(QLatin1String(name));
    }

    // The program's own alarm settings (lan/para.ini), read when the window
    // is shown.
    void writePara(const QString &lines)
    {
        QFile file(g.paraIniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[parameter]\n" + lines.toUtf8());
    }

    // Shows the window, opens the port and identifies a TZ-93E 4.7.
    void streamStarts()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        scheduler.advance(1800 + 50 + 200);
        pipe.b().write(modelAnswer());
    }

    // One second of the device: a parameter report and 50 wave samples in
    // five reports, a beat mark at the start of each second.
    void second(uint8_t spo2, uint8_t pr)
    {
        pipe.b().write(frame(0x0F, 0x01, {spo2, pr, 0, 35, 0x00}));
        for (int k = 0; k < 5; ++k) {
            std::vector<uint8_t> samples;
            for (int i = 0; i < 10; ++i)
                samples.push_back(uint8_t(k == 0 && i == 0 ? 0x80 | 100 : 30 + 7 * i));
            pipe.b().write(frame(0x0F, 0x02, samples));
        }
        scheduler.advance(1000);
    }

    // Moves the focus with Tab until it reaches the named control (as a
    // user would), then presses `key` there.
    void tabTo(const char *name, Qt::Key key = Qt::Key_Return)
    {
        QWidget *target = widget(name);
        ASSERT_TRUE(target && target->isVisible()) << name;
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target) << name;
        if (key != Qt::Key_unknown)
            QTest::keyClick(target, key);
    }

    core::testing::DmFixture dm;
    platform::FakeSounds sounds;
    platform::FakeMessages messages;
    QTemporaryDir app;
    core::AppGlobals g;
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    std::unique_ptr<live::TForm_RealWaveN> form;
};

TEST(FormRealWaveN, ShowsThePatientTheDeviceAndItsValuesAndClosesByKeyboard)
{
    RealWavenFixture f;
    f.form->show();
    EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Live monitor"));
    EXPECT_EQ(f.text("lblNameV"), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(f.text("lblCaseIDV"), QStringLiteral("C-17"));
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("--"));

    f.scheduler.advance(1800 + 50 + 200); // the port opens, the preamble goes out
    EXPECT_EQ(f.text("lblPortV"), QStringLiteral("COM3"));
    f.pipe.b().write(modelAnswer());
    f.pipe.b().write(frame(0x0F, 0x01, {97, 61, 0, 35, 0x00}) + frame(0xF0, 0x03, {38}));
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("97"));
    EXPECT_EQ(f.text("lblPrV"), QStringLiteral("61"));
    EXPECT_EQ(f.text("lblPIV"), QStringLiteral("3.5"));
    EXPECT_EQ(f.text("StatusBar1_0"), QStringLiteral("ID TZ-93E"));
    EXPECT_EQ(f.text("StatusBar1_1"), QStringLiteral("Software 4.7, Hardware 1.0"));
    EXPECT_EQ(f.text("StatusBar1_2"), QStringLiteral("Battery 38"));

    // Twelve seconds of silence: "--" and the check-probe notice.
    EXPECT_FALSE(f.shown("lblCheckProbe"));
    f.scheduler.advance(12000);
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("--"));
    EXPECT_TRUE(f.shown("lblCheckProbe"));
    EXPECT_EQ(f.text("lblCheckProbe"), QStringLiteral("Check the probe"));

    if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
        f.form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form_realwaven.png"));

    // Esc and the title bar's close ask first: No keeps the monitoring and
    // its values going; Yes ends it.
    f.g.texts.closeConfirm = QStringLiteral("Close the monitoring window?");
    f.messages.answers.enqueue(platform::IMessages::Answer::No);
    f.messages.answers.enqueue(platform::IMessages::Answer::No);
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    f.form->close();
    ASSERT_EQ(f.messages.count(), 2);
    for (const auto &asked : f.messages.shown) {
        EXPECT_EQ(asked.text, QStringLiteral("Close the monitoring window?"));
        EXPECT_EQ(asked.caption, QStringLiteral("Live monitor"));
        EXPECT_EQ(asked.buttons, platform::IMessages::Buttons::YesNo);
    }
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_TRUE(f.shown("lblCheckProbe"));
    EXPECT_GT(f.scheduler.activeTimers(), 0) << "the monitoring goes on";

    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_EQ(f.messages.count(), 3);
    EXPECT_FALSE(f.form->isVisible());
    f.scheduler.advance(200);
    EXPECT_FALSE(f.pipe.a().isOpen());
    EXPECT_EQ(f.scheduler.activeTimers(), 0);
}

// No device answers on the port: the window says so and what to try, not
// "check the probe"; once the device answers the notice goes.
TEST(FormRealWaveN, WithoutAnAnsweringDeviceTheWindowSaysNoDeviceAnswers)
{
    RealWavenFixture f(7);
    f.form->show();
    f.scheduler.advance(40'000);
    EXPECT_FALSE(f.shown("lblCheckProbe"));
    ASSERT_TRUE(f.shown("lblNoDevice"));
    EXPECT_TRUE(f.text("lblNoDevice")
                    .startsWith(QStringLiteral("No device answers on COM3. Check that the oximeter "
                                               "is switched on")))
        << f.text("lblNoDevice").toStdString();
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("--"));
    for (int i = 0; i < 40 && f.shown("lblNoDevice"); ++i) {
        f.pipe.b().write(modelAnswer());
        f.scheduler.advance(500);
    }
    EXPECT_FALSE(f.shown("lblNoDevice"));
}

// Opened without a patient and with a sound that cannot play: the window
// says both, the beep sounds once, and nothing is stored.
TEST(FormRealWaveN, WithoutAPatientOrAPlayableSoundTheWindowSaysSoAndStoresNothing)
{
    RealWavenFixture f;
    f.sounds.unplayable = {QStringLiteral("spo2_warn.wav")};
    f.form->show();
    EXPECT_TRUE(f.shown("lblLiveMessage"));
    EXPECT_EQ(f.text("lblLiveMessage"), QStringLiteral("No patient is chosen: nothing is recorded.\n"
                                                       "These alarm sounds cannot be played: spo2_warn.wav"));
    EXPECT_EQ(f.sounds.only(QStringLiteral("beep")).size(), 1);

    f.scheduler.advance(1800 + 50 + 200);
    f.pipe.b().write(modelAnswer());
    for (int i = 0; i < 40; ++i) {
        f.pipe.b().write(frame(0x0F, 0x01, {97, 61, 0, 35, 0x00}));
        f.scheduler.advance(1000);
    }
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_EQ(f.dm.dm->absDB_main.scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(), 0);
}

// With the chosen patient, the seconds the device streams are stored under
// that patient when the window closes, and a value below the device's limit
// blinks and sounds.
TEST(FormRealWaveN, StreamedSecondsAreStoredForTheChosenPatientAndLimitsAlarm)
{
    RealWavenFixture f(7);
    f.form->show();
    EXPECT_FALSE(f.shown("lblLiveMessage"));
    f.scheduler.advance(1800 + 50 + 200);
    f.pipe.b().write(modelAnswer());
    // The device's alarm settings: sound on, SpO2 low limit 90.
    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 1, 1}));
    auto *trend = f.form->findChild<charts::ChartView *>(QStringLiteral("Chart1"));
    auto *prTrend = f.form->findChild<charts::ChartView *>(QStringLiteral("Chart2"));
    auto *wave = f.form->findChild<charts::ChartView *>(QStringLiteral("Chart_Spo2Wave"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    int wholeTrendPaints = 0;
    for (int i = 0; i < 40; ++i) {
        f.pipe.b().write(frame(0x0F, 0x01, {uint8_t(i < 35 ? 97 : 85), 61, 0, 35, 0x00}));
        // Five wave reports of five samples each a second: 1,000 samples
        // in all, so the sweep starts over once.
        for (int k = 0; k < 5; ++k)
            f.pipe.b().write(frame(0x0F, 0x02, {40, 50, 60, uint8_t(0x80 | 70), 50}));
        f.scheduler.advance(1000);
        f.form->grab();
        if (i == 0) // the first point paints the whole trend
            wholeTrendPaints = trend->seriesRenders();
    }
    // The trend holds every second; its new points were painted as strips.
    EXPECT_EQ(trend->chart().seriesData(0)->count(), 40);
    EXPECT_EQ(trend->chart().seriesData(0)->y(39), 85);
    EXPECT_EQ(prTrend->chart().seriesData(0)->y(39), 61);
    EXPECT_EQ(trend->seriesRenders(), wholeTrendPaints);
    EXPECT_GT(trend->stripRenders(), 0);
    // The sweep follows the stream five samples a tick and stays six behind
    // the writer: it started over at 600 and has drawn up to sample 994.
    const charts::SampleSeries &sweep = *wave->chart().seriesData(0);
    ASSERT_EQ(sweep.count(), 994 - 600);
    EXPECT_EQ(sweep.ms(sweep.count() - 1), 994 % 600);
    if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
        f.form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form_realwaven_streaming.png"));
    EXPECT_TRUE(f.text("lblStartAt").startsWith(QStringLiteral("Started at ")));
    EXPECT_TRUE(f.form->alarms().spo2Alarm());
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));
    EXPECT_FALSE(f.form->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->styleSheet().isEmpty());

    QStringList closedOn;
    f.form->closedWhileStreaming = [&closedOn](const QString &name, const QString &, int port) {
        closedOn << name + QLatin1Char('@') + QString::number(port);
    };
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(f.sounds.looping.isEmpty());
    // The connection window's list learns the device it streamed from and its port.
    EXPECT_EQ(closedOn, QStringList{QStringLiteral("TZ-93E@3")});
    QSqlQuery q = f.dm.dm->absDB_main.run(QStringLiteral("select IndexNo, Name, TFileName from CureInfo_Table"), {});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Ada Lovelace"));
    records::TSpO2RecordFile rec;
    ASSERT_TRUE(records::readSpO2Record(records::recordFilePath(f.g.paths.dataDir, 7, q.value(2).toString()), rec));
    EXPECT_EQ(rec.Datacnt, 40);
    EXPECT_EQ(rec.spo2[0], 97);
    EXPECT_EQ(rec.spo2[39], 85);
    EXPECT_EQ(rec.pr[39], 61);
}

// Every second shows its values whether or not a record runs: a pulse of
// 25 blinks from the first second, its background navy every other second;
// 300 shows as it is; the battery byte of the value report reaches the
// status bar. Wave reports alone keep no value: about six seconds after the
// last value report "--" and the check-probe notice. With alarm sounds off
// the window says so beside the values.
TEST(FormRealWaveN, ValuesOfEverySecondBlinkAndGoStaleWithoutValueReports)
{
    RealWavenFixture f;
    f.writePara(QStringLiteral("sound_warn=0\nspo2Low=90\nprLow=50\nprHigh=120\n"));
    f.streamStarts();
    EXPECT_TRUE(f.shown("lblSoundsOff"));
    EXPECT_EQ(f.text("lblSoundsOff"), QStringLiteral("Alarm sounds off"));

    QList<bool> navy;
    for (int i = 0; i < 4; ++i) {
        f.pipe.b().write(frame(0x0F, 0x01, {97, 25, 0, 35, 0x00, 0x1E}));
        EXPECT_EQ(f.text("lblPrV"), QStringLiteral("25"));
        navy << f.widget<QLabel>("lblPrV")->styleSheet().contains(QStringLiteral("#000080"));
        f.scheduler.advance(1000);
    }
    EXPECT_EQ(navy, (QList<bool>{false, true, false, true}));
    EXPECT_FALSE(f.form->records() && f.form->records()->recording());
    EXPECT_EQ(f.text("StatusBar1_2"), QStringLiteral("Battery 3.0V"));
    f.pipe.b().write(frame(0x0F, 0x01, {97, 0x2C, 0x01, 35, 0x00, 0x80}));
    EXPECT_EQ(f.text("lblPrV"), QStringLiteral("300"));
    EXPECT_EQ(f.text("StatusBar1_2"), QStringLiteral("Battery 2"));

    for (int i = 0; i < 5; ++i) {
        f.scheduler.advance(1000);
        f.pipe.b().write(frame(0x0F, 0x02, {40, 50, 60}));
        EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("97")) << i;
    }
    f.scheduler.advance(1000);
    f.pipe.b().write(frame(0x0F, 0x02, {40, 50, 60}));
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("--"));
    EXPECT_EQ(f.text("lblPrV"), QStringLiteral("--"));
    EXPECT_TRUE(f.shown("lblCheckProbe"));
    EXPECT_TRUE(f.widget<QLabel>("lblPrV")->styleSheet().isEmpty());
    EXPECT_TRUE(f.sounds.only(QStringLiteral("loop")).isEmpty());
}

// A value below the device's limit sounds its alarm. The mute button
// silences it with the seconds left counting down on "sound on"; pressing
// "sound on" ends the mute at the next tick and the persisting alarm sounds
// again.
TEST(FormRealWaveN, MuteByKeyboardSilencesTheAlarmWithACountdown)
{
    RealWavenFixture f(7);
    f.streamStarts();
    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}));
    f.second(97, 61);
    EXPECT_FALSE(f.shown("BitBtn_sndStop"));
    f.second(85, 61);
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));
    ASSERT_TRUE(f.shown("BitBtn_sndStop"));
    EXPECT_EQ(f.widget<QPushButton>("BitBtn_sndStop")->text(), QStringLiteral("Mute alarm"));

    f.tabTo("BitBtn_sndStop");
    EXPECT_TRUE(f.sounds.looping.isEmpty());
    EXPECT_FALSE(f.shown("BitBtn_sndStop"));
    ASSERT_TRUE(f.shown("BitBtn_sndStart"));
    for (int i = 0; i < 10; ++i)
        f.second(85, 61);
    EXPECT_TRUE(f.sounds.looping.isEmpty());
    EXPECT_EQ(f.widget<QPushButton>("BitBtn_sndStart")->text(), QStringLiteral("Sound on (81 sec)"));

    f.tabTo("BitBtn_sndStart");
    EXPECT_TRUE(f.shown("BitBtn_sndStop"));
    f.second(85, 61);
    f.second(85, 61);
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));

    // Left alone, the mute runs its 90 s and the alarm sounds again.
    f.tabTo("BitBtn_sndStop");
    EXPECT_TRUE(f.sounds.looping.isEmpty());
    for (int i = 0; i < 89; ++i)
        f.second(85, 61);
    EXPECT_TRUE(f.sounds.looping.isEmpty());
    f.second(85, 61);
    f.second(85, 61);
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));
    EXPECT_EQ(f.widget<QPushButton>("BitBtn_sndStart")->text(), QStringLiteral("Sound on"));
}

// A program folder whose sound module is missing (a broken install): the
// window opens, says once, in one line, that alarms show on the screen only,
// and alarms on the screen alone.
TEST(FormRealWaveN, WithoutTheSoundModuleTheWindowSaysSoAndStillAlarms)
{
    RealWavenFixture f(7, false);
    for (const QString &file : QDir(QStringLiteral(TL_BUILT_LAN_DIR)).entryList({QStringLiteral("*.wav")}))
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_BUILT_LAN_DIR "/") + file, f.g.paths.lanDir + "/" + file));
    ASSERT_TRUE(QFile::exists(f.g.paths.lanDir + "/spo2_warn.wav"));
    ASSERT_FALSE(QFile::exists(f.g.paths.lanDir + "/" + platform::kSoundModuleFile));
    f.streamStarts();
    EXPECT_TRUE(f.shown("lblLiveMessage"));
    EXPECT_EQ(f.text("lblLiveMessage"),
              QStringLiteral("Sounds cannot be played on this computer: alarms show on the screen only."));

    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}));
    f.second(97, 61);
    f.second(85, 61);
    EXPECT_TRUE(f.form->alarms().spo2Alarm());
    EXPECT_FALSE(f.widget<QLabel>("lblSpo2V")->styleSheet().isEmpty());
    ASSERT_TRUE(f.shown("BitBtn_sndStop"));
    f.tabTo("BitBtn_sndStop");
    EXPECT_TRUE(f.shown("BitBtn_sndStart"));
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
}

bool sentInOrder(const QByteArray &sent, const std::vector<std::vector<uint8_t>> &frames)
{
    qsizetype at = 0;
    for (const auto &bytes : frames) {
        at = sent.indexOf(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())), at);
        if (at < 0)
            return false;
    }
    return true;
}

// The limit panel opens once the device has told its settings. A limit out
// of this device's range is corrected, keeps the focus and nothing is sent;
// limits in range go to the device item by item, then as a block. Esc
// closes the panel before the window.
TEST(FormRealWaveN, AlarmLimitPanelChecksTheDevicesRangesAndSendsTheSettings)
{
    RealWavenFixture f(7);
    f.streamStarts();
    const int programSpo2Low = f.g.para.spo2Low;
    ASSERT_NE(programSpo2Low, 90);
    f.second(97, 61);
    EXPECT_FALSE(f.shown("SBtn_AlertSet"));
    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}));
    ASSERT_TRUE(f.shown("SBtn_AlertSet"));
    EXPECT_EQ(f.text("lblSpo2LowV"), QStringLiteral("90"));
    EXPECT_EQ(f.form->alarms().limits().spo2Low, 90);
    // The device's limits are this connection's: the program's settings,
    // which the next window and every bed start from, keep their own.
    EXPECT_EQ(f.g.para.spo2Low, programSpo2Low);
    EXPECT_EQ(f.text("lblPrLowV"), QStringLiteral("50"));
    EXPECT_EQ(f.text("lblPrHighV"), QStringLiteral("120"));

    f.tabTo("SBtn_AlertSet");
    ASSERT_TRUE(f.shown("Panel_Alert"));
    auto *spo2Low = f.widget<QLineEdit>("Edit_Spo2Low");
    EXPECT_EQ(QApplication::focusWidget(), spo2Low);
    EXPECT_EQ(spo2Low->text(), QStringLiteral("90"));
    EXPECT_EQ(f.text("lblSpo2Range"), QStringLiteral("( 85 ~ 99 ) %"));
    EXPECT_EQ(f.text("lblPrHighRange"), QStringLiteral("( 100 ~ 250 ) bpm"));
    EXPECT_TRUE(f.shown("chkProbeOff")); // a TZ-93E from 4.7 on
    EXPECT_TRUE(f.widget<QCheckBox>("chkProbeOff")->isChecked());

    f.scheduler.advance(500);
    const qsizetype before = f.pipe.a().written.size();
    QTest::keyClicks(spo2Low, QStringLiteral("8x0")); // a letter never reaches the edit
    EXPECT_EQ(spo2Low->text(), QStringLiteral("80"));
    QTest::keyClick(spo2Low, Qt::Key_Return);
    EXPECT_EQ(spo2Low->text(), QStringLiteral("85"));
    EXPECT_EQ(QApplication::focusWidget(), spo2Low);
    EXPECT_TRUE(f.shown("Panel_Alert"));
    f.scheduler.advance(500);
    EXPECT_FALSE(sentInOrder(f.pipe.a().written.mid(before), {*frames::setAlarmItemFrame(1, 1)}));

    f.tabTo("Edit_PrHigh", Qt::Key_unknown);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("150"));
    f.tabTo("chkSndWarn", Qt::Key_Space); // alarm sound off
    f.tabTo("Edit_PrLow", Qt::Key_Return);
    EXPECT_FALSE(f.shown("Panel_Alert"));
    EXPECT_EQ(QApplication::focusWidget(), f.widget("SBtn_AlertSet"));
    f.scheduler.advance(700); // the steps, then the read-back's first tick
    frames::AlarmBlock block{false, 85, 50, 150, false, true};
    EXPECT_TRUE(sentInOrder(f.pipe.a().written.mid(before),
                            {*frames::setAlarmItemFrame(1, 0), *frames::setAlarmItemFrame(5, 0),
                             *frames::setAlarmItemFrame(2, 85), *frames::setAlarmItemFrame(3, 50),
                             *frames::setAlarmItemFrame(4, 150), frames::setAlarmBlockFrame(block),
                             *frames::getAlarmItemFrame(1)}));

    // The device's answers: one item, then the whole block.
    f.pipe.b().write(frame(0x0F, 0x11, {2, 85}));
    EXPECT_EQ(f.text("lblSpo2LowV"), QStringLiteral("85"));
    EXPECT_EQ(f.form->alarms().limits().spo2Low, 85);
    EXPECT_EQ(f.g.para.spo2Low, programSpo2Low);
    f.pipe.b().write(frame(0x0F, 0x0C, {0, 85, 50, 150, 0, 1}));
    EXPECT_EQ(f.text("lblPrHighV"), QStringLiteral("150"));
    // The device's buzzer is off: the panel shows it, the program's alarm
    // sounds stay on.
    EXPECT_TRUE(f.form->alarms().soundWarn());
    EXPECT_FALSE(f.shown("lblSoundsOff"));

    f.tabTo("SBtn_AlertSet");
    ASSERT_TRUE(f.shown("Panel_Alert"));
    EXPECT_FALSE(f.widget<QCheckBox>("chkSndWarn")->isChecked());
    EXPECT_FALSE(f.shown("lblLimitNote"));
    // A limit outside the model's range (SpO2 low 80 on a TZ-93E) keeps the
    // one in effect, and the panel says so.
    f.pipe.b().write(frame(0x0F, 0x11, {2, 80}));
    EXPECT_EQ(f.text("lblSpo2LowV"), QStringLiteral("85"));
    EXPECT_EQ(f.form->alarms().limits().spo2Low, 85);
    EXPECT_EQ(f.widget<QLineEdit>("Edit_Spo2Low")->text(), QStringLiteral("85"));
    EXPECT_TRUE(f.shown("lblLimitNote"));
    EXPECT_EQ(f.text("lblLimitNote"),
              QStringLiteral("The device reports the limit 80, outside ( 85 ~ 99 ) %: the limit "
                             "85 stays in effect."));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(f.shown("Panel_Alert"));
    EXPECT_TRUE(f.form->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
}

// The limit panel lies over the charts, centred in the window and on top of
// everything under it; the window keeps its size, also when it is resized
// with the panel open. Tab goes round the panel's own controls; Esc, Cancel
// and the alarm button close it, and the focus goes back where it was.
TEST(FormRealWaveN, LimitPanelLiesCentredOverTheChartsAndTheWindowKeepsItsSize)
{
    RealWavenFixture f(7);
    f.streamStarts();
    f.second(97, 61);
    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}));
    QWidget *panel = f.widget("Panel_Alert");
    const QSize opened = f.form->size();

    const auto expectOnTopAndCentred = [&](const QSize &windowSize) {
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(f.form->size(), windowSize);
        const QRect r = panel->geometry();
        EXPECT_TRUE(f.form->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_LE(std::abs(r.center().x() - f.form->width() / 2), 1);
        EXPECT_LE(std::abs(r.center().y() - f.form->height() / 2), 1);
        // Whatever lies under its corners and centre, the panel is what the
        // user sees and clicks there.
        for (const QPoint &p : {r.center(), r.topLeft() + QPoint(4, 4), r.bottomRight() - QPoint(4, 4)}) {
            QWidget *hit = f.form->childAt(p);
            EXPECT_TRUE(hit == panel || panel->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "none");
        }
        // It covers the charts, not a place of its own in the layout.
        bool overAChart = false;
        for (const char *chart : {"Chart_Spo2Wave", "Chart1", "Chart2"}) {
            QWidget *c = f.widget(chart);
            overAChart |= r.intersects(QRect(c->mapTo(f.form.get(), QPoint(0, 0)), c->size()));
        }
        EXPECT_TRUE(overAChart);
    };

    // Opened from the keyboard: the window stays as it was.
    const QRect chart1Before(f.widget("Chart1")->mapTo(f.form.get(), QPoint(0, 0)), f.widget("Chart1")->size());
    f.tabTo("SBtn_AlertSet");
    expectOnTopAndCentred(opened);
    f.scheduler.advance(500);
    EXPECT_EQ(QRect(f.widget("Chart1")->mapTo(f.form.get(), QPoint(0, 0)), f.widget("Chart1")->size()), chart1Before);
    EXPECT_EQ(QApplication::focusWidget(), f.widget("Edit_Spo2Low"));

    // Tab and Shift+Tab stay in the panel, in its order.
    const QStringList cycle = tl::testing::tabCycle();
    EXPECT_EQ(cycle, (QStringList{"Edit_Spo2Low", "Edit_PrLow", "Edit_PrHigh", "sBtn_Ok", "sBtn_Cancel", "chkSndWarn",
                                  "chkSndPulse", "chkProbeOff"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), f.widget("chkProbeOff"));

    // A larger window: the panel is centred again.
    f.form->resize(opened + QSize(120, 60));
    expectOnTopAndCentred(opened + QSize(120, 60));
    f.form->resize(opened);
    expectOnTopAndCentred(opened);

    // A limit the device answers outside its range: the note it adds is
    // shown whole and the panel grows about the window's centre.
    const int heightBefore = panel->height();
    f.pipe.b().write(frame(0x0F, 0x11, {2, 80}));
    auto *note = f.widget<QLabel>("lblLimitNote");
    ASSERT_TRUE(note->isVisible());
    EXPECT_GT(panel->height(), heightBefore);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    expectOnTopAndCentred(opened);
    if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
        tl::testing::savePicture(f.form.get(), QString::fromLocal8Bit(dir) + QStringLiteral("/live_limits_note.png"));

    // Esc closes the panel only; the focus is back on the alarm button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_EQ(f.form->size(), opened);
    EXPECT_EQ(QApplication::focusWidget(), f.widget("SBtn_AlertSet"));

    // Opened and closed with the mouse: the same, through Cancel and through
    // the alarm button itself.
    for (const char *closer : {"sBtn_Cancel", "SBtn_AlertSet"}) {
        SCOPED_TRACE(closer);
        QTest::mouseClick(f.widget("SBtn_AlertSet"), Qt::LeftButton);
        expectOnTopAndCentred(opened);
        QTest::mouseClick(f.widget(closer), Qt::LeftButton);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(f.form->size(), opened);
        EXPECT_EQ(QApplication::focusWidget(), f.widget("SBtn_AlertSet"));
    }
}

// A click on a trend chart, SpO2 or pulse rate, or on a temperature or
// flow chart takes the keyboard focus off the box that had it, to the
// options row: the arrow keys then no longer change the time span.
TEST(FormRealWaveN, AClickOnATrendChartMovesTheFocusToTheOptionsRow)
{
    RealWavenFixture f(7);
    f.streamStarts();
    f.pipe.b().write(frame(0x3C, 0x01, {0x00, 0x0E, 0x4C}));
    for (int i = 0; i < 230; ++i)
        f.pipe.b().write(frame(0x2D, 0x01, {0xD0, 0x07, 0x20, 0x03}));
    for (int i = 0; i < 5; ++i)
        f.second(97, 61);
    ASSERT_TRUE(f.shown("Panel_snore"));
    auto *timeBox = f.widget<QComboBox>("Cbox_Time");
    for (const char *chart : {"Chart1", "Chart2", "Chart_temp", "Chart_flow", "Chart_snore"}) {
        SCOPED_TRACE(chart);
        f.tabTo("Cbox_Time", Qt::Key_unknown);
        auto *view = f.widget<charts::ChartView>(chart);
        const QPoint at(view->plotLeft() + 5, view->height() / 2);
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        EXPECT_EQ(QApplication::focusWidget(), f.widget("Panel_color"));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
        EXPECT_EQ(QApplication::focusWidget(), f.widget("Panel_color"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(timeBox->currentText(), QStringLiteral("30min"));
    }
    // From there Tab goes on to the time box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), timeBox);
}

// Until the device tells its own settings, the program's hold: alarm sound
// and beat tone on, SpO2 low limit 95 (the limit itself alarms). Each beat
// mark the sweep draws shows the heart and plays the tone of the SpO2
// value; no beat tone while an alarm sounds.
TEST(FormRealWaveN, ProgramSettingsHoldUntilTheDeviceAnswersAndSweptBeatsSoundTheTone)
{
    RealWavenFixture f(7);
    f.writePara(QStringLiteral("sound_warn=1\nsound_pulse=1\nspo2Low=95\nprLow=50\nprHigh=120\n"));
    f.streamStarts();
    for (int i = 0; i < 6; ++i)
        f.second(97, 60);
    EXPECT_TRUE(f.form->sweeping());
    const QStringList tones = f.sounds.only(QStringLiteral("tone "));
    // Six beats written; the sweep draws them a little behind the stream.
    EXPECT_GE(tones.size(), 5);
    EXPECT_LE(tones.size(), 6);
    EXPECT_EQ(tones.filter(QStringLiteral("97.wav")).size(), tones.size());
    // The heart shows after a beat for 20,000 / 60 ms, then goes.
    int shownTicks = 0;
    for (int t = 0; t < 20; ++t) {
        f.scheduler.advance(50);
        shownTicks += f.shown("Image2") ? 1 : 0;
    }
    EXPECT_GT(shownTicks, 0);
    EXPECT_LT(shownTicks, 20);
    EXPECT_TRUE(f.sounds.looping.isEmpty());

    f.second(95, 60);
    f.second(95, 60);
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));
    const qsizetype toneCount = f.sounds.only(QStringLiteral("tone ")).size();
    f.second(95, 60);
    f.second(95, 60);
    EXPECT_EQ(f.sounds.only(QStringLiteral("tone ")).size(), toneCount);
}

// The trends as the bed frames draw them: SpO2 on its own chart from 84 in
// steps of 2 (a low value pulls it down in steps of 5), the pulse rate on
// its own from 25 to 250, in the user's colours and pen; the time box widens
// both; a held left button shows the values under the cursor; the fill
// switch fills the wave; the mode shows once the device streams.
TEST(FormRealWaveN, TrendChartsTimeBoxCursorReadoutAndWaveOptions)
{
    RealWavenFixture f(7);
    f.writePara(QStringLiteral("spo2color=16711680\nprcolor=255\ntrendline=2\n"));
    f.streamStarts();
    auto *spo2 = f.widget<charts::ChartView>("Chart1");
    auto *pr = f.widget<charts::ChartView>("Chart2");
    ASSERT_TRUE(spo2 && pr);
    EXPECT_EQ(spo2->chart().leftAxis().minimum(), 84);
    EXPECT_EQ(spo2->chart().leftAxis().maximum(), 102);
    EXPECT_EQ(pr->chart().leftAxis().minimum(), 25);
    EXPECT_EQ(pr->chart().leftAxis().maximum(), 250);
    EXPECT_EQ(spo2->chart().seriesStyle(0).colour, 16711680);
    EXPECT_EQ(spo2->chart().seriesStyle(0).penWidth, 2);
    EXPECT_EQ(pr->chart().seriesStyle(0).colour, 255);
    const auto spanHours = [](charts::ChartView *v) {
        return (v->chart().bottomAxis().maximum() - v->chart().bottomAxis().minimum()) * 24;
    };
    EXPECT_EQ(f.widget<QComboBox>("Cbox_Time")->currentText(), QStringLiteral("30min"));
    EXPECT_NEAR(spanHours(spo2), 0.5, 1e-9);

    for (int i = 0; i < 5; ++i)
        f.second(97, 61);
    f.second(87, 64);
    EXPECT_EQ(spo2->chart().leftAxis().minimum(), 84);
    f.second(80, 64);
    EXPECT_EQ(spo2->chart().leftAxis().minimum(), 79);
    EXPECT_EQ(spo2->chart().leftAxis().increment(), 5);
    EXPECT_EQ(spo2->chart().seriesData(0)->count(), 7);
    EXPECT_EQ(pr->chart().seriesData(0)->y(6), 64);
    EXPECT_TRUE(f.shown("lblMode"));

    f.tabTo("Cbox_Time", Qt::Key_End);
    EXPECT_NEAR(spanHours(spo2), 2.0, 1e-9);
    EXPECT_NEAR(spanHours(pr), 2.0, 1e-9);

    // Held at the first column: the first seconds' values; gone at release.
    const QPoint first(spo2->plotLeft(), spo2->height() / 2);
    QTest::mousePress(spo2, Qt::LeftButton, {}, first);
    ASSERT_TRUE(f.shown("Panel_Spo2"));
    EXPECT_EQ(f.text("lblSpo2Val"), QStringLiteral("97"));
    EXPECT_EQ(f.text("lblPrVal"), QStringLiteral("61"));
    QTest::mouseRelease(spo2, Qt::LeftButton, {}, first);
    EXPECT_FALSE(f.shown("Panel_Spo2"));
    QTest::mousePress(pr, Qt::RightButton, {}, first);
    EXPECT_FALSE(f.shown("Panel_Spo2"));

    auto *wave = f.widget<charts::ChartView>("Chart_Spo2Wave");
    EXPECT_EQ(wave->chart().seriesStyle(0).kind, charts::SeriesKind::Line);
    f.tabTo("chkFillColor", Qt::Key_Space);
    EXPECT_EQ(wave->chart().seriesStyle(0).kind, charts::SeriesKind::Area);
    EXPECT_TRUE(f.widget<QCheckBox>("chkDefault")->isChecked());
    f.tabTo("ColorBox2", Qt::Key_unknown);
    f.widget<QComboBox>("ColorBox2")->setCurrentIndex(2);
    emit f.widget<QComboBox>("ColorBox2")->activated(2);
    EXPECT_FALSE(f.widget<QCheckBox>("chkDefault")->isChecked());
    EXPECT_EQ(wave->chart().seriesStyle(0).colour, 0x008000);
}

// The temperature and flow/snore panels appear with their first reports.
// The value follows the chosen unit; an out-of-range flag shows "--" and its
// notice; a reading above the axis widens it. The flow sweep draws once the
// ring holds 200 pairs.
TEST(FormRealWaveN, TemperatureAndFlowPanelsShowTheirReports)
{
    RealWavenFixture f(7);
    f.streamStarts();
    f.second(97, 61);
    EXPECT_FALSE(f.shown("Panel_Temp"));
    EXPECT_FALSE(f.shown("Panel_snore"));

    f.pipe.b().write(frame(0x3C, 0x01, {0x00, 0x0E, 0x4C})); // 36.60 Celsius
    ASSERT_TRUE(f.shown("Panel_Temp"));
    EXPECT_EQ(f.text("lblTempV"), QStringLiteral("36.6"));
    EXPECT_EQ(f.text("lblTempUnit"), QStringLiteral("(\u00B0C)"));
    EXPECT_TRUE(f.shown("Chart_temp"));
    EXPECT_FALSE(f.shown("Chart_TempF"));
    EXPECT_FALSE(f.shown("lblTempHigh"));
    f.tabTo("cboTemp", Qt::Key_Down);
    EXPECT_EQ(f.text("lblTempUnit"), QStringLiteral("(\u00B0F)"));
    EXPECT_EQ(f.text("lblTempV"), QStringLiteral("97.8"));
    EXPECT_TRUE(f.shown("Chart_TempF"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);

    f.scheduler.advance(1000);
    f.pipe.b().write(frame(0x3C, 0x01, {0x04, 0x11, 0xB2})); // 45.30, flagged high
    EXPECT_EQ(f.text("lblTempV"), QStringLiteral("--"));
    EXPECT_TRUE(f.shown("lblTempHigh"));
    auto *celsius = f.widget<charts::ChartView>("Chart_temp");
    EXPECT_EQ(celsius->chart().leftAxis().maximum(), 46);
    EXPECT_EQ(celsius->chart().seriesData(0)->count(), 2);
    EXPECT_EQ(celsius->chart().seriesData(0)->y(1), 45.3);

    for (int i = 0; i < 230; ++i) {
        const uint16_t flow = uint16_t(2000 + 10 * (i % 50));
        f.pipe.b().write(frame(0x2D, 0x01, {uint8_t(flow & 0xFF), uint8_t(flow >> 8), 0x20, 0x03}));
        f.scheduler.advance(20);
    }
    f.pipe.b().write(frame(0x2D, 0x02, {18}));
    f.scheduler.advance(5000);
    EXPECT_TRUE(f.shown("Panel_snore"));
    EXPECT_EQ(f.text("lblRRV"), QStringLiteral("18"));
    const auto *flow = f.widget<charts::ChartView>("Chart_flow")->chart().seriesData(0);
    // Drawn up to five pairs behind the writer: x 1 to 229.
    ASSERT_EQ(flow->count(), 229);
    EXPECT_EQ(flow->y(0), 2010); // x 0 starts the sweep and is not drawn
    EXPECT_EQ(f.widget<charts::ChartView>("Chart_snore")->chart().seriesData(0)->y(0), 800);
}

// In all seven languages, at the size the window opens: streaming with the
// device's limits, a temperature and the flow sweeps shown, and again with
// the limit panel open over the same window, every text is whole and none is
// left in English.
TEST(FormRealWaveN, EveryTextFitsAndIsTranslatedInSevenLanguages)
{
    tl::testing::ShownTexts english;
    tl::testing::ShownTexts englishPanel;
    const QStringList same{QStringLiteral("Ada Lovelace"), QStringLiteral("C-17"), QStringLiteral("COM3"),
                           QStringLiteral("TZ-93E")};
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        RealWavenFixture f(7, true, language);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), language.index);
        f.streamStarts();
        f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}));
        f.pipe.b().write(frame(0xF0, 0x03, {38}));
        f.pipe.b().write(frame(0x3C, 0x01, {0x00, 0x0E, 0x4C}));
        for (int i = 0; i < 230; ++i)
            f.pipe.b().write(frame(0x2D, 0x01, {0xD0, 0x07, 0x20, 0x03}));
        for (int i = 0; i < 5; ++i)
            f.second(97, 61);
        ASSERT_TRUE(f.shown("Panel_snore"));
        const QSize opened = f.form->size();
        EXPECT_EQ(tl::testing::textCheck(f.form.get(), language, english, same), "");
        if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
            tl::testing::savePicture(
                f.form.get(),
                QString::fromLocal8Bit(dir)
                    + QStringLiteral("/live_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0)));
        f.tabTo("SBtn_AlertSet");
        ASSERT_TRUE(f.shown("Panel_Alert"));
        EXPECT_EQ(f.form->size(), opened);
        EXPECT_EQ(tl::testing::textCheck(f.form.get(), language, englishPanel, same), "");
        if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
            tl::testing::savePicture(
                f.form.get(),
                QString::fromLocal8Bit(dir)
                    + QStringLiteral("/live_limits_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0)));
    }
}

} // namespace

// The window closes by keyboard while the record cannot be stored: a box in
// the program's language says so (the window's own label goes with it), and
// the record waits in a kept file that the next start stores.
TEST(FormRealWaveN, ClosingWhileTheRecordCannotBeStoredShowsABoxAndKeepsTheRecord)
{
    RealWavenFixture f(7);
    // The patient's folder cannot be made: a file stands in its place.
    const QString folder = records::patientFolder(f.g.paths.dataDir, 7);
    QDir().mkpath(f.g.paths.dataDir);
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.streamStarts();
    for (int s = 0; s < 45; ++s)
        f.second(97, 72);

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
    ASSERT_EQ(f.messages.count(), 2); // the close question, then the record's box
    EXPECT_EQ(f.messages.last().icon, platform::IMessages::Icon::Warning);
    const QString boxText = f.messages.last().text;
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("The record could not be stored"))) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("will be stored when the program starts again")))
        << boxText.toStdString();
    db::Database &db = f.dm.dm->absDB_main;
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(), 0);
    EXPECT_EQ(QDir(live::liveRecoveryFolder(f.g.paths.dataDir)).entryList({"*.rec"}, QDir::Files).size(), 1);

    // The next start stores it for the patient it was recorded for.
    QFile::remove(folder);
    const live::RecoveryOutcome start = live::recoverKeptRecords(db, f.g.paths.dataDir, {}, true);
    ASSERT_EQ(start.stored.size(), 1);
    QSqlQuery q = db.run(QStringLiteral("select IndexNo, Name, TFileName from CureInfo_Table"), {});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Ada Lovelace"));
    records::TSpO2RecordFile r;
    ASSERT_TRUE(records::readSpO2Record(records::recordFilePath(f.g.paths.dataDir, 7, q.value(2).toString()), r));
    EXPECT_GE(r.Datacnt, 40);
    EXPECT_EQ(r.spo2[0], 97);
    EXPECT_EQ(r.pr[0], 72);
}
