/*
 * Unpacks a gzip-compressed tar archive into a folder as one forward stream. extractTarGz wraps
 * the zlib handle as a TarSource and a FolderSink as the receiver, then readTar pulls 512-byte
 * headers and file data from the one and pushes entries into the other. For a file the sink sees
 * beginFile, then data for each chunk, then endFile. A sink call that returns false stops the walk
 * with SinkFailed, which extractTarGz turns into NoSpace when the sink has noted a shortage.
 */
#include "tarreader.h"

#include "safepath.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstring>
#include <optional>

namespace tl::updater {

namespace {

constexpr qint64 kBlock = 512;
// Bounds the memory taken for a pax header, whose data is held whole, unlike file data, which
// passes through in chunks.
constexpr qint64 kPaxMax = 64 * 1024;

// Loops because a source may give fewer bytes than asked. An end of input before size bytes is
// Truncated, and a size of 0 succeeds without calling the source.
bool readFully(const TarSource &source, char *buffer, qint64 size, TarError *error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = source(buffer + done, size - done);
        if (n < 0) {
            *error = TarError::ReadFailed;
            return false;
        }
        if (n == 0) {
            *error = TarError::Truncated;
            return false;
        }
        done += n;
    }
    return true;
}

// An octal number field: digits, optionally led by blanks and ended by NUL
// or blank. Base-256 (binary) sizes are refused.
bool octalField(const char *field, int width, qint64 *value)
{
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    qint64 v = 0;
    int digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        // Checked before multiplying: v is at most 2^58 here, so v * 8 + 7 stays near 2^61 and
        // cannot overflow.
        if (v > (qint64(1) << 58))
            return false;
        v = v * 8 + (field[i] - '0');
    }
    for (; i < width; ++i) {
        if (field[i] != ' ' && field[i] != '\0')
            return false;
    }
    *value = v;
    // A blank field fails, though value has by then been set to 0.
    return digits > 0;
}

// A name that fills its field has no ending NUL, so the length is bounded by the width.
QString textField(const char *field, int width)
{
    return QString::fromUtf8(field, qsizetype(strnlen(field, size_t(width))));
}

bool allZero(const char *block)
{
    for (qint64 i = 0; i < kBlock; ++i) {
        if (block[i] != 0)
            return false;
    }
    return true;
}

// What a pax header overrides for the entry after it; an unset member leaves the entry's own
// header field in force.
struct PaxValues {
    std::optional<QString> path;
    std::optional<qint64> size;
};

// The records of a pax header; values is null for a global header, whose
// keys are read but not used.
TarError parsePax(const QByteArray &data, PaxValues *values)
{
    qsizetype at = 0;
    while (at < data.size()) {
        if (data.at(at) == '\0')
            break; // padding some writers leave
        const qsizetype space = data.indexOf(' ', at);
        if (space < 0)
            return TarError::BadHeader;
        bool ok = false;
        // Example: "12 path=a/b" and a newline is 2 + 1 + 8 + 1 = 12 bytes. With at 0 and space 2,
        // the record is the 12 - 2 - 2 = 8 bytes from offset 3, "path=a/b". The lower bound on
        // length keeps the count passed to mid from going negative, which would take everything up
        // to the end.
        const qint64 length = data.mid(at, space - at).toLongLong(&ok, 10);
        // Compared with what is left of the header, never added to: a length
        // near the largest number would wrap.
        if (!ok || length <= space - at + 1 || length > data.size() - at || data.at(at + length - 1) != '\n')
            return TarError::BadHeader;
        const QByteArray record = data.mid(space + 1, length - (space - at) - 2);
        const qsizetype equals = record.indexOf('=');
        // Zero is refused as well as -1: a record needs a key before its equals sign.
        if (equals <= 0)
            return TarError::BadHeader;
        const QByteArray key = record.left(equals);
        const QByteArray value = record.mid(equals + 1);
        if (key.startsWith("GNU.sparse"))
            return TarError::Refused;
        if (values && key == "path") {
            values->path = QString::fromUtf8(value);
        } else if (values && key == "size") {
            const qint64 size = value.toLongLong(&ok, 10);
            if (!ok || size < 0)
                return TarError::BadHeader;
            values->size = size;
        }
        at += length;
    }
    return TarError::None;
}

} // namespace

TarError readTar(const TarSource &source, TarSink &sink, const TarLimits &limits)
{
    char header[kBlock];
    char buffer[64 * 1024];
    qint64 entries = 0;
    qint64 bytes = 0;
    TarError error = TarError::None;
    // Filled by an 'x' header and cleared once the next file or folder has taken its values; a 'g'
    // header in between leaves it alone.
    PaxValues pax; // for the next entry
    bool paxPending = false;
    for (;;) {
        const qint64 n = source(header, kBlock);
        // An end without zero blocks is taken, but not one right after a pax
        // header, whose entry never came.
        if (n == 0)
            return entries > 0 && !paxPending ? TarError::None : TarError::Truncated;
        if (n < 0)
            return TarError::ReadFailed;
        // A short first read is topped up to a full block, so only an end exactly between blocks
        // counts as the end of the archive.
        if (n < kBlock && !readFully(source, header + n, kBlock - n, &error))
            return error;
        // The first zero block ends the walk; what follows it is not read.
        if (allZero(header))
            return paxPending ? TarError::Truncated : TarError::None;

        qint64 checksum = 0;
        if (!octalField(header + 148, 8, &checksum))
            return TarError::BadHeader;
        // The checksum's own eight bytes count as blanks, 8 * 32 = 256 in all, and the others as
        // unsigned, so bytes above 127 add the same on every platform.
        qint64 sum = 0;
        for (qint64 i = 0; i < kBlock; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        if (sum != checksum)
            return TarError::BadHeader;
        const char type = header[156];
        qint64 size = 0;
        // A failure is only remembered here, since a pax size may stand in for an unreadable
        // field.
        const bool sizeRead = octalField(header + 124, 12, &size);
        // Pax headers count as entries too, so a long run of them also meets the limit.
        if (++entries > limits.maxEntries)
            return TarError::TooLarge;

        if (type == 'x' || type == 'g') {
            if (!sizeRead)
                return TarError::BadHeader;
            if (paxPending && type == 'x')
                return TarError::BadHeader; // two in a row
            if (size > kPaxMax)
                return TarError::TooLarge;
            QByteArray data(size, '\0');
            if (!readFully(source, data.data(), size, &error))
                return error;
            // Data is filled up to whole blocks: 700 bytes leave 188 in the last block, so 324 are
            // skipped; 512 bytes give (512 - 0) % 512 = 0. Without this the next header would be
            // read from the wrong offset.
            const qint64 padding = (kBlock - size % kBlock) % kBlock;
            if (padding > 0 && !readFully(source, buffer, padding, &error))
                return error;
            if (type == 'x') {
                pax = {};
                paxPending = true;
            }
            const TarError parsed = parsePax(data, type == 'x' ? &pax : nullptr);
            if (parsed != TarError::None)
                return parsed;
            continue;
        }

        const bool isFile = type == '0' || type == '\0';
        const bool isFolder = type == '5';
        if (!isFile && !isFolder)
            return TarError::Refused;
        // A pax size stands for the field (which may hold a base-256 number).
        if (paxPending && pax.size)
            size = *pax.size;
        else if (!sizeRead)
            return TarError::BadHeader;
        if (size > limits.maxBytes)
            return TarError::TooLarge;

        QString path = textField(header, 100);
        if (std::memcmp(header + 257, "ustar", 5) == 0) {
            const QString prefix = textField(header + 345, 155);
            if (!prefix.isEmpty())
                path = prefix + QLatin1Char('/') + path;
        }
        // Replaces the name and the prefix together, before the path checks, so a pax path passes
        // them like any other.
        if (paxPending && pax.path)
            path = *pax.path;
        // Cleared here, before the checks and the continue for folders, so the values serve one
        // entry.
        paxPending = false;
        pax = {};
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        while (path.startsWith(QLatin1String("./")))
            path.remove(0, 2);
        // An entry such as "./" has become "." by now. It names the target folder itself, so there
        // is nothing to make and no path to check; a file with such a name still goes through the
        // check.
        const bool archiveRoot = isFolder && (path.isEmpty() || path == QLatin1String("."));
        std::optional<QString> checked;
        if (!archiveRoot) {
            checked = checkedRelativePath(path);
            if (!checked || path.contains(QLatin1Char('\\')))
                return TarError::UnsafePath;
        }

        if (isFolder) {
            if (size != 0)
                return TarError::BadHeader;
            if (!archiveRoot && !sink.folder(*checked))
                return TarError::SinkFailed;
            continue;
        }
        // Compared with what the limit leaves, so no size (a pax one may be
        // any 64-bit number) can wrap the total and switch the limit off.
        if (size > limits.maxBytes - bytes)
            return TarError::TooLarge;
        bytes += size;
        qint64 mode = 0644;
        // octalField may have stored 0 before failing on a blank field, so the default has to be
        // set again.
        if (!octalField(header + 100, 8, &mode))
            mode = 0644;
        // The mask drops the set-id and sticky bits: 04755 arrives as 0755. A file of size 0 skips
        // the loop below but still gets beginFile and endFile, so it is created empty.
        if (!sink.beginFile(*checked, size, int(mode & 0777)))
            return TarError::SinkFailed;
        qint64 left = size;
        while (left > 0) {
            const qint64 chunk = qMin<qint64>(left, sizeof buffer);
            if (!readFully(source, buffer, chunk, &error))
                return error;
            if (!sink.data(buffer, chunk))
                return TarError::SinkFailed;
            left -= chunk;
        }
        if (!sink.endFile())
            return TarError::SinkFailed;
        const qint64 padding = (kBlock - size % kBlock) % kBlock;
        if (padding > 0 && !readFully(source, buffer, padding, &error))
            return error;
    }
}

namespace {

// Stores entries below a root folder while watching the free space. It keeps references to onBytes
// and space, so both must outlive it, as the parameters of extractTarGz do.
class FolderSink final : public TarSink
{
public:
    FolderSink(QString root, const std::function<void(qint64)> &onBytes, const SpaceWatch &space)
        : m_root(std::move(root)), m_onBytes(onBytes), m_space(space)
    { }

    bool folder(const QString &path) override
    {
        const std::optional<QString> target = pathBelow(m_root, path);
        return target && QDir().mkpath(*target);
    }
    bool beginFile(const QString &path, qint64 size, int mode) override
    {
        m_entryLeft = size;
        // Small files are checked together, once the bytes since the last
        // check reach the step.
        if ((!m_checked || m_sinceCheck + size >= SpaceWatch::kCheckEvery) && !roomLeft())
            return false;
        const std::optional<QString> target = pathBelow(m_root, path);
        if (!target)
            return false;
        const qsizetype slash = target->lastIndexOf(QLatin1Char('/'));
        // An archive may hold a file without an entry for its folder, or ahead of it, so the
        // parent is made here.
        if (!QDir().mkpath(target->left(slash)))
            return false;
        m_file.setFileName(*target);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        m_current = path;
        m_mode = mode;
        return true;
    }
    bool data(const char *bytes, qint64 size) override
    {
        // Repeats the check inside a large file: with the 64 KiB chunks of readTar, after every 16
        // of them.
        if (m_sinceCheck >= SpaceWatch::kCheckEvery && !roomLeft())
            return false;
        if (m_file.write(bytes, size) != size)
            return false;
        m_written += size;
        m_sinceCheck += size;
        m_entryLeft -= size;
        if (m_onBytes)
            m_onBytes(size);
        return true;
    }
    bool endFile() override
    {
        // Buffered bytes may reach the disk only now, so a write can still fail here; the result
        // is taken before close.
        const bool ok = m_file.flush() && m_file.error() == QFileDevice::NoError;
        // Write bits for group and others are not carried over: mode 0775 ends as 0755 where the
        // system has such permissions.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (m_mode & 0100)
            permissions |= QFileDevice::ExeOwner;
        if (m_mode & 040)
            permissions |= QFileDevice::ReadGroup;
        if (m_mode & 010)
            permissions |= QFileDevice::ExeGroup;
        if (m_mode & 04)
            permissions |= QFileDevice::ReadOther;
        if (m_mode & 01)
            permissions |= QFileDevice::ExeOther;
        m_file.setPermissions(permissions);
        m_file.close();
        // An archive may name a path twice; the later data replaces the earlier, and the path is
        // listed once.
        if (ok && !files.contains(m_current))
            files.append(m_current);
        return ok;
    }

    // The files written, the one being written included.
    void removeWritten()
    {
        // Closed first because Windows does not remove an open file. The file in progress is not
        // in the list yet, so it is removed by its own name; folders stay.
        if (m_file.isOpen())
            m_file.close();
        if (!m_current.isEmpty())
            QFile::remove(m_file.fileName());
        for (const QString &path : std::as_const(files)) {
            if (const std::optional<QString> target = pathBelow(m_root, path))
                QFile::remove(*target);
        }
        files.clear();
    }

    QStringList files;
    bool spaceShort = false;
    qint64 spaceWanted = 0;
    qint64 spaceFree = 0;

private:
    bool roomLeft()
    {
        m_checked = true;
        m_sinceCheck = 0;
        if (!m_space.freeBytes)
            return true;
        const qint64 free = m_space.freeBytes();
        if (free < 0)
            return true;
        // With 10 MB expected, 4 MB written and 1 MB left of this file, left is 6 MB, and a 2 MB
        // margin asks for 8 MB free. Once more is written than the hint promised, the difference
        // turns negative and the rest of the current file decides.
        const qint64 left = qMax(m_entryLeft, m_space.expectedTotal - m_written);
        if (free - m_space.margin >= left)
            return true;
        spaceShort = true;
        spaceWanted = left + m_space.margin;
        spaceFree = free;
        return false;
    }

    QString m_root;
    const std::function<void(qint64)> &m_onBytes;
    const SpaceWatch &m_space;
    qint64 m_written = 0;
    qint64 m_sinceCheck = 0;
    bool m_checked = false;
    qint64 m_entryLeft = 0;
    QFile m_file;
    QString m_current;
    int m_mode = 0644;
};

} // namespace

ExtractResult extractTarGz(const QString &archive, const QString &destDir, const TarLimits &limits,
                           const std::function<void(qint64)> &onBytes, const SpaceWatch &space)
{
    ExtractResult result;
    if (!QDir().mkpath(destDir)) {
        result.error = TarError::SinkFailed;
        return result;
    }
    gzFile gz = gzopen(QFile::encodeName(archive).constData(), "rb");
    if (!gz) {
        result.error = TarError::ReadFailed;
        return result;
    }
    // zlib takes a buffer size only before the first read.
    gzbuffer(gz, 128 * 1024);
    const TarSource source = [gz](char *buffer, qint64 size) -> qint64 {
        // The cap keeps the count within the int that gzread returns; readFully asks again for any
        // rest.
        const int n = gzread(gz, buffer, unsigned(qMin<qint64>(size, 1 << 30)));
        return n;
    };
    FolderSink sink(destDir, onBytes, space);
    result.error = readTar(source, sink, limits);
    gzclose(gz);
    // The sink's false came back as SinkFailed; the flag tells a shortage apart from other faults.
    // After those, the files finished so far stay on disk and in the result, so a caller must look
    // at error first.
    if (sink.spaceShort) {
        sink.removeWritten();
        result.error = TarError::NoSpace;
        result.spaceWanted = sink.spaceWanted;
        result.spaceFree = sink.spaceFree;
    }
    result.files = sink.files;
    return result;
}

} // namespace tl::updater
