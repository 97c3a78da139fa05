// The port test on simulated oximeters behind some of the serial ports.
#include "device/select/porttest.h"

#include "core/database/testsupport.h"
#include "device/download/downloadcommand.h"

#include "oximetermodel.h"
#include "simserialports.h"

#include <tl/platform/virtualscheduler.h>

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// A port test wired to four simulated ports, with devices behind 3 and 7 and nothing behind 1 and
// 5. run is declared after scheduler and port and so is destroyed before them, which matters
// because its destructor calls stop() and that uses both.
struct PortTestFixture {
    core::testing::DmFixture f;
    platform::VirtualScheduler scheduler;
    sim::SimSerialPort port;
    sim::OximeterModel deviceOn3{scheduler};
    sim::OximeterModel deviceOn7{scheduler};
    std::unique_ptr<select::PortTestRun> run;
    QList<int> connectedShown;
    int finished = 0;

    PortTestFixture()
    {
        EXPECT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        // Different record counts, 4 and 2, let a row show which device it was filled from.
        deviceOn3.records.resize(4);
        deviceOn7.records.resize(2);
        port.attach(QStringLiteral("/sim/3"), &deviceOn3);
        port.attach(QStringLiteral("/sim/7"), &deviceOn7);
        port.attach(QStringLiteral("/sim/1"), nullptr);
        port.attach(QStringLiteral("/sim/5"), nullptr);
        select::PortTestEnvironment env;
        env.scheduler = &scheduler;
        env.db = &f.dm->absDB_main;
        env.port = &port;
        env.configurePort = [this](int n, qint32 baud) { port.configure(QStringLiteral("/sim/%1").arg(n), baud); };
        env.listPorts = [] { return QList<int>{1, 3, 5, 7}; };
        // A fixed time, so that StartTi can be compared with an exact value.
        env.now = [] { return 45000.5; };
        env.connectedCount = [this](int n) { connectedShown << n; };
        env.finished = [this] { ++finished; };
        run = std::make_unique<select::PortTestRun>(env);
    }

    // One entry for each open, in order, so a port tried at three rates appears three times. The
    // number is the part after the last slash: "/sim/7" gives 7.
    QList<int> openedPorts() const
    {
        QList<int> out;
        for (const auto &o : port.opens)
            out << o.first.section('/', -1).toInt();
        return out;
    }

    struct Row {
        int item;
        int com;
        bool connected;
        int recCount;
        int baud;
        double start;
    };
    // Sorted by port, so indexes 0 to 3 stand for ports 1, 3, 5 and 7.
    QList<Row> rows() const
    {
        QList<Row> out;
        QSqlQuery q = f.dm->absDB_main.run(QStringLiteral(
            "select ItemNo, ComNo, Connected, RecCount, nBaud, StartTi from ConnInfo_tmp order by ComNo"));
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toBool(), q.value(3).toInt(),
                        q.value(4).toInt(), q.value(5).toDouble()});
        return out;
    }
};

} // namespace

TEST(PortTestRun, TargetZeroTriesEveryPortAndRecordsEachThatAnswered)
{
    PortTestFixture t;
    t.run->start(0);
    // Virtual time, so this does not wait. A silent try takes 300 ms before the open and 1000 ms
    // after it; the six of them need about 8 seconds, well inside the minute.
    t.scheduler.advance(60'000);
    EXPECT_EQ(t.finished, 1);
    EXPECT_FALSE(t.run->running());
    // From the highest port down; 7 and 3 answer at their first rate and are
    // not tried again; 5 and 1 are tried at all three rates.
    ASSERT_EQ(t.openedPorts(), (QList<int>{7, 5, 5, 5, 3, 1, 1, 1}));
    EXPECT_EQ(t.port.opens[0].second, 38400);
    EXPECT_EQ(t.port.opens[1].second, 38400);
    EXPECT_EQ(t.port.opens[2].second, 115200);
    EXPECT_EQ(t.port.opens[3].second, 19200);
    const auto rows = t.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[0].connected); // port 1
    EXPECT_EQ(rows[1].com, 3);
    EXPECT_TRUE(rows[1].connected);
    EXPECT_EQ(rows[1].recCount, 4);
    EXPECT_EQ(rows[1].baud, 38400);
    EXPECT_DOUBLE_EQ(rows[1].start, 45000.5);
    EXPECT_FALSE(rows[2].connected); // port 5
    EXPECT_EQ(rows[3].com, 7);
    EXPECT_TRUE(rows[3].connected);
    EXPECT_EQ(rows[3].recCount, 2);
    // Port 7 is the fourth of the ports present, and items are numbered from 1 in port order.
    EXPECT_EQ(rows[3].item, 4);
    EXPECT_EQ(t.connectedShown.last(), 2);
    EXPECT_FALSE(t.port.isOpen());
}

TEST(PortTestRun, TargetNEndsOnceThatManyAnswered)
{
    PortTestFixture t;
    t.run->start(1);
    t.scheduler.advance(60'000);
    EXPECT_EQ(t.finished, 1);
    EXPECT_EQ(t.openedPorts(), (QList<int>{7}));
    const auto rows = t.rows();
    // The table lists the four present ports from the start, whether or not they were reached.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[3].connected);
    EXPECT_FALSE(rows[1].connected); // port 3 never probed
    EXPECT_FALSE(t.run->timerF().isActive());
    EXPECT_FALSE(t.run->timerId().isActive());
    EXPECT_FALSE(t.run->timerOpenFCnt().isActive());
}

TEST(PortTestRun, ASilentPortIsGivenUpAfterAboutASecondAndANewTestStartsClean)
{
    PortTestFixture t;
    // Far more than the test can use up: a burst has 7 blocks and about four bursts go out at each
    // rate, so three rates take some 84.
    t.deviceOn7.faults.silentRequests = 1000;
    t.run->start(1);
    t.scheduler.advance(300);
    ASSERT_EQ(t.openedPorts(), (QList<int>{7}));
    // Now at 1200 ms. The port was opened at 300 ms and is given up at 1300 ms, so the first try
    // is still under way.
    t.scheduler.advance(900);
    EXPECT_EQ(t.openedPorts(), (QList<int>{7})); // still waiting for port 7
    t.scheduler.advance(60'000);
    EXPECT_EQ(t.finished, 1);
    EXPECT_EQ(t.openedPorts(), (QList<int>{7, 7, 7, 5, 5, 5, 3}));
    EXPECT_TRUE(t.rows()[1].connected);
    // A second test empties the table first.
    t.deviceOn7.faults.silentRequests = 0;
    // Stopped before any time passes, so no port is opened and the rows show just what start()
    // itself did to the table.
    t.run->start(0);
    t.run->stop();
    for (const auto &row : t.rows())
        EXPECT_FALSE(row.connected);
}

// A probe burst on an opened port: two connects, two connects, two
// record-count requests and a third, 50 ms apart in virtual time; the
// window's thread never waits between them.
TEST(PortTestRun, AProbeBurstPausesBetweenItsBlocksOnTimerSteps)
{
    PortTestFixture t;
    // An answer would close the port and cut the burst short, so the device stays silent.
    t.deviceOn7.faults.silentRequests = 1000;
    const qsizetype c = download::DownloadCommand::connect().size();
    const qsizetype n = download::DownloadCommand::recordCount().size();
    t.run->start(1);
    t.scheduler.advance(300); // port 7 opened and the burst begun
    ASSERT_EQ(t.openedPorts(), (QList<int>{7}));
    const struct {
        qint64 afterMs;
        // Total bytes written since the open, not those of one step. The checks fall at 0, 49, 50,
        // 100, 149 and 150 ms; the pairs 49/50 and 149/150 show that a block goes out on the 50 ms
        // mark and not before. The next burst, due at 250 ms, is not reached.
        qsizetype written;
    } steps[] = {{0, 2 * c}, {49, 2 * c}, {1, 4 * c}, {50, 4 * c + 2 * n}, {49, 4 * c + 2 * n}, {1, 4 * c + 3 * n}};
    for (const auto &s : steps) {
        t.scheduler.advance(s.afterMs);
        EXPECT_EQ(t.port.written.value(QStringLiteral("/sim/7")).size(), s.written) << t.scheduler.nowMs();
    }
}
