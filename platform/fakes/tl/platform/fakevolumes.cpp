/*
 * Keeps the mounted volumes as plain lists, with or without temporary folders behind them.
 * addVolume makes a folder, hands its ownership to the fake and registers its path through
 * addVolumeAt, the entry for folders that already exist. Both fakes work this way; the second also
 * stores whether a volume is removable.
 */
#include "tl/platform/fakevolumes.h"

namespace tl::platform {

QString FakeVolumes::addVolume(const QString &label)
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return {};
    const QString root = folder->path();
    m_folders.push_back(std::move(folder));
    addVolumeAt(root, label);
    return root;
}

void FakeVolumes::addVolumeAt(const QString &rootPath, const QString &label) { m_volumes.append({rootPath, label}); }

// Takes the volume off the list only: a temporary folder made for it stays until the fake is
// destroyed.
void FakeVolumes::removeVolume(const QString &rootPath)
{
    m_volumes.removeIf([&](const Volume &v) { return v.rootPath == rootPath; });
}

void FakeVolumes::setSpace(const QString &path, qint64 totalBytes, qint64 freeBytes)
{
    m_space.insert(path, {true, totalBytes, freeBytes});
}

QString FakeVolumes::label(const QString &rootPath) const
{
    // The first match wins if a root was added twice.
    for (const Volume &v : m_volumes) {
        if (v.rootPath == rootPath)
            return v.label;
    }
    return {};
}

} // namespace tl::platform

namespace tl::platform {

QString FakeRemovableVolumes::addVolume(const QString &label, bool removable)
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return {};
    const QString root = folder->path();
    m_folders.push_back(std::move(folder));
    addVolumeAt(root, label, removable);
    return root;
}

void FakeRemovableVolumes::addVolumeAt(const QString &rootPath, const QString &label, bool removable)
{
    m_volumes.append({rootPath, label, removable});
}

void FakeRemovableVolumes::removeVolume(const QString &rootPath)
{
    m_volumes.removeIf([&](const Volume &v) { return v.rootPath == rootPath; });
}

} // namespace tl::platform
