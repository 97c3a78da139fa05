#include "live/ui/form_realwaven.h"

#include "charts/ui/chartview.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "storage/records/recordpaths.h"

#include <deviceframe.h>

#include <tl/platform/fakesounds.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QFile>
#include <QLabel>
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

struct Fixture {
    explicit Fixture(int patient = 0)
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        QFile::copy(QStringLiteral(TL_SHIPPED_LAN_DIR "/English.ini"), g.paths.lanDir + "/English.ini");
        g.RxPatientName = QStringLiteral("Ada Lovelace");
        g.RxPatientCaseID = QStringLiteral("C-17");
        g.RxPatientIndexNo = patient;
        workerfiles::writeBtdDevName(g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
        pipe.immediate = true;
        pipe.b().open(); // the device's end
        live::LiveEnvironment env;
        env.scheduler = &scheduler;
        env.port = &pipe.a();
        env.listPorts = [] { return QList<platform::SerialPortEntry>{{3, QStringLiteral("/dev/p3"), {}, {}}}; };
        env.appDir = g.paths.appDir;
        form = std::make_unique<live::TForm_RealWaveN>(g, env, nullptr,
                                                       live::LiveViewServices{&dm.dm->absDB_main, &sounds});
    }

    QString text(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name))->text(); }
    bool shown(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name))->isVisible(); }

    core::testing::DmFixture dm;
    platform::FakeSounds sounds;
    QTemporaryDir app;
    core::AppGlobals g;
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    std::unique_ptr<live::TForm_RealWaveN> form;
};

QByteArray modelAnswer()
{
    std::vector<uint8_t> model{0x47, 0x10};
    for (char c : std::string("TZ-93E"))
        model.push_back(uint8_t(c));
    return frame(0x0F, 0x03, model);
}

TEST(FormRealWaveN, ShowsThePatientTheDeviceAndItsValuesAndClosesByKeyboard)
{
    Fixture f;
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
    EXPECT_EQ(f.text("StatusBar1_1"), QStringLiteral("Software4.7     Hardware1.0"));
    EXPECT_EQ(f.text("StatusBar1_2"), QStringLiteral("Battery 38"));

    // Twelve seconds of silence: "--" and the check-probe notice.
    EXPECT_FALSE(f.shown("lblCheckProbe"));
    f.scheduler.advance(12000);
    EXPECT_EQ(f.text("lblSpo2V"), QStringLiteral("--"));
    EXPECT_TRUE(f.shown("lblCheckProbe"));
    EXPECT_EQ(f.text("lblCheckProbe"), QStringLiteral("Check the probe"));

    if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
        f.form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form_realwaven.png"));

    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
    f.scheduler.advance(200);
    EXPECT_FALSE(f.pipe.a().isOpen());
    EXPECT_EQ(f.scheduler.activeTimers(), 0);
}

// Opened without a patient and with a sound that cannot play: the window
// says both, the beep sounds once, and nothing is stored.
TEST(FormRealWaveN, WithoutAPatientOrAPlayableSoundTheWindowSaysSoAndStoresNothing)
{
    Fixture f;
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
    Fixture f(7);
    f.form->show();
    EXPECT_FALSE(f.shown("lblLiveMessage"));
    f.scheduler.advance(1800 + 50 + 200);
    f.pipe.b().write(modelAnswer());
    // The device's alarm settings: sound on, SpO2 low limit 90.
    f.pipe.b().write(frame(0x0F, 0x0C, {1, 90, 50, 120, 1, 1}));
    auto *trend = f.form->findChild<charts::ChartView *>(QStringLiteral("chartTrend"));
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
    EXPECT_EQ(trend->chart().seriesData(1)->y(39), 61);
    EXPECT_EQ(trend->seriesRenders(), wholeTrendPaints);
    EXPECT_GT(trend->stripRenders(), 0);
    // The sweep follows the stream five samples a tick and stays six behind
    // the writer: it started over at 600 and has drawn up to sample 994.
    const charts::SampleSeries &sweep = *wave->chart().seriesData(0);
    ASSERT_EQ(sweep.count(), 994 - 600);
    EXPECT_EQ(sweep.ms(sweep.count() - 1), 994 % 600);
    if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
        f.form->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/form_realwaven_streaming.png"));
    EXPECT_TRUE(f.form->alarms().spo2Alarm());
    EXPECT_EQ(f.sounds.looping, QStringLiteral("spo2_warn.wav"));
    EXPECT_FALSE(f.form->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->styleSheet().isEmpty());

    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(f.sounds.looping.isEmpty());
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

} // namespace
