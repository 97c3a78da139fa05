/*
 * Turns a record header into the listed record and its display row, and unpacks sample bytes into
 * a record. The row mixes both inputs, so header and listed record must belong together.
 */
#include "device/download/recordlist.h"

#include <tl/dateformat.h>

namespace tl::download {

ListedRecord listedRecordOf(const RecordHeader &header)
{
    ListedRecord listed;
    listed.JH_time = header.startTime;
    listed.dateValid = header.dateValid;
    listed.speed = header.speed;
    listed.mode = header.mode;
    listed.Datacnt = qMin(header.announcedSamples(), int(records::TSpO2RecordFile::kMaxSamples));
    // The end is the time of the last sample, one interval less than the count, in days: 901
    // samples at 4 s span 3600 s, or 1/24 day.
    listed.End_time = listed.JH_time + (listed.Datacnt - 1) * double(listed.speed) / 86400.0;
    return listed;
}

QString clockText(const DownloadTexts &texts, TDateTime time)
{
    return formatDateTime(texts.FormatDate + QStringLiteral(" HH:MM:SS"), time);
}

RecordListRow listRowOf(int recordNo, const RecordHeader &header, const ListedRecord &listed,
                        const DownloadTexts &texts)
{
    RecordListRow row;
    row.recordNo = recordNo;
    row.dateValid = header.dateValid;
    row.startText =
        header.dateValid ? clockText(texts, listed.JH_time) : QStringLiteral("Error:") + header.dateDigitsText();
    row.endText = clockText(texts, listed.End_time);
    // A mode outside 1..3 takes the nearest name: 0 shows the first, 7 the third.
    row.modeText = texts.ModeNames[qBound(1, int(listed.mode), 3) - 1];
    row.speedText = QString::number(listed.speed) + QChar(' ') + texts.strSec;
    return row;
}

void decodeSamples(const QByteArray &bytes, int at, int width, int count, records::TSpO2RecordFile &record)
{
    // Only whole samples are read: 20 bytes with `at` 5 and width 3 give at most 5.
    count = qBound(0, qMin(count, int(records::TSpO2RecordFile::kMaxSamples)), int((bytes.size() - at) / width));
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + at;
    for (int i = 0; i < count; ++i, p += width) {
        const Sample s = decodeSample(p, width);
        record.spo2[size_t(i)] = s.spo2;
        record.pr[size_t(i)] = s.pr;
    }
}

} // namespace tl::download
