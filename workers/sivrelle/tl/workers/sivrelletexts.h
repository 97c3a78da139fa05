#pragma once

#include <QString>
#include <QStringList>

namespace tl::workers {

// The captions and status texts of the multi-device worker's window; the
// defaults are the program's own English texts, the language files'
// [frmBT_n] section replaces them key by key. Log (memo) lines and the
// texts that carry an address or a number around them stay English.
struct SivrelleTexts {
    // statuses
    QString noBluetoothApi = QStringLiteral("No bluetooth API !");
    QString discoveryStarted = QStringLiteral("Discovery started ...");
    QString discoveryComplete = QStringLiteral("Discovery complete.");
    QString discoveryError = QStringLiteral("Discovery complete with error");
    QString discoveryErrorTryAgain = QStringLiteral("Discovery complete with error, try again.");
    QString nothingFound = QStringLiteral("Nothing found.");
    QString nothingFoundList = QStringLiteral("Nothing found");
    QString radioError = QStringLiteral("Radio error.");
    QString radioErrorPair = QStringLiteral("Radio error !");
    QString noDevice = QStringLiteral("No device.");
    QString selectDevice = QStringLiteral("Select device!");
    QString selectDeviceCopy = QStringLiteral("Select device");
    QString selectDeviceClient = QStringLiteral("Select device.");
    QString failRadio = QStringLiteral("Fail to assign radio!");
    QString testPairOpen = QStringLiteral("Test to pair&open");
    QString portOpenError = QStringLiteral("Port open error.");
    QString portExists = QStringLiteral("Port already exists.");
    QString alreadyPaired = QStringLiteral("Already paired");
    QString toPair = QStringLiteral("to pair");
    QString toOpenPort = QStringLiteral("to open port");
    QString authenticator = QStringLiteral("Authenticator");
    QString invalidAddress = QStringLiteral("Invalid address !");
    QString noClientApi = QStringLiteral("No Bluetooth API was found.");
    QString clientActive = QStringLiteral("Client is active.");
    QString slotInUse = QStringLiteral("Port slot %1 is in use by another device.");
    QString noFreeSlot = QStringLiteral("All 7 port slots are in use.");
    QString mutexError = QStringLiteral("Mutex error!");
    // controls
    QString btnStart = QStringLiteral("Start");
    QString btnStop = QStringLiteral("Stop");
    QString btnDiscover = QStringLiteral("Discover");
    QString btnUnpair = QStringLiteral("Unpair");
    QString btnPair = QStringLiteral("Pair");
    QString btnPort = QStringLiteral("Port");
    QString btnAuthenticate = QStringLiteral("Authenticate");
    QString btnClearMemo = QStringLiteral("Clear Memo");
    QString btnPairOpen = QStringLiteral("PairOpen");
    QString btnPairOpenAll = QStringLiteral("PairOpen All");
    QString chkAllDevice = QStringLiteral("All Device");
    QString lblPin = QStringLiteral("PIN");
    QString lblPort = QStringLiteral("Port");
    QString colAddress = QStringLiteral("Address");
    QString colName = QStringLiteral("Name");
    QString colPaired = QStringLiteral("Paired");
    QString colCom = QStringLiteral("COM");
    QString yes = QStringLiteral("Yes");
    QString no = QStringLiteral("No");
};

// The [frmBT_n] keys of a language file over the defaults; a missing file
// or key keeps the default.
SivrelleTexts loadSivrelleTexts(const QString &languageFile);
QStringList sivrelleTextKeys();

} // namespace tl::workers
