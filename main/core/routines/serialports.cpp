/*
 * Lists the serial ports of a catalogue, orders them by number, stores them in the port tables and
 * builds the reservation bitmap. The functions that start from port names get their numbers
 * through portNumber, so a malformed name ends them with PortNameError. Results are collected in
 * local lists and assigned at the end, so a throw on the way leaves the caller's lists as they
 * were.
 */
#include "core/routines/serialports.h"

#include "core/database/ports.h"
#include "core/database/tdm.h"
#include "tl/inifile.h"
#include "tl/workerfiles.h"
#include "tl/platform/serialports.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace tl::core {

int portNumber(const QString &portName)
{
    bool ok = false;
    // The first three characters are skipped whatever they are. "COM" alone leaves an empty text,
    // which fails to convert and throws.
    const int n = portName.mid(3).toInt(&ok);
    if (!ok)
        throw PortNameError("'" + portName.toStdString() + "' is not a valid integer value");
    return n;
}

void ListSerialPorts(platform::SerialPortCatalogue &catalogue, QStringList &portNames)
{
    QStringList names;
    for (const platform::SerialPortEntry &e : catalogue.presentPorts())
        names.append(e.portName());
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    portNames = names;
}

void ListSerialPortsWithNames(platform::SerialPortCatalogue &catalogue, QStringList &portNames, QStringList &pairs)
{
    QStringList names;
    QStringList joined;
    for (const platform::SerialPortEntry &e : catalogue.presentPorts()) {
        names.append(e.portName());
        joined.append(e.pair());
    }
    portNames = names;
    pairs = joined;
}

int SortComPorts(const QStringList &portNames, QStringList &sortedNames, const QStringList &pairs,
                 QStringList &sortedPairs, std::array<int32_t, 256> &numbers)
{
    // The limit is the size of numbers; its entries from count on keep their old values.
    const int count = int(std::min<qsizetype>(portNames.size(), 256));
    std::vector<int> order(static_cast<size_t>(count));
    std::vector<int> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[size_t(i)] = portNumber(portNames[i]);
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of names, so name, pair and number move together. COM10, COM2,
    // COM7 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    QStringList names;
    QStringList joined;
    for (int i = 0; i < count; ++i) {
        const int from = order[size_t(i)];
        numbers[size_t(i)] = keys[size_t(from)];
        names.append(portNames[from]);
        // A port without a pair gets an empty one, which keeps both sorted lists the same length.
        joined.append(from < pairs.size() ? pairs[from] : QString());
    }
    sortedNames = names;
    sortedPairs = joined;
    return count;
}

int FillComTables(TDM &dm, const QStringList &portNames, QStringList &sortedNames, bool addToConnectionTable)
{
    // Every name is converted before the tables are touched, so one bad name leaves the database
    // unchanged.
    QList<int> numbers;
    for (const QString &name : portNames)
        numbers.append(portNumber(name));

    dm.tblCom.close();
    dm.tblConnInfo.close();
    QStringList names;
    for (const int number : db::SerialPortRepository(dm.absDB_main).fillPortTables(numbers, addToConnectionTable))
        names.append(QStringLiteral("COM") + QString::number(number));
    sortedNames = names;
    return int(portNames.size());
}

int ReadDevIniCom(const AppPaths &paths)
{
    const workerfiles::BtMessageFiles files(paths.appDir);
    if (!files.exists(workerfiles::kDev))
        return 0;
    const workerfiles::DeviceEntry dev = workerfiles::readDevice(files.path(workerfiles::kDev));
    // The sign carries the device kind: COM 5 gives -5 for a DEVICE that begins with "TZ-87E" and
    // 5 for others.
    return dev.device.startsWith(QLatin1String("TZ-87E"), Qt::CaseSensitive) ? -dev.com : dev.com;
}

std::array<uint8_t, 32> comNameArbiterBitmap(const QList<int> &portNumbers)
{
    std::array<uint8_t, 32> bitmap{};
    // Numbers outside 1..256 are skipped, which keeps the index within the 32 bytes. COM9 sets bit
    // 0 of byte 1, COM256 bit 7 of byte 31.
    for (int n : portNumbers)
        if (n >= 1 && n <= 256)
            bitmap[size_t((n - 1) / 8)] |= uint8_t(1u << ((n - 1) % 8));
    return bitmap;
}

std::array<uint8_t, 32> ResetComNameArbiter(platform::SerialPortCatalogue &catalogue)
{
    QList<int> numbers;
    for (const platform::SerialPortEntry &e : catalogue.presentPorts())
        numbers.append(e.number);
    catalogue.releaseAbsent();
    // Published ports keep their numbers while their publishers are away.
    numbers.append(catalogue.publishedNumbers());
    return comNameArbiterBitmap(numbers);
}

} // namespace tl::core
