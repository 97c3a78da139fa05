// A second process for the platform tests.
//   claim <folder> <title>  claims the title, prints "acquired", "running" or
//                           "failed"; when acquired, serves until asked to
//                           close, then prints "closed" and exits 0
//   record <file> <code> [args...]  writes its working folder and arguments
//                           to <file>, one a line, and exits with <code>
//   language                prints the system language's abbreviation
//   publish <folder> <address>  publishes a new pty for the address, prints
//                           "published <device path>" (or "failed") and
//                           serves until asked to close or killed
#include "tl/platform/localpeers.h"
#include "tl/platform/pseudoterminal.h"
#include "tl/platform/publishedports.h"
#include "tl/platform/systemlanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int claim(const QString &folder, const QString &title)
{
    tl::platform::LocalPeers peers(folder);
    std::unique_ptr<tl::platform::IPresence> presence;
    const auto result = peers.claim(title, &presence);
    const char *word = result == tl::platform::IPeers::Claim::Acquired         ? "acquired"
                       : result == tl::platform::IPeers::Claim::AlreadyRunning ? "running"
                                                                               : "failed";
    std::printf("%s\n", word);
    std::fflush(stdout);
    if (result != tl::platform::IPeers::Claim::Acquired)
        return 1;
    presence->setCloseHandler([] {
        std::printf("closed\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

int record(const QString &file, int code, const QStringList &args)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 100;
    out.write((QDir::currentPath() + QChar('\n')).toUtf8());
    for (const QString &arg : args)
        out.write((arg + QChar('\n')).toUtf8());
    return code;
}

int publish(const QString &folder, const QString &address)
{
    tl::platform::PseudoTerminal pty;
    tl::platform::PortPublisher publisher(folder);
    if (!pty.isValid() || !publisher.publish(address, pty.slavePath())) {
        std::printf("failed\n");
        return 1;
    }
    // Served under a title of its own, so the test can end it politely too.
    tl::platform::LocalPeers peers(folder);
    std::unique_ptr<tl::platform::IPresence> presence;
    peers.claim(QStringLiteral("Publisher ") + address, &presence);
    if (presence)
        presence->setCloseHandler([] { QCoreApplication::exit(0); });
    std::printf("published %s\n", qPrintable(publisher.devicePath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("claim"))
        return claim(args[2], args[3]);
    if (args.size() >= 4 && args[1] == QLatin1String("record"))
        return record(args[2], args[3].toInt(), args.mid(4));
    if (args.size() == 4 && args[1] == QLatin1String("publish"))
        return publish(args[2], args[3]);
    if (args.size() == 2 && args[1] == QLatin1String("language")) {
        std::printf("[%s]\n", qPrintable(tl::platform::SystemLanguage().abbreviation()));
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: claim <folder> <title> | record <file> <code> [args...] | language | publish <folder> <address>\n");
    return 2;
}
