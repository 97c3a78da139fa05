#pragma once

// From device answers to what the program keeps and shows: the listed
// record of a header, its row in the record list, and the samples of a
// data answer.

#include "device/download/downloadcommand.h"
#include "device/download/downloadobserver.h"
#include "device/download/recordslots.h"

namespace tl::download {

// The header's start, end, samples (clamped to a record), speed and mode.
ListedRecord listedRecordOf(const RecordHeader &header);
// The record list's row of record `recordNo`.
RecordListRow listRowOf(int recordNo, const RecordHeader &header, const ListedRecord &listed,
                        const DownloadTexts &texts);
// "<FormatDate> HH:MM:SS".
QString clockText(const DownloadTexts &texts, TDateTime time);
// Decodes `count` samples of `width` bytes starting at `at` into the record.
void decodeSamples(const QByteArray &bytes, int at, int width, int count, records::TSpO2RecordFile &record);

} // namespace tl::download
