/*
 * Rewrites the event tables of the patient database from rows held in memory. The three replace
 * methods differ just in table name, insert statement and the lambda that binds a row;
 * replaceInTransaction holds the shared sequence of begin, delete, prepare, fill and commit.
 * Because the delete and the inserts share one transaction, a failed row brings the former
 * contents back. The tables must exist beforehand, which createTables can arrange on a bare
 * database.
 */
#include "review/analysis/sqleventtables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tl::analysis {

namespace {

// An absent value becomes a typed null variant, which is bound as SQL NULL, so "not measured"
// stays distinct from a stored 0.
QVariant optionalInt(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Int));
}

// Durations take this same conversion as start and end times, so the time columns of a row share
// one unit and can be compared or added in SQL.
QVariant days(MsTime ms)
{
    return fromMs(ms);
}

// Runs `fill` between the delete and the commit; rolls back on any failure.
template <typename Fill>
bool replaceInTransaction(QSqlDatabase &db, const QString &table, const QString &insertSql, Fill fill, QString *error)
{
    // The error argument is fetched before rollback runs, so the text describes the step that
    // failed and not the rollback. Callers may pass a null error pointer.
    auto fail = [&](const QSqlError &e) {
        if (error)
            *error = table + QStringLiteral(": ") + e.text();
        db.rollback();
        return false;
    };
    if (!db.transaction())
        return fail(db.lastError());
    QSqlQuery del(db);
    // A table name cannot be a bound parameter, so it is joined into the text; the callers pass
    // literals.
    if (!del.exec(QStringLiteral("DELETE FROM ") + table))
        return fail(del.lastError());
    QSqlQuery ins(db);
    // Prepared once and executed per row: fill rebinds every position before each exec, so no
    // value of the previous row carries over.
    if (!ins.prepare(insertSql))
        return fail(ins.lastError());
    // fill must run its inserts on the query it is given, because the message is read from that
    // query. With no rows it returns true and the commit leaves an empty table.
    if (!fill(ins))
        return fail(ins.lastError());
    if (!db.commit())
        return fail(db.lastError());
    return true;
}

} // namespace

bool SqlEventTables::replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *error)
{
    return replaceInTransaction(
        m_db, QStringLiteral("EventInfo_Table"),
        QStringLiteral("INSERT INTO EventInfo_Table (IndexNo, Name, EventNo, Start, Finish, Duration, Onset, Low, "
                       "PrLo, PrHi) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        [&](QSqlQuery &q) {
            for (const EventInfoRow &r : rows) {
                // Positions count from 0 and must follow the column list of the insert above;
                // adding a column means changing the list, the question marks and these numbers
                // together.
                q.bindValue(0, r.IndexNo);
                q.bindValue(1, r.Name);
                q.bindValue(2, r.EventNo);
                q.bindValue(3, days(r.Start));
                q.bindValue(4, days(r.Finish));
                q.bindValue(5, days(r.Duration));
                q.bindValue(6, r.Onset);
                q.bindValue(7, r.Low);
                q.bindValue(8, r.PrLo);
                q.bindValue(9, r.PrHi);
                if (!q.exec())
                    return false;
            }
            return true;
        },
        error);
}

bool SqlEventTables::replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *error)
{
    return replaceInTransaction(
        m_db, QStringLiteral("SnuEvent_Table"),
        QStringLiteral("INSERT INTO SnuEvent_Table (ItemNo, EventNo, StartTi, EndTi, Duration, EType, MinSpo2, MaxPr, "
                       "MinPr, MaxDur, Body2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        [&](QSqlQuery &q) {
            for (const SnuEventRow &r : rows) {
                q.bindValue(0, r.ItemNo);
                q.bindValue(1, r.EventNo);
                q.bindValue(2, days(r.StartTi));
                q.bindValue(3, days(r.EndTi));
                q.bindValue(4, days(r.Duration));
                q.bindValue(5, r.EType);
                q.bindValue(6, optionalInt(r.MinSpo2));
                q.bindValue(7, optionalInt(r.MaxPr));
                q.bindValue(8, optionalInt(r.MinPr));
                // An empty text is stored as NULL, not as ''.
                q.bindValue(9, r.MaxDur.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.MaxDur));
                q.bindValue(10, r.Body2);
                if (!q.exec())
                    return false;
            }
            return true;
        },
        error);
}

bool SqlEventTables::replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *error)
{
    // MinSpo2, MaxPr and MinPr are in the table as createTables defines it but not in this insert,
    // so they stay NULL there.
    return replaceInTransaction(
        m_db, QStringLiteral("SnoreEv_Table"),
        QStringLiteral("INSERT INTO SnoreEv_Table (EventNo, StartTi, EndTi, Duration, MaxDur, Body2, PosSt, PosEnd) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        [&](QSqlQuery &q) {
            for (const SnoreEventRow &r : rows) {
                q.bindValue(0, r.EventNo);
                q.bindValue(1, days(r.StartTi));
                q.bindValue(2, days(r.EndTi));
                q.bindValue(3, days(r.Duration));
                q.bindValue(4, r.MaxDur.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(r.MaxDur));
                q.bindValue(5, r.Body2);
                q.bindValue(6, r.PosSt);
                q.bindValue(7, r.PosEnd);
                if (!q.exec())
                    return false;
            }
            return true;
        },
        error);
}

// Stops at the first statement that fails and does not itself undo tables already created. A table
// that exists is left as it is, even if its columns differ.
bool SqlEventTables::createTables(QSqlDatabase db, QString *error)
{
    static const char *const kTables[] = {
        "CREATE TABLE IF NOT EXISTS EventInfo_Table (IndexNo INTEGER, Name TEXT, EventNo INTEGER, Start REAL, "
        "Finish REAL, Duration REAL, Onset INTEGER, Low INTEGER, PrLo INTEGER, PrHi INTEGER)",
        "CREATE TABLE IF NOT EXISTS SnuEvent_Table (ItemNo INTEGER, EventNo INTEGER, StartTi REAL, EndTi REAL, "
        "Duration REAL, EType TEXT, MinSpo2 INTEGER, MaxPr INTEGER, MinPr INTEGER, MaxDur TEXT, Body2 TEXT, "
        "PosSt INTEGER, PosEnd INTEGER)",
        "CREATE TABLE IF NOT EXISTS SnoreEv_Table (EventNo INTEGER, StartTi REAL, EndTi REAL, Duration REAL, "
        "MinSpo2 INTEGER, MaxPr INTEGER, MinPr INTEGER, MaxDur TEXT, Body2 TEXT, PosSt INTEGER, PosEnd INTEGER)"};
    for (const char *sql : kTables) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace tl::analysis
