/*
 * Keeps the list of sleep files of one recording in a working table and shows it in a grid.
 * rebuildSleepList must run first: it copies the recording's rows, and the counting, selecting and
 * time lookup then work on that copy. The statement functions return SQL text, rows() runs it, and
 * the model displays the result. Sorting changes only the model's statement, so the rows must be
 * read and set again afterwards.
 */
#include "review/sleepview/sleeprepository.h"

#include "core/database/schema.h"
#include "tl/dateformat.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::sleepview {

namespace t = db::table;

namespace {
// Used for both the insert list and the select list, so the two always agree in order.
const QString kColumns = QStringLiteral("CureNo,IndexNo,StartTi,EndTi,TFileName,Snuffle,sNum,Intv,IDs");
}

void SleepRepository::rebuildSleepList(int indexNo, const QString &stYes)
{
    // Emptying and refilling are committed together, so the list is not left empty between the two
    // steps.
    db::Transaction tr(m_db);
    m_db.exec(QStringLiteral("Delete from ") + t::SnuffleTmp);
    // Each copied row starts unselected, so a rebuild drops the user's selection. SnuDesc gets the
    // given word only where Snuffle is not zero. The word is bound as a parameter and needs no
    // quoting.
    m_db.exec(QStringLiteral("insert into ") + t::SnuffleTmp + QLatin1Char('(') + kColumns
                  + QStringLiteral(",SelectSnu,SelectDesc,SnuDesc) select ") + kColumns
                  + QStringLiteral(",0,'',case when Snuffle<>0 then :yes else '' end from ") + t::Snuffle
                  + QStringLiteral(" where IndexNo=:In_no order by IndexNo, CureNo"),
              {{QStringLiteral("yes"), stYes}, {QStringLiteral("In_no"), indexNo}});
    tr.commit();
}

// Has no filter on the recording, because the working table holds just the one last rebuilt.
int SleepRepository::sleepFileCount()
{
    return m_db.scalar(QStringLiteral("select Count(*) from ") + t::SnuffleTmp + QLatin1Char(' ')).toInt();
}

// Stores the number it is given and counts nothing itself.
void SleepRepository::setSnoreList(int indexNo, int count)
{
    m_db.exec(QStringLiteral("update ") + t::InfoAll + QStringLiteral(" set SnoreList=:cnt where IndexNo=:In_no"),
              {{QStringLiteral("cnt"), count}, {QStringLiteral("In_no"), indexNo}});
}

QString SleepRepository::listStatement()
{
    return QStringLiteral("select * from ") + t::SnuffleTmp + QStringLiteral(" order by StartTi ASC");
}

// The same order as the full list, limited to the rows marked through setSelected.
QString SleepRepository::selectionStatement()
{
    return QStringLiteral("select * from ") + t::SnuffleTmp
           + QStringLiteral(" where SelectSnu<>0 order by StartTi ASC");
}

// Fields are read by name, so the statement must return all of these columns. A missing one would
// read as zero or empty text.
QList<SleepRow> SleepRepository::rows(const QString &statement)
{
    QList<SleepRow> rows;
    QSqlQuery q = m_db.run(statement);
    while (q.next()) {
        const QSqlRecord r = q.record();
        SleepRow row;
        row.CureNo = r.value(QStringLiteral("CureNo")).toInt();
        row.IndexNo = r.value(QStringLiteral("IndexNo")).toInt();
        row.StartTi = r.value(QStringLiteral("StartTi")).toDouble();
        row.EndTi = r.value(QStringLiteral("EndTi")).toDouble();
        row.TFileName = r.value(QStringLiteral("TFileName")).toString();
        row.Snuffle = r.value(QStringLiteral("Snuffle")).toInt() != 0;
        row.sNum = r.value(QStringLiteral("sNum")).toInt();
        row.Intv = r.value(QStringLiteral("Intv")).toInt();
        row.IDs = r.value(QStringLiteral("IDs")).toString();
        row.SelectSnu = r.value(QStringLiteral("SelectSnu")).toInt() != 0;
        row.SelectDesc = r.value(QStringLiteral("SelectDesc")).toString();
        row.SnuDesc = r.value(QStringLiteral("SnuDesc")).toString();
        rows.append(row);
    }
    return rows;
}

// The range runs from the earliest start to the latest end, which may belong to different files.
// Files of 22:00 to 23:00 and 01:00 to 03:00 give 22:00 to 03:00, gap included.
SleepSelection SleepRepository::selection()
{
    SleepSelection s;
    QSqlQuery q = m_db.run(QStringLiteral("select count(*), min(StartTi), max(EndTi) from ") + t::SnuffleTmp
                           + QStringLiteral(" where SelectSnu<>0"));
    if (q.next()) {
        s.SleepSelCount = q.value(0).toInt();
        // With nothing selected the query still returns one row, with a count of 0 and null times,
        // which become 0.
        s.SleepSelStart = q.value(1).isNull() ? 0.0 : q.value(1).toDouble();
        s.SleepSelEnd = q.value(2).isNull() ? 0.0 : q.value(2).toDouble();
    }
    return s;
}

// Changes the flag and its display text together, so the grid and selection() agree. Only the
// working table is touched.
bool SleepRepository::setSelected(int indexNo, int cureNo, bool selected, const QString &stYes)
{
    QSqlQuery q = m_db.run(QStringLiteral("update ") + t::SnuffleTmp
                               + QStringLiteral(" set SelectSnu=:sel, SelectDesc=:desc where IndexNo=:In_no and "
                                                "CureNo=:Cure_no"),
                           {{QStringLiteral("sel"), selected ? 1 : 0},
                            {QStringLiteral("desc"), selected ? stYes : QString()},
                            {QStringLiteral("In_no"), indexNo},
                            {QStringLiteral("Cure_no"), cureNo}});
    // False when no row has this pair of numbers.
    return q.numRowsAffected() > 0;
}

review::DeleteResult SleepRepository::deleteSleepFile(const QString &dataDir, int indexNo, int cureNo)
{
    // Both tables are passed, since a row left in the working copy would still be listed.
    return review::deleteRecordWithFiles(m_db, t::Snuffle, t::SnuffleTmp, dataDir, indexNo, cureNo);
}

// Finds the file that started last at or before the given time. The end time is not looked at:
// with files starting at 22:00 and 01:00, 00:30 gives the first one even if it had already ended.
int SleepRepository::cureNoAt(int indexNo, TDateTime at)
{
    const db::Params p{{QStringLiteral("In_no"), indexNo}, {QStringLiteral("t"), at}};
    QVariant v =
        m_db.scalar(QStringLiteral("select CureNo from ") + t::SnuffleTmp
                        + QStringLiteral(" where IndexNo=:In_no and StartTi<=:t order by StartTi desc limit 1"),
                    p);
    // The time lies before the first start, so the earliest file is taken. Zero is returned only
    // if the recording has no files in the list.
    if (v.isNull())
        v = m_db.scalar(QStringLiteral("select CureNo from ") + t::SnuffleTmp
                            + QStringLiteral(" where IndexNo=:In_no order by StartTi asc limit 1"),
                        {{QStringLiteral("In_no"), indexNo}});
    return v.isNull() ? 0 : v.toInt();
}

// ---- the grid model ---------------------------------------------------------

void SleepListModel::setRows(QList<SleepRow> rows)
{
    // The rows must be swapped between these two calls, so that attached views drop their old
    // indexes.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void SleepListModel::setTitles(const QStringList &titles)
{
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QString SleepListModel::fieldName(int column)
{
    // The order must match the column constants used in data(). The names serve as database fields
    // for sorting and as headers of last resort.
    static const char *const names[] = {"CureNo", "StartTi", "EndTi", "SelectDesc", "SnuDesc", "sNum", "IDs"};
    return column >= 0 && column < ColumnCount ? QLatin1String(names[column]) : QString();
}

// Rewrites the statement only; the rows on display keep their order. A column outside the grid is
// ignored.
void SleepListModel::sortByColumn(int column)
{
    const QString field = fieldName(column);
    if (!field.isEmpty())
        m_statement = review::sortStatement(m_statement, field, m_sort);
}

// CureNo alone identifies a row here because the list holds a single recording. Returns -1 if it
// is absent.
int SleepListModel::rowOf(int cureNo) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].CureNo == cureNo)
            return i;
    return -1;
}

// A flat table: a valid parent is a cell, and cells have no children.
int SleepListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int SleepListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SleepListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so only the upper bound needs a test.
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const SleepRow &r = m_rows[index.row()];
    const QString stamp = m_formatDate + QStringLiteral(" HH:MM:SS");
    switch (index.column()) {
    case ColCureNo:
        return r.CureNo;
    case ColStartTi:
        return formatDateTime(stamp, r.StartTi);
    case ColEndTi:
        return formatDateTime(stamp, r.EndTi);
    case ColSelectDesc:
        return r.SelectDesc;
    case ColSnuDesc:
        return r.SnuDesc;
    case ColsNum:
        return r.sNum;
    case ColIDs:
        return r.IDs;
    default:
        return {};
    }
}

QVariant SleepListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Until titles are set, or if there are too few, the field name stands in.
    return m_titles.value(section, fieldName(section));
}

} // namespace tl::sleepview
