// The monitor window: by keyboard with fake peers and virtual time (note,
// close question, staged close), the bed frame's sweeps, and the show with
// real leftover worker processes.
#include "live/monitor/ui/form_recall.h"
#include "live/monitor/ui/frame_bt.h"

#include "charts/model/sampleseries.h"
#include "charts/ui/chartview.h"
#include "core/database/testsupport.h"
#include "core/routines/textnumbers.h"
#include "core/settings/startup.h"
#include "live/bedworkers/bedfolders.h"
#include "live/bedworkers/bedpanel.h"
#include "live/beds/bedparse.h"
#include "live/beds/bedsession.h"
#include "live/display/ui/livepictures.h"
#include "shippedlan.h"
#include "windowchecks.h"

#include <tl/inifile.h>
#include <tl/storedfile.h>
#include <tl/platform/fakemessages.h>
#include <tl/platform/fakepeers.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/localpeers.h>
#include <tl/platform/processes.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSqlQuery>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using namespace tl;
using namespace tl::live;
namespace wf = tl::workerfiles;

namespace {

class MonitorWindowTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        core::testing::DatabaseTest::SetUp();
        QDir().mkpath(f.g.paths.lanDir);
        f.g.LanguageIndex = 2;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"), f.g.paths.lanDir + "/English.ini");
        f.g.texts.closeConfirm = QStringLiteral("Close the monitor?");
        wf::writeBtdDevName(f.g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
        form = std::make_unique<TForm_recAll>(
            f.g, MonitorWindowServices{messages, peers, processes, scheduler, nullptr, &db(), {}, 2000});
    }
    void TearDown() override { form.reset(); }

    // The window again, in another language.
    void openIn(const tl::testing::ShippedLanguage &language)
    {
        form.reset();
        tl::testing::setUpLanguage(f.g, f.g.paths.appDir, tl::testing::shippedLanDir(), language.index);
        form = std::make_unique<TForm_recAll>(
            f.g, MonitorWindowServices{messages, peers, processes, scheduler, nullptr, &db(), {}, 2000});
    }

    void showAndSettle()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        scheduler.advance(10000);
        ASSERT_EQ(form->life().stage(), MonitorLife::Stage::Shown);
    }
    // Tab until the focus reaches the named control.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 400; ++i) {
            QWidget *w = QApplication::focusWidget();
            if (w && w->objectName() == name && w->window() == form.get())
                return true;
            QTest::keyClick(w ? w : form.get(), Qt::Key_Tab);
        }
        return false;
    }

    platform::FakeMessages messages;
    platform::FakePeers peers;
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    std::unique_ptr<TForm_recAll> form;
};

} // namespace

// Typed and pasted by keyboard: the note keeps its first 200 lines; a bed
// started with the keyboard keeps running when the close is answered No;
// Yes stops every bed, then every worker with the progress 1..7, and the
// window closes two seconds later.
TEST_F(MonitorWindowTest, NoteAndCloseByKeyboard)
{
    showAndSettle();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Live monitor"));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(), QStringLiteral("Close ..."));

    ASSERT_TRUE(tabTo(QStringLiteral("Memo_note")));
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines << QStringLiteral("observation %1").arg(i);
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    const QStringList kept = form->note()->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.last(), QStringLiteral("observation 200"));

    // Bed 1's start button, by keyboard.
    QPushButton *start = form->frame(1)->findChild<QPushButton *>(QStringLiteral("SBtn_Start"));
    ASSERT_TRUE(start->isVisible());
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    EXPECT_TRUE(form->beds().started(1));
    EXPECT_TRUE(form->frame(1)->findChild<QPushButton *>(QStringLiteral("SBtn_Stop"))->isVisible());

    messages.answers.enqueue(platform::IMessages::Answer::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.last().text, QStringLiteral("Close the monitor?"));
    EXPECT_EQ(messages.shown.last().caption, QStringLiteral("Live monitor"));
    scheduler.advance(5000);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->beds().started(1)) << "No keeps the bed running";

    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    QList<int> progress;
    auto *bar = form->findChild<QProgressBar *>(QStringLiteral("PBar_Stop"));
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { progress << v; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form->beds().started(1));
    EXPECT_TRUE(form->findChild<QWidget *>(QStringLiteral("Panel_status"))->isVisible());
    while (form->life().stage() == MonitorLife::Stage::StoppingWorkers)
        ASSERT_TRUE(scheduler.fireNext());
    EXPECT_EQ(progress, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int bed = 1; bed <= 7; ++bed) {
        EXPECT_EQ(peers.closesSent.count(core::bedWorkerTitle(bed)), 2 + 1) << "two at the show, one at the close";
        EXPECT_TRUE(wf::readQuitFlag(f.g.paths.bedDir(bed) + "/BTD_quit.ini")) << bed;
    }
    EXPECT_TRUE(form->isVisible()) << "the last two seconds";
    scheduler.advance(MonitorLife::kCloseEndMs);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->beds().workers().monitorClosing);

    // Shown again, the bed workers' report wait runs again.
    showAndSettle();
    EXPECT_FALSE(form->beds().workers().monitorClosing);
    EXPECT_FALSE(form->life().closing());
}

TEST_F(MonitorWindowTest, LayoutFollowsTheBedsShown)
{
    showAndSettle();
    auto *note = form->findChild<QWidget *>(QStringLiteral("Panel_Note"));
    const struct {
        int shown;
        int beds;
        bool note;
    } cases[] = {{2, 2, false}, {4, 4, false}, {6, 6, false}, {8, 7, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        form->setBedsShown(c.shown);
        for (int bed = 1; bed <= 7; ++bed)
            EXPECT_EQ(form->frame(bed)->isVisible(), bed <= c.beds) << bed;
        EXPECT_EQ(note->isVisible(), c.note);
    }
    // Beds side by side fill the row: 1 and 2 halves with two shown.
    form->setBedsShown(2);
    EXPECT_EQ(form->frame(1)->width(), form->frame(2)->width());
    EXPECT_EQ(form->frame(2)->x(), form->frame(1)->width());
}

// The frame draws what its session hands it: five wave samples a tick, the
// one at x = 0 not drawn, 0x85 the value 5 with the heart; flow pairs show
// their panel first and sweep after it.
TEST_F(MonitorWindowTest, FrameSweepsWhatItIsGiven)
{
    showAndSettle();
    TFrameBT *bed = form->frame(4);
    std::vector<frames::WaveSample> samples;
    samples.push_back({5, true});
    for (int i = 1; i < 12; ++i)
        samples.push_back({uint8_t(20 + i), false});
    bed->streamingStarted();
    bed->waveSamples(samples);
    scheduler.advance(93);
    EXPECT_EQ(bed->waveSweep().count(), 4) << "x = 0 restarts the sweep and is not drawn";
    EXPECT_TRUE(bed->findChild<HeartMark *>(QStringLiteral("Image2"))->shown());
    EXPECT_EQ(bed->findChild<WaveLevelBar *>(QStringLiteral("ProgressBar1"))->value(), 24);
    scheduler.advance(93);
    EXPECT_EQ(bed->waveSweep().count(), 9);

    auto *snore = bed->findChild<QWidget *>(QStringLiteral("Panel_snore"));
    for (int i = 0; i < 40; ++i)
        bed->flowSnore({uint16_t(1000 + i), uint16_t(i)});
    scheduler.advance(195);
    EXPECT_TRUE(snore->isVisible());
    EXPECT_EQ(bed->flowSweep().count(), 0) << "the layout started the sweep over";
    for (int i = 0; i < 40; ++i)
        bed->flowSnore({uint16_t(1000 + i), uint16_t(i)});
    scheduler.advance(195);
    EXPECT_EQ(bed->flowSweep().count(), 9);

    form->beds().link(4).CompleteBedIdentification(); // streaming from here on
    form->beds().session(4).streamFrame({0x0F, 0x01, {97, 72, 0, 15, 1 << 6}});
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("97"));
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblPIV"))->text(), QStringLiteral("1.5"));
    // The read-out under the cursor while the left button is held.
    auto *chart1 = bed->findChild<charts::ChartView *>(QStringLiteral("Chart1"));
    auto *readout = form->findChild<QWidget *>(QStringLiteral("Panel_Spo2"));
    const QPoint onPoint(chart1->columnOf(chart1->chart().seriesData(0)->x(0)), chart1->height() / 2);
    QTest::mousePress(chart1, Qt::RightButton, {}, onPoint);
    EXPECT_FALSE(readout->isVisible());
    QTest::mouseRelease(chart1, Qt::RightButton, {}, onPoint);
    QTest::mousePress(chart1, Qt::LeftButton, {}, onPoint);
    EXPECT_TRUE(readout->isVisible());
    EXPECT_EQ(readout->findChild<QLabel *>(QStringLiteral("lblSpo2Val"))->text(), QStringLiteral("97"));
    EXPECT_EQ(readout->findChild<QLabel *>(QStringLiteral("lblPrVal"))->text(), QStringLiteral("72"));
    EXPECT_EQ(readout->findChild<QLabel *>(QStringLiteral("lblIndex"))->text(), QStringLiteral("4"));
    QTest::mouseRelease(chart1, Qt::LeftButton, {}, onPoint);
    EXPECT_FALSE(readout->isVisible());

    // A second under the SpO2 limit: the box blinks in the alarms' phase.
    form->beds().session(4).streamFrame({0x0F, 0x01, {70, 72, 0, 15, 1 << 6}});
    EXPECT_TRUE(bed->spo2Blinking());
    scheduler.advance(1000);
    EXPECT_TRUE(bed->spo2BoxNavy());
    scheduler.advance(1000);
    EXPECT_FALSE(bed->spo2BoxNavy());
    scheduler.advance(1000);
    bed->stopped();
    EXPECT_FALSE(bed->spo2Blinking());
    EXPECT_FALSE(bed->spo2BoxNavy());
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("--"));
}

namespace {

// Real worker processes left from an earlier run, each with the peers of
// its own runtime folder.
class MonitorLeftoverTest : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        core::testing::DatabaseTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TL_FAKE_WORKER_PARENT", QByteArray::number(qint64(::getpid())));
        peers = std::make_unique<platform::LocalPeers>();
        QDir().mkpath(f.g.paths.tempDir());
        ASSERT_TRUE(QFile::copy(TL_FAKE_WORKER, f.g.paths.app("/Tavrosk")));
        wf::writeBtdDevName(f.g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
    }
    void TearDown() override
    {
        form.reset();
        peers.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Starts a worker in bed n's folder, as an earlier run would have left it.
    void leaveWorker(int bed, bool ignoreClose)
    {
        ASSERT_TRUE(prepareBedFolder(f.g.paths, bed, {}).ok);
        IniFile script(f.g.paths.bedDir(bed) + "/fake_worker.ini");
        script.writeInteger("Script", "Publish", 0);
        script.writeInteger("Script", "IgnoreClose", ignoreClose ? 1 : 0);
        script.writeInteger("Script", "LifeMs", 9000);
        QFile(f.g.paths.bedDir(bed) + "/left.txt").open(QIODevice::WriteOnly);
        ASSERT_TRUE(QProcess::startDetached(bedWorkerProgram(f.g.paths.bedDir(bed)), {}, f.g.paths.bedDir(bed)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return peers->isRunning(core::bedWorkerTitle(bed)); }, 10000));
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<platform::LocalPeers> peers;
    platform::FakeMessages messages;
    platform::SystemProcesses processes;
    platform::QtScheduler scheduler;
    std::unique_ptr<TForm_recAll> form;
};

} // namespace

// Bed 3's leftover worker is closed and its folder goes once it has ended;
// bed 5's ignores the close: its folder stays, and the show still ends.
TEST_F(MonitorLeftoverTest, ShowClosesLeftoverWorkersAndRemovesTheirFolders)
{
    leaveWorker(3, false);
    leaveWorker(5, true);
    form = std::make_unique<TForm_recAll>(
        f.g, MonitorWindowServices{messages, *peers, processes, scheduler, nullptr, &db(), {}, 2000});
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->life().stage() == MonitorLife::Stage::Shown; }, 15000));
    EXPECT_FALSE(peers->isRunning(core::bedWorkerTitle(3)));
    EXPECT_FALSE(QFileInfo::exists(f.g.paths.bedDir(3) + "/left.txt")) << "the old folder was removed";
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.bedDir(3) + "/BTD.ini")) << "and the bed prepared a new one";
    EXPECT_TRUE(peers->isRunning(core::bedWorkerTitle(5)));
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.bedDir(5) + "/left.txt"));
    EXPECT_EQ(form->life().keptFolders(), QStringList{f.g.paths.bedDir(5)});
    // The hung worker ends with its life span; nothing outlives the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peers->isRunning(core::bedWorkerTitle(5)); }, 15000));
}

namespace {

QByteArray paramFrameBytes(int spo2, int pr)
{
    const std::vector<uint8_t> params{uint8_t(spo2), uint8_t(pr), 0, 15, 1 << 6};
    const std::vector<uint8_t> f = frames::encodeFrame(0x0F, 0x01, params);
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

// In all seven languages, at the size the window opens, with two beds and
// with all of them (one streaming): every text of the beds, their options
// rows and the note is whole, and none is left in English.
TEST_F(MonitorWindowTest, EveryTextFitsAndIsTranslatedInSevenLanguagesWithTwoAndEightBeds)
{
    std::map<int, tl::testing::ShownTexts> english;
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        openIn(language);
        showAndSettle();
        form->beds().link(1).CompleteBedIdentification();
        form->frame(1)->connected({QStringLiteral("TZ-93E"), 12, QStringLiteral("(00:11:22:33:44:55)")});
        BedSession &session = form->beds().session(1);
        for (int i = 0; i < 3; ++i) {
            session.streamFrame({0x0F, 0x01, {97, 70, 0, 15, 1 << 6}});
            scheduler.advance(1000);
        }
        // The notices of a worker that ended unasked, on beds of both rows.
        for (auto [bed, notice] : {std::pair{2, WorkerNotice::Restarted}, std::pair{5, WorkerNotice::GaveUp},
                                   std::pair{7, WorkerNotice::Restarted}}) {
            TFrameBT::BedState state;
            state.workerNotice = notice;
            form->frame(bed)->showBedState(state);
        }
        for (int shown : {2, 8}) {
            SCOPED_TRACE(shown);
            form->setBedsShown(shown);
            EXPECT_TRUE(form->frame(2)->findChild<QLabel *>(QStringLiteral("lblWorkerNote"))->isVisible());
            EXPECT_EQ(tl::testing::textCheck(form.get(), language, english[shown],
                                             {QStringLiteral("TZ-93E   (00:11:22:33:44:55)  COM12")}),
                      "");
            if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
                tl::testing::savePicture(form.get(),
                                         QString::fromLocal8Bit(dir)
                                             + QStringLiteral("/monitor_%1_%2.png")
                                                   .arg(shown)
                                                   .arg(QString::fromLatin1(language.file).section('.', 0, 0)));
        }
    }
}

} // namespace

// A trend read-out held on a bed's chart lies inside that bed's frame, with
// two beds and with all of them, in either row: over no other bed, not the
// patient's name, no value box and not the chart it reads.
TEST_F(MonitorWindowTest, AHeldReadoutStaysInsideItsOwnBedFrame)
{
    showAndSettle();
    const auto rectOf = [this](const QWidget *w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
    for (auto [shown, bed] :
         {std::pair{2, 1}, std::pair{2, 2}, std::pair{8, 1}, std::pair{8, 3}, std::pair{8, 5}, std::pair{8, 7}}) {
        SCOPED_TRACE(QStringLiteral("%1 beds shown, bed %2").arg(shown).arg(bed).toStdString());
        form->setBedsShown(shown);
        form->beds().link(bed).CompleteBedIdentification();
        form->beds().session(bed).streamFrame({0x0F, 0x01, {97, 72, 0, 15, 1 << 6}});
        QApplication::processEvents();
        auto *chart1 = form->frame(bed)->findChild<charts::ChartView *>(QStringLiteral("Chart1"));
        auto *readout = form->findChild<QWidget *>(QStringLiteral("Panel_Spo2"));
        const QPoint onPoint(chart1->columnOf(chart1->chart().seriesData(0)->x(0)), chart1->height() / 2);
        QTest::mousePress(chart1, Qt::LeftButton, {}, onPoint);
        ASSERT_TRUE(readout->isVisible());
        const QRect at = rectOf(readout);
        EXPECT_TRUE(rectOf(form->frame(bed)).contains(at));
        EXPECT_FALSE(at.intersects(rectOf(chart1)));
        EXPECT_FALSE(at.intersects(rectOf(form->frame(bed)->findChild<QWidget *>(QStringLiteral("lblNameV")))));
        for (int other = 1; other <= 7; ++other) {
            TFrameBT *otherFrame = form->frame(other);
            if (!otherFrame->isVisible())
                continue;
            if (other != bed) {
                EXPECT_FALSE(at.intersects(rectOf(otherFrame))) << "over bed " << other;
            }
            EXPECT_FALSE(at.intersects(rectOf(otherFrame->findChild<QWidget *>(QStringLiteral("Panel_Spo2A")))))
                << "over the values of bed " << other;
        }
        if (const char *dir = std::getenv("TL_SCREENSHOT_DIR"))
            tl::testing::savePicture(form.get(),
                                     QString::fromLocal8Bit(dir)
                                         + QStringLiteral("/monitor_readout_%1_%2.png").arg(shown).arg(bed));
        QTest::mouseRelease(chart1, Qt::LeftButton, {}, onPoint);
        EXPECT_FALSE(readout->isVisible());
    }
}

// Eight beds on a 1600 x 900 window, a bed with flow, snore and temperature
// (every chart shown): each chart keeps a plot to read, none is squeezed to
// a line under its own axis numbers.
TEST_F(MonitorWindowTest, EveryChartOfAFullBedKeepsItsPlotWithEightBeds)
{
    showAndSettle();
    form->resize(1600, 900);
    form->setBedsShown(8);
    TFrameBT *bed = form->frame(6);
    BedSession &session = form->beds().session(6);
    form->beds().link(6).CompleteBedIdentification(); // streaming from here on
    for (int s = 0; s < 5; ++s) {
        session.streamFrame({0x0F, 0x01, {96, 70, 0, 15, 1 << 6}});
        session.streamFrame({0x3C, 0x01, {0, 3660 >> 8, (3660 & 0xFF)}});
        for (int i = 0; i < 60; ++i)
            bed->flowSnore({uint16_t(2000 + i), uint16_t(i)});
        scheduler.advance(1000);
    }
    tl::testing::settle();
    ASSERT_TRUE(bed->findChild<QWidget *>(QStringLiteral("Panel_snore"))->isVisible());
    ASSERT_TRUE(bed->findChild<QWidget *>(QStringLiteral("Panel_Temp"))->isVisible());
    int charts = 0;
    for (charts::ChartView *view : bed->findChildren<charts::ChartView *>()) {
        if (!view->isVisibleTo(form.get()))
            continue;
        ++charts;
        EXPECT_GE(view->chart().plotRect(view->rect()).height(), 12) << view->objectName().toStdString();
    }
    EXPECT_EQ(charts, 6) << "wave, flow, snore, SpO2, pulse rate, temperature";
}

// What a bed's device reports passes through the bed's session on its way to
// the frame: the values show, a SpO2 under the bed's limit blinks, and when
// the bed stops, the record is stored for the patient assigned to the bed.
TEST_F(MonitorWindowTest, ABedsReportsShowBlinkAndAreRecordedForItsPatient)
{
    showAndSettle();
    core::testing::addRegisterPatient(db(), 7, QStringLiteral("A-7"), QStringLiteral("Ann Lee"));
    db().exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, CaseID, Name) values (2, 7, 'A-7', 'Ann Lee')"));
    BedSession &session = form->beds().session(2);
    TFrameBT *bed = form->frame(2);
    const auto receive = [&](int spo2, int pr) {
        scanStreamFrames(paramFrameBytes(spo2, pr), [&](const frames::DeviceFrame &frame) {
            session.streamFrame(frame);
            return true;
        });
        scheduler.advance(1000);
    };
    form->beds().link(2).CompleteBedIdentification(); // streaming from here on
    for (int s = 0; s < 30; ++s)
        receive(97, 72);
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("97"));
    EXPECT_FALSE(bed->spo2Blinking());
    receive(70, 72);
    EXPECT_TRUE(bed->spo2Blinking()) << "70 is under every model's lowest SpO2 limit";
    EXPECT_FALSE(form->frame(1)->spo2Blinking());

    form->beds().StopBed(2);
    scheduler.advance(1000);
    QSqlQuery q = db().run(QStringLiteral("select Name, Finish - Start from CureInfo_Table where IndexNo=7"), {});
    ASSERT_TRUE(q.next()) << "the bed's record is stored for its patient";
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Ann Lee"));
    EXPECT_NEAR(q.value(1).toDouble() * 86400.0, 31.0, 0.01);
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(QFileInfo::exists(f.g.paths.dataDir + "/7/1.dat"));
}

// Two beds whose records cannot be stored (a file where their patients'
// folders go) change mode every few seconds: nothing opens a box inside a
// bed's receive path; once it has returned, the window shows one box per
// bed and cause, each naming its bed, and the beds go on showing values.
TEST_F(MonitorWindowTest, ABedsStoreThatFailsIsShownOncePerBedOutsideItsReceivePath)
{
    showAndSettle();
    for (int bed : {2, 5}) {
        const int patient = 10 + bed;
        const QString caseId = QStringLiteral("A-%1").arg(patient);
        core::testing::addRegisterPatient(db(), patient, caseId, QStringLiteral("Ann Lee"));
        db().exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, CaseID, Name) values (%1, %2, '%3', 'Ann Lee')")
                      .arg(bed)
                      .arg(patient)
                      .arg(caseId));
        QFile file(f.g.paths.dataDir + QStringLiteral("/%1").arg(patient));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        form->beds().link(bed).CompleteBedIdentification();
    }
    int mode = 0;
    for (int round = 0; round < 3; ++round) {
        for (int s = 0; s < 40; ++s) {
            for (int bed : {2, 5})
                form->beds().session(bed).streamFrame({0x0F, 0x01, {97, 72, 0, 15, uint8_t(mode << 6)}});
            scheduler.advance(1000);
        }
        mode = 1 - mode; // the next second ends the record
        for (int bed : {2, 5})
            form->beds().session(bed).streamFrame({0x0F, 0x01, {96, 72, 0, 15, uint8_t(mode << 6)}});
        EXPECT_TRUE(messages.shown.isEmpty()) << "a box inside the receive path";
        scheduler.advance(1000);
    }
    QApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Bed 2: The record could not be stored")))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Bed 5: The record could not be stored")))
        << messages.shown[1].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, platform::IMessages::Icon::Warning);
    EXPECT_EQ(form->frame(2)->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("96"));
    EXPECT_EQ(form->beds().notices().waiting(), 0);
}

// The frame draws what the bed's session made of the reports: a low SpO2
// pulls the SpO2 axis down with wider steps, a chosen chart width moves the
// right end of the trends, a temperature above the axis widens it and shows
// in the chosen unit.
TEST_F(MonitorWindowTest, TheFrameDrawsTheSessionsTrendsAndTemperature)
{
    // The user's trend colours (a blue SpO2 line, a red pulse rate) and pen.
    f.g.para.spo2color = 0xFF0000;
    f.g.para.prcolor = 0x0000FF;
    f.g.para.trendline = 2;
    showAndSettle();
    BedSession &session = form->beds().session(3);
    TFrameBT *bed = form->frame(3);
    form->beds().link(3).CompleteBedIdentification(); // streaming from here on
    auto *chart1 = bed->findChild<charts::ChartView *>(QStringLiteral("Chart1"));
    auto *tempC = bed->findChild<charts::ChartView *>(QStringLiteral("Chart_temp"));
    auto *timeBox = bed->findChild<QComboBox *>(QStringLiteral("Cbox_Time"));
    timeBox->setCurrentText(QStringLiteral("2h"));
    for (int spo2 : {96, 95, 80}) {
        session.streamFrame({0x0F, 0x01, {uint8_t(spo2), 70, 0, 15, 1 << 6}});
        scheduler.advance(1000);
    }
    const BedTrendStep &step = session.trendStep();
    EXPECT_EQ(chart1->chart().leftAxis().minimum(), 79);
    EXPECT_EQ(chart1->chart().leftAxis().increment(), 5);
    EXPECT_EQ(chart1->chart().bottomAxis().minimum(), step.axisMin);
    EXPECT_NEAR((chart1->chart().bottomAxis().maximum() - step.axisMin) * 24, 2.0, 1e-9);
    EXPECT_EQ(chart1->chart().seriesData(0)->count(), 3);
    EXPECT_EQ(chart1->chart().seriesStyle(0).colour, 0xFF0000);
    EXPECT_EQ(chart1->chart().seriesStyle(0).penWidth, 2);
    EXPECT_EQ(bed->findChild<charts::ChartView *>(QStringLiteral("Chart2"))->chart().seriesStyle(0).colour, 0x0000FF);
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("80"));

    // 45.37 degrees Celsius, within its limits.
    session.streamFrame({0x3C, 0x01, {0, 4537 >> 8, (4537 & 0xFF)}});
    EXPECT_TRUE(bed->findChild<QWidget *>(QStringLiteral("Panel_Temp"))->isVisible());
    EXPECT_EQ(tempC->chart().leftAxis().maximum(), 46);
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblTempV"))->text(), QStringLiteral("45.3"));
    auto *unit = bed->findChild<QComboBox *>(QStringLiteral("cboTemp"));
    unit->setCurrentIndex(1);
    EXPECT_TRUE(bed->findChild<charts::ChartView *>(QStringLiteral("Chart_TempF"))->isVisibleTo(bed));
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblTempV"))->text(),
              core::FloatOrDashes(session.temperature().fahrenheit));
    // A reading above the high limit reads "--".
    session.streamFrame({0x3C, 0x01, {2 << 1, 4525 >> 8, (4525 & 0xFF)}});
    EXPECT_EQ(bed->findChild<QLabel *>(QStringLiteral("lblTempV"))->text(), QStringLiteral("--"));
    EXPECT_TRUE(bed->findChild<QLabel *>(QStringLiteral("lblTempHigh"))->isVisibleTo(bed));
}

// The connection line of a bed: the seconds since connecting began count up
// every 3 s; a click on the time-out notice hides it and opens the device
// list, a click on the lock closes it again. Keys that choose a wave colour
// hand the focus on to the SpO2 box; Tab passes through the colour box.
TEST_F(MonitorWindowTest, ConnectionLineCountsOpensTheListAndColourKeysMoveOn)
{
    showAndSettle();
    TFrameBT *bed = form->frame(2);
    auto *count = bed->findChild<QLabel *>(QStringLiteral("lblStartCnt"));
    auto *state = bed->findChild<QLabel *>(QStringLiteral("lblState"));
    form->beds().startBed(2, false);
    BedPanel &panel = form->beds().panel(2);
    panel.connectTick();
    panel.connectTick();
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("6 s"));
    while (panel.label != BedPanelLabel::TimeOut)
        panel.connectTick();
    EXPECT_EQ(state->text(), bed->findChild<QLabel *>(QStringLiteral("lblTimeOut"))->text());
    EXPECT_TRUE(state->isVisible());
    EXPECT_FALSE(bed->deviceListShown());
    QTest::mouseClick(state, Qt::LeftButton);
    EXPECT_FALSE(state->isVisible());
    EXPECT_TRUE(bed->deviceListShown());
    QTest::mouseClick(bed->findChild<QLabel *>(QStringLiteral("Image_lock")), Qt::LeftButton);
    EXPECT_FALSE(bed->deviceListShown());

    auto *fore = bed->findChild<QComboBox *>(QStringLiteral("ColorBoxFore"));
    auto *spo2Box = bed->findChild<QWidget *>(QStringLiteral("gBoxSpo2V"));
    form->activateWindow();
    fore->setFocus();
    QTest::keyClick(fore, Qt::Key_Down);
    EXPECT_EQ(fore->currentIndex(), 1);
    EXPECT_TRUE(spo2Box->hasFocus());
    fore->setFocus();
    QTest::keyRelease(fore, Qt::Key_Tab);
    EXPECT_TRUE(fore->hasFocus());
}

// A bed says plainly when it stores nothing: without a patient the
// not-recording line shows, while it streams too; once the bed's record
// follows a patient the line goes, and it comes back when the patient
// leaves the bed. The bed list's refresh shows the same at once.
TEST_F(MonitorWindowTest, ABedWithoutAPatientSaysItIsNotRecording)
{
    showAndSettle();
    for (int bed = 1; bed <= 7; ++bed)
        EXPECT_TRUE(form->frame(bed)->findChild<QLabel *>(QStringLiteral("lblNoRecord"))->isVisible()) << bed;
    auto *line = form->frame(5)->findChild<QLabel *>(QStringLiteral("lblNoRecord"));
    EXPECT_EQ(line->text(), QStringLiteral("No patient on this bed: it is not recording"));
    BedSession &session = form->beds().session(5);
    form->beds().link(5).CompleteBedIdentification(); // streaming from here on
    const auto second = [&] {
        session.streamFrame({0x0F, 0x01, {97, 72, 0, 15, 1 << 6}});
        scheduler.advance(1000);
    };
    db().exec(
        QStringLiteral("insert into BT_tmp (BedN) select 5 where not exists (select 1 from BT_tmp where BedN=5)"));
    const struct {
        const char *change;
        bool recording;
    } steps[] = {
        {"select 1", false},
        {"update BT_tmp set IndexNo=7, Name='Ann Lee' where BedN=5", true},
        {"update BT_tmp set IndexNo=0, Name='' where BedN=5", false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        db().exec(QString::fromLatin1(step.change));
        second();
        EXPECT_EQ(form->frame(5)->findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("97"));
        EXPECT_EQ(line->isVisible(), !step.recording);
    }
    form->ShowBedPatients({{5, QStringLiteral("C-7"), QStringLiteral("Ann Lee")}});
    EXPECT_FALSE(line->isVisible());
    form->ShowBedPatients({{5, QString(), QString()}});
    EXPECT_TRUE(line->isVisible());
}

// A bed whose worker ends unasked says so on its frame while the worker is
// started again; when it keeps ending, the bed says it was given up and
// shows the start button, whose click clears the note.
TEST_F(MonitorWindowTest, ABedSaysWhenItsWorkerEndedUnasked)
{
    ASSERT_TRUE(storeFile(f.g.paths.app("/Tavrosk"), "a worker"));
    showAndSettle();
    TFrameBT *bed = form->frame(2);
    auto *note = bed->findChild<QLabel *>(QStringLiteral("lblWorkerNote"));
    auto *start = bed->findChild<QPushButton *>(QStringLiteral("SBtn_Tavrosk"));
    const QString title = core::bedWorkerTitle(2);
    const auto starts = [&] {
        int n = 0;
        for (const auto &call : processes.calls)
            n += call.detached && call.workingFolder == f.g.paths.bedDir(2);
        return n;
    };
    const auto upAndGone = [&] {
        peers.setRunning(title, true);
        scheduler.advance(BedWorkers::kWatchIntervalMs);
        peers.setRunning(title, false);
        scheduler.advance(BedWorkers::kWatchIntervalMs);
    };
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(starts(), 1);
    EXPECT_FALSE(note->isVisible());
    upAndGone();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              QStringLiteral("The wireless connection of this bed stopped unexpectedly and was started again."));
    EXPECT_EQ(starts(), 2);
    EXPECT_FALSE(start->isVisible());
    for (int restart = 2; restart <= BedWorkers::kMaxRestarts; ++restart)
        upAndGone();
    EXPECT_EQ(starts(), 1 + BedWorkers::kMaxRestarts);
    upAndGone();
    EXPECT_EQ(starts(), 1 + BedWorkers::kMaxRestarts);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("The wireless connection of this bed keeps stopping")));
    ASSERT_TRUE(start->isVisible());
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(note->isVisible());
}
