#include "core/routines/recordcounts.h"

#include "core/database/counts.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/settings/globals.h"

#include <QDir>
#include <QFileInfo>

namespace tl::core {

namespace {

void closeCountTables(TDM &dm)
{
    for (db::DbTable *t : {&dm.tblInfoAll, &dm.tblCureInfo, &dm.tblSpo2Dot, &dm.tblTempDot, &dm.tblSnuffle})
        t->close();
}

} // namespace

void RebuildRecordCounts(TDM &dm)
{
    closeCountTables(dm);
    db::RecordCountRepository(dm.absDB_main).rebuildAll();
}

void RefreshPatientRecordCounts(TDM &dm, int indexNo)
{
    closeCountTables(dm);
    db::RecordCountRepository(dm.absDB_main).refresh(indexNo);
}

void UpdatePatientRecordCount(TDM &dm, int indexNo, const QString &column)
{
    closeCountTables(dm);
    db::RecordCountRepository(dm.absDB_main).updateColumn(indexNo, column);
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
        db::RecordCountRepository(dm.absDB_main).deletePatient(indexNo);
    } catch (...) {
        if (!aside.isEmpty())
            QDir().rename(aside, folder);
        throw;
    }
    if (!aside.isEmpty())
        DeleteFolderTree(paths.appDir, aside);
}

} // namespace tl::core
