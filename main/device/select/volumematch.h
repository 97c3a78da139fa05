#pragma once

// Finding a device among the mounted volumes: a removable volume whose
// label names one of the devices exactly and which holds one of the data
// files. Only reads: nothing is ever written to a device volume.

#include <tl/platform/removablevolumes.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::select {

// DeviceVolumeLabels and DataFileNames, in the order they are tried.
const QStringList &deviceVolumeLabels();
const QStringList &dataFileNames();

struct DeviceVolume {
    QString root; // DeviceVolumeRoot: the folder holding the file, ending in "/"
    QString label;
    QString datName; // downDatName
};

// The data file in `folder`: the first of the data file names present as a
// file (exact name), or empty.
QString dataFileIn(const QString &folder);

// The first volume that is removable, carries one of the labels exactly
// (case variants are other labels) and holds a data file. Label and file are
// matched independently: any label with any of the files.
std::optional<DeviceVolume> findDeviceVolume(const QList<platform::IRemovableVolumes::Volume> &volumes);

// The manual pick: any folder and a file in it. Empty when the file is not
// there.
std::optional<DeviceVolume> pickedDataFile(const QString &folder, const QString &fileName);

// What the download window is opened with.
struct SelectOutcome {
    bool fileMode = false; // downFileMode
    DeviceVolume volume;   // DeviceVolumeRoot, label, downDatName (file mode)
};

} // namespace tl::select
