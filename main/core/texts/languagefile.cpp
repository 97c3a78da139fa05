/*
 * Parses an INI-style language file into one map from section and key to text, and answers lookups
 * from it. Loading decodes the bytes and hands the text to the parser; the variant with a fallback
 * then copies in the entries that the first file lacks and logs their names. Parsing, filling and
 * lookups all build their map keys with the same function or copy them unchanged, so names match
 * without regard to case.
 */
#include "core/texts/languagefile.h"

#include "tl/inifile.h"
#include "tl/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

namespace tl::core {
namespace {

Q_LOGGING_CATEGORY(lcLanguage, "tessaloom.language", QtInfoMsg)

constexpr int kMaxValueLength = 2047;

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

} // namespace

// The separator character keeps pairs apart that would otherwise join to the same string, such as
// "ab" with "c" and "a" with "bc".
QString LanguageFile::slot(const QString &section, const QString &key)
{
    return section.toLower() + QChar(0x1F) + key.toLower();
}

std::optional<LanguageFile> LanguageFile::load(const QString &path, const char *legacyCodePage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromText(decodeText(file.readAll(), legacyCodePage));
}

std::optional<LanguageFile> LanguageFile::loadWithFallback(const QString &path, const char *legacyCodePage,
                                                           const QString &fallbackPath)
{
    std::optional<LanguageFile> file = load(path, legacyCodePage);
    // A missing main file gives nothing, even when the fallback exists. Comparing canonical paths
    // catches a file that is its own fallback, also under another spelling or through a link.
    if (!file || QFileInfo(path).canonicalFilePath() == QFileInfo(fallbackPath).canonicalFilePath())
        return file;
    const std::optional<LanguageFile> fallback = load(fallbackPath);
    if (!fallback)
        return file;
    const QStringList missing = file->fillMissing(*fallback);
    if (missing.isEmpty())
        return file;
    // Each window reads the file again when it opens: say it once per run.
    static QMutex mutex;
    // Shared by all calls, hence the mutex. Only the log message is limited to once per path; the
    // filling above happens on each load.
    static QSet<QString> logged;
    const QMutexLocker lock(&mutex);
    if (!logged.contains(path)) {
        logged.insert(path);
        qCWarning(lcLanguage).noquote() << QFileInfo(path).fileName() << "lacks" << missing.size()
                                        << "texts, shown from" << QFileInfo(fallbackPath).fileName() << ":"
                                        << missing.join(QStringLiteral(", "));
    }
    return file;
}

QStringList LanguageFile::fillMissing(const LanguageFile &fallback)
{
    QStringList taken;
    for (auto it = fallback.m_values.cbegin(); it != fallback.m_values.cend(); ++it) {
        // An entry that is present but empty counts as present and is not replaced.
        if (m_values.contains(it.key()))
            continue;
        m_values.insert(it.key(), it.value());
        QString name = it.key();
        name.replace(QChar(0x1F), QLatin1Char('/'));
        taken.push_back(name);
    }
    taken.sort();
    return taken;
}

LanguageFile LanguageFile::fromText(const QString &text)
{
    LanguageFile out;
    QString section;
    bool inSection = false;
    QSet<QString> seenSections;
    // Carriage returns are dropped wherever they stand, inside a line too,
    // as the INI reader drops them: one file reads the same through both.
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    const auto lines = QStringView(plain).split(QLatin1Char('\n'));
    for (QStringView raw : lines) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || isComment(line))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // "[Form_Hid]" has its bracket at 9, so 8 characters are taken. Without a closing
            // bracket the rest of the line is the name.
            section = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // Only the first section of a name is read, as the INI readers do.
            inSection = !seenSections.contains(section.toLower());
            seenSections.insert(section.toLower());
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines before the first section header are dropped here too, since inSection starts out
        // false.
        if (!inSection || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are removed after trimming, so they preserve spaces at the ends of a text. Just
        // one matching pair goes.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        const QString s = slot(section, key);
        // The first of several equal keys wins, and longer texts are cut to 2047 characters.
        if (!out.m_values.contains(s))
            out.m_values.insert(s, value.left(kMaxValueLength));
    }
    return out;
}

bool LanguageFile::contains(const QString &section, const QString &key) const
{
    return m_values.contains(slot(section, key));
}

QString LanguageFile::text(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto it = m_values.constFind(slot(section, key));
    return it == m_values.cend() ? defaultValue : it.value();
}

bool LanguageFile::boolean(const QString &section, const QString &key, bool defaultValue) const
{
    int v = 0;
    const auto it = m_values.constFind(slot(section, key));
    // A value that doesn't parse as an integer gives the default, just like a missing one; any
    // number other than 0 is true.
    if (it == m_values.cend() || !IniFile::parseInteger(it.value(), &v))
        return defaultValue;
    return v != 0;
}

} // namespace tl::core
