/*
 * Sets up and clears the beds' worker folders, and carries the workers' device reports into the
 * database. Preparation creates the folders from the outside in, copies the program files and then
 * writes the bed's settings into the copied file, so its steps cannot be reordered. The port and
 * address lookups, the list of other beds' addresses and the merge all read through
 * bedWorkerReports, which goes to disk on each call.
 */
#include "live/bedworkers/bedfolders.h"

#include "core/database/beddevices.h"
#include "core/routines/files.h"

#include <tl/fileops.h>
#include <tl/storedfile.h>

#include <QDir>
#include <QFileInfo>

namespace tl::live {

namespace wf = workerfiles;

namespace {

// QDir::mkdir creates one level only, so the parent must exist first; a folder that is already
// there counts as success.
bool makeFolder(const QString &path) { return QFileInfo(path).isDir() || QDir().mkdir(path); }

QString str(QLatin1StringView s) { return QString(s); }

} // namespace

QString bedWorkerProgram(const QString &bedFolder)
{
    return bedFolder + QLatin1Char('/') + programFileName(str(wf::kBedWorkerProgram));
}

// The names come from the bed folder's own kBtd file; without that file nothing is written and the
// caller's list comes back unchanged.
QStringList ConfigureBedWorker(const QString &bedFolder, int bed, const QStringList &accepted)
{
    const wf::BtMessageFiles files(bedFolder);
    if (!files.exists(wf::kBtd))
        return accepted;
    const QString btd = files.path(wf::kBtd);
    const QStringList names = wf::splitAcceptedNames(wf::readBtd(btd).devName);
    wf::writeBtdSpp(btd, 0);
    wf::writeBtdApp(btd, str(wf::kWorkerTitle), bed);
    return names;
}

PreparedBedFolder prepareBedFolder(const AppPaths &paths, int bed, const QStringList &accepted)
{
    PreparedBedFolder out;
    out.accepted = accepted;
    const QString temp = paths.tempDir();
    if (!makeFolder(temp)) {
        out.error = QStringLiteral("Cannot create ") + temp;
        return out;
    }
    out.folder = paths.bedDir(bed);
    if (!makeFolder(out.folder)) {
        out.error = QStringLiteral("Cannot create ") + out.folder;
        return out;
    }

    // Replaced by unlink and copy: a worker still running from the old copy
    // keeps its file. A source that is missing or a copy that fails is not
    // reported (the worker then runs without it or is not started).
    const QString app = paths.appDir + QLatin1Char('/');
    const QString bedPrefix = out.folder + QLatin1Char('/');
    const struct {
        QString from;
        QString to;
    } copies[] = {
        {app + str(wf::kBtd), bedPrefix + str(wf::kBtd)},
        {app + programFileName(QStringLiteral("Tavrosk")), bedWorkerProgram(out.folder)},
        {app + QStringLiteral("wcl2wbt.dll"), bedPrefix + QStringLiteral("wcl2wbt.dll")},
    };
    // A missing source is skipped, so a copy left in the bed folder by an earlier call stays in
    // place.
    for (const auto &c : copies) {
        if (QFileInfo::exists(c.from))
            copyOver(c.from, c.to);
    }

    // Must follow the copying, which would otherwise overwrite the bed number and title written
    // here.
    out.accepted = ConfigureBedWorker(out.folder, bed, accepted);
    wf::BtMessageFiles(out.folder).remove(wf::kDevOpen);

    const QString traceFolder = bedPrefix + QStringLiteral("temp");
    if (!makeFolder(traceFolder)) {
        out.error = QStringLiteral("创建") + traceFolder + QStringLiteral("失败！");
        return out;
    }
    const QString trace = nextRotatingFile(3, [&](int k) {
        return traceFolder + QStringLiteral("/testApd") + QString::number(k) + QStringLiteral(".txt");
    });
    // The trace file is optional: if it cannot be created, traceFile is left unset and the
    // preparation still succeeds.
    StoredFile file(trace);
    if (file.open(QIODevice::WriteOnly) && file.commit())
        out.traceFile = trace;
    out.ok = true;
    return out;
}

// Empties a bed folder but keeps temp/kPairedByUs when that file exists; otherwise the whole
// folder goes. A FolderTreeError passes to the caller and can leave the folder partly cleared.
void clearBedFolder(const QString &appDir, const QString &folder)
{
    const QString temp = folder + QLatin1Char('/') + wf::kWorkerTemp;
    const QString paired = temp + QLatin1Char('/') + wf::kPairedByUs;
    const QFileInfo tempInfo(temp);
    // A symlinked temp takes the whole-folder path, because listing it below would pick the link
    // target's contents for deletion.
    if (!QFileInfo(paired).isFile() || !tempInfo.isDir() || tempInfo.isSymLink()) {
        core::DeleteFolderTree(appDir, folder);
        return;
    }
    // QDir leaves out hidden and system entries unless asked, and they would then survive the
    // clearing.
    const auto entries = [](const QString &dir) {
        return QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    for (const QFileInfo &entry : entries(folder)) {
        // The paths are compared as text, so folder must come without a trailing slash for temp to
        // be recognised and kept.
        if (entry.filePath() != temp)
            core::DeleteFolderTree(appDir, entry.filePath());
    }
    for (const QFileInfo &entry : entries(temp)) {
        if (entry.filePath() != paired)
            core::DeleteFolderTree(appDir, entry.filePath());
    }
}

QStringList removeBedFolders(const AppPaths &paths)
{
    QStringList failed;
    for (int n = 1; n <= kBedCount; ++n) {
        const QString folder = paths.bedDir(n);
        if (!QFileInfo::exists(folder))
            continue;
        try {
            clearBedFolder(paths.appDir, folder);
        } catch (const core::FolderTreeError &) {
            // One folder that fails does not stop the others; its path is returned to the caller.
            failed << folder;
        }
    }
    return failed;
}

// Reports come in bed order and unfiltered: a com of 0 or an empty address is passed on for the
// callers to deal with.
QList<BedWorkerReport> bedWorkerReports(const AppPaths &paths)
{
    QList<BedWorkerReport> reports;
    for (int k = 1; k <= kBedCount; ++k) {
        const wf::BtMessageFiles files(paths.bedDir(k));
        if (files.exists(wf::kDev))
            reports.append({k, wf::readDevice(files.path(wf::kDev))});
    }
    return reports;
}

int FindPortByAddress(const AppPaths &paths, const QString &address)
{
    if (address.isEmpty())
        return 0;
    for (const BedWorkerReport &r : bedWorkerReports(paths)) {
        if (r.device.address == address)
            return r.device.com;
    }
    return 0;
}

DeviceAtPort FindDeviceByPort(const AppPaths &paths, int com)
{
    if (com <= 0)
        return {};
    for (const BedWorkerReport &r : bedWorkerReports(paths)) {
        if (r.device.com == com)
            return {r.device.device, r.device.address};
    }
    return {};
}

QStringList otherBedsAddresses(const AppPaths &paths, int bed)
{
    QStringList addresses;
    for (const BedWorkerReport &r : bedWorkerReports(paths)) {
        // An empty address would end the list where the worker reads it.
        if (r.bed != bed && !r.device.address.isEmpty())
            addresses << r.device.address;
    }
    return addresses;
}

namespace {

db::ListedDeviceRow listedRow(const wf::DeviceEntry &report, TDateTime now)
{
    db::ListedDeviceRow row;
    row.devName = report.device;
    row.address = report.address;
    row.endTi = now;
    if (wf::isAdapterAddress(report.address))
        row.sppF = true;
    row.portN = report.com;
    return row;
}

} // namespace

// The list entry is removed whether or not a bed holds the device, and inserted again only when
// none does, so repeating a report does not pile up rows.
bool recordWorkerReport(db::Database &db, const wf::DeviceEntry &report, TDateTime now)
{
    db::BedDeviceRepository beds(db);
    db::ListedDeviceRepository listed(db);
    db::Transaction tx(db);
    const bool held =
        beds.correctPortDevice(report.com, report.address, report.device, wf::isAdapterAddress(report.address), true);
    listed.removeDevice(report.address, report.device);
    if (!held)
        listed.insert(listedRow(report, now));
    tx.commit();
    return held;
}

// All reports and the pruning share one transaction. When two beds report the same port and no bed
// row holds it, the later one stays listed: with beds 2 and 5 both on COM 4, bed 5 removes the row
// just added for bed 2, whereas FindDeviceByPort would answer with bed 2.
void MergeBedWorkerReports(const AppPaths &paths, db::Database &db, const QList<int> &presentPorts, TDateTime now)
{
    db::BedDeviceRepository beds(db);
    db::ListedDeviceRepository listed(db);
    db::Transaction tx(db);
    for (const BedWorkerReport &r : bedWorkerReports(paths)) {
        if (r.device.com == 0)
            continue;
        const bool held = beds.correctPortDevice(r.device.com, r.device.address, r.device.device,
                                                 wf::isAdapterAddress(r.device.address), false);
        listed.removeOnPort(r.device.com);
        if (!held)
            listed.insert(listedRow(r.device, now));
    }
    // Runs after the inserts, so a row just added for a port outside presentPorts is dropped again
    // before the commit.
    PruneDeviceList(db, presentPorts);
    tx.commit();
}

int PruneDeviceList(db::Database &db, const QList<int> &presentPorts)
{
    return db::ListedDeviceRepository(db).removeAbsentPorts(presentPorts);
}

} // namespace tl::live
