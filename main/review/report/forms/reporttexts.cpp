#include "review/report/forms/reporttexts.h"

namespace tl::report {

namespace {

const char *const HeaderKeys[] = {"Title",    "Address", "Bir",    "Height",  "ID",     "Name",
                                  "Sex",      "Weight",  "Tel",    "RcdTime", "RcdEnd", "Duration",
                                  "Analyzed", "comment", "doctor", "hosptel", "hospfax"};
const char *const ComKeys[] = {"Hipr",    "Lopr",   "mappr",  "Hispo2", "LoSpo2",
                               "mapspo2", "spo290", "spo280", "spo270", "spo260"};
const char *const DesKeys[] = {"spo2", "Pr", "Start", "End", "Dur", "Onset", "Low", "Prlo", "PrHi"};

QString read(const tl::core::LanguageFile *file, const QString &section, const char *key)
{
    return file ? file->text(section, QString::fromLatin1(key)) : QString();
}

QString odiCaption(const tl::core::LanguageFile *file)
{
    const QString desc = read(file, QStringLiteral("Var_def"), "ODIdesc");
    const QString desc2 = read(file, QStringLiteral("Var_def"), "ODIdesc2");
    return desc2.isEmpty() ? desc : desc + QStringLiteral(" = ") + desc2;
}

} // namespace

HeaderWords loadHeaderWords(const tl::core::LanguageFile *file, const QString &section)
{
    HeaderWords w;
    QString *const targets[] = {&w.Title,    &w.Address, &w.Bir,    &w.Height,  &w.ID,     &w.Name,
                                &w.Sex,      &w.Weight,  &w.Tel,    &w.RcdTime, &w.RcdEnd, &w.Duration,
                                &w.Analyzed, &w.comment, &w.doctor, &w.hosptel, &w.hospfax};
    static_assert(std::size(targets) == std::size(HeaderKeys));
    for (size_t i = 0; i < std::size(HeaderKeys); ++i)
        *targets[i] = read(file, section, HeaderKeys[i]);
    return w;
}

ComReportTexts LoadComReportTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_comReport");
    ComReportTexts t;
    t.header = loadHeaderWords(file, section);
    QString *const targets[] = {&t.Hipr,    &t.Lopr,   &t.mappr,  &t.Hispo2, &t.LoSpo2,
                                &t.mapspo2, &t.spo290, &t.spo280, &t.spo270, &t.spo260};
    static_assert(std::size(targets) == std::size(ComKeys));
    for (size_t i = 0; i < std::size(ComKeys); ++i)
        *targets[i] = read(file, section, ComKeys[i]);
    t.odi = odiCaption(file);
    return t;
}

DesReportTexts LoadDesReportTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_desReport");
    DesReportTexts t;
    t.header = loadHeaderWords(file, section);
    QString *const targets[] = {&t.spo2, &t.Pr, &t.Start, &t.End, &t.Dur, &t.Onset, &t.Low, &t.Prlo, &t.PrHi};
    static_assert(std::size(targets) == std::size(DesKeys));
    for (size_t i = 0; i < std::size(DesKeys); ++i)
        *targets[i] = read(file, section, DesKeys[i]);
    return t;
}

std::vector<tl::core::TextKey> reportFormTextKeys()
{
    std::vector<tl::core::TextKey> keys;
    for (const char *section : {"Form_comReport", "Form_desReport"})
        for (const char *k : HeaderKeys)
            keys.push_back({QString::fromLatin1(section), QString::fromLatin1(k)});
    for (const char *k : ComKeys)
        keys.push_back({QStringLiteral("Form_comReport"), QString::fromLatin1(k)});
    for (const char *k : DesKeys)
        keys.push_back({QStringLiteral("Form_desReport"), QString::fromLatin1(k)});
    // The spot-check and temperature reports: no analysed time, two titles.
    for (const char *k : HeaderKeys)
        if (QLatin1String(k) != QLatin1String("Analyzed"))
            keys.push_back({QStringLiteral("Form_PrtTemp"), QString::fromLatin1(k)});
    for (const char *k : {"TitleSpo2", "lblTotalT", "lblMax", "lblMin", "lblAve"})
        keys.push_back({QStringLiteral("Form_PrtTemp"), QString::fromLatin1(k)});
    return keys;
}

} // namespace tl::report
