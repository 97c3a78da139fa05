// A stand-in for the per-bed Bluetooth worker, for the bed worker tests.
// Started like the real worker (no arguments, the bed folder as working
// folder), it:
//   - clears BTD_quit.ini, dev.ini and devBDE.ini, reads BTD.ini and claims
//     the worker title ("Wireless Device_<n>"); a title already held ends it
//     with exit code 3;
//   - publishes a pty with a simulated bedside oximeter behind it (through
//     the serial adapter simulator with Adapter=1) under the device address;
//   - writes dev.ini (DEVICE, COM of the published port, ADDRESS) after the
//     scripted delay;
//   - writes its process id into fake_worker.pid (so a test can kill it);
//   - ends on a close request, on close_flag = 1 in BTD_quit.ini (polled
//     every 250 ms), when the process named by TL_FAKE_WORKER_PARENT is gone,
//     or after its life span; it deletes BTD_quit.ini and dev.ini then.
// The script is fake_worker.ini in the working folder, section [Script]:
//   Address, Device (a model of the simulator), DelayMs (default 0),
//   Com (reported instead of the published port's number when > 0),
//   Adapter (0/1), Publish (default 1), LifeMs (default 120000),
//   IgnoreClose (0/1: close requests and the quit flag are ignored, as by a
//   worker that hangs; it still ends with its life span or its parent).
// Arguments "--<key> <value>" with the same key names override it.
// While it runs, fake_control.ini in the working folder ([Control], read at
// each poll) plays faults: Silent=1 makes the oximeter send nothing until
// Silent=0; each increase of DropLink drops the adapter's radio link (the
// host reconnects it).
#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include "tl/apppaths.h"
#include "tl/inifile.h"
#include "tl/storedfile.h"
#include "tl/workerfiles.h"
#include "tl/platform/localpeers.h"
#include "tl/platform/publishedports.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/serialports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <signal.h>
#include <stdio.h>
#include <cstdio>
#include <memory>

namespace wf = tl::workerfiles;
using namespace tl::platform;

namespace {

struct Script {
    QString address = QStringLiteral("(00:1A:7D:DA:71:13)");
    QString device = QStringLiteral("TZ-93E");
    int delayMs = 0;
    int com = 0;
    bool adapter = false;
    bool publish = true;
    int lifeMs = 120000;
    bool ignoreClose = false;
};

Script readScript(const QStringList &args)
{
    Script s;
    tl::IniFile ini(QDir::current().filePath(QStringLiteral("fake_worker.ini")));
    const QString sec = QStringLiteral("Script");
    s.address = ini.readString(sec, QStringLiteral("Address"), s.address);
    s.device = ini.readString(sec, QStringLiteral("Device"), s.device);
    s.delayMs = ini.readInteger(sec, QStringLiteral("DelayMs"), s.delayMs);
    s.com = ini.readInteger(sec, QStringLiteral("Com"), s.com);
    s.adapter = ini.readInteger(sec, QStringLiteral("Adapter"), 0) != 0;
    s.publish = ini.readInteger(sec, QStringLiteral("Publish"), 1) != 0;
    s.lifeMs = ini.readInteger(sec, QStringLiteral("LifeMs"), s.lifeMs);
    s.ignoreClose = ini.readInteger(sec, QStringLiteral("IgnoreClose"), 0) != 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString key = args[i].mid(2);
        const QString value = args[i + 1];
        if (key == QLatin1String("Address"))
            s.address = value;
        else if (key == QLatin1String("Device"))
            s.device = value;
        else if (key == QLatin1String("DelayMs"))
            s.delayMs = value.toInt();
        else if (key == QLatin1String("Com"))
            s.com = value.toInt();
        else if (key == QLatin1String("Adapter"))
            s.adapter = value.toInt() != 0;
        else if (key == QLatin1String("Publish"))
            s.publish = value.toInt() != 0;
        else if (key == QLatin1String("LifeMs"))
            s.lifeMs = value.toInt();
        else if (key == QLatin1String("IgnoreClose"))
            s.ignoreClose = value.toInt() != 0;
    }
    return s;
}

bool parentGone()
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable("TL_FAKE_WORKER_PARENT").toLongLong(&ok);
    return ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const wf::BtMessageFiles files(QDir::currentPath());
    files.remove(wf::kBtdQuit);
    files.remove(wf::kDev);
    files.remove(wf::kDevBde);
    const Script script = readScript(app.arguments());

    const QString title = wf::workerTitle(wf::readBtd(files.path(wf::kBtd)));
    LocalPeers peers;
    std::unique_ptr<IPresence> presence;
    if (peers.claim(title, &presence) != IPeers::Claim::Acquired) {
        std::fprintf(stderr, "fake_worker: %s is held\n", qPrintable(title));
        return 3;
    }
    tl::storeFile(QDir::current().filePath(QStringLiteral("fake_worker.pid")),
                  QByteArray::number(qint64(QCoreApplication::applicationPid())));

    QtScheduler scheduler;
    tl::sim::BedsideOximeter oximeter(scheduler, tl::sim::bedsideModel(script.device));
    std::unique_ptr<tl::sim::SppAdapterSim> adapter;
    std::unique_ptr<tl::sim::PtySide> pty;
    PortPublisher publisher;
    if (script.adapter) {
        adapter = std::make_unique<tl::sim::SppAdapterSim>(scheduler);
        adapter->addDevice(script.address, script.device, &oximeter);
        pty = std::make_unique<tl::sim::PtySide>([&](const QByteArray &b) { adapter->receive(b); });
        adapter->transmit = [&](const QByteArray &b) { pty->write(b); };
    } else {
        pty = std::make_unique<tl::sim::PtySide>([&](const QByteArray &b) { oximeter.receive(b); });
        oximeter.transmit = [&](const QByteArray &b) { pty->write(b); };
    }
    int com = script.com;
    if (script.publish && pty->isValid() && publisher.publish(script.address, pty->slavePath())) {
        // The installation's port numbers: a copy in temp/BT<n> shares the
        // program folder's store.
        const tl::AppPaths paths = tl::AppPaths::forAppDir(tl::installationFolder(QDir::currentPath()));
        const PublishedPortSource source;
        SerialPortCatalogue catalogue(paths.comPortsFile(), source);
        for (const SerialPortEntry &e : catalogue.presentPorts()) {
            if (e.devicePath == publisher.devicePath() && com <= 0)
                com = e.number;
        }
    }

    auto finish = [&] {
        files.remove(wf::kBtdQuit);
        files.remove(wf::kDev);
        publisher.withdraw();
        QCoreApplication::exit(0);
    };
    if (!script.ignoreClose)
        presence->setCloseHandler(finish);
    QTimer poll;
    int drops = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((!script.ignoreClose && wf::readQuitFlag(files.path(wf::kBtdQuit))) || parentGone()) {
            finish();
            return;
        }
        const tl::IniFile control(QDir::current().filePath(QStringLiteral("fake_control.ini")));
        oximeter.silent = control.readInteger(QStringLiteral("Control"), QStringLiteral("Silent"), 0) != 0;
        const int dropLink = control.readInteger(QStringLiteral("Control"), QStringLiteral("DropLink"), 0);
        if (dropLink > drops) {
            drops = dropLink;
            if (adapter)
                adapter->dropLink();
        }
    });
    poll.start(250);
    QTimer::singleShot(script.lifeMs, finish);
    QTimer::singleShot(script.delayMs, [&] {
        // Written aside and renamed, so dev.ini appears with all its keys.
        const QString aside = files.path(wf::kDev) + QStringLiteral(".new");
        if (wf::writeDevice(aside, {script.device, com, script.address}))
            ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(files.path(wf::kDev)).constData());
    });
    std::printf("%s COM%d\n", qPrintable(title), com);
    std::fflush(stdout);
    const int code = QCoreApplication::exec();
    presence.reset();
    return code;
}
