/*
 * Puts together the names and paths of record files as plain strings, without touching the disk,
 * so a returned path need not exist.
 */
#include "recordpaths.h"

namespace tl::records {

QString patientFolder(const QString &dataDir, int indexNo)
{
    return dataDir + QLatin1Char('/') + QString::number(indexNo);
}

QString spo2RecordFileName(int cureNo) { return QString::number(cureNo); }

QString sleepFileName(bool snore, int cureNo)
{
    return (snore ? QStringLiteral("snu") : QStringLiteral("snp")) + QString::number(cureNo);
}

// Refuses blank names, "..", both slashes, the colon and control characters, so that a name cannot
// lead out of its folder.
bool isPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return true;
}

// Takes the name without its extension: patient 7 and "snu3" give "/7/snu3.dat" under dataDir.
QString recordFilePath(const QString &dataDir, int indexNo, const QString &tFileName)
{
    return patientFolder(dataDir, indexNo) + QLatin1Char('/') + tFileName + QStringLiteral(".dat");
}

QString kv71WorkFolder(const QString &appDir) { return appDir + QStringLiteral("/temp/KV-71"); }

QString kv71SleepFilePath(const QString &appDir, int i)
{
    return kv71WorkFolder(appDir) + QStringLiteral("/tar") + QString::number(i) + QStringLiteral(".dat");
}

} // namespace tl::records
