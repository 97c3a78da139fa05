/*
 * Decodes the .DAT files of the devices into records, spot values and counts per device. Each
 * reader takes a table of start positions from the file, then follows each position to a head and
 * its data, reading through a ring that wraps from its last byte to its first. On a fault the
 * results gathered so far stay in DataFileContents and the reason is appended to its problems,
 * which dataFileMessages turns into text. loadDataFile fetches the bytes and readDataFile picks
 * the reader by file name.
 */
#include "datafiles.h"

#include <QDate>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace tl::datafiles {

namespace {

// Low byte first: the hex bytes 10 27 00 00 give 10000. The caller must make sure that four bytes
// are there.
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Raised inside the readers when a position lies beyond the end of the
// file; caught at the top, which keeps what was read before it.
struct PastEndOfFile {
};

// Reads the file's bytes at absolute positions, through rings where asked.
class FileBytes
{
public:
    // Keeps a pointer into the byte array and no copy, so the array must outlive this object and
    // stay unmodified.
    explicit FileBytes(const QByteArray &file)
        : m_data(reinterpret_cast<const uint8_t *>(file.constData())), m_size(uint64_t(file.size()))
    { }

    uint64_t size() const { return m_size; }

    // n bytes from `pos` through `ring`; `pos` is left after the last byte
    // read (at the ring's first position after its last one).
    void read(const Ring &ring, uint64_t &pos, size_t n, uint8_t *out) const
    {
        // Each pass copies one unbroken run, up to the ring's last byte, the file's end or the end
        // of n. With a ring of 100 to 199, pos 198 and n 4, it takes 198 and 199, goes back to
        // 100, takes 100 and 101 and leaves pos at 102. A position behind the ring runs on towards
        // the file's end without wrapping.
        while (n > 0) {
            if (pos >= m_size)
                throw PastEndOfFile{};
            const uint64_t areaEnd = pos <= ring.last ? uint64_t(ring.last) + 1 : m_size;
            const uint64_t take = std::min<uint64_t>({uint64_t(n), areaEnd - pos, m_size - pos});
            std::memcpy(out, m_data + pos, size_t(take));
            out += take;
            n -= size_t(take);
            pos += take;
            if (pos == uint64_t(ring.last) + 1)
                pos = ring.first;
        }
    }

    // The count at `at` and up to `limit` head positions after it, taken
    // from the first `window` bytes of the file only. Sets `limited` when
    // the count announces more heads than fit.
    std::vector<uint32_t> headTable(uint32_t at, uint64_t window, int limit, uint32_t *count, bool *limited) const
    {
        const uint64_t end = std::min(window, m_size);
        if (uint64_t(at) + 4 > end)
            throw PastEndOfFile{};
        *count = get32(m_data + at);
        // The check above keeps this subtraction from wrapping below zero. A window that ends 4096
        // bytes after `at` leaves room for 4092 / 4 = 1023 positions.
        const uint64_t fit = (end - at - 4) / 4;
        const uint64_t n = std::min<uint64_t>({uint64_t(*count), fit, uint64_t(limit)});
        *limited = n < *count;
        std::vector<uint32_t> heads(static_cast<size_t>(n));
        for (size_t i = 0; i < heads.size(); ++i)
            heads[i] = get32(m_data + at + 4 + 4 * i);
        return heads;
    }

    const uint8_t *data() const { return m_data; }

private:
    const uint8_t *m_data;
    uint64_t m_size;
};

TDateTime timeOf(const DateNumbers &d) { return encodeDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second); }

// Bytes 5 to 10 of the head hold the date, year first, two decimal digits to a byte; 0x24 is 2024.
// The raw bytes are kept so that text() can show one that is no valid number. An undecodable year
// stays -1, since adding 2000 would turn it into a valid 1999.
DateNumbers bcdDate(const uint8_t *head)
{
    DateNumbers d;
    for (int i = 0; i < 6; ++i)
        d.bcd[i] = head[5 + i];
    const int year = bcdValue(head[5]);
    d.year = year < 0 ? -1 : 2000 + year;
    d.month = bcdValue(head[6]);
    d.day = bcdValue(head[7]);
    d.hour = bcdValue(head[8]);
    d.minute = bcdValue(head[9]);
    d.second = bcdValue(head[10]);
    return d;
}

// Values outside 1 to 3 fall back to 1. The RM-44 reader adds 1 to its byte before the call, so
// there 0 to 2 are the accepted values.
int modeOf(int byte) { return byte >= 1 && byte <= 3 ? byte : 1; }

// Reads `count` sample pairs (SpO2, pulse rate) from `pos` through the ring.
void readSamples(const FileBytes &bytes, const Ring &ring, uint64_t pos, int count, ContinuousRecord &record)
{
    std::vector<uint8_t> pairs(size_t(count) * 2);
    if (count > 0)
        bytes.read(ring, pos, pairs.size(), pairs.data());
    record.spo2.resize(size_t(count));
    record.pr.resize(size_t(count));
    for (size_t j = 0; j < size_t(count); ++j) {
        record.spo2[j] = pairs[2 * j];
        record.pr[j] = pairs[2 * j + 1];
    }
}

void finishTimes(ContinuousRecord &record)
{
    // The end is the time of the last sample, one interval fewer than there are samples: 61
    // samples at speed 1 end 60 seconds after the start. Times count in days, hence the division.
    record.end = record.start + (record.sampleCount() - 1) * double(record.speed) / 86'400.0;
}

// Counts of the bounds: the samples of a record announced by B.
int boundedSamples(uint32_t byteCount, bool *limited)
{
    // Two bytes make a sample and an odd last byte is dropped, so 7 bytes give 3.
    const uint32_t pairs = byteCount / 2;
    *limited = pairs > uint32_t(kMaxSamples);
    return int(std::min<uint32_t>(pairs, kMaxSamples));
}

QString hex2(uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QChar('0')).toUpper(); }

// Fills one DataFileContents from the three sections of an RM-44 file. The same object has to read
// all of them, because m_rows carries the known device IDs from one section to the next and so
// gives each ID a single row with three counts.
class Rm44Reader
{
public:
    Rm44Reader(const FileBytes &bytes, DataFileContents &out) : m_bytes(bytes), m_out(out) { }

    void readSection(Section section)
    {
        const SectionLayout &layout = kRm44Sections[size_t(section)];
        uint32_t count = 0;
        bool limited = false;
        const int entryLimit =
            section == Section::Continuous ? std::min(kMaxHeads, kMaxRecords) : std::min(kMaxHeads, kMaxSpotEntries);
        const std::vector<uint32_t> heads =
            m_bytes.headTable(layout.countAt, uint64_t(layout.countAt) + 4096, entryLimit, &count, &limited);
        if (section == Section::Continuous) {
            QString line;
            for (int k = 0; k < 4; ++k)
                line += hex2(m_bytes.data()[k]) + QStringLiteral(" , ");
            m_out.trace << line;
        }
        // Indexed by the section's value, as are the error texts below and the captions in
        // dataFileMessages, so their order must follow the enum.
        static const char *const totals[] = {"spo2Tot = ", "tempDotTot = ", "spo2DotTot = "};
        m_out.trace << QString::fromLatin1(totals[int(section)]) + QString::number(count);
        if (limited)
            addLimited(section, int(heads.size()) + 1);

        for (size_t k = 0; k < heads.size(); ++k) {
            const int i = int(k) + 1;
            // headSize must not exceed 29. Reading the head leaves pos on the byte after it, where
            // a continuous record's samples begin; in the spot sections bytes 27 and 28 carry the
            // value itself.
            uint8_t head[29] = {};
            uint64_t pos = heads[k];
            m_bytes.read(layout.ring, pos, size_t(layout.headSize), head);
            const DateNumbers date = bcdDate(head);
            if (!isValidDate(date)) {
                static const char *const errors[] = {
                    " startTi_spo2 Error : ", " startTi_temp Error : ", " startTi Spot-check Error : "};
                m_out.trace << QString::number(i - 1) + QString::fromLatin1(errors[int(section)]) + date.text();
                m_out.problems.append({Problem::Kind::InvalidDate, section, i, date});
                // Ends this section only; readRm44Dat goes on with the next one.
                return;
            }
            const QString id = deviceIdOf(head);
            const TDateTime time = timeOf(date);
            // The reference points into m_out.deviceIds and may dangle once another row is added,
            // so it is fetched anew for each entry.
            DeviceIdCounts &row = rowOf(id);
            const uint32_t length = get32(head + 23);
            switch (section) {
            case Section::Continuous: {
                ContinuousRecord record;
                record.start = time;
                record.speed = 1;
                record.mode = modeOf(head[11] + 1);
                record.byteCount = length;
                record.deviceId = id;
                bool cut = false;
                const int samples = boundedSamples(length, &cut);
                if (cut)
                    addLimited(section, i);
                readSamples(m_bytes, layout.ring, pos, samples, record);
                finishTimes(record);
                // Counted only after the samples were read, so a record that runs past the end is
                // neither counted nor kept.
                ++row.spo2Cont;
                m_out.records.append(std::move(record));
                break;
            }
            case Section::Temperature: {
                // Low byte first, in hundredths of a degree: the hex bytes 51 0E are 3665, which
                // celsius() cuts to 36.6. A length other than 2 gives 0.
                const int raw = length == 2 ? int(head[27] | (head[28] << 8)) : 0;
                ++row.tempDot;
                m_out.temperatures.append({id, time, raw});
                break;
            }
            case Section::Spo2Spot: {
                Spo2Spot spot{id, time, 0, 0, modeOf(head[11] + 1)};
                if (length == 2) {
                    spot.spo2 = head[27];
                    spot.pr = head[28];
                }
                ++row.spo2Dot;
                m_out.spotChecks.append(spot);
                break;
            }
            }
        }
    }

private:
    static QString deviceIdOf(const uint8_t *head)
    {
        const char *id = reinterpret_cast<const char *>(head + 12);
        // The ID may fill its field without a closing zero, so the search for one is bounded.
        const size_t length = strnlen(id, kRm44IdLength);
        return QString::fromLatin1(id, qsizetype(length));
    }

    DeviceIdCounts &rowOf(const QString &id)
    {
        auto it = m_rows.constFind(id);
        if (it == m_rows.constEnd()) {
            // The list's size before the append is the new row's index. An index is stored because
            // the list may move its rows when it grows.
            it = m_rows.insert(id, int(m_out.deviceIds.size()));
            m_out.deviceIds.append({id, 0, 0, 0});
        }
        return m_out.deviceIds[*it];
    }

    void addLimited(Section section, int index)
    {
        m_out.problems.append({Problem::Kind::CountLimited, section, index, {}});
    }

    const FileBytes &m_bytes;
    DataFileContents &m_out;
    QHash<QString, int> m_rows;
};

} // namespace

QString DateNumbers::text() const
{
    const int values[6] = {year, month, day, hour, minute, second};
    QStringList parts;
    for (int i = 0; i < 6; ++i) {
        // A number that could not be decoded is shown by its raw byte: a month byte of 0x1A prints
        // as 1A, a year byte of 0xA5 as 20A5. Other numbers print without leading zeros.
        if (values[i] < 0 && bcd[i] >= 0) {
            const QString digits = QStringLiteral("%1").arg(bcd[i], 2, 16, QLatin1Char('0')).toUpper();
            parts << (i == 0 ? QStringLiteral("20") + digits : digits);
        } else {
            parts << QString::number(values[i]);
        }
    }
    return parts[0] + QLatin1Char('-') + parts[1] + QLatin1Char('-') + parts[2] + QLatin1Char(' ') + parts[3]
           + QLatin1Char(':') + parts[4] + QLatin1Char(':') + parts[5];
}

double TemperatureSpot::celsius() const { return (raw / 10) / 10.0; }

// Computed from raw and not from the cut Celsius value: 3665 x 9 / 5 is 6597, cut to 659, so the
// result is 65.9 + 32 = 97.9.
double TemperatureSpot::fahrenheit() const { return (raw * 9 / 5 / 10) / 10.0 + 32; }

bool DataFileContents::stoppedPastEnd() const
{
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem &p) { return p.kind == Problem::Kind::PastEnd; });
}

bool DataFileContents::limited() const
{
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem &p) { return p.kind == Problem::Kind::CountLimited; });
}

const Problem *DataFileContents::firstInvalidDate(Section section) const
{
    // The result points into problems, so it holds only while that list is left unchanged.
    for (const Problem &p : problems)
        if (p.kind == Problem::Kind::InvalidDate && p.section == section)
            return &p;
    return nullptr;
}

QStringList dataFileMessages(const DataFileContents &contents, bool rm44, const DataFileMessageTexts &texts)
{
    QStringList messages;
    // Reads past the end and limited counts share one plain message, shown once, while each
    // invalid date gets its own line. A limited count, an invalid date and a read past the end
    // thus give two messages.
    bool fileErrShown = false;
    for (const Problem &p : contents.problems) {
        if (p.kind != Problem::Kind::InvalidDate) {
            if (!fileErrShown)
                messages << texts.fileErr;
            fileErrShown = true;
            continue;
        }
        QString where;
        if (rm44) {
            const QString captions[] = {texts.tabSpo2Cont, texts.tabTemp, texts.tabSpo2};
            where = captions[int(p.section)] + QLatin1Char(' ');
        }
        messages << texts.fileErr + QStringLiteral("  -> ") + where + QString::number(p.index) + QStringLiteral(" : ")
                        + p.date.text();
    }
    return messages;
}

int bcdValue(uint8_t byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    // 0x59 gives 59, while 0x5A has no decimal low digit and gives -1, which isValidDate then
    // refuses.
    if (high > 9 || low > 9)
        return -1;
    return high * 10 + low;
}

bool isValidDate(const DateNumbers &d)
{
    return d.year >= 1 && d.year <= 9999 && QDate::isValid(d.year, d.month, d.day) && d.hour >= 0 && d.hour < 24
           && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

DataFileContents readOximeterDat(const QByteArray &file)
{
    DataFileContents out;
    const FileBytes bytes(file);
    try {
        uint32_t count = 0;
        bool limited = false;
        const std::vector<uint32_t> heads =
            bytes.headTable(0, kHeadBytesRead, std::min(kMaxHeads, kMaxRecords), &count, &limited);
        if (limited)
            out.problems.append({Problem::Kind::CountLimited, Section::Continuous, int(heads.size()) + 1, {}});
        for (size_t k = 0; k < heads.size(); ++k) {
            const int i = int(k) + 1;
            uint8_t head[kOximeterHeadSize];
            uint64_t pos = heads[k];
            bytes.read(kOximeterRing, pos, sizeof head, head);
            DateNumbers date;
            // Plain binary here, not decimal digits as in the RM-44 head: the hex bytes E8 07 are
            // 2024.
            date.year = head[6] | (head[7] << 8);
            date.month = head[8];
            date.day = head[9];
            date.hour = head[10];
            date.minute = head[11];
            date.second = head[12];
            if (!isValidDate(date)) {
                out.problems.append({Problem::Kind::InvalidDate, Section::Continuous, i, date});
                break;
            }
            ContinuousRecord record;
            record.start = timeOf(date);
            record.speed = head[14];
            record.mode = modeOf(head[15]);
            record.byteCount = get32(head + 24);
            bool cut = false;
            const int samples = boundedSamples(record.byteCount, &cut);
            if (cut)
                out.problems.append({Problem::Kind::CountLimited, Section::Continuous, i, {}});
            readSamples(bytes, kOximeterRing, pos, samples, record);
            finishTimes(record);
            out.records.append(std::move(record));
        }
    } catch (const PastEndOfFile &) {
        // Each head before the failing one gave one record, so their count plus 1 names the
        // failing entry.
        out.problems.append({Problem::Kind::PastEnd, Section::Continuous, int(out.records.size()) + 1, {}});
    }
    return out;
}

DataFileContents readRm44Dat(const QByteArray &file)
{
    DataFileContents out;
    const FileBytes bytes(file);
    const qint64 size = file.size();
    out.trace << QStringLiteral("filesize = %1 , size in hex = 0x%2")
                     .arg(size)
                     .arg(QStringLiteral("%1").arg(size, 8, 16, QChar('0')).toUpper())
              << QStringLiteral("n = %1").arg(kHeadBytesRead)
              << QStringLiteral("n = %1").arg(std::min<qint64>(kHeadBytesRead, size));
    Rm44Reader reader(bytes, out);
    // Declared outside the try block so that the handler can name the section being read. A read
    // past the end also skips the sections after it, unlike an invalid date.
    Section section = Section::Continuous;
    try {
        for (Section s : {Section::Continuous, Section::Temperature, Section::Spo2Spot}) {
            section = s;
            reader.readSection(s);
        }
    } catch (const PastEndOfFile &) {
        out.problems.append({Problem::Kind::PastEnd, section, 0, {}});
        out.trace << QStringLiteral("position beyond the end of the file");
    }
    return out;
}

bool loadDataFile(const QString &path, QByteArray &bytes, qint64 maxBytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Reads at most maxBytes; a longer file is cut and still gives true.
    bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

qint64 dataFileSpan(const QString &datName)
{
    // Positions count from 0, so the span is the ring's last one plus 1; widening to 64 bits first
    // keeps the sum from wrapping.
    if (datName == kOximeterDatName)
        return qint64(kOximeterRing.last) + 1;
    if (datName == kRm44DatName)
        return qint64(kRm44Sections[2].ring.last) + 1;
    return 0;
}

bool readDataFile(const QString &datName, const QByteArray &file, DataFileContents &out)
{
    // True says that a reader ran, not that the file was complete; the problems in out tell that.
    // For a name without a reader, out is left as it was.
    if (datName == kOximeterDatName) {
        out = readOximeterDat(file);
        return true;
    }
    if (datName == kRm44DatName) {
        out = readRm44Dat(file);
        return true;
    }
    return false;
}

} // namespace tl::datafiles
