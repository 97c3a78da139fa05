// Shows each window of the application core in one language and saves a
// picture of it: tl_screens <language 1..7> <output folder>.
// tl_screens --manual <drawn folder> <manual pictures folder> makes the user
// manual's pictures from pictures drawn before (manual-pictures.sh).
#include "core/database/patients.h"
#include "core/database/tdm.h"
#include "core/eventset/ui/form_eventset.h"
#include "core/mainwindow/ui/form_about.h"
#include "core/mainwindow/ui/form_hint.h"
#include "core/mainwindow/ui/form_main.h"
#include "core/register/patientregister.h"
#include "core/register/ui/form_patient.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "core/settings/qttranslations.h"
#include "core/sysset/ui/form_sysset.h"
#include "device/download/ui/form_download.h"
#include "device/hidsetup/ui/form_hid.h"
#include "device/kv71import/kv71import.h"
#include "device/select/ui/form_select.h"
#include "core/database/beddevices.h"
#include "live/bedassign/bedassignment.h"
#include "live/bedassign/ui/form_btinfo.h"
#include "live/btconn/ui/form_btconn.h"
#include "live/simple/ui/form_btshow.h"
#include "simplevaluedevice.h"
#include "live/patientchoice/ui/form_btpati.h"
#include "core/database/bedpatients.h"
#include "charts/ui/chartview.h"
#include "live/monitor/ui/form_recall.h"
#include "live/monitor/ui/frame_bt.h"
#include "live/ui/form_realwaven.h"
#include "datafilegen.h"
#include "bedsideoximeter.h"
#include "kv71generator.h"
#include "manualpictures.h"
#include "morewindows.h"
#include "screenpictures.h"
#include "sleepscreenersim.h"
#include "tl/inifile.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakehidreports.h"
#include "tl/platform/fakesounds.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeporttester.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"
#include "tl/platform/memorypipe.h"
#include "tl/platform/virtualscheduler.h"
#include "tl/workerfiles.h"
#include "simtransport.h"
#include "shippedlan.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTableView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <iostream>

using namespace tl::core;
using namespace tl::platform;

namespace {

// The device-selection window's serial search, idle for the pictures.
class IdleSearch final : public tl::select::ILinkSearch
{
public:
    // Starting and stopping do nothing, and no answer or finished round is reported, so the window
    // sees a search that goes on without end.
    void start() override { }
    void stop() override { }
    bool answered() const override { return false; }
    int searchRounds() const override { return 0; }
};

using tl::testing::settle;
// A function pointer carries no default arguments, so each call has to pass both the widget and
// the file.
constexpr auto save = &tl::testing::savePicture;

} // namespace

// Draws the windows in sequence in one process. The globals, the database and several fakes made
// near the top are shared by the later blocks, so patients, bed rows and .ini files written by one
// block are still there for the next. Moving a block can therefore change what later pictures
// show.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // This mode only converts existing pictures and returns before the database or any window is
    // made. The exit code is 0 only when no picture failed.
    if (argc == 4 && QByteArray(argv[1]) == "--manual")
        return tl::screens::writeManualPictures(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) == 0
                   ? 0
                   : 1;
    if (argc < 3) {
        std::cerr << "usage: tl_screens <language 1..7> <output folder>\n"
                     "       tl_screens --manual <drawn folder> <manual pictures folder>\n";
        return 2;
    }
    const int language = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Leads the picture names, so language 2 gives "2_main.png"; the manual's picture table finds
    // them by this number and underscore.
    const QString tag = QString::number(language) + QLatin1Char('_');

    // Declared before the database and the windows, so it is destroyed after them and its folder
    // is still there while they close.
    QTemporaryDir dir;
    AppGlobals &g = globals();
    tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), language);
    FakeSystemLanguage systemLanguage; // the system settings window asks it
    // Needs the LanguageIndex that setUpLanguage() has just set, and comes before the first window
    // so that Qt's own texts are translated from the start.
    installQtTranslations(g.LanguageIndex);

    FakeMessages messages;
    FakePeers peers;
    FakeDocumentOpener documents;
    FakeProcesses processes;
    FakeFileDialogs dialogs;
    FakeVolumes volumes;
    // Fixed sizes, so the about window's picture doesn't depend on the disk of the machine. The LL
    // matters: 512 * 1024 * 1024 * 1024 is 2 to the power of 39, too large for a 32-bit int.
    volumes.setSpace(g.paths.appDir, 512LL * 1024 * 1024 * 1024, 301LL * 1024 * 1024 * 1024);

    TForm_Main main(g, {messages, peers, documents, processes});
    main.resize(1280, 720);
    main.show();
    save(&main, out + QStringLiteral("/") + tag + QStringLiteral("main.png"));

    FakeScreen screen(QSize(1920, 1080));
    TDM dm(g, messages, screen);
    // The register and most windows below work on this database, so the run ends here without it.
    // The main window's picture has been saved by then.
    if (dm.DataModuleCreate() != TDM::Result::Ready)
        return 1;
    PatientRegister reg(dm);
    PatientRecord a;
    a.caseId = QStringLiteral("A-1001");
    a.name = QStringLiteral("Ann O'Brien");
    a.sexIdx = 2;
    // The index and the name are stored separately, so both have to be set from the same position
    // in SexNames.
    a.sexName = g.texts.SexNames[2];
    a.birthday = QDate(1961, 3, 14);
    // Nothing here converts units; the pairs are written to agree: 168 cm / 2.54 is 66.1 in, and
    // 61.5 kg * 2.2046 is 135.6 lb.
    a.heightCm = QStringLiteral("168");
    a.heightIn = QStringLiteral("66.1");
    a.weightKg = QStringLiteral("61.5");
    a.weightLb = QStringLiteral("135.6");
    a.address = QStringLiteral("12 Harbour Road, Leeds");
    a.diag = QStringLiteral("Suspected sleep apnoea");
    int n = 0;
    reg.saveNew(a, &n);
    // The same record is reused: only the case ID, name and sex change, while the birthday,
    // measures, address and diagnosis carry over to the second patient.
    a.caseId = QStringLiteral("B-2002");
    a.name = QStringLiteral("Bruno Keller");
    a.sexIdx = 1;
    a.sexName = g.texts.SexNames[1];
    reg.saveNew(a, &n);

    // This window and later ones live on the stack with `main` as parent. Being declared after it
    // they are destroyed first and leave its child list; in the other order `main` would try to
    // delete a stack object.
    TForm_About about(g, volumes, &main);
    about.show();
    save(&about, out + QStringLiteral("/") + tag + QStringLiteral("about.png"));
    about.hide();

    TForm_hint hint(g, &main);
    hint.show();
    save(&hint, out + QStringLiteral("/") + tag + QStringLiteral("hint.png"));
    hint.hide();

    TForm_eventset eventset(g, messages, &main);
    eventset.show();
    // Page 2 is left out, and the file name carries the page's index, as in "2_eventset_3.png".
    for (int page : {0, 1, 3, 4}) {
        eventset.PageControl1->setCurrentIndex(page);
        save(&eventset, out + QStringLiteral("/%1eventset_%2.png").arg(tag).arg(page));
    }
    eventset.hide();

    TForm_sysset sysset(g, messages, systemLanguage, &dm.absDB_main, &main);
    sysset.show();
    for (int page = 0; page < 4; ++page) {
        sysset.PCtrl_sysset->setCurrentIndex(page);
        save(&sysset, out + QStringLiteral("/%1sysset_%2.png").arg(tag).arg(page));
    }
    // A popup opens from its combo box, so the page that holds it is brought to the front and the
    // pending events are run before showPopup().
    sysset.PCtrl_sysset->setCurrentIndex(1);
    settle();
    if (auto *colours = sysset.findChild<QComboBox *>(QStringLiteral("colorBox_spo2"))) {
        colours->showPopup();
        // The drop-down list is a window of its own and wouldn't appear in a picture of the
        // settings window, so the view's window is saved instead.
        save(colours->view()->window(), out + QStringLiteral("/") + tag + QStringLiteral("sysset_colours.png"));
        colours->hidePopup();
    }
    sysset.hide();

    // Qt's own boxes: their buttons in the program's language.
    QMessageBox box(QMessageBox::Question, g.texts.sysWarn, g.texts.exitWarn, QMessageBox::Yes | QMessageBox::No);
    // show() returns at once, where exec() would wait for somebody to press a button.
    box.show();
    save(&box, out + QStringLiteral("/") + tag + QStringLiteral("messagebox.png"));
    box.hide();
    QFileDialog files(&main);
    // A native dialog belongs to the system: it would take its texts from there and not from Qt's
    // translations.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.resize(760, 460);
    files.show();
    save(&files, out + QStringLiteral("/") + tag + QStringLiteral("filedialog.png"));
    files.hide();

    // The edit picture selects row 1, counted from 0, so it needs both patients saved above.
    TForm_Patient patient(g, dm, messages, dialogs, &main);
    patient.show();
    save(&patient, out + QStringLiteral("/") + tag + QStringLiteral("patient.png"));
    // The selected row's title and a German decimal comma being typed.
    patient.DBGrid_pati->setCurrentIndex(patient.patientList()->index(1, 2));
    patient.edtWeight->setText(QStringLiteral("61,5"));
    save(&patient, out + QStringLiteral("/") + tag + QStringLiteral("patient_edit.png"));
    patient.hide();

    FakeRemovableVolumes removable;
    // Shared by the selection, download and sleep screener windows. Their scheduled work moves on
    // only when advance() is called, which fixes the moment each picture shows.
    VirtualScheduler scheduler;
    IdleSearch search;
    MemoryPipe pipe; // the port test's serial port, outliving the window
    tl::select::TForm_Select select(g, removable, scheduler, messages, processes, search, &main);
    select.show();
    save(&select, out + QStringLiteral("/") + tag + QStringLiteral("select_auto.png"));
    // Automatic search is turned off to pick a folder by hand, and on again further down for the
    // search picture.
    select.ChkAuto->setChecked(false);
    select.resize(640, 420);
    const QString samples = g.paths.appDir + QStringLiteral("/samples");
    // QFile creates the file but not its folder, so the folder has to be made first.
    QDir().mkpath(samples);
    QFile sample(samples + QStringLiteral("/OXIMETER.DAT"));
    if (sample.open(QIODevice::WriteOnly))
        sample.write(QByteArray(64, '\0'));
    sample.close();
    select.pickFolder(samples);
    save(&select, out + QStringLiteral("/") + tag + QStringLiteral("select_pick.png"));
    select.ChkAuto->setChecked(true);
    select.SBtnOkClick();
    // IdleSearch doesn't answer, so after 200 ms of virtual time the window is still searching.
    scheduler.advance(200);
    save(&select, out + QStringLiteral("/") + tag + QStringLiteral("select_search.png"));
    select.hide();
    // The port test panel over three ports where nothing answers.
    {
        tl::select::PortTestEnvironment env;
        env.scheduler = &scheduler;
        env.db = &dm.absDB_main;
        // The window gets one end of the pipe and nothing is written at the other, which is why
        // none of the three ports answers.
        env.port = &pipe.a();
        env.configurePort = [](int, qint32) {};
        env.listPorts = [] { return QList<int>{1, 3, 4}; };
        // The environment has to be in place before the clicks below start the test.
        select.setPortTest(env);
        select.show();
        select.Image1->click();
        select.SBtnTest->click();
        scheduler.advance(400);
        save(&select, out + QStringLiteral("/") + tag + QStringLiteral("select_porttest.png"));
        select.hide();
    }

    // The download window on a generated RM-44.DAT (device lists, three
    // tabs) and on an OXIMETER.DAT.
    tl::downloadui::TForm_download download(g, dm, scheduler, messages, &main);
    // Ends with a slash because openFile() appends the file name directly.
    const QString volume = g.paths.appDir + QStringLiteral("/volume/");
    QDir().mkpath(volume);
    // Writes the bytes to a file, gives the download window the outcome a file selection would
    // give, and lets 500 ms of virtual time pass for the loading. Each caller closes the window
    // before opening the next file.
    auto openFile = [&](const QString &name, const QByteArray &bytes) {
        QFile f(volume + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        // Closing flushes the bytes to disk, so the window reads a complete file when prepare() is
        // given its name.
        f.close();
        tl::select::SelectOutcome o;
        o.fileMode = true;
        o.volume.root = volume;
        o.volume.datName = name;
        download.prepare(o);
        download.show();
        scheduler.advance(500);
    };
    openFile(QStringLiteral("RM-44.DAT"), tl::sim::makeRm44Dat(tl::sim::sampleRm44Content(5, 60, 4, 4, 2, 5)).bytes);
    download.lists().chkIdAll->click();
    download.lists().chkRecAll->click();
    save(&download, out + QStringLiteral("/") + tag + QStringLiteral("download_rm44.png"));
    // Tabs count from 0, so 2 is the third and last one.
    download.lists().pageCtrl_Record->setCurrentIndex(2);
    save(&download, out + QStringLiteral("/") + tag + QStringLiteral("download_rm44_temp.png"));
    download.close();
    openFile(QStringLiteral("OXIMETER.DAT"), tl::sim::makeOximeterDat(tl::sim::sampleOximeterRecords(3, 600, 9)).bytes);
    save(&download, out + QStringLiteral("/") + tag + QStringLiteral("download_oximeter.png"));
    download.close();
    // A sleep screener's KV-71.DAT through the import with the real step
    // programs: while the respiration pass runs, and when it has ended.
    {
        namespace kv = tl::sim::kv71;
        // The engine is given appDir as its folder, so the step programs are copied there from the
        // folder set at build time. QFile::copy() doesn't overwrite a file that is already there.
        for (const QString &name : {tl::kv71::kQuillart, tl::kv71::kDravenwy, tl::kv71::kResp})
            QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, g.paths.appDir + QLatin1Char('/') + name);
        kv::GeneratorOptions pulse;
        pulse.seconds = 3600;
        kv::GeneratorOptions snore;
        // A seed, day and length of its own make the second recording differ from the first: 600
        // seconds against 3600. One is stored compressed and the other raw, so the import meets
        // both forms.
        snore.seed = 2;
        snore.seconds = 600;
        snore.snore = true;
        snore.day = 10;
        const auto dat = kv::buildKv71Dat({kv::storedRecording(kv::generateRecord(pulse), kv::Stage::Compressed),
                                           kv::storedRecording(kv::generateRecord(snore), kv::Stage::Raw)});
        // Real processes, unlike the fakes elsewhere: the step programs run in real time, which
        // advancing the virtual scheduler can't shorten.
        SystemProcesses system;
        tl::kv71::ImportOptions options;
        options.appDir = g.paths.appDir;
        tl::kv71::Kv71ImportEngine engine(system, options, tl::kv71::kv71Texts(g));
        download.setKv71Import(&engine);
        bool passSeen = false;
        // Queued, so the slot runs from the event loop after the signal's emission has returned
        // and directly connected slots have handled the result. `passSeen` limits it to the first
        // signal; later ones leave the picture alone.
        QObject::connect(
            &engine, &tl::kv71::Kv71ImportEngine::importFinished, &download,
            [&] {
                if (!passSeen) {
                    passSeen = true;
                    save(&download, out + QStringLiteral("/") + tag + QStringLiteral("download_kv71_pass.png"));
                }
            },
            Qt::QueuedConnection);
        openFile(QStringLiteral("KV-71.DAT"),
                 QByteArray(reinterpret_cast<const char *>(dat.data()), qsizetype(dat.size())));
        scheduler.advance(1000);
        // Advancing the virtual clock isn't enough here: the events of the real processes, and the
        // queued slot above, are handled only while this loop runs.
        while (download.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        download.lists().chkIdAll->click();
        download.lists().chkRecAll->click();
        save(&download, out + QStringLiteral("/") + tag + QStringLiteral("download_kv71.png"));
        download.close();
        // `download` outlives this block but the engine doesn't, so the pointer is taken back
        // before the engine is destroyed.
        download.setKv71Import(nullptr);
    }
    // The sleep screener's set-up window: found (a user ID in the local
    // script), erasing, and nothing found.
    FakeHidReports hid;
    tl::sim::SleepScreenerSim screener(hid.add(tl::hidsetup::kSleepScreenerVendorId, 0x71));
    screener.userId = "Bett 7";
    // The erase command stays unanswered, so the window is still erasing when its picture is
    // taken.
    screener.answerErase = false;
    {
        tl::hidsetup::TForm_Hid form(g, hid, scheduler, messages, &main);
        form.show();
        scheduler.advance(1000);
        // Virtual time alone doesn't bring the session to Ready; events have to be processed too.
        // The erase button is used only after that.
        while (form.session().state() != tl::hidsetup::SleepScreenerSession::State::Ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        save(&form, out + QStringLiteral("/") + tag + QStringLiteral("hid_found.png"));
        // The answer to the confirmation has to be queued before the click, because the question
        // is asked while the click is handled.
        messages.answers.enqueue(tl::platform::IMessages::Answer::Yes);
        form.findChild<QPushButton *>(QStringLiteral("SBtn_DelRec"))->click();
        scheduler.advance(3000);
        save(&form, out + QStringLiteral("/") + tag + QStringLiteral("hid_erase.png"));
    }
    // A second set of reports with no device added, so that this window finds nothing.
    FakeHidReports none;
    tl::hidsetup::TForm_Hid empty(g, none, scheduler, messages, &main);
    empty.show();
    scheduler.advance(3000);
    save(&empty, out + QStringLiteral("/") + tag + QStringLiteral("hid_none.png"));
    empty.hide();

    // The live window after a minute of streaming from a simulated bedside
    // oximeter with temperature and flow/snore, its SpO2 below the device's
    // limit (alarm and mute button), then muted, then the limit panel.
    {
        // Written before the live window is created, and with the same device name as the
        // simulated model below.
        tl::workerfiles::writeBtdDevName(g.paths.app("/BTD.ini"), QStringLiteral("TZ-93E"));
        g.RxPatientIndexNo = 1;
        g.RxPatientName = QStringLiteral("Ann O'Brien");
        g.RxPatientCaseID = QStringLiteral("A-1001");
        // A clock of its own: a minute of streaming doesn't move the windows above, which hang on
        // `scheduler`.
        VirtualScheduler liveTime;
        MemoryPipe line;
        line.immediate = true;
        tl::sim::BedsideModel model = tl::sim::bedsideModel(QStringLiteral("TZ-93E"));
        model.temperature = true;
        model.flowSnore = true;
        tl::sim::BedsideOximeter oximeter(liveTime, model);
        // The two directions are wired in turn: what the window writes goes to oximeter.receive(),
        // and what the oximeter transmits goes back through `side`. `transmit` is set last because
        // it needs `side`, which itself needs the oximeter.
        tl::sim::PipeSide side(line, [&](const QByteArray &b) { oximeter.receive(b); });
        oximeter.transmit = [&](const QByteArray &b) { side.write(b); };
        FakeSounds sounds;
        tl::live::LiveEnvironment env;
        env.scheduler = &liveTime;
        env.port = &line.a();
        env.listPorts = [] { return QList<SerialPortEntry>{{3, QStringLiteral("/dev/ttyS3"), {}, {}}}; };
        env.appDir = g.paths.appDir;
        tl::live::TForm_RealWaveN live(g, env, &main, tl::live::LiveViewServices{&dm.absDB_main, &sounds, &messages});
        // The manual's limit picture is cut 900 pixels wide from this window, so a new width here
        // needs a matching crop in manualPictures().
        live.resize(900, 820);
        live.show();
        for (int s = 0; s < 60; ++s) {
            // For 50 seconds the value moves between 96 and 98, for example 97 at s = 49; the last
            // ten seconds hold 86, which raises the alarm.
            oximeter.spo2 = s < 50 ? 96 + s % 3 : 86;
            oximeter.pulseRate = 68 + s % 5;
            liveTime.advance(1000);
        }
        save(&live, out + QStringLiteral("/") + tag + QStringLiteral("live.png"));
        // The button is clicked only when it is showing, since a click on a hidden button would
        // mute an alarm that isn't there.
        if (auto *mute = live.findChild<QPushButton *>(QStringLiteral("BitBtn_sndStop")); mute && mute->isVisible())
            mute->click();
        liveTime.advance(5000);
        save(&live, out + QStringLiteral("/") + tag + QStringLiteral("live_muted.png"));
        if (auto *alarmSet = live.findChild<QPushButton *>(QStringLiteral("SBtn_AlertSet")))
            alarmSet->click();
        save(&live, out + QStringLiteral("/") + tag + QStringLiteral("live_limits.png"));
        live.close();
    }

    // The connection window with the worker's devices and a hunt row, then
    // the patient choice its Receive opens.
    {
        const QString appDir = g.paths.appDir;
        // Written before the window is constructed, so the list of device names is there from the
        // start.
        tl::workerfiles::writeBtdDevName(appDir + QStringLiteral("/BTD_Oxi.ini"),
                                         QStringLiteral("TZ-93E,TZ-87E,SpO2_WQT,RM-44,KV-71"));
        VirtualScheduler connTime;
        MemoryPipe connLine;
        FakePortTester tester(connTime);
        tl::live::ConnHuntEnv hunt;
        hunt.scheduler = &connTime;
        hunt.port = &connLine.a();
        // No ports to hunt on, so the hunt can't find a device by itself; its row is put into the
        // list by hand below.
        hunt.listPorts = [] { return QList<SerialPortEntry>{}; };
        hunt.tester = &tester;
        tl::live::TfrmBT_n conn(g, tl::live::TfrmBT_n::Services{messages, peers, processes, hunt}, &main);
        conn.setDatabase(dm.absDB_main);
        conn.resize(960, 520);
        conn.show();
        // Written while the window is already open, as the worker would do; the 5 seconds advanced
        // below give the window time to pick it up.
        tl::workerfiles::writeScanList(appDir + QStringLiteral("/BTScanDev.ini"),
                                       {{QStringLiteral("TZ-93E"), QStringLiteral("(00:11:22:33:44:55)")},
                                        {QStringLiteral("TZ-87E"), QStringLiteral("(00:11:22:33:44:66)")}});
        // The same name and address as the second scan entry, so one device appears both as
        // scanned and as opened.
        tl::workerfiles::writeOpenSlot(appDir + QStringLiteral("/BTOpenDev.ini"), 1,
                                       {QStringLiteral("TZ-87E"), 5, QStringLiteral("(00:11:22:33:44:66)")});
        if (conn.deviceList())
            conn.deviceList()->updateBtDeviceRow(QStringLiteral("RM-44"), QString(), 3);
        connTime.advance(5000);
        save(&conn, out + QStringLiteral("/") + tag + QStringLiteral("btconn.png"));
        conn.hide();
        // A search over the ports that found nothing, the worker's lists gone.
        {
            // Both lists have to go before the second window is made, or it could show the devices
            // of the first. BTD_Oxi.ini stays.
            QFile::remove(appDir + QStringLiteral("/BTScanDev.ini"));
            QFile::remove(appDir + QStringLiteral("/BTOpenDev.ini"));
            tl::live::TfrmBT_n searched(g, tl::live::TfrmBT_n::Services{messages, peers, processes, hunt}, &main);
            searched.setDatabase(dm.absDB_main);
            searched.resize(960, 520);
            searched.show();
            connTime.advance(60'000);
            save(&searched, out + QStringLiteral("/") + tag + QStringLiteral("btconn_nothing.png"));
            searched.hide();
        }

        tl::live::TForm_BTPati pati(g, dm.absDB_main, &main);
        pati.show();
        save(&pati, out + QStringLiteral("/") + tag + QStringLiteral("btpati.png"));
        pati.hide();
    }

    // The multi-bed monitor's bed list: three beds, two with a patient.
    {
        tl::db::BedDeviceRepository beds(dm.absDB_main);
        // Beds 1 to 3 get the ports 5 to 7 and addresses ending in 51 to 53. Bed 3 is stored with
        // connectF false and an empty description, so the list also has a bed that isn't
        // connected.
        for (int bed = 1; bed <= 3; ++bed) {
            tl::db::BedDeviceRow row;
            row.bedN = bed;
            row.devName = bed == 2 ? QStringLiteral("TZ-87E") : QStringLiteral("TZ-93E");
            row.address = QStringLiteral("(00:11:22:33:44:5%1)").arg(bed);
            row.portN = 4 + bed;
            row.connectF = bed != 3;
            row.connectDesc = bed != 3 ? g.texts.stYes : QString(); // what a bed's link writes
            row.productId = QStringLiteral("0x0F01");
            row.verS = QStringLiteral("4.7");
            row.verH = QStringLiteral("2.1");
            row.serialN = QStringLiteral("SN2024%1").arg(bed);
            beds.markConnected(row);
        }
        tl::live::assignPatient(dm.absDB_main, 1, QStringLiteral("1"), QStringLiteral("C-0001"),
                                QStringLiteral("Émilie du Châtelet"));
        tl::live::assignPatient(dm.absDB_main, 2, QStringLiteral("2"), QStringLiteral("C-0002"),
                                QStringLiteral("李小龙"));
        tl::live::TForm_BtInfo info(g, dm.absDB_main, messages, &main);
        info.standOnBed(2, 4);
        info.show();
        save(&info, out + QStringLiteral("/") + tag + QStringLiteral("btinfo.png"));
        info.hide();
    }

    // The simple wireless display after a minute of its device.
    {
        // Replaces the patient the live window's block left in the globals.
        g.RxPatientIndexNo = 1;
        g.RxPatientName = QStringLiteral("Ada Lovelace");
        g.RxPatientCaseID = QStringLiteral("C-17");
        // The device file has to be there before the window is created and its first watchdog tick
        // looks for the port.
        tl::workerfiles::writeDevice(g.paths.appDir + QStringLiteral("/dev.ini"),
                                     {QStringLiteral("quenlart wireless"), 3, QString()});
        VirtualScheduler showTime;
        MemoryPipe showLine;
        tl::sim::SimpleValueDevice device(showTime);
        tl::sim::PipeSide side(showLine, [&](const QByteArray &b) { device.receive(b); });
        device.transmit = [&](const QByteArray &b) { side.write(b); };
        tl::live::simple::SimpleDisplayEnv env;
        env.scheduler = &showTime;
        env.port = &showLine.a();
        env.devicePath = [](int number) { return QStringLiteral("/dev/ttyS%1").arg(number); };
        env.appDir = g.paths.appDir;
        tl::live::TForm_BTshow show(g, env, dm.absDB_main, &main);
        show.show();
        showTime.advance(3300); // the first watchdog tick opens the port
        // Started only once the port is open, so the whole minute of values has a reader.
        device.start();
        for (int s = 0; s < 60; ++s) {
            device.spo2 = 95 + s % 3;
            device.pulseRate = 70 + s % 6;
            showTime.advance(1000);
            // Unlike the live window's line, this pipe isn't set to immediate, so the bytes of
            // this second are passed on by hand.
            showLine.pump();
        }
        save(&show, out + QStringLiteral("/") + tag + QStringLiteral("btshow.png"));
        show.hide();
    }

    // The multi-bed monitor with seven beds given a minute of values, laid
    // out for 2, 4, 6 and 8.
    {
        VirtualScheduler bedTime;
        tl::live::TForm_recAll monitor(
            g, tl::live::MonitorWindowServices{messages, peers, processes, bedTime, nullptr, &dm.absDB_main, {}, 0},
            &main);
        monitor.resize(1600, 900);
        monitor.show();
        // Gives the window's own start-up ten virtual seconds before the beds are connected.
        bedTime.advance(10000);
        // Each bed streaming from a device its link connected and identified
        // (recorded as the link records it); every bed but the second gets a patient of the register from
        // the bed list, whose refresh shows the beds' patients on the frames.
        const QStringList names{QStringLiteral("Ann O'Brien"),         QString(),
                                QStringLiteral("Émilie du Châtelet"),  QStringLiteral("李小龙"),
                                QStringLiteral("Grace Hopper"),        QStringLiteral("Bruno Keller"),
                                QStringLiteral("Maria Gaetana Agnesi")};
        for (int bed = 1; bed <= 7; ++bed) {
            tl::live::TFrameBT *f = monitor.frame(bed);
            monitor.beds().link(bed).CompleteBedIdentification(); // streaming from here on
            f->streamingStarted();
            // Odd beds get a TZ-93E and even ones a TZ-87E, on the ports 5 to 11.
            const tl::live::BedConnection connection{bed % 2 ? QStringLiteral("TZ-93E") : QStringLiteral("TZ-87E"),
                                                     4 + bed, QStringLiteral("(00:11:22:33:44:5%1)").arg(bed), false};
            tl::live::BedIdentity identity;
            identity.productId = connection.device;
            identity.softwareVersion = QStringLiteral("4.7.0.1");
            identity.hardwareVersion = QStringLiteral("2.1");
            identity.serialNumber = QStringLiteral("SN2024%1").arg(bed);
            // The database row is filled from the same connection and identity the frame is given
            // below, so the bed list and the frame agree.
            tl::db::BedDeviceRow row;
            row.bedN = bed;
            row.devName = connection.device;
            row.address = connection.address;
            row.portN = connection.port;
            row.connectF = true;
            row.connectDesc = g.texts.stYes;
            row.productId = identity.productId;
            row.verS = identity.softwareVersion;
            row.verH = identity.hardwareVersion;
            row.serialN = identity.serialNumber;
            tl::db::BedDeviceRepository(dm.absDB_main).markConnected(row);
            f->connected(connection);
            f->identityChanged(identity);
            f->battery(3);
            // Beds count from 1 and the names from 0, so the list needs an entry for each of the
            // seven beds. The empty one gives bed 2 no new patient; the bed list block above has
            // already assigned it one in this database.
            if (!names[bed - 1].isEmpty()) {
                PatientRecord p;
                p.caseId = QStringLiteral("C-%1").arg(100 + bed);
                p.name = names[bed - 1];
                // saveNew() fills in the number of the new record, which assignPatient() needs, so
                // the patient is saved first.
                int indexNo = 0;
                reg.saveNew(p, &indexNo);
                tl::live::assignPatient(dm.absDB_main, bed, QString::number(indexNo), p.caseId, p.name);
            }
        }
        QList<tl::live::BedPatient> bedPatients;
        // Read back from the database rather than taken from `names`, so the frames show what was
        // really stored, earlier assignments included.
        for (const tl::db::BedListRow &row :
             tl::db::BedPatientRepository(dm.absDB_main).list(tl::db::BedPatientRepository::listStatement()))
            bedPatients.append({row.bedN, row.caseId, row.name});
        monitor.ShowBedPatients(bedPatients);
        // A second of every bed: values, 54 wave samples, flow on the even
        // beds, a temperature on beds 5 to 7 every fifth second.
        int second = 0;
        // `second` lives outside the lambda, so each call carries on where the last one ended:
        // after the first 60 seconds, the four layouts show 60 to 71, 72 to 83, 84 to 95 and 96 to
        // 107.
        auto stream = [&](int seconds) {
            for (int k = 0; k < seconds; ++k, ++second) {
                const int s = second;
                for (int bed = 1; bed <= 7; ++bed) {
                    tl::live::TFrameBT *f = monitor.frame(bed);
                    tl::live::BedSession &session = monitor.beds().session(bed);
                    // The first value runs from 95 to 98, for example 96 on bed 1 at s = 0, but
                    // bed 3 drops to 86 from s = 41 and stays there, in step with the note below.
                    // The second value runs from 64 to 72.
                    session.streamFrame({0x0F,
                                         0x01,
                                         {uint8_t(bed == 3 && s > 40 ? 86 : 95 + (s + bed) % 4),
                                          uint8_t(64 + (s * bed) % 9), 0, 23, 1 << 6}});
                    std::vector<tl::frames::WaveSample> wave;
                    // The sine keeps each sample between 10 and 110, inside a uint8_t. Counting s
                    // * 54 + i joins the wave across seconds, `bed` shifts it a little on each
                    // frame, and only the first sample of a second is flagged.
                    for (int i = 0; i < 54; ++i)
                        wave.push_back({uint8_t(60 + 50 * std::sin((s * 54 + i + bed) * 0.35)), i % 54 == 0});
                    f->waveSamples(wave);
                    if (bed % 2 == 0) {
                        // The first number swings between 600 and 3600, so it never goes below
                        // zero, which a uint16_t couldn't hold. The second climbs in steps of 37
                        // and wraps at 900: i = 24 gives 888 and i = 25 gives 25.
                        for (int i = 0; i < 51; ++i)
                            f->flowSnore(
                                {uint16_t(2100 + 1500 * std::sin((s * 51 + i) * 0.05)), uint16_t((i * 37) % 900)});
                    }
                    if (bed >= 5 && s % 5 == 0) {
                        // Runs from 3660 to 3690 and is sent high byte first: at s = 0, 3660 is
                        // 0x0E4C and goes out as 0x0E, 0x4C.
                        const int temp = 3660 + (s % 7) * 5;
                        session.streamFrame({0x3C, 0x01, {0, uint8_t(temp >> 8), uint8_t(temp & 0xFF)}});
                    }
                }
                // The clock moves only after all seven beds have their data, so they share the
                // same second.
                bedTime.advance(1000);
            }
        };
        stream(60);
        monitor.note()->setPlainText(QStringLiteral("Bed 3: desaturation at 02:10, checked the probe."));
        // Each layout gets 12 more seconds of values before its picture. The manual uses the one
        // with 8 beds.
        for (int shown : {8, 6, 4, 2}) {
            monitor.setBedsShown(shown);
            stream(12);
            save(&monitor, out + QStringLiteral("/%1monitor_%2.png").arg(tag).arg(shown));
        }
        // The left button held on the first bed's SpO2 trend: the read-out.
        if (auto *trend = monitor.frame(1)->findChild<tl::charts::ChartView *>(QStringLiteral("Chart1"))) {
            // A point 20 pixels inside the plot, at half its height, so the press lands on the
            // curve's area and not on the axis.
            const QPoint at(trend->plotLeft() + 20, trend->height() / 2);
            QTest::mousePress(trend, Qt::LeftButton, {}, at);
            // Saved between press and release, because the read-out shows only while the button is
            // held.
            save(&monitor, out + QStringLiteral("/") + tag + QStringLiteral("monitor_readout.png"));
            QTest::mouseRelease(trend, Qt::LeftButton, {}, at);
        }
        monitor.hide();
    }

    // Comes last and needs only the language in `g`; these windows bring their own fakes instead
    // of the ones above.
    tl::screens::drawMoreWindows(g, out, tag);
    return 0;
}
