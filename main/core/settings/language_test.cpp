/*
 * Runs the language and settings readers against real files in a temporary folder and checks what
 * they leave in AppGlobals. A case writes para.ini and a language file, calls InitLanguage,
 * ReadParaSettings or LoadMainFormTexts, then compares members or reads para.ini back. The order
 * matters: the language number decides which language file is opened, so it has to be settled
 * before texts or display settings are read. Two cases use the language files shipped with the
 * program instead of short made-up ones.
 */
#include "core/settings/language.h"
#include "core/settings/parasettings.h"

#include "tl/inifile.h"
#include "tl/platform/fakesystemlanguage.h"
#include "shippedlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl::core {
namespace {

// googletest builds a new fixture for each TEST_F, so every case starts with its own empty folder
// and default AppGlobals; no para.ini or text carries over from another case.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g.paths = AppPaths::forAppDir(m_dir.path());
        // QFile creates a file but not its folder, so the lan folder has to exist before the first
        // writeFile or before InitLanguage writes para.ini.
        QDir().mkpath(g.paths.lanDir);
    }
    void writeFile(const QString &relative, const QByteArray &content)
    {
        QFile f(g.paths.appDir + relative);
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // still recorded. ASSERT needs a function returning void, which is why readFile has none.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile(const QString &relative)
    {
        QFile f(g.paths.appDir + relative);
        // When the file is missing, readAll returns an empty array, so a comparison with expected
        // content fails instead of crashing.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir m_dir;
    AppGlobals g;
    platform::FakeSystemLanguage system;
};

TEST(LanguageForAbbreviation, ExactMatchOnly)
{
    // Six abbreviations have a number of their own; all other input gives 2, including the empty
    // string, an unlisted language, lower case and "DEU " with its trailing blank.
    struct Case {
        const char *abbreviation;
        int language;
    } cases[] = {{"CHS", 1}, {"CHT", 3}, {"ITA", 4}, {"PTG", 5}, {"DEU", 6}, {"FRA", 7},
                 {"ENU", 2}, {"chs", 2}, {"", 2},    {"ESP", 2}, {"DEU ", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(languageForAbbreviation(QString::fromLatin1(c.abbreviation)), c.language) << c.abbreviation;
}

TEST_F(LanguageTest, FirstStartWritesOnlyLanAndKeepsDesignTexts)
{
    system.value = QStringLiteral("FRA");
    // False reports the missing language file, yet the language is already chosen and para.ini
    // written by then: FRA gives 7, and the file holds that one key.
    EXPECT_FALSE(InitLanguage(g, system));
    EXPECT_EQ(g.LanguageIndex, 7);
    EXPECT_EQ(readFile(QStringLiteral("/lan/para.ini")), QByteArray("[parameter]\nlan=7\n"));
    EXPECT_TRUE(g.texts.progRun.isEmpty());
    EXPECT_TRUE(g.texts.stOk.isEmpty()); // no file, no texts: defaults apply only to missing keys
}

TEST_F(LanguageTest, OutOfRangeLanFallsBackToSystemLanguageAndIsWrittenBack)
{
    // 9, 0, -1 and the non-number abc are rejected, and the system language decides. The last row
    // is the counter-check: a valid 3 stays although DEU would give 6.
    struct Case {
        const char *lan;
        const char *system;
        int expected;
    } cases[] = {{"9", "DEU", 6}, {"0", "CHS", 1}, {"abc", "ITA", 4}, {"-1", "XYZ", 2}, {"3", "DEU", 3}};
    for (const auto &c : cases) {
        // Section and key are written in other case than the lookup below uses, so the row also
        // proves that names match regardless of case and that csvf survives the write-back.
        writeFile(QStringLiteral("/lan/para.ini"), QByteArray("[Parameter]\r\nLan=") + c.lan + "\r\ncsvf=-1\r\n");
        system.value = QString::fromLatin1(c.system);
        InitLanguage(g, system);
        EXPECT_EQ(g.LanguageIndex, c.expected) << c.lan << " " << c.system;
        EXPECT_EQ(IniFile(g.paraIniPath()).readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0),
                  c.expected);
        EXPECT_EQ(g.para.csvf, -1);
    }
}

TEST_F(LanguageTest, LoadsTextsArraysAndUnits)
{
    writeFile(QStringLiteral("/lan/German.ini"),
              "[Var_def]\nprogRun=L\xC3\xA4uft schon\nstr_hour=Std\nSexM=M\nSexF=W\nMode_All2=Stich\n"
              "bodySta3=Wach\nlblSE2=zwei\nspo2_8t1=t1\n[Form_Main]\nForm_Main=Titel\n"
              "[parameter]\nparaunit=1\n[Form_recAll]\naddrLock=Sperren?\n");
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=6\n");
    ASSERT_TRUE(InitLanguage(g, system));
    EXPECT_EQ(g.texts.progRun, QString::fromUtf8("Läuft schon"));
    EXPECT_EQ(g.MainTitle, QStringLiteral("Titel"));
    // The file says Std without a blank; loading puts one in front so the unit can follow a number
    // directly. The default min is treated the same way.
    EXPECT_EQ(g.texts.str_hour, QStringLiteral(" Std"));
    EXPECT_EQ(g.texts.str_min, QStringLiteral(" min")); // missing key: its default
    EXPECT_EQ(g.texts.stOk, QStringLiteral("Ok"));
    EXPECT_EQ(g.texts.sysWarn, QString());
    EXPECT_EQ(g.texts.SexNames[2], QStringLiteral("W"));
    EXPECT_EQ(g.texts.ModeNames[2], QStringLiteral("Stich"));
    EXPECT_EQ(g.texts.BodyStateNames[3], QStringLiteral("Wach"));
    EXPECT_EQ(g.texts.SentenceSE[1], QStringLiteral("zwei"));
    EXPECT_EQ(g.texts.Spo2Level8t[1], QStringLiteral("t1"));
    EXPECT_EQ(g.texts.addrLock, QStringLiteral("Sperren?"));
    EXPECT_EQ(g.texts.LengthUnitText, QStringLiteral("in"));
    EXPECT_EQ(g.texts.WeightUnitText, QStringLiteral("lb"));
}

TEST_F(LanguageTest, LegacyCodePageLanguageFile)
{
    // These bytes are not valid UTF-8, since D6 would need a following byte in 80..BF and D0 is
    // not one. The text is right only if the reader falls back to the code page of language 1.
    writeFile(QStringLiteral("/lan/Chinese.ini"), "[Var_def]\nsysInfo=\xD6\xD0\xCE\xC4\n");
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=1\n");
    ASSERT_TRUE(InitLanguage(g, system));
    EXPECT_EQ(g.texts.sysInfo, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"));
}

TEST_F(LanguageTest, ParaSettingsDefaultsTruncationAndLanguageKeys)
{
    ReadParaSettings(g); // no para.ini: values kept
    EXPECT_EQ(g.para.trendline, 3);
    EXPECT_TRUE(g.para.sound_warn); // a fresh install alarms with sound
    // A settings file without the key: alarm sounds on, the beat tone off.
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=2\n");
    // Set to the opposite of the default first, so that true afterwards can only come from the
    // missing key and not from a value left alone.
    g.para.sound_warn = false;
    ReadParaSettings(g);
    EXPECT_TRUE(g.para.sound_warn);
    EXPECT_FALSE(g.para.sound_pulse);
    // Only the low byte of a line width is kept: 259 - 256 = 3 and 256 - 256 = 0. The 5 for
    // sound_warn shows that a number other than 1 also counts as true.
    writeFile(QStringLiteral("/lan/para.ini"),
              "[parameter]\nlan=2\ntrendline=259\nreportline=256\nspo2color=16711680\nhospitalName=City Clinic\n"
              "sound_warn=5\nspo2drop=3\n");
    // The two section names differ only in case. Lookup stops at the first, which lacks
    // unit_tempC, so the 0 in the second is not seen and the default true remains.
    writeFile(QStringLiteral("/lan/English.ini"), "[parameter]\nFormatDate=dd/mm/yyyy\nFormatDateI=2\n"
                                                  "[Parameter]\nunit_tempC=0\n");
    // ReadParaSettings does not take the language from lan in para.ini; without InitLanguage the
    // number must be set by hand to reach English.ini.
    g.LanguageIndex = 2;
    ReadParaSettings(g);
    EXPECT_EQ(g.para.trendline, 3);
    EXPECT_EQ(g.para.reportline, 0);
    EXPECT_EQ(g.para.spo2color, 16711680);
    EXPECT_EQ(g.para.prcolor, 32768);
    EXPECT_EQ(g.para.hospitalName, QStringLiteral("City Clinic"));
    EXPECT_TRUE(g.para.sound_warn);
    EXPECT_EQ(g.para.prHigh, 120);
    EXPECT_EQ(g.para.FormatDate, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(g.para.FormatDateI, 2);
    EXPECT_TRUE(g.para.unit_tempC); // the first [parameter] section wins
    EXPECT_EQ(g.para.spo2drop, 0);  // event thresholds wait for their own reader
    ReadEventSettings(g);
    EXPECT_EQ(g.para.spo2drop, 3);
    EXPECT_EQ(g.para.snore, 400);
    EXPECT_EQ(g.para.eventlevel, 88);
}

TEST_F(LanguageTest, MainFormTextsAndVersionWriteBack)
{
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=2\n");
    writeFile(QStringLiteral("/lan/English.ini"), "[Form_Main]\nForm_Main=Oxi\nBtn_download=Download\nBtn_quit=Exit\n"
                                                  "Btn_about=About\n");
    system.value = QStringLiteral("ENU");
    InitLanguage(g, system);
    const MainFormTexts t = LoadMainFormTexts(g, QStringLiteral("6.1.0.0"));
    EXPECT_EQ(IniFile(g.paraIniPath()).readString(QStringLiteral("parameter"), QStringLiteral("ver")),
              QStringLiteral("6.1.0.0"));
    EXPECT_TRUE(t.loaded);
    EXPECT_EQ(t.caption, QStringLiteral("Oxi ( V6.1.0.0 )"));
    EXPECT_EQ(t.mnu_about, QStringLiteral("About"));
    // Button 5 puts "HID " before the Btn_download text, while button 1 shows the same key
    // unchanged, as the last case checks.
    EXPECT_EQ(t.buttons[5].text, QStringLiteral("HID Download"));
    EXPECT_EQ(t.buttons[5].caption, QString(8, QLatin1Char(' ')));
    EXPECT_EQ(t.buttons[9].text, QStringLiteral("Exit"));
    EXPECT_EQ(t.buttons[9].caption, QString(7, QLatin1Char(' ')));
    EXPECT_FALSE(t.usbDriverEnabled);
    // The file's presence is the only thing that changed since the check above, and it alone turns
    // the flag on.
    writeFile(QStringLiteral("/lan/Fenwerry"), "x");
    EXPECT_TRUE(LoadMainFormTexts(g, QStringLiteral("6.1.0.0")).usbDriverEnabled);
}

TEST_F(LanguageTest, ShippedEnglishFileHasEveryMessage)
{
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"),
                g.paths.lan(QStringLiteral("/English.ini")));
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=2\n");
    ASSERT_TRUE(InitLanguage(g, system));
    const IniFile lang(g.paths.lan(QStringLiteral("/English.ini")));
// Expands to one check per table row, so a message added to the table without a key in the shipped
// English file fails here, with section and key named.
#define TL_CHECK_TEXT(member, section, key, dflt)                                                                      \
    EXPECT_TRUE(lang.valueExists(QStringLiteral(section), QStringLiteral(key))) << section << "/" << key;
    TL_LANGUAGE_TEXTS(TL_CHECK_TEXT)
#undef TL_CHECK_TEXT
    EXPECT_FALSE(g.MainTitle.isEmpty());
}

// A half-copied, older or damaged language file shows the English text of
// every key it lacks, and keeps its own where it has them.
TEST_F(LanguageTest, MissingKeysComeFromTheEnglishFile)
{
    QFile german(tl::testing::shippedLanDir() + QStringLiteral("/German.ini"));
    ASSERT_TRUE(german.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = german.readAll().split('\n');
    QByteArray everySecondLine;
    // split removes the line ends, so they are put back. Section headers on odd indexes vanish
    // too, which leaves some keys under the wrong section.
    for (qsizetype i = 0; i < lines.size(); i += 2)
        everySecondLine += lines[i] + '\n';
    QByteArray randomBytes;
    // A fixed formula, 13 for i = 0 and 151 for i = 1, gives the same bytes on each run, so a
    // failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        randomBytes += char((i * 7919 + 13) % 251);

    struct Case {
        const char *name;
        QByteArray content;
    } cases[] = {{"every second line", everySecondLine}, {"empty", {}}, {"random bytes", randomBytes}};
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"),
                g.paths.lan(QStringLiteral("/English.ini")));
    writeFile(QStringLiteral("/lan/para.ini"), "[parameter]\nlan=6\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(g.paths.lan(QStringLiteral("/German.ini")));
        writeFile(QStringLiteral("/lan/German.ini"), c.content);
        // Clears the texts of the previous pass; otherwise a text loaded then could hide one that
        // this file fails to supply.
        g.texts = {};
        ASSERT_TRUE(InitLanguage(g, system));
        EXPECT_EQ(g.LanguageIndex, 6);
        EXPECT_FALSE(g.MainTitle.isEmpty());
        EXPECT_FALSE(g.texts.exitWarn.isEmpty()); // the question asked when the program ends
        EXPECT_FALSE(g.texts.delUserWarn1.isEmpty());
        EXPECT_FALSE(g.texts.SexNames[1].isEmpty());
        const MainFormTexts t = LoadMainFormTexts(g, QStringLiteral("6.1.0.0"));
        ASSERT_TRUE(t.loaded);
        for (const auto &b : t.buttons)
            EXPECT_FALSE(b.text.isEmpty()) << b.button.toStdString();
        for (const QString *menu : {&t.mnu_update, &t.mnu_manual, &t.mnu_about})
            EXPECT_FALSE(menu->isEmpty());
    }
    // The keys the shortened file kept stay German.
    writeFile(QStringLiteral("/lan/German.ini"), "[Form_Main]\nBtn_quit=Beenden\n");
    ASSERT_TRUE(InitLanguage(g, system));
    const MainFormTexts t = LoadMainFormTexts(g, QStringLiteral("6.1.0.0"));
    EXPECT_EQ(t.buttons[9].text, QStringLiteral("Beenden"));
    const IniFile english(g.paths.lan(QStringLiteral("/English.ini")));
    EXPECT_EQ(t.buttons[1].text, english.readString(QStringLiteral("Form_Main"), QStringLiteral("Btn_download")));
}

} // namespace
} // namespace tl::core
