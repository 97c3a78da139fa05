#include "core/routines/recordcounts.h"

#include "core/database/counts.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/settings/globals.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace tl::core {

Q_LOGGING_CATEGORY(lcLeftovers, "tessaloom.leftovers", QtInfoMsg)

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

QString deletionMarkerPath(const QString &dataDir, int indexNo)
{
    return dataDir + QStringLiteral("/.") + QString::number(indexNo) + QStringLiteral(".delete-pending");
}

QString deletingFolderPath(const QString &dataDir, int indexNo)
{
    return dataDir + QStringLiteral("/.") + QString::number(indexNo) + QStringLiteral(".deleting");
}

bool RemovePatientFolder(const QString &appDir, const QString &dataDir, int indexNo)
{
    const QString folder = dataDir + QLatin1Char('/') + QString::number(indexNo);
    const QString aside = deletingFolderPath(dataDir, indexNo);
    try {
        // One rename takes the folder out of sight; a kill while its files
        // go leaves ".<n>.deleting", which the next start removes.
        if (QFileInfo(folder).isDir() && !QFileInfo::exists(aside) && !renameDurably(folder, aside))
            return false;
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            DeleteFolderTree(appDir, aside);
        if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
            DeleteFolderTree(appDir, folder);
    } catch (const FolderTreeError &e) {
        qCWarning(lcLeftovers).noquote() << "patient folder" << indexNo << "not removed:" << e.what();
        return false;
    }
    return removeStoredFile(deletionMarkerPath(dataDir, indexNo));
}

void DeletePatientAndRecords(TDM &dm, int indexNo)
{
    const AppPaths &paths = dm.globals().paths;
    const QString folder = paths.dataDir + QLatin1Char('/') + QString::number(indexNo);
    const bool hasFolder = QFileInfo(folder).isDir();
    // The intent is on disk before the rows go, so a kill between the
    // COMMIT and the folder's removal is finished at the next start rather
    // than leaving the files of a deleted patient behind.
    if (hasFolder && !storeFile(deletionMarkerPath(paths.dataDir, indexNo), QByteArray::number(indexNo)))
        throw FolderTreeError("cannot prepare the deletion of \"" + folder.toStdString() + "\"");

    closeCountTables(dm);
    try {
        db::RecordCountRepository(dm.absDB_main).deletePatient(indexNo);
    } catch (const db::DbError &) {
        // A COMMIT can fail after its commit point: only when the patient's
        // rows are still there was nothing deleted.
        bool stillThere = true;
        try {
            stillThere = db::RecordCountRepository(dm.absDB_main).patientHasRows(indexNo);
        } catch (const db::DbError &) { }
        if (stillThere) {
            if (hasFolder)
                removeStoredFile(deletionMarkerPath(paths.dataDir, indexNo));
            throw;
        }
    }
    // The rows are gone: the folder follows. Should that fail, the marker
    // stays and the next start finishes it; the patient is deleted either way.
    if (hasFolder)
        RemovePatientFolder(paths.appDir, paths.dataDir, indexNo);
}

} // namespace tl::core
