// A bed's reports as its frame shows them and its records as they are
// stored, in virtual time on a temporary database: the reports of the
// streaming scan one by one, the scan itself through the bed's link, the
// records of an assigned patient, and the patient changing on the bed.
#include "live/beds/bedlink.h"
#include "live/beds/bedparse.h"
#include "live/beds/bedsession.h"
#include "live/records/keptrecord.h"

#include "simtransport.h"

#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"

#include <crc8maxim.h>
#include <deviceframe.h>

#include <tl/platform/fakeporttester.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstring>

namespace tl::live {
namespace {

const TDateTime kBedWallStart = encodeDateTime(2026, 12, 17, 10, 0, 0, 400);
const std::array<QString, 3> kModeNames = {QStringLiteral("Spot"), QStringLiteral("Continuous"),
                                           QStringLiteral("Sleep")};

QByteArray hexBytes(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

QByteArray frameBytes(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const std::vector<uint8_t> f = frames::encodeFrame(token, cmd, params);
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

// A ParamReport: status bits 6-7 the mode, bit 1 the probe off.
QByteArray paramBytes(int spo2, int pr, uint8_t status = 0, int pi = 15, std::optional<uint8_t> battery = {})
{
    std::vector<uint8_t> p{uint8_t(spo2), uint8_t(pr & 0xFF), uint8_t(pr >> 8), uint8_t(pi), status};
    if (battery)
        p.push_back(*battery);
    return frameBytes(0x0F, 0x01, p);
}

uint8_t modeBits(int mode) { return uint8_t(mode << 6); }

// The trend steps the frame would draw, one per ParamReport.
struct TrendLog : LiveObserver {
    const BedSession *session = nullptr;
    QList<BedTrendStep> steps;
    QList<BedReadout> readouts;
    QList<std::pair<bool, bool>> blinks;  // SpO2, PR
    std::vector<frames::WaveSample> wave; // as the frame's sweep takes them
    int flowPairs = 0;
    void paramReport(const frames::ParamReport &) override
    {
        steps << session->trendStep();
        readouts << session->readout();
        blinks << std::make_pair(session->alarms().spo2Blinking(), session->alarms().prBlinking());
    }
    void waveSamples(const std::vector<frames::WaveSample> &samples) override
    {
        wave.insert(wave.end(), samples.begin(), samples.end());
    }
    void flowSnore(const frames::FlowSnoreSample &) override { ++flowPairs; }
};

struct BedStoredRow {
    int cureNo = 0;
    TDateTime start = 0, finish = 0;
    QString fileName, name, ids;
    int mode = 0;
};

class BedSessionTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        fresh();
    }

    QString dataDir() const { return f.g.paths.dataDir; }

    std::unique_ptr<BedSession> make(int bed)
    {
        BedSessionEnvironment env;
        env.bedNo = bed;
        env.database = &db();
        env.dataDir = dataDir();
        env.scheduler = &sched;
        env.wallNow = fromMs(toMs(kBedWallStart) + sched.nowMs());
        env.modeNames = kModeNames;
        env.settingsLimits = [this] { return settings; };
        auto s = std::make_unique<BedSession>(env);
        s->message = [this](const QString &m) { messages << m; };
        return s;
    }
    // A new bed 1 with its hooks and a view.
    void fresh()
    {
        session = make(1);
        log = TrendLog{};
        log.session = session.get();
        session->setView(&log);
        hooks = BedEnvironment{};
        session->attach(hooks);
    }

    // The register's patient (made as named when the number is new to it)
    // on the bed, as the bed list assigns one.
    void assign(int bed, int indexNo, const QString &name)
    {
        db().exec(QStringLiteral("delete from BT_tmp where BedN=:b"), {{QStringLiteral("b"), bed}});
        if (indexNo == 0)
            return;
        const QString caseId = QStringLiteral("C-%1").arg(indexNo);
        db().exec(QStringLiteral("delete from Patient_Table where Indexno=:i"), {{QStringLiteral("i"), indexNo}});
        core::testing::addRegisterPatient(db(), indexNo, caseId, name);
        db().exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name, CaseID) values (:b, :i, :n, :c)"),
                  {{QStringLiteral("b"), bed},
                   {QStringLiteral("i"), indexNo},
                   {QStringLiteral("n"), name},
                   {QStringLiteral("c"), caseId}});
    }

    // The bytes of one receive event through the streaming scan.
    void receive(BedSession &s, const QByteArray &bytes)
    {
        scanStreamFrames(bytes, [&](const frames::DeviceFrame &frame) {
            s.streamFrame(frame);
            return true;
        });
    }
    // n reports one second apart.
    void seconds(int n, int spo2, int pr, int mode = 0)
    {
        for (int i = 0; i < n; ++i) {
            receive(*session, paramBytes(spo2, pr, modeBits(mode)));
            sched.advance(1000);
        }
    }
    // StopBed's end of the record.
    void stop()
    {
        if (hooks.recordSamples() > 30)
            hooks.saveRecord();
        hooks.resetRecord();
    }

    QList<BedStoredRow> rows(int indexNo)
    {
        QList<BedStoredRow> out;
        QSqlQuery q = db().run(QStringLiteral("select CureNo, Start, Finish, TFileName, Name, IDs, ModeNo from "
                                              "CureInfo_Table where IndexNo=:i order by CureNo"),
                               {{QStringLiteral("i"), indexNo}});
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString(), q.value(6).toInt()});
        return out;
    }
    int allRows(const char *table)
    {
        return db().scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
    }
    records::TSpO2RecordFile stored(int indexNo, int cureNo)
    {
        records::TSpO2RecordFile r;
        EXPECT_TRUE(records::readSpO2Record(
            records::recordFilePath(dataDir(), indexNo, records::spo2RecordFileName(cureNo)), r));
        return r;
    }
    // The sample counts of the patient's stored records, in their order.
    QList<int> storedCounts(int indexNo)
    {
        QList<int> counts;
        for (const BedStoredRow &r : rows(indexNo))
            counts << stored(indexNo, r.cureNo).Datacnt;
        return counts;
    }

    platform::VirtualScheduler sched;
    AlarmLimits settings; // the program's limits as the settings hold them now
    std::unique_ptr<BedSession> session;
    TrendLog log;
    BedEnvironment hooks;
    QStringList messages;
};

// ---- the reports ----------------------------------------------------------------------

TEST_F(BedSessionTest, ReportsAsTheBedShowsThem)
{
    QByteArray wave2390;
    for (int i = 0; i < 239; ++i)
        wave2390 += frameBytes(0x0F, 0x02, std::vector<uint8_t>(10, 0x20));
    const struct {
        const char *name;
        QByteArray bytes;
        std::function<void(BedSession &)> check;
    } cases[] = {
        {"a ParamReport with the battery's voltage", hexBytes("AA 55 0F 08 01 61 48 00 0F 40 1E 39"),
         [](BedSession &s) {
             EXPECT_EQ(s.readout().spo2, "97");
             EXPECT_EQ(s.readout().pr, "72");
             EXPECT_EQ(s.readout().pi, "1.5");
             EXPECT_EQ(s.readout().mode, 1);
             EXPECT_EQ(s.readout().modeName, "Continuous");
             EXPECT_EQ(s.readout().battery, "3.0V");
             EXPECT_TRUE(s.readout().startedAt.has_value());
             EXPECT_TRUE(s.records().recording());
             ASSERT_TRUE(s.trendStep().spo2 && s.trendStep().pr);
             EXPECT_EQ(s.trendStep().spo2->value, 97);
             EXPECT_FALSE(s.trendStep().spo2->null);
             EXPECT_EQ(s.trendStep().pr->value, 72);
         }},
        {"SpO2 above 100 is no value: \"--\" and no blink, the record keeps the byte", paramBytes(127, 72),
         [](BedSession &s) {
             EXPECT_EQ(s.readout().spo2, "--");
             EXPECT_EQ(s.readout().pr, "72");
             EXPECT_FALSE(s.alarms().spo2Blinking());
             EXPECT_FALSE(s.readout().checkProbe);
             ASSERT_EQ(s.records().sampleCount(), 1);
             EXPECT_EQ(s.records().record().spo2[0], 127);
             ASSERT_TRUE(s.trendStep().spo2);
             EXPECT_TRUE(s.trendStep().spo2->null) << "a gap in the trend";
         }},
        {"a temperature in Celsius", hexBytes("AA 55 3C 05 01 00 0E 5B 89"),
         [](BedSession &s) {
             EXPECT_TRUE(s.temperature().shown);
             EXPECT_TRUE(s.temperature().valid);
             EXPECT_DOUBLE_EQ(s.temperature().celsius, 36.7);
             EXPECT_DOUBLE_EQ(s.temperature().fahrenheit, 98.1);
             EXPECT_FALSE(s.temperature().stored) << "no patient on the bed";
             ASSERT_TRUE(s.tempStep().celsius);
             EXPECT_DOUBLE_EQ(s.tempStep().celsius->value, 36.7);
             EXPECT_TRUE(s.tempStep().restarted);
         }},
        {"a temperature in Fahrenheit above its high limit", frameBytes(0x3C, 0x01, {0x05, 0x26, 0x52}),
         [](BedSession &s) {
             EXPECT_DOUBLE_EQ(s.temperature().fahrenheit, 98.1);
             EXPECT_DOUBLE_EQ(s.temperature().celsius, 36.7);
             EXPECT_TRUE(s.temperature().high);
             EXPECT_FALSE(s.temperature().low);
             EXPECT_FALSE(s.temperature().valid);
         }},
        {"a temperature off the axis widens it", frameBytes(0x3C, 0x01, {0x00, 0x11, 0xF8}),
         [](BedSession &s) {
             EXPECT_DOUBLE_EQ(s.tempStep().celsiusMax, 47); // 46.0 rounded, + 1
             EXPECT_DOUBLE_EQ(s.tempStep().celsiusMin, 32);
             EXPECT_DOUBLE_EQ(s.tempStep().fahrenheitMax, 116); // 114.8
         }},
        {"PR 64, the battery's level and mode bits 11", paramBytes(97, 64, 0xC0, 15, 0x80),
         [](BedSession &s) {
             EXPECT_EQ(s.readout().beatPeriodMs, 312);
             EXPECT_EQ(s.readout().battery, "2");
             EXPECT_EQ(s.readout().mode, 0);
             EXPECT_EQ(s.readout().modeName, "Spot");
         }},
        {"reports too short for their fields change nothing",
         frameBytes(0x0F, 0x01, {97, 72, 0}) + frameBytes(0x3C, 0x01, {0x00}) + frameBytes(0x2D, 0x01, {1, 2})
             + frameBytes(0x0F, 0x0C, {1, 90, 50}),
         [this](BedSession &s) {
             EXPECT_EQ(s.readout().spo2, "--");
             EXPECT_FALSE(s.records().recording());
             EXPECT_FALSE(s.temperature().shown);
             EXPECT_EQ(log.flowPairs, 0);
             EXPECT_FALSE(s.readout().alarmPanel);
             EXPECT_EQ(s.alarmSettings().spo2Low, 85) << "the settings' limit stays";
         }},
        {"the probe off", paramBytes(97, 72, 0x02),
         [](BedSession &s) {
             EXPECT_TRUE(s.readout().probe);
             EXPECT_EQ(s.readout().spo2, "--");
             EXPECT_EQ(s.readout().pr, "--");
             EXPECT_FALSE(s.alarms().spo2Blinking());
         }},
        // What the sweep keeps of a report past its ring's last slot is
        // the sweep's rule; the frame gets every sample.
        {"20 wave samples after 2,390 all reach the frame",
         wave2390 + frameBytes(0x0F, 0x02, std::vector<uint8_t>(20, 0x85)),
         [this](BedSession &) {
             ASSERT_EQ(log.wave.size(), 2410U);
             EXPECT_EQ(log.wave.back().value, 5);
             EXPECT_TRUE(log.wave.back().beat);
             EXPECT_EQ(log.wave[2389].value, 0x20);
         }},
        {"limits, battery answer and respiration rate",
         frameBytes(0x0F, 0x0C, {1, 90, 50, 120, 0, 1}) + frameBytes(0x0F, 0x11, {4, 130}) + frameBytes(0xF0, 0x03, {2})
             + frameBytes(0x2D, 0x02, {18}),
         [](BedSession &s) {
             EXPECT_TRUE(s.readout().alarmPanel);
             EXPECT_EQ(s.alarmSettings().spo2Low, 90);
             EXPECT_EQ(s.alarmSettings().prHigh, 130);
             EXPECT_TRUE(s.alarmSettings().probeOffAlarm);
             EXPECT_EQ(s.alarms().limits(), (AlarmLimits{90, 50, 130}));
             EXPECT_EQ(s.readout().battery, "2");
             EXPECT_EQ(s.readout().rr, "18");
         }},
        {"respiration rate 0 and the family's probe off", frameBytes(0x2D, 0x02, {0}) + frameBytes(0x51, 0x02, {0x08}),
         [](BedSession &s) {
             EXPECT_EQ(s.readout().rr, "--");
             EXPECT_TRUE(s.readout().probe);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        receive(*session, c.bytes);
        c.check(*session);
    }
}

TEST(BedStatusPanels, EachPanelOnceItsValueIsKnown)
{
    const struct {
        BedIdentity identity;
        QString battery;
        std::array<QString, 5> panels;
    } cases[] = {
        {{}, {}, {}},
        {{"TZ-93E", "4.7", "1.2", "SN42", "U-1"},
         "3.0V",
         {"TZ-93E", "UID: SN42", "Battery: 3.0V", "SW:4.7 HW:1.2", "User ID: U-1"}},
        {{"SpO2_WQT", "1.0.2.3", {}, {}, {}}, "2", {"SpO2_WQT", {}, "Battery: 2", "SW:1.0.2.3 HW:--", {}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bedStatusPanels(c.identity, c.battery), c.panels);
}

// Each bed's limit ranges are those of its own model: a TZ-93E bed does not
// take the ranges of an RM-44 on the bed beside it.
TEST_F(BedSessionTest, EachBedHasTheRangesOfItsOwnModel)
{
    auto other = make(2);
    session->identityChanged({QStringLiteral("TZ-93E"), QStringLiteral("4.7"), {}, {}, {}});
    other->identityChanged({QStringLiteral("RM-44"), QStringLiteral("1.0"), {}, {}, {}});
    EXPECT_EQ(session->alarms().ranges().spo2Low, (LimitRange{85, 99}));
    EXPECT_EQ(other->alarms().ranges().spo2Low, (LimitRange{50, 99}));
}

// A device's limits hold for its own connection only. The next connection
// (another device that never answers the alarm query) and a stopped bed run
// on the program's limits as the settings hold them at that moment.
TEST_F(BedSessionTest, ADevicesLimitsHoldOnlyForItsConnection)
{
    settings = {85, 50, 120};
    fresh();
    const auto blinksAt = [this](int spo2) {
        receive(*session, paramBytes(spo2, 72));
        sched.advance(1000);
        return session->alarms().spo2Blinking();
    };
    session->identityChanged({QStringLiteral("RM-44"), QStringLiteral("1.0"), {}, {}, {}});
    session->streamingStarted();
    EXPECT_EQ(session->alarms().limits(), settings);
    receive(*session, frameBytes(0x0F, 0x0C, {1, 80, 50, 120, 0, 1})); // this device's own SpO2 limit
    EXPECT_EQ(session->alarms().limits().spo2Low, 80);
    EXPECT_TRUE(session->readout().alarmPanel);
    EXPECT_FALSE(blinksAt(82));

    // The settings change meanwhile; the bed connects to another device,
    // which does not answer.
    settings = {90, 45, 130};
    session->noSignal(true);
    session->identityChanged({QStringLiteral("TZ-93E"), QStringLiteral("4.7"), {}, {}, {}});
    session->streamingStarted();
    EXPECT_EQ(session->alarms().limits(), settings);
    EXPECT_EQ(session->alarmSettings().spo2Low, 90);
    EXPECT_FALSE(session->readout().alarmPanel);
    EXPECT_TRUE(blinksAt(88));
    EXPECT_FALSE(blinksAt(91));

    // Its own answer, then a stop: the settings again.
    receive(*session, frameBytes(0x0F, 0x11, {2, 86}));
    EXPECT_EQ(session->alarms().limits().spo2Low, 86);
    settings = {92, 45, 130};
    session->stopped();
    EXPECT_EQ(session->alarms().limits(), settings);
    EXPECT_EQ(session->deviceLimits().limits, settings);
}

// ---- the record on a fake clock ----------------------------------------------------------

struct BedReportRun {
    int seconds;
    int spo2, pr;
    int mode = 0;
    int silenceAfterMs = 0;
};

TEST_F(BedSessionTest, RecordingOnAFakeClock)
{
    const auto valid = [](int n) { return QList<QPair<int, int>>(n, {97, 72}); };
    const auto zeros = [](int n) { return QList<QPair<int, int>>(n, {0, 0}); };
    const struct {
        const char *name;
        QList<BedReportRun> runs;
        QList<QList<QPair<int, int>>> records; // each stored record's samples
        int nullReport = -1;                   // the report whose trend points are null
    } cases[] = {
        {"a gap of 4 s adds nothing", {{40, 97, 72, 0, 3000}, {10, 97, 72}}, {valid(50)}},
        {"a gap of 5 s adds three empty seconds",
         {{40, 97, 72, 0, 4000}, {10, 97, 72}},
         {valid(40) + zeros(3) + valid(10)}},
        {"a gap of 12 s adds ten and breaks the lines",
         {{40, 97, 72, 0, 11000}, {10, 97, 72}},
         {valid(40) + zeros(10) + valid(10)},
         40},
        {"PR 29 while recording is an empty second",
         {{40, 97, 72}, {1, 97, 29}, {10, 97, 72}},
         {valid(40) + zeros(1) + valid(10)}},
        {"a mode change after 30 samples drops them", {{30, 97, 72, 0}, {35, 97, 72, 1}}, {valid(35)}},
        {"a mode change after 31 samples stores them", {{31, 97, 72, 0}, {35, 97, 72, 1}}, {valid(31), valid(35)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        QDir(records::patientFolder(dataDir(), 7)).removeRecursively();
        assign(1, 7, QStringLiteral("Ann Lee"));
        fresh();
        for (const BedReportRun &r : c.runs) {
            seconds(r.seconds, r.spo2, r.pr, r.mode);
            sched.advance(r.silenceAfterMs);
        }
        stop();
        const QList<BedStoredRow> got = rows(7);
        ASSERT_EQ(got.size(), c.records.size());
        for (int k = 0; k < got.size(); ++k) {
            const records::TSpO2RecordFile r = stored(7, got[k].cureNo);
            QList<QPair<int, int>> samples;
            for (int i = 0; i < r.Datacnt; ++i)
                samples.append({r.spo2[size_t(i)], r.pr[size_t(i)]});
            EXPECT_EQ(samples, c.records[k]) << "record " << k;
        }
        for (int i = 0; i < log.steps.size(); ++i) {
            const BedTrendStep &s = log.steps[i];
            if (!s.spo2)
                continue;
            EXPECT_EQ(s.spo2->null, i == c.nullReport) << "report " << i;
        }
    }
}

// A pulse of 29 is shown and blinks whether or not a record runs (none
// starts with it); in a running record it is an empty second.
TEST_F(BedSessionTest, PulseRateTwentyNineWithAndWithoutARecord)
{
    seconds(1, 97, 29);
    EXPECT_FALSE(session->records().recording());
    EXPECT_EQ(log.readouts.last().pr, "29");
    EXPECT_EQ(log.readouts.last().spo2, "97");
    EXPECT_EQ(log.blinks.last(), std::make_pair(false, true));

    seconds(3, 97, 72);
    seconds(1, 97, 29);
    EXPECT_EQ(log.readouts.last().pr, "29");
    EXPECT_EQ(log.readouts.last().spo2, "97");
    EXPECT_EQ(log.blinks.last(), std::make_pair(false, true));
    ASSERT_TRUE(log.steps.last().spo2);
    EXPECT_FALSE(log.steps.last().spo2->null);
    EXPECT_TRUE(log.steps.last().pr->value == 29 && !log.steps.last().pr->null);
    EXPECT_EQ(session->records().record().spo2[3], 0);
    EXPECT_EQ(session->records().record().pr[3], 0);
}

// The trend charts sweep: past their right end the series start over at
// the report's time; a narrower width moves the end in at once.
TEST_F(BedSessionTest, TrendChartsSweepAtTheirWidth)
{
    session->setTimeSpan(5 * 60);
    seconds(1, 97, 72);
    const TDateTime start = session->trendStep().axisMin;
    EXPECT_EQ(toMs(session->trendStep().axisMax) - toMs(start), 300'000);
    seconds(300, 97, 72);
    EXPECT_FALSE(log.steps.last().restarted);
    seconds(1, 97, 72);
    EXPECT_TRUE(log.steps.last().restarted);
    EXPECT_EQ(toMs(log.steps.last().axisMin) - toMs(start), 301'000);
    session->setTimeSpan(60);
    EXPECT_EQ(toMs(session->trendStep().axisMax) - toMs(session->trendStep().axisMin), 60'000);
    seconds(1, 82, 72);
    EXPECT_EQ(session->trendStep().spo2AxisMin, 81) << "a low SpO2 widens the axis";
    EXPECT_EQ(session->trendStep().spo2AxisStep, 5);
}

// The 10,200th sample stores the record and the next valid report begins a
// new one.
TEST_F(BedSessionTest, TenThousandTwoHundredSamplesMakeARecord)
{
    assign(1, 7, QStringLiteral("Ann Lee"));
    seconds(10'200, 96, 70);
    ASSERT_EQ(rows(7).size(), 1);
    EXPECT_FALSE(session->records().recording());
    EXPECT_EQ(stored(7, 1).Datacnt, 10'200);
    seconds(40, 97, 72);
    stop();
    ASSERT_EQ(rows(7).size(), 2);
    EXPECT_EQ(stored(7, 2).Datacnt, 40);
    EXPECT_EQ(stored(7, 2).spo2[0], 97);
}

// ---- what is stored ----------------------------------------------------------------------

template <typename T> T at(const QByteArray &b, int offset)
{
    T v{};
    std::memcpy(&v, b.constData() + offset, sizeof v);
    return v;
}

// 31 samples, the last 5 empty: 26 valid samples and one empty one are
// stored as record 1 of the patient in BT_tmp, its end 27 s after its
// start, both cut to the second.
TEST_F(BedSessionTest, ARecordIsStoredForThePatientOfTheBed)
{
    assign(1, 7, QStringLiteral("Ann Lee"));
    session->identityChanged({QStringLiteral("TZ-93E"), {}, {}, {}, QStringLiteral("U-9")});
    seconds(26, 97, 72, 1);
    seconds(5, 0, 0, 1);
    stop();
    const QList<BedStoredRow> got = rows(7);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].cureNo, 1);
    EXPECT_EQ(got[0].fileName, "1");
    EXPECT_EQ(got[0].name, "Ann Lee");
    EXPECT_EQ(got[0].ids, "U-9");
    EXPECT_EQ(got[0].mode, 2);
    const TDateTime start = encodeDateTime(2026, 12, 17, 10, 0, 0);
    EXPECT_EQ(toMs(got[0].start), toMs(start));
    EXPECT_EQ(toMs(got[0].finish), toMs(start) + 27'000);

    QFile file(dataDir() + "/7/1.dat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    ASSERT_EQ(b.size(), 81'976);
    EXPECT_EQ(at<int32_t>(b, 0), 0);
    EXPECT_EQ(toMs(at<double>(b, 8)), toMs(start));
    EXPECT_EQ(toMs(at<double>(b, 16)), toMs(start) + 27'000);
    EXPECT_EQ(at<int32_t>(b, 32), 97);
    EXPECT_EQ(at<int32_t>(b, 32 + 25 * 4), 97);
    EXPECT_EQ(at<int32_t>(b, 32 + 26 * 4), 0);
    EXPECT_EQ(at<int32_t>(b, 40'992), 72);
    EXPECT_EQ(at<int32_t>(b, 81'964), 27);
    EXPECT_EQ(at<uint8_t>(b, 81'968), 1);
    EXPECT_EQ(at<uint8_t>(b, 81'969), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select Spo2List from InfoAll_Table where IndexNo=7")).toInt(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

// Without a patient nothing is stored, and nothing is said: the values and
// the temperature are shown all the same.
TEST_F(BedSessionTest, WithoutAPatientNothingIsStored)
{
    assign(1, 0, {});
    seconds(40, 97, 72);
    receive(*session, hexBytes("AA 55 3C 05 01 00 0E 5B 89"));
    EXPECT_EQ(session->readout().spo2, "97");
    EXPECT_TRUE(session->temperature().shown);
    EXPECT_FALSE(session->temperature().stored);
    stop();
    EXPECT_EQ(allRows("CureInfo_Table"), 0);
    EXPECT_EQ(allRows("TempDot_Table"), 0);
    EXPECT_TRUE(messages.isEmpty());
}

// The bed's table cannot be read: the record goes on for the patient it has.
TEST_F(BedSessionTest, AnUnreadableBedTableKeepsThePatient)
{
    assign(1, 7, QStringLiteral("Ann Lee"));
    seconds(20, 97, 72);
    db().exec(QStringLiteral("drop table BT_tmp"));
    seconds(20, 97, 72);
    stop();
    ASSERT_EQ(rows(7).size(), 1);
    EXPECT_EQ(stored(7, 1).Datacnt, 40);
}

// Temperatures go into TempDot_Table under the bed's patient, one row each.
TEST_F(BedSessionTest, TemperaturesAreStoredForThePatientOfTheBed)
{
    assign(1, 7, QStringLiteral("Ann Lee"));
    receive(*session, hexBytes("AA 55 3C 05 01 00 0E 5B 89"));
    sched.advance(1000);
    receive(*session, frameBytes(0x3C, 0x01, {0x01, 0x26, 0x52}));
    EXPECT_TRUE(session->temperature().stored);
    QSqlQuery q = db().run(QStringLiteral("select CureNo, TempVal, TempFVal from TempDot_Table where IndexNo=7 "
                                          "order by CureNo"));
    QList<QList<double>> got;
    while (q.next())
        got.append({q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble()});
    EXPECT_EQ(got, (QList<QList<double>>{{1, 36.7, 98.1}, {2, 36.7, 98.1}}));
}

// A data folder that cannot take the record at the stop: no row, no file,
// one message; the record is kept through the stop and the next start, and
// the bed's next streaming run stores it before the new record.
TEST_F(BedSessionTest, ARecordThatCannotBeWrittenLeavesNoRow)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> block; // given the patient folder
        std::function<void(const QString &)> unblock;
    } cases[] = {
        {"the patient folder cannot be made",
         [](const QString &folder) {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         [](const QString &folder) { QFile::remove(folder); }},
        {"the record file cannot be written", [](const QString &folder) { QDir().mkpath(folder + "/1.dat"); },
         [](const QString &folder) { QDir(folder).removeRecursively(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString folder = records::patientFolder(dataDir(), 7);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        assign(1, 7, QStringLiteral("Ann Lee"));
        fresh();
        c.block(folder);
        seconds(40, 97, 72);
        stop();
        EXPECT_EQ(allRows("CureInfo_Table"), 0);
        EXPECT_EQ(messages.size(), 1);
        hooks.resetRecord(); // the next start
        c.unblock(folder);
        session->streamingStarted();
        seconds(35, 96, 71);
        stop();
        EXPECT_EQ(storedCounts(7), (QList<int>{40, 35}));
    }
}

// A store that fails at a mode change (a full disk, a share gone) leaves
// the bed showing every later second and blinking on it: the display never
// waits for the record.
TEST_F(BedSessionTest, AFailedStoreAtAModeChangeNeitherFreezesNorSilencesTheBed)
{
    assign(1, 7, QStringLiteral("Ann Lee"));
    seconds(40, 97, 72);
    const QString folder = records::patientFolder(dataDir(), 7);
    QDir(folder).removeRecursively();
    QFile(folder).open(QIODevice::WriteOnly); // the folder cannot be made
    seconds(1, 96, 71, 1);
    const struct {
        int spo2, pr;
        const char *spo2Shown, *prShown;
        bool spo2Blink, prBlink;
    } rows[] = {{95, 70, "95", "70", false, false},
                {85, 70, "85", "70", true, false},
                {97, 140, "97", "140", false, true},
                {0, 25, "--", "25", false, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.spo2);
        seconds(1, r.spo2, r.pr, 1);
        EXPECT_EQ(log.readouts.last().spo2, r.spo2Shown);
        EXPECT_EQ(log.readouts.last().pr, r.prShown);
        EXPECT_EQ(log.blinks.last(), std::make_pair(r.spo2Blink, r.prBlink));
        EXPECT_TRUE(log.steps.last().spo2.has_value()) << "the trend goes on";
    }
    EXPECT_EQ(messages.size(), 1);
    QFile::remove(folder);
}

// A short record ended by the bed's stop is dropped, also while an earlier
// record waits in memory for a disk that takes nothing: the next start
// begins a record of its own, never the short one carried on across the
// pause as empty seconds.
TEST_F(BedSessionTest, AShortRecordLeftByAStopIsNeverContinuedAcrossThePause)
{
    const QString folder = records::patientFolder(dataDir(), 7);
    const QString recovery = live::liveRecoveryFolder(dataDir());
    assign(1, 7, QStringLiteral("Ann Lee"));
    for (const QString &blocked : {folder, recovery}) {
        QDir(blocked).removeRecursively();
        QFile(blocked).open(QIODevice::WriteOnly);
    }
    seconds(40, 97, 72);
    stop();
    ASSERT_TRUE(session->records().holdsLeftover());
    session->streamingStarted();
    seconds(20, 95, 70);
    stop();
    QFile::remove(folder);
    QFile::remove(recovery);
    sched.advance(120'000); // the pause
    session->streamingStarted();
    seconds(35, 96, 71);
    stop();
    EXPECT_EQ(storedCounts(7), (QList<int>{40, 35}));
    EXPECT_EQ(stored(7, 2).spo2[0], 96);
}

// A record belongs to the patient it began under.
TEST_F(BedSessionTest, ARecordStaysWithThePatientItBeganUnder)
{
    const struct {
        const char *name;
        int first, second; // IndexNo before and after (0: none)
        int before;        // seconds before the change; 35 follow it
        QList<int> storedFirst, storedSecond;
    } cases[] = {
        {"another patient after 40 s", 7, 8, 40, {40}, {35}},
        {"another patient after 30 s", 7, 8, 30, {}, {35}},
        {"a patient on a bed that had none: the record starts at the assignment", 0, 8, 40, {}, {35}},
        {"the patient taken off the bed", 7, 0, 40, {40}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        for (int p : {7, 8})
            QDir(records::patientFolder(dataDir(), p)).removeRecursively();
        assign(1, c.first, QStringLiteral("First"));
        fresh();
        seconds(c.before, 97, 72);
        assign(1, c.second, QStringLiteral("Second"));
        seconds(35, 96, 71);
        stop();
        for (const auto &[indexNo, want] : {std::pair{7, c.storedFirst}, std::pair{8, c.storedSecond}}) {
            EXPECT_EQ(storedCounts(indexNo), want) << "patient " << indexNo;
        }
    }
}

// ---- the scan through the bed's link -------------------------------------------------------

// The bed's link identifies a device from a model answer and streams; the
// bytes that follow are fed as receive events.
class BedScanTest : public BedSessionTest
{
protected:
    void SetUp() override
    {
        BedSessionTest::SetUp();
        const QString app = f.g.paths.appDir;
        QDir().mkpath(app + "/temp/BT1");
        workerfiles::writeDevice(workerfiles::BtMessageFiles(app + "/temp/BT1").path(workerfiles::kDev),
                                 {QStringLiteral("TZ-93E"), 7, QStringLiteral("(00:11:22:33:44:55)")});
        BedEnvironment env;
        env.bedNo = 1;
        env.appDir = app;
        env.scheduler = &sched;
        env.port = &pipe.a();
        env.configurePort = [](const QString &, qint32) {};
        env.listPorts = [] {
            return QList<platform::SerialPortEntry>{
                {7, QStringLiteral("/dev/p7"), platform::SerialPortKind::Bluetooth, QString()}};
        };
        env.tester = &tester;
        env.registry = &registry;
        env.database = &db();
        session->attach(env);
        link = std::make_unique<BedLink>(env);
        link->setAcceptedNames({QStringLiteral("TZ-93E")});
        device = std::make_unique<sim::PipeSide>(pipe, nullptr);
        link->prepare(true);
        // The device answers the identify requests, sent once the preamble is over.
        ASSERT_TRUE(runUntil([&] { return link->isTimerActive(BedLink::TimerId::Identify); }, 10000));
        device->write(frameBytes(0x0F, 0x03, {0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'}));
        ASSERT_TRUE(runUntil([&] { return link->vars().linkState == BedLinkState::Streaming; }, 2000));
        log.readouts.clear();
    }
    void TearDown() override
    {
        device.reset();
        link.reset();
        BedSessionTest::TearDown();
    }
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            sched.advance(10);
            pipe.pump();
        }
    }
    bool runUntil(const std::function<bool()> &done, qint64 limitMs)
    {
        for (qint64 t = 0; t < limitMs; t += 10) {
            if (done())
                return true;
            run(10);
        }
        return done();
    }

    platform::MemoryPipe pipe;
    platform::FakePortTester tester{sched};
    BedRegistry registry;
    std::unique_ptr<BedLink> link;
    std::unique_ptr<sim::PipeSide> device;
};

TEST_F(BedScanTest, SplitFramesGarbageAndTheFullBuffer)
{
    const QByteArray report = paramBytes(97, 72);
    const struct {
        const char *name;
        QList<QByteArray> events; // one receive event each
        int reports;              // ParamReports the bed takes
    } cases[] = {
        {"a frame split over two events", {report.left(5), report.mid(5)}, 1},
        {"garbage before a frame goes with it", {QByteArray(37, char(0x11)) + report, report}, 2},
        {"a bad CRC is passed over", {report.left(report.size() - 1) + char(0), report}, 1},
        {"3,080 bytes waiting: kept", {QByteArray(3074, char(0x11)) + report.left(6), report.mid(6)}, 1},
        {"more than 3,080 waiting: emptied", {QByteArray(3075, char(0x11)) + report.left(6), report.mid(6)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Frames handled empty the buffer up to them; a report ends each case.
        device->write(paramBytes(95, 70));
        run(20);
        log.readouts.clear();
        for (const QByteArray &e : c.events) {
            device->write(e);
            run(20);
        }
        EXPECT_EQ(log.readouts.size(), c.reports);
        for (const BedReadout &r : log.readouts)
            EXPECT_EQ(r.pr, "72");
    }
}

// Reports of every kind with garbage between them, cut into receive events
// of random sizes at random times, over many seeds: every ParamReport is
// taken once, in order, and every one of them is in the record.
TEST_F(BedScanTest, RandomCutsAndDelaysOverManySeeds)
{
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        link->StopBed();
        run(200);
        session->records().discard();
        log.readouts.clear();
        link->prepare(true);
        ASSERT_TRUE(runUntil([&] { return link->isTimerActive(BedLink::TimerId::Identify); }, 20000));
        device->write(frameBytes(0x0F, 0x03, {0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'}));
        ASSERT_TRUE(runUntil([&] { return link->vars().linkState == BedLinkState::Streaming; }, 2000));

        QByteArray stream;
        QStringList sent;
        for (int i = 0; i < 60; ++i) {
            const int pr = 40 + rng.bounded(120);
            sent << QString::number(pr);
            stream += paramBytes(90 + rng.bounded(10), pr);
            stream += frameBytes(0x0F, 0x02, std::vector<uint8_t>(size_t(1 + rng.bounded(60)), 0x21));
            if (rng.bounded(3) == 0)
                stream += frameBytes(0x2D, 0x01, {1, 2, 3, 4});
            if (rng.bounded(10) == 0)
                stream += frameBytes(0x3C, 0x01, {0x00, 0x0E, 0x5B});
            // Garbage never holds a frame start.
            for (int g = rng.bounded(12); g > 0; --g)
                stream += char(rng.bounded(0x00, 0xA9));
        }
        const int before = session->records().sampleCount();
        for (qsizetype from = 0; from < stream.size();) {
            const qsizetype n = 1 + rng.bounded(40);
            device->write(stream.mid(from, n));
            from += n;
            run(10 * (1 + rng.bounded(5)));
        }
        run(50);
        QStringList got;
        for (const BedReadout &r : log.readouts)
            got << r.pr;
        EXPECT_EQ(got, sent);
        EXPECT_EQ(session->records().sampleCount() - before, int(sent.size()));
    }
}

} // namespace
} // namespace tl::live
