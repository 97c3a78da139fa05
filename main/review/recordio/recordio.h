#pragma once

// Continuous records as text and back: the CSV export of a record file, the
// CSV and ASC import into a new record of a patient, and the two routines
// that prepare and store the shared record buffer (also used by the backup
// and restore windows and by live reception).

#include "core/database/database.h"
#include "storage/records/spo2record.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tl::recordio {

// Zeroes the whole buffer, then sets speed 1, and sets the live-reception
// sample counter to 0. Nothing of a previous record survives into the next.
void ClearRecordBuffer(records::TSpO2RecordFile &record, int &liveSampleCount);
// The same on CurrentRecord and the program's LiveSampleCount.
void ClearRecordBuffer();

// The patient a record is stored for.
struct RecordPatient {
    int indexNo = 0;
    QString name;
};

struct SaveResult {
    bool ok = false;
    int cureNo = 0;
    QString error; // the text to show when !ok
};

// Stores the record as the patient's next record (Max(CureNo) + 1): the file
// <dataDir>/<IndexNo>/<CureNo>.dat first (temporary name, then rename), then
// its CureInfo_Table row in one transaction. When the row cannot be stored
// the file is removed again; nothing is left half stored. folderCreateFail
// is the text for a patient folder that cannot be created (%1 = folder),
// fileError the text for any other failure.
SaveResult SaveRecordBuffer(db::Database &db, const QString &dataDir, const RecordPatient &patient,
                            const records::TSpO2RecordFile &record, const QString &folderCreateFail,
                            const QString &fileError);

// The texts of the CSV file's two header lines.
struct CsvHeader {
    QString cureNoTitle, nameTitle, startTitle, finishTitle; // grid column titles
    QString cureNo, name, start, finish;                     // the current rows' texts
    QString intvLabel, modeLabel, modeName;                  // lblIntv, lblMode, lblMode_Name
    QString timeLabel, spo2Label, prLabel;                   // lblTime, lblSpo2Ex, lblPrEx
    QString secText;                                         // str_sec
};

// The CSV text of a record (CR LF line ends). Empty when the record's
// Datacnt lies outside 0..10,240.
std::optional<QByteArray> recordCsv(const records::TSpO2RecordFile &record, const CsvHeader &header);

enum class ExportResult { Written, NoRecordFile, InvalidRecord, WriteFailed };

// Reads the first record of the record file and writes its CSV text to
// target (replacing it). A record file whose stored Datacnt lies outside
// 0..10,240 is refused and nothing is written.
ExportResult exportRecordCsv(const QString &recordPath, const QString &target, const CsvHeader &header);

enum class TextLayout { Csv, Asc };

// The layout by the last four characters of the file name, case ignored;
// none for any other ending.
std::optional<TextLayout> layoutOfFileName(const QString &fileName);

// Reads CSV or ASC text into the record (which the caller has cleared):
// samples, Datacnt, start, finish, speed from the time span (halves to
// even) and mode 1. Refuses (returning false, the record untouched) a text
// with fewer than two or more than 10,240 data rows, a value that is not an
// integer, an impossible date or time, a finish before the start or an
// interval below 1 s or above 255 s.
bool parseRecordText(const QByteArray &text, TextLayout layout, records::TSpO2RecordFile &record);

// The seconds per sample for a span over rows - 1 intervals, to the nearest
// whole second with halves to even.
int samplesSpeed(qint64 spanSeconds, int rows);

struct ImportTexts {
    QString sysInfo, sysWarn, fileErr, dataExist1, dataExist2, dataAdded;
    QString folderCreateFail; // %1 = folder
    QString formatDate = QStringLiteral("yyyy/MM/dd");
};

struct ImportOutcome {
    enum class Kind { Ignored, Refused, Duplicate, Added };
    Kind kind = Kind::Ignored;
    QString caption; // of the message box; empty: no message
    QString message;
    int cureNo = 0; // of the new record when Added
};

// The largest text file an import reads: 10,240 rows of the longest layout
// with blank lines between them stay far below it. A larger file is refused
// before anything is read into memory.
inline constexpr qint64 kMaxImportBytes = 4 * 1024 * 1024;

// Reads the file into the buffer and stores it as a new record of the
// patient, unless the patient already has a record with that start. A file
// with another ending than .csv or .asc (any case) or one that is missing is
// ignored without a message; any reading or storing failure gives fileErr
// and stores nothing.
ImportOutcome importRecordFile(const QString &path, db::Database &db, const QString &dataDir,
                               const RecordPatient &patient, const ImportTexts &texts, records::TSpO2RecordFile &buffer,
                               int &liveSampleCount);

} // namespace tl::recordio
