// The process the crash tests kill: runs one operation on a program folder
// and ends itself at the n-th step of the write path (kill), or makes that
// step fail as a full disk would (fail). With "count" it runs to the end and
// prints how many steps there were.
//
//   tl_crash_child <operation> <program folder> <count|kill|fail> [n]
//   (operations: crash::kOperationNames)

#include "crashops.h"

#include <tl/storedfile.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype op = args.size() >= 4 ? tl::crash::kOperationNames.indexOf(args.at(1)) : -1;
    const QString mode = args.size() >= 4 ? args.at(3) : QString();
    const long long at = args.size() >= 5 ? args.at(4).toLongLong() : 0;
    if (op < 0 || (mode != QLatin1String("count") && mode != QLatin1String("kill") && mode != QLatin1String("fail"))) {
        std::fprintf(stderr, "usage: tl_crash_child <%s> <folder> <count|kill|fail> [n]\n",
                     qPrintable(tl::crash::kOperationNames.join('|')));
        return 2;
    }
    long long steps = 0;
    tl::setWriteFaultHook([&](tl::WriteStep, const QString &) {
        ++steps;
        if (steps != at)
            return false;
        if (mode == QLatin1String("kill")) {
            // A live saver's kill is judged by the second it came at.
            if (tl::crash::liveSecond() >= 0) {
                std::printf("second %d\n", tl::crash::liveSecond());
                std::fflush(stdout);
            }
            std::raise(SIGKILL);
        }
        return mode == QLatin1String("fail");
    });
    try {
        const QString said = tl::crash::runOperation(tl::crash::Operation(op), args.at(2));
        tl::setWriteFaultHook(nullptr);
        std::printf("steps %lld\n%s\n", steps, qPrintable(said));
    } catch (const std::exception &e) {
        std::printf("steps %lld\nfailed: %s\n", steps, e.what());
        return 1;
    }
    return 0;
}
