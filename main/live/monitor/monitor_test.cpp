// The monitor's layout table, its note limits, and its show and close in
// virtual time with fake peers (the workers as titles that end or not).
#include "live/monitor/monitorlayout.h"
#include "live/monitor/monitorlife.h"
#include "live/monitor/monitornote.h"

#include "core/database/beddevices.h"
#include "core/database/testsupport.h"
#include "core/settings/startup.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tl::live;
namespace wf = tl::workerfiles;

TEST(MonitorLayout, BedsAndNoteForEachChoice)
{
    // The size divides evenly by two and four columns but not by three: 1600 / 3 gives 533, so the
    // six-bed rows end one pixel short of the right edge.
    const QSize client(1600, 900);
    // Beds fill the upper row and then the lower one. With eight cells the seventh bed is the
    // last, and the note takes the upper right cell, which moves bed 4 to the start of the lower
    // row.
    const struct {
        int shown;
        std::vector<std::pair<int, QRect>> beds; // visible beds and their places
        bool note;
        int upper;
    } cases[] = {
        {2, {{1, {0, 0, 800, 900}}, {2, {800, 0, 800, 900}}}, false, 900},
        {4,
         {{1, {0, 0, 800, 450}}, {2, {800, 0, 800, 450}}, {3, {0, 450, 800, 450}}, {4, {800, 450, 800, 450}}},
         false,
         450},
        {6,
         {{1, {0, 0, 533, 450}},
          {2, {533, 0, 533, 450}},
          {3, {1066, 0, 533, 450}},
          {4, {0, 450, 533, 450}},
          {5, {533, 450, 533, 450}},
          {6, {1066, 450, 533, 450}}},
         false,
         450},
        {8,
         {{1, {0, 0, 400, 450}},
          {2, {400, 0, 400, 450}},
          {3, {800, 0, 400, 450}},
          {4, {0, 450, 400, 450}},
          {5, {400, 450, 400, 450}},
          {6, {800, 450, 400, 450}},
          {7, {1200, 450, 400, 450}}},
         true,
         450},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const auto l = layoutMonitor(c.shown, client);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->upperHeight, c.upper);
        EXPECT_EQ(l->lowerShown, c.shown != 2);
        // With integer division this is 900 / 6 - 5 = 145 for two beds and 450 / 6 - 5 = 70 for
        // the others.
        EXPECT_EQ(l->wavePanelHeight, c.upper / 6 - 5);
        EXPECT_EQ(l->note.visible, c.note);
        if (c.note) {
            EXPECT_EQ(l->note.rect, QRect(1200, 0, 400, 450));
        }
        int visible = 0;
        // Counting all seven beds catches one that is left visible although the table does not
        // list it.
        for (int bed = 1; bed <= 7; ++bed)
            visible += l->beds[size_t(bed - 1)].visible ? 1 : 0;
        EXPECT_EQ(visible, int(c.beds.size()));
        for (const auto &[bed, rect] : c.beds) {
            SCOPED_TRACE(bed);
            EXPECT_TRUE(l->beds[size_t(bed - 1)].visible);
            EXPECT_EQ(l->beds[size_t(bed - 1)].rect, rect);
        }
    }
    // Only even choices have a layout; for others the result is empty and the caller has to test
    // it before use.
    EXPECT_FALSE(layoutMonitor(5, client));
    EXPECT_FALSE(layoutMonitor(7, client));
}

TEST(MonitorNote, KeepsTwoHundredLinesAndElevenThousandCharacters)
{
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // The 250 short lines come to less than 2,300 characters, so the line limit alone does the
    // cutting here. The result is empty when the text needs no change.
    const auto cut = limitNote(lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->split(QLatin1Char('\n')).size(), 200);
    // The beginning of the note is kept and the end is cut off.
    EXPECT_TRUE(cut->endsWith(QStringLiteral("line 200")));

    // A single long line falls under the character limit even though the line limit is not
    // touched.
    EXPECT_EQ(limitNote(QString(12000, QLatin1Char('x')))->size(), kNoteMaxChars);
    // Within the limits nothing changes, a last break included.
    EXPECT_FALSE(limitNote(lines.mid(0, 200).join(QLatin1Char('\n')) + QLatin1Char('\n')));
    // A text of exactly the maximum length passes unchanged; cutting starts with the next
    // character.
    EXPECT_FALSE(limitNote(QString(kNoteMaxChars, QLatin1Char('x'))));
    EXPECT_FALSE(limitNote(QString()));
}

namespace {

// Runs a MonitorLife whose bed hooks merely write a line into `calls`, so the tests can check
// which beds were handled and in what order. Workers are titles in the fake peers, while folders
// and database rows are real ones in the test's own directories.
class MonitorLifeTest : public tl::core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the paths and the database handed over below
        // come from it.
        tl::core::testing::DatabaseTest::SetUp();
        MonitorLifeEnvironment env;
        env.paths = paths();
        env.peers = &peers;
        env.scheduler = &scheduler;
        env.messages = &messages;
        env.db = &db();
        // The call is logged before bed 2 throws, so a complete list of seven shows that the error
        // neither skipped nor stopped a bed.
        env.prepareBed = [this](int bed) {
            calls << QStringLiteral("prepare %1").arg(bed);
            if (bed == 2)
                throw std::runtime_error("bed 2 will not prepare");
        };
        env.stopBed = [this](int bed) { calls << QStringLiteral("stop %1").arg(bed); };
        env.openBed = [this](int bed) { calls << QStringLiteral("open %1").arg(bed); };
        env.stopBedWorker = [this](int bed) { calls << QStringLiteral("worker %1").arg(bed); };
        // The bound on waiting for leftover workers' folders; the first test advances by the same
        // 3,000 ms to get past it.
        env.folderWaitMs = 3000;
        life = std::make_unique<MonitorLife>(std::move(env));
        life->progress = [this](int n) { calls << QStringLiteral("progress %1").arg(n); };
    }

    const tl::AppPaths &paths() const { return f.g.paths; }
    QString title(int bed) const { return tl::core::bedWorkerTitle(bed); }
    bool folder(int bed) const { return QFileInfo(paths().bedDir(bed)).isDir(); }
    // The pattern is tied to the start of the line. Calls keep their order within one word, but
    // the order between different words is lost.
    QStringList callsOf(const QString &prefix) const { return calls.filter(QRegularExpression("^" + prefix)); }

    tl::platform::FakePeers peers;
    tl::platform::VirtualScheduler scheduler;
    tl::platform::FakeMessages messages;
    // Declared after the peers, scheduler and messages it points to, so that it is destroyed
    // before them.
    std::unique_ptr<MonitorLife> life;
    QStringList calls;
};

// Gives the expected log of one word for beds up to 7, such as "stop 1" to "stop 7".
QStringList numbered(const QString &word, int from = 1)
{
    QStringList out;
    for (int n = from; n <= 7; ++n)
        out << QStringLiteral("%1 %2").arg(word).arg(n);
    return out;
}

} // namespace

// Leftover workers of beds 3 and 5: both are asked to close (flag and two
// requests); bed 3's folder goes once its worker has ended, bed 5's worker
// never ends and keeps its folder, and the show goes on after the bound.
TEST_F(MonitorLifeTest, ShowRemovesAFolderOnlyOnceItsWorkerHasEnded)
{
    for (int bed : {3, 5}) {
        ASSERT_TRUE(QDir().mkpath(paths().bedDir(bed) + "/temp"));
        peers.setRunning(title(bed), true);
    }
    ASSERT_TRUE(QDir().mkpath(paths().bedDir(6)));
    // Bed 4's worker was killed while a device it paired was still paired:
    // its addresses stay for the bed's next worker, the rest goes.
    const QString bed4 = paths().bedDir(4);
    ASSERT_TRUE(QDir().mkpath(bed4 + "/temp/sub"));
    // All four files get the same content, so it is the name and place of the last one that
    // decides what is kept.
    for (const char *name : {"/dev.ini", "/temp/tmp1.txt", "/temp/sub/x.txt", "/temp/paired_by_us.txt"}) {
        QFile file(bed4 + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(00:11:22:33:44:04)\n");
    }
    // An empty file from an earlier session is enough here, as only its removal is checked.
    QFile(paths().app("/dev.ini")).open(QIODevice::WriteOnly);
    // A row left marked as connected; by the time the beds are prepared the table must be empty.
    tl::db::BedDeviceRow held;
    held.bedN = 1;
    held.devName = "TZ-93E";
    held.connectF = true;
    tl::db::BedDeviceRepository(db()).markConnected(held);
    // show() is expected to carry these names over into BTD.ini, where they are read back below.
    wf::writeBtdDevName(paths().app("/BTD_Oxi.ini"), "TZ-93E,SpO2");

    life->show();
    EXPECT_EQ(peers.closesSent.count(title(3)), 2);
    EXPECT_EQ(peers.closesSent.count(title(5)), 2);
    EXPECT_TRUE(wf::readQuitFlag(paths().bedDir(3) + "/BTD_quit.ini"));
    EXPECT_EQ(wf::readBtd(paths().app("/BTD.ini")).devName, "TZ-93E,SpO2");
    // show() returns without waiting for the workers; the rest happens in scheduler steps.
    EXPECT_EQ(life->stage(), MonitorLife::Stage::WaitingForWorkers);

    scheduler.advance(MonitorLife::kWorkerCloseWaitMs);
    EXPECT_FALSE(folder(6)) << "no worker: removed at the first look";
    // Hidden entries are listed as well, so nothing can remain in the folder unnoticed.
    EXPECT_EQ(QDir(bed4).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"temp"});
    EXPECT_EQ(QDir(bed4 + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"paired_by_us.txt"});
    QFile paired(bed4 + "/temp/paired_by_us.txt");
    ASSERT_TRUE(paired.open(QIODevice::ReadOnly));
    // The content is compared too, since a file that was emptied or created anew would still have
    // the right name.
    EXPECT_EQ(paired.readAll(), "(00:11:22:33:44:04)\n");
    EXPECT_TRUE(folder(3));
    EXPECT_TRUE(calls.isEmpty()) << "no bed prepared while a folder waits";

    // Ending the worker does nothing by itself; the folder goes at the next poll, one interval
    // later.
    peers.setRunning(title(3), false);
    scheduler.advance(MonitorLife::kFolderPollMs);
    EXPECT_FALSE(folder(3));
    EXPECT_TRUE(folder(5));

    // Together with the poll above this passes the 3,000 ms bound, so bed 5's folder is given up
    // on and reported as kept.
    scheduler.advance(3000);
    EXPECT_TRUE(folder(5));
    EXPECT_EQ(life->keptFolders(), QStringList{paths().bedDir(5)});
    EXPECT_EQ(callsOf("prepare"), numbered("prepare")) << "bed 2's error stops no other bed";
    EXPECT_EQ(life->stage(), MonitorLife::Stage::Prepared);
    EXPECT_TRUE(tl::db::BedDeviceRepository(db()).rows().isEmpty());
    EXPECT_TRUE(wf::readQuitFlag(paths().app("/BTD_quit.ini")));
    EXPECT_FALSE(QFileInfo::exists(paths().app("/dev.ini")));
    EXPECT_EQ(peers.closesSent.count("Wireless Device"), 1) << "not running: one request, none found";

    scheduler.advance(MonitorLife::kRefreshMs);
    EXPECT_EQ(life->stage(), MonitorLife::Stage::Shown);
    // Every bed is stopped and opened once at this stage, bed 2 included, although preparing it
    // failed.
    EXPECT_EQ(callsOf("stop"), numbered("stop"));
    EXPECT_EQ(callsOf("open"), numbered("open"));
}

TEST_F(MonitorLifeTest, NoKeepsTheBedsYesStopsBedsThenWorkersWithProgress)
{
    life->show();
    // With no leftover workers ten seconds are ample for preparing and showing the beds.
    scheduler.advance(10000);
    ASSERT_EQ(life->stage(), MonitorLife::Stage::Shown);
    // Drops the calls made by show(), so that what follows can be compared as a complete list.
    calls.clear();

    messages.answers.enqueue(tl::platform::IMessages::Answer::No);
    EXPECT_FALSE(life->confirmClose("Close?", "Monitor"));
    EXPECT_EQ(messages.shown.last().text, "Close?");
    EXPECT_EQ(messages.shown.last().caption, "Monitor");
    // A refused close must not leave a timer behind that stops beds later.
    scheduler.advance(10000);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(life->closing());

    messages.answers.enqueue(tl::platform::IMessages::Answer::Yes);
    ASSERT_TRUE(life->confirmClose("Close?", "Monitor"));
    QDir().mkpath(paths().tempDir());
    // A leftover temporary file that has to be gone by the end of the worker stage.
    QFile(paths().tempDir() + "/RevDBGrid_LsBT.txt").open(QIODevice::WriteOnly);
    life->close();
    EXPECT_TRUE(life->closing());
    QStringList expected{"progress 0"};
    expected << numbered("stop");
    EXPECT_EQ(calls, expected) << "every bed stops at once, the workers one per step";
    // Steps from timer to timer, so the test does not depend on the length of a step. If no timer
    // is left while the stage has not changed, the assertion fails instead of looping for ever.
    while (life->stage() == MonitorLife::Stage::StoppingWorkers)
        ASSERT_TRUE(scheduler.fireNext());
    // Progress n is reported after worker n has been stopped, so a display that reaches 7 has no
    // worker left to wait for.
    for (int n = 1; n <= 7; ++n)
        expected << QStringLiteral("worker %1").arg(n) << QStringLiteral("progress %1").arg(n);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(life->stage(), MonitorLife::Stage::EndWait);
    EXPECT_FALSE(QFileInfo::exists(paths().tempDir() + "/RevDBGrid_LsBT.txt"));
    // The closing stage stays in EndWait for this last pause before it counts as closed.
    scheduler.advance(MonitorLife::kCloseEndMs);
    EXPECT_EQ(life->stage(), MonitorLife::Stage::Closed);
}
