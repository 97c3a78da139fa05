#include "core/routines/files.h"

#include "tl/platform/processes.h"
#include "tl/platform/volumes.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace tl::core {

QString GetVolumeLabel(const platform::IVolumes &volumes, const QString &rootPath) { return volumes.label(rootPath); }

namespace {

bool isInside(const QString &canonicalParent, const QString &canonicalRoot)
{
    return canonicalParent == canonicalRoot || canonicalParent.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

void DeleteFolderTree(const QString &appDir, const QString &path)
{
    auto refuse = [&](const char *why) {
        throw FolderTreeError(std::string("cannot delete \"") + path.toStdString() + "\": " + why);
    };
    if (path.trimmed().isEmpty())
        refuse("empty path");
    if (QDir::isRelativePath(path))
        refuse("relative path");
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        refuse("root folder");
    const QString root = QFileInfo(appDir).canonicalFilePath();
    if (appDir.isEmpty() || root.isEmpty())
        refuse("no program folder");

    // The folder that holds the target, with every link in it resolved, must
    // lie in the program folder; the target itself is not resolved, so a
    // link is removed as a link.
    const QFileInfo target(clean);
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || !isInside(parent, root))
        refuse("outside the program folder");
    if (!target.exists() && !target.isSymLink())
        refuse("no such file or folder");

    std::error_code ec;
    // remove_all never follows symbolic links: it removes the links.
    std::filesystem::remove_all(std::filesystem::path(clean.toStdString()), ec);
    if (ec)
        throw FolderTreeError(std::string("cannot delete \"") + path.toStdString() + "\": " + ec.message());
}

bool RunAndWait(platform::IProcesses &processes, const QString &program, const QStringList &arguments, bool hidden,
                int timeLimitMs)
{
    const QString folder = QFileInfo(program).absolutePath();
    const auto result = processes.runAndWait(program, arguments, folder, hidden, timeLimitMs);
    return result.started && !result.timedOut;
}

} // namespace tl::core
