#include "kv71container.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>

namespace tl::kv71 {

namespace {

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr qint64 kReadPiece = 64 * 1024;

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

namespace {

// Reads out.size() bytes at `at`; false when they cannot all be read.
using ReadAt = std::function<bool(qint64 at, std::span<uint8_t> out)>;

// The scan over a source read piecemeal: only the count, the position table
// and the heads are read.
SplitResult scanContainer(qint64 size, const ReadAt &readAt, const Kv71Texts &texts)
{
    uint8_t countBytes[4];
    if (size < 4 || !readAt(0, countBytes))
        return refused(texts);
    const uint32_t count = le32(countBytes);
    if (count > kMaxRecordings)
        return refused(texts);
    if (count > 0 && kPositionTable + 4 * static_cast<qint64>(count) > size)
        return refused(texts);
    std::vector<uint8_t> table(4 * size_t(count));
    if (count > 0 && !readAt(kPositionTable, table))
        return refused(texts);

    SplitResult r;
    r.ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        const qint64 position = le32(table.data() + 4 * i);
        std::array<uint8_t, kHeadSize> headBytes;
        if (position + kHeadSize > size || !readAt(position, headBytes))
            return refused(texts);
        const Kv71Head head = Kv71Head::parse(headBytes);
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

// Reads exactly out.size() bytes from the file's current position.
bool readFully(QFile &file, std::span<uint8_t> out)
{
    for (size_t at = 0; at < out.size();) {
        const qint64 got = file.read(reinterpret_cast<char *>(out.data() + at), qint64(out.size() - at));
        if (got <= 0)
            return false;
        at += size_t(got);
    }
    return true;
}

} // namespace

SplitResult scanKv71Container(std::span<const uint8_t> data, const Kv71Texts &texts)
{
    return scanContainer(
        static_cast<qint64>(data.size()),
        [&](qint64 at, std::span<uint8_t> out) {
            std::memcpy(out.data(), data.data() + at, out.size());
            return true;
        },
        texts);
}

SplitResult splitKv71Dat(const QString &datPath, const QString &workFolder, const Kv71Texts &texts,
                         const std::function<void(qint64 at)> &beforePiece)
{
    QFile file(datPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refused(texts);
    // Read, not mapped: the file lies on the device's volume, and a volume
    // that goes away (the cable pulled) must be a read error, not a fault
    // that ends the program. A file that ends early is one too. Only the
    // heads and the recordings are read, a piece at a time: a night is tens
    // of megabytes, and holding the file whole costs as much again in fresh
    // pages as copying it.
    const qint64 size = file.size();
    SplitResult r = scanContainer(
        size, [&](qint64 at, std::span<uint8_t> out) { return file.seek(at) && readFully(file, out); }, texts);
    if (!r.ok)
        return r;
    if (!QDir().mkpath(workFolder)) {
        r.ok = false;
        r.recordings.clear();
        r.messages = QStringList{texts.folderCreateFail.arg(QDir::toNativeSeparators(workFolder))};
        return r;
    }
    QStringList written;
    const auto fail = [&] {
        for (const auto &p : written)
            QFile::remove(p);
        return refused(texts);
    };
    std::vector<uint8_t> piece;
    for (const auto &rec : r.recordings) {
        const QString path = workFolder + QLatin1Char('/') + recordingNumber(rec.index) + QStringLiteral(".DAT");
        QFile out(path);
        written << path;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) || !file.seek(rec.position))
            return fail();
        const qint64 length = kHeadSize + static_cast<qint64>(rec.head.dataLen);
        for (qint64 done = 0; done < length;) {
            if (beforePiece)
                beforePiece(rec.position + done);
            piece.resize(size_t(qMin<qint64>(kReadPiece, length - done)));
            if (!readFully(file, piece))
                return fail();
            // The head read again must be the head listed: else the file
            // changed under the split.
            if (done == 0 && !(Kv71Head::parse(std::span(piece).first<kHeadSize>()) == rec.head))
                return fail();
            if (out.write(reinterpret_cast<const char *>(piece.data()), qint64(piece.size())) != qint64(piece.size()))
                return fail();
            done += qint64(piece.size());
        }
    }
    // A file cut short past the last recording is refused as well.
    if (QFileInfo(datPath).size() < size)
        return fail();
    return r;
}

} // namespace tl::kv71
