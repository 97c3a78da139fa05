/*
 * Moves SpO2 records between text files and the patient's stored records, each a file plus a row
 * in CureInfo_Table. Export reads a record file, refuses a sample count out of range and writes
 * one text row per sample. Import picks the layout from the file name's ending, parses the text
 * into the caller's buffer, reports a start already stored as a duplicate and otherwise saves the
 * buffer, file first and row second. A record keeps its start and the seconds between samples, not
 * a time per sample, so export computes the times and import derives the step.
 */
#include "review/recordio/recordio.h"

#include "core/database/records.h"
#include "core/database/rows.h"
#include "core/settings/globals.h"
#include "storage/records/recordfile.h"
#include "storage/records/recordpaths.h"

#include <tl/dateformat.h>
#include <tl/storedfile.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tl::recordio {

using records::TSpO2RecordFile;

// Resets the record and the live sample count together, so that the count does not outlive the
// samples it belongs to. The speed is set to 1 because it is the step between samples in seconds,
// and a step of 0 would give all samples the same time.
void ClearRecordBuffer(TSpO2RecordFile &record, int &liveSampleCount)
{
    record = TSpO2RecordFile{};
    record.speed = 1;
    liveSampleCount = 0;
}

// The same for the program's shared record and live counter.
void ClearRecordBuffer() { ClearRecordBuffer(records::CurrentRecord, core::globals().LiveSampleCount); }

// Stores the record under the patient's next CureNo. Database errors do not leave this function:
// they end in result.error, or in ok when the row proves to be stored after all. It does not look
// for a record with the same start; importRecordFile does that before calling.
SaveResult SaveRecordBuffer(db::Database &db, const QString &dataDir, const RecordPatient &patient,
                            const TSpO2RecordFile &record, const QString &folderCreateFail, const QString &fileError)
{
    SaveResult result;
    const QString folder = records::patientFolder(dataDir, patient.indexNo);
    if (!QDir().mkpath(folder)) {
        // The text is copied first because replace() changes the string it is called on.
        result.error = QString(folderCreateFail).replace(QLatin1String("%1"), QDir::toNativeSeparators(folder));
        return result;
    }
    // Stays empty until the file is written, which tells the handler below whether there is a file
    // to deal with.
    QString path;
    try {
        db::Transaction tx(db);
        // The number is read inside the transaction that also inserts the row. With 7 as the
        // highest CureNo the record gets 8.
        const int cureNo = db::RecordRepository(db).maxCureNo(db::RecordTable::CureInfo, patient.indexNo) + 1;
        const QString name = records::spo2RecordFileName(cureNo);
        const QString target = records::recordFilePath(dataDir, patient.indexNo, name);
        // The file comes before the row, so a failed write returns with no row inserted.
        if (!records::writeSpO2RecordFile(target, record)) {
            result.error = fileError;
            return result;
        }
        path = target;
        db::insertRows(db, QStringLiteral("CureInfo_Table"),
                       {{{QStringLiteral("CureNo"), cureNo},
                         {QStringLiteral("IndexNo"), patient.indexNo},
                         {QStringLiteral("Name"), patient.name},
                         {QStringLiteral("Start"), record.JH_time},
                         {QStringLiteral("Finish"), record.End_time},
                         {QStringLiteral("TFileName"), name}}});
        tx.commit();
        result.ok = true;
        result.cureNo = cureNo;
    } catch (const db::DbError &) {
        // A COMMIT can report an error with its row stored: the database
        // is asked before the file goes, and keeps it when it cannot say.
        if (!path.isEmpty()) {
            // The name without folder and ending is the form TFileName has in the table.
            const QString name = QFileInfo(path).completeBaseName();
            try {
                // No row with this name means that the file belongs to nothing and can go. If the
                // look-up throws as well, the file stays and the caller gets the error text.
                if (db::RecordRepository(db).namedFiles(db::RecordTable::CureInfo, patient.indexNo, {name}).isEmpty()) {
                    removeStoredFile(path);
                } else {
                    result.ok = true;
                    // cureNo went out of scope with the try block, but the name consists of its
                    // digits: "8" gives 8.
                    result.cureNo = name.toInt();
                    return result;
                }
            } catch (const db::DbError &) { }
        }
        result.error = fileError;
    }
    return result;
}

namespace {

const QByteArray kCrLf("\r\n");

// " MM/dd/yyyy hh:mm:ss " with the fixed separators. A negative year (no
// device writes one) keeps the padding QString::arg gave it.
QByteArray slowSampleTimeText(const DateTimeParts &p)
{
    // Each arg() fills the lowest marker still left, so the order of the calls is the order month,
    // day, year, hour, minute, second.
    return QStringLiteral(" %1/%2/%3 %4:%5:%6 ")
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'))
        .arg(p.second, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// Writes two digits and returns the place after them: 7 gives "07". The value must be 0 to 99; a
// larger one would give a first character that is no digit.
char *putTwo(char *at, int v)
{
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
    return at + 2;
}

// At least `width` digits, zeros in front; the value is not negative.
char *putPadded(char *at, int v, int width)
{
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    // n starts at the number of digits: 7 with width 4 gets three zeros in front, 2024 gets none.
    for (auto n = r.ptr - digits; n < width; ++n)
        *at++ = '0';
    return std::copy(digits, r.ptr, at);
}

// A row is formatted into a stack buffer and appended once: building it
// from QString::arg pieces cost more than everything else of the export.
void appendSampleRow(QByteArray &out, MsTime ms, int32_t spo2, int32_t pr)
{
    const DateTimeParts p = decodeDateTime(fromMs(ms));
    // With a four-digit year the time takes 21 characters, and the separators, two numbers of up
    // to 11 characters and the line end take 30. A ten-digit year makes 57 in all, so 64 are
    // enough.
    char row[64];
    char *at = row;
    // putPadded does not take negative values. In this case the time goes straight to out and row
    // receives just the rest of the line.
    if (p.year < 0) {
        out += slowSampleTimeText(p);
    } else {
        *at++ = ' ';
        at = putTwo(at, p.month);
        *at++ = '/';
        at = putTwo(at, p.day);
        *at++ = '/';
        at = putPadded(at, p.year, 4);
        *at++ = ' ';
        at = putTwo(at, p.hour);
        *at++ = ':';
        at = putTwo(at, p.minute);
        *at++ = ':';
        at = putTwo(at, p.second);
        *at++ = ' ';
    }
    at = std::copy_n(" , ", 3, at);
    // Eleven characters hold the longest int32_t, -2147483648, so to_chars cannot run out of room
    // and its error code needs no check.
    at = std::to_chars(at, at + 11, spo2).ptr;
    at = std::copy_n(" , ", 3, at);
    at = std::to_chars(at, at + 11, pr).ptr;
    at = std::copy_n("\r\n", 2, at);
    // The length is passed because the buffer has no terminating zero. A finished row reads "
    // 03/05/2024 22:00:00  , 97 , 60" and a line break.
    out.append(row, at - row);
}

} // namespace

// Gives two lines starting with #, an empty line and one row per sample. parseRecordText skips
// such a head and reads the rows back. A count outside the arrays gives no text, since the loop
// below would read past them.
std::optional<QByteArray> recordCsv(const TSpO2RecordFile &r, const CsvHeader &h)
{
    if (r.Datacnt < 0 || r.Datacnt > TSpO2RecordFile::kMaxSamples)
        return std::nullopt;
    const QString sep = QStringLiteral(", ");
    const QString line1 = QStringLiteral("# ") + h.cureNoTitle + QStringLiteral(": ") + h.cureNo + sep + h.nameTitle
                          + QStringLiteral(": ") + h.name + sep + h.startTitle + QStringLiteral(": ") + h.start + sep
                          + h.finishTitle + QStringLiteral(": ") + h.finish + sep + h.intvLabel + QStringLiteral(" ")
                          + QString::number(r.speed) + h.secText + sep + h.modeLabel + QStringLiteral("(")
                          + QString::number(r.mode) + QStringLiteral(")") + h.modeName;
    const QString line2 = QStringLiteral("# ") + h.timeLabel + sep + h.spo2Label + sep + h.prLabel;
    QByteArray out;
    // A first estimate to avoid repeated growing: a row with a two-digit and a three-digit value
    // takes 34 bytes. A longer head merely makes the array grow.
    out.reserve(64 + r.Datacnt * 40);
    out += line1.toUtf8() + kCrLf + line2.toUtf8() + kCrLf + kCrLf;
    const MsTime start = toMs(r.JH_time);
    for (int i = 0; i < r.Datacnt; ++i) {
        // Each time is computed from the start and the index, so nothing adds up along the way. At
        // a speed of 4, sample 3 lies 12 seconds after the start.
        appendSampleRow(out, start + MsTime(i) * r.speed * kMsPerSecond, r.spo2[size_t(i)], r.pr[size_t(i)]);
    }
    return out;
}

// The text is complete before the target is opened for writing, so a missing or invalid record
// leaves an existing target file alone.
ExportResult exportRecordCsv(const QString &recordPath, const QString &target, const CsvHeader &header)
{
    if (!QFileInfo::exists(recordPath))
        return ExportResult::NoRecordFile;
    QByteArray bytes;
    if (!records::readRecordAt(recordPath, TSpO2RecordFile::kSize, 0, bytes))
        return ExportResult::InvalidRecord;
    // The reader clamps Datacnt; a stored count out of range is no record.
    int32_t stored = 0;
    // memcpy needs no alignment in the byte array; it takes the four bytes in the machine's own
    // order.
    std::memcpy(&stored, bytes.constData() + 81'964, sizeof stored);
    if (stored < 0 || stored > TSpO2RecordFile::kMaxSamples)
        return ExportResult::InvalidRecord;
    const auto record = TSpO2RecordFile::readFrom(reinterpret_cast<const uint8_t *>(bytes.constData()));
    const std::optional<QByteArray> text = recordCsv(record, header);
    if (!text)
        return ExportResult::InvalidRecord;
    return records::saveWholeFile(target, *text) ? ExportResult::Written : ExportResult::WriteFailed;
}

// Looks at the last four characters without regard to case, so "night.Csv" is CSV. Any other
// ending gives no layout.
std::optional<TextLayout> layoutOfFileName(const QString &fileName)
{
    const QString ending = fileName.right(4).toUpper();
    if (ending == QLatin1String(".CSV"))
        return TextLayout::Csv;
    if (ending == QLatin1String(".ASC"))
        return TextLayout::Asc;
    return std::nullopt;
}

// Seconds per sample: the span divided by the gaps between rows, rounded to the nearest whole
// number and to the even one on a tie. 601 rows over 2400 seconds give 4. Three rows have two
// gaps: 5 seconds make 2.5 and give 2, 7 seconds make 3.5 and give 4. It needs at least two rows,
// or it divides by zero, and a span that is not negative.
int samplesSpeed(qint64 span, int rows)
{
    const qint64 n = rows - 1;
    qint64 q = span / n;
    const qint64 r = span % n;
    if (2 * r > n || (2 * r == n && (q % 2) != 0))
        ++q;
    return int(q);
}

namespace {

// One line of the text. The time stays text because just those of the first and last row are
// converted.
struct Row {
    QByteArray time;
    int spo2 = 0;
    int pr = 0;
};

// Spaces around the number are allowed. Empty text, other characters or a value too large for int
// give false.
bool toInt(const QByteArray &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

// The decimal number of `count` digits from character `from` (counted from
// 1); clears ok when they are not all digits.
int number(const QByteArray &text, int from, int count, bool &ok)
{
    // mid() returns fewer characters when the text ends early, which the size check catches. ok is
    // cleared here but never set, so timeOf can pass one flag through all its calls and test it
    // once.
    const QByteArray part = text.mid(from - 1, count);
    if (part.size() != count) {
        ok = false;
        return 0;
    }
    int v = 0;
    for (char c : part) {
        // Checked digit by digit, because toInt would also accept a sign or a space, as in "+5".
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

// Date-times by position: CSV month, day, year from characters 1, 4, 7;
// ASC year, month, day from 1, 6, 9; both hour, minute, second from 12,
// 15, 18. The characters between them may be anything.
std::optional<MsTime> timeOf(const QByteArray &text, TextLayout layout)
{
    // "03/05/2024 22:00:00" as CSV and "2024-03-05 22:00:00" as ASC both give 5 March 2024, 22:00.
    bool ok = true;
    int year = 0, month = 0, day = 0;
    if (layout == TextLayout::Csv) {
        month = number(text, 1, 2, ok);
        day = number(text, 4, 2, ok);
        year = number(text, 7, 4, ok);
    } else {
        year = number(text, 1, 4, ok);
        month = number(text, 6, 2, ok);
        day = number(text, 9, 2, ok);
    }
    const int hour = number(text, 12, 2, ok);
    const int minute = number(text, 15, 2, ok);
    const int second = number(text, 18, 2, ok);
    // QDate refuses days that do not exist, such as 30 February. A second of 60 is refused too.
    if (!ok || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return toMs(encodeDateTime(year, month, day, hour, minute, second));
}

// Splits at line feeds and drops a carriage return before them, so both kinds of line end give the
// same lines. A final line feed leaves one empty piece, which is removed; further empty lines stay
// for the caller.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    return lines;
}

// Time, SpO2 and pulse rate, the order the export writes. At least two commas are needed; a third
// one ends up in the last value, which then is no number, and the row is refused.
bool csvRow(const QByteArray &line, Row &row)
{
    const qsizetype c1 = line.indexOf(',');
    const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(',', c1 + 1);
    if (c2 < 0)
        return false;
    row.time = line.left(c1).trimmed();
    return toInt(line.mid(c1 + 1, c2 - c1 - 1), row.spo2) && toInt(line.mid(c2 + 1), row.pr);
}

bool ascRow(const QByteArray &line, Row &row)
{
    // Drops the first field with its comma. Without a comma indexOf gives -1 and the line is kept
    // from its start.
    const QByteArray rest = line.mid(line.indexOf(',') + 1);
    row.time = rest.left(19);
    // Skips the 19 characters of the time and one separator. In "1,2024-03-05 22:00:00,60,97" this
    // leaves "60,97": pulse rate first, SpO2 second, the reverse of CSV.
    const QByteArray values = rest.mid(20);
    const qsizetype comma = values.indexOf(',');
    if (comma < 0 || !toInt(values.left(comma), row.pr) || !toInt(values.mid(comma + 1), row.spo2))
        return false;
    // A value of 500 is stored as 0, here and for SpO2 below; other numbers pass unchanged.
    if (row.pr == 500)
        row.pr = 0;
    if (row.spo2 == 500)
        row.spo2 = 0;
    return true;
}

} // namespace

// Takes the text as a whole or not at all: record is written after the last check, so a refused
// text leaves it as it was. The times between the first and the last row are not examined.
bool parseRecordText(const QByteArray &text, TextLayout layout, TSpO2RecordFile &record)
{
    const QList<QByteArray> lines = linesOf(text);
    std::vector<Row> rows;
    qsizetype i = 0;
    if (layout == TextLayout::Csv) {
        // Passes over the head: lines starting with # and lines of at most two characters. The
        // first other line must already be a sample row, or the text is refused.
        while (i < lines.size() && (lines[i].startsWith('#') || lines[i].size() <= 2))
            ++i;
    } else {
        // An ASC text has its first 17 lines skipped unread. A shorter one yields no rows and is
        // refused below.
        i = 17;
    }
    for (; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // Short lines among or after the CSV rows are skipped. An empty line in an ASC text has no
        // values and refuses the whole text.
        if (layout == TextLayout::Csv && !rows.empty() && line.size() <= 2)
            continue;
        // Tested before a row is added: a text with too many rows is refused rather than cut, and
        // the copy below stays within the record's arrays.
        if (qsizetype(rows.size()) >= TSpO2RecordFile::kMaxSamples)
            return false;
        Row row;
        if (!(layout == TextLayout::Csv ? csvRow(line, row) : ascRow(line, row)))
            return false;
        rows.push_back(row);
    }
    // One row has no gap to derive a speed from, and samplesSpeed would divide by zero.
    if (rows.size() < 2)
        return false;
    const std::optional<MsTime> start = timeOf(rows.front().time, layout);
    const std::optional<MsTime> finish = timeOf(rows.back().time, layout);
    if (!start || !finish || *finish < *start)
        return false;
    const int speed = samplesSpeed((*finish - *start) / kMsPerSecond, int(rows.size()));
    // Rows that lie too close together round to 0, as three rows within one second do. The upper
    // limit is what fits the uint8_t of the record.
    if (speed < 1 || speed > 255)
        return false;
    // Entries after the last row are not touched, so the caller has to pass a cleared record, as
    // importRecordFile does.
    for (size_t k = 0; k < rows.size(); ++k) {
        record.spo2[k] = rows[k].spo2;
        record.pr[k] = rows[k].pr;
    }
    record.Datacnt = int(rows.size());
    record.JH_time = fromMs(*start);
    // The end is the last row's own time, not one computed from the rounded speed.
    record.End_time = fromMs(*finish);
    record.speed = uint8_t(speed);
    record.mode = 1;
    return true;
}

// The outcome keeps its default kind and has no message when the ending is unknown or the file
// does not exist; later failures are reported as Refused. A file that cannot be opened or is too
// large leaves the buffer alone, while a text that does not parse leaves it cleared. After a
// duplicate the buffer holds the record just read.
ImportOutcome importRecordFile(const QString &path, db::Database &db, const QString &dataDir,
                               const RecordPatient &patient, const ImportTexts &texts, TSpO2RecordFile &buffer,
                               int &liveSampleCount)
{
    ImportOutcome outcome;
    const std::optional<TextLayout> layout = layoutOfFileName(path);
    if (!layout || !QFileInfo::exists(path))
        return outcome;
    const auto refuse = [&]() {
        outcome.kind = ImportOutcome::Kind::Refused;
        outcome.caption = texts.sysWarn;
        outcome.message = texts.fileErr;
        return outcome;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImportBytes)
        return refuse();
    // Bounded even when the file grows between the size check and the read.
    const QByteArray text = file.read(kMaxImportBytes + 1);
    file.close();
    // One byte more than allowed was requested, so a file that has grown too large shows here
    // instead of being cut unnoticed.
    if (text.size() > kMaxImportBytes)
        return refuse();
    ClearRecordBuffer(buffer, liveSampleCount);
    if (!parseRecordText(text, *layout, buffer))
        return refuse();
    const QString start = formatDateTime(texts.formatDate + QStringLiteral(" hh:mm:ss"), buffer.JH_time);
    try {
        // Has to come before the saving, which would store the same recording again under a new
        // number. If the look-up fails, the import is refused rather than risking that.
        if (db::RecordRepository(db).hasContinuousRecordAt(patient.indexNo, buffer.JH_time)) {
            outcome.kind = ImportOutcome::Kind::Duplicate;
            outcome.caption = texts.sysInfo;
            outcome.message = texts.dataExist1 + QStringLiteral(" ") + start + QStringLiteral(" ") + texts.dataExist2;
            return outcome;
        }
    } catch (const db::DbError &) {
        return refuse();
    }
    const SaveResult saved = SaveRecordBuffer(db, dataDir, patient, buffer, texts.folderCreateFail, texts.fileErr);
    if (!saved.ok) {
        outcome.kind = ImportOutcome::Kind::Refused;
        outcome.caption = texts.sysWarn;
        // The text comes from the saving, which tells a folder that could not be created from a
        // failed file or row.
        outcome.message = saved.error;
        return outcome;
    }
    outcome.kind = ImportOutcome::Kind::Added;
    outcome.cureNo = saved.cureNo;
    outcome.caption = texts.sysInfo;
    outcome.message = texts.dataAdded + QStringLiteral(" ( ") + start + QStringLiteral(" ) ");
    return outcome;
}

} // namespace tl::recordio
