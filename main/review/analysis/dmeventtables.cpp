/*
 * Stores the analysis rows in three database tables through one shared template, replaceRows().
 * Each public method passes a field list and a lambda that lists a row's values; position alone
 * ties a value to its field, so the two lists must change together. The helpers above the template
 * turn times into the stored form and missing values into NULL. A DbError ends here as false plus
 * a message, while other exceptions pass on to the caller.
 */
#include "review/analysis/dmeventtables.h"

#include "core/database/database.h"
#include "core/database/schema.h"
#include "core/database/values.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace tl::analysis {

namespace {

// Used for durations as well as for points in time.
QVariant days(MsTime ms) { return fromMs(ms); }

// No value becomes an invalid QVariant, stored as NULL; a held 0 stays 0.
QVariant optional(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }

// An empty text is stored as NULL, which is how MaxDur ends up on events that are not the longest.
QVariant text(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Empties `table` and inserts `rows` (values in the order of `fields`) in one
// transaction; a failure rolls everything back and leaves the table as it was.
template <typename Row, typename Values>
bool replaceRows(db::Database &database, const QString &table, const QStringList &fields, const std::vector<Row> &rows,
                 Values values, QString *error)
{
    try {
        const db::TableDef &def = db::tableDef(table);
        // Runs parallel to names and marks: entry i describes the column that placeholder i fills.
        QList<const db::FieldDef *> defs;
        QStringList names, marks;
        for (const QString &f : fields) {
            defs.append(def.field(f));
            names.append(db::quoted(f));
            marks.append(QStringLiteral("?"));
        }
        db::Transaction transaction(database);
        database.exec(QStringLiteral("DELETE FROM ") + db::quoted(table));
        // Declared after the transaction, so when an exception leaves the block the query is
        // destroyed first and the rollback follows.
        QSqlQuery insert(database.connection());
        // Only quoted identifiers go into the text; values stay placeholders. Two fields A and B
        // give two quoted names and VALUES (?, ?).
        const QString sql = QStringLiteral("INSERT INTO ") + db::quoted(table) + QStringLiteral(" (")
                            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!insert.prepare(sql))
            db::throwQueryError(insert, table);
        // The statement is prepared once and bound anew for each row. Without rows the loop is
        // skipped and the commit leaves an empty table.
        for (const Row &row : rows) {
            const QVariantList v = values(row);
            // The loop runs over the values, so a lambda must not return more of them than there
            // are fields, or defs[i] would run past its end.
            for (int i = 0; i < v.size(); ++i)
                insert.bindValue(i, db::toStored(*defs[i], v[i]));
            if (!insert.exec())
                db::throwQueryError(insert, table);
        }
        // Ends the active statement before the commit, so that it does not hold the transaction
        // open.
        insert.finish();
        transaction.commit();
        return true;
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace

bool DmEventTables::replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *error)
{
    static const QStringList fields{QStringLiteral("IndexNo"), QStringLiteral("Name"),   QStringLiteral("EventNo"),
                                    QStringLiteral("Start"),   QStringLiteral("Finish"), QStringLiteral("Duration"),
                                    QStringLiteral("Onset"),   QStringLiteral("Low"),    QStringLiteral("PrLo"),
                                    QStringLiteral("PrHi")};
    // Ten fields, ten values: Start, Finish and Duration are the three that go through days().
    return replaceRows(
        m_db, db::table::EventInfo, fields, rows,
        [](const EventInfoRow &r) {
            return QVariantList{r.IndexNo,        r.Name,  r.EventNo, days(r.Start), days(r.Finish),
                                days(r.Duration), r.Onset, r.Low,     r.PrLo,        r.PrHi};
        },
        error);
}

bool DmEventTables::replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *error)
{
    static const QStringList fields{QStringLiteral("ItemNo"),  QStringLiteral("EventNo"),  QStringLiteral("StartTi"),
                                    QStringLiteral("EndTi"),   QStringLiteral("Duration"), QStringLiteral("EType"),
                                    QStringLiteral("MinSpo2"), QStringLiteral("MaxPr"),    QStringLiteral("MinPr"),
                                    QStringLiteral("MaxDur"),  QStringLiteral("Body2")};
    // The three optional readings are NULL when the event has none, so a query can tell a missing
    // reading from a number.
    return replaceRows(
        m_db, db::table::SnuEvent, fields, rows,
        [](const SnuEventRow &r) {
            return QVariantList{r.ItemNo, r.EventNo,           days(r.StartTi),   days(r.EndTi),     days(r.Duration),
                                r.EType,  optional(r.MinSpo2), optional(r.MaxPr), optional(r.MinPr), text(r.MaxDur),
                                r.Body2};
        },
        error);
}

bool DmEventTables::replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *error)
{
    static const QStringList fields{QStringLiteral("EventNo"),  QStringLiteral("StartTi"), QStringLiteral("EndTi"),
                                    QStringLiteral("Duration"), QStringLiteral("MaxDur"),  QStringLiteral("Body2"),
                                    QStringLiteral("PosSt"),    QStringLiteral("PosEnd")};
    // PosSt and PosEnd are bound as plain integers, unlike the times beside them.
    return replaceRows(
        m_db, db::table::SnoreEv, fields, rows,
        [](const SnoreEventRow &r) {
            return QVariantList{r.EventNo,      days(r.StartTi), days(r.EndTi), days(r.Duration),
                                text(r.MaxDur), r.Body2,         r.PosSt,       r.PosEnd};
        },
        error);
}

} // namespace tl::analysis
