#include "tl/workers/sivrelletexts.h"

#include "tl/inifile.h"

namespace tl::workers {

namespace {

const struct {
    const char *key;
    QString SivrelleTexts::*field;
} kKeys[] = {
    {"noBluetoothApi", &SivrelleTexts::noBluetoothApi},
    {"discoveryStarted", &SivrelleTexts::discoveryStarted},
    {"discoveryComplete", &SivrelleTexts::discoveryComplete},
    {"discoveryError", &SivrelleTexts::discoveryError},
    {"discoveryErrorTryAgain", &SivrelleTexts::discoveryErrorTryAgain},
    {"nothingFound", &SivrelleTexts::nothingFound},
    {"nothingFoundList", &SivrelleTexts::nothingFoundList},
    {"radioError", &SivrelleTexts::radioError},
    {"radioErrorPair", &SivrelleTexts::radioErrorPair},
    {"noDevice", &SivrelleTexts::noDevice},
    {"selectDevice", &SivrelleTexts::selectDevice},
    {"selectDeviceCopy", &SivrelleTexts::selectDeviceCopy},
    {"selectDeviceClient", &SivrelleTexts::selectDeviceClient},
    {"failRadio", &SivrelleTexts::failRadio},
    {"testPairOpen", &SivrelleTexts::testPairOpen},
    {"portOpenError", &SivrelleTexts::portOpenError},
    {"portExists", &SivrelleTexts::portExists},
    {"alreadyPaired", &SivrelleTexts::alreadyPaired},
    {"toPair", &SivrelleTexts::toPair},
    {"toOpenPort", &SivrelleTexts::toOpenPort},
    {"authenticator", &SivrelleTexts::authenticator},
    {"invalidAddress", &SivrelleTexts::invalidAddress},
    {"noClientApi", &SivrelleTexts::noClientApi},
    {"clientActive", &SivrelleTexts::clientActive},
    {"slotInUse", &SivrelleTexts::slotInUse},
    {"noFreeSlot", &SivrelleTexts::noFreeSlot},
    {"mutexError", &SivrelleTexts::mutexError},
    {"btnStart", &SivrelleTexts::btnStart},
    {"btnStop", &SivrelleTexts::btnStop},
    {"btnDiscover", &SivrelleTexts::btnDiscover},
    {"btnUnpair", &SivrelleTexts::btnUnpair},
    {"btnPair", &SivrelleTexts::btnPair},
    {"btnPort", &SivrelleTexts::btnPort},
    {"btnAuthenticate", &SivrelleTexts::btnAuthenticate},
    {"btnClearMemo", &SivrelleTexts::btnClearMemo},
    {"btnPairOpen", &SivrelleTexts::btnPairOpen},
    {"btnPairOpenAll", &SivrelleTexts::btnPairOpenAll},
    {"chkAllDevice", &SivrelleTexts::chkAllDevice},
    {"lblPin", &SivrelleTexts::lblPin},
    {"lblPort", &SivrelleTexts::lblPort},
    {"colAddress", &SivrelleTexts::colAddress},
    {"colName", &SivrelleTexts::colName},
    {"colPaired", &SivrelleTexts::colPaired},
    {"colCom", &SivrelleTexts::colCom},
    {"yes", &SivrelleTexts::yes},
    {"no", &SivrelleTexts::no},
};

} // namespace

QStringList sivrelleTextKeys()
{
    QStringList keys;
    for (const auto &k : kKeys)
        keys << QString::fromLatin1(k.key);
    return keys;
}

SivrelleTexts loadSivrelleTexts(const QString &languageFile)
{
    SivrelleTexts t;
    const IniFile ini(languageFile, "UTF-8");
    if (!ini.exists())
        return t;
    const QString section = QStringLiteral("frmBT_n");
    for (const auto &k : kKeys)
        t.*k.field = ini.readString(section, QString::fromLatin1(k.key), t.*k.field);
    return t;
}

} // namespace tl::workers
