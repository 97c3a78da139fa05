#pragma once

#include <tl/fileops.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace tl::platform {
class IProcesses;
class IVolumes;
} // namespace tl::platform

namespace tl::core {

// The label of the volume mounted at rootPath; empty when none can be read
// (matches no device label).
QString GetVolumeLabel(const platform::IVolumes &volumes, const QString &rootPath);

// A file or folder that could not be deleted, or a path refused.
class FolderTreeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Deletes a file or a folder with everything in it, permanently. Refuses
// (throws FolderTreeError, nothing deleted) an empty, relative or root path,
// the program folder itself and anything outside it. A symbolic link is
// removed as a link: nothing it points to is touched. A missing path or a
// failed deletion throws too; callers that delete optional folders test
// for them first.
void DeleteFolderTree(const QString &appDir, const QString &path);

// The next of the rotating files (common/tl/fileops.h): the first that does
// not exist, or, with all there, the last, after each was copied one place
// down, dropping the oldest.
using tl::nextRotatingFile;

// Long enough for the slowest console step on a full night's recording.
inline constexpr int kRunAndWaitLimitMs = 10 * 60 * 1000;

// Starts the program with its arguments (each passed as it is, blanks and
// all) in the program's own folder and waits until it has ended. True when
// it started and ended within the limit; false when it could not start or
// had to be killed at the limit. The exit code is not read. Any thread.
bool RunAndWait(platform::IProcesses &processes, const QString &program, const QStringList &arguments,
                bool hidden = true, int timeLimitMs = kRunAndWaitLimitMs);

} // namespace tl::core
