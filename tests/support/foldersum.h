#pragma once

// A checksum of everything below a folder (names, sizes, times, contents),
// to prove a stand-in device volume was never written.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>

namespace tl::testing {

inline QByteArray folderChecksum(const QString &root)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        hash.addData(path.toUtf8());
        hash.addData(QByteArray::number(info.size()) + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
        QFile file(path);
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// A checksum of the names and contents below a folder, without times: the
// same before and after files were moved away and back.
inline QByteArray folderContentChecksum(const QString &root, const std::function<bool(const QString &)> &skip = {})
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) {
        const QString relative = it.next().mid(root.size() + 1);
        if (!skip || !skip(relative))
            paths << relative;
    }
    paths.sort();
    for (const QString &relative : paths) {
        const QFileInfo info(root + QLatin1Char('/') + relative);
        hash.addData(relative.toUtf8());
        hash.addData(info.isSymLink() ? QByteArray("link:") + info.symLinkTarget().toUtf8()
                                      : QByteArray(info.isDir() ? "dir" : "file"));
        QFile file(info.filePath());
        if (info.isFile() && !info.isSymLink() && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

} // namespace tl::testing
