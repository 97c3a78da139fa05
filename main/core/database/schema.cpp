/*
 * Holds the table definitions of the database as data and turns them into SQL. The list is built
 * once, on the first call of allTables(), and tableDef() hands out references into it, so callers
 * may keep them for the life of the program. Names are matched without regard to case throughout,
 * as SQLite does for its own identifiers. The CREATE statements take column types and collation
 * from the same definitions that the row code uses to convert and look up values, so the two must
 * change together.
 */
#include "core/database/schema.h"

#include "core/database/dberror.h"

namespace tl::db {

namespace {

using T = FieldType;

// These helpers fill FieldDef by member position (name, type, size), so its members cannot be
// reordered without changing them. Only the text helpers S and W take a size.
FieldDef I(const char *name) { return {QLatin1String(name), T::Integer, 0}; }
FieldDef F(const char *name) { return {QLatin1String(name), T::Float, 0}; }
FieldDef B(const char *name) { return {QLatin1String(name), T::Boolean, 0}; }
FieldDef D(const char *name) { return {QLatin1String(name), T::Date, 0}; }
FieldDef Tm(const char *name) { return {QLatin1String(name), T::Time, 0}; }
FieldDef DT(const char *name) { return {QLatin1String(name), T::DateTime, 0}; }
FieldDef S(const char *name, int size) { return {QLatin1String(name), T::String, size}; }
FieldDef W(const char *name, int size) { return {QLatin1String(name), T::WideString, size}; }
// Splits the field list at semicolons: "IndexNo;CureNo" gives IndexNo, then CureNo. Nothing is
// trimmed, so a space after the semicolon would become part of the field name. The order counts,
// because ranges and keys apply to the leading fields.
IndexDef X(const char *name, const char *fields)
{
    return {QLatin1String(name), QString::fromLatin1(fields).split(QLatin1Char(';'))};
}

// Each entry gives name, recreatedAtStart, fields, indexes and current index. The current index
// must be one of the entry's own indexes: DbTable takes it over unchecked, and a wrong name would
// throw only when the rows are first ordered or searched.
QList<TableDef> buildTables()
{
    // Shared by CureInfo and CureInfoTmp, so copying a row from one to the other with
    // copyFieldsFrom() covers each field. A field added here reaches both.
    const QList<FieldDef> cureFields{I("CureNo"),        I("IndexNo"), W("Name", 80), DT("Start"), DT("Finish"),
                                     S("TFileName", 20), I("ModeNo"),  I("Intv"),     S("IDs", 15)};
    const QList<IndexDef> cureIndexes{X("idxMain", "IndexNo;CureNo"), X("idxStartTi", "IndexNo;Start")};
    const QList<FieldDef> spo2DotFields{I("CureNo"), I("IndexNo"), DT("EndTi"), I("Spo2Val"),
                                        I("PrVal"),  I("ModeNo"),  S("IDs", 15)};
    const QList<IndexDef> dotIndexes{X("idxMain", "IndexNo;CureNo"), X("idxEndTi", "IndexNo;EndTi")};
    const QList<FieldDef> tempDotFields{I("CureNo"),  I("IndexNo"),  DT("EndTi"),
                                        F("TempVal"), F("TempFVal"), S("IDs", 15)};
    const QList<FieldDef> snuffleFields{I("CureNo"),  I("IndexNo"), DT("StartTi"), DT("EndTi"), S("TFileName", 20),
                                        B("Snuffle"), I("sNum"),    I("Intv"),     S("IDs", 15)};
    // Snuffle comes last in idxStartTi, so a range can cover IndexNo and StartTi without naming
    // it; the reverse would not work.
    const QList<IndexDef> snuffleIndexes{X("idxCure", "IndexNo;CureNo"), X("idxStartTi", "IndexNo;StartTi;Snuffle")};

    QList<TableDef> t;
    t.append({table::Patient,
              false,
              {I("Indexno"), W("CaseID", 12), W("Name", 80), I("SexIdx"), S("SexName", 12), D("Birthday"), F("Height"),
               F("Weight"), S("Telephone", 26), S("Address", 90), S("Erethism", 100), S("Diag", 100), S("unit", 10),
               F("Height_in"), F("Weight_in")},
              {X("idxMain", "CaseID"), X("idxSex", "SexIdx"), X("idxIndexno", "Indexno")},
              QStringLiteral("idxMain")});
    t.append({table::InfoAll,
              false,
              {I("IndexNo"), I("Spo2List"), I("FlowList"), I("SnoreList"), I("Spo2Dot"), I("TempDot")},
              {X("idxMain", "IndexNo")},
              QStringLiteral("idxMain")});
    t.append({table::CureInfo, false, cureFields, cureIndexes, QStringLiteral("idxMain")});
    t.append({table::CureInfoTmp, true, cureFields, cureIndexes, QStringLiteral("idxMain")});
    // With no index and no current index, a DbTable on this table reads in rowid order, and
    // setRange() and findKey() throw until an index exists.
    t.append({table::DataInfo,
              false,
              {I("CureNo"), W("Name", 46), DT("Mea_Time"), I("SpO2"), I("PR"), I("Speed"), I("Mode")},
              {},
              {}});
    t.append({table::EventInfo,
              false,
              {I("IndexNo"), W("Name", 46), I("EventNo"), DT("Start"), DT("Finish"), Tm("Duration"), I("Onset"),
               I("Low"), I("PrLo"), I("PrHi")},
              {},
              {}});
    t.append({table::Spo2Dot, false, spo2DotFields, dotIndexes, QStringLiteral("idxMain")});
    // The extra field goes after the shared ones. Spo2Dot has no ModeName, so copying a row from
    // there leaves it as it was.
    t.append({table::Spo2DotTmp, false, spo2DotFields + QList<FieldDef>{S("ModeName", 20)}, dotIndexes,
              QStringLiteral("idxMain")});
    t.append({table::TempDot, false, tempDotFields, dotIndexes, QStringLiteral("idxMain")});
    t.append({table::TempDotTmp, false, tempDotFields, dotIndexes, QStringLiteral("idxMain")});
    // IDs takes part in an index here, so it compares without regard to case; in the dot and cure
    // tables it is in no index and compares exactly.
    t.append({table::DownloadTmp,
              false,
              {S("IDs", 15), I("Spo2Cont"), I("Spo2Dot"), I("TempDot"), B("sel_flag")},
              {X("idxIDs", "IDs")},
              QStringLiteral("idxIDs")});
    // CaseID is in no index of this table, so unlike the one in Patient it compares with regard to
    // case.
    t.append({table::BT,
              true,
              {S("DevName", 25), S("VerS", 10), S("VerH", 10), S("SerialN", 20), S("UserID", 20), S("Address0", 30),
               S("ProductID", 30), B("ConnectF"), I("BedN"), I("PortN"), B("SppF"), I("IndexNo"), W("CaseID", 12),
               W("Name", 80), S("ConnectDesc", 12)},
              {X("idxAddr", "Address0;DevName"), X("idxPortN", "PortN"), X("idxBedN", "BedN"),
               X("idxIndexNo", "IndexNo"), X("idxSN", "SerialN")},
              QStringLiteral("idxAddr")});
    t.append({table::LsBT,
              true,
              {S("DevName", 25), S("Address0", 30), DT("EndTi"), B("SppF"), I("PortN"), B("Sel_flag")},
              {X("idxAddr", "Address0;DevName"), X("idxPortN", "PortN")},
              QStringLiteral("idxAddr")});
    t.append({table::Snuffle, false, snuffleFields, snuffleIndexes, QStringLiteral("idxCure")});
    t.append({table::SnuffleTmp, true,
              snuffleFields + QList<FieldDef>{B("SelectSnu"), S("SelectDesc", 12), S("SnuDesc", 12)}, snuffleIndexes,
              QStringLiteral("idxCure")});
    t.append({table::RestoreTmp,
              true,
              {DT("StartTi"), DT("EndTi"), S("TFileName", 20), S("sMode", 20), S("sPeriod", 20)},
              {X("idxStartTi", "StartTi")},
              QStringLiteral("idxStartTi")});
    // EType leads evStartTi, so a range on event numbers or start times through this index has to
    // give the type first.
    t.append({table::SnuEvent,
              true,
              {I("ItemNo"), I("EventNo"), DT("StartTi"), DT("EndTi"), Tm("Duration"), S("EType", 20), I("MinSpo2"),
               I("MaxPr"), I("MinPr"), S("MaxDur", 20), S("Body2", 10), I("PosSt"), I("PosEnd")},
              {X("ItemN", "ItemNo"), X("evStartTi", "EType;EventNo;StartTi")},
              QStringLiteral("ItemN")});
    t.append({table::SnoreEv,
              true,
              {I("EventNo"), DT("StartTi"), DT("EndTi"), Tm("Duration"), I("MinSpo2"), I("MaxPr"), I("MinPr"),
               S("MaxDur", 20), S("Body2", 10), I("PosSt"), I("PosEnd")},
              {X("EventN", "EventNo"), X("posSt", "PosSt"), X("posEnd", "PosEnd")},
              QStringLiteral("EventN")});
    t.append({table::Com, true, {I("ItemNo"), I("ComNo")}, {X("ComNo", "ComNo")}, QStringLiteral("ComNo")});
    t.append({table::ConnInfo,
              true,
              {I("ItemNo"), DT("StartTi"), DT("EndTi"), Tm("Duration"), I("ComNo"), I("RecCount"), B("Connected"),
               I("nBaud")},
              {X("ComNo", "ComNo"), X("ItemNo", "ItemNo")},
              QStringLiteral("ComNo")});
    t.append({table::PatientNo, false, {I("LastIndexNo")}, {}, {}});
    // The index on RecordId also makes it NOCASE: two ids that differ only in letter case count as
    // equal. The index is not unique, so SQLite accepts a second row with the same id.
    t.append({table::LiveStored,
              false,
              {S("RecordId", 32), I("IndexNo"), I("CureNo")},
              {X("idxRecordId", "RecordId"), X("idxMain", "IndexNo;CureNo")},
              QStringLiteral("idxRecordId")});
    return t;
}

} // namespace

// A STRICT table accepts only a few type names, so the field types must be reduced to these. A
// type added to FieldType but to neither isText() nor isReal() would end up as INTEGER.
QString FieldDef::sqlType() const
{
    if (isText())
        return QStringLiteral("TEXT");
    if (isReal())
        return QStringLiteral("REAL");
    return QStringLiteral("INTEGER");
}

// The pointer leads into this definition's own list and is valid only while that list is
// unchanged.
const FieldDef *TableDef::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &fields[i];
}

// The position found here also indexes the value lists of rows and edit buffers, which run
// parallel to fields. Ignoring case matters: Patient spells Indexno where other tables have
// IndexNo.
int TableDef::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const IndexDef *TableDef::index(const QString &indexName) const
{
    for (const IndexDef &x : indexes)
        if (x.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &x;
    return nullptr;
}

// In Patient, CaseID is in idxMain and gets NOCASE, while Name is in no index and stays
// case-sensitive. Adding a text field to an index therefore changes how its column must be
// declared, and an existing table keeps its old collation until it is rebuilt.
bool TableDef::isNoCaseField(const FieldDef &f) const
{
    if (!f.isText())
        return false;
    for (const IndexDef &x : indexes)
        if (x.fields.contains(f.name, Qt::CaseInsensitive))
            return true;
    return false;
}

// Com gives CREATE TABLE "Com_tmp" ("ItemNo" INTEGER, "ComNo" INTEGER) STRICT. No primary key is
// declared, so rows keep SQLite's implicit rowid, which DbTable needs to identify them.
QString TableDef::createSql(const QString &tableName) const
{
    QStringList columns;
    for (const FieldDef &f : fields) {
        QString column = quoted(f.name) + QLatin1Char(' ') + f.sqlType();
        if (isNoCaseField(f))
            column += QStringLiteral(" COLLATE NOCASE");
        columns.append(column);
    }
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(quoted(tableName), columns.join(QStringLiteral(", ")));
}

// Com's index gives CREATE INDEX "Com_tmp_ComNo" ON "Com_tmp" ("ComNo"). It names the definition's
// own table, whatever name createSql() was given. No collation is stated, since an index column
// takes over that of its table column.
QString TableDef::createIndexSql(const IndexDef &x) const
{
    QStringList columns;
    for (const QString &f : x.fields)
        columns.append(quoted(f));
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quoted(indexSqlName(x)), quoted(name), columns.join(QStringLiteral(", ")));
}

const QList<TableDef> &allTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Throwing instead of returning null lets callers use the result as a reference without a check.
const TableDef &tableDef(const QString &tableName)
{
    for (const TableDef &t : allTables())
        if (t.name.compare(tableName, Qt::CaseInsensitive) == 0)
            return t;
    throw DbError(QStringLiteral("unknown table ") + tableName);
}

// A double quote inside the name is doubled, as SQL requires: a"b becomes "a""b". Values do not
// belong here; they are bound as parameters.
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace tl::db
