#pragma once

// The bed folders "<AppDir>/temp/BT<n>" seen from the main program: their
// preparation before a bed starts, the workers' reports (dev.ini) that the
// beds and their device lists go by, and the merge of those reports into
// BT_tmp and LsBT_tmp. No windows, no bed state: the bed link and the
// worker life both use these.

#include <tl/apppaths.h>
#include <tl/datetime.h>
#include <tl/workerfiles.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace tl::db {
class Database;
} // namespace tl::db

namespace tl::live {

inline constexpr int kBedCount = workerfiles::kBedCount;

// ---- preparation --------------------------------------------------------------

struct PreparedBedFolder {
    bool ok = false;
    QString error;        // "Cannot create <path>" or "创建<path>失败！" when not ok
    QString folder;       // BedFolder
    QString traceFile;    // the bed's trace file, created empty (empty when it could not be)
    QStringList accepted; // AcceptedNames after ConfigureBedWorker
};

// The file side of preparing bed `bed`: makes "<AppDir>/temp" and the bed
// folder; copies BTD.ini, the worker program (Tavrosk, as Quorvane) and
// wcl2wbt.dll from the program folder when present, each by unlink and copy
// (a worker copy still running keeps its file; the execute bit stays); runs
// ConfigureBedWorker; deletes devOpen.ini; makes the folder's "temp" and
// chooses the trace file testApd0..2.txt (rotating when all three exist).
// `accepted` is the bed's AcceptedNames before, kept when BTD.ini is absent.
PreparedBedFolder prepareBedFolder(const AppPaths &paths, int bed, const QStringList &accepted);

// Reads the bed copy of BTD.ini: its accepted names (at most 31; the text
// after the 30th comma is the last), then writes the worker identity SPP=0,
// AppName "Wireless Device", AppNum = bed. Without the file `accepted` is
// returned unchanged and nothing is written.
QStringList ConfigureBedWorker(const QString &bedFolder, int bed, const QStringList &accepted);

// Removes a bed folder with everything in it but the pairings a killed
// worker left (temp/paired_by_us.txt): the bed's next worker unpairs those
// at its exit, so a device is never left paired for good. Throws
// core::FolderTreeError as core::DeleteFolderTree does.
void clearBedFolder(const QString &appDir, const QString &folder);

// Clears every bed folder that exists (the monitor does so when shown).
// Returns the folders that could not be cleared.
QStringList removeBedFolders(const AppPaths &paths);

// The worker program copy in a bed folder.
QString bedWorkerProgram(const QString &bedFolder);

// ---- reports --------------------------------------------------------------------

struct BedWorkerReport {
    int bed = 0;
    workerfiles::DeviceEntry device;
};

// The dev.ini of bed folders 1..7, in bed order, missing files skipped.
QList<BedWorkerReport> bedWorkerReports(const AppPaths &paths);

// The COM of the first bed-folder dev.ini whose ADDRESS is `address`
// (exactly; an empty address finds nothing); 0 when none.
int FindPortByAddress(const AppPaths &paths, const QString &address);

struct DeviceAtPort {
    QString device;
    QString address; // empty when no bed-folder dev.ini names the port
};
// DEVICE and ADDRESS of the first bed-folder dev.ini whose COM is `com`
// (> 0).
DeviceAtPort FindDeviceByPort(const AppPaths &paths, int com);

// The addresses the other beds' workers hold, for a worker about to start in
// bed `bed`: the ADDRESS of each other bed's dev.ini, in bed order; empty
// addresses are left out.
QStringList otherBedsAddresses(const AppPaths &paths, int bed);

// ---- the device tables -----------------------------------------------------------

// One worker report into the tables (a bed worker's dev.ini just arrived):
// the first connected BT_tmp row on its port takes its address and name when
// they differ; LsBT_tmp loses the rows of that (address, name); when no bed
// holds the port, the device is listed. One transaction. True when a bed
// holds the port.
bool recordWorkerReport(db::Database &db, const workerfiles::DeviceEntry &report, TDateTime now);

// Every bed folder's report into the tables (reports with COM 0 skipped):
// all connected BT_tmp rows on the port are corrected, LsBT_tmp loses the
// rows on the port, and the device is listed unless a bed holds the port.
// Then PruneDeviceList with the present ports. One transaction.
void MergeBedWorkerReports(const AppPaths &paths, db::Database &db, const QList<int> &presentPorts, TDateTime now);

// Drops the LsBT_tmp rows whose port is 0 or less or not present. Returns
// the number dropped.
int PruneDeviceList(db::Database &db, const QList<int> &presentPorts);

} // namespace tl::live
