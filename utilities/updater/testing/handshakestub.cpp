// A stand-in for the main program in the updater's end-to-end test. It holds
// the main program's name among the peers and runs the main side of the
// update hand-shake, answering the question as its folder's stub.ini says
// ([stub] answer=1 agrees, -1 declines), and ends as the main program ends
// on agreeing. A run with [stub] handshake=0 (the restart after an update)
// only reports itself. Every step is one line of stub-runs.txt.
#include "core/mainwindow/updatehandshake.h"
#include "tl/apppaths.h"
#include "tl/inifile.h"
#include "tl/platform/localpeers.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

QString g_runs;

void report(const QString &line)
{
    QFile file(g_runs);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    using namespace tl;
    const AppPaths paths = AppPaths::forExecutable();
    g_runs = paths.app(QStringLiteral("/stub-runs.txt"));
    IniFile stub(paths.app(QStringLiteral("/stub.ini")));
    const QString section = QStringLiteral("stub");
    const QString version = IniFile(paths.app(QStringLiteral("/lan/para.ini")))
                                .readString(QStringLiteral("parameter"), QStringLiteral("ver"));
    report(QStringLiteral("start ") + version);
    if (stub.readInteger(section, QStringLiteral("handshake"), 1) == 0)
        return 0;
    const bool agree = stub.readInteger(section, QStringLiteral("answer"), 1) == 1;

    platform::LocalPeers peers;
    std::unique_ptr<platform::IPresence> presence;
    if (peers.claim(QStringLiteral("Tessaloom"), &presence) != platform::IPeers::Claim::Acquired) {
        report(QStringLiteral("cannot claim the name"));
        return 2;
    }
    platform::QtScheduler scheduler;
    platform::SystemProcesses processes;
    std::unique_ptr<core::UpdateHandshake> handshake;
    core::UpdateHandshake::Hooks hooks;
    hooks.showInformation = [](const QString &text, const QString &) {
        report(QStringLiteral("told: ") + text);
        QCoreApplication::exit(0);
    };
    hooks.ask = [&](const QString &ask, const QString &note, bool) {
        report(QStringLiteral("asked: ") + ask + QStringLiteral(" | ") + note.section(QLatin1Char('\r'), 0, 0));
        QTimer::singleShot(0, [&] {
            handshake->answered(agree);
            if (!agree) {
                report(QStringLiteral("declined"));
                QCoreApplication::exit(0);
            }
        });
    };
    hooks.closeDatabase = [] { report(QStringLiteral("database closed")); };
    hooks.terminate = [&] {
        stub.writeInteger(section, QStringLiteral("handshake"), 0);
        report(QStringLiteral("end"));
        presence.reset();
        QCoreApplication::exit(0);
    };
    handshake = std::make_unique<core::UpdateHandshake>(
        paths, scheduler, peers, processes,
        core::UpdateHandshake::Texts{QStringLiteral("newest"), QStringLiteral("update"), QStringLiteral("Tessaloom")},
        std::move(hooks));
    handshake->checkForUpdate();
    // Only a failing test gets here.
    QTimer::singleShot(120000, [] {
        report(QStringLiteral("gave up"));
        QCoreApplication::exit(3);
    });
    return app.exec();
}
