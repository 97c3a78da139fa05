#pragma once

#include <QString>
#include <QStringList>

namespace tl::workers {

// The status texts and captions of the per-device server; the defaults are
// the program's own English texts, the language files' [Form_BT] section
// replaces them key by key.
struct TavroskTexts {
    QString noBluetooth = QStringLiteral("No find Bluetooth Device!");
    QString noBluetoothApi = QStringLiteral("No Bluetooth Device's api!");
    QString discovering = QStringLiteral("Find Bluetooth Device........");
    QString discoveryError = QStringLiteral("Discovering complete with error");
    QString nothingFound = QStringLiteral("Nothing found");
    QString name2 = QStringLiteral("Name2 = ");
    QString portOpenName2 = QStringLiteral("Port open , Name2 = ");
    QString errorName2 = QStringLiteral("Error ! Name2 = ");
    QString portOpenError = QStringLiteral("Port open error.");
    QString deviceName = QStringLiteral("Device Name : ");
    QString address = QStringLiteral(" , Address : ");
    QString portCreated = QStringLiteral(" ,  port created : COM ");
    QString portDestroyed = QStringLiteral("Port Destroyed..."); // after the address and a blank
    QString bdeOpen = QStringLiteral(" , BDE BT open at : ");
    QString cannotCreate = QStringLiteral("Cannot create"); // before a blank and the folder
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
