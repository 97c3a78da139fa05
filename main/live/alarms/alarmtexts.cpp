/*
 * Fills the live messages from a language file over built-in defaults and composes the warnings
 * about sounds and refused limits. One table links each key to its member and serves both loading
 * and the key list, so the two cannot drift apart.
 */
#include "live/alarms/alarmtexts.h"

#include "core/texts/languagefile.h"

#include <tuple>
#include <algorithm>

namespace tl::live {

namespace {

// A text left out of this table would keep its default in every language.
const struct {
    const char *key;
    QString LiveTexts::*slot;
} kTexts[] = {
    {"sndCannotPlay", &LiveTexts::soundsCannotPlay},
    {"recNoPatient", &LiveTexts::noPatientNoRecord},
    {"recSaveFail", &LiveTexts::recordSaveFailed},
    {"tempCreateFail", &LiveTexts::folderCreateFail},
    {"recKept", &LiveTexts::recordKept},
    {"recRecovered", &LiveTexts::recordRecovered},
    {"recLost", &LiveTexts::recordLost},
    {"bedNotice", &LiveTexts::bedNotice},
    {"sndAlarmsOff", &LiveTexts::alarmSoundsOff},
    {"devLimitOut", &LiveTexts::deviceLimitRefused},
    {"liveNoDevice", &LiveTexts::noDeviceAnswers},
    {"sndScreenOnly", &LiveTexts::soundsScreenOnly},
};

const QString kSection = QStringLiteral("Var_def");
// The looped alarm sounds; the beat tones alone do not make alarms silent.
constexpr const char *kAlarmSoundFiles[] = {"off_warn.wav", "spo2_warn.wav", "pr_warn.wav"};

} // namespace

LiveTexts LiveTexts::load(const core::LanguageFile &file)
{
    LiveTexts t;
    for (const auto &k : kTexts) {
        const QString v = file.text(kSection, QLatin1String(k.key));
        // A key with an empty text counts as missing, so the default stays.
        if (!v.isEmpty())
            t.*(k.slot) = v;
    }
    return t;
}

// Expects bare file names, as the comparison is exact. A list of "pr_warn.wav" and "90.wav" names
// both files; once all three alarm sounds are in it, the screen-only text replaces the names. An
// empty list would give the first text with no names.
QString LiveTexts::soundWarning(const QStringList &files) const
{
    const bool noAlarmSound =
        std::ranges::all_of(kAlarmSoundFiles, [&files](const char *f) { return files.contains(QLatin1String(f)); });
    return noAlarmSound ? soundsScreenOnly : soundsCannotPlay.arg(files.join(QStringLiteral(", ")));
}

std::vector<core::TextKey> liveTextKeys()
{
    std::vector<core::TextKey> keys;
    for (const auto &k : kTexts)
        keys.push_back({kSection, QLatin1String(k.key)});
    return keys;
}

QString refusedLimitsNote(const DeviceLimits &limits, const AlarmRanges &ranges, const LiveTexts &texts)
{
    // The order must match the indexes of refused, as set by acceptDeviceLimits.
    const std::tuple<const LimitRange &, int, const char *> fields[] = {{ranges.spo2Low, limits.limits.spo2Low, "%"},
                                                                        {ranges.prLow, limits.limits.prLow, "bpm"},
                                                                        {ranges.prHigh, limits.limits.prHigh, "bpm"}};
    QStringList lines;
    for (size_t i = 0; i < 3; ++i) {
        if (!limits.refused[i])
            continue;
        const auto &[range, inEffect, unit] = fields[i];
        // Each arg() fills the lowest-numbered placeholder left, so a translation may reorder %1,
        // %2 and %3 but needs all three. A refused SpO2 low of 30 with 85 in effect gives "The
        // device reports the limit 30, outside ( 50 ~ 99 ) %: the limit 85 stays in effect."
        lines << texts.deviceLimitRefused.arg(*limits.refused[i])
                     .arg(rangeCaption(range, QLatin1String(unit)))
                     .arg(inEffect);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tl::live
