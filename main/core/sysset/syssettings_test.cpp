/*
 * Checks the alarm limits from a table, and saving, defaults and the patients' sex texts on a
 * working folder. The folder tests start from copies of shipped language files with language 2 in
 * effect, so a change of language has a known start. Saving and the sex texts are checked by
 * reading the files and the database back.
 */
#include "core/sysset/syssettings.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "tl/inifile.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace tl::core;

// Rows lie next to the bounds: 84 gives 85, 241 gives 240, and 240 itself passes. Each faulty row
// has one fault, so the reported edit is unambiguous.
TEST(SyssetLimits, ClampTable)
{
    struct Case {
        std::array<const char *, 3> typed;
        LimitCheck::Result result;
        int edit;
        const char *shown; // the edit's text afterwards
    } cases[] = {
        {{"84", "50", "120"}, LimitCheck::Result::OutOfRange, 0, "85"},
        {{"100", "50", "120"}, LimitCheck::Result::OutOfRange, 0, "99"},
        {{"", "50", "120"}, LimitCheck::Result::OutOfRange, 0, "85"},
        {{"085", "50", "120"}, LimitCheck::Result::Ok, -1, "85"},
        {{"90", "29", "120"}, LimitCheck::Result::OutOfRange, 1, "30"},
        {{"90", "50", "99"}, LimitCheck::Result::OutOfRange, 2, "100"},
        {{"90", "50", "241"}, LimitCheck::Result::OutOfRange, 2, "240"},
        {{"90", "50", "240"}, LimitCheck::Result::Ok, -1, "240"},
        {{" 90 ", "5x", "240"}, LimitCheck::Result::NotInteger, 1, "5x"},
    };
    for (const auto &c : cases) {
        // A fresh array per row, as the check rewrites the texts it is given.
        std::array<QString, 3> limits{QLatin1String(c.typed[0]), QLatin1String(c.typed[1]), QLatin1String(c.typed[2])};
        const LimitCheck check = checkAlarmLimits(limits);
        EXPECT_EQ(check.result, c.result) << c.typed[0] << "/" << c.typed[1] << "/" << c.typed[2];
        EXPECT_EQ(check.edit, c.edit) << c.typed[0] << "/" << c.typed[1] << "/" << c.typed[2];
        // A passing row reports edit -1, so the edit to look at is chosen here: 0 for the 085 row,
        // 2 for the 240 row.
        const int shownEdit = c.edit >= 0 ? c.edit : (QLatin1String(c.typed[0]) == QLatin1String("085") ? 0 : 2);
        EXPECT_EQ(limits[size_t(shownEdit)], QLatin1String(c.shown));
    }
}

namespace {

// The members' order matters: g refers into fx, so fx has to be built first.
struct SyssetFolder : ::testing::Test {
    tl::core::testing::DmFixture fx;
    AppGlobals &g = fx.g;
    void SetUp() override
    {
        QDir().mkpath(g.paths.lanDir);
        for (const char *name : {"English.ini", "Chinese.ini"})
            QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + QLatin1String(name),
                        g.paths.lan(QLatin1Char('/') + QLatin1String(name)));
        // A copy takes over the source's permissions, which may be read-only, while the tests
        // write to these files.
        for (const char *name : {"English.ini", "Chinese.ini"})
            QFile(g.paths.lan(QLatin1Char('/') + QLatin1String(name)))
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The file and the global both say 2 before ReadParaSettings fills the rest of the
        // settings.
        tl::IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 2);
        g.LanguageIndex = 2;
        ReadParaSettings(g);
    }
    QByteArray bytes(const QString &path) { return tl::core::testing::DmFixture::bytes(path); }
};

} // namespace

TEST_F(SyssetFolder, LanguageChangeWritesParaAndTheOldLanguageFile)
{
    // Kept for a byte comparison at the end: the file of the newly chosen language must not
    // change.
    const QByteArray chineseBefore = bytes(g.paths.lan(QStringLiteral("/Chinese.ini")));
    // Starts from the loaded settings, so that fields not set below are saved with their old
    // values.
    SyssetValues v = syssetFromSettings(g);
    v.language = 1;
    v.inches = true;
    v.dateIndex = 2;
    v.celsius = false;
    v.spo2color = 0x00FF00;
    const int old = saveSysset(g, v);
    EXPECT_EQ(old, 2);
    EXPECT_EQ(g.LanguageIndex, 1);

    tl::IniFile para(g.paraIniPath());
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 1);
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("spo2color"), 0), 0x00FF00);
    EXPECT_EQ(para.readInteger(QStringLiteral("parameter"), QStringLiteral("prHigh"), 0), 120);
    // The unit, date format and temperature unit go to the file of language 2.
    tl::IniFile english(g.paths.lan(QStringLiteral("/English.ini")));
    // The fallbacks here are the opposite of the expected values, or -1 for the index, so a
    // missing key fails the test.
    EXPECT_TRUE(english.readBool(QStringLiteral("parameter"), QStringLiteral("paraunit"), false));
    EXPECT_EQ(english.readString(QStringLiteral("parameter"), QStringLiteral("FormatDate")),
              QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(english.readInteger(QStringLiteral("parameter"), QStringLiteral("FormatDateI"), -1), 2);
    EXPECT_FALSE(english.readBool(QStringLiteral("Parameter"), QStringLiteral("unit_tempC"), true));
    // An unrelated key, to show that the edit left the rest of the file in place.
    EXPECT_EQ(english.readString(QStringLiteral("Form_Main"), QStringLiteral("Btn_user")), QStringLiteral("Patients"));
    EXPECT_EQ(bytes(g.paths.lan(QStringLiteral("/Chinese.ini"))), chineseBefore);
}

TEST_F(SyssetFolder, DefaultsFollowTheLanguage)
{
    // 6 differs from the language in effect, 2, which tells the two sources apart: the date format
    // follows LanguageIndex, the language follows DefaultLanguage.
    g.DefaultLanguage = 6;
    EXPECT_EQ(syssetDefaults(g).dateIndex, 1);
    EXPECT_EQ(syssetDefaults(g).language, 6);
    g.LanguageIndex = 1;
    EXPECT_EQ(syssetDefaults(g).dateIndex, 0);
    const SyssetValues d = syssetDefaults(g);
    EXPECT_EQ(d.limits, (std::array<QString, 3>{QStringLiteral("90"), QStringLiteral("50"), QStringLiteral("120")}));
    EXPECT_EQ(d.spo2color, 255);
    EXPECT_EQ(d.prcolor, 32768);
    EXPECT_TRUE(d.soundWarn);
}

TEST_F(SyssetFolder, SexNamesFollowTheLanguage)
{
    ASSERT_EQ(fx.dm->DataModuleCreate(), TDM::Result::Ready);
    tl::db::PatientRepository patients(fx.dm->absDB_main);
    auto add = [&](const char *id, int sex, const char *name) {
        patients.addPatient({{QStringLiteral("CaseID"), QLatin1String(id)},
                             {QStringLiteral("Name"), QStringLiteral("P")},
                             {QStringLiteral("SexIdx"), sex},
                             {QStringLiteral("SexName"), QString::fromUtf8(name)}});
    };
    add("A", 1, "Male");
    add("B", 2, "Female");
    add("C", 0, "");
    // Slot 0 is a filler for SexIdx 0, which the update leaves alone.
    const std::array<QString, 3> english{QString(), QStringLiteral("Male"), QStringLiteral("Female")};
    const std::array<QString, 3> chinese{QString(), QStringLiteral("男"), QStringLiteral("女")};
    // Nothing stale, no language change: no update.
    EXPECT_FALSE(rewriteSexNames(fx.dm->absDB_main, english, false));
    // Here the texts are stale and the language changed; the later call with false isolates the
    // stale case.
    EXPECT_TRUE(rewriteSexNames(fx.dm->absDB_main, chinese, true));
    auto sexName = [&](const char *id) {
        return fx.dm->absDB_main
            .scalar(QStringLiteral("select SexName from Patient_Table where CaseID=:id"),
                    {{QStringLiteral("id"), QLatin1String(id)}})
            .toString();
    };
    EXPECT_EQ(sexName("A"), QStringLiteral("男"));
    EXPECT_EQ(sexName("B"), QStringLiteral("女"));
    EXPECT_EQ(sexName("C"), QString());
    // Stale texts are rewritten even without a language change.
    EXPECT_TRUE(rewriteSexNames(fx.dm->absDB_main, english, false));
    EXPECT_EQ(sexName("A"), QStringLiteral("Male"));
}
