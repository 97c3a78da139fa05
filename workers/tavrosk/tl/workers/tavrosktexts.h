#pragma once

#include <QString>
#include <QStringList>

namespace tl::workers {

// The status texts and captions of the per-device server; the defaults are
// the program's own English texts, the language files' [Form_BT] section
// replaces them key by key. Every text has a key but bdeOpen: the adapter
// path's report line is written to the server's log as well, and the log
// stays English like every log line of the workers.
struct TavroskTexts {
    QString noBluetooth = QStringLiteral("No find Bluetooth Device!");
    QString noBluetoothApi = QStringLiteral("No Bluetooth Device's api!");
    QString discovering = QStringLiteral("Find Bluetooth Device........");
    QString discoveryError = QStringLiteral("Discovering complete with error");
    QString nothingFound = QStringLiteral("Nothing found");
    // The chosen device after pairing: %1 its name, %2 its address.
    QString pairedName = QStringLiteral("Name2 = %1 , %2");
    QString pairedPortOpen = QStringLiteral("Port open , Name2 = %1 , %2");
    QString pairedNoRadio = QStringLiteral("Error ! Name2 = %1 , %2");
    QString portOpenError = QStringLiteral("Port open error.");
    // The report: %1 the device's name, %2 its address, %3 the COM number.
    QString portCreated = QStringLiteral("Device Name : %1 , Address : %2 ,  port created : COM %3");
    QString portDestroyed = QStringLiteral("Port Destroyed..."); // after the address and a blank
    QString bdeOpen = QStringLiteral(" , BDE BT open at : ");    // before the time
    QString cannotCreate = QStringLiteral("Cannot create");      // before a blank and the folder
    QString mutexError = QStringLiteral("Mutex error!");
    QString deviceList = QStringLiteral("Device List :");
    QString btnStop = QStringLiteral("Stop");
    QString btnStart = QStringLiteral("Start");
    QString btnScan = QStringLiteral("Scan");
    QString btnPairOpen = QStringLiteral("Pair and Open");
    QString btnPair = QStringLiteral("Pair");
    QString btnPortOpen = QStringLiteral("Port Open");
    QString quit = QStringLiteral("Quit");
    QString colItems = QStringLiteral("Items");
    QString colAddress = QStringLiteral("Address");
    QString colDevName = QStringLiteral("Device Name");
    QString colPaired = QStringLiteral("Paired");
    QString colCom = QStringLiteral("Com");
};

// The [Form_BT] keys of a language file over the defaults; a missing file
// or key keeps the default.
TavroskTexts loadTavroskTexts(const QString &languageFile);
// The [Form_BT] keys the server reads.
QStringList tavroskTextKeys();

} // namespace tl::workers
