/*
 * Settles at start what an interrupted run left on disk and in the count rows, and returns one
 * line for each action noted. Unfinished deletions come first, so a folder put back under its
 * number is there when the patient folders are compared with the rows. Stale counts follow, and
 * the temporaries of the shared folders go last. Whether a patient still has rows decides if its
 * folder is kept or deleted.
 */
#include "core/routines/leftovers.h"

#include "core/database/counts.h"
#include "core/database/records.h"
#include "core/database/tdm.h"
#include "core/routines/files.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tl::core {

namespace {

// A temporary of a QSaveFile or of a step program: "<name>.dat.XXXXXX".
bool isOldTemporary(const QString &name)
{
    // Exactly six letters or digits have to follow: "6.dat.Ab12Cd" matches, while
    // "3.dat.tlw-k2j4h1" does not and is left to isStoredFileTemporary.
    static const QRegularExpression re(QStringLiteral("^.+\\.dat\\.[A-Za-z0-9]{6}$"));
    return re.match(name).hasMatch() || name.endsWith(QLatin1String(".dat.part"));
}

// A file last written before its patient folder was made cannot be a
// leftover of a save for the patient the folder now serves (folders are
// made with or after the patient's row): it came from elsewhere and is
// kept. False when the file system keeps no birth time.
bool olderThanFolder(const QString &file, const QString &folder)
{
    // For a folder made at 10:00, a file written at 09:00 is older and one written at 10:05 is
    // not; equal times count as not older.
    const QDateTime born = QFileInfo(folder).birthTime();
    return born.isValid() && QFileInfo(file).lastModified() < born;
}

class Cleaner
{
public:
    explicit Cleaner(TDM &dm) : m_dm(dm), m_paths(dm.globals().paths) { }

    QStringList run()
    {
        // One try spans the steps that need the database, so the first DbError skips the rest of
        // them. The sweeps below it work on files alone and still run.
        try {
            pendingDeletions();
            // A record file is judged only against a whole database that
            // was there before this start: beside a new one (the old file
            // lost) every file would look unnamed.
            if (!m_dm.createdThisStart() && !m_dm.damaged())
                patientFolders();
            // Outside the condition above, because it works from database rows and judges no file.
            staleCounts();
        } catch (const db::DbError &e) {
            note(QStringLiteral("clean-up stopped: ") + e.message());
        }
        temporariesIn(m_paths.dataDir);
        temporariesIn(m_paths.appDir + QStringLiteral("/temp/KV-71"));
        temporariesIn(m_paths.appDir);
        temporariesIn(m_paths.appDir + QStringLiteral("/lan"));
        return m_done;
    }

private:
    void note(const QString &what)
    {
        qCInfo(lcLeftovers).noquote() << what;
        m_done << what;
    }

    bool hasRows(int indexNo) { return db::RecordCountRepository(m_dm.absDB_main).patientHasRows(indexNo); }

    // Two passes. A marked patient without rows is finished through RemovePatientFolder, which
    // takes the folder, ".<n>.deleting" and the marker together. The second pass handles what is
    // still set aside, including numbered names such as ".7.deleting2", which RemovePatientFolder
    // does not look for.
    void pendingDeletions()
    {
        static const QRegularExpression marker(QStringLiteral("^\\.(\\d+)\\.delete-pending$"));
        static const QRegularExpression aside(QStringLiteral("^\\.(\\d+)\\.deleting(\\d*)$"));
        const QDir dir(m_paths.dataDir);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const auto m = marker.match(name);
            if (!m.hasMatch())
                continue;
            const int n = m.captured(1).toInt();
            // The rows are deleted in one transaction, so rows still present mean that it did not
            // commit, and the folder must stay. Without rows the deletion is finished; if that
            // fails, nothing is noted and the marker stays for the next start.
            if (hasRows(n)) {
                removeStoredFile(dir.filePath(name));
                note(QStringLiteral("patient %1 was not deleted: deletion marker removed").arg(n));
            } else if (RemovePatientFolder(m_paths.appDir, m_paths.dataDir, n)) {
                note(QStringLiteral("finished deleting the folder of deleted patient %1").arg(n));
            }
        }
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            const auto m = aside.match(name);
            if (!m.hasMatch())
                continue;
            const int n = m.captured(1).toInt();
            const QString path = dir.filePath(name);
            const QString home = dir.filePath(QString::number(n));
            if (hasRows(n)) {
                // The home folder is looked for first, so the one set aside is not renamed over a
                // folder already serving the patient.
                if (!QFileInfo::exists(home) && renameDurably(path, home))
                    note(QStringLiteral("put back the folder of patient %1 from %2").arg(n).arg(name));
                else
                    note(QStringLiteral("%1 kept: patient %2 has rows and a folder").arg(name).arg(n));
                continue;
            }
            // Caught for each folder, so one that cannot be removed does not keep the others from
            // being handled. run() catches DbError alone, and a FolderTreeError from here would
            // end the whole clean-up.
            try {
                DeleteFolderTree(m_paths.appDir, path);
                note(QStringLiteral("removed %1 of deleted patient %2").arg(name).arg(n));
            } catch (const FolderTreeError &e) {
                note(QStringLiteral("cannot remove %1: %2").arg(name, QString::fromStdString(e.what())));
            }
        }
    }

    // Counts a save could not refresh after storing its records.
    void staleCounts()
    {
        for (int n : db::RecordCountRepository(m_dm.absDB_main).patientsWithStaleCounts()) {
            RefreshPatientRecordCounts(m_dm, n);
            note(QStringLiteral("record counts of patient %1 brought up to date").arg(n));
        }
    }

    // Sorts the record files of a patient folder by kind, asks the database which names its rows
    // use, and removes the rest. With rows naming 1, 2 and 3, "4.dat" goes unless it is older than
    // the folder.
    void patientFolders()
    {
        static const QRegularExpression number(QStringLiteral("^\\d+$"));
        // Limits what can be deleted as a record file: "notes.txt" and "12.txt" do not match and
        // are left alone.
        static const QRegularExpression recordName(QStringLiteral("^(\\d+|snu\\d+|snp\\d+|ppg\\d+)\\.dat$"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const QDir dir(m_paths.dataDir);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!number.match(name).hasMatch())
                continue;
            const int n = name.toInt();
            if (!hasRows(n))
                continue; // not known to the database: left alone
            const QDir folder(dir.filePath(name));
            QStringList cure, sleep;
            const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QString &f : files) {
                if (isStoredFileTemporary(f) || isOldTemporary(f)) {
                    if (removeStoredFile(folder.filePath(f)))
                        note(QStringLiteral("removed the temporary %1/%2").arg(name, f));
                } else if (recordName.match(f).hasMatch()) {
                    // The pattern guarantees a first character. Names starting with a digit are
                    // looked up in the CureInfo rows, the snu, snp and ppg ones in the Snuffle
                    // rows.
                    const QString base = QFileInfo(f).completeBaseName();
                    (base.at(0).isDigit() ? cure : sleep) << base;
                }
            }
            db::RecordRepository records(m_dm.absDB_main);
            // Both lookups finish before the first record file is removed, so a DbError here
            // leaves the record files of this folder as they were.
            const QSet<QString> named = records.namedFiles(db::RecordTable::CureInfo, n, cure)
                                        + records.namedFiles(db::RecordTable::Snuffle, n, sleep);
            for (const QString &base : cure + sleep) {
                if (named.contains(base))
                    continue;
                // Compared as stored: a row naming "SNU3" keeps "snu3.dat" too.
                bool namedInOtherCase = false;
                for (const QString &k : named)
                    namedInOtherCase = namedInOtherCase || k.compare(base, Qt::CaseInsensitive) == 0;
                if (namedInOtherCase)
                    continue;
                const QString path = folder.filePath(base + QStringLiteral(".dat"));
                if (olderThanFolder(path, folder.path())) {
                    note(QStringLiteral("kept %1/%2.dat: no record names it, but it is older than the folder")
                             .arg(name, base));
                    continue;
                }
                if (removeStoredFile(path))
                    note(QStringLiteral("removed %1/%2.dat: no record names it").arg(name, base));
            }
        }
    }

    // Looks at files directly in the folder, without descending. A missing folder is no error, and
    // a file that could not be removed is not noted.
    void temporariesIn(const QString &folderPath)
    {
        const QDir folder(folderPath);
        if (!folder.exists())
            return;
        for (const QString &f : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if ((isStoredFileTemporary(f) || isOldTemporary(f)) && removeStoredFile(folder.filePath(f)))
                note(QStringLiteral("removed the temporary %1").arg(QDir::toNativeSeparators(folder.filePath(f))));
        }
    }

    // Both are references, so the TDM has to outlive the Cleaner.
    TDM &m_dm;
    const AppPaths &m_paths;
    QStringList m_done;
};

} // namespace

QStringList CleanUpLeftovers(TDM &dm) { return Cleaner(dm).run(); }

} // namespace tl::core
