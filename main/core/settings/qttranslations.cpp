/*
 * Keeps at most one Qt translator installed for the program's language. Each call first drops the
 * earlier one, so English or a failed load leaves Qt's built-in texts in use.
 */
#include "core/settings/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace tl::core {

QString qtLocaleForLanguage(int languageIndex)
{
    // The order of LanguageFiles: Chinese, English, Tw, Italiano,
    // Portuguese, German, French.
    static const char *const kLocales[] = {"en", "zh_CN", "en", "zh_TW", "it", "pt_BR", "de", "fr"};
    // Slot 0 of the table only fills the gap before language 1; language 3 reads slot 3, zh_TW.
    if (languageIndex < 1 || languageIndex > 7)
        return QStringLiteral("en");
    return QLatin1String(kLocales[languageIndex]);
}

bool installQtTranslations(int languageIndex)
{
    // Static, because Qt keeps only the pointer and the translator must outlive this call.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = qtLocaleForLanguage(languageIndex);
    if (locale == QLatin1String("en"))
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace tl::core
