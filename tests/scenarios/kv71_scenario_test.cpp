// A sleep screener's volume with a generated KV-71.DAT -> the
// device-selection window finds it -> the import engine splits, decompresses
// (the real step programs), extracts and runs resp on its worker -> the save
// waits for the pass -> sleep files and Snuffle_Table rows for the patient.
// The volume is never written.
#include "core/database/patients.h"
#include "core/database/rows.h"
#include "core/database/testsupport.h"
#include "device/kv71import/kv71import.h"
#include "storage/records/recordpaths.h"
#include "storage/records/sleeprecords.h"
#include "device/download/ui/form_download.h"
#include "device/save/savedownloads.h"
#include "device/select/ui/form_select.h"

#include "foldersum.h"
#include "kv71generator.h"
#include "review/analysis/sleepviewrun.h"
#include "review/ui/sleepchartpanel.h"
#include "review/ui/sleeppage.h"

#include <tl/platform/fakeprocesses.h>
#include <tl/platform/fakevolumes.h>
#include <tl/platform/virtualscheduler.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTest>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

using namespace tl;
namespace gen = tl::sim::kv71;

namespace {

// Gives the selection window a link search that finds no device: no answer and zero rounds however
// long the clock runs. An outcome in these tests therefore has to come from the volume.
class NoLinkSearch final : public select::ILinkSearch
{
public:
    void start() override { }
    void stop() override { }
    bool answered() const override { return false; }
    int searchRounds() const override { return 0; }
};

// A stand-in "KV-71" volume holding a generated compressed pulse-wave night
// (600 s) and a raw snore hour (120 s), and the real step programs in the
// program folder.
struct Kv71Volume {
    platform::FakeRemovableVolumes volumes;
    QString root;
    // The night as generated, before compression. Tests compare stored seconds with its raw bytes,
    // so a mistake in splitting, decompressing or extracting shows as a wrong value.
    gen::GeneratedRecord pulseNight;
    // Taken once the volume is complete. Comparing it with a new checksum at the end of a test
    // shows whether the import wrote to the volume.
    QByteArray checksum;

    // twoPulseNights: a second compressed pulse-wave night (seed 3, day 11)
    // in place of the snore hour.
    explicit Kv71Volume(const QString &appDir, bool twoPulseNights = false)
    {
        // QFile::copy does not overwrite and returns false when the target exists, so each test
        // needs a fresh program folder. A constructor cannot use ASSERT_TRUE, which returns from
        // the function, hence EXPECT_TRUE.
        for (const QString &name : {kv71::kQuillart, kv71::kDravenwy, kv71::kResp})
            EXPECT_TRUE(QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, appDir + "/" + name));
        root = volumes.addVolume(QStringLiteral("KV-71"));
        gen::GeneratorOptions pulse;
        pulse.seconds = 600;
        gen::GeneratorOptions snore;
        snore.seed = 2;
        snore.seconds = 120;
        snore.snore = true;
        snore.day = 10;
        pulseNight = gen::generateRecord(pulse);
        // Copying the first night's options keeps its 600 seconds and pulse-wave kind. Only seed
        // and day change, so the two nights differ in content and start time.
        gen::GeneratorOptions second = pulse;
        second.seed = 3;
        second.day = 11;
        // The order here fixes the recordings' numbers: the pulse-wave night is saved as snp1, the
        // second recording as snp2, or as snu2 when it is the snore hour. One compressed and one
        // raw recording take the import through both kinds of storage.
        const auto dat = gen::buildKv71Dat(
            {gen::storedRecording(pulseNight, gen::Stage::Compressed),
             twoPulseNights ? gen::storedRecording(gen::generateRecord(second), gen::Stage::Compressed)
                            : gen::storedRecording(gen::generateRecord(snore), gen::Stage::Raw)});
        QFile out(root + "/KV-71.DAT");
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char *>(dat.data()), qsizetype(dat.size()));
        // Closing flushes the buffered bytes. The checksum reads the folder from disk, so taking
        // it earlier could miss the end of the file.
        out.close();
        checksum = tl::testing::folderChecksum(root);
    }
};

// The real programs, with resp held at its start until released (or, one
// run at a time, while `respRuns` says how many may start).
class GatedProcesses final : public platform::IProcesses
{
public:
    // Passes each program on to the real runner, but holds resp before its start until the gate
    // opens. The wait does not look at `stop`, so a test that stops a pass must also set
    // `released` or raise `respRuns`; otherwise the engine's worker stays here.
    RunResult runAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                         bool hidden, int timeLimitMs, const std::atomic<bool> *stop) override
    {
        // The leading slash makes the whole file name count, so a program whose name merely ends
        // in the same letters is not held.
        const bool resp = program.endsWith(QLatin1Char('/') + kv71::kResp);
        if (resp) {
            // Logged before the wait, so a test that sees this line knows that the run has reached
            // the gate, not that the program is already working.
            log(QStringLiteral("resp started"));
            // Runs are numbered from 0 across all passes. With respRuns at 1, run 0 goes through
            // and run 1 waits; raising it to 2 lets run 1 go. A pass that is started again goes on
            // with the next number.
            const int run = m_respStarted++;
            while (!released && run >= respRuns)
                QThread::msleep(1);
        }
        const RunResult r = m_real.runAndWait(program, arguments, workingFolder, hidden, timeLimitMs, stop);
        if (resp)
            log(QStringLiteral("resp ended"));
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &) override { return false; }

    // Called from the engine's worker and from the test's thread, so the lock both protects the
    // list and gives the lines one common order.
    void log(const QString &line)
    {
        const std::lock_guard lock(m_mutex);
        m_log << line;
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // logging.
    QStringList events()
    {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }
    // Opens the gate for every run, whatever `respRuns` says. Both gates are atomic because the
    // test sets them while the worker polls them.
    std::atomic<bool> released{false};
    // How many runs may start in total, not per pass. The default of 0 holds even the first one.
    std::atomic<int> respRuns{0};

private:
    std::atomic<int> m_respStarted{0};
    platform::SystemProcesses m_real;
    std::mutex m_mutex;
    QStringList m_log;
};

} // namespace

// The download window drives the import: the recordings listed with their
// device, the buttons held off until the respiration pass has ended, the
// ticked nights saved for the chosen patient.
TEST(Kv71Scenario, DownloadWindowImportsAndSavesTheTickedNights)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    patients.addPatient({{"CaseID", "S-0"}, {"Name", "Abel"}});
    // The chosen patient is the second one added, so a save that fell back to the first row would
    // store under the wrong number and be noticed.
    const int cleo = patients.addPatient({{"CaseID", "S-1"}, {"Name", "Cleo"}});
    Kv71Volume volume(f.g.paths.appDir);

    platform::VirtualScheduler scheduler;
    platform::SystemProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::kv71Texts(f.g));
    downloadui::TForm_download form(f.g, *f.dm, scheduler, f.messages);
    form.setKv71Import(&engine);
    // Adds one for a pass that ends while the arrow is off and the window busy. An early release
    // of the buttons adds nothing, so the later check for 1 fails both then and when no pass
    // ended.
    int passesEndedWithButtonsOff = 0;
    QObject::connect(&engine, &kv71::Kv71ImportEngine::respPassEnded, &engine,
                     [&] { passesEndedWithButtonsOff += !form.Btn_Arrow->isEnabled() && form.busy(); });
    select::SelectOutcome outcome;
    outcome.fileMode = true;
    // The file's path is made by joining root and name, as the last test does with a real outcome,
    // so the root must end in a slash.
    outcome.volume.root = volume.root + "/";
    outcome.volume.datName = QStringLiteral("KV-71.DAT");
    form.prepare(outcome);
    form.show();
    // The window's scheduled steps run on the virtual clock and need this push. The import itself
    // works on a real thread, so the next line waits in real time and keeps the event loop
    // running.
    scheduler.advance(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.busy(); }, 120'000));
    EXPECT_EQ(passesEndedWithButtonsOff, 1); // the pass over the pulse-wave night
    EXPECT_TRUE(engine.respComplete());
    EXPECT_TRUE(form.Btn_Arrow->isEnabled());

    // The list: number, start, end, seconds, snore mark, device.
    const QStandardItemModel *list = form.lists().listModel(0);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("600"));
    EXPECT_EQ(list->item(0, 5)->text(), QString());
    EXPECT_EQ(list->item(1, 4)->text(), QStringLiteral("120"));
    EXPECT_EQ(list->item(1, 5)->text(), f.g.texts.stYes);
    EXPECT_EQ(list->item(1, 6)->text(), QStringLiteral("KV71-000123"));
    // Both recordings carry the same device number, so the device list has one row, and its count
    // column says 2.
    ASSERT_EQ(form.lists().idModel()->rowCount(), 1);
    EXPECT_EQ(form.lists().idModel()->item(0, 2)->text(), QStringLiteral("2"));
    QSqlQuery tmp = f.dm->absDB_main.run(QStringLiteral("select IDs, Spo2Cont, sel_flag from Download_tmp"));
    ASSERT_TRUE(tmp.next());
    EXPECT_EQ(tmp.value(0).toString(), QStringLiteral("KV71-000123"));
    EXPECT_EQ(tmp.value(1).toInt(), 2);
    // Nothing has been ticked yet, so the device's row must still be unselected.
    EXPECT_FALSE(tmp.value(2).toBool());
    EXPECT_FALSE(tmp.next());
    // A trace file that cannot be opened gives an empty array, which fails the three checks below
    // instead of stopping the test here.
    const QByteArray trace = [&] {
        QFile t(f.g.paths.tempDir() + "/0R.txt");
        return t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
    }();
    EXPECT_TRUE(trace.startsWith("Start : "));
    EXPECT_TRUE(trace.contains("000.DAT : "));
    EXPECT_TRUE(trace.contains("End : "));

    // Only the pulse-wave night is ticked, for the second patient.
    form.lists().tickId(0, true);
    form.lists().tickRow(0, 0, true);
    form.choosePatient(1);
    form.Btn_ArrowClick();
    // The arrow press only starts the save, so both conditions are needed: no work in progress and
    // no save still waiting for the respiration pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.busy() && !form.kv71SavePending(); }, 60'000));
    // Deliberately not limited to one patient: a row stored for somebody else, or for the unticked
    // snore hour, would appear in this result too.
    QSqlQuery q = f.dm->absDB_main.run(
        QStringLiteral("select IndexNo, TFileName, StartTi, sNum, Snuffle from Snuffle_Table order by CureNo"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), cleo);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("snp1"));
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), encodeDateTime(2024, 3, 9, 22, 15, 30));
    EXPECT_EQ(q.value(3).toInt(), 600);
    EXPECT_FALSE(q.value(4).toBool());
    EXPECT_FALSE(q.next());
    records::PpgSleepFile night;
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, cleo, "snp1"), night));
    ASSERT_EQ(night.seconds.size(), 600u);
    // The raw record has 64 bytes in front and then 655 bytes for each second. Second 123 thus
    // begins at 64 + 80565 = byte 80629. A second from the middle also catches a shift that builds
    // up along the night.
    const auto *seg = volume.pulseNight.raw.data() + 64 + 123 * 655;
    EXPECT_EQ(night.seconds[123].SpO2, seg[2]);
    EXPECT_EQ(night.seconds[123].PR, seg[3]);
    // A pulse sample is three bytes, lowest first: bytes 1, 2, 0 would give 1 + 512 + 0 = 513.
    EXPECT_EQ(night.seconds[123].Pulse[0], seg[55] + 256 * seg[56] + 65536 * seg[57]);
    // Counts the seconds with a rate. The rates come from the real resp program, so the test asks
    // only that some arrived, not for given values.
    int rated = 0;
    for (const auto &s : night.seconds)
        rated += s.RespRate != 0;
    EXPECT_GT(rated, 0);
    EXPECT_EQ(tl::testing::folderChecksum(volume.root), volume.checksum);
}

// A save that waits for the respiration pass stores for the patient chosen
// when the arrow was pressed, whoever is clicked while it waits; the sleep
// files are copied off the window's thread.
TEST(Kv71Scenario, APendingSaveStoresForThePatientOfTheArrowPress)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    const int abel = patients.addPatient({{"CaseID", "S-0"}, {"Name", "Abel"}});
    const int cleo = patients.addPatient({{"CaseID", "S-1"}, {"Name", "Cleo"}});
    // With two pulse-wave nights resp has to run twice, which lets the pass be stopped between
    // them.
    Kv71Volume volume(f.g.paths.appDir, true);
    GatedProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::kv71Texts(f.g));
    platform::VirtualScheduler scheduler;
    downloadui::TForm_download form(f.g, *f.dm, scheduler, f.messages);
    form.setKv71Import(&engine);
    select::SelectOutcome outcome;
    outcome.fileMode = true;
    outcome.volume.root = volume.root + "/";
    outcome.volume.datName = QStringLiteral("KV-71.DAT");
    form.prepare(outcome);
    form.show();
    // A widget has keyboard focus only in the active window, so the focus checks and key presses
    // below depend on this.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    scheduler.advance(1000);

    // The pass is stopped while resp works on the first night: the second
    // night has no rates yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.SBtn_respStop->isVisible() && engine.respRunning(); }, 60'000));
    // Stop is pressed while run 0 is still held, and only then is the gate opened for it. In the
    // opposite order the pass could move on to the second night before the stop arrived.
    form.SBtn_respStop->click();
    processes.respRuns = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.busy(); }, 60'000));
    // Run 0 finished the first night and the stop left the second one without rates. The waiting
    // save further down depends on this state.
    ASSERT_FALSE(engine.respComplete());
    // The panel says what the pass did and offers to start it again.
    EXPECT_EQ(form.lblState->text(), QStringLiteral("2 - 1"));
    EXPECT_TRUE(form.lblDuration->text().contains(QStringLiteral(" - ")));
    EXPECT_TRUE(form.SBtn_respStart->isVisible());
    EXPECT_FALSE(form.SBtn_respStop->isVisible());

    // Both nights of the device, for Abel, by keys: Space ticks, Tab to the
    // patients, Tab to the arrow, Enter.
    form.lists().tickId(0, true);
    form.lists().ListView1->setFocus();
    for (int row = 0; row < 2; ++row) {
        form.lists().ListView1->setCurrentIndex(form.lists().listModel(0)->index(row, 1));
        QTest::keyClick(form.lists().ListView1, Qt::Key_Space);
    }
    form.choosePatient(0);
    // Tab has to leave the table for the next control and not move to the next cell, as a table
    // view does by default; otherwise the patients could not be reached by keys.
    QTest::keyClick(form.lists().ListView1, Qt::Key_Tab);
    ASSERT_TRUE(form.DBGrid_Pati->hasFocus());
    QTest::keyClick(form.DBGrid_Pati, Qt::Key_Tab);
    ASSERT_TRUE(form.Btn_Arrow->hasFocus());
    QTest::keyClick(form.Btn_Arrow, Qt::Key_Return);
    // A ticked night lacks its rates, so the save cannot go ahead at once. It starts the pass
    // again, whose resp run is number 1 and stays at the gate because respRuns is still 1. That
    // holds the save open for the steps below.
    ASSERT_TRUE(form.kv71SavePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.respRunning(); }, 60'000));

    // Cleo clicked while the save waits: the grid is off, and even a row
    // made current some other way changes nothing.
    EXPECT_FALSE(form.DBGrid_Pati->isEnabled());
    QTableView *grid = form.DBGrid_Pati;
    // Row 1 is the second patient. The click goes to the viewport, where a table view receives its
    // mouse events.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    form.choosePatient(1);
    // Lets run 1 go, so the pass can end and the waiting save can go on.
    processes.respRuns = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.kv71SavePending() && !form.busy(); }, 60'000));

    auto stored = [&](int indexNo) {
        return f.dm->absDB_main.scalar("select count(*) from Snuffle_Table where IndexNo=:n", {{"n", indexNo}}).toInt();
    };
    EXPECT_EQ(stored(abel), 2);
    EXPECT_EQ(stored(cleo), 0);
    // The closing message must also name the patient of the arrow press, not the row that is
    // current by now.
    EXPECT_TRUE(f.messages.last().text.endsWith(QStringLiteral("Abel"))) << f.messages.last().text.toStdString();
    // Both nights carry resp's rates, and no staged copy is left.
    for (const char *name : {"snp1", "snp2"}) {
        records::PpgSleepFile night;
        ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, abel, name), night)) << name;
        int rated = 0;
        for (const auto &sec : night.seconds)
            rated += sec.RespRate != 0;
        EXPECT_GT(rated, 0) << name;
    }
    // Hidden files are listed as well, so a leftover working copy would raise the count above the
    // two sleep files.
    EXPECT_EQ(QDir(records::patientFolder(f.g.paths.dataDir, abel)).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(form.DBGrid_Pati->isEnabled());
}

// A pass stopped with a night left is started again from its panel by
// keys; when every night has its rates the panel goes.
TEST(Kv71Scenario, AStoppedPassStartsAgainFromItsPanel)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository(f.dm->absDB_main).addPatient({{"CaseID", "S-0"}, {"Name", "Abel"}});
    Kv71Volume volume(f.g.paths.appDir, true);
    GatedProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::kv71Texts(f.g));
    platform::VirtualScheduler scheduler;
    downloadui::TForm_download form(f.g, *f.dm, scheduler, f.messages);
    form.setKv71Import(&engine);
    select::SelectOutcome outcome;
    outcome.fileMode = true;
    outcome.volume.root = volume.root + "/";
    outcome.volume.datName = QStringLiteral("KV-71.DAT");
    form.prepare(outcome);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    scheduler.advance(1000);
    // Waits until the stop button shows and the engine is in the pass. Run 0 is then unable to
    // finish, because the gate is closed, so the states checked next cannot change by themselves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.SBtn_respStop->isVisible() && engine.respRunning(); }, 60'000));
    EXPECT_FALSE(form.Btn_Arrow->isEnabled());
    form.SBtn_respStop->setFocus();
    QTest::keyClick(form.SBtn_respStop, Qt::Key_Space);
    processes.respRuns = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.busy(); }, 60'000));
    ASSERT_TRUE(form.SBtn_respStart->isVisible());
    // A stopped pass gives the arrow back although a night still has no rates; unlike a running
    // one, it does not keep the user from saving.
    EXPECT_TRUE(form.Btn_Arrow->isEnabled());

    form.SBtn_respStart->setFocus();
    QTest::keyClick(form.SBtn_respStart, Qt::Key_Space);
    // Checked without waiting: the buttons must change places within the key press itself, so the
    // user cannot start a second pass or save in between.
    EXPECT_TRUE(form.SBtn_respStop->isVisible());
    EXPECT_FALSE(form.SBtn_respStart->isVisible());
    EXPECT_FALSE(form.Btn_Arrow->isEnabled());
    // The gate is raised only after the restarted pass has been seen running. Raised earlier, the
    // pass could be over before this condition was first tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.respRunning(); }, 60'000));
    processes.respRuns = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.busy(); }, 60'000));
    EXPECT_TRUE(engine.respComplete());
    EXPECT_FALSE(form.Panel_TS->isVisible());
    EXPECT_TRUE(form.Btn_Arrow->isEnabled());
    EXPECT_EQ(form.lblState->text(), QStringLiteral("2 - 2"));
}

// Showing the selection window empties temp/KV-71 only after the running
// respiration pass has ended; nothing it would still report arrives later.
TEST(Kv71Scenario, SelectionWindowEndsThePassBeforeEmptyingTheFolder)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    Kv71Volume volume(f.g.paths.appDir);
    GatedProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::Kv71Texts{});
    // Attached before the import starts, so that no signal is missed. It has to stay empty, since
    // a pass ended by stopAndWait must not report.
    QSignalSpy ended(&engine, &kv71::Kv71ImportEngine::respPassEnded);
    ASSERT_TRUE(engine.start(volume.root + "/KV-71.DAT"));
    // Waits for the log line and not just for the running state: it shows that resp has been
    // called and is held, so the window opens in the middle of a run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.events().contains(QStringLiteral("resp started")); }, 60'000));
    ASSERT_TRUE(engine.respRunning());

    platform::VirtualScheduler scheduler;
    platform::FakeProcesses noProcesses;
    NoLinkSearch search;
    select::TForm_Select form(f.g, volume.volumes, scheduler, f.messages, noProcesses, search);
    const QString folder = f.g.paths.tempDir() + "/KV-71";
    // The window calls this while it is being shown. The gate must be opened before stopAndWait,
    // which blocks this thread until the worker ends; with the gate closed both would wait for
    // good.
    form.stopRespirationPass = [&] {
        processes.log(QStringLiteral("stop"));
        processes.released = true;
        engine.stopAndWait();
        processes.log(QStringLiteral("stopped"));
    };
    form.show();
    processes.log(QStringLiteral("shown"));
    // "resp ended" between "stop" and "stopped" shows that the wait covered the running program.
    // "shown" at the end proves that all of it happened inside show().
    EXPECT_EQ(processes.events(), (QStringList{"resp started", "stop", "resp ended", "stopped", "shown"}));
    EXPECT_FALSE(engine.respRunning());
    EXPECT_FALSE(QDir(folder).exists());
    // Runs the event loop for a moment, so a signal still queued by the worker would be delivered
    // now and be caught by the checks below.
    QTest::qWait(50);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(engine.recordings().isEmpty());
    EXPECT_FALSE(QDir(folder).exists());
}

// Takes the path without the download window: the selection window's outcome goes straight to the
// engine, and the test calls the save functions itself in the order they need. The stored snore
// night then goes to the sleep page, whose analysis is compared with a direct run.
TEST(Kv71Scenario, SleepScreenerVolumeToStoredNights)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    save::SavePatient patient{patients.addPatient({{"CaseID", "S-1"}, {"Name", "Cleo"}}), QStringLiteral("Cleo")};
    for (const QString &name : {kv71::kQuillart, kv71::kDravenwy, kv71::kResp})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, f.g.paths.appDir + "/" + name));
    platform::FakeRemovableVolumes volumes;
    const QString root = volumes.addVolume(QStringLiteral("KV-71"));
    gen::GeneratorOptions pulse;
    pulse.seconds = 600;
    gen::GeneratorOptions snore;
    snore.seed = 2;
    snore.seconds = 120;
    snore.snore = true;
    snore.day = 10;
    const auto pulseNight = gen::generateRecord(pulse);
    const auto dat = gen::buildKv71Dat({gen::storedRecording(pulseNight, gen::Stage::Compressed),
                                        gen::storedRecording(gen::generateRecord(snore), gen::Stage::Raw)});
    {
        // The file closes at the end of this block, so its bytes are on disk when the checksum is
        // taken.
        QFile out(root + "/KV-71.DAT");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char *>(dat.data()), qsizetype(dat.size()));
    }
    const QByteArray volumeBefore = tl::testing::folderChecksum(root);

    platform::VirtualScheduler scheduler;
    platform::FakeProcesses noProcesses;
    NoLinkSearch search;
    select::TForm_Select form(f.g, volumes, scheduler, f.messages, noProcesses, search);
    QList<select::SelectOutcome> handed;
    // Collects what the window would pass to the download window. Set before the click, so a
    // second handover would show in the count.
    form.showDownload = [&](const select::SelectOutcome &o) { handed.append(o); };
    form.show();
    form.SBtnOkClick();
    scheduler.advance(3000);
    ASSERT_EQ(handed.size(), 1);
    ASSERT_TRUE(handed[0].fileMode);
    EXPECT_EQ(handed[0].volume.datName, QStringLiteral("KV-71.DAT"));

    platform::SystemProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::Kv71Texts{});
    QSignalSpy finished(&engine, &kv71::Kv71ImportEngine::importFinished);
    QSignalSpy ready(&engine, &kv71::Kv71ImportEngine::saveReady);
    ASSERT_TRUE(engine.start(handed[0].volume.root + handed[0].volume.datName));
    ASSERT_TRUE(finished.wait(60'000));
    ASSERT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_EQ(engine.recordings().size(), 2);

    // The download window, which fills this table with the found device, is not used here, so the
    // row is written by hand and already selected.
    db::insertRows(f.dm->absDB_main, QStringLiteral("Download_tmp"), {{{"IDs", "KV71-000123"}, {"sel_flag", true}}});
    const QList<bool> ticked{true, true};
    // The engine is told which nights need rates before the save is requested, because the request
    // waits for just that work. The entries are fetched again for the save, after the pass has
    // ended.
    engine.setNeedResp(save::PrepareKv71Save(*f.dm, patient, engine.saveEntries(ticked)));
    engine.requestSave();
    // The signal may already have come during requestSave. A spy's wait() looks only for a new one
    // and would then run into its time limit.
    if (ready.isEmpty()) {
        ASSERT_TRUE(ready.wait(60'000));
    }
    EXPECT_TRUE(engine.respComplete());
    save::SaveTexts texts;
    const save::SaveOutcome out =
        save::SaveKv71Records(*f.dm, f.g.paths.appDir, f.g.paths.dataDir, patient, engine.saveEntries(ticked), texts);
    EXPECT_EQ(out.saved, 2);

    QSqlQuery q = f.dm->absDB_main.run(
        QStringLiteral("select TFileName, StartTi, sNum, Snuffle from Snuffle_Table where IndexNo=:n order by CureNo"),
        {{"n", patient.indexNo}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("snp1"));
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), encodeDateTime(2024, 3, 9, 22, 15, 30));
    EXPECT_EQ(q.value(2).toInt(), 600);
    records::PpgSleepFile night;
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snp1"), night));
    ASSERT_EQ(night.seconds.size(), 600u);
    // Second 300 begins at 64 + 300 * 655 = byte 196564 of the raw record.
    const auto *seg = pulseNight.raw.data() + 64 + 300 * 655;
    EXPECT_EQ(night.seconds[300].SpO2, seg[2]);
    EXPECT_EQ(night.seconds[300].Pulse[0], seg[55] + 256 * seg[56] + 65536 * seg[57]);
    int rated = 0;
    for (const auto &s : night.seconds)
        rated += s.RespRate != 0;
    EXPECT_GT(rated, 0); // resp's rates arrived
    ASSERT_TRUE(q.next());
    // The snore night has its own prefix, but the number goes on from the pulse-wave night, giving
    // snu2 and not snu1.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("snu2"));
    EXPECT_EQ(q.value(2).toInt(), 120);
    EXPECT_TRUE(q.value(3).toBool());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(tl::testing::folderChecksum(root), volumeBefore);

    // The sleep page charts the snore night and analyses it as the analysis
    // library does on the same points.
    f.g.texts.str_all = QStringLiteral("All");
    f.g.texts.str_min = QStringLiteral("min");
    f.g.texts.str_hour = QStringLiteral("h");
    review::SleepPage page(f.g, *f.dm, f.messages);
    page.FormShow();
    page.setPatientListEmpty(false);
    page.setPatient(patient.indexNo, QStringLiteral("S-1"), QStringLiteral("Cleo"));
    page.LoadSleepList(true);
    ASSERT_EQ(page.SleepFileCount(), 2);
    page.SBtn_snuSelectClick(); // the list stands on its last file, the snore night
    ASSERT_EQ(page.selection().SleepSelCount, 1);
    page.LoadSleepCharts();
    // Calls the chart timer's handler directly, so the series are filled now and not when the
    // timer would fire.
    page.Timer_snuChtTimer();
    const auto &loaded = page.series().data;
    EXPECT_GT(loaded.ss_snuSpo2A.count(), 0);
    EXPECT_GT(loaded.ss_respA.count(), 0);
    page.chartPanel().widthList()->setCurrentIndex(page.chartPanel().widthList()->count() - 1); // all
    // (A two-minute night has no staged body state, which the refresh button
    // asks for; the run itself is the one the button starts.)
    page.RunSleepViewAnalysis(false);
    // Loads the same file a second time, apart from the page. The range comes from the page's
    // selection, so both analyses see the same points and any difference lies in how the page runs
    // its own.
    sleepview::SleepPageSeries direct;
    sleepview::LoadOptions load;
    load.SleepSelStart = page.selection().SleepSelStart;
    load.SleepSelEnd = page.selection().SleepSelEnd;
    load.appDir = f.g.paths.appDir;
    ASSERT_EQ(sleepview::LoadSleepCharts(
                  {{2, records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snu2"), true}}, load, direct)
                  .status,
              sleepview::LoadStatus::Loaded);
    analysis::AnalysisContext ctx = analysis::analysisContext(f.g, {patient.indexNo, "S-1", "Cleo"}, nullptr);
    bool reportOk = false;
    // The false matches the argument given to the page's run above; with different values the two
    // results could not be compared.
    const analysis::SleepViewAnalysis run = analysis::runSleepViewAnalyses(direct.data, false, ctx, reportOk);
    EXPECT_EQ(page.lastRun().sleep.ApnEventCount, run.sleep.ApnEventCount);
    EXPECT_EQ(page.lastRun().sleep.HypEventCount, run.sleep.HypEventCount);
    EXPECT_EQ(page.lastRun().sleep.SnoreEventCount, run.sleep.SnoreEventCount);
    EXPECT_EQ(page.lastRun().sleep.ahiText(), run.sleep.ahiText());
    EXPECT_EQ(page.lastRun().spo2.SeEventCount, run.spo2.SeEventCount);
    // The table must hold exactly one run's events: a missing write or a second one by the page
    // would change the count.
    EXPECT_EQ(f.dm->absDB_main.scalar(QStringLiteral("select count(*) from SnuEvent_Table")).toInt(),
              int(run.sleep.snuEventRows.size()));
}
