/*
 * Copies settings from para.ini and the current language file into g.para. A missing file leaves
 * its members as they were, while a missing key in an existing file sets the default. The language
 * must be chosen first, because it decides the second file's path and code page. Event thresholds
 * have a separate reader and stay untouched by the first.
 */
#include "core/settings/parasettings.h"

#include "core/settings/globals.h"
#include "tl/inifile.h"

#include <QFileInfo>

namespace tl::core {

void ReadParaSettings(AppGlobals &g)
{
    ParaSettings &p = g.para;
    const IniFile para(g.paraIniPath());
    if (para.exists()) {
        auto integer = [&](const char *key, int dflt) {
            return para.readInteger(kParaSection, QLatin1String(key), dflt);
        };
        auto text = [&](const char *key) { return para.readString(kParaSection, QLatin1String(key)); };
        p.spo2color = integer("spo2color", 255);
        p.prcolor = integer("prcolor", 32768);
        // Line widths are kept in bytes: only the low 8 bits of the value count.
        p.trendline = uint8_t(integer("trendline", 3));
        // The cast wraps instead of limiting: 256 becomes 0 and 259 becomes 3.
        p.reportline = uint8_t(integer("reportline", 3));
        p.hospitalName = text("hospitalName");
        p.hospaddr = text("hospaddr");
        p.hosptel = text("hosptel");
        p.hospfax = text("hospfax");
        p.spo2Low = integer("spo2Low", 85);
        p.prLow = integer("prLow", 50);
        p.prHigh = integer("prHigh", 120);
        p.sound_warn = para.readBool(kParaSection, QStringLiteral("sound_warn"), true);
        p.sound_pulse = para.readBool(kParaSection, QStringLiteral("sound_pulse"), false);
    }
    const QString languageFile = g.languageFilePath();
    if (QFileInfo(languageFile).isFile()) {
        const IniFile lang(languageFile, legacyCodePage(g.LanguageIndex));
        p.paraunit = lang.readBool(kParaSection, QStringLiteral("paraunit"), false);
        p.FormatDate = lang.readString(kParaSection, QStringLiteral("FormatDate"), QStringLiteral("yyyy/MM/dd"));
        p.FormatDateI = lang.readInteger(kParaSection, QStringLiteral("FormatDateI"), 0);
        // Section names match regardless of case, so this finds the same section as kParaSection.
        // If a file has both spellings, the first is used, and a key standing only in the second
        // gives the default.
        p.unit_tempC = lang.readBool(QStringLiteral("Parameter"), QStringLiteral("unit_tempC"), true);
    }
}

void ReadEventSettings(AppGlobals &g)
{
    const IniFile para(g.paraIniPath());
    // Returning here keeps earlier thresholds, or the initial zeros; EventDefaults applies only
    // once the file exists.
    if (!para.exists())
        return;
    ParaSettings &p = g.para;
    auto integer = [&](const char *key, int dflt) { return para.readInteger(kParaSection, QLatin1String(key), dflt); };
    using D = EventDefaults;
    p.spo2drop = integer("spo2drop", D::spo2drop);
    p.spo2time = integer("spo2time", D::spo2time);
    p.prchange = integer("prchange", D::prchange);
    p.prtime = integer("prtime", D::prtime);
    p.eventtime = integer("eventtime", D::eventtime);
    p.eventcnt = integer("eventcnt", D::eventcnt);
    p.eventlevel = integer("eventlevel", D::eventlevel);
    p.respdur = integer("respdur", D::respdur);
    p.apnea = integer("apnea", D::apnea);
    p.hypopnea = integer("hypopnea", D::hypopnea);
    p.snore = integer("snore", D::snore);
}

} // namespace tl::core
