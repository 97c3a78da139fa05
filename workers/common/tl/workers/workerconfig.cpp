/*
 * Reads a worker's settings from its message files and writes the small INI files that carry its
 * results. readWorkerConfig builds a WorkerConfig from BTD.ini, with builtInPin as the fallback
 * for the PIN, and takes the skipped addresses from a second file. The write functions build the
 * whole text in memory, pass it to storeFile once and return its result. releaseConnectAnswer
 * instead changes two keys inside a file that belongs to the main program.
 */
#include "tl/workers/workerconfig.h"

#include "tl/inifile.h"
#include "tl/storedfile.h"
#include "tl/workerfiles.h"

#include <QDir>
#include <QFileInfo>

namespace tl::workers {

using namespace tl::workerfiles;

namespace {
QString str(QLatin1StringView v) { return QString(v); }
} // namespace

int acceptedNameSlots(WorkerKind kind) { return kind == WorkerKind::Server ? 21 : 51; }

QString WorkerConfig::title() const
{
    // Only the name and the number are filled in; the rule that forms the title stays in
    // workerTitle, which workerTitleIn uses as well.
    BtdSettings s;
    s.appName = appName;
    s.appNum = appNum;
    return workerTitle(s);
}

QString builtInPin(const QString &workerFolder)
{
    // For a worker folder "/app/temp/BT3" the second candidate becomes "/app/lan/" once cleanPath
    // has resolved the two upward steps.
    const QStringList candidates = {workerFolder + QStringLiteral("/lan/"),
                                    workerFolder + QStringLiteral("/../../lan/")};
    for (const QString &lan : candidates) {
        const IniFile ini(QDir::cleanPath(lan + QLatin1String(kBtDefaultsFile)));
        // The presence of the key decides, not its value: an empty PIN in the first file is
        // returned and the second file is not read.
        if (ini.valueExists(QStringLiteral("parameter"), str(kKeyPrpass)))
            return ini.readString(QStringLiteral("parameter"), str(kKeyPrpass));
    }
    return {};
}

void readWorkerConfig(const QString &workerFolder, WorkerKind kind, bool full, WorkerConfig *config)
{
    const BtMessageFiles files(workerFolder);
    if (full) {
        WorkerConfig c;
        const IniFile btd(files.path(kBtd));
        c.btdPresent = btd.exists();
        if (c.btdPresent) {
            const QStringList pieces = btd.readString(str(kSecBdt), str(kKeyDevName)).split(QLatin1Char(','));
            const int room = acceptedNameSlots(kind);
            // Names keep the order of the file. Of 60 names a multi-device worker accepts the
            // first 51 and ignores the other 9.
            for (const QString &piece : pieces)
                (c.acceptedNames.size() < room ? c.acceptedNames : c.ignoredNames) << piece.trimmed();
            const bool hasPin = btd.valueExists(str(kSecBdt), str(kKeyPrpass));
            const QString pin = btd.readString(str(kSecBdt), str(kKeyPrpass));
            // The server takes the key as it stands, even when empty. The multi-device worker goes
            // on to the built-in PIN when the key is missing or empty.
            if (kind == WorkerKind::Server)
                c.pin = pin; // a missing key answers with an empty PIN
            else
                c.pin = hasPin && !pin.isEmpty() ? pin : builtInPin(workerFolder);
            c.adapterMode = btd.readInteger(str(kSecBdt), str(kKeySpp), 0);
            c.appName = btd.readString(str(kSecAppW), str(kKeyAppName));
            c.appNum = btd.readInteger(str(kSecAppW), str(kKeyAppNum), 0);
        } else {
            c.pin = builtInPin(workerFolder);
        }
        *config = c;
    }
    // This must come after the assignment above, which replaces the whole struct and would wipe a
    // list that was read earlier.
    config->skippedAddresses = readAddrErrList(files.path(kAddrErr)).mid(0, kSkippedAddressSlots);
}

bool writeWorkerScanList(const QString &path, const QList<ScannedDevice> &devices, ScanList kind)
{
    const bool scan = kind == ScanList::Scan;
    QString text = QLatin1Char('[') + str(scan ? kSecScan : kSecBde) + QStringLiteral("]\n");
    text +=
        str(scan ? kKeyScanCnt : kKeyBdeCnt) + QLatin1Char('=') + QString::number(devices.size()) + QLatin1Char('\n');
    // Indexes start at 0 here, so two devices give DevName keys 0 and 1. An empty list still
    // writes the section and a count of 0.
    for (int i = 0; i < devices.size(); ++i) {
        text += str(kKeyDevName) + QString::number(i) + QLatin1Char('=') + devices[i].devName + QLatin1Char('\n');
        text += str(kKeyAddressN) + QString::number(i) + QLatin1Char('=') + devices[i].address + QLatin1Char('\n');
    }
    return storeFile(path, text.toUtf8());
}

namespace {
QString line(QLatin1StringView key, const QString &value)
{
    return str(key) + QLatin1Char('=') + value + QLatin1Char('\n');
}
} // namespace

bool writeWorkerDevice(const QString &path, const DeviceEntry &entry)
{
    const QString text = QLatin1Char('[') + str(kSecSystem) + QStringLiteral("]\n") + line(kKeyDevice, entry.device)
                         + line(kKeyCom, QString::number(entry.com)) + line(kKeyAddress, entry.address);
    return storeFile(path, text.toUtf8());
}

bool writeWorkerAddr(const QString &path, const AddrEntry &entry)
{
    const QString text = QLatin1Char('[') + str(kSecSystem) + QStringLiteral("]\n") + line(kKeyAddress, entry.address)
                         + line(kKeyDevName, entry.devName)
                         + line(kKeyLinkState, entry.linkState ? QStringLiteral("1") : QStringLiteral("0"));
    return storeFile(path, text.toUtf8());
}

bool writeWorkerOpenSlots(const QString &path, const OpenSlots &table)
{
    QString text = QLatin1Char('[') + str(kSecSystem) + QStringLiteral("]\n");
    // The numbers in the file start at 1 while the table starts at 0. Empty slots are written too,
    // so the file has all three keys for each slot.
    for (int n = 1; n <= int(table.size()); ++n) {
        const DeviceEntry &slot = table[n - 1];
        const QString number = QString::number(n);
        text += str(kKeyDevice) + number + QLatin1Char('=') + slot.device + QLatin1Char('\n');
        text += str(kKeyAddress) + number + QLatin1Char('=') + slot.address + QLatin1Char('\n');
        text += str(kKeyCom) + number + QLatin1Char('=') + QString::number(slot.com) + QLatin1Char('\n');
    }
    return storeFile(path, text.toUtf8());
}

bool releaseConnectAnswer(const QString &path)
{
    // Without a file there is no answer to withdraw, and that counts as success.
    if (!QFileInfo::exists(path))
        return true;
    IniFile ini(path);
    return ini.writeStrings(str(kSecSystem),
                            {{str(kKeyLinkState), QStringLiteral("0")}, {str(kKeyCom), QStringLiteral("0")}});
}

} // namespace tl::workers
