#include "kv71extract.h"

#include "backgroundfile.h"

#include "nollispe.h"
#include "recordfile.h"
#include "sleeprecords.h"

#include <tl/numbers.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace tl::kv71 {

namespace {

constexpr int kMotionGroups = 10;
constexpr int kMotionPadSeconds = 1800;
// Blocks handed to the writer threads of the working files.
constexpr qsizetype kFileBlock = 96 * 1024;

// Nollispe keeps its state in static storage: one analysis at a time.
std::mutex g_nollispeMutex;

struct Motion {
    std::array<uint16_t, kMotionGroups> x{}, y{}, z{};
};

Motion readMotion(const uint8_t *seg)
{
    Motion m;
    for (int g = 0; g < kMotionGroups; ++g) {
        const uint8_t *p = seg + 5 + 5 * g;
        m.x[size_t(g)] = static_cast<uint16_t>(p[0] * 16 + (p[1] >> 4));
        m.y[size_t(g)] = static_cast<uint16_t>((p[1] & 0x0F) * 256 + p[2]);
        m.z[size_t(g)] = static_cast<uint16_t>(p[3] * 16 + (p[4] & 0x0F));
    }
    return m;
}

// One second of the pulse text: a line per sample, the sample and the
// dimming flag. Written straight into the text's room, as the night's pulse
// text holds almost six million lines.
void appendPulseLines(QByteArray &text, const uint8_t *seg)
{
    // At most eight digits (24 bits), a tab, the flag and CR LF.
    constexpr qsizetype kLineRoom = 8 + 4;
    const qsizetype at = text.size();
    text.resize(at + kPulseSamples * kLineRoom);
    char *out = text.data() + at;
    const char *flag = (seg[4] & 0x02) ? "\t1\r\n" : "\t0\r\n";
    for (int k = 0; k < kPulseSamples; ++k) {
        const uint8_t *t = seg + kSegmentHeadSize + 3 * k;
        out = writeDecimal(out, uint32_t(t[0] + 256 * t[1] + 65536 * t[2]));
        std::memcpy(out, flag, 4);
        out += 4;
    }
    text.resize(out - text.constData());
}

template <class Record> void fillCommon(Record &r, const uint8_t *seg)
{
    r.SpO2 = seg[2];
    r.PR = seg[3];
    r.SegFlags = seg[4];
    const Motion m = readMotion(seg);
    r.AccX = m.x;
    r.AccY = m.y;
    r.AccZ = m.z;
}

// A second's record from its segment; RespRate of a pulse-wave second stays
// 0 until the respiration pass.
void fillSecond(records::TSnuRecord &r, const uint8_t *seg)
{
    fillCommon(r, seg);
    for (int k = 0; k < kSnoreSamples; ++k) {
        const uint8_t *t = seg + kSegmentHeadSize + 3 * k;
        r.Resp[size_t(k)] = static_cast<uint16_t>(t[0] * 16 + (t[1] >> 4));
        r.Snore[size_t(k)] = static_cast<uint16_t>((t[1] & 0x0F) * 256 + t[2]);
    }
    r.RespRate = seg[kSnoreRateOffset];
}

void fillSecond(records::TPpgRecord &r, const uint8_t *seg)
{
    fillCommon(r, seg);
    for (int k = 0; k < kPulseSamples; ++k) {
        const uint8_t *t = seg + kSegmentHeadSize + 3 * k;
        r.Pulse[size_t(k)] = t[0] + 256 * t[1] + 65536 * t[2];
    }
    r.RespRate = 0;
}

// The segments of a recording, read a run at a time. Not mapped: a night
// is some 19 MB, and mapping it costs a page-table entry per page, more
// than copying it here through a small buffer.
class SegmentReader
{
public:
    SegmentReader(QFile &in, int segLen, uint32_t count)
        : m_in(in), m_segLen(segLen), m_count(count), m_perRun(std::max(1, kRunBytes / segLen))
    {
        m_run.resize(size_t(m_perRun) * size_t(segLen));
    }

    // visit(segment) for each segment in order while it returns true;
    // false when it did not, or when a read failed.
    template <class Visit> bool forEach(Visit &&visit)
    {
        if (!m_in.seek(kHeadSize))
            return false;
        for (uint32_t s = 0; s < m_count;) {
            const uint32_t n = std::min<uint32_t>(uint32_t(m_perRun), m_count - s);
            const qint64 bytes = qint64(n) * m_segLen;
            if (m_in.read(reinterpret_cast<char *>(m_run.data()), bytes) != bytes)
                return false;
            for (uint32_t k = 0; k < n; ++k)
                if (!visit(m_run.data() + qint64(k) * m_segLen))
                    return false;
            s += n;
        }
        return true;
    }

private:
    static constexpr int kRunBytes = 64 * 1024;

    QFile &m_in;
    int m_segLen;
    uint32_t m_count;
    int m_perRun;
    std::vector<uint8_t> m_run;
};

// The sleep file, one second at a time from the segments. A working file
// like the texts beside it: the save stores its copy through the
// stored-file path, and a failed import is done again from the device.
template <class Record>
bool writeSleepSeconds(const QString &path, const records::SleepFileHeader &header, SegmentReader &segments,
                       const std::vector<uint8_t> &bodyStates)
{
    BackgroundFileDevice out(path, kFileBlock);
    records::SleepFileWriter writer(out, header, Record::kSize);
    Record r;
    size_t s = 0;
    const bool read = segments.forEach([&](const uint8_t *seg) {
        fillSecond(r, seg);
        r.BodyState = bodyStates[s++];
        writer.append(r);
        return true;
    });
    const bool written = writer.finish();
    return out.finish() && written && read;
}

// The last motion line written, which pads a short recording.
struct MotionLine {
    // Three numbers of twelve bits, two tabs, CR LF.
    std::array<char, 3 * 4 + 2 + 2> text{'\r', '\n'};
    qsizetype size = 2;
};

// One second of the motion text: a line per group, X, Y and Z. Written
// straight into the text's room, as the pulse lines are.
void appendMotionLines(QByteArray &text, const Motion &m, MotionLine &lastLine)
{
    constexpr qsizetype kLineRoom = qsizetype(sizeof lastLine.text);
    const qsizetype at = text.size();
    text.resize(at + kMotionGroups * kLineRoom);
    char *out = text.data() + at;
    const char *line = out;
    for (int g = 0; g < kMotionGroups; ++g) {
        line = out;
        out = writeDecimal(out, m.x[size_t(g)]);
        *out++ = '\t';
        out = writeDecimal(out, m.y[size_t(g)]);
        *out++ = '\t';
        out = writeDecimal(out, m.z[size_t(g)]);
        *out++ = '\r';
        *out++ = '\n';
    }
    lastLine.size = out - line;
    std::memcpy(lastLine.text.data(), line, size_t(lastLine.size));
    text.resize(out - text.constData());
}

// A work text written as it is built, one block at a time: a night's pulse
// text is tens of megabytes, and holding it whole costs as much again in
// fresh pages as writing it. The blocks go to the file on a thread of their
// own while the next one is built.
class BlockTextFile
{
public:
    static constexpr qsizetype kBlock = kFileBlock;

    explicit BlockTextFile(const QString &path) : m_file(path) { m_text.reserve(kRoom); }

    // The text being built; whole lines are appended, then spill() called.
    QByteArray &text() { return m_text; }

    void spill()
    {
        if (m_text.size() >= kBlock) {
            m_file.put(m_text);
            m_text.reserve(kRoom);
        }
    }

    bool finish()
    {
        if (!m_text.isEmpty())
            m_file.put(m_text);
        return m_file.finish();
    }

private:
    // A block and the most one second adds to it.
    static constexpr qsizetype kRoom = kBlock + 16 * 1024;

    BackgroundFile m_file;
    QByteArray m_text;
};

// Stages the motion file; the stage of epoch e (from 1) + 1 for each of its
// seconds, 0 after the last whole staged minute. Returns the epochs used.
int stageBodyStates(const QString &motionPath, std::vector<uint8_t> &bodyStates)
{
    TSleepStateResult result;
    std::memset(&result, 0, sizeof result);
    int32_t rc = -1;
    {
        std::lock_guard lock(g_nollispeMutex);
        rc = Nollispe(QFile::encodeName(motionPath).constData(), &result);
    }
    if (rc != 0 || result.Len == 0)
        return 0;
    const int epochs = std::min<int>(result.Len, kSleepMaxEpochs);
    const size_t total = bodyStates.size();
    for (int e = 1; e <= epochs; ++e)
        for (int k = 1; k <= 60; ++k) {
            const size_t s = size_t(e - 1) * 60 + size_t(k);
            if (s > total)
                return epochs;
            bodyStates[s - 1] = static_cast<uint8_t>(result.Ressult[e - 1] + 1);
        }
    return epochs;
}

// How writing a text from the recording ended.
enum class TextOutcome { Written, ReadFailed, WriteFailed };

// The pulse text of a pulse-wave recording, from a reader of its own: it is
// written on a thread beside the motion text, the staging and the sleep
// file, the biggest of the texts and independent of them. A raised `stop`
// ends it unfinished (ReadFailed).
TextOutcome writePulseText(const QString &recordingPath, const QString &textPath, int segLen, uint32_t segCnt,
                           std::stop_token stop)
{
    QFile in(recordingPath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TextOutcome::ReadFailed;
    SegmentReader segments(in, segLen, segCnt);
    BlockTextFile text(textPath);
    const bool read = segments.forEach([&](const uint8_t *seg) {
        appendPulseLines(text.text(), seg);
        text.spill();
        return !stop.stop_requested();
    });
    const bool written = text.finish();
    if (!read)
        return TextOutcome::ReadFailed;
    return written ? TextOutcome::Written : TextOutcome::WriteFailed;
}

// The rates of resp's text, a line a second, at most `limit` of them: a
// line that is no number gives 0, and only the low byte is kept. The text
// is read a block at a time and its lines taken where they lie.
QByteArray readRates(QFile &text, qint64 limit)
{
    QByteArray rates;
    rates.reserve(limit);
    const auto take = [&](QByteArrayView line) {
        bool ok = false;
        const long long value = line.trimmed().toLongLong(&ok);
        rates.append(char(ok ? (value & 0xFF) : 0));
    };
    constexpr qint64 kBlock = 64 * 1024;
    QByteArray buffer;
    qsizetype from = 0;
    bool ended = false;
    while (rates.size() < limit) {
        const qsizetype lineEnd = buffer.indexOf('\n', from);
        if (lineEnd >= 0) {
            take(QByteArrayView(buffer).sliced(from, lineEnd - from));
            from = lineEnd + 1;
        } else if (ended) {
            // A last line without a line break counts too.
            if (from < buffer.size())
                take(QByteArrayView(buffer).sliced(from));
            break;
        } else {
            buffer.remove(0, from);
            from = 0;
            const QByteArray more = text.read(kBlock);
            ended = more.isEmpty();
            buffer += more;
        }
    }
    return rates;
}

} // namespace

QString motionTextName(int i, bool dlTxt)
{
    return dlTxt ? QStringLiteral("Acc_data%1.txt").arg(i) : QStringLiteral("Acc_dataI.txt");
}

QString pulseTextName(int i) { return QStringLiteral("ppg_dat%1.txt").arg(i); }

QString respTextName(int i) { return QStringLiteral("resp_dat%1.txt").arg(i); }

QString sleepFileName(int i) { return QStringLiteral("tar%1.dat").arg(i); }

ExtractResult extractKv71Recording(const QString &workFolder, int i, bool dlTxt)
{
    ExtractResult result;
    const QString folder = workFolder + QLatin1Char('/');
    const QString tarPath = folder + sleepFileName(i);
    QFile::remove(tarPath);

    QFile in(folder + recordingNumber(i) + QStringLiteral(".DAT"));
    std::array<uint8_t, kHeadSize> headBytes;
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || in.size() < kHeadSize
        || in.read(reinterpret_cast<char *>(headBytes.data()), kHeadSize) != kHeadSize)
        return result;
    const qint64 size = in.size();
    result.head = Kv71Head::parse(headBytes);
    const Kv71Head &h = result.head;
    const bool snore = h.snore();
    const int minSegLen = snore ? kMinSnoreSegLen : kMinPulseSegLen;
    if (h.segLen < minSegLen || h.segLen > kMaxSegLen) {
        result.status = ExtractStatus::BadSegLen;
        return result;
    }
    if (static_cast<qint64>(h.segCnt) > (size - kHeadSize) / h.segLen) {
        result.status = ExtractStatus::Truncated;
        return result;
    }
    SegmentReader segments(in, h.segLen, h.segCnt);
    bool tagged = true;
    if (!segments.forEach([&](const uint8_t *seg) { return tagged = seg[0] == 0xAA && seg[1] == 0x55; })) {
        if (!tagged)
            result.status = ExtractStatus::BadSegmentTag;
        return result;
    }

    // The pulse text goes on its own thread. Leaving early stops it, and the
    // thread is joined on every way out (the jthread's end).
    TextOutcome pulseOutcome = TextOutcome::Written;
    std::jthread pulseWriter;
    if (!snore)
        pulseWriter = std::jthread([&pulseOutcome, recordingPath = in.fileName(), textPath = folder + pulseTextName(i),
                                    segLen = int(h.segLen), segCnt = h.segCnt](std::stop_token stop) {
            pulseOutcome = writePulseText(recordingPath, textPath, segLen, segCnt, stop);
        });

    const auto start = h.startTime();
    const QDateTime startQ = toQDateTime(start.value_or(0));
    const QString motionPath = folder + motionTextName(i, dlTxt);
    BlockTextFile motionFile(motionPath);
    QByteArray &motion = motionFile.text();
    motion += "# startTime: " + startQ.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")).toLatin1() + "\r\n";
    motion +=
        "#filesize-1 snuTot = " + QByteArray::number(h.segCnt) + " s,  snu_Flag : " + (snore ? "-1" : "0") + "\r\n";
    motion += "#X  \tY   \tZ\r\n";
    MotionLine lastLine;

    const bool read = segments.forEach([&](const uint8_t *seg) {
        appendMotionLines(motion, readMotion(seg), lastLine);
        motionFile.spill();
        return true;
    });
    if (!read) {
        result.status = ExtractStatus::Unreadable;
        return result;
    }
    for (int pad = static_cast<int>(h.segCnt); pad < kMotionPadSeconds; ++pad) {
        for (int g = 0; g < kMotionGroups; ++g)
            motion.append(lastLine.text.data(), lastLine.size);
        motionFile.spill();
    }

    result.status = ExtractStatus::WriteFailed;
    if (!motionFile.finish())
        return result;

    std::vector<uint8_t> bodyStates(h.segCnt, 0);
    result.stagedMinutes = stageBodyStates(motionPath, bodyStates);
    const auto header = records::SleepFileHeader::fromRecordHead(headBytes.data());
    const bool written = snore ? writeSleepSeconds<records::TSnuRecord>(tarPath, header, segments, bodyStates)
                               : writeSleepSeconds<records::TPpgRecord>(tarPath, header, segments, bodyStates);
    if (pulseWriter.joinable())
        pulseWriter.join();
    if (!written || pulseOutcome != TextOutcome::Written) {
        QFile::remove(tarPath);
        if (pulseOutcome == TextOutcome::ReadFailed)
            result.status = ExtractStatus::Unreadable;
        return result;
    }
    result.status = ExtractStatus::Ok;
    return result;
}

bool applyRespRates(const QString &workFolder, int i, int seconds)
{
    const QString folder = workFolder + QLatin1Char('/');
    QFile text(folder + respTextName(i));
    if (!text.open(QIODevice::ReadOnly))
        return false;
    // Only the rates change: each second's RespRate byte is set in place.
    const QString tarPath = folder + sleepFileName(i);
    const qint64 recorded = records::recordCount(QFileInfo(tarPath).size(), records::TPpgRecord::kSize) - 1;
    if (recorded < 0)
        return false;
    const qint64 limit = std::min<qint64>(std::max(seconds, 0), recorded);
    const QByteArray rates = readRates(text, limit);
    return records::patchRecordBytes(tarPath, records::TPpgRecord::kSize, records::TPpgRecord::kRespRateOffset, 1,
                                     rates);
}

} // namespace tl::kv71
