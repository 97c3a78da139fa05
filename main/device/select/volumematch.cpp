/*
 * Decides whether a mounted volume or a picked folder offers a data file. findDeviceVolume filters
 * by removable flag and label, then lets dataFileIn look for a known file name; pickedDataFile
 * skips these checks and only needs the file to exist. Both return a root ending in a slash.
 */
#include "device/select/volumematch.h"

#include "device/datafiles/datafilenames.h"

#include <QDir>
#include <QFileInfo>

namespace tl::select {

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Exact name: a case-insensitive file system would answer for "oximeter.dat"
// too, so the folder's own entry names are compared.
bool hasFileNamed(const QString &folder, const QString &name)
{
    const QFileInfo info(withSlash(folder) + name);
    // Hidden files are listed too; without that flag a data file marked hidden would count as
    // absent.
    return info.isFile() && QDir(folder).entryList(QDir::Files | QDir::Hidden).contains(name);
}

} // namespace

const QStringList &deviceVolumeLabels()
{
    static const QStringList labels{QStringLiteral("Oximeter"), QStringLiteral("RM-44"), QStringLiteral("KV-71")};
    return labels;
}

const QStringList &dataFileNames()
{
    static const QStringList names{datafiles::kOximeterDatName, datafiles::kRm44DatName, datafiles::kKv71DatName};
    return names;
}

QString dataFileIn(const QString &folder)
{
    for (const QString &name : dataFileNames())
        if (hasFileNamed(folder, name))
            return name;
    return {};
}

std::optional<DeviceVolume> findDeviceVolume(const QList<platform::IRemovableVolumes::Volume> &volumes)
{
    for (const auto &v : volumes) {
        if (!v.removable || !deviceVolumeLabels().contains(v.label, Qt::CaseSensitive))
            continue;
        // A matching label without a data file does not end the search; the next volume is tried.
        const QString name = dataFileIn(v.rootPath);
        if (!name.isEmpty())
            return DeviceVolume{withSlash(v.rootPath), v.label, name};
    }
    return std::nullopt;
}

std::optional<DeviceVolume> pickedDataFile(const QString &folder, const QString &fileName)
{
    // Without the empty check, an empty folder would become "/" and point at the file system root.
    if (folder.isEmpty() || fileName.isEmpty() || !QFileInfo(withSlash(folder) + fileName).isFile())
        return std::nullopt;
    return DeviceVolume{withSlash(folder), QString(), fileName};
}

} // namespace tl::select
