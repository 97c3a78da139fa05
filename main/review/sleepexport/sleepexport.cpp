#include "review/sleepexport/sleepexport.h"

#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "tl/dateformat.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QFileInfo>
#include <tl/storedfile.h>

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

void appendNumber(QByteArray &out, qint64 value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        out.append('-');
    while (n > 0)
        out.append(digits[--n]);
}

void appendTwo(QByteArray &out, int v)
{
    out.append(char('0' + v / 10));
    out.append(char('0' + v % 10));
}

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

    void append(QByteArray &out, MsTime t)
    {
        if (!m_dateOnly || t < 0) {
            out += formatDateTime(m_pattern, fromMs(t)).toUtf8();
            return;
        }
        const qint64 day = t / kMsPerDay;
        if (day != m_day) {
            m_day = day;
            m_dateText = formatDateTime(m_datePattern, fromMs(day * kMsPerDay)).toUtf8();
        }
        out += m_dateText;
        const qint64 inDay = t - day * kMsPerDay;
        const int seconds = int(inDay / 1000);
        out.append(' ');
        appendTwo(out, seconds / 3600);
        out.append(':');
        appendTwo(out, seconds / 60 % 60);
        out.append(':');
        appendTwo(out, seconds % 60);
        if (m_withMs) {
            const int ms = int(inDay % 1000);
            out.append(':');
            out.append(char('0' + ms / 100));
            appendTwo(out, ms % 100);
        }
        out.append(' ');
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
    QByteArray m_dateText;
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

// Writes the rows in pieces so a 24-hour file never sits whole in memory;
// `sink` gets each piece and answers false to stop.
template <typename Sink>
bool forEachRowChunk(SleepFile file, const SleepViewSeries &series, const SleepExportTexts &texts, Sink sink)
{
    const FileKind &kind = kindOf(file);
    const SampleSeries &s = series.*kind.series;
    const SampleSeries &pr = series.ss_snuPrA;
    RowTime time(texts.FormatDate, kind.withMs);
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray out;
    out.reserve(kChunk + 256);
    for (int i = 0; i < s.count(); ++i) {
        appendNumber(out, i);
        out.append(" , ");
        time.append(out, s.ms(i));
        out.append(" , ");
        appendNumber(out, s.yInt(i));
        if (file == SleepFile::SpO2) {
            out.append(" , ");
            // Both series get their points together; a shorter pulse series
            // (never made by the loader) reads as 0 rather than past its end.
            appendNumber(out, i < pr.count() ? pr.yInt(i) : 0);
        }
        out.append(kCrLf);
        if (out.size() >= kChunk) {
            if (!sink(out))
                return false;
            out.clear();
        }
    }
    return out.isEmpty() || sink(out);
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
    forEachRowChunk(file, series, texts, [&](const QByteArray &chunk) {
        text += chunk;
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
    const bool rows =
        forEachRowChunk(file, series, texts, [&](const QByteArray &chunk) { return out.write(chunk) == chunk.size(); });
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
