#pragma once

#include "core/texts/textengine.h"

#include <array>
#include <optional>

namespace tl::core {

struct AppGlobals;

// The language file of the current language, read once for one loader run;
// nothing when the file is missing (the window then keeps its design texts).
std::optional<LanguageFile> openLanguageFile(const AppGlobals &g);

// The binding tables of the windows of the application core.
std::span<const TextBinding> aboutBindings();
std::span<const TextBinding> eventsetBindings();
std::span<const TextBinding> syssetBindings();
std::span<const TextBinding> patientBindings();

// About box: its section, then the title and the two version labels.
TextPlan aboutTextPlan(const LanguageFile &file, const QString &mainTitle, const QString &appVersion);
// "V" and the version's first number ("V" alone when it has no ".").
QString majorVersionText(const QString &appVersion);

struct PatientTextContext {
    std::array<QString, 3> sexNames;
    QString lengthUnit = QStringLiteral("cm");
    QString weightUnit = QStringLiteral("kg");
    int referenceWidth = 136; // current width of SBtnOk
};
inline constexpr int kPatientReferenceDesignWidth = 136;
TextPlan patientTextPlan(const LanguageFile &file, const PatientTextContext &context);

// The loaders, run by each window's show handler. Each returns false and
// changes nothing when the language file is missing.
bool LoadAboutTexts(const AppGlobals &g, ITextSink &sink);
bool LoadEventsetTexts(const AppGlobals &g, ITextSink &sink);
// Also reads the language file's [parameter] paraunit into the settings.
bool LoadSyssetTexts(AppGlobals &g, ITextSink &sink);

// The chart colours of the settings dialog's lists, in their order, by
// their English names; the language file names them as [Form_sysset]
// "col" + the English name.
inline constexpr std::array<const char *, 16> kChartColours{"Black", "Maroon",  "Green",  "Olive", "Navy", "Purple",
                                                            "Teal",  "Gray",    "Silver", "Red",   "Lime", "Yellow",
                                                            "Blue",  "Fuchsia", "Aqua",   "White"};
// Their names in the current language; an English name where the file has
// none.
QStringList chartColourNames(const AppGlobals &g);
bool LoadPatientTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth);

// Every (section, key) that the loaders above, LoadMainFormTexts and
// InitLanguage read: a language file shipped for the program holds them all.
std::vector<TextKey> coreTextKeys();

} // namespace tl::core
