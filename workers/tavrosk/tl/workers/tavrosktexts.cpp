#include "tl/workers/tavrosktexts.h"

#include "tl/inifile.h"

namespace tl::workers {

namespace {

const struct {
    const char *key;
    QString TavroskTexts::*field;
} kKeys[] = {
    {"noBluetooth", &TavroskTexts::noBluetooth},     {"noBluetoothApi", &TavroskTexts::noBluetoothApi},
    {"discovering", &TavroskTexts::discovering},     {"discoveryError", &TavroskTexts::discoveryError},
    {"nothingFound", &TavroskTexts::nothingFound},   {"portOpenError", &TavroskTexts::portOpenError},
    {"portDestroyed", &TavroskTexts::portDestroyed}, {"cannotCreate", &TavroskTexts::cannotCreate},
    {"deviceList", &TavroskTexts::deviceList},       {"btnStop", &TavroskTexts::btnStop},
    {"btnStart", &TavroskTexts::btnStart},           {"btnScan", &TavroskTexts::btnScan},
    {"btnPairOpen", &TavroskTexts::btnPairOpen},     {"btnPair", &TavroskTexts::btnPair},
    {"btnPortOpen", &TavroskTexts::btnPortOpen},     {"quit", &TavroskTexts::quit},
    {"colItems", &TavroskTexts::colItems},           {"colDevName", &TavroskTexts::colDevName},
    {"mutexError", &TavroskTexts::mutexError},       {"colAddress", &TavroskTexts::colAddress},
    {"colPaired", &TavroskTexts::colPaired},         {"colCom", &TavroskTexts::colCom},
};

} // namespace

QStringList tavroskTextKeys()
{
    QStringList keys;
    for (const auto &k : kKeys)
        keys << QString::fromLatin1(k.key);
    return keys;
}

TavroskTexts loadTavroskTexts(const QString &languageFile)
{
    TavroskTexts t;
    const IniFile ini(languageFile, "UTF-8");
    if (!ini.exists())
        return t;
    const QString section = QStringLiteral("Form_BT");
    for (const auto &k : kKeys)
        t.*k.field = ini.readString(section, QString::fromLatin1(k.key), t.*k.field);
    return t;
}

} // namespace tl::workers
