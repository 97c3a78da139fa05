// The download window on the simulated oximeter (link mode) and on data
// files standing in for a device volume (file mode).
#include "device/download/ui/form_download.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "device/download/downloadengine.h"
#include "device/download/ui/enginelinksearch.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"

#include "datafilegen.h"
#include "oximetermodel.h"
#include "recordingobserver.h"
#include "simserialports.h"

#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QSqlQuery>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace tl;
using downloadui::TForm_download;

namespace {

DateTimeParts at(int year, int month, int day, int hour, int minute, int second)
{
    DateTimeParts t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// The scheduler of the device and the engine: it knows when one of their
// timers' callbacks runs (the protocol's timers, and the device's answers
// arriving on the engine's receive path).
struct CallbackClock final : platform::IScheduler {
    explicit CallbackClock(platform::VirtualScheduler &scheduler) : inner(scheduler) { }
    std::unique_ptr<platform::ITimer> createTimer(std::function<void()> callback) override
    {
        return inner.createTimer([this, callback = std::move(callback)] {
            ++depth;
            callback();
            --depth;
        });
    }
    qint64 nowMs() const override { return inner.nowMs(); }
    platform::VirtualScheduler &inner;
    int depth = 0;
};

// The window's boxes, passed on to the recording fake, each noted with
// whether a device or engine callback was running when it showed.
struct WatchedMessages final : platform::IMessages {
    WatchedMessages(platform::IMessages &target, const CallbackClock &callbacks) : to(target), clock(callbacks) { }
    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override
    {
        if (clock.depth > 0)
            shownInside << text;
        return to.show(text, caption, icon, buttons);
    }
    void showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details) override
    {
        if (clock.depth > 0)
            shownInside << text;
        to.showWithDetails(text, caption, icon, details);
    }
    platform::IMessages &to;
    const CallbackClock &clock;
    QStringList shownInside;
};

// The program's assembly in small: the engine on a simulated port (and a
// pipe standing in for the HID bridge), the link search passing the
// engine's events to the window.
struct LinkFixture {
    core::testing::DmFixture f;
    platform::VirtualScheduler scheduler;
    CallbackClock engineClock{scheduler};
    WatchedMessages messages{f.messages, engineClock};
    sim::SimSerialPort port;
    platform::MemoryPipe bridgePipe;
    sim::OximeterModel device{engineClock};
    std::unique_ptr<TForm_download> form;
    downloadui::EngineLinkSearch search;
    std::unique_ptr<download::DownloadEngine> engine;
    int patient = 0;

    LinkFixture()
    {
        EXPECT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        db::PatientRepository patients(f.dm->absDB_main);
        patient = patients.addPatient({{"CaseID", "P-1"}, {"Name", "Ann"}});
        port.attach(QStringLiteral("/sim/3"), &device);
        form = std::make_unique<TForm_download>(f.g, *f.dm, scheduler, messages);
        search.setNext(form.get());
        download::DownloadEnvironment env;
        env.scheduler = &engineClock;
        env.port = &port;
        env.bridge = &bridgePipe.a();
        env.configurePort = [this](const QString &path, qint32 baud) { port.configure(path, baud); };
        env.listPorts = [] { return QList<platform::SerialPortEntry>{sim::portEntry(3, QStringLiteral("/sim/3"))}; };
        env.now = [this] { return scheduler.nowMs() / 86'400'000.0; };
        env.observer = &search;
        env.texts = sim::namedTexts();
        engine = std::make_unique<download::DownloadEngine>(env);
        search.setEngine(engine.get());
        form->setLink(engine.get(), &bridgePipe.a());
    }

    bool runUntil(const std::function<bool()> &done, qint64 limitMs = 600'000)
    {
        const qint64 end = scheduler.nowMs() + limitMs;
        while (!done()) {
            if (scheduler.nowMs() >= end)
                return false;
            scheduler.advance(5);
        }
        return true;
    }

    // The selection window's part: search until the device answered and its
    // records are listed, then show the download window in link mode.
    void openLinked()
    {
        search.start();
        ASSERT_TRUE(runUntil([this] { return search.answered(); }));
        form->prepare({});
        form->show();
        ASSERT_TRUE(runUntil([this] { return form->DBGrid_Pati->isVisible(); }));
    }
};

} // namespace

TEST(DownloadWindowLink, SavesExactlyTheTickedRecordsReadFromTheDevice)
{
    LinkFixture x;
    for (int i = 0; i < 4; ++i)
        x.device.records.append(sim::SimRecord::generate(40 + i, at(2024, 3, 1 + i, 22, 0, 0), 300 + 50 * i));
    x.openLinked();
    QStandardItemModel *list = x.form->lists().listModel(downloadlists::kContinuous);
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_TRUE(x.form->Btn_Arrow->isEnabled());

    x.form->lists().tickRow(downloadlists::kContinuous, 1, true);
    x.form->lists().tickRow(downloadlists::kContinuous, 3, true);
    x.form->choosePatient(0);
    x.device.arrivals.clear();
    x.form->Btn_Arrow->click();
    EXPECT_FALSE(x.form->Btn_Arrow->isEnabled()); // off while reading
    ASSERT_TRUE(x.runUntil([&] { return !x.form->busy() && x.form->Btn_Arrow->isEnabled(); }));

    // Records 2 and 4 and nothing else, with the device's samples.
    QSqlQuery q = x.f.dm->absDB_main.run(
        QStringLiteral("select TFileName from CureInfo_Table where IndexNo=:n order by CureNo"), {{"n", x.patient}});
    const int wanted[] = {1, 3};
    int k = 0;
    while (q.next()) {
        ASSERT_LT(k, 2);
        records::TSpO2RecordFile back;
        ASSERT_TRUE(records::readSpO2Record(
            records::recordFilePath(x.f.g.paths.dataDir, x.patient, q.value(0).toString()), back));
        QList<int32_t> spo2, pr;
        sim::expectedSamples(x.device.records[wanted[k]], spo2, pr);
        ASSERT_EQ(back.Datacnt, spo2.size());
        for (int j = 0; j < back.Datacnt; ++j) {
            ASSERT_EQ(back.spo2[size_t(j)], spo2[j]) << j;
            ASSERT_EQ(back.pr[size_t(j)], pr[j]) << j;
        }
        ++k;
    }
    EXPECT_EQ(k, 2);
    // The completion message was the last box.
    ASSERT_FALSE(x.f.messages.shown.isEmpty());
}

TEST(DownloadWindowLink, CloseStopsEveryTimerThePortAndTheBridge)
{
    LinkFixture x;
    x.device.records.append(sim::SimRecord::generate(7, at(2024, 3, 1, 22, 0, 0), 4000));
    x.openLinked();
    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    x.form->choosePatient(0);
    x.form->Btn_Arrow->click(); // a read under way
    x.scheduler.advance(10);
    ASSERT_TRUE(x.form->busy());
    ASSERT_TRUE(x.port.isOpen());
    x.form->BitBtn_quit->click();

    EXPECT_FALSE(x.form->isVisible());
    for (int id = 0; id < download::DownloadTimers::TimerCount; ++id)
        EXPECT_FALSE(x.engine->isTimerActive(download::DownloadTimers::TimerId(id))) << id;
    EXPECT_FALSE(x.form->timerCopy().isActive());
    EXPECT_FALSE(x.port.isOpen());
    EXPECT_FALSE(x.bridgePipe.a().isOpen());
    EXPECT_FALSE(x.form->busy());
    // Nothing more happens once closed.
    const int boxes = int(x.f.messages.shown.size());
    x.scheduler.advance(60'000);
    EXPECT_EQ(int(x.f.messages.shown.size()), boxes);
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select count(*) from CureInfo_Table").toInt(), 0);
}

namespace {

int storedFor(core::TDM &dm, int indexNo)
{
    return dm.absDB_main.scalar("select count(*) from CureInfo_Table where IndexNo=:n", {{"n", indexNo}}).toInt();
}

} // namespace

// The arrow takes the patient and the ticks of that moment: another patient
// clicked and other ticks made while the records are read change nothing,
// and the grid and lists are off until the save has ended.
TEST(DownloadWindowLink, SavesForThePatientAndTicksOfTheArrowPress)
{
    LinkFixture x;
    const int bob = db::PatientRepository(x.f.dm->absDB_main).addPatient({{"CaseID", "P-2"}, {"Name", "Bob"}});
    for (int i = 0; i < 3; ++i)
        x.device.records.append(sim::SimRecord::generate(60 + i, at(2024, 4, 1 + i, 21, 0, 0), 900));
    x.openLinked();
    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    x.form->lists().tickRow(downloadlists::kContinuous, 2, true);
    x.form->choosePatient(0); // Ann
    x.form->Btn_Arrow->click();
    x.scheduler.advance(20);
    EXPECT_TRUE(x.form->saving());
    EXPECT_FALSE(x.form->DBGrid_Pati->isEnabled());
    EXPECT_FALSE(x.form->lists().ListView1->isEnabled());
    EXPECT_FALSE(x.form->BitBtn_file->isEnabled());
    x.form->choosePatient(1); // Bob, 20 ms later
    x.form->lists().tickRow(downloadlists::kContinuous, 0, false);
    x.form->lists().tickRow(downloadlists::kContinuous, 1, true);
    ASSERT_TRUE(x.runUntil([&] { return !x.form->saving(); }));

    EXPECT_EQ(storedFor(*x.f.dm, x.patient), 2);
    EXPECT_EQ(storedFor(*x.f.dm, bob), 0);
    const QList<double> starts = [&] {
        QList<double> out;
        QSqlQuery q = x.f.dm->absDB_main.run(
            QStringLiteral("select Start from CureInfo_Table where IndexNo=:n order by CureNo"), {{"n", x.patient}});
        while (q.next())
            out << q.value(0).toDouble();
        return out;
    }();
    EXPECT_EQ(starts, (QList<double>{encodeDateTime(2024, 4, 1, 21, 0, 0), encodeDateTime(2024, 4, 3, 21, 0, 0)}));
    // The completion box names the patient the records went to.
    EXPECT_TRUE(x.f.messages.last().text.endsWith(QStringLiteral("Ann"))) << x.f.messages.last().text.toStdString();
    EXPECT_TRUE(x.form->DBGrid_Pati->isEnabled());
    EXPECT_TRUE(x.form->lists().ListView1->isEnabled());
}

// A database error after the records are committed (here the count
// refresh) is shown; the window stays usable and the records stay stored.
// The records are committed, then the count refresh fails: the box says
// what is stored, with the note that the counts follow at the next start,
// and the window stays usable.
TEST(DownloadWindowLink, ACountRefreshFailingAfterTheCommitReportsWhatIsStored)
{
    LinkFixture x;
    x.device.records.append(sim::SimRecord::generate(70, at(2024, 5, 1, 21, 0, 0), 400));
    x.openLinked();
    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    x.form->choosePatient(0);
    x.form->Btn_Arrow->click();
    x.f.dm->absDB_main.run(QStringLiteral("drop table InfoAll_Table"));
    ASSERT_TRUE(x.runUntil([&] { return !x.form->saving(); }));
    EXPECT_TRUE(x.form->isVisible());
    EXPECT_FALSE(x.form->busy());
    EXPECT_TRUE(x.form->Btn_Arrow->isEnabled());
    EXPECT_EQ(x.f.messages.last().icon, platform::IMessages::Icon::Information);
    EXPECT_TRUE(x.f.messages.last().text.contains(QStringLiteral("( 1 ) \r\n") + save::SaveTexts{}.countsLater))
        << x.f.messages.last().text.toStdString();
    EXPECT_EQ(storedFor(*x.f.dm, x.patient), 1);
}

// A record whose header date is no date is listed but cannot be ticked,
// not even by "tick all"; ticks made while the headers still come stay.
TEST(DownloadWindowLink, InvalidDatesCannotBeTickedAndEarlyTicksStay)
{
    LinkFixture x;
    for (int i = 0; i < 3; ++i)
        x.device.records.append(sim::SimRecord::generate(80 + i, at(2024, 6, 1 + i, 21, 0, 0), 50));
    x.device.records[1].dateBytes = {0x24, 0x13, 0x45, 0x99, 0x00, 0x00};
    x.device.faults.answerDelayMs = 300;
    x.search.start();
    ASSERT_TRUE(x.runUntil([&] { return x.form->lists().listModel(downloadlists::kContinuous)->rowCount() == 1; }));
    x.form->prepare({});
    x.form->show();
    EXPECT_FALSE(x.form->Btn_Arrow->isEnabled()); // the list is not complete
    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    ASSERT_TRUE(x.runUntil([&] { return x.form->DBGrid_Pati->isVisible(); }));
    EXPECT_TRUE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 0));
    EXPECT_TRUE(x.form->Btn_Arrow->isEnabled());

    x.form->lists().chkSpo2Cont->click(); // tick all
    EXPECT_FALSE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 1));
    EXPECT_FALSE(x.form->lists().listModel(downloadlists::kContinuous)->item(1, 0)->isCheckable());
    x.form->choosePatient(0);
    x.form->Btn_Arrow->click();
    ASSERT_TRUE(x.runUntil([&] { return !x.form->saving(); }));
    EXPECT_EQ(storedFor(*x.f.dm, x.patient), 2);
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select count(*) from CureInfo_Table where Start<1").toInt(), 0);
}

// The patient chosen (or added) in the register is the one the download
// window stores for afterwards.
TEST(DownloadWindowLink, ThePatientChosenInTheRegisterComesBack)
{
    LinkFixture x;
    x.device.records.append(sim::SimRecord::generate(95, at(2024, 8, 1, 21, 0, 0), 60));
    x.openLinked();
    int bob = 0;
    int openedOn = -1;
    x.form->showPatientRegister = [&] {
        openedOn = x.f.g.SelPatientIndexNo;
        // Added in the register and current when it closes.
        bob = db::PatientRepository(x.f.dm->absDB_main).addPatient({{"CaseID", "P-9"}, {"Name", "Bob"}});
        x.f.g.SelPatientIndexNo = bob;
    };
    x.form->choosePatient(0);
    x.form->BitBtn_file->click();
    EXPECT_EQ(openedOn, x.patient);
    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    x.form->Btn_Arrow->click();
    ASSERT_TRUE(x.runUntil([&] { return !x.form->saving(); }));
    EXPECT_EQ(storedFor(*x.f.dm, bob), 1);
    EXPECT_EQ(storedFor(*x.f.dm, x.patient), 0);
}

// A listing that gave up leaves the arrow off: nothing half-listed is read.
TEST(DownloadWindowLink, AListingThatGaveUpLeavesTheArrowOff)
{
    LinkFixture x;
    for (int i = 0; i < 3; ++i)
        x.device.records.append(sim::SimRecord::generate(90 + i, at(2024, 7, 1 + i, 21, 0, 0), 50));
    x.search.start();
    ASSERT_TRUE(x.runUntil([&] { return x.form->lists().listModel(downloadlists::kContinuous)->rowCount() == 1; }));
    x.device.faults.silentRequests = 1000;
    x.form->prepare({});
    x.form->show();
    ASSERT_TRUE(x.runUntil([&] { return !x.f.messages.shown.isEmpty(); }));
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("comErr"));
    EXPECT_FALSE(x.form->Btn_Arrow->isEnabled());
    EXPECT_FALSE(x.form->busy());
    EXPECT_TRUE(x.form->BitBtn_quit->isEnabled());
}

// The boxes the engine's events raise (a save's result, the clock set, the
// memory erased, a line that fails) show once the device's or the engine's
// callback that raised them has returned, never inside it; the same box
// raised twice before it shows shows once.
TEST(DownloadWindowLink, BoxesOfTheEngineShowAfterItsCallbackHasReturned)
{
    LinkFixture x;
    x.device.records.append(sim::SimRecord::generate(30, at(2024, 2, 1, 22, 0, 0), 200));
    x.openLinked();
    ASSERT_TRUE(x.runUntil([&] { return x.form->BitBtn_time->isEnabled() && x.form->BitBtn_deldev->isEnabled(); }));

    x.form->lists().tickRow(downloadlists::kContinuous, 0, true);
    x.form->choosePatient(0);
    x.form->Btn_Arrow->click();
    ASSERT_TRUE(x.runUntil([&] { return !x.form->saving(); }));
    ASSERT_EQ(x.f.messages.count(), 1);
    EXPECT_TRUE(x.f.messages.last().text.endsWith(QStringLiteral("Ann"))) << x.f.messages.last().text.toStdString();

    x.form->BitBtn_time->click();
    x.scheduler.advance(500);
    x.form->GBox_setTime->SBtn_TimeOk->click();
    ASSERT_TRUE(x.runUntil([&] { return !x.form->GBox_setTime->isVisible(); }));
    ASSERT_EQ(x.f.messages.count(), 2);
    EXPECT_EQ(x.f.messages.last().text, x.form->lblTimeSet->text());

    x.f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
    x.form->BitBtn_deldev->click();
    ASSERT_TRUE(x.runUntil([&] { return !x.form->busy(); }));
    ASSERT_EQ(x.f.messages.count(), 4); // the question, then the erasing done
    EXPECT_EQ(x.f.messages.last().text, x.form->lblDelOk->text());
    EXPECT_EQ(x.device.records.size(), 0);

    // A note the engine raises twice inside one callback.
    auto twice = x.engineClock.createTimer([&] {
        x.form->message(QStringLiteral("comErr"), QStringLiteral("sysInfo"));
        x.form->message(QStringLiteral("comErr"), QStringLiteral("sysInfo"));
    });
    twice->setSingleShot(true);
    twice->start(10);
    x.scheduler.advance(10);
    ASSERT_EQ(x.f.messages.count(), 5);
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("comErr"));

    EXPECT_TRUE(x.messages.shownInside.isEmpty()) << x.messages.shownInside.join('|').toStdString();
}

namespace {

struct FileFixture {
    core::testing::DmFixture f;
    platform::VirtualScheduler scheduler;
    std::unique_ptr<TForm_download> form;
    QString volume;

    FileFixture()
    {
        EXPECT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        f.g.texts.fileErr = QStringLiteral("fileErr");
        f.g.texts.noData = QStringLiteral("noData");
        f.g.texts.selUser = QStringLiteral("selUser");
        f.g.texts.lblSelId = QStringLiteral("lblSelId");
        f.g.texts.selData = QStringLiteral("selData");
        volume = f.dir.path() + QStringLiteral("/volume/");
        QDir().mkpath(volume);
        form = std::make_unique<TForm_download>(f.g, *f.dm, scheduler, f.messages);
    }

    void open(const QString &name, const QByteArray &bytes)
    {
        QFile out(volume + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        select::SelectOutcome o;
        o.fileMode = true;
        o.volume.root = volume;
        o.volume.datName = name;
        form->prepare(o);
        form->show();
        scheduler.advance(500);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &s : f.messages.shown)
            out << s.text;
        return out;
    }
};

} // namespace

TEST(DownloadWindowFile, PositionPastTheEndRestoresTheButtonsAndTellsFileErr)
{
    FileFixture x;
    const auto generated = sim::sampleOximeterRecords(3, 600, 5);
    QByteArray bytes = sim::makeOximeterDat(generated, datafiles::kOximeterRing.first).bytes;
    bytes.truncate(datafiles::kOximeterRing.first + 700); // the second record's samples are gone
    x.open(datafiles::kOximeterDatName, bytes);
    EXPECT_FALSE(x.form->busy());
    EXPECT_TRUE(x.form->Btn_Arrow->isEnabled());
    EXPECT_TRUE(x.form->BitBtn_quit->isEnabled());
    EXPECT_TRUE(x.form->BitBtn_file->isEnabled());
    EXPECT_TRUE(x.texts().contains(QStringLiteral("fileErr"))) << x.texts().join('|').toStdString();
    EXPECT_FALSE(x.form->BitBtn_time->isVisible());
    EXPECT_FALSE(x.form->BitBtn_deldev->isVisible());
}

// The device list cannot be written (here its table is gone): the error is
// shown after the reading timer's callback, and the window stays usable.
TEST(DownloadWindowFile, AListThatCannotBeStoredIsShownAndTheWindowStays)
{
    FileFixture x;
    x.f.dm->absDB_main.run(QStringLiteral("drop table Download_tmp"));
    x.open(datafiles::kRm44DatName, sim::makeRm44Dat(sim::sampleRm44Content(2, 60, 2, 2, 1, 5)).bytes);
    ASSERT_EQ(x.f.messages.count(), 1);
    EXPECT_EQ(x.f.messages.last().icon, platform::IMessages::Icon::Error);
    EXPECT_FALSE(x.form->busy());
    EXPECT_TRUE(x.form->BitBtn_quit->isEnabled());
    x.form->BitBtn_quit->click();
    EXPECT_FALSE(x.form->isVisible());
}

TEST(DownloadWindowFile, SaveGatesInOrder)
{
    FileFixture x;
    // An empty file: nothing listed.
    x.open(datafiles::kOximeterDatName, sim::makeOximeterDat({}, datafiles::kOximeterRing.first).bytes);
    x.form->Btn_Arrow->click();
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("noData"));
    x.form->close();

    // Records but no patient, then nothing ticked.
    x.open(datafiles::kOximeterDatName,
           sim::makeOximeterDat(sim::sampleOximeterRecords(2, 100, 3), datafiles::kOximeterRing.first).bytes);
    x.form->Btn_Arrow->click();
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("selUser"));
    x.form->close();
    db::PatientRepository(x.f.dm->absDB_main).addPatient({{"CaseID", "P-2"}, {"Name", "Bo"}});
    x.open(datafiles::kOximeterDatName,
           sim::makeOximeterDat(sim::sampleOximeterRecords(2, 100, 3), datafiles::kOximeterRing.first).bytes);
    x.form->Btn_Arrow->click();
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("selData"));

    // A multi-device file with no device ticked.
    x.form->close();
    sim::Rm44DatContent content = sim::sampleRm44Content(4, 60, 4, 4, 2, 5);
    x.open(datafiles::kRm44DatName, sim::makeRm44Dat(content).bytes);
    ASSERT_GT(x.form->lists().idModel()->rowCount(), 1);
    x.form->lists().chkRecAll->click();
    x.form->Btn_Arrow->click();
    EXPECT_EQ(x.f.messages.last().text, QStringLiteral("lblSelId"));
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select count(*) from CureInfo_Table").toInt(), 0);
}

TEST(DownloadWindowFile, UntickingADeviceLowersTheCountsAndUnticksAnEmptiedType)
{
    FileFixture x;
    sim::Rm44DatContent content = sim::sampleRm44Content(4, 60, 4, 4, 2, 5);
    x.open(datafiles::kRm44DatName, sim::makeRm44Dat(content).bytes);
    QStandardItemModel *types = x.form->lists().typeModel();
    ASSERT_EQ(types->rowCount(), 3);
    x.form->lists().chkIdAll->click();
    x.form->lists().chkRecAll->click();
    const int all = types->item(0, 3)->text().toInt();
    ASSERT_GT(all, 0);
    x.form->lists().tickId(0, false);
    const int fewer = types->item(0, 3)->text().toInt();
    EXPECT_LT(fewer, all);
    x.form->lists().tickId(1, false);
    EXPECT_EQ(types->item(0, 3)->text(), QStringLiteral("0"));
    EXPECT_EQ(types->item(0, 0)->checkState(), Qt::Unchecked);

    // With the second device alone ticked, only its entries are stored.
    const int indexNo = db::PatientRepository(x.f.dm->absDB_main).addPatient({{"CaseID", "R-1"}, {"Name", "Rio"}});
    x.form->close();
    x.open(datafiles::kRm44DatName, sim::makeRm44Dat(content).bytes);
    x.form->lists().chkRecAll->click();
    x.form->lists().tickId(1, true);
    const QString kept = x.form->lists().idModel()->item(1, 1)->text();
    const int continuous = x.form->lists().typeModel()->item(0, 3)->text().toInt();
    ASSERT_GT(continuous, 0);
    x.form->choosePatient(0);
    x.form->Btn_Arrow->click();
    auto count = [&](const char *sql) {
        return x.f.dm->absDB_main.scalar(QLatin1String(sql), {{"n", indexNo}, {"id", kept}}).toInt();
    };
    EXPECT_EQ(count("select count(*) from CureInfo_Table where IndexNo=:n and IDs=:id"), continuous);
    EXPECT_EQ(count("select count(*) from CureInfo_Table where IndexNo=:n and IDs<>:id"), 0);
    EXPECT_EQ(count("select count(*) from TempDot_Table where IndexNo=:n and IDs<>:id"), 0);
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select sel_flag from Download_tmp where IDs=:id", {{"id", kept}}).toBool(),
              true);
}

// A click on a column title of the patient grid sorts by it; the current
// patient stays current.
TEST(DownloadWindowFile, PatientTitlesSort)
{
    FileFixture x;
    db::PatientRepository patients(x.f.dm->absDB_main);
    patients.addPatient({{"CaseID", "Z-1"}, {"Name", "Bea"}});
    const int al = patients.addPatient({{"CaseID", "A-2"}, {"Name", "Al"}});
    x.open(datafiles::kOximeterDatName,
           sim::makeOximeterDat(sim::sampleOximeterRecords(1, 10, 1), datafiles::kOximeterRing.first).bytes);
    x.form->choosePatient(1);
    QTest::mouseClick(x.form->DBGrid_Pati->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(x.form->DBGrid_Pati->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    const QAbstractItemModel *m = x.form->DBGrid_Pati->model();
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Al"));
    EXPECT_EQ(m->index(x.form->DBGrid_Pati->currentIndex().row(), 9).data().toInt(), al);
}

TEST(DownloadWindowFile, KeyboardOnlyTicksChoosesSavesAndCloses)
{
    FileFixture x;
    const int indexNo = db::PatientRepository(x.f.dm->absDB_main).addPatient({{"CaseID", "K-1"}, {"Name", "Kai"}});
    x.open(datafiles::kOximeterDatName,
           sim::makeOximeterDat(sim::sampleOximeterRecords(2, 100, 3), datafiles::kOximeterRing.first).bytes);
    QApplication::setActiveWindow(x.form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(x.form.get()));
    // The record list has the focus: Space ticks its current row.
    ASSERT_TRUE(x.form->lists().ListView1->hasFocus());
    x.form->lists().ListView1->setCurrentIndex(x.form->lists().listModel(downloadlists::kContinuous)->index(1, 0));
    QTest::keyClick(x.form->lists().ListView1, Qt::Key_Space);
    EXPECT_TRUE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 1));
    EXPECT_FALSE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 0));
    // The pop-up menu ticks the highlighted rows.
    x.form->lists().ListView1->selectAll();
    const QList<QAction *> menu = x.form->lists().ListView1->actions();
    ASSERT_EQ(menu.size(), 2);
    menu[0]->trigger();
    EXPECT_TRUE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 0));
    menu[1]->trigger();
    EXPECT_FALSE(x.form->lists().selection().entryTicked(downloadlists::kContinuous, 1));
    x.form->lists().ListView1->clearSelection();
    x.form->lists().ListView1->setCurrentIndex(x.form->lists().listModel(downloadlists::kContinuous)->index(1, 2));
    QTest::keyClick(x.form->lists().ListView1, Qt::Key_Space);
    // Tab to the patients, then to the save button; Enter saves.
    QTest::keyClick(x.form->lists().ListView1, Qt::Key_Tab);
    ASSERT_TRUE(x.form->DBGrid_Pati->hasFocus());
    QTest::keyClick(x.form->DBGrid_Pati, Qt::Key_Tab);
    ASSERT_TRUE(x.form->Btn_Arrow->hasFocus());
    QTest::keyClick(x.form->Btn_Arrow, Qt::Key_Return);
    EXPECT_EQ(
        x.f.dm->absDB_main.scalar("select count(*) from CureInfo_Table where IndexNo=:n", {{"n", indexNo}}).toInt(), 1);
    // Esc closes the window.
    QTest::keyClick(x.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(x.form->isVisible());
}
