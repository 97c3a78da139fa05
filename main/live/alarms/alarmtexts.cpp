#include "live/alarms/alarmtexts.h"

#include "core/texts/languagefile.h"

namespace tl::live {

namespace {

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
};

const QString kSection = QStringLiteral("Var_def");

} // namespace

LiveTexts LiveTexts::load(const core::LanguageFile &file)
{
    LiveTexts t;
    for (const auto &k : kTexts) {
        const QString v = file.text(kSection, QLatin1String(k.key));
        if (!v.isEmpty())
            t.*(k.slot) = v;
    }
    return t;
}

QString LiveTexts::soundWarning(const QStringList &files) const
{
    return soundsCannotPlay.arg(files.join(QStringLiteral(", ")));
}

std::vector<core::TextKey> liveTextKeys()
{
    std::vector<core::TextKey> keys;
    for (const auto &k : kTexts)
        keys.push_back({kSection, QLatin1String(k.key)});
    return keys;
}

} // namespace tl::live
