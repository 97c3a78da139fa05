#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tl::db {

// Field types of the patient database. Each maps onto one SQLite storage
// class: Integer and Boolean on INTEGER (booleans as 0/1), Float, Date, Time
// and DateTime on REAL (date-times are TDateTime day counts, times a day
// fraction), String and WideString on TEXT cut to their size.
enum class FieldType { Integer, Float, Boolean, Date, Time, DateTime, String, WideString };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0; // characters, text fields only

    bool isText() const { return type == FieldType::String || type == FieldType::WideString; }
    bool isReal() const
    {
        return type == FieldType::Float || type == FieldType::Date || type == FieldType::Time
               || type == FieldType::DateTime;
    }
    // "INTEGER", "REAL" or "TEXT".
    QString sqlType() const;
};

// A non-unique ascending index. Its SQL name is "<table>_<name>" because
// SQLite index names are global while several tables share names such as
// idxMain.
struct IndexDef {
    QString name;
    QStringList fields;
};

struct TableDef {
    QString name;
    bool recreatedAtStart = false; // a working table dropped and created empty at each start
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    QString currentIndex; // the index the table object starts on; empty for none

    const FieldDef *field(const QString &fieldName) const; // case-insensitive; null when absent
    int fieldIndex(const QString &fieldName) const;        // -1 when absent
    const IndexDef *index(const QString &indexName) const; // case-insensitive; null when absent
    QString indexSqlName(const IndexDef &index) const { return name + QLatin1Char('_') + index.name; }
    // Text fields that take part in an index compare without regard to case
    // (COLLATE NOCASE), so lookups, indexes and ordering agree.
    bool isNoCaseField(const FieldDef &field) const;

    QString createSql(const QString &tableName) const; // STRICT table under the given name
    QString createIndexSql(const IndexDef &index) const;
};

// Table names as the program uses them.
namespace table {
inline const QString Patient = QStringLiteral("Patient_Table");
inline const QString InfoAll = QStringLiteral("InfoAll_Table");
inline const QString CureInfo = QStringLiteral("CureInfo_Table");
inline const QString CureInfoTmp = QStringLiteral("CureInfo_tmp");
inline const QString DataInfo = QStringLiteral("DataInfo_Table");
inline const QString EventInfo = QStringLiteral("EventInfo_Table");
inline const QString Spo2Dot = QStringLiteral("Spo2Dot_Table");
inline const QString Spo2DotTmp = QStringLiteral("Spo2Dot_tmp");
inline const QString TempDot = QStringLiteral("TempDot_Table");
inline const QString TempDotTmp = QStringLiteral("TempDot_tmp");
inline const QString DownloadTmp = QStringLiteral("Download_tmp");
inline const QString BT = QStringLiteral("BT_tmp");
inline const QString LsBT = QStringLiteral("LsBT_tmp");
inline const QString Snuffle = QStringLiteral("Snuffle_Table");
inline const QString SnuffleTmp = QStringLiteral("Snuffle_tmp");
inline const QString RestoreTmp = QStringLiteral("Restore_tmp");
inline const QString SnuEvent = QStringLiteral("SnuEvent_Table");
inline const QString SnoreEv = QStringLiteral("SnoreEv_Table");
inline const QString Com = QStringLiteral("Com_tmp");
inline const QString ConnInfo = QStringLiteral("ConnInfo_tmp");
// The highest patient number ever given (one row): a number is never given
// again, whatever rows are deleted or brought back.
inline const QString PatientNo = QStringLiteral("PatientNo_Table");
// The live records stored, by the id their journal carries: a journal left
// by a kill after its record was stored is recognised as stored.
inline const QString LiveStored = QStringLiteral("LiveStored_Table");
} // namespace table

// Every table of spo2Info.abs in the order of the start-up bring-up.
const QList<TableDef> &allTables();
// The table of that name (case-insensitive); throws DbError when unknown.
const TableDef &tableDef(const QString &tableName);

// The obsolete table of older files, dropped at every start.
inline const QString kObsoleteComTable = QStringLiteral("Com_Table");

// Our own schema version, kept in PRAGMA user_version for later upgrades.
// 2: trigram search indexes over Patient_Table (see patientsearch.h).
// 3: PatientNo_Table (numbers never given twice) and LiveStored_Table.
inline constexpr int kSchemaVersion = 3;
// The oldest version whose tables this program reads as they are, when the
// bring-up cannot write (version 2 only added indexes; searches then scan;
// version 3 added tables only writes use).
inline constexpr int kOldestReadableSchemaVersion = 1;

// Double-quoted SQL identifier (our own constants only).
QString quoted(const QString &identifier);

} // namespace tl::db
