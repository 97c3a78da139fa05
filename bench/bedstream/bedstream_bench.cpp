// Seven beds streaming at full rate in virtual time, each through its link's
// streaming scan into its session (values, alarms, rings, the record and a
// temperature row a second for an assigned patient): the CPU a second of
// all seven takes. Then a temperature row stored with a million rows before
// it, and (BM_SevenBedsADay) 24 hours of seven beds with the heap measured
// after the first hour and at the end.

#include "benchprocess.h"
#include "live/beds/bedlink.h"
#include "live/beds/bedsession.h"

#include "simtransport.h"

#include <core/database/bringup.h>
#include <deviceframe.h>

#include <tl/platform/fakeporttester.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace tl;

namespace {

QCoreApplication &app() { return tl::bench::coreApplication("tl_bedstream_bench"); }

// The folder of the databases: TL_BENCH_DIR when set (for example a
// tmpfs, to take the disk's flushes out), else the system's temporary one.
std::unique_ptr<QTemporaryDir> benchDir()
{
    const QByteArray base = qgetenv("TL_BENCH_DIR");
    return base.isEmpty() ? std::make_unique<QTemporaryDir>()
                          : std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(base) + "/bedstream-XXXXXX");
}

// Bytes allocated and in use, small blocks and large (mapped) ones.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

qint64 threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

QByteArray frameBytes(uint8_t token, uint8_t cmd, std::vector<uint8_t> params)
{
    const std::vector<uint8_t> f = frames::encodeFrame(token, cmd, params);
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

// One second of a bedside oximeter at full stream, in the reads a serial
// port would deliver (about every 50 ms): one ParamReport, 54 wave samples
// in six reports, 51 flow/snore pairs and one temperature.
QList<QByteArray> oneSecond(int second, int bed)
{
    // A desaturation of 40 s every 10 minutes, each bed at its own phase.
    const int phase = (second + bed * 67) % 600;
    const int spo2 = phase < 40 ? 82 : 97;
    const int pr = 60 + (second + bed) % 20;
    QByteArray all = frameBytes(0x0F, 0x01, {uint8_t(spo2), uint8_t(pr), 0, 15, 0x40, 0x1E});
    for (int w = 0; w < 6; ++w) {
        std::vector<uint8_t> wave(9);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = uint8_t(0x20 + (w * 9 + int(i)) % 0x50) | (w == 0 && i == 0 ? 0x80 : 0);
        all += frameBytes(0x0F, 0x02, wave);
    }
    for (int f = 0; f < 51; ++f)
        all += frameBytes(0x2D, 0x01, {uint8_t(f), 0x08, uint8_t(f * 3), 0x02});
    all += frameBytes(0x3C, 0x01, {0x00, 0x0E, uint8_t(0x50 + second % 16)});
    QList<QByteArray> reads;
    const qsizetype piece = (all.size() + 19) / 20;
    for (qsizetype from = 0; from < all.size(); from += piece)
        reads << all.mid(from, piece);
    return reads;
}

struct Alarmed : live::LiveObserver {
    const live::BedSession *session = nullptr;
    int blinkingSeconds = 0;
    void paramReport(const frames::ParamReport &) override
    {
        if (session->alarms().spo2Blinking())
            ++blinkingSeconds;
    }
};

struct Bed {
    platform::MemoryPipe pipe;
    std::unique_ptr<sim::PipeSide> device;
    std::unique_ptr<live::BedSession> session;
    std::unique_ptr<live::BedLink> link;
    Alarmed alarmed;
};

// Seven identified, streaming beds on one database, each with a patient.
class Ward
{
public:
    explicit Ward(const QString &folder) : m_folder(folder)
    {
        app();
        if (m_db.open(folder + "/spo2Info.abs") != db::Database::OpenResult::Opened
            || db::bringUpSchema(m_db) != db::BringUpResult::Created)
            std::abort();
        for (int n = 1; n <= 7; ++n) {
            auto bed = std::make_unique<Bed>();
            const QString bedFolder = folder + "/temp/BT" + QString::number(n);
            QDir().mkpath(bedFolder);
            workerfiles::writeDevice(workerfiles::BtMessageFiles(bedFolder).path(workerfiles::kDev),
                                     {QStringLiteral("TZ-93E"), n, QStringLiteral("(00:11:22:33:44:0%1)").arg(n)});
            m_db.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name) values (:b, :i, 'Patient')"),
                      {{QStringLiteral("b"), n}, {QStringLiteral("i"), 100 + n}});
            live::BedSessionEnvironment senv;
            senv.bedNo = n;
            senv.database = &m_db;
            senv.dataDir = folder + "/SPO2 Data";
            senv.scheduler = &m_sched;
            senv.wallNow = encodeDateTime(2026, 12, 17, 10, 0, 0);
            bed->session = std::make_unique<live::BedSession>(senv);
            bed->alarmed.session = bed->session.get();
            bed->session->setView(&bed->alarmed);
            live::BedEnvironment env;
            env.bedNo = n;
            env.appDir = folder;
            env.scheduler = &m_sched;
            env.port = &bed->pipe.a();
            env.configurePort = [](const QString &, qint32) {};
            env.listPorts = [n] {
                return QList<platform::SerialPortEntry>{
                    {n, QStringLiteral("/dev/p%1").arg(n), platform::SerialPortKind::Bluetooth, QString()}};
            };
            env.tester = &m_tester;
            env.registry = &m_registry;
            env.database = &m_db;
            bed->session->attach(env);
            bed->link = std::make_unique<live::BedLink>(env);
            bed->link->setAcceptedNames({QStringLiteral("TZ-93E")});
            bed->device = std::make_unique<sim::PipeSide>(bed->pipe, nullptr);
            bed->link->prepare(true);
            m_beds.push_back(std::move(bed));
        }
        for (auto &b : m_beds) {
            if (!runUntil([&] { return b->link->isTimerActive(live::BedLink::TimerId::Identify); }, 30000))
                std::abort();
            b->device->write(frameBytes(0x0F, 0x03, {0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'}));
            if (!runUntil([&] { return b->link->vars().linkState == live::BedLinkState::Streaming; }, 2000))
                std::abort();
        }
    }
    ~Ward()
    {
        for (auto &b : m_beds) {
            b->link->StopBed();
            b->link.reset();
            b->device.reset();
        }
        run(200);
    }

    // One second of all seven beds, read by read.
    void second()
    {
        std::vector<QList<QByteArray>> reads;
        for (int n = 1; n <= 7; ++n)
            reads.push_back(oneSecond(m_second, n));
        for (int r = 0; r < 20; ++r) {
            for (size_t b = 0; b < m_beds.size(); ++b)
                if (r < reads[b].size())
                    m_beds[b]->device->write(reads[b][r]);
            run(50);
        }
        // The pipes' logs of what crossed them are the test fake's, not the
        // beds': they would grow all day.
        for (auto &b : m_beds) {
            b->pipe.a().written.clear();
            b->pipe.b().written.clear();
        }
        ++m_second;
    }
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10) {
            m_sched.advance(10);
            for (auto &b : m_beds)
                b->pipe.pump();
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
    int blinkingSeconds() const
    {
        int n = 0;
        for (const auto &b : m_beds)
            n += b->alarmed.blinkingSeconds;
        return n;
    }
    int rows(const char *table)
    {
        return m_db.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
    }
    int seconds() const { return m_second; }
    void shrinkCache() { m_db.exec(QStringLiteral("PRAGMA shrink_memory")); }

private:
    QString m_folder;
    db::Database m_db;
    platform::VirtualScheduler m_sched;
    platform::FakePortTester m_tester{m_sched};
    live::BedRegistry m_registry;
    std::vector<std::unique_ptr<Bed>> m_beds;
    int m_second = 0;
};

// CPU of one second of seven beds (thread CPU time; the share of one core
// is that time over the second).
void BM_SevenBedsOneSecond(benchmark::State &state)
{
    const auto dir = benchDir();
    Ward ward(dir->path());
    for (int i = 0; i < 30; ++i)
        ward.second(); // the records run
    const qint64 cpu0 = threadCpuUs();
    for (auto _ : state)
        ward.second();
    const double perSecondUs = double(threadCpuUs() - cpu0) / double(state.iterations());
    state.counters["cpu_share_of_one_core_%"] = perSecondUs / 1e6 * 100;
    state.counters["temperature_rows"] = ward.rows("TempDot_Table");
}
BENCHMARK(BM_SevenBedsOneSecond)->Unit(benchmark::kMillisecond)->Iterations(120);

// One temperature row stored after 0 or 1,000,000 earlier rows (of seven
// patients, the bed's among them): the latency of each store.
void BM_TemperatureRowAfterAMillion(benchmark::State &state)
{
    app();
    const auto dir = benchDir();
    db::Database database;
    if (database.open(dir->path() + "/spo2Info.abs") != db::Database::OpenResult::Opened
        || db::bringUpSchema(database) != db::BringUpResult::Created)
        std::abort();
    {
        db::Transaction tx(database);
        QSqlQuery q(database.connection());
        q.prepare(QStringLiteral("insert into TempDot_Table (CureNo, IndexNo, EndTi, TempVal, TempFVal, IDs) values "
                                 "(?, ?, ?, 36.5, 97.7, '')"));
        for (int i = 0; i < int(state.range(0)); ++i) {
            q.addBindValue(i / 7 + 1);
            q.addBindValue(101 + i % 7);
            q.addBindValue(46000.0 + i / 86400.0);
            q.exec();
        }
        tx.commit();
    }
    database.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name) values (1, 101, 'Patient')"));
    // The journal the rows were stored with: the program's write-ahead log
    // unless this file system cannot take one.
    state.SetLabel(database.usesWriteAheadLog() ? "wal" : "rollback journal");
    platform::VirtualScheduler sched;
    live::BedSessionEnvironment env;
    env.database = &database;
    env.dataDir = dir->path() + "/SPO2 Data";
    env.scheduler = &sched;
    env.wallNow = encodeDateTime(2026, 12, 17, 10, 0, 0);
    live::BedSession session(env);
    const QByteArray temp = frameBytes(0x3C, 0x01, {0x00, 0x0E, 0x5B});
    const std::vector<uint8_t> bytes(temp.begin(), temp.end());
    const frames::DeviceFrame frame = frames::frameAt(bytes, bytes.size());
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        session.streamFrame(frame);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        sched.advance(1000);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["stored"] = session.temperature().stored;
}
BENCHMARK(BM_TemperatureRowAfterAMillion)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1000);

// 24 hours of seven beds: heap in use after the first hour and at the end,
// and the seconds each bed's SpO2 blinked (40 of every 600 are below the
// limit).
void BM_SevenBedsADay(benchmark::State &state)
{
    for (auto _ : state) {
        const auto dir = benchDir();
        Ward ward(dir->path());
        const int total = int(state.range(0));
        // The heap in use, and the same without the database's page cache
        // (which fills up to its set size as the tables grow).
        size_t afterHour = 0, afterHourNoCache = 0, halfDay = 0;
        for (int s = 1; s <= total; ++s) {
            ward.second();
            if (s == 3600) {
                afterHour = heapInUse();
                ward.shrinkCache();
                afterHourNoCache = heapInUse();
            }
            if (s == total / 2)
                halfDay = heapInUse();
        }
        const size_t end = heapInUse();
        ward.shrinkCache();
        const size_t endNoCache = heapInUse();
        state.counters["heap_after_1h_kB"] = double(afterHour) / 1024;
        state.counters["heap_growth_after_1h_kB"] = (double(end) - double(afterHour)) / 1024;
        state.counters["heap_growth_second_half_kB"] = (double(end) - double(halfDay)) / 1024;
        state.counters["heap_growth_after_1h_without_page_cache_kB"] =
            (double(endNoCache) - double(afterHourNoCache)) / 1024;
        state.counters["blinking_bed_seconds"] = ward.blinkingSeconds();
        int below = 0;
        for (int s = 0; s < total; ++s)
            for (int n = 1; n <= 7; ++n)
                below += (s + n * 67) % 600 < 40 ? 1 : 0;
        state.counters["desaturation_bed_seconds"] = below;
        state.counters["records"] = ward.rows("CureInfo_Table");
    }
}
BENCHMARK(BM_SevenBedsADay)->Arg(86'400)->Arg(3 * 3600)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
