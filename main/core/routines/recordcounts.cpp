#include "core/routines/recordcounts.h"

#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/settings/globals.h"

#include <QDir>
#include <QFileInfo>

namespace tl::core {

namespace {

struct CountColumn {
    const char *column;
    const char *table;
};

// Every column and the table it counts, in the order of the count queries.
constexpr CountColumn kCounts[] = {
    {"Spo2List", "CureInfo_Table"},
    {"Spo2Dot", "Spo2Dot_Table"},
    {"TempDot", "TempDot_Table"},
    {"SnoreList", "Snuffle_Table"},
};

QString countQuery(const CountColumn &c, const QString &key)
{
    return QStringLiteral("select count(*) from %1 where IndexNo=%2").arg(QLatin1String(c.table), key);
}

void closeCountTables(TDM &dm)
{
    for (db::DbTable *t : {&dm.tblInfoAll, &dm.tblCureInfo, &dm.tblSpo2Dot, &dm.tblTempDot, &dm.tblSnuffle})
        t->close();
}

QString insertCountsSql(const QString &from)
{
    QStringList counts;
    for (const CountColumn &c : kCounts)
        counts.append(QLatin1Char('(') + countQuery(c, QStringLiteral("p.Indexno")) + QLatin1Char(')'));
    return QStringLiteral("insert into InfoAll_Table (IndexNo, Spo2List, Spo2Dot, TempDot, SnoreList) select p.Indexno, ") +
           counts.join(QStringLiteral(", ")) + from;
}

} // namespace

void RebuildRecordCounts(TDM &dm)
{
    closeCountTables(dm);
    db::Transaction tx(dm.absDB_main);
    dm.Qry_tmp.execSql(QStringLiteral("delete from InfoAll_table"));
    // One row per patient row, in the table's order; each count is an index
    // range of the record table.
    dm.Qry_tmp.execSql(insertCountsSql(QStringLiteral(" from Patient_Table p order by p.rowid")));
    tx.commit();
}

void RefreshPatientRecordCounts(TDM &dm, int indexNo)
{
    closeCountTables(dm);
    db::Transaction tx(dm.absDB_main);
    dm.Qry_tmp.execSql(QStringLiteral("delete from InfoAll_table where indexNo=:ind_no"),
                       {{QStringLiteral("ind_no"), indexNo}});
    dm.Qry_tmp.execSql(insertCountsSql(QStringLiteral(" from (select :indno as Indexno) p")),
                       {{QStringLiteral("indno"), indexNo}});
    tx.commit();
}

void UpdatePatientRecordCount(TDM &dm, int indexNo, const QString &column)
{
    closeCountTables(dm);
    db::Transaction tx(dm.absDB_main);
    const db::Params key{{QStringLiteral("indno"), indexNo}};
    if (dm.Qry_tmp.scalar(QStringLiteral("select count(*) from InfoAll_Table where IndexNo=:indno"), key).toInt() == 0)
        dm.Qry_tmp.execSql(QStringLiteral("insert into InfoAll_Table (IndexNo) values (:indno)"), key);
    for (const CountColumn &c : kCounts) {
        if (column.toUpper() != QString::fromLatin1(c.column).toUpper())
            continue;
        const int count = dm.Qry_tmp.scalar(countQuery(c, QStringLiteral(":indno")), key).toInt();
        dm.Qry_tmp.execSql(QStringLiteral("update InfoAll_Table set %1=:cnt where IndexNo=:indno")
                               .arg(QLatin1String(c.column)),
                           {{QStringLiteral("cnt"), count}, {QStringLiteral("indno"), indexNo}});
        break;
    }
    tx.commit();
}

void DeletePatientAndRecords(TDM &dm, int indexNo)
{
    const AppPaths &paths = dm.globals().paths;
    const QString folder = paths.dataDir + QLatin1Char('/') + QString::number(indexNo);
    QString aside;
    if (QFileInfo(folder).isDir()) {
        // Moved aside rather than deleted, so a failing delete below can put
        // it back and no row ever names a file that is gone.
        aside = paths.dataDir + QStringLiteral("/.") + QString::number(indexNo) + QStringLiteral(".deleting");
        for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = paths.dataDir + QStringLiteral("/.%1.deleting%2").arg(indexNo).arg(n);
        if (!QDir().rename(folder, aside))
            throw FolderTreeError("cannot move \"" + folder.toStdString() + "\" aside for deletion");
    }

    closeCountTables(dm);
    try {
        db::Transaction tx(dm.absDB_main);
        for (const char *t : {"CureInfo_Table", "Spo2Dot_Table", "TempDot_Table", "Snuffle_Table", "InfoAll_Table",
                              "Patient_Table"})
            dm.Qry_tmp.execSql(QStringLiteral("delete from %1 where IndexNo=:In_no").arg(QLatin1String(t)),
                               {{QStringLiteral("In_no"), indexNo}});
        tx.commit();
    } catch (...) {
        if (!aside.isEmpty())
            QDir().rename(aside, folder);
        throw;
    }
    if (!aside.isEmpty())
        DeleteFolderTree(paths.appDir, aside);
}

} // namespace tl::core
