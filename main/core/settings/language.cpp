/*
 * Chooses the program's language and loads its texts into the shared globals and the main window's
 * captions. InitLanguage settles the index from para.ini or the system language, then reads the
 * texts. LoadMainFormTexts relies on the index and MainTitle that it set, so it belongs after it;
 * in return it stores AppVersion, which later InitLanguage calls put into the window caption. Both
 * open the language file through openLanguageTexts.
 */
#include "core/settings/language.h"

#include "core/texts/languagefile.h"
#include "tl/inifile.h"
#include "tl/platform/systemlanguage.h"

#include <QFileInfo>

namespace tl::core {

// The comparison is exact, including case: "DEU" gives 6, and an abbreviation not in the table
// gives 2.
int languageForAbbreviation(const QString &abbreviation)
{
    static const struct {
        const char *abbreviation;
        int language;
    } table[] = {{"CHS", 1}, {"CHT", 3}, {"ITA", 4}, {"PTG", 5}, {"DEU", 6}, {"FRA", 7}};
    for (const auto &row : table) {
        if (abbreviation == QLatin1String(row.abbreviation))
            return row.language;
    }
    return 2;
}

namespace {

void readTexts(const LanguageFile &lang, LanguageTexts &t)
{
// TL_LANGUAGE_TEXTS applies this macro to its entries, each naming a member, its section, key and
// default. A text added to that list is therefore read here without further code.
#define TL_READ_TEXT(member, section, key, dflt)                                                                       \
    t.member = lang.text(QStringLiteral(section), QStringLiteral(key), QStringLiteral(dflt));
    TL_LANGUAGE_TEXTS(TL_READ_TEXT)
#undef TL_READ_TEXT
    t.str_hour = QLatin1Char(' ') + t.str_hour;
    // The hour and minute texts get a leading blank, which has to be added after the macro has
    // filled them.
    t.str_min = QLatin1Char(' ') + t.str_min;

    const QString v = QStringLiteral("Var_def");
    auto text = [&](const QString &key) { return lang.text(v, key); };
    // Entry 0 is blank, so SexM sits at index 1 and SexF at index 2.
    t.SexNames = {QString(), text(QStringLiteral("SexM")), text(QStringLiteral("SexF"))};
    for (int i = 0; i < 3; ++i)
        t.ModeNames[size_t(i)] = text(QStringLiteral("Mode_All%1").arg(i));
    for (int i = 0; i < 4; ++i)
        t.BodyStateNames[size_t(i)] = text(QStringLiteral("bodySta%1").arg(i));
    t.BodyStateColors = {0, 32768, 65535, 255};
    // The keys of these sentences count from 1 but the entries from 0: lblSE1 goes to
    // SentenceSE[0]. The key numbers in the loops before and after match their index.
    for (int i = 0; i < 3; ++i) {
        t.SentenceSE[size_t(i)] = text(QStringLiteral("lblSE%1").arg(i + 1));
        t.SentencePE[size_t(i)] = text(QStringLiteral("lblPE%1").arg(i + 1));
        t.SentenceSAS[size_t(i)] = text(QStringLiteral("lblSAS%1").arg(i + 1));
    }
    for (int j = 0; j < 2; ++j) {
        t.Spo2Level88[size_t(j)] = text(QStringLiteral("spo2_88%1").arg(j));
        t.Spo2Level8e[size_t(j)] = text(QStringLiteral("spo2_8e%1").arg(j));
        t.Spo2Level8t[size_t(j)] = text(QStringLiteral("spo2_8t%1").arg(j));
    }
}

std::optional<LanguageFile> openLanguageTexts(const AppGlobals &g)
{
    // The chosen language's own file must exist. The English file only fills in texts that file
    // lacks and does not stand in for a missing one.
    if (!QFileInfo(g.languageFilePath()).isFile())
        return std::nullopt;
    return LanguageFile::loadWithFallback(g.languageFilePath(), legacyCodePage(g.LanguageIndex),
                                          g.englishLanguageFilePath());
}

} // namespace

// On false the language index and the para settings are already updated, but the title, texts and
// units keep their former values.
bool InitLanguage(AppGlobals &g, const platform::ISystemLanguage &systemLanguage)
{
    g.LanguageCount = kLanguageCount;
    g.DefaultLanguage = languageForAbbreviation(systemLanguage.abbreviation());

    IniFile para(g.paraIniPath());
    g.para.csvf = para.readInteger(kParaSection, QStringLiteral("csvf"), 0);
    g.para.dlTxt = para.readBool(kParaSection, QStringLiteral("dlTxt"), false);
    g.para.test_flag = para.readBool(kParaSection, QStringLiteral("test_flag"), false);
    g.para.lan = para.readInteger(kParaSection, QStringLiteral("lan"), 0);
    // A stored value outside 1..7, or the 0 read when there is none, gives way to the system's
    // language: lan = 0 on a "DEU" system yields 6.
    g.LanguageIndex = (g.para.lan >= 1 && g.para.lan <= g.LanguageCount) ? g.para.lan : g.DefaultLanguage;
    // The index in use is stored, so the next start finds a valid value and no longer follows the
    // system language. g.para.lan still holds the value as read.
    para.writeInteger(kParaSection, QStringLiteral("lan"), g.LanguageIndex);

    const std::optional<LanguageFile> file = openLanguageTexts(g);
    if (!file)
        return false;
    const LanguageFile &lang = *file;
    g.MainTitle = lang.text(QStringLiteral("Form_Main"), QStringLiteral("Form_Main"));
    // Calling an empty std::function throws, so the caption is set only once a window has
    // registered its setter.
    if (g.setMainCaption)
        g.setMainCaption(g.MainTitle + QStringLiteral(" V") + g.AppVersion);
    readTexts(lang, g.texts);
    // The flag comes from the language file, not from para.ini, and switches length and weight
    // together.
    const bool inches = lang.boolean(kParaSection, QStringLiteral("paraunit"), false);
    g.texts.LengthUnitText = inches ? QStringLiteral("in") : QStringLiteral("cm");
    g.texts.WeightUnitText = inches ? QStringLiteral("lb") : QStringLiteral("kg");
    return true;
}

MainFormTexts LoadMainFormTexts(AppGlobals &g, const QString &versionLabelCaption)
{
    MainFormTexts out;
    g.AppVersion = versionLabelCaption;
    IniFile para(g.paraIniPath());
    // The version is noted only in a para.ini that is already there.
    if (para.exists())
        para.writeString(kParaSection, QStringLiteral("ver"), g.AppVersion);
    // Decided by the presence of a file, and before the language file is opened, so the answer
    // holds even when no texts can be loaded.
    out.usbDriverEnabled = QFileInfo(g.paths.lan(QStringLiteral("/Fenwerry"))).isFile();

    const std::optional<LanguageFile> lang = openLanguageTexts(g);
    // The caller can tell this case by loaded, which is set to true only past this return.
    if (!lang)
        return out;
    const QString s = QStringLiteral("Form_Main");
    auto text = [&](const char *key) { return lang->text(s, QLatin1String(key)); };
    out.loaded = true;
    // This caption puts the version in brackets: title "T" and version "1.0" give "T ( V1.0 )",
    // where InitLanguage passes "T V1.0".
    out.caption = g.MainTitle + QStringLiteral(" ( V") + g.AppVersion + QStringLiteral(" )");
    out.mnu_update = text("Btn_update");
    out.mnu_manual = text("Btn_manual");
    out.mnu_USBdrv = text("Btn_usbdrv");
    out.mnu_about = text("Btn_about");

    const QString eight(8, QLatin1Char(' '));
    const QString seven(7, QLatin1Char(' '));
    // Each row joins a button's name, its label's name, the text and a run of blanks: eight for
    // the first six rows, seven for the last four. The HID row has no key of its own and puts "HID
    // " before the download text.
    out.buttons = {{
        {QStringLiteral("SBtn_Patient"), QStringLiteral("lblPatient"), text("Btn_user"), eight},
        {QStringLiteral("SBtn_Download"), QStringLiteral("lblDownload"), text("Btn_download"), eight},
        {QStringLiteral("SBtn_Wireless"), QStringLiteral("lblWireless"), text("Btn_Wifi"), eight},
        {QStringLiteral("SBtn_mWireless"), QStringLiteral("lblmWireless"), text("TBtn_BT"), eight},
        {QStringLiteral("SBtn_Review"), QStringLiteral("lblReview"), text("Btn_review"), eight},
        {QStringLiteral("SBtn_HidSetup"), QStringLiteral("lblHidSetup"), QStringLiteral("HID ") + text("Btn_download"),
         eight},
        {QStringLiteral("SBtn_EventSet"), QStringLiteral("lblEventSet"), text("Btn_eventset"), seven},
        {QStringLiteral("SBtn_SysSet"), QStringLiteral("lblSysSet"), text("Btn_sysset"), seven},
        {QStringLiteral("SBtn_Help"), QStringLiteral("lblHelp"), text("Btn_help"), seven},
        {QStringLiteral("SBtn_Exit"), QStringLiteral("lblExit"), text("Btn_quit"), seven},
    }};
    return out;
}

} // namespace tl::core
