#pragma once

// A live record kept in a file of its own until it is stored: the record so
// far of a running view (brought up to date about every minute, so a killed
// program loses at most that minute) or a record whose store failed. The
// next start of the program, and the next record a view stores, turn these
// files into CureInfo_Table rows with their record files.
//
// Files live in <DataDir>/LiveRecovery, written through the one write path:
//   <id>.live  the journal of a record a view is keeping now;
//   <id>.rec   a record no view keeps any longer.
// Only the program's start takes ".live" files (then no view runs).
//
// The file, little-endian (version 2; version 1, magic "TLLIVRC1", had no
// CaseID and no record id: bytes 26 on are its name, user ID and record):
//   offset        size    field
//   0             8       magic "TLLIVRC2"
//   8             4       IndexNo (int32, above 0)
//   12            4       ModeNo (int32)
//   16            4       Intv (int32)
//   20            1       flags: bit 0 stored as is (ModeNo, Intv and IDs NULL)
//   21            1       0
//   22            2       n: bytes of the patient's name (UTF-8, at most 1,024)
//   24            2       m: bytes of the user ID (UTF-8, at most 1,024)
//   26            2       c: bytes of the patient's CaseID (UTF-8, at most 1,024)
//   28            16      the record's id (a UUID, RFC 4122 byte order)
//   44            n       the patient's name
//   44 + n        m       the user ID
//   44 + n + m    c       the patient's CaseID
//   44 + n + m + c 81,976 the record as it is stored (TSpO2RecordFile); its
//                         sample count must lie in 0..10,240

#include "storage/records/spo2record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tl::db {
class Database;
}

namespace tl::live {

struct LiveTexts;

struct KeptRecord {
    int indexNo = 0;
    QString name;
    // The patient's CaseID; null in a file of version 1, which then is the
    // patient's only by number and name.
    QString caseId;
    // Which record this is, the same in its journal, kept file and stored
    // row (LiveStored_Table); null in a file of version 1.
    QUuid recordId;
    bool asIs = false;
    int modeNo = 1;
    int intv = 1;
    QString ids;
    records::TSpO2RecordFile record;
};

inline constexpr int kKeptTextMax = 1024;

QByteArray encodeKeptRecord(const KeptRecord &kept);
// nullopt for anything but a whole file of either version's layout.
std::optional<KeptRecord> decodeKeptRecord(const QByteArray &bytes);

// Why a record read from outside cannot be a stored record (a start that is
// no time, an end before the start, no samples, an interval or a mode
// outside the record's); empty when it can be.
QString keptRecordDamage(const KeptRecord &kept);

QString liveRecoveryFolder(const QString &dataDir);

// Why a record was not stored.
enum class KeptRefusal {
    None,       // not refused: stored, or failed and to be tried again
    NotPatient, // its patient is not in the register as it was taken for
    Damaged,    // keptRecordDamage() said why
    // A record without an id (an older version's file) that starts at the
    // second of a stored one of the patient: perhaps a shorter copy of it.
    Doubtful,
};

// Stores the record: the patient folder, the record file (next CureNo),
// then in one transaction its row, its id and the patient's count. Nothing
// is left half stored: a row without its file never, a file without its row
// is removed unless the database says the row is there. False and `reason`
// (in the user's language where it is ours) when it failed. A record
// already stored (by its id, or for a record without one by its start, end
// and sample count) counts as stored. A record whose patient row is not
// there, or holds another patient (name, or CaseID when the record carries
// one), and a damaged record are refused: false with *refusal set, nothing
// written.
bool storeKeptRecord(db::Database &db, const QString &dataDir, const KeptRecord &kept, const LiveTexts &texts,
                     QString &reason, KeptRefusal *refusal = nullptr);
// Whether the record is stored already (see storeKeptRecord). Throws DbError.
bool keptRecordStored(db::Database &db, const QString &dataDir, const KeptRecord &kept);
// The record left aside, never stored: "<name>.bad" for a damaged or
// unreadable file, "<name>.aside" for the others. Returns the new path (the
// old one when it could not be renamed).
QString leaveKeptFileAside(const QString &path, KeptRefusal why);
// The text the user reads for a file left aside.
QString leftAsideText(const LiveTexts &texts, KeptRefusal why, const QString &path);

// The journal of one record: written whole each time, kept aside when its
// record can no longer be kept in memory, removed once its record is stored.
class RecordJournal
{
public:
    explicit RecordJournal(QString folder) : m_folder(std::move(folder)), m_recordId(QUuid::createUuid()) { }
    RecordJournal(const RecordJournal &) = delete;
    RecordJournal &operator=(const RecordJournal &) = delete;
    RecordJournal(RecordJournal &&) = default;
    RecordJournal &operator=(RecordJournal &&) = default;

    // The id of the record this journal keeps: a new one after keep(),
    // keepAside() or drop().
    QUuid recordId() const { return m_recordId; }

    // The record so far (a new journal file the first time).
    bool write(const KeptRecord &kept, QString &reason);
    // The record goes on as "<id>.rec" for a later store, up to date; the
    // journal is free for the next record. False (and the record lost with
    // it) when it could not be written.
    bool keep(const KeptRecord &kept, QString &reason, QString *keptPath = nullptr);
    // The record was stored or dropped: the journal goes.
    void drop();
    // The record goes aside as "<id>.rec.aside" (another patient's): never
    // stored. The journal is free for the next record.
    bool keepAside(const KeptRecord &kept, QString &reason, QString *keptPath = nullptr);
    bool active() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
    QUuid m_recordId;
};

// The kept and journalled files of the patient (the number, the name and,
// where the file carries one, the CaseID), in name order. Files of another
// patient under the number, and unreadable ones, are not the patient's.
QStringList keptFilesOfPatient(const QString &dataDir, int indexNo, const QString &name, const QString &caseId);

// What a start or a store did with the kept records.
struct RecoveryOutcome {
    QStringList stored;   // one line per record stored (texts.recordRecovered)
    QStringList failures; // one line per file that could not be stored now
    // One line per file left aside for good (another patient's, damaged),
    // in the user's language with the file's name: said once, as the file
    // is never looked at again.
    QStringList setAside;
};

// Stores the kept records of the folder: ".rec" files, and ".live" files
// too with includeJournals (the program's start, when no view runs; then
// the write path's temporaries a killed run left there go as well). A
// record whose row is already there (the program ended between the store
// and the removal of its file) only loses its file; an unreadable or
// damaged file, and a record whose patient is gone or another now, is left
// aside (leaveKeptFileAside) and named in setAside.
RecoveryOutcome recoverKeptRecords(db::Database &db, const QString &dataDir, const LiveTexts &texts,
                                   bool includeJournals);

} // namespace tl::live
