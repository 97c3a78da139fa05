/*
 * Lists the mounts whose source lies under /dev/, each with its label and whether its device is
 * removable. mounted() first builds a map from device file to label, then walks the entries
 * parseMountInfo() found, looks up each label and asks isRemovable() for the flag. The three paths
 * given to the constructor are the only state, and the disk is read anew on every call. A mount
 * table that cannot be opened gives an empty list, not an error.
 */
#include "tl/platform/removablevolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace tl::platform {

namespace {

// mountinfo escapes blanks, tabs, new lines and back-slashes as \ooo.
QString unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape takes four characters, so three must follow the back-slash: in "My\040Stick"
        // the digits "040" are octal for 32, a blank. A back-slash whose digits do not parse is
        // kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only once all bytes are together, since a UTF-8 character may span several of them.
    return QString::fromUtf8(out);
}

// An unreadable file gives the same empty array as an empty one, so a missing attribute simply
// does not compare equal to "1".
QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> out;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super
        const qsizetype dash = f.indexOf("-");
        // The number of optional fields varies, so type and source are counted from the dash: with
        // "shared:1" alone the dash is field 7 and the source field 9. A line without a dash gives
        // -1 and is skipped here too, as is the empty piece after the last new line.
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        out.append(
            {unescape(f[4]), QString::fromLatin1(f[2]), unescape(f[dash + 2]), QString::fromLatin1(f[dash + 1])});
    }
    return out;
}

SystemRemovableVolumes::SystemRemovableVolumes(QString mountInfo, QString sysRoot, QString labelFolder)
    : m_mountInfo(std::move(mountInfo)), m_sysRoot(std::move(sysRoot)), m_labelFolder(std::move(labelFolder))
{ }

bool SystemRemovableVolumes::isRemovable(const QString &device, const QString &source) const
{
    QString block = m_sysRoot + QStringLiteral("/dev/block/") + device;
    // A FUSE mount (exFAT or NTFS through a helper) has a device number of
    // its own that names no block device: its disk is found by its source.
    if (!QFileInfo::exists(block)) {
        // Resolving links gives the kernel's own device name, which class/block uses. The path is
        // empty when the source does not exist; its last part is then used unresolved.
        const QString canonical = QFileInfo(source).canonicalFilePath();
        block = m_sysRoot + QStringLiteral("/class/block/")
                + QFileInfo(canonical.isEmpty() ? source : canonical).fileName();
        if (!QFileInfo::exists(block))
            return false;
    }
    // A partition has no "removable" of its own: its disk is the folder above.
    for (const QString &folder : {block, block + QStringLiteral("/..")}) {
        // The system follows the link before "..", so "8:17/.." is the disk's folder, not
        // dev/block. Cleaning the path beforehand would break this. The attribute ends in a new
        // line, hence trimmed().
        if (readSmall(folder + QStringLiteral("/removable")).trimmed() == "1")
            return true;
    }
    // The bus shows only in the resolved path, such as ".../usb2/2-1/sdc", not in the link's own.
    return QFileInfo(block).canonicalFilePath().contains(QStringLiteral("/usb"));
}

QList<IRemovableVolumes::Volume> SystemRemovableVolumes::mounted() const
{
    QFile file(m_mountInfo);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Device file -> label; by-label names escape blanks as \x20.
    QHash<QString, QString> labels;
    const QDir labelDir(m_labelFolder);
    // QDir::System is needed because the links lead to device files, not to regular ones.
    for (const QFileInfo &link : labelDir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        QString name = link.fileName();
        QByteArray decoded;
        const QByteArray raw = name.toUtf8();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                bool ok = false;
                const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    decoded.append(char(v));
                    i += 3;
                    continue;
                }
            }
            decoded.append(raw[i]);
        }
        // The target is made absolute and free of "..", so that it equals the canonical device
        // path looked up below.
        labels.insert(QDir::cleanPath(link.symLinkTarget()), QString::fromUtf8(decoded));
    }
    QList<Volume> out;
    for (const MountEntry &m : parseMountInfo(file.readAll())) {
        if (!m.source.startsWith(QLatin1String("/dev/")))
            continue;
        const QString device = QFileInfo(m.source).canonicalFilePath();
        // A source that cannot be resolved is looked up by its cleaned text. A device without a
        // label gives an empty string.
        const QString label = labels.value(device.isEmpty() ? QDir::cleanPath(m.source) : device);
        out.append({QDir::cleanPath(m.mountPoint), label, isRemovable(m.device, m.source)});
    }
    return out;
}

} // namespace tl::platform
