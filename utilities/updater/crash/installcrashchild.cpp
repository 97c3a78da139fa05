// The process the install crash tests kill: installs what the program
// folder's download_files/tempdl2 holds, as the updater does after an
// agreed update, then tidies the download folder; it ends itself at the
// n-th step that changes the disk (kill) or makes that step fail (fail);
// with "undo" it makes the n-th step fail and ends itself at the m-th, in
// the undo that the failure starts. It prints how many steps there were and
// the steps that put a new file in place ("swaps <step> ...").
//
//   tl_install_crash_child <program folder> <count|kill|fail|undo> [n] [m]

#include "stagedinstall.h"

#include "tl/storedfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (mode != "count" && mode != "kill" && mode != "fail" && mode != "undo") {
        std::fprintf(stderr, "usage: tl_install_crash_child <folder> <count|kill|fail|undo> [n] [m]\n");
        return 2;
    }
    const QString app = QFile::decodeName(argv[1]);
    const long long at = argc > 3 ? std::atoll(argv[3]) : 0;
    const long long killAt = mode == "kill" ? at : mode == "undo" && argc > 4 ? std::atoll(argv[4]) : 0;
    long long steps = 0;
    std::string swaps;
    tl::setWriteFaultHook([&](tl::WriteStep step, const QString &path) {
        ++steps;
        // A new file renamed over its target (the undo's renames come after
        // a failure, and "count" has none).
        if (step == tl::WriteStep::Rename && QFile::exists(path + QStringLiteral(".new")))
            swaps += ' ' + std::to_string(steps);
        if (steps == killAt)
            std::raise(SIGKILL);
        return steps == at && (mode == "fail" || mode == "undo");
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
    std::printf("steps %lld\n%s\nswaps%s\n", steps,
                r.ok ? "installed" : qPrintable(QStringLiteral("stopped at ") + r.failedPath), swaps.c_str());
    return 0;
}
