#pragma once

#include "tl/platform/volumes.h"

#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace tl::platform {

// Volumes as temporary folders with labels, so code can read device files
// from them; space answers from a table (unknown paths: not known).
class FakeVolumes final : public IVolumes
{
public:
    // Makes a temporary folder that stands for a volume with the label and
    // returns its root path (empty when the folder cannot be made).
    QString addVolume(const QString &label);
    // A volume at an existing folder.
    void addVolumeAt(const QString &rootPath, const QString &label);
    void removeVolume(const QString &rootPath);
    void setSpace(const QString &path, qint64 totalBytes, qint64 freeBytes);

    QList<Volume> mounted() const override { return m_volumes; }
    QString label(const QString &rootPath) const override;
    Space space(const QString &path) const override { return m_space.value(path); }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    QList<Volume> m_volumes;
    QHash<QString, Space> m_space;
};

} // namespace tl::platform

#include "tl/platform/removablevolumes.h"

namespace tl::platform {

// Removable and fixed volumes as temporary folders (or given folders), so
// the device-volume search can be driven from a test.
class FakeRemovableVolumes final : public IRemovableVolumes
{
public:
    // Makes a temporary folder standing for a volume; returns its root
    // (empty when the folder cannot be made).
    QString addVolume(const QString &label, bool removable = true);
    void addVolumeAt(const QString &rootPath, const QString &label, bool removable = true);
    void removeVolume(const QString &rootPath);

    QList<Volume> mounted() const override { return m_volumes; }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    QList<Volume> m_volumes;
};

} // namespace tl::platform
