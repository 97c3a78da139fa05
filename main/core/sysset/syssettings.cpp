/*
 * Carries the system settings between the globals, the dialog's value struct and the INI files.
 * Values go out through syssetFromSettings or syssetDefaults, come back as typed, pass
 * checkAlarmLimits and are stored by saveSysset. rewriteSexNames comes last, with the texts of the
 * new language. saveSysset relies on the check having passed, as it turns the limit texts into
 * numbers without testing them.
 */
#include "core/sysset/syssettings.h"

#include "core/database/database.h"
#include "core/database/patientlist.h"
#include "core/settings/globals.h"
#include "core/texts/inibatch.h"

#include <QFileInfo>

#include <stdexcept>

namespace tl::core {
namespace {

struct LimitRule {
    int low, high;
};
// Inclusive bounds, in the order of SyssetValues::limits: 85 passes as the first limit, 84 does
// not.
constexpr LimitRule kLimitRules[3] = {{85, 99}, {30, 99}, {100, 240}};

} // namespace

SyssetValues syssetFromSettings(const AppGlobals &g)
{
    const ParaSettings &p = g.para;
    SyssetValues v;
    // An index outside the three formats falls back to 0, so the combo box gets a valid entry.
    v.dateIndex = (p.FormatDateI >= 0 && p.FormatDateI < int(kDateFormats.size())) ? p.FormatDateI : 0;
    v.inches = p.paraunit;
    v.celsius = p.unit_tempC;
    v.hospitalName = p.hospitalName;
    v.hospaddr = p.hospaddr;
    v.hosptel = p.hosptel;
    v.hospfax = p.hospfax;
    v.spo2color = p.spo2color;
    v.prcolor = p.prcolor;
    v.trendline = p.trendline;
    v.reportline = p.reportline;
    v.limits = {QString::number(p.spo2Low), QString::number(p.prLow), QString::number(p.prHigh)};
    v.soundWarn = p.sound_warn;
    v.soundPulse = p.sound_pulse;
    // A number outside 1..LanguageCount falls back to 2.
    v.language = (g.LanguageIndex >= 1 && g.LanguageIndex <= g.LanguageCount) ? g.LanguageIndex : 2;
    return v;
}

SyssetValues syssetDefaults(const AppGlobals &g)
{
    SyssetValues v = syssetFromSettings(g); // the hospital texts stay as shown
    v.inches = false;
    v.dateIndex = g.LanguageIndex == 1 ? 0 : 1;
    v.celsius = true;
    v.spo2color = 255;
    v.prcolor = 32768;
    v.trendline = 3;
    v.reportline = 3;
    v.limits = {QStringLiteral("90"), QStringLiteral("50"), QStringLiteral("120")};
    v.soundWarn = true;
    v.soundPulse = false;
    v.language = g.DefaultLanguage;
    return v;
}

LimitCheck checkAlarmLimits(std::array<QString, 3> &limits)
{
    // Two passes: the texts are all parsed before a range is tested. With 84, 5x, 120 the answer
    // is NotInteger for edit 1, not OutOfRange for edit 0.
    for (int i = 0; i < 3; ++i) {
        QString &t = limits[size_t(i)];
        t = t.trimmed();
        // Empty is no fault yet; the range pass turns it into the lower bound.
        if (t.isEmpty())
            continue;
        int value = 0;
        // Notations with $ or x are refused even where parseInteger takes them.
        if (!IniFile::parseInteger(t, &value) || t.contains(QLatin1Char('$'))
            || t.contains(QLatin1Char('x'), Qt::CaseInsensitive))
            return {LimitCheck::Result::NotInteger, i};
        t = QString::number(value);
    }
    for (int i = 0; i < 3; ++i) {
        QString &t = limits[size_t(i)];
        const LimitRule rule = kLimitRules[i];
        if (t.isEmpty() || t.toInt() < rule.low) {
            // The text is corrected but the check still fails, so the user sees the new value
            // before it is saved.
            t = QString::number(rule.low);
            return {LimitCheck::Result::OutOfRange, i};
        }
        if (t.toInt() > rule.high) {
            t = QString::number(rule.high);
            return {LimitCheck::Result::OutOfRange, i};
        }
    }
    return {};
}

int saveSysset(AppGlobals &g, const SyssetValues &v)
{
    // Paths and index are taken before LanguageIndex changes below; afterwards they would name the
    // new language's file.
    const QString paraPath = g.paraIniPath();
    const QString languagePath = g.languageFilePath();
    const int languageFileIndex = g.LanguageIndex;

    ParaSettings &p = g.para;
    // Without a checked radio button the stored unit stays; the same holds for celsius below.
    if (v.inches)
        p.paraunit = *v.inches;
    p.spo2color = v.spo2color;
    p.prcolor = v.prcolor;
    p.trendline = uint8_t(v.trendline);
    p.reportline = uint8_t(v.reportline);
    p.hospitalName = v.hospitalName;
    p.hospaddr = v.hospaddr;
    p.hosptel = v.hosptel;
    p.hospfax = v.hospfax;
    p.FormatDateI = v.dateIndex;
    // The clamp keeps the array access within the three formats.
    p.FormatDate = kDateFormats[size_t(qBound(0, v.dateIndex, 2))];
    p.spo2Low = v.limits[0].toInt();
    p.prLow = v.limits[1].toInt();
    p.prHigh = v.limits[2].toInt();
    p.sound_warn = v.soundWarn;
    p.sound_pulse = v.soundPulse;
    if (v.celsius)
        p.unit_tempC = *v.celsius;
    const int oldLanguage = g.LanguageIndex;
    g.LanguageIndex = v.language;
    p.lan = v.language;

    const bool paraWritten = editIniAtomically(paraPath, "WINDOWS-1252", [&](IniFile &f) {
        const QString s = kParaSection;
        f.writeInteger(s, QStringLiteral("spo2color"), p.spo2color);
        f.writeInteger(s, QStringLiteral("prcolor"), p.prcolor);
        f.writeInteger(s, QStringLiteral("trendline"), p.trendline);
        f.writeInteger(s, QStringLiteral("reportline"), p.reportline);
        f.writeString(s, QStringLiteral("hospitalName"), p.hospitalName);
        f.writeString(s, QStringLiteral("hospaddr"), p.hospaddr);
        f.writeString(s, QStringLiteral("hosptel"), p.hosptel);
        f.writeString(s, QStringLiteral("hospfax"), p.hospfax);
        f.writeInteger(s, QStringLiteral("lan"), v.language);
        f.writeInteger(s, QStringLiteral("spo2Low"), p.spo2Low);
        f.writeInteger(s, QStringLiteral("prLow"), p.prLow);
        f.writeInteger(s, QStringLiteral("prHigh"), p.prHigh);
        f.writeBool(s, QStringLiteral("sound_warn"), p.sound_warn);
        f.writeBool(s, QStringLiteral("sound_pulse"), p.sound_pulse);
    });
    // Leaves before the language file is touched, so a failure here changes neither file's
    // partner.
    if (!paraWritten)
        throw std::runtime_error(("Cannot write " + paraPath).toStdString());

    // These four belong to the language that was in effect when OK was pressed.
    if (QFileInfo(languagePath).isFile()) {
        // The code page goes with the file's own language, hence the saved index and not
        // g.LanguageIndex, which is already the new one.
        const bool written = editIniAtomically(languagePath, legacyCodePage(languageFileIndex), [&](IniFile &f) {
            f.writeBool(kParaSection, QStringLiteral("paraunit"), p.paraunit);
            f.writeString(kParaSection, QStringLiteral("FormatDate"), p.FormatDate);
            f.writeInteger(kParaSection, QStringLiteral("FormatDateI"), p.FormatDateI);
            f.writeBool(QStringLiteral("Parameter"), QStringLiteral("unit_tempC"), p.unit_tempC);
        });
        if (!written)
            throw std::runtime_error(("Cannot write " + languagePath).toStdString());
    }
    return oldLanguage;
}

bool rewriteSexNames(db::Database &db, const std::array<QString, 3> &sexNames, bool languageChanged)
{
    db::PatientListRepository patients(db);
    bool stale = false;
    // One stale text is enough to stop looking. A null result does not count as stale.
    for (int idx = 1; idx <= 2 && !stale; ++idx) {
        const QVariant first = patients.firstSexName(idx);
        if (!first.isNull() && first.toString() != sexNames[size_t(idx)])
            stale = true;
    }
    if (!stale && !languageChanged)
        return false;
    // One transaction for both updates; commit comes after the second, so the texts do not end up
    // half in one language.
    db::Transaction tx(db);
    for (int idx = 1; idx <= 2; ++idx)
        patients.setSexName(idx, sexNames[size_t(idx)]);
    tx.commit();
    return true;
}

} // namespace tl::core
