#pragma once

#include "tl/datetime.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace tl::analysis {

// A trace file of the event analyses: text lines ended by CR LF, collected in
// a buffer and written in large blocks. Errors are kept and reported once by
// close() so the per-row code stays branch-free.
class TraceWriter
{
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter &) = delete;
    TraceWriter &operator=(const TraceWriter &) = delete;

    // Creates or replaces the file. False (and error()) when it cannot.
    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }

    // The line being built; endLine() appends CR LF.
    QByteArray &line() { return m_buffer; }
    void text(const QString &s) { m_buffer += s.toUtf8(); }
    void ascii(const char *s) { m_buffer += s; }
    void number(int64_t v);
    void endLine();
    void writeLine(const QString &s)
    {
        text(s);
        endLine();
    }

    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool close();
    QString error() const { return m_error; }

private:
    QFile m_file;
    QByteArray m_buffer;
    QString m_error;
};

// " yyyy-mm-dd hh:mm:ss" (or with ":zzz" milliseconds) of an exact time, as
// the trace rows begin; the same text formatDateTime gives for that pattern.
void appendTraceTime(QByteArray &out, MsTime t, bool withMilliseconds);

// Shortest decimal text of a chart value ("2048", "12.5"), "." as decimal point.
void appendShortest(QByteArray &out, double value);

// Removes CR and LF, so a field typed by the user cannot break a trace line.
QString singleLine(const QString &text);

// The file of a three-file rotation in `folder`: the first of
// <prefix>0.csv .. <prefix>2.csv that does not exist; when all three do, 1 is
// copied over 0 and 2 over 1 (failures ignored) and 2 is reused.
QString rotatingTraceFile(const QString &folder, const QString &prefix);

} // namespace tl::analysis
