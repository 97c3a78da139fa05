#include "kv71container.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace tl::kv71 {

namespace {

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr qint64 kReadPiece = 1 << 20;

SplitResult refused(const Kv71Texts &texts)
{
    SplitResult r;
    r.messages << texts.fileErr;
    return r;
}

} // namespace

Kv71Head Kv71Head::parse(std::span<const uint8_t, kHeadSize> head)
{
    const uint8_t *h = head.data();
    Kv71Head r;
    r.year = le16(h + 2);
    r.month = h[4];
    r.day = h[5];
    r.hour = h[6];
    r.minute = h[7];
    r.second = h[8];
    r.snoreFlag = h[14];
    r.compressFlag = h[18];
    r.segLen = le16(h + 19);
    r.segCnt = le32(h + 21);
    r.dataLen = le32(h + 25);
    r.fwVersion = h[29];
    QByteArray id;
    for (int k = 42; k < 54 && h[k] != 0; ++k)
        id.append(static_cast<char>(h[k]));
    r.deviceId = QString::fromLatin1(id);
    return r;
}

std::optional<TDateTime> Kv71Head::startTime() const
{
    if (!QDate(year, month, day).isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second);
}

QString Kv71Head::dateNumbers() const
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6").arg(year).arg(month).arg(day).arg(hour).arg(minute).arg(second);
}

double Kv71Head::firmware() const { return ((fwVersion >> 4) * 10 + (fwVersion & 0x0F)) / 10.0; }

QString recordingNumber(int i) { return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')); }

SplitResult scanKv71Container(std::span<const uint8_t> data, const Kv71Texts &texts)
{
    const auto size = static_cast<qint64>(data.size());
    if (size < 4)
        return refused(texts);
    const uint32_t count = le32(data.data());
    if (count > kMaxRecordings)
        return refused(texts);
    if (count > 0 && kPositionTable + 4 * static_cast<qint64>(count) > size)
        return refused(texts);

    SplitResult r;
    r.ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        const qint64 position = le32(data.data() + kPositionTable + 4 * i);
        if (position + kHeadSize > size)
            return refused(texts);
        const Kv71Head head = Kv71Head::parse(data.subspan(static_cast<size_t>(position)).first<kHeadSize>());
        const auto start = head.startTime();
        if (!start) {
            r.messages << texts.fileErr + QStringLiteral("  -> ") + QString::number(i + 1) + QStringLiteral(" : ")
                              + head.dateNumbers();
            break;
        }
        if (position + kHeadSize + static_cast<qint64>(head.dataLen) > size)
            return refused(texts);
        r.recordings.push_back({static_cast<int>(i), position, head, *start});
    }
    return r;
}

SplitResult splitKv71Dat(const QString &datPath, const QString &workFolder, const Kv71Texts &texts,
                         const std::function<void(qint64 at)> &beforePiece)
{
    QFile file(datPath);
    if (!file.open(QIODevice::ReadOnly))
        return refused(texts);
    // Read in pieces, not mapped: the file lies on the device's volume, and
    // a volume that goes away (the cable pulled) must be a read error, not
    // a fault that ends the program. A file that ends early is one too.
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.resize(size);
    for (qint64 at = 0; at < size;) {
        if (beforePiece)
            beforePiece(at);
        const qint64 got = file.read(bytes.data() + at, qMin<qint64>(kReadPiece, size - at));
        if (got <= 0)
            return refused(texts);
        at += got;
    }
    const auto *mapped = reinterpret_cast<const uchar *>(bytes.constData());
    const std::span<const uint8_t> data(mapped, static_cast<size_t>(size));
    SplitResult r = scanKv71Container(data, texts);
    if (!r.ok)
        return r;
    if (!QDir().mkpath(workFolder)) {
        r.ok = false;
        r.recordings.clear();
        r.messages = QStringList{texts.folderCreateFail.arg(QDir::toNativeSeparators(workFolder))};
        return r;
    }
    QStringList written;
    for (const auto &rec : r.recordings) {
        const QString path = workFolder + QLatin1Char('/') + recordingNumber(rec.index) + QStringLiteral(".DAT");
        QFile out(path);
        const qint64 length = kHeadSize + static_cast<qint64>(rec.head.dataLen);
        const bool good = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                          && out.write(reinterpret_cast<const char *>(mapped + rec.position), length) == length
                          && out.flush();
        out.close();
        written << path;
        if (!good) {
            for (const auto &p : written)
                QFile::remove(p);
            return refused(texts);
        }
    }
    return r;
}

} // namespace tl::kv71
