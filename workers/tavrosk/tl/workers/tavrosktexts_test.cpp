#include "tl/workers/tavrosktexts.h"

#include "tl/inifile.h"

#include <gtest/gtest.h>

using namespace tl::workers;

TEST(TavroskTexts, everyShippedLanguageGivesEveryKeyAndEnglishKeepsTheProgramsOwnTexts)
{
    const char *files[] = {"English.ini", "Chinese.ini",  "Tw.ini",        "German.ini",
                           "French.ini",  "Italiano.ini", "Portuguese.ini"};
    for (const char *name : files) {
        const QString path = QStringLiteral(TL_LAN_SOURCE "/") + QLatin1String(name);
        const tl::IniFile ini(path, "UTF-8");
        for (const QString &key : tavroskTextKeys())
            EXPECT_FALSE(ini.readString(QStringLiteral("Form_BT"), key).isEmpty()) << name << " " << key.toStdString();
    }
    const TavroskTexts defaults;
    const TavroskTexts english = loadTavroskTexts(QStringLiteral(TL_LAN_SOURCE "/English.ini"));
    EXPECT_EQ(english.noBluetooth, defaults.noBluetooth);
    EXPECT_EQ(english.noBluetoothApi, defaults.noBluetoothApi);
    EXPECT_EQ(english.discovering, defaults.discovering);
    EXPECT_EQ(english.portDestroyed, defaults.portDestroyed);
    EXPECT_EQ(english.mutexError, QStringLiteral("Mutex error!"));
    EXPECT_EQ(loadTavroskTexts(QStringLiteral(TL_LAN_SOURCE "/German.ini")).btnScan, QStringLiteral("Suchen"));
}
