#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::core {

// One language file read whole into a map, so a window's loader looks each
// text up instead of scanning the file per key. Lookups follow the
// private-profile rules of every INI file of the program: section and key
// names match without regard to case, the first section and the first key of
// a name win, values are single trimmed lines of at most 2047 characters.
class LanguageFile
{
public:
    // Reads the file; nothing when it does not exist.
    static std::optional<LanguageFile> load(const QString &path, const char *legacyCodePage = "WINDOWS-1252");
    // Parses text already in memory (tests, generated files).
    static LanguageFile fromText(const QString &text);
    // Reads the file and takes every key it lacks from the file at
    // `fallbackPath` (the shipped English file), so a half-translated, older or
    // damaged file still shows every text. The keys taken are logged once per
    // file and run. Nothing when `path` does not exist.
    static std::optional<LanguageFile> loadWithFallback(const QString &path, const char *legacyCodePage,
                                                        const QString &fallbackPath);

    // Takes every key this file lacks from `fallback`; returns the keys taken
    // as "section/key" in lower case, sorted.
    QStringList fillMissing(const LanguageFile &fallback);

    bool contains(const QString &section, const QString &key) const;
    QString text(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool boolean(const QString &section, const QString &key, bool defaultValue) const;
    int size() const { return int(m_values.size()); }

private:
    static QString slot(const QString &section, const QString &key);
    QHash<QString, QString> m_values;
};

} // namespace tl::core
