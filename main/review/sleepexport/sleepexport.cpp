#include "review/sleepexport/sleepexport.h"

#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "tl/dateformat.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QFileInfo>
#include <tl/storedfile.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace tl::sleepexport {

using charts::SampleSeries;
using charts::SleepViewSeries;

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

struct FileKind {
    const char *suffix; // of the file name, after "_<n>"
    const char *column; // of the column line
    bool withMs;        // 25-per-second series: times to the millisecond
    const SampleSeries SleepViewSeries::*series;
};

constexpr FileKind kKinds[kSleepFileCount] = {
    {"Body", "Body", false, &SleepViewSeries::ss_bodyA},     {"Resp", "Resp", true, &SleepViewSeries::ss_respA},
    {"Snore", "Snore", true, &SleepViewSeries::ss_snoreA},   {"RR", "RR", false, &SleepViewSeries::ss_rrA},
    {"SpO2", nullptr, false, &SleepViewSeries::ss_snuSpo2A},
};

const FileKind &kindOf(SleepFile file) { return kKinds[int(file)]; }

QString withoutTailNoCase(const QString &text, const QString &tail)
{
    return text.endsWith(tail, Qt::CaseInsensitive) ? text.left(text.size() - tail.size()) : text;
}

char *putTwo(char *at, int v)
{
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
    return at + 2;
}

char *putText(char *at, const char *text, size_t size)
{
    return static_cast<char *>(std::memcpy(at, text, size)) + size;
}

template <size_t N> char *putText(char *at, const char (&text)[N]) { return putText(at, text, N - 1); }

// The row's time text, " " + FormatDate + " hh:mm:ss " (with ":zzz" before
// the last blank for the 25-per-second files). A day of the long series
// shares its date text: formatting it once per day instead of once per row
// keeps a 24-hour export of two million rows within a second.
class RowTime
{
public:
    RowTime(const QString &FormatDate, bool withMs)
        : m_pattern(QLatin1Char(' ') + FormatDate
                    + (withMs ? QStringLiteral(" hh:mm:ss:zzz ") : QStringLiteral(" hh:mm:ss "))),
          m_datePattern(QLatin1Char(' ') + FormatDate), m_withMs(withMs), m_dateOnly(isDateOnly(FormatDate))
    { }

    // Makes ready the text of time t and returns its length; put() writes it.
    qsizetype prepare(MsTime t)
    {
        m_slow = !m_dateOnly || t < 0;
        if (m_slow) {
            m_text = formatDateTime(m_pattern, fromMs(t)).toUtf8();
            return m_text.size();
        }
        const qint64 day = t / kMsPerDay;
        if (day != m_day) {
            m_day = day;
            m_text = formatDateTime(m_datePattern, fromMs(day * kMsPerDay)).toUtf8();
        }
        m_inDay = t - day * kMsPerDay;
        return m_text.size() + 14;
    }

    char *put(char *at) const
    {
        at = putText(at, m_text.constData(), size_t(m_text.size()));
        if (m_slow)
            return at;
        const int seconds = int(m_inDay / 1000);
        *at++ = ' ';
        at = putTwo(at, seconds / 3600);
        *at++ = ':';
        at = putTwo(at, seconds / 60 % 60);
        *at++ = ':';
        at = putTwo(at, seconds % 60);
        if (m_withMs) {
            const int ms = int(m_inDay % 1000);
            *at++ = ':';
            *at++ = char('0' + ms / 100);
            at = putTwo(at, ms % 100);
        }
        *at++ = ' ';
        return at;
    }

private:
    // A date format with a letter of a time part (or a 12-hour marker) would
    // change within a day: such a format takes the slow path on every row.
    static bool isDateOnly(const QString &format)
    {
        for (const QChar c : format) {
            switch (c.toUpper().unicode()) {
            case 'H':
            case 'N':
            case 'S':
            case 'Z':
            case 'A':
            case '"':
            case '\'':
                return false;
            default:
                break;
            }
        }
        return true;
    }

    QString m_pattern;
    QString m_datePattern;
    bool m_withMs;
    bool m_dateOnly;
    qint64 m_day = -1;
    qint64 m_inDay = 0;
    bool m_slow = false;
    QByteArray m_text; // the day's date text, or the whole text on the slow path
};

QByteArray headLines(SleepFile file, const SleepExportPatient &patient, const SleepExportTexts &texts)
{
    const QString line1 = QStringLiteral("# ") + texts.caseIdTitle + QStringLiteral(": ") + patient.caseId
                          + QStringLiteral(", ") + texts.nameTitle + QStringLiteral(": ") + patient.name;
    QString line2 = QStringLiteral("# , ") + texts.timeTitle + QStringLiteral(", ");
    if (file == SleepFile::SpO2)
        line2 += texts.spo2Title + QStringLiteral(", ") + texts.prTitle;
    else
        line2 += QLatin1String(kindOf(file).column);
    return line1.toUtf8() + kCrLf + line2.toUtf8() + kCrLf + kCrLf;
}

// Writes the rows in pieces of about a megabyte, so a 24-hour file never
// sits whole in memory; `sink(data, size)` gets each piece and answers false
// to stop. The rows are formatted straight into the piece's buffer: the
// export is bound by formatting, not by the disk.
template <typename Sink>
bool forEachRowChunk(SleepFile file, const SleepViewSeries &series, const SleepExportTexts &texts, Sink sink)
{
    const FileKind &kind = kindOf(file);
    const SampleSeries &s = series.*kind.series;
    const SampleSeries &pr = series.ss_snuPrA;
    RowTime time(texts.FormatDate, kind.withMs);
    constexpr qsizetype kChunk = 1 << 20;
    // A row without its time text: three numbers of up to 11 characters,
    // three separators and the line end.
    constexpr qsizetype kRowRoom = 64;
    std::vector<char> buffer(size_t(kChunk + 4096));
    char *at = buffer.data();
    for (int i = 0; i < s.count(); ++i) {
        const qsizetype need = kRowRoom + time.prepare(s.ms(i));
        if (qsizetype(buffer.size()) - (at - buffer.data()) < need) {
            if (at != buffer.data() && !sink(buffer.data(), qsizetype(at - buffer.data())))
                return false;
            if (qsizetype(buffer.size()) < need)
                buffer.resize(size_t(need));
            at = buffer.data();
        }
        at = std::to_chars(at, at + 12, i).ptr;
        at = putText(at, " , ");
        at = time.put(at);
        at = putText(at, " , ");
        at = std::to_chars(at, at + 12, s.yInt(i)).ptr;
        if (file == SleepFile::SpO2) {
            at = putText(at, " , ");
            // Both series get their points together; a shorter pulse series
            // (never made by the loader) reads as 0 rather than past its end.
            at = std::to_chars(at, at + 12, i < pr.count() ? pr.yInt(i) : 0).ptr;
        }
        at = putText(at, "\r\n");
        if (at - buffer.data() >= kChunk) {
            if (!sink(buffer.data(), qsizetype(at - buffer.data())))
                return false;
            at = buffer.data();
        }
    }
    return at == buffer.data() || sink(buffer.data(), qsizetype(at - buffer.data()));
}

// [Form_Review] keys: the patient grid's first two titles, the hidden
// column labels and the export button's text.
constexpr const char *kReviewKeys[] = {"DBGrid10", "DBGrid11",    "lblTime",      "lblSpo2Ex",
                                       "lblPrEx",  "SBtn_export", "exportSnuFail"};

} // namespace

SleepExportTexts sleepExportTexts(const core::AppGlobals &g)
{
    SleepExportTexts t;
    t.FormatDate = g.para.FormatDate;
    t.sysInfo = g.texts.sysInfo;
    t.sysWarn = g.texts.sysWarn;
    t.fExistRep = g.texts.fExistRep;
    const auto file = core::openLanguageFile(g);
    if (!file)
        return t;
    const auto text = [&](const char *key) { return file->text(QStringLiteral("Form_Review"), QLatin1String(key)); };
    t.caseIdTitle = text("DBGrid10");
    t.nameTitle = text("DBGrid11");
    t.timeTitle = text("lblTime");
    t.spo2Title = text("lblSpo2Ex");
    t.prTitle = text("lblPrEx");
    t.exportHint = text("SBtn_export");
    t.writeFail = text("exportSnuFail");
    return t;
}

std::vector<core::TextKey> sleepExportTextKeys()
{
    std::vector<core::TextKey> keys;
    for (const char *k : kReviewKeys)
        keys.push_back({QStringLiteral("Form_Review"), QLatin1String(k)});
    return keys;
}

QString proposedSleepExportName(const QString &caseId, TDateTime selStart, TDateTime selEnd, int spo2Points)
{
    const QString stamp = QStringLiteral("yyyymmdd_hhnnss");
    // The ID is typed by a user: a separator in it must not turn the
    // proposal into a path to another folder.
    QString id = caseId;
    id.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return id + QLatin1Char('_') + formatDateTime(stamp, selStart) + QStringLiteral("to")
           + formatDateTime(stamp, selEnd) + QLatin1Char('_') + QString::number(spo2Points) + QStringLiteral("SpO2");
}

std::array<QString, kSleepFileCount> sleepExportPaths(const QString &chosen, const SleepViewSeries &series)
{
    const QString name = core::StripTrailing(QStringLiteral(".csv"), chosen);
    QString base = withoutTailNoCase(name, QLatin1Char('_') + QString::number(series.ss_snuSpo2A.count())
                                               + QStringLiteral("SpO2"));
    base = withoutTailNoCase(base, QStringLiteral("SPO2"));
    std::array<QString, kSleepFileCount> paths;
    for (int f = 0; f < kSleepFileCount; ++f) {
        const FileKind &kind = kKinds[f];
        paths[size_t(f)] = SleepFile(f) == SleepFile::SpO2
                               ? name + QStringLiteral(".csv")
                               : base + QLatin1Char('_') + QString::number((series.*kind.series).count())
                                     + QLatin1String(kind.suffix) + QStringLiteral(".csv");
    }
    return paths;
}

QByteArray sleepFileText(SleepFile file, const SleepViewSeries &series, const SleepExportPatient &patient,
                         const SleepExportTexts &texts)
{
    QByteArray text = headLines(file, patient, texts);
    forEachRowChunk(file, series, texts, [&](const char *data, qsizetype size) {
        text.append(data, size);
        return true;
    });
    return text;
}

bool writeSleepFile(const QString &path, SleepFile file, const SleepViewSeries &series,
                    const SleepExportPatient &patient, const SleepExportTexts &texts, QString *error)
{
    tl::StoredFile out(path);
    const auto fail = [&]() {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return fail();
    const QByteArray head = headLines(file, patient, texts);
    if (out.write(head) != head.size())
        return fail();
    const bool rows = forEachRowChunk(file, series, texts,
                                      [&](const char *data, qsizetype size) { return out.write(data, size) == size; });
    if (!rows)
        return fail();
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

SleepExportOutcome runSleepExport(const SleepViewSeries &series, const SleepExportPatient &patient, TDateTime selStart,
                                  TDateTime selEnd, const SleepExportTexts &texts, platform::IFileDialogs &dialogs,
                                  platform::IMessages &messages)
{
    SleepExportOutcome outcome;
    outcome.proposed = proposedSleepExportName(patient.caseId, selStart, selEnd, series.ss_snuSpo2A.count());
    // The snore series comes only with the respiration series, so it is not
    // looked at here.
    if (series.ss_snuSpo2A.isEmpty() && series.ss_bodyA.isEmpty() && series.ss_respA.isEmpty()
        && series.ss_rrA.isEmpty())
        return outcome;
    platform::IFileDialogs::Request request;
    request.fileName = outcome.proposed;
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.csv|*.CSV"));
    const QString chosen = dialogs.saveFile(request);
    if (chosen.isEmpty()) {
        outcome.kind = SleepExportOutcome::Kind::Cancelled;
        return outcome;
    }
    const auto paths = sleepExportPaths(chosen, series);
    QString existing;
    for (const QString &p : paths) {
        if (QFileInfo::exists(p))
            existing += p + QStringLiteral("\r\n");
    }
    if (!existing.isEmpty()
        && messages.show(existing + QStringLiteral("\r\n") + texts.fExistRep, texts.sysWarn,
                         platform::IMessages::Icon::Question, platform::IMessages::Buttons::YesNo)
               != platform::IMessages::Answer::Yes) {
        outcome.kind = SleepExportOutcome::Kind::Declined;
        return outcome;
    }
    QString done;
    for (int f = 0; f < kSleepFileCount; ++f) {
        if ((series.*kKinds[f].series).isEmpty())
            continue;
        const QString &path = paths[size_t(f)];
        QString error;
        if (!writeSleepFile(path, SleepFile(f), series, patient, texts, &error)) {
            outcome.kind = SleepExportOutcome::Kind::Failed;
            messages.showWithDetails(texts.writeFail + QLatin1Char(' ') + path, texts.sysWarn,
                                     platform::IMessages::Icon::Warning, error);
            return outcome;
        }
        outcome.written.append(path);
        done += path + QStringLiteral("\r\n");
    }
    outcome.kind = SleepExportOutcome::Kind::Written;
    if (!done.isEmpty())
        messages.information(texts.exportHint + QStringLiteral(" : \r\n") + done, texts.sysInfo);
    return outcome;
}

} // namespace tl::sleepexport
