/*
 * Compares version texts and turns the bytes of the update server's version file into a checked
 * VersionFile. parseVersionFile loads the bytes into an IniText, reads the names, the mode and the
 * digests out of it, and returns an error text at the first entry it refuses. The order of its
 * steps counts: paths are checked and rewritten before updateFileName picks from them, and the
 * digests are filled in before digestOf is asked. CompareVersions stands apart from this and works
 * on two texts alone.
 */
#include "versionfile.h"

#include "safepath.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace tl::updater {

namespace {

// Step 1 of the comparison: the upper-case text cut to its number part.
QString versionCore(const QString &text)
{
    // VER is looked for first: a search for a plain V in "VER1.2" would leave "ER1.2", which is no
    // number. The bracket is cut last, so one standing before the prefix is already gone. "(Ver
    // 1.4.2) beta" gives "1.4.2".
    QString t = text.toUpper();
    qsizetype at = t.indexOf(QLatin1String("VER"));
    if (at >= 0)
        t = t.mid(at + 3).trimmed();
    at = t.indexOf(QLatin1Char('V'));
    if (at >= 0)
        t = t.mid(at + 1).trimmed();
    at = t.indexOf(QLatin1Char(')'));
    if (at >= 0)
        t = t.left(at).trimmed();
    return t;
}

// Step 2: four fields; false when one is not a number.
bool versionFields(QString rest, qint64 fields[4])
{
    // Missing and empty fields count as 0, so "1.5" gives 1, 5, 0, 0. Text after the fourth field
    // is not looked at. A number beyond the int range counts as not a number.
    bool allNumbers = true;
    for (int i = 0; i < 4; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString field = (dot >= 0 ? rest.left(dot) : rest).trimmed();
        rest = dot >= 0 ? rest.mid(dot + 1).trimmed() : QString();
        if (field.isEmpty()) {
            fields[i] = 0;
            continue;
        }
        bool ok = false;
        fields[i] = field.toInt(&ok, 10);
        if (!ok)
            allNumbers = false;
    }
    return allNumbers;
}

// Gives 32 bytes, or an empty array that the caller recognises by its size. The characters are
// checked first because QByteArray::fromHex skips those that are not hex digits instead of
// failing.
QByteArray hexDigest(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 64)
        return {};
    for (const QChar c : t) {
        if (c.unicode() > 0x7f || !isxdigit(c.unicode()))
            return {};
    }
    return QByteArray::fromHex(t.toLatin1());
}

} // namespace

int CompareVersions(const QString &newText, const QString &currentText)
{
    qint64 a[4] = {};
    qint64 b[4] = {};
    const bool numbersA = versionFields(versionCore(newText), a);
    const bool numbersB = versionFields(versionCore(currentText), b);
    if (!numbersA || !numbersB)
        return newText.compare(currentText, Qt::CaseSensitive) > 0 ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        // Both fields were parsed as int, so the 64-bit difference cannot overflow: 2147483647
        // against -1 gives 2147483648, which is then clamped to 2147483647.
        const qint64 d = a[i] - b[i];
        if (d != 0)
            return int(std::clamp<qint64>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return 0;
}

IniText::IniText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    Section *current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close > 0) {
                m_sections.append({line.mid(1, close - 1).trimmed(), {}});
                // Appending may move the sections in memory, so the pointer is taken anew after
                // each append.
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Entries before the first section and lines without a key are dropped. Only the first "="
        // divides, so "a=b=c" stores "b=c" under "a".
        if (current && eq > 0)
            current->entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

const IniText::Section *IniText::find(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

QString IniText::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries) {
            // A key that is present with nothing after its "=" returns the empty text, not the
            // default.
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return entry.second;
        }
    }
    return defaultValue;
}

int IniText::integer(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // A missing key comes back as an empty text, which toInt refuses, so it takes the same way to
    // the default as a malformed or out-of-range number.
    const int v = value(section, key).toInt(&ok, 10);
    return ok ? v : defaultValue;
}

QStringList IniText::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries)
            out.append(entry.first);
    }
    return out;
}

QStringList readNumberedList(const IniText &ini, const QString &section, const QString &prefix, int max)
{
    QStringList out;
    for (int i = 1; i <= max; ++i) {
        const QString v = ini.value(section, prefix + QString::number(i));
        if (v.isEmpty())
            break;
        out.append(v);
    }
    return out;
}

std::optional<VersionFile::Digest> VersionFile::digestOf(const QString &serverName) const
{
    // parseVersionFile stores the keys in lower case, so the lookup has to do the same.
    const auto it = digests.constFind(serverName.toLower());
    if (it == digests.constEnd())
        return std::nullopt;
    return *it;
}

// With an empty exelan list this gives an empty name, which parseVersionFile refuses.
QString VersionFile::updateFileName() const { return upMode != 0 ? exelan.value(0) : kPackageFileName; }

VersionFileResult parseVersionFile(const QByteArray &bytes)
{
    const IniText ini(bytes);
    VersionFile f;
    const QString files = QStringLiteral("files");
    f.ver = ini.value(QStringLiteral("parameter"), QStringLiteral("ver"));
    f.upMode = ini.integer(QStringLiteral("update"), QStringLiteral("up_mode"), 0);
    f.exeName = ini.value(files, QStringLiteral("exeName"));
    f.lanIdx = readNumberedList(ini, files, QStringLiteral("lanIdx"), kShortListMax);
    f.exelan = readNumberedList(ini, files, QStringLiteral("exelan"), kShortListMax);
    f.files = readNumberedList(ini, files, QStringLiteral("file"), kFileListMax);

    auto checkAll = [](QStringList &list, QString *bad) {
        for (QString &name : list) {
            const std::optional<QString> checked = checkedRelativePath(name);
            if (!checked) {
                *bad = name;
                return false;
            }
            name = *checked;
        }
        return true;
    };
    QString bad;
    if (!f.exeName.isEmpty()) {
        const std::optional<QString> checked = checkedRelativePath(f.exeName);
        if (!checked)
            return {std::nullopt, QStringLiteral("path refused: ") + f.exeName};
        f.exeName = *checked;
    }
    if (!checkAll(f.lanIdx, &bad) || !checkAll(f.exelan, &bad) || !checkAll(f.files, &bad))
        return {std::nullopt, QStringLiteral("path refused: ") + bad};

    // A key listed twice does no harm to the result: value() returns the first entry both times,
    // and the same digest is inserted again.
    for (const QString &key : ini.keys(QStringLiteral("sha256"))) {
        const QByteArray digest = hexDigest(ini.value(QStringLiteral("sha256"), key));
        bool ok = false;
        const qint64 size = ini.value(QStringLiteral("size"), key).toLongLong(&ok, 10);
        // A size of 0 passes, but a missing one does not, because its empty text is no number.
        if (digest.size() != 32 || !ok || size < 0)
            return {std::nullopt, QStringLiteral("digest refused: ") + key};
        f.digests.insert(key.toLower(), {digest, size});
    }

    const QString update = f.updateFileName();
    if (update.isEmpty() || update.contains(QLatin1Char('/')))
        return {std::nullopt, QStringLiteral("update file refused: ") + update};
    // Only the update file has to be covered. Another listed name may lack a digest, and digestOf
    // then returns nothing for it.
    if (!f.digestOf(update))
        return {std::nullopt, QStringLiteral("update file not covered: ") + update};
    return {std::move(f), {}};
}

} // namespace tl::updater
