/*
 * Checks the shipped language files against the table of keys and the built-in English texts. The
 * first test looks for missing keys and changed English wording, the second fills the placeholders
 * of the status sentences and looks for lost values.
 */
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
        // Reads the file directly, because loadTavroskTexts would fill a missing key with its
        // default and hide the gap.
        const tl::IniFile ini(path, "UTF-8");
        for (const QString &key : tavroskTextKeys())
            EXPECT_FALSE(ini.readString(QStringLiteral("Form_BT"), key).isEmpty()) << name << " " << key.toStdString();
    }
    // A default-constructed set holds the built-in texts, which the English file must repeat.
    const TavroskTexts defaults;
    const TavroskTexts english = loadTavroskTexts(QStringLiteral(TL_LAN_SOURCE "/English.ini"));
    EXPECT_EQ(english.noBluetooth, defaults.noBluetooth);
    EXPECT_EQ(english.noBluetoothApi, defaults.noBluetoothApi);
    EXPECT_EQ(english.discovering, defaults.discovering);
    EXPECT_EQ(english.portDestroyed, defaults.portDestroyed);
    EXPECT_EQ(english.mutexError, QStringLiteral("Mutex error!"));
    // Differs from the default "Scan", which shows that the file's text really replaces it.
    EXPECT_EQ(loadTavroskTexts(QStringLiteral(TL_LAN_SOURCE "/German.ini")).btnScan, QStringLiteral("Suchen"));
}

// The status lines around a device's name, address and port are whole
// sentences in every language: each keeps every value it is given, so no
// language shows a line without the device or with a bare "%2".
TEST(TavroskTexts, everyLanguagesStatusSentencesKeepTheirValues)
{
    const struct {
        // A pointer to member lets one loop check the same sentence in every language.
        QString TavroskTexts::*field;
        int values;
    } sentences[] = {
        {&TavroskTexts::pairedName, 2},
        {&TavroskTexts::pairedPortOpen, 2},
        {&TavroskTexts::pairedNoRadio, 2},
        {&TavroskTexts::portCreated, 3},
    };
    const TavroskTexts defaults;
    for (const char *name :
         {"English.ini", "Chinese.ini", "Tw.ini", "German.ini", "French.ini", "Italiano.ini", "Portuguese.ini"}) {
        const TavroskTexts texts = loadTavroskTexts(QStringLiteral(TL_LAN_SOURCE "/") + QLatin1String(name));
        for (const auto &s : sentences) {
            // All values go in with one arg() call, so a value is never searched for placeholders
            // itself.
            const QString line =
                s.values == 2
                    ? (texts.*s.field).arg(QStringLiteral("OXI-1"), QStringLiteral("AA:BB"))
                    : (texts.*s.field).arg(QStringLiteral("OXI-1"), QStringLiteral("AA:BB"), QStringLiteral("45"));
            EXPECT_TRUE(line.contains(QStringLiteral("OXI-1")) && line.contains(QStringLiteral("AA:BB"))) << name;
            // "45" is in neither the name nor the address, so it can come only from the third
            // value or from the sentence's own wording.
            EXPECT_EQ(line.contains(QStringLiteral("45")), s.values == 3) << name;
            // Catches a placeholder without a value, such as a %3 in a sentence that is given two.
            EXPECT_FALSE(line.contains(QLatin1Char('%'))) << name << " " << line.toStdString();
            if (QLatin1String(name) == QLatin1String("English.ini")) {
                EXPECT_EQ(texts.*s.field, defaults.*s.field);
            }
        }
    }
}
