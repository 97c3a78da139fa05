/*
 * Keeps an INI file as a list of text lines and works on those lines directly, so comments, blank
 * lines and order survive a write. Look-ups go through locate, which gives the line numbers of a
 * section, its end and a key; the typed readers then parse the string found there. Reads use the
 * lines of the last load. Writers take the lock, reload, change the lines and save, in that order,
 * so that keys another program wrote in the meantime are kept.
 */
#include "tl/inifile.h"

#include "tl/storedfile.h"
#include "tl/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tl {
namespace {

// A value is at most 2047 characters, as the classic readers return.
constexpr int kMaxValueLength = 2047;

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The section name of a "[name]" line, or a null string for other lines.
QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const int close = t.indexOf(QLatin1Char(']'));
    // A missing closing bracket is tolerated: "[Setup" gives Setup. Text after the bracket is
    // ignored.
    return t.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

bool splitKeyLine(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t) || t.startsWith(QLatin1Char('[')))
        return false;
    // The first = splits, so a=b=c is key a with value b=c.
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        // One matching pair of quotes comes off after trimming, so blanks inside the quotes
        // survive. The size test keeps a lone quote from counting as both ends.
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        *value = v.left(kMaxValueLength);
    }
    return true;
}

// The same two readings over views, for the look-ups: no string is made
// per line (a language file is read key by key, a few hundred times).
bool sectionNameView(QStringView line, QStringView *name)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

// Has to accept the same lines as splitKeyLine: locate finds a key with this one, and readString
// and setLine then split the found line without checking the result.
bool keyView(QStringView line, QStringView *key)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))
        || t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    return true;
}

// Two programs may write keys of one file. A write re-reads the file and
// replaces it by rename, so a lock on the file itself would go with the old
// inode: the writers meet on an advisory lock of "<name>.lock" instead,
// held from the re-read to the rename. Readers take none: they see either
// the old or the new file, never a torn one.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return; // no folder: the write fails on its own
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace

IniFile::IniFile(QString path, const char *legacyCodePage) : m_path(std::move(path)), m_legacyCodePage(legacyCodePage)
{
    reload();
}

bool IniFile::exists() const { return QFileInfo(m_path).isFile(); }

void IniFile::reload()
{
    // Cleared before the open, so a file that cannot be opened counts as empty.
    m_lines.clear();
    m_crlf = false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // One CRLF anywhere makes save write CRLF on all lines.
    m_crlf = bytes.contains("\r\n");
    QString text = decodeText(bytes, m_legacyCodePage);
    text.remove(QLatin1Char('\r'));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty piece at the end. It is dropped because save adds the
    // break again; otherwise each write would add a blank line.
    if (!m_lines.isEmpty() && m_lines.back().isEmpty())
        m_lines.removeLast();
}

// Finds the first section of that name and the first matching key in it, both ignoring case; a
// later section of the same name is not searched. A null key asks for the section alone. Without
// toSectionEnd the scan stops at the key, and sectionEnd then covers just the lines seen.
IniFile::Location IniFile::locate(const QString &section, const QString &key, bool toSectionEnd) const
{
    Location loc;
    QStringView name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (sectionNameView(m_lines.at(i), &name) && name.compare(section, Qt::CaseInsensitive) == 0) {
            loc.sectionLine = i;
            break;
        }
    }
    if (loc.sectionLine < 0)
        return loc;
    loc.sectionEnd = loc.sectionLine + 1;
    QStringView k;
    for (int i = loc.sectionLine + 1; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        if (sectionNameView(line, &name))
            break;
        if (!QStringView(line).trimmed().isEmpty())
            loc.sectionEnd = i + 1;
        if (loc.keyLine < 0 && !key.isNull() && keyView(line, &k) && k.compare(key, Qt::CaseInsensitive) == 0) {
            loc.keyLine = i;
            if (!toSectionEnd)
                break;
        }
    }
    return loc;
}

// The default stands in for a missing key, not for an empty value: "key=" gives an empty string.
QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Location loc = locate(section, key, false);
    if (loc.keyLine < 0)
        return defaultValue;
    QString k, v;
    splitKeyLine(m_lines.at(loc.keyLine), &k, &v);
    return v;
}

// Takes an optional sign, then decimal digits, or hexadecimal ones after $ or 0x. *value is set
// only on success.
bool IniFile::parseInteger(const QString &text, int *value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    // toLongLong would take a sign or blanks of its own, so "--5" and "+ 5" are refused here.
    for (QChar c : t) {
        // The range first: isxdigit() takes only values of unsigned char.
        if (c.unicode() >= 128 || !(base == 16 ? isxdigit(c.unicode()) : c.isDigit()))
            return false;
    }
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -magnitude : magnitude;
    // The sign is applied first, so -2147483648 passes and 2147483648 does not.
    if (base == 10 && (signedValue < INT32_MIN || signedValue > INT32_MAX))
        return false;
    // Hexadecimal is read as a 32-bit pattern: $FFFFFFFF gives -1, and -$10 gives -16.
    if (base == 16 && magnitude > 0xFFFFFFFFLL)
        return false;
    *value = base == 16 ? int(uint32_t(signedValue)) : int(signedValue);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key), &value) ? value : defaultValue;
}

// A number other than 0 is true; a word such as "true" does not parse and gives the default.
bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double defaultValue) const
{
    bool ok = false;
    const double v = readString(section, key).trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::sectionExists(const QString &section) const { return locate(section, QString()).sectionLine >= 0; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return locate(section, key, false).keyLine >= 0;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    const Location loc = locate(section, QString());
    if (loc.sectionLine < 0)
        return result;
    for (int i = loc.sectionLine + 1; i < loc.sectionEnd; ++i) {
        QString k;
        if (splitKeyLine(m_lines.at(i), &k, nullptr))
            result << k;
    }
    return result;
}

bool IniFile::setLine(const QString &section, const QString &key, const QString &value)
{
    QString v = value;
    // A line break inside the value would split it, and the rest could read back as a key or a
    // section.
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const Location loc = locate(section, key);
    if (loc.keyLine >= 0) {
        QString k, old;
        splitKeyLine(m_lines.at(loc.keyLine), &k, &old);
        // A value the key already holds: the file stays as it is (no
        // rewrite, no syncs; its spelling and encoding are kept).
        if (old == v)
            return false;
        m_lines[loc.keyLine] = k + QLatin1Char('=') + v;
    } else if (loc.sectionLine >= 0) {
        m_lines.insert(loc.sectionEnd, key + QLatin1Char('=') + v);
    } else {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + v;
    }
    return true;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const WriteLock lock(m_path);
    reload();
    if (!setLine(section, key, value))
        return true;
    return save();
}

bool IniFile::writeStrings(const QString &section, const QList<std::pair<QString, QString>> &keyValues)
{
    // One lock and one save serve the whole list, so readers see none or all of the new values.
    const WriteLock lock(m_path);
    reload();
    bool changed = false;
    // setLine stands first in the || because it has to run for every pair, also once changed is
    // true.
    for (const auto &[key, value] : keyValues)
        changed = setLine(section, key, value) || changed;
    return !changed || save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const WriteLock lock(m_path);
    reload();
    const Location loc = locate(section, key);
    if (loc.keyLine < 0)
        return true;
    m_lines.removeAt(loc.keyLine);
    return save();
}

bool IniFile::eraseSection(const QString &section)
{
    const WriteLock lock(m_path);
    reload();
    const Location loc = locate(section, QString());
    if (loc.sectionLine < 0)
        return true;
    // Runs to the next section header rather than to sectionEnd, so the blank lines after the
    // section go too.
    int end = loc.sectionLine + 1;
    while (end < m_lines.size() && sectionName(m_lines.at(end)).isNull())
        ++end;
    m_lines.erase(m_lines.begin() + loc.sectionLine, m_lines.begin() + end);
    return save();
}

bool IniFile::save()
{
    // Like the classic writer, a missing folder is not created.
    if (!QFileInfo(m_path).absoluteDir().exists())
        return false;
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = m_lines.join(eol);
    if (!m_lines.isEmpty())
        text += eol;
    // The whole file is written as UTF-8, also when it was read in the legacy code page.
    return storeFile(m_path, text.toUtf8());
}

} // namespace tl
