/*
 * Turns a list of sleep recordings into the chart series of the sleep page. LoadSleepCharts checks
 * the span, opens a log and reads every file's header before it reads any data, then feeds the
 * records in blocks to a single SleepRecordReader. The reader splits each one-second record into
 * points and adds gap points where valid values were missing for too long. It remembers the last
 * time of each series across files, so setRecordSize and beginFile must come before a file's
 * records. Any ending other than Loaded leaves the series empty.
 */
#include "review/sleepview/sleepload.h"

#include "sleeprecords.h"
#include "tl/dateformat.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace tl::sleepview {

// Also empties the five series outside data, which the loader itself does not fill, so nothing in
// them outlasts the recordings it belonged to.
void SleepPageSeries::clear()
{
    for (SampleSeries *s : {&data.ss_snuSpo2A, &data.ss_snuPrA, &data.ss_bodyA, &data.ss_respA, &data.ss_snoreA,
                            &data.ss_rrA, &ss_snuSeA, &ss_snuPeA, &ss_snoreEA, &ss_HYP, &ss_APN})
        s->clear();
}

bool selectionTooLong(TDateTime selStart, TDateTime selEnd, TDateTime maxSpan)
{
    // maxSpan is a length in days, so the milliseconds of day 0 are subtracted to leave a plain
    // duration. With 1.0 the limit is 86,400,000 ms: exactly one day passes, one millisecond more
    // does not.
    return toMs(selEnd) - toMs(selStart) > toMs(maxSpan) - toMs(0.0);
}

// Returns the path for the next log, or an empty string if the folder or a copy fails.
QString rotateLoadLog(const QString &appDir)
{
    const QString temp = appDir + QStringLiteral("/temp");
    if (!QDir().mkpath(temp))
        return {};
    auto name = [&](int n) {
        return temp + QStringLiteral("/SnoreChart") + QString::number(n) + QStringLiteral(".txt");
    };
    for (int n = 0; n <= 3; ++n)
        if (!QFile::exists(name(n)))
            return name(n);
    // With all four names taken, 1 to 3 move down one place and the oldest text is lost.
    // QFile::copy does not overwrite, hence the remove before it. File 3 still holds its old text
    // on return, so the caller has to truncate it.
    for (int n = 1; n <= 3; ++n) {
        QFile::remove(name(n - 1));
        if (!QFile::copy(name(n), name(n - 1)))
            return {};
    }
    return name(3);
}

// ---- one record at a time ---------------------------------------------------

namespace {
// Low byte first, read bytewise so that p needs no alignment; the result is 0 to 65535.
inline int word(const uint8_t *p) { return int(p[0]) | (int(p[1]) << 8); }
} // namespace

void SleepRecordReader::beginFile(MsTime startMs, bool gapBefore)
{
    m_start = startMs;
    if (!gapBefore)
        return;
    // A break needs a line before it: a series without points gets no gap.
    auto gap = [&](SampleSeries &s, MsTime &last) {
        if (!s.isEmpty()) {
            s.addNull(startMs);
            last = startMs;
        }
    };
    // SpO2 and pulse get their gap together, which keeps equal indexes at equal times in both.
    if (!m_out.ss_snuSpo2A.isEmpty()) {
        m_out.ss_snuSpo2A.addNull(startMs);
        m_out.ss_snuPrA.addNull(startMs);
        m_lastSpo2 = startMs;
    }
    gap(m_out.ss_bodyA, m_lastBody);
    gap(m_out.ss_respA, m_lastResp);
    gap(m_out.ss_snoreA, m_lastSnore);
    gap(m_out.ss_rrA, m_lastRr);
}

// Call this before adding the point at t. The gap goes one second before the new point: for record
// 10 it lies at second 9. Only s is tested, so a partner must have been filled in step with it.
void SleepRecordReader::threeSecondRule(SampleSeries &s, MsTime &last, MsTime t, int64_t j, SampleSeries *partner)
{
    if (!s.isEmpty() && t - last > kSecondGapMs) {
        // A gap point is the series' last time too, so times never go back.
        const MsTime at = m_start + (j - 1) * kMsPerSecond;
        s.addNull(at);
        if (partner)
            partner->addNull(at);
        last = at;
    }
}

void SleepRecordReader::addSample(SampleSeries &s, MsTime &last, MsTime t, int k, int value)
{
    // Zero means no sample. It leaves last alone, so a long run of zeros ends in a gap once a
    // value returns.
    if (value == 0)
        return;
    // One step before the new sample: for k = 3 the gap lies at step 2, for k = 0 in the second
    // before.
    const MsTime before = t + MsTime(k - 1) * kSampleStepMs;
    if (!s.isEmpty() && before - last > kSampleGapMs) {
        s.addNull(before);
        last = before;
    }
    const MsTime at = t + MsTime(k) * kSampleStepMs;
    s.addPoint(at, double(value));
    last = at;
}

// r must hold a full record of the size set for the file. j counts from 0 after the header, so the
// first data record falls on the start time.
void SleepRecordReader::addRecord(const uint8_t *r, int64_t j)
{
    const MsTime t = m_start + j * kMsPerSecond;
    const bool snu = m_size == kSnuRecordSize;
    // Both values must be valid or neither is stored, so the two series stay the same length.
    if (r[0] >= 1 && r[0] <= 100 && r[1] >= 1) {
        threeSecondRule(m_out.ss_snuSpo2A, m_lastSpo2, t, j, &m_out.ss_snuPrA);
        m_out.ss_snuSpo2A.addPoint(t, double(r[0]));
        m_out.ss_snuPrA.addPoint(t, double(r[1]));
        m_lastSpo2 = t;
    }
    if (const uint8_t state = r[snu ? 164 : 865]; state != 0) {
        threeSecondRule(m_out.ss_bodyA, m_lastBody, t, j);
        m_out.ss_bodyA.addPoint(t, double(state));
        m_lastBody = t;
    }
    int rate = 0;
    if (snu) {
        const uint8_t rr = r[162];
        // The flag in the rate byte drops the whole second of both waves, not just the rate.
        // Respiration fills bytes 62 to 111 and snore 112 to 161.
        if ((rr & records::kNoValidRate) == 0) {
            for (int k = 0; k < 25; ++k) {
                addSample(m_out.ss_respA, m_lastResp, t, k, word(r + 62 + 2 * k));
                addSample(m_out.ss_snoreA, m_lastSnore, t, k, word(r + 112 + 2 * k));
            }
        }
        if (rr >= 1 && rr <= 127)
            rate = rr;
        else
            rate = -1;
    } else {
        // Here a set top bit is only masked off, so 0x8F gives 15, whereas the other record size
        // yields no rate for it.
        rate = r[62] != 0 ? (r[62] & 0x7F) : -1;
    }
    if (rate >= 0) {
        threeSecondRule(m_out.ss_rrA, m_lastRr, t, j);
        m_out.ss_rrA.addPoint(t, double(rate));
        m_lastRr = t;
    }
}

// ---- the load ---------------------------------------------------------------

namespace {

// ref points into the caller's list, which must stay unchanged during the load.
struct FilePlan {
    const SleepFileRef *ref = nullptr;
    int recordSize = 0;
    int64_t records = 0; // header included
    MsTime start = 0;
};

bool plan(const SleepFileRef &ref, FilePlan &p)
{
    p.ref = &ref;
    p.recordSize = ref.Snuffle ? kSnuRecordSize : kPpgRecordSize;
    QFile f(ref.path);
    if (ref.path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    // The division ignores an incomplete record at the end: 500 bytes at 166 each give 3 records,
    // a header and two seconds.
    p.records = f.size() / p.recordSize;
    if (p.records < 1)
        return false;
    const QByteArray head = f.read(p.recordSize);
    if (head.size() != p.recordSize)
        return false;
    const auto start =
        records::SleepFileHeader::readFrom(reinterpret_cast<const uint8_t *>(head.constData())).startTime();
    if (!start)
        return false;
    p.start = toMs(*start);
    return true;
}

class LoadLog
{
public:
    bool open(const QString &appDir)
    {
        const QString path = rotateLoadLog(appDir);
        if (path.isEmpty())
            return false;
        m_file.setFileName(path);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    bool line(const QString &text) { return m_file.write((text + QStringLiteral("\r\n")).toUtf8()) >= 0; }
    // Stays empty until a log name was found, which lets the load report the temp folder instead.
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

} // namespace

LoadOutcome LoadSleepCharts(const std::vector<SleepFileRef> &files, const LoadOptions &options, SleepPageSeries &out)
{
    out.clear();
    LoadOutcome outcome;
    if (files.empty())
        return outcome;
    if (selectionTooLong(options.SleepSelStart, options.SleepSelEnd, options.SleepMaxSpan)) {
        outcome.status = LoadStatus::SpanTooLong;
        return outcome;
    }
    const auto now = options.now ? options.now : [] { return tl::now(); };
    const QString stamp = options.FormatDate + QStringLiteral(" HH:MM:SS:zzz");
    LoadLog log;
    if (!log.open(options.appDir) || !log.line(QStringLiteral("Start at: ") + formatDateTime(stamp, now()))) {
        outcome.status = LoadStatus::FileError;
        outcome.file = log.path().isEmpty() ? options.appDir + QStringLiteral("/temp") : log.path();
        return outcome;
    }

    // Headers first: an unreadable file or recordings that overlap refuse the
    // load before any series grows.
    std::vector<FilePlan> plans(files.size());
    // These sums include the header records and only size the reservations, where a little too
    // much does no harm.
    int64_t seconds = 0, snuSeconds = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!plan(files[i], plans[i])) {
            outcome.status = LoadStatus::FileError;
            outcome.file = files[i].path;
            return outcome;
        }
        if (i > 0) {
            const FilePlan &prev = plans[i - 1];
            // A file may start right where the previous one ends: after ten data seconds from 0, a
            // start at 10,000 ms passes and 9,999 is refused. This also refuses files that are not
            // in order of time.
            if (plans[i].start < prev.start + (prev.records - 1) * kMsPerSecond) {
                outcome.status = LoadStatus::Overlap;
                outcome.file = files[i].path;
                return outcome;
            }
        }
        seconds += plans[i].records;
        if (files[i].Snuffle)
            snuSeconds += plans[i].records;
    }
    auto &d = out.data;
    for (SampleSeries *s : {&d.ss_snuSpo2A, &d.ss_snuPrA, &d.ss_bodyA, &d.ss_rrA})
        s->reserve(int(std::min<int64_t>(seconds, 1 << 24)));
    for (SampleSeries *s : {&d.ss_respA, &d.ss_snoreA})
        s->reserve(int(std::min<int64_t>(snuSeconds * 25, 1 << 27)));

    // One reader serves all files so its last times carry over; the size given here is replaced
    // for each file.
    SleepRecordReader reader(d, kSnuRecordSize);
    constexpr int64_t kChunkRecords = 2048;
    QByteArray buffer;
    bool havePrev = false;
    MsTime prevEnd = 0;
    for (const FilePlan &p : plans) {
        QFile f(p.ref->path);
        // The header takes up one full record, so the data starts at recordSize.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(p.recordSize)) {
            out.clear();
            outcome.status = LoadStatus::FileError;
            outcome.file = p.ref->path;
            return outcome;
        }
        reader.setRecordSize(p.recordSize);
        reader.beginFile(p.start, havePrev && p.start - prevEnd > kSecondGapMs);
        havePrev = true;
        prevEnd = p.start + (p.records - 1) * kMsPerSecond;
        buffer.resize(int(kChunkRecords * p.recordSize));
        for (int64_t j = 0; j < p.records - 1;) {
            const int64_t want = std::min(kChunkRecords, p.records - 1 - j);
            const qint64 got = f.read(buffer.data(), want * p.recordSize);
            // A file that became shorter since its header was read fails the whole load, including
            // the files already finished.
            if (got != want * p.recordSize) {
                out.clear();
                outcome.status = LoadStatus::FileError;
                outcome.file = p.ref->path;
                return outcome;
            }
            const auto *bytes = reinterpret_cast<const uint8_t *>(buffer.constData());
            for (int64_t r = 0; r < want; ++r, ++j)
                reader.addRecord(bytes + r * p.recordSize, j);
        }
        ++outcome.filesRead;
        if (options.fileDone)
            options.fileDone(outcome.filesRead);
    }
    // Even a failed closing log line discards the loaded series.
    if (!log.line(QStringLiteral("End at: ") + formatDateTime(stamp, now()))) {
        out.clear();
        outcome.status = LoadStatus::FileError;
        outcome.file = log.path();
        return outcome;
    }
    outcome.status = LoadStatus::Loaded;
    return outcome;
}

} // namespace tl::sleepview
