/*
 * Deletes a patient's records, switches the charted marks of sleep recordings, plans backups and
 * builds the CSV text of a list. tablesOf() turns a record kind into table and column names, and
 * key() with kWhereKey picks the rows of one entry, so the same code serves several kinds. Each of
 * the two functions that write to the database does so in a single transaction over the whole list
 * of entries. The planners copy nothing: they return file paths, counts and a default name for the
 * caller to act on.
 */
#include "review/maintenance/maintenance.h"

#include "core/database/counts.h"
#include "core/database/schema.h"
#include "review/backup/spo2backup.h"
#include "recordpaths.h"
#include "review/reviewwindow/reviewrepository.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace tl::review::maintenance {

namespace {

// The names go straight into the SQL text, so they have to come from constants and not from input.
// `files` tells whether the kept rows carry a TFileName to clean up.
struct KindTables {
    QString kept;
    QString working;
    QString countColumn;
    bool files;
};

KindTables tablesOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Spo2:
        return {db::table::CureInfo, db::table::CureInfoTmp, QStringLiteral("Spo2List"), true};
    case RecordKind::SpotCheck:
        return {db::table::Spo2Dot, db::table::Spo2DotTmp, QStringLiteral("Spo2Dot"), false};
    case RecordKind::Temperature:
        return {db::table::TempDot, db::table::TempDotTmp, QStringLiteral("TempDot"), false};
    // Sleep leaves the switch for the return below, which also gives the function a value on every
    // path. A new kind without a case of its own would get the sleep tables too.
    case RecordKind::Sleep:
        break;
    }
    return {db::table::Snuffle, db::table::SnuffleTmp, QStringLiteral("SnoreList"), true};
}

// The names n and c must match the placeholders in kWhereKey. setSnoreCharted() adds further
// values to the same set.
db::Params key(int indexNo, int cureNo) { return {{QStringLiteral("n"), indexNo}, {QStringLiteral("c"), cureNo}}; }

const QString kWhereKey = QStringLiteral(" where IndexNo=:n and CureNo=:c");

} // namespace

DeleteOutcome deleteRecords(db::Database &db, const QString &dataDir, RecordKind kind, int indexNo,
                            const QList<int> &cureNos)
{
    const KindTables t = tablesOf(kind);
    DeleteOutcome out;
    QStringList files;
    {
        db::Transaction tx(db);
        for (const int cureNo : cureNos) {
            // Spot checks and temperatures have no record file.
            const QString column = t.files ? QStringLiteral("TFileName") : QStringLiteral("CureNo");
            // For kinds without files CureNo is selected merely so that there are rows to count.
            QSqlQuery rows = db.run(QStringLiteral("select ") + column + QStringLiteral(" from ") + t.kept + kWhereKey,
                                    key(indexNo, cureNo));
            int found = 0;
            // Several rows can share one key, so all of them are walked. The file names have to be
            // collected now because they are gone once the rows are deleted. An entry counts once
            // however many rows it has: with two rows under 2 and none under 9, the list {2, 9}
            // gives deleted 1 and skipped 1.
            while (rows.next()) {
                ++found;
                if (t.files) {
                    const QString path = recordFilePath(dataDir, indexNo, rows.value(0).toString());
                    if (!path.isEmpty())
                        files << path;
                }
            }
            (found > 0 ? out.deleted : out.skipped) += 1;
            // Has to run before the working rows are deleted below, since the mark is read from
            // them. Once one entry sets the flag, later entries leave it set.
            if (kind == RecordKind::Sleep
                && db.scalar(QStringLiteral("select count(*) from ") + t.working + kWhereKey
                                 + QStringLiteral(" and SelectSnu=1"),
                             key(indexNo, cureNo))
                           .toInt()
                       > 0)
                out.chartedDeleted = true;
            db.exec(QStringLiteral("delete from ") + t.kept + kWhereKey, key(indexNo, cureNo));
            // Runs for skipped entries as well, so a working row without a kept row also goes.
            db.exec(QStringLiteral("delete from ") + t.working + kWhereKey, key(indexNo, cureNo));
        }
        // Both counts are taken after the deletes and before the commit, so they describe the rows
        // that remain.
        db::RecordCountRepository(db).updateColumn(indexNo, t.countColumn);
        out.count = db.scalar(QStringLiteral("select count(*) from ") + t.kept + QStringLiteral(" where IndexNo=:n"),
                              {{QStringLiteral("n"), indexNo}})
                        .toInt();
        tx.commit();
    }
    // The rows are gone for good before their files go: a file that cannot
    // be removed is only an orphan, never a row whose file is missing.
    for (const QString &f : files)
        if (QFileInfo(f).isFile())
            QFile::remove(f);
    return out;
}

bool setSnoreCharted(db::Database &db, int indexNo, const QList<int> &cureNos, bool charted, const QString &stYes)
{
    bool changed = false;
    db::Transaction tx(db);
    for (const int cureNo : cureNos) {
        // Counts the rows whose mark differs from the wanted one. A NULL mark is read as 0:
        // without coalesce, NULL<>1 would not be true and a recording that was never marked could
        // not be charted.
        const int stored = db.scalar(QStringLiteral("select count(*) from ") + db::table::SnuffleTmp + kWhereKey
                                         + QStringLiteral(" and coalesce(SelectSnu,0)<>:s"),
                                     [&] {
                                         db::Params p = key(indexNo, cureNo);
                                         p.insert(QStringLiteral("s"), charted ? 1 : 0);
                                         return p;
                                     }())
                               .toInt();
        // Covers an entry without a row and one that already has the wanted mark. The latter also
        // keeps its SelectDesc, even if stYes is different now.
        if (stored == 0)
            continue;
        db::Params p = key(indexNo, cureNo);
        p.insert(QStringLiteral("s"), charted);
        p.insert(QStringLiteral("d"), charted ? stYes : QString());
        db.exec(QStringLiteral("update ") + db::table::SnuffleTmp + QStringLiteral(" set SelectSnu=:s, SelectDesc=:d")
                    + kWhereKey,
                p);
        changed = true;
    }
    tx.commit();
    return changed;
}

namespace {

// A record file to copy into a backup: a plain file in the patient's own
// folder. A link, or a name that leads elsewhere, never pulls an outside
// file into a backup.
bool isOwnRecordFile(const QString &dataDir, int indexNo, const QString &path)
{
    const QFileInfo info(path);
    // isFile() follows links and is true for a link to a plain file, so isSymLink() is needed to
    // turn links down.
    if (path.isEmpty() || info.isSymLink() || !info.isFile())
        return false;
    // Both sides are compared in canonical form, with links and ".." resolved, so a patient folder
    // reached through a link still matches. A folder that does not exist gives an empty string,
    // which must not count as a match.
    const QString folder = QFileInfo(records::patientFolder(dataDir, indexNo)).canonicalFilePath();
    return !folder.isEmpty() && info.canonicalPath() == folder;
}

// Fills the plan's name and counts; `take` receives each found row's
// query positioned on it and says whether its file exists.
template <typename Take>
void planBackup(BackupPlan &plan, db::Database &db, const QString &table, const QString &startField,
                const QString &fields, int indexNo, const QList<int> &cureNos,
                const std::function<QString(TDateTime, TDateTime, int)> &nameOf, Take take)
{
    // Both stay 0 when no entry has a row, and nameOf then receives 0 for each.
    TDateTime first = 0, last = 0;
    bool any = false;
    for (const int cureNo : cureNos) {
        QSqlQuery q = db.run(QStringLiteral("select ") + startField + QStringLiteral(", ") + fields
                                 + QStringLiteral(" from ") + table + kWhereKey,
                             key(indexNo, cureNo));
        if (!q.next()) {
            ++plan.skipped;
            continue;
        }
        // Column 0 is the start time, so the caller's own fields begin at index 1 in `take`.
        const TDateTime start = q.value(0).toDouble();
        // The first row found sets both ends of the span; comparing with the initial 0 would pin
        // the minimum there. An entry widens the span even if `take` then reports its file
        // missing.
        first = any ? std::min(first, start) : start;
        last = any ? std::max(last, start) : start;
        any = true;
        if (!take(q))
            ++plan.skipped;
    }
    // Skipped entries are included, so four checked entries with two skipped still put 4 into the
    // name.
    plan.checked = int(cureNos.size());
    plan.defaultName = nameOf(first, last, plan.checked);
}

} // namespace

Spo2BackupPlan planSpo2Backup(db::Database &db, const QString &dataDir, int indexNo, const QString &caseId,
                              const QList<int> &cureNos)
{
    Spo2BackupPlan plan;
    planBackup(
        plan, db, db::table::CureInfo, QStringLiteral("Start"), QStringLiteral("TFileName"), indexNo, cureNos,
        [&](TDateTime a, TDateTime b, int n) { return backup::spo2BackupDefaultName(caseId, a, b, n); },
        [&](const QSqlQuery &q) {
            // Index 1 is TFileName, the one field asked for after the start time.
            const QString path = recordFilePath(dataDir, indexNo, q.value(1).toString());
            if (!isOwnRecordFile(dataDir, indexNo, path))
                return false;
            plan.sources << path;
            return true;
        });
    return plan;
}

SnoreBackupPlan planSnoreBackup(db::Database &db, const QString &dataDir, int indexNo, const QString &caseId,
                                const QList<int> &cureNos)
{
    SnoreBackupPlan plan;
    planBackup(
        plan, db, db::table::Snuffle, QStringLiteral("StartTi"), QStringLiteral("TFileName, Snuffle"), indexNo, cureNos,
        [&](TDateTime a, TDateTime b, int n) { return backup::snoreBackupDefaultName(caseId, a, b, n); },
        [&](const QSqlQuery &q) {
            const QString path = recordFilePath(dataDir, indexNo, q.value(1).toString());
            if (!isOwnRecordFile(dataDir, indexNo, path))
                return false;
            // Index 2 is the Snuffle column, passed on as a flag: nonzero is true.
            plan.sources.push_back({path, q.value(2).toInt() != 0});
            return true;
        });
    return plan;
}

QByteArray listCsv(const ListCsvHeader &h, const QStringList &captions, const std::vector<QStringList> &rows)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("# ") + h.caseIdTitle + QStringLiteral(": ") + h.caseId + QStringLiteral(", ")
                   + h.nameTitle + QStringLiteral(": ") + h.name + crlf;
    for (const QString &c : captions)
        text += QLatin1Char(' ') + c + QLatin1Char(',');
    text += crlf;
    for (const QStringList &row : rows) {
        // Cells beyond the last caption are dropped, and a row shorter than the captions gives a
        // shorter line. With two captions, the row {2, t2, x} becomes " 2, t2,".
        for (qsizetype i = 0; i < row.size() && i < captions.size(); ++i)
            text += QLatin1Char(' ') + row[i] + QLatin1Char(',');
        text += crlf;
    }
    return text.toUtf8();
}

} // namespace tl::review::maintenance
