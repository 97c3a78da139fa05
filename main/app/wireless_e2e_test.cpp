// A wireless session as the user has it, from the main window's Wireless
// button, with the program's windows as created at start-up and real serial
// ports: pseudo-terminals with simulated devices on their far side.
//   - a TZ-93E on a plain port, found by the connection window's hunt;
//   - a Bluetooth serial adapter on a USB port with a TZ-87E within its reach,
//     found through the adapter's scan reports;
//   - the simple wireless device, opened by the wireless worker (its part
//     played by a stand-in that publishes the port and writes its files).
// Receive goes through the patient choice to the live window or the simple
// display, which stream and store a record for the chosen patient; Upload
// hands the TZ-87E to the device selection with its wireless box ticked.
// Everything is done by keys. The devices run ten times faster than life,
// so a record long enough to be kept fills in a few seconds; the program
// keeps its own clock.
#include "desktopfakes.h"
#include "programwindows.h"

#include "core/database/tdm.h"
#include "device/select/ui/form_select.h"
#include "live/btconn/btdevicelist.h"
#include "live/btconn/ui/form_btconn.h"
#include "live/records/liverecordkeeper.h"
#include "live/simple/simpledisplay.h"
#include "live/simple/simplerecorder.h"
#include "live/simple/ui/form_btshow.h"
#include "live/ui/form_realwaven.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "screenpictures.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"

#include "bedsideoximeter.h"
#include "fastscheduler.h"
#include "simplevaluedevice.h"
#include "simtransport.h"
#include "sppadaptersim.h"
#include "wirelessworkerstandin.h"

#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakeserialports.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"
#include "tl/platform/publishedports.h"
#include "keyboardwalk.h"
#include "shippedlan.h"

#include <tl/workerfiles.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tl;
namespace wf = tl::workerfiles;

using tl::testing::activate;
using tl::testing::focus;
using tl::testing::key;
using tl::testing::picture;
using tl::testing::rowTo;
using tl::testing::tabTo;
using tl::testing::whenModal;

namespace {

// An adapter reports the plain address of a device in its reach.
const QString kTz87Address = QStringLiteral("C0:1A:7D:DA:71:87");
const QString kSimpleAddress = QStringLiteral("(00:1A:7D:DA:71:55)");
const QString kFarAddress = QStringLiteral("(00:1A:7D:DA:71:99)");
constexpr int kDeviceSpeed = 10;

struct StoredRecord {
    QString name;
    QDateTime start;
    records::TSpO2RecordFile file;
};

// The records stored for a patient, oldest first.
QList<StoredRecord> storedRecords(db::Database &db, const QString &dataDir, int indexNo)
{
    QList<StoredRecord> out;
    QSqlQuery q = db.run(QStringLiteral("select Name, Start, TFileName from CureInfo_Table where IndexNo=:n "
                                        "order by Start"),
                         {{QStringLiteral("n"), indexNo}});
    while (q.next()) {
        StoredRecord r;
        r.name = q.value(0).toString();
        r.start = toQDateTime(q.value(1).toDouble());
        EXPECT_TRUE(records::readSpO2Record(records::recordFilePath(dataDir, indexNo, q.value(2).toString()), r.file));
        out << r;
    }
    return out;
}

// The program, its windows and the devices around it.
struct Rig {
    Rig()
    {
        // Published ports and peers of this process only.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        tl::testing::setUpLanguage(g, dir.path(), tl::testing::shippedLanDir(), 2);
        QDir().mkpath(g.paths.tempDir()); // where the installation keeps its port numbers
        EXPECT_TRUE(wf::writeBtdDevName(g.paths.app(QStringLiteral("/BTD_Oxi.ini")),
                                        QStringLiteral("TZ-93E, TZ-87E, quenlart wireless")));

        // The TZ-93E on a plain port.
        tz93.spo2 = 95;
        tz93.pulseRate = 64;
        tz93.transmit = [this](const QByteArray &b) { wired.write(b); };
        ports.add(wired.slavePath(), platform::SerialPortKind::Plain);
        // The adapter on a USB port, with the TZ-87E within reach.
        adapter.addDevice(kTz87Address, QStringLiteral("TZ-87E"), &tz87);
        adapter.transmit = [this](const QByteArray &b) { usb.write(b); };
        ports.add(usb.slavePath(), platform::SerialPortKind::Usb);

        // The wireless worker: started when the connection window finds it
        // idle, it opens the simple device on a port it publishes and reports
        // it with one more device it found.
        QFile program(g.paths.app(QLatin1Char('/') + programFileName(live::kWirelessWorker)));
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        desktop.processes.onRun = [this](const platform::FakeProcesses::Call &call) {
            if (!call.program.endsWith(programFileName(live::kWirelessWorkerCopy)))
                return;
            desktop.peers.setRunning(live::kWirelessWorkerTitle, true);
            sim::PtySide *pty = worker.publish(kSimpleAddress, [this](const QByteArray &b) { simple.receive(b); });
            ASSERT_NE(pty, nullptr);
            simple.transmit = [pty](const QByteArray &b) { pty->write(b); };
            EXPECT_TRUE(worker.reportDiscovered(
                {{QStringLiteral("quenlart wireless"), kSimpleAddress}, {QStringLiteral("TZ-93E"), kFarAddress}}));
            EXPECT_TRUE(worker.reportOpened(1, QStringLiteral("quenlart wireless"), kSimpleAddress));
        };

        windows.useRemovableVolumes(desktop.removable);
        windows.useSerialPortSource(ports);
        windows.create();
        EXPECT_TRUE(windows.databaseReady());
        db::Database &db = windows.dataModule()->absDB_main;
        review::testdata::addPatient(db, 1, QStringLiteral("C-100"), QStringLiteral("Ann"));
        review::testdata::addPatient(db, 2, QStringLiteral("C-200"), QStringLiteral("Bea"));
    }
    ~Rig() { simple.stop(); }

    db::Database &db() { return windows.dataModule()->absDB_main; }
    // The number the program gives one of the ports beside the published ones.
    int comOf(const QString &devicePath)
    {
        const platform::PublishedPortSource source(QString(), &ports);
        return platform::SerialPortCatalogue(g.paths.comPortsFile(), source).number(devicePath);
    }
    QString devIni() const { return g.paths.app(QStringLiteral("/dev.ini")); }

    QTemporaryDir runtime;
    QTemporaryDir dir;
    core::AppGlobals g;
    sim::FastScheduler deviceClock{kDeviceSpeed};
    sim::BedsideOximeter tz93{deviceClock, sim::bedsideModel(QStringLiteral("TZ-93E"))};
    sim::PtySide wired{[this](const QByteArray &b) { tz93.receive(b); }};
    sim::BedsideOximeter tz87{deviceClock, sim::bedsideModel(QStringLiteral("TZ-87E"))};
    platform::QtScheduler adapterClock;
    sim::SppAdapterSim adapter{adapterClock};
    sim::PtySide usb{[this](const QByteArray &b) { adapter.receive(b); }};
    sim::SimpleValueDevice simple{deviceClock};
    sim::WirelessWorkerStandIn worker{dir.path()};
    platform::FakeSerialPortSource ports;

    app::testing::DesktopFakes desktop;
    app::ProgramWindows windows{desktop.services(g)};
};

// Receive on the connection window's current row, then the patient of that
// name in the patient choice, then `display` in the window that opens.
void receiveFor(live::TfrmBT_n &conn, const QString &patient, const QString &displayName,
                const std::function<void(QDialog &)> &display)
{
    bool choiceRan = false;
    bool displayRan = false;
    whenModal(
        qApp, QStringLiteral("Form_BTPati"),
        [&](QDialog &choice) {
            auto *grid = choice.findChild<QTableView *>(QStringLiteral("DBGrid_Pati"));
            ASSERT_TRUE(grid && grid->hasFocus());
            ASSERT_TRUE(rowTo(grid, 1, patient));
            whenModal(qApp, displayName, display, &displayRan);
            key(Qt::Key_Return);
        },
        &choiceRan);
    ASSERT_TRUE(tabTo("SBtn_receive"));
    key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return choiceRan && QApplication::activeModalWidget() == &conn; }, 60000));
    EXPECT_TRUE(displayRan);
    ASSERT_TRUE(activate(&conn));
}

TEST(WirelessEndToEnd, HuntReceiveToBothDisplaysAndUploadFromTheWirelessButton)
{
    Rig rig;
    const QDateTime begun = QDateTime::currentDateTime().addSecs(-1);
    QWidget *main = rig.windows.mainWindow();
    main->show();
    ASSERT_TRUE(activate(main));
    ASSERT_TRUE(tabTo("SBtn_Wireless"));

    bool connRan = false;
    whenModal(
        qApp, QStringLiteral("frmBT_n"),
        [&](QDialog &dialog) {
            auto &conn = dynamic_cast<live::TfrmBT_n &>(dialog);
            QTableView *grid = conn.DBGrid_LsBT;
            const QAbstractItemModel *rows = grid->model();
            // A cell of the row listing that device on that port.
            auto cell = [&](const QString &name, const QString &port, int column) {
                for (int r = 0; r < rows->rowCount(); ++r)
                    if (rows->index(r, 0).data().toString() == name && rows->index(r, 4).data().toString() == port)
                        return rows->index(r, column).data().toString();
                return QStringLiteral("(none)");
            };
            // The hunt's one pass over the three ports ends, the worker's
            // reports merged meanwhile.
            EXPECT_TRUE(conn.Sbtn_StopScan->isVisible());
            ASSERT_TRUE(QTest::qWaitFor([&] { return conn.Sbtn_Scan->isVisible(); }, 90000))
                << conn.Memo1->toPlainText().toStdString();
            auto listed = [&] {
                QStringList lines;
                for (int r = 0; r < rows->rowCount(); ++r) {
                    QStringList line;
                    for (int c = 0; c < rows->columnCount(); ++c)
                        line << rows->index(r, c).data().toString();
                    lines << line.join(QLatin1Char('|'));
                }
                return lines.join(QLatin1Char('\n')).toStdString();
            };
            const QString simplePort = QString::number(rig.worker.comOf(kSimpleAddress));
            const QString wiredPort = QString::number(rig.comOf(rig.wired.slavePath()));
            const QString usbPort = QString::number(rig.comOf(rig.usb.slavePath()));
            EXPECT_TRUE(conn.Memo1->toPlainText().contains(QLatin1String("searchCnt = 1 exit at : ")))
                << conn.Memo1->toPlainText().toStdString();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return cell(QStringLiteral("quenlart wireless"), simplePort, 1) == kSimpleAddress; }, 10000))
                << "opened by the worker\n"
                << listed();
            EXPECT_EQ(cell(QStringLiteral("TZ-93E"), QString(), 1), kFarAddress) << "found by the worker";
            EXPECT_EQ(cell(QStringLiteral("TZ-93E"), wiredPort, 1), QString()) << "identified on the plain port";
            EXPECT_EQ(cell(QStringLiteral("TZ-87E"), usbPort, 1), kTz87Address) << "reported by the adapter";
            EXPECT_EQ(cell(QStringLiteral("TZ-87E"), usbPort, 3), QStringLiteral("True"));
            EXPECT_EQ(rows->rowCount(), 4) << listed();
            for (int r = 0; r < rows->rowCount(); ++r) // no address or time is cut
                for (int column : {1, 2})
                    EXPECT_GT(grid->columnWidth(column),
                              grid->fontMetrics().horizontalAdvance(rows->index(r, column).data().toString()));
            EXPECT_TRUE(rig.adapter.commands.contains(QStringLiteral("SPP:setScan on ")));
            picture(&conn, QStringLiteral("wireless_found"));

            // The TZ-93E to the live window, for Ann.
            ASSERT_TRUE(tabTo("DBGrid_LsBT"));
            ASSERT_TRUE(rowTo(grid, 4, wiredPort));
            receiveFor(conn, QStringLiteral("Ann"), QStringLiteral("Form_RealWaveN"), [&](QDialog &window) {
                auto &live = dynamic_cast<live::TForm_RealWaveN &>(window);
                EXPECT_EQ(QString::number(wf::readDevice(rig.devIni()).com), wiredPort);
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return live.records() && live.records()->sampleCount() >= 40; }, 30000));
                EXPECT_EQ(live.findChild<QLabel *>(QStringLiteral("lblSpo2V"))->text(), QStringLiteral("95"));
                key(Qt::Key_Escape);
            });

            // The simple device to the simple display, for Bea.
            ASSERT_TRUE(tabTo("DBGrid_LsBT"));
            ASSERT_TRUE(rowTo(grid, 4, simplePort));
            rig.simple.spo2 = 93;
            rig.simple.pulseRate = 81;
            receiveFor(conn, QStringLiteral("Bea"), QStringLiteral("Form_BTshow"), [&](QDialog &window) {
                auto &show = dynamic_cast<live::TForm_BTshow &>(window);
                const wf::DeviceEntry dev = wf::readDevice(rig.devIni());
                EXPECT_EQ(dev.device, QStringLiteral("quenlart wireless"));
                EXPECT_EQ(QString::number(dev.com), simplePort);
                rig.simple.start();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const auto *recorder = show.display()->recorder();
                        return recorder && recorder->sampleCount() >= 40;
                    },
                    30000));
                EXPECT_EQ(show.Lab_sp->text(), QStringLiteral("93"));
                EXPECT_EQ(show.Lab_pr->text(), QStringLiteral("81"));
                key(Qt::Key_Escape);
            });
            rig.simple.stop();
            EXPECT_GE(rig.simple.answers.size(), 40);
            EXPECT_EQ(rig.simple.answers.count(0), rig.simple.answers.size()) << "every frame accepted";

            // Upload of the TZ-87E behind the adapter: the device selection
            // with its wireless box ticked.
            ASSERT_TRUE(tabTo("DBGrid_LsBT"));
            ASSERT_TRUE(rowTo(grid, 4, usbPort));
            bool selectRan = false;
            whenModal(
                qApp, QStringLiteral("Form_Select"),
                [&](QDialog &window) {
                    EXPECT_TRUE(dynamic_cast<select::TForm_Select &>(window).chkWireless->isChecked());
                    const wf::DeviceEntry dev = wf::readDevice(rig.devIni());
                    EXPECT_EQ(dev.device, QStringLiteral("TZ-87E"));
                    EXPECT_EQ(QString::number(dev.com), usbPort);
                    key(Qt::Key_Escape);
                },
                &selectRan);
            ASSERT_TRUE(tabTo("SBtn_upload"));
            key(Qt::Key_Space);
            EXPECT_TRUE(selectRan);
            ASSERT_TRUE(activate(&conn));
            key(Qt::Key_Escape); // and Yes to the question
        },
        &connRan);
    key(Qt::Key_Space);
    EXPECT_TRUE(connRan);

    // What each patient has now: one record of the device's values, started
    // while the test ran.
    const QDateTime ended = QDateTime::currentDateTime().addSecs(1);
    for (const auto &[indexNo, name, spo2, pr] : {std::tuple{1, "Ann", 95, 64}, std::tuple{2, "Bea", 93, 81}}) {
        SCOPED_TRACE(name);
        const QList<StoredRecord> stored = storedRecords(rig.db(), rig.g.paths.dataDir, indexNo);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].name, QLatin1String(name));
        EXPECT_GE(stored[0].start, begun);
        EXPECT_LE(stored[0].start, ended);
        const records::TSpO2RecordFile &r = stored[0].file;
        EXPECT_GE(r.Datacnt, 40);
        for (int i = 0; i < r.Datacnt; ++i) {
            ASSERT_EQ(r.spo2[i], spo2) << "sample " << i;
            ASSERT_EQ(r.pr[i], pr) << "sample " << i;
        }
    }
    main->hide();
}

} // namespace
