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
// The file, little-endian:
//   offset        size    field
//   0             8       magic "TLLIVRC1"
//   8             4       IndexNo (int32, above 0)
//   12            4       ModeNo (int32)
//   16            4       Intv (int32)
//   20            1       flags: bit 0 stored as is (ModeNo, Intv and IDs NULL)
//   21            1       0
//   22            2       n: bytes of the patient's name (UTF-8, at most 1,024)
//   24            2       m: bytes of the user ID (UTF-8, at most 1,024)
//   26            n       the patient's name
//   26 + n        m       the user ID
//   26 + n + m    81,976  the record as it is stored (TSpO2RecordFile)

#include "storage/records/spo2record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::db {
class Database;
}

namespace tl::live {

struct LiveTexts;

struct KeptRecord {
    int indexNo = 0;
    QString name;
    bool asIs = false;
    int modeNo = 1;
    int intv = 1;
    QString ids;
    records::TSpO2RecordFile record;
};

inline constexpr int kKeptTextMax = 1024;

QByteArray encodeKeptRecord(const KeptRecord &kept);
// nullopt for anything but a whole file of this layout.
std::optional<KeptRecord> decodeKeptRecord(const QByteArray &bytes);

QString liveRecoveryFolder(const QString &dataDir);

// Stores the record: the patient folder, the record file (next CureNo),
// then in one transaction its row and the patient's count. Nothing is left
// half stored: a row without its file never, a file without its row is
// removed unless the database says the row is there. False and `reason`
// (in the user's language where it is ours) when it failed. A record of the
// patient stored at the same start already counts as stored.
bool storeKeptRecord(db::Database &db, const QString &dataDir, const KeptRecord &kept, const LiveTexts &texts,
                     QString &reason);

// The journal of one record: written whole each time, kept aside when its
// record can no longer be kept in memory, removed once its record is stored.
class RecordJournal
{
public:
    explicit RecordJournal(QString folder) : m_folder(std::move(folder)) { }
    RecordJournal(const RecordJournal &) = delete;
    RecordJournal &operator=(const RecordJournal &) = delete;
    RecordJournal(RecordJournal &&) = default;
    RecordJournal &operator=(RecordJournal &&) = default;

    // The record so far (a new journal file the first time).
    bool write(const KeptRecord &kept, QString &reason);
    // The record goes on as "<id>.rec" for a later store, up to date; the
    // journal is free for the next record. False (and the record lost with
    // it) when it could not be written.
    bool keep(const KeptRecord &kept, QString &reason, QString *keptPath = nullptr);
    // The record was stored or dropped: the journal goes.
    void drop();
    bool active() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
};

// What a start or a store did with the kept records.
struct RecoveryOutcome {
    QStringList stored;   // one line per record stored (texts.recordRecovered)
    QStringList failures; // one line per file that could not be stored now
};

// Stores the kept records of the folder: ".rec" files, and ".live" files
// too with includeJournals (the program's start, when no view runs; then
// the write path's temporaries a killed run left there go as well). A
// record whose row is already there (the program ended between the store
// and the removal of its file) only loses its file; an unreadable file is
// set aside as "<name>.bad" and named in the failures.
RecoveryOutcome recoverKeptRecords(db::Database &db, const QString &dataDir, const LiveTexts &texts,
                                   bool includeJournals);

} // namespace tl::live
