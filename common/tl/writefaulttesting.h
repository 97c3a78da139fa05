#pragma once

// Test helpers shared by the stored-file and file-operation tests: a file's
// bytes, a folder's files, and a write-fault hook set for one scope.

#include "tl/storedfile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace tl::testing {

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct HookGuard {
    explicit HookGuard(WriteFaultHook hook) { setWriteFaultHook(std::move(hook)); }
    ~HookGuard() { setWriteFaultHook(nullptr); }
};

} // namespace tl::testing
