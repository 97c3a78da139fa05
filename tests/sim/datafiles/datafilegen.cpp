/*
 * Builds the bytes of the two oximeter data files in memory and, in the same pass, the contents a
 * reader should decode from them. Each record is laid out in a byte vector, copied into a ring
 * that wraps from its last position to its first, and its start is entered in a table of heads.
 * The sample functions at the end make seeded input for the two writers, up to a full ring.
 */
#include "datafilegen.h"

#include <QHash>

#include <algorithm>
#include <random>

namespace tl::sim {

using namespace tl::datafiles;

namespace {

class Image
{
public:
    explicit Image(qint64 size) : m_bytes(size, '\0') { }

    // Low byte first and without wrapping, for the counts and head tables: 0x01020304 is stored as
    // 04 03 02 01.
    void put32(uint32_t pos, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[pos + i] = char(uint8_t(v >> (8 * i)));
    }

    // Writes through the ring; returns the position after the last byte.
    uint32_t write(const Ring &ring, uint32_t pos, const std::vector<uint8_t> &data)
    {
        for (uint8_t b : data) {
            m_bytes[pos] = char(b);
            // ring.last is itself a usable position, so the wrap comes after writing it. The
            // caller keeps the total within the ring, or later records overwrite earlier ones.
            pos = pos == ring.last ? ring.first : pos + 1;
        }
        return pos;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

void append32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

TDateTime timeOf(const SimDate &d) { return encodeDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second); }

void appendPairs(std::vector<uint8_t> &out, const std::vector<uint8_t> &spo2, const std::vector<uint8_t> &pr)
{
    for (size_t j = 0; j < spo2.size(); ++j) {
        out.push_back(spo2[j]);
        out.push_back(pr[j]);
    }
}

ContinuousRecord expectedRecord(const SimDate &date, int speed, int mode, uint32_t byteCount,
                                const std::vector<uint8_t> &spo2, const std::vector<uint8_t> &pr, const QString &id)
{
    ContinuousRecord r;
    r.start = timeOf(date);
    r.speed = speed;
    r.mode = mode >= 1 && mode <= 3 ? mode : 1;
    r.byteCount = byteCount;
    r.deviceId = id;
    // Only the first kMaxSamples pairs are expected, while byteCount keeps the stored length. pr
    // must be at least as long as spo2.
    const size_t n = std::min<size_t>(spo2.size(), kMaxSamples);
    r.spo2.assign(spo2.begin(), spo2.begin() + long(n));
    r.pr.assign(pr.begin(), pr.begin() + long(n));
    // The end is the time of the last sample, not one interval later: 2560 samples at 4 s end 2559
    // * 4 = 10,236 s after the start. The division turns seconds into the days TDateTime counts.
    r.end = r.start + (int(n) - 1) * double(speed) / 86'400.0;
    return r;
}

std::vector<uint8_t> rm44Head(const SimDate &d, int modeByte, const QString &id, uint32_t length)
{
    // Five zeros, six BCD date bytes, the mode byte, the id padded with zeros, one more zero and
    // the length: 17 bytes plus kRm44IdLength.
    std::vector<uint8_t> head(5, 0);
    head.push_back(toBcd(d.year - 2000));
    for (int v : {d.month, d.day, d.hour, d.minute, d.second})
        head.push_back(toBcd(v));
    head.push_back(uint8_t(modeByte));
    const QByteArray latin = id.toLatin1().left(kRm44IdLength);
    for (int i = 0; i < kRm44IdLength; ++i)
        head.push_back(i < latin.size() ? uint8_t(latin[i]) : 0);
    head.push_back(0);
    append32(head, length);
    return head;
}

DeviceIdCounts &rowOf(DataFileContents &c, QHash<QString, int> &rows, const QString &id)
{
    // rows holds indexes because append may move the list; for the same reason the returned
    // reference is good only until the next row is added.
    auto it = rows.constFind(id);
    if (it == rows.constEnd()) {
        it = rows.insert(id, int(c.deviceIds.size()));
        c.deviceIds.append({id, 0, 0, 0});
    }
    return c.deviceIds[*it];
}

} // namespace

// Keeps the two lowest decimal digits, one per half byte: 59 gives 0x59.
uint8_t toBcd(int value) { return uint8_t(((value / 10) % 10) << 4 | (value % 10)); }

GeneratedDataFile makeOximeterDat(const QList<OximeterDatRecord> &records, uint32_t firstHead)
{
    GeneratedDataFile out;
    Image image(qint64(kOximeterRing.last) + 1);
    const Ring ring = kOximeterRing;
    uint32_t pos = firstHead ? firstHead : ring.first;
    image.put32(0, uint32_t(records.size()));
    int i = 0;
    for (const OximeterDatRecord &r : records) {
        // Six zeros, the year low byte first (2026 is EA 07), eight one-byte fields, zeros up to
        // 24 bytes, then the four-byte count: a head of 28 bytes.
        std::vector<uint8_t> bytes(6, 0);
        bytes.push_back(uint8_t(r.date.year));
        bytes.push_back(uint8_t(r.date.year >> 8));
        for (int v : {r.date.month, r.date.day, r.date.hour, r.date.minute, r.date.second, 0, r.speed, r.modeByte})
            bytes.push_back(uint8_t(v));
        bytes.resize(24, 0);
        // extraByte is added as a number but writes a single byte, so it must be 0 or 1. Three
        // pairs and the extra byte give 7.
        const uint32_t byteCount = uint32_t(r.spo2.size() * 2 + size_t(r.extraByte));
        append32(bytes, byteCount);
        appendPairs(bytes, r.spo2, r.pr);
        if (r.extraByte)
            bytes.push_back(0x55);
        if (i < kMaxHeads)
            image.put32(uint32_t(4 + 4 * i), pos);
        out.heads[0].push_back(pos);
        pos = image.write(ring, pos, bytes);
        out.expected.records.append(expectedRecord(r.date, r.speed, r.modeByte, byteCount, r.spo2, r.pr, {}));
        ++i;
    }
    out.bytes = image.bytes();
    return out;
}

GeneratedDataFile makeRm44Dat(const Rm44DatContent &content)
{
    GeneratedDataFile out;
    Image image(qint64(kRm44Sections[2].ring.last) + 1);
    QHash<QString, int> rows;
    DataFileContents &e = out.expected;

    // Enters the record's start in the section's table, which follows the four-byte count, before
    // write moves pos on to where the next record begins.
    auto place = [&](int section, int index, const std::vector<uint8_t> &bytes, uint32_t &pos) {
        const SectionLayout &layout = kRm44Sections[size_t(section)];
        image.put32(layout.countAt + 4 + 4 * uint32_t(index), pos);
        out.heads[size_t(section)].push_back(pos);
        pos = image.write(layout.ring, pos, bytes);
    };
    auto startOf = [&](int section) {
        return content.firstHead[size_t(section)] ? content.firstHead[size_t(section)]
                                                  : kRm44Sections[size_t(section)].ring.first;
    };

    uint32_t pos = startOf(0);
    image.put32(kRm44Sections[0].countAt, uint32_t(content.continuous.size()));
    for (int i = 0; i < content.continuous.size(); ++i) {
        const Rm44Continuous &r = content.continuous[i];
        const uint32_t byteCount = uint32_t(r.spo2.size() * 2);
        std::vector<uint8_t> bytes = rm44Head(r.date, r.modeByte, r.id, byteCount);
        appendPairs(bytes, r.spo2, r.pr);
        place(0, i, bytes, pos);
        // Cut as in the head, so ids that differ only past kRm44IdLength share one row.
        const QString id = r.id.left(kRm44IdLength);
        // The stored mode counts from 0, the expected one from 1. The head has no speed field, so
        // 1 s is expected.
        e.records.append(expectedRecord(r.date, 1, r.modeByte + 1, byteCount, r.spo2, r.pr, id));
        ++rowOf(e, rows, id).spo2Cont;
    }

    pos = startOf(1);
    image.put32(kRm44Sections[1].countAt, uint32_t(content.temperatures.size()));
    for (int i = 0; i < content.temperatures.size(); ++i) {
        const Rm44Temperature &t = content.temperatures[i];
        std::vector<uint8_t> bytes = rm44Head(t.date, 0, t.id, t.length);
        // Two value bytes are written whatever t.length says: 3655 (0x0E47) becomes 47 0E. With a
        // length other than 2 the expected value is 0.
        bytes.push_back(uint8_t(t.raw));
        bytes.push_back(uint8_t(t.raw >> 8));
        place(1, i, bytes, pos);
        const QString id = t.id.left(kRm44IdLength);
        e.temperatures.append({id, timeOf(t.date), t.length == 2 ? (t.raw & 0xFFFF) : 0});
        ++rowOf(e, rows, id).tempDot;
    }

    pos = startOf(2);
    image.put32(kRm44Sections[2].countAt, uint32_t(content.spotChecks.size()));
    for (int i = 0; i < content.spotChecks.size(); ++i) {
        const Rm44SpotCheck &s = content.spotChecks[i];
        std::vector<uint8_t> bytes = rm44Head(s.date, s.modeByte, s.id, s.length);
        bytes.push_back(uint8_t(s.spo2));
        bytes.push_back(uint8_t(s.pr));
        place(2, i, bytes, pos);
        const QString id = s.id.left(kRm44IdLength);
        const int mode = s.modeByte + 1;
        // The expected spo2 and pr aren't cut to a byte, so they must lie in 0 to 255 to match
        // what is stored.
        e.spotChecks.append({id, timeOf(s.date), s.length == 2 ? s.spo2 : 0, s.length == 2 ? s.pr : 0,
                             mode >= 1 && mode <= 3 ? mode : 1});
        ++rowOf(e, rows, id).spo2Dot;
    }
    out.bytes = image.bytes();
    return out;
}

namespace {

SimDate dateAfter(const SimDate &base, int hours)
{
    // Going through TDateTime carries into the next day, month or year: March 14, 22:05:30 plus 5
    // hours is March 15, 03:05:30.
    const DateTimeParts p = decodeDateTime(timeOf(base) + hours / 24.0);
    return {p.year, p.month, p.day, p.hour, p.minute, p.second};
}

void fillSamples(std::mt19937 &rng, int n, std::vector<uint8_t> &spo2, std::vector<uint8_t> &pr)
{
    std::uniform_int_distribution<int> s(88, 100), r(48, 130);
    spo2.resize(size_t(n));
    pr.resize(size_t(n));
    // Draws alternate between the two series, so changing their order or number changes the later
    // values of the same seed.
    for (int j = 0; j < n; ++j) {
        spo2[size_t(j)] = uint8_t(s(rng));
        pr[size_t(j)] = uint8_t(r(rng));
    }
}

} // namespace

QList<OximeterDatRecord> sampleOximeterRecords(int count, int samples, uint32_t seed)
{
    std::mt19937 rng(seed);
    QList<OximeterDatRecord> out;
    for (int i = 0; i < count; ++i) {
        OximeterDatRecord r;
        r.date = dateAfter(SimDate{}, 5 * i);
        // Speed cycles through 4 values and mode through 3, so 12 records cover each pairing once.
        r.speed = 1 + i % 4;
        r.modeByte = 1 + i % 3;
        fillSamples(rng, samples, r.spo2, r.pr);
        out.append(std::move(r));
    }
    return out;
}

Rm44DatContent sampleRm44Content(int continuous, int samples, int temperatures, int spotChecks, int ids, uint32_t seed)
{
    std::mt19937 rng(seed);
    Rm44DatContent c;
    // max keeps an ids of 0 from dividing by zero. Temperatures and spot checks start one and two
    // ids further on: with 4 ids, at RM1001 and RM1002.
    auto idOf = [ids](int i) { return QStringLiteral("RM%1").arg(1000 + i % std::max(ids, 1)); };
    for (int i = 0; i < continuous; ++i) {
        Rm44Continuous r;
        r.date = dateAfter(SimDate{}, 3 * i);
        r.modeByte = i % 3;
        r.id = idOf(i);
        fillSamples(rng, samples, r.spo2, r.pr);
        c.continuous.append(std::move(r));
    }
    std::uniform_int_distribution<int> temp(3500, 3990), s(88, 100), r(48, 130);
    for (int i = 0; i < temperatures; ++i)
        c.temperatures.append({dateAfter(SimDate{}, i), idOf(i + 1), temp(rng), 2});
    for (int i = 0; i < spotChecks; ++i)
        c.spotChecks.append({dateAfter(SimDate{}, 2 * i), i % 3, idOf(i + 2), s(rng), r(rng), 2});
    return c;
}

QList<OximeterDatRecord> fullOximeterRecords(uint32_t seed)
{
    // Both ends of the ring count, hence the + 1. The division below rounds down to whole records,
    // so the last one can't run over the first.
    const int ringSize = int(kOximeterRing.last - kOximeterRing.first + 1);
    const int recordBytes = kOximeterHeadSize + 2 * kMaxSamples;
    QList<OximeterDatRecord> out = sampleOximeterRecords(ringSize / recordBytes, kMaxSamples, seed);
    return out;
}

Rm44DatContent fullRm44Content(uint32_t seed)
{
    const auto &ring = kRm44Sections[0].ring;
    const int ringSize = int(ring.last - ring.first + 1);
    const int recordBytes = kRm44Sections[0].headSize + 2 * kMaxSamples;
    return sampleRm44Content(ringSize / recordBytes, kMaxSamples, kMaxHeads, kMaxHeads, 12, seed);
}

} // namespace tl::sim
