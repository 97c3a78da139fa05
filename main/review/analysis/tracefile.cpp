/*
 * Writes the text files of the event analyses and formats the values that go into them. Rows are
 * built directly in the buffer of TraceWriter, and endLine passes the buffer to the file when it
 * is large enough. The first error is kept and stops further writing, so a caller can write all
 * rows and look at the result of close() at the end.
 */
#include "review/analysis/tracefile.h"

#include "core/routines/files.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace tl::analysis {

namespace {
constexpr qint64 kFlushSize = 1 << 16;
constexpr int64_t kDaysEpochTo1970 = 25569; // 30 Dec 1899 .. 1 Jan 1970

// Civil date of a day count since 1 Jan 1970 (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t &y, int &m, int &d)
{
    z += 719468;
    // Subtracting 146096 first makes the truncating division round down for days before the
    // shifted zero: -1 gives era -1, not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2)
        ++y;
}
} // namespace

// The result of close() is lost here, so a caller that needs it must call close() itself.
TraceWriter::~TraceWriter() { close(); }

bool TraceWriter::open(const QString &path)
{
    // The earlier file must be closed before setFileName. Its error is cleared next, so it has to
    // be read before reopening.
    close();
    m_error.clear();
    m_buffer.clear();
    m_buffer.reserve(kFlushSize + 4096);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = path + QStringLiteral(": ") + m_file.errorString();
        return false;
    }
    return true;
}

void TraceWriter::number(int64_t v)
{
    // The longest int64_t text has 20 characters; to_chars adds no terminator, hence the explicit
    // length.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_buffer.append(buf, int(r.ptr - buf));
}

void TraceWriter::endLine()
{
    m_buffer += "\r\n";
    // Checked at line ends, so a block written from here ends with a complete line.
    if (m_buffer.size() >= kFlushSize)
        flush();
}

bool TraceWriter::flush()
{
    if (!m_file.isOpen()) {
        // Without an open file the rows are dropped, so the buffer does not grow after a failed
        // open.
        m_buffer.clear();
        return m_error.isEmpty();
    }
    if (!m_buffer.isEmpty() && m_error.isEmpty()) {
        if (m_file.write(m_buffer) != m_buffer.size())
            m_error = m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    }
    m_buffer.clear();
    return m_error.isEmpty();
}

bool TraceWriter::close()
{
    if (!m_file.isOpen())
        return m_error.isEmpty();
    flush();
    // QFile buffers too, so a full disk may show up at this point.
    if (!m_file.flush() && m_error.isEmpty())
        m_error = m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    m_file.close();
    return m_error.isEmpty();
}

void appendTraceTime(QByteArray &out, MsTime t, bool withMilliseconds)
{
    int64_t days = t / kMsPerDay;
    int64_t rest = t % kMsPerDay;
    // Rounds down to the day for times before day 0: -1 ms becomes day -1 with 86399999 ms,
    // written as 1899-12-29 23:59:59:999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    // Rows of a trace lie on one or two days: the date text is kept.
    thread_local int64_t cachedDay = INT64_MIN;
    thread_local char date[24];
    thread_local int dateLength = 0;
    // The cache is per thread, so threads need no lock; INT64_MIN cannot result from the division
    // above, so the first call fills it.
    if (days != cachedDay) {
        int64_t year;
        int month, day;
        civilFromDays(days - kDaysEpochTo1970, year, month, day);
        char *p = date;
        *p++ = ' ';
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, year);
        for (ptrdiff_t pad = 4 - (r.ptr - digits); pad > 0; --pad)
            *p++ = '0';
        for (const char *d = digits; d < r.ptr; ++d)
            *p++ = *d;
        *p++ = '-';
        *p++ = char('0' + month / 10);
        *p++ = char('0' + month % 10);
        *p++ = '-';
        *p++ = char('0' + day / 10);
        *p++ = char('0' + day % 10);
        *p++ = ' ';
        dateLength = int(p - date);
        cachedDay = days;
    }
    const int ms = int(rest % 1000);
    const int secs = int(rest / 1000);
    char buf[48];
    std::memcpy(buf, date, size_t(dateLength));
    char *p = buf + dateLength;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(secs / 3600);
    *p++ = ':';
    two(secs / 60 % 60);
    *p++ = ':';
    two(secs % 60);
    if (withMilliseconds) {
        *p++ = ':';
        *p++ = char('0' + ms / 100);
        two(ms % 100);
    }
    out.append(buf, int(p - buf));
}

void appendShortest(QByteArray &out, double value)
{
    if (value == double(int64_t(value)) && value > -1e15 && value < 1e15) {
        char buf[24];
        // Through the integer path 100000 stays "100000"; the shortest form of the double would be
        // "1e+05".
        const auto r = std::to_chars(buf, buf + sizeof buf, int64_t(value));
        out.append(buf, int(r.ptr - buf));
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value); // shortest round-trip text, "." point
    out.append(buf, int(r.ptr - buf));
}

QString singleLine(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

QString rotatingTraceFile(const QString &folder, const QString &prefix)
{
    return core::nextRotatingFile(
        3, [&](int k) { return folder + QLatin1Char('/') + prefix + QString::number(k) + QStringLiteral(".csv"); });
}

} // namespace tl::analysis
