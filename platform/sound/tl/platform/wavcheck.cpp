/*
 * Walks the chunks of a RIFF file and returns the first reason it is no complete PCM WAV, or an
 * empty string. Other chunks may stand before the data and are skipped by their declared size.
 */
#include "tl/platform/wavcheck.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace tl::platform {

QString wavProblem(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return QStringLiteral("missing");
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + f.errorString();
    // RIFF header, then chunks; we need "fmt " (PCM) before "data".
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("not a WAV file");
    bool pcm = false;
    // Ends the walk after 64 chunk headers, however many tiny chunks the file holds.
    for (int guard = 0; guard < 64; ++guard) {
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            // Reads at most 64 bytes, whatever size the chunk claims; the rest is skipped below.
            const QByteArray fmt = f.read(qMin<quint32>(size, 64));
            if (fmt.size() < 16)
                return QStringLiteral("short format chunk");
            pcm = qFromLittleEndian<quint16>(fmt.constData()) == 1;
            f.skip(qint64(size) - fmt.size() + (size & 1));
            if (!pcm)
                return QStringLiteral("not PCM");
        } else if (chunk.startsWith("data")) {
            if (!pcm)
                return QStringLiteral("data before format");
            // pos() is now just past the data header, so 100 declared bytes with 50 present is
            // short, and so is a size of zero.
            return size > 0 && f.size() >= f.pos() + size ? QString() : QStringLiteral("short data");
        } else {
            // RIFF pads odd chunks to an even length, so a size of 3 skips 4 bytes.
            f.skip(qint64(size) + (size & 1));
        }
    }
    return QStringLiteral("no data chunk");
}

} // namespace tl::platform
