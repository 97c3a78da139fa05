/*
 * Finds the serial ports present and gives each device path a lasting number from 1 to 256, kept
 * in a text file that several programs share. presentPorts() and releaseAbsent() ask the source
 * for devices, then take the lock, reload the file, change the map and save it if anything
 * changed. The lookups by number or path just reload and read, without the lock. The map m_paths
 * is the state they all share; it holds a path under one number at most, which load() and the
 * assigning loop both keep up.
 */
#include "tl/platform/serialports.h"

#include "tl/platform/publishedports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <tl/storedfile.h>
#include <QSerialPortInfo>
#include <QSet>

namespace tl::platform {

namespace {

// The longest wait for the lock file; after it presentPorts() and releaseAbsent() go on without
// the lock.
constexpr int kLockWaitMs = 2000;

// Without a slash lastIndexOf() gives -1, so the whole text is returned.
QString fileNameOf(const QString &path) { return path.mid(path.lastIndexOf(QChar('/')) + 1); }

// /dev/ttyS<k> is the k-th built-in port, classically COM<k+1>.
int preferredNumber(const QString &devicePath)
{
    const QString name = fileNameOf(devicePath);
    if (!name.startsWith(QLatin1String("ttyS")))
        return 0;
    bool ok = false;
    const int k = name.mid(4).toInt(&ok);
    // ttyS0 gives 1 and ttyS255 gives 256; ttyS256 would pass the highest number and gives 0,
    // meaning no preference, as does a name whose rest is not a number.
    return ok && k >= 0 && k < SerialPortCatalogue::kMaxNumber ? k + 1 : 0;
}

} // namespace

SerialPortKind serialPortKind(const SerialDevice &device)
{
    if (device.kind)
        return *device.kind;
    const QString name = fileNameOf(device.devicePath);
    // Tested before USB, so an rfcomm name counts as Bluetooth even when the USB flag is set.
    if (name.startsWith(QLatin1String("rfcomm")))
        return SerialPortKind::Bluetooth;
    if (device.usb || name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")))
        return SerialPortKind::Usb;
    return SerialPortKind::Plain;
}

QString serialPortKindTag(SerialPortKind kind)
{
    switch (kind) {
    case SerialPortKind::Usb:
        return QStringLiteral("\\USB");
    case SerialPortKind::Bluetooth:
        return QStringLiteral("\\BTH");
    case SerialPortKind::Plain:
        break;
    }
    return {};
}

QList<SerialDevice> SystemSerialPortSource::devices() const
{
    QList<SerialDevice> devices;
    // Shared by both searches below, so a Bluetooth port that Qt already lists is not added twice.
    QSet<QString> seen;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        SerialDevice device{path, info.description(), info.hasVendorIdentifier(), std::nullopt};
        // The kind is still unset at this point, so it is worked out from the name and the USB
        // flag and then stays fixed in the entry.
        device.kind = serialPortKind(device);
        devices.append(device);
    }
    const QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed because these are device files, which a plain file listing leaves
    // out.
    for (const QString &name : dev.entryList({QStringLiteral("rfcomm*")}, QDir::System, QDir::Name)) {
        const QString path = dev.filePath(name);
        if (!seen.contains(path)) {
            seen.insert(path);
            devices.append({path, QString(), false, SerialPortKind::Bluetooth});
        }
    }
    return devices;
}

SerialPortCatalogue::SerialPortCatalogue(QString storeFile, const ISerialPortSource &source)
    : m_storeFile(std::move(storeFile)), m_source(source)
{
    load();
}

void SerialPortCatalogue::load()
{
    // Without a readable file (none yet, or it cannot be written) the
    // numbers given in this run stay what we know.
    QFile file(m_storeFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The file replaces the map as a whole, so numbers another program has freed disappear here
    // too.
    m_paths.clear();
    QSet<QString> paths;
    // Lines that do not read, numbers out of range and repeats are skipped:
    // a damaged file costs at most some numbers, never a wrong port.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Only the first blank separates, so a path may hold blanks itself: "3 /dev/ttyUSB0"
        // splits at 1 into number 3 and the path.
        const int blank = line.indexOf(QChar(' '));
        if (line.startsWith(QChar('#')) || blank <= 0)
            continue;
        bool ok = false;
        const int number = line.left(blank).toInt(&ok);
        const QString path = line.mid(blank + 1).trimmed();
        // The first line wins for a repeated number as well as for a repeated path; find() relies
        // on a path standing under one number only.
        if (!ok || number < 1 || number > kMaxNumber || path.isEmpty() || m_paths.contains(number)
            || paths.contains(path))
            continue;
        m_paths.insert(number, path);
        paths.insert(path);
    }
}

bool SerialPortCatalogue::save() const
{
    tl::StoredFile file(m_storeFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write("# Serial port numbers: <number> <device path>\n");
    // QMap runs by key, so the lines come out in ascending order of number, in the form load()
    // reads; load() skips the header for its "#".
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it)
        file.write(QByteArray::number(it.key()) + ' ' + it.value().toUtf8() + '\n');
    return file.commit();
}

QList<SerialPortEntry> SerialPortCatalogue::presentPorts()
{
    // Asked before locking, so other programs do not wait while the devices are listed.
    const QList<SerialDevice> devices = m_source.devices();

    // Another program of the installation may have numbered ports since we
    // last looked; read, assign and write under one lock.
    QLockFile lock(m_storeFile + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(kLockWaitMs);
    load();

    QSet<QString> present;
    // Complete before any number is given, so that dropAbsent() cannot free the number of a device
    // that comes later in the list.
    for (const SerialDevice &device : devices)
        present.insert(device.devicePath);

    bool changed = false;
    // The preferred number if it is free, else the lowest free one. If ttyUSB0 already holds 1,
    // ttyS0 finds its preferred 1 taken and gets 2 when that is free. 0 means all are taken.
    auto freeNumber = [this](const QString &path) {
        const int preferred = preferredNumber(path);
        if (preferred > 0 && !m_paths.contains(preferred))
            return preferred;
        for (int n = 1; n <= kMaxNumber; ++n) {
            if (!m_paths.contains(n))
                return n;
        }
        return 0;
    };

    QList<SerialPortEntry> ports;
    for (const SerialDevice &device : devices) {
        int n = find(device.devicePath);
        if (n == 0) {
            n = freeNumber(device.devicePath);
            if (n == 0) {
                // Reached only when all 256 numbers are taken. This frees the numbers of every
                // absent unpublished port at once, not just one.
                changed |= dropAbsent(present, false);
                n = freeNumber(device.devicePath);
            }
            if (n == 0) {
                // The last resort: absent published ports lose their numbers only when the first
                // round freed nothing.
                changed |= dropAbsent(present, true);
                n = freeNumber(device.devicePath);
            }
            if (n == 0)
                continue;
            m_paths.insert(n, device.devicePath);
            changed = true;
        }
        ports.append({n, device.devicePath, serialPortKind(device), device.description});
    }
    // Saved once for all new numbers and before unlocking, so the next program to take the lock
    // reads them.
    if (changed)
        save();
    if (locked)
        lock.unlock();
    return ports;
}

QString SerialPortCatalogue::devicePath(int number)
{
    load();
    // An unknown number gives an empty string and adds nothing to the map.
    return m_paths.value(number);
}

int SerialPortCatalogue::number(const QString &devicePath)
{
    load();
    return find(devicePath);
}

bool SerialPortCatalogue::dropAbsent(const QSet<QString> &present, bool dropPublished)
{
    bool dropped = false;
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        // A present port is kept in either mode; a published path that is absent is kept unless
        // dropPublished is set.
        if (present.contains(it.value()) || (!dropPublished && isPublishedPortPath(it.value()))) {
            ++it;
        } else {
            // erase() returns the next position; advancing the erased iterator would be invalid.
            it = m_paths.erase(it);
            dropped = true;
        }
    }
    return dropped;
}

// The map is keyed by number, so a path needs a search through its at most 256 entries. 0 can
// stand for "none" because numbers start at 1.
int SerialPortCatalogue::find(const QString &devicePath) const
{
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        if (it.value() == devicePath)
            return it.key();
    }
    return 0;
}

void SerialPortCatalogue::releaseAbsent()
{
    const QList<SerialDevice> devices = m_source.devices();
    QSet<QString> present;
    for (const SerialDevice &device : devices)
        present.insert(device.devicePath);

    QLockFile lock(m_storeFile + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(kLockWaitMs);
    load();
    // Published ports are spared here, and the file is left untouched when nothing was dropped.
    if (dropAbsent(present, false))
        save();
    if (locked)
        lock.unlock();
}

QList<int> SerialPortCatalogue::publishedNumbers()
{
    load();
    QList<int> numbers;
    // Runs by key, so the numbers come out ascending. The source is not asked, so whether a port
    // is present plays no part.
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        if (isPublishedPortPath(it.value()))
            numbers.append(it.key());
    }
    return numbers;
}

} // namespace tl::platform
