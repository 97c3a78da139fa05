// The process the install crash tests kill: installs what the program
// folder's download_files/tempdl2 holds, as the updater does after an
// agreed update, then tidies the download folder; it ends itself at the
// n-th step that changes the disk (kill) or makes that step fail (fail).
// With "count" it runs to the end and prints how many steps there were.
//
//   tl_install_crash_child <program folder> <count|kill|fail> [n]

#include "stagedinstall.h"

#include "tl/storedfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3
        || (std::strcmp(argv[2], "count") != 0 && std::strcmp(argv[2], "kill") != 0
            && std::strcmp(argv[2], "fail") != 0)) {
        std::fprintf(stderr, "usage: tl_install_crash_child <folder> <count|kill|fail> [n]\n");
        return 2;
    }
    const QString app = QFile::decodeName(argv[1]);
    const std::string mode = argv[2];
    const long long at = argc > 3 ? std::atoll(argv[3]) : 0;
    long long steps = 0;
    tl::setWriteFaultHook([&](tl::WriteStep, const QString &) {
        if (++steps != at)
            return false;
        if (mode == "kill")
            std::raise(SIGKILL);
        return mode == "fail";
    });

    const QString download = app + QStringLiteral("/download_files");
    const QString staged = download + QStringLiteral("/tempdl2");
    QList<tl::updater::InstallItem> items;
    QDirIterator it(staged, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        items.append({path, path.mid(staged.size() + 1)});
    }
    std::sort(items.begin(), items.end(),
              [](const auto &a, const auto &b) { return a.targetRelative < b.targetRelative; });
    tl::updater::InstallOptions options;
    options.version = QStringLiteral("6.2.0.0");
    const tl::updater::InstallResult r =
        tl::updater::installStaged(tl::updater::InstallFolders::of(app), items, options);
    // The updater's clean-up after the install.
    if (!tl::writeFaultInjected(tl::WriteStep::Remove, staged))
        QDir(staged).removeRecursively();
    if (!tl::writeFaultInjected(tl::WriteStep::Remove, download + QStringLiteral("/Qorv_files.tar.gz")))
        QFile::remove(download + QStringLiteral("/Qorv_files.tar.gz"));
    tl::setWriteFaultHook(nullptr);
    std::printf("steps %lld\n%s\n", steps,
                r.ok ? "installed" : qPrintable(QStringLiteral("stopped at ") + r.failedPath));
    return 0;
}
