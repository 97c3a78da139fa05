// The database's journal: on the write-ahead log while open, whole on its
// own once closed, every committed row kept when the process is killed, and
// a file that cannot be written left on its rollback journal untouched.

#include "core/database/database.h"
#include "core/database/datastore.h"
#include "core/database/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tl::db {
namespace {

using core::testing::DmFixture;

// Bytes 18 and 19 of the file's header: 1 for the rollback journal, 2 for
// the write-ahead log.
int journalFormatOf(const QString &path)
{
    const QByteArray header = DmFixture::bytes(path).left(20);
    return header.size() == 20 && header[18] == header[19] ? header[18] : -1;
}

bool beside(const QString &path, const char *suffix) { return QFile::exists(path + QLatin1String(suffix)); }

// Makes a file or folder unwritable for as long as it lives. The write bits
// are enough for a normal user; root also needs the immutable attribute.
class WriteProtection
{
public:
    explicit WriteProtection(const QString &path) : m_path(path), m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(
            path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        if (::geteuid() == 0)
            m_immutable = setImmutable(true);
        else
            m_immutable = true;
    }
    ~WriteProtection()
    {
        if (::geteuid() == 0)
            setImmutable(false);
        QFile::setPermissions(m_path, m_permissions);
    }
    WriteProtection(const WriteProtection &) = delete;
    WriteProtection &operator=(const WriteProtection &) = delete;

    bool holds() const { return m_immutable; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
};

// A writer process commits rows one transaction each and is killed before
// it closes: the rows are in the log only, and a second opener is refused
// meanwhile. The next open replays them all; its clean close moves them into
// the file, which is then back on the rollback journal with nothing beside
// it, and a copy of it alone holds every row.
TEST(Journal, RowsOfAKilledWriterSurviveAndACleanCloseLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spo2Info.abs"));
    constexpr int kRows = 150;

    QProcess writer;
    writer.start(TL_DATABASE_LOCK_HELPER, {path, QStringLiteral("commit"), QString::number(kRows)});
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.exitCode();
    ASSERT_EQ(writer.readLine().trimmed(), "committed");
    EXPECT_TRUE(beside(path, "-wal"));
    EXPECT_FALSE(beside(path, "-shm")); // the log's index is in the writer's memory
    EXPECT_FALSE(beside(path, "-journal"));
    EXPECT_EQ(journalFormatOf(path), 2);
    EXPECT_EQ(QProcess::execute(TL_DATABASE_LOCK_HELPER, {path}), 2);
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_TRUE(beside(path, "-wal"));

    {
        Database db;
        // Asked for the journal, it still opens on the log it finds.
        ASSERT_EQ(db.open(path, Database::Journal::Rollback), Database::OpenResult::Opened)
            << db.lastError().toStdString();
        EXPECT_TRUE(db.usesWriteAheadLog());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Rows")).toInt(), kRows);
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT text FROM Rows WHERE n=:n"), {{QStringLiteral("n"), kRows}}).toString(),
            QStringLiteral("row %1").arg(kRows));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        db.exec(QStringLiteral("INSERT INTO Rows (n, text) VALUES (0, 'after')"));
        db.close();
    }
    EXPECT_FALSE(beside(path, "-wal"));
    EXPECT_FALSE(beside(path, "-shm"));
    EXPECT_FALSE(beside(path, "-journal"));
    EXPECT_EQ(journalFormatOf(path), 1);

    const QString copy = dir.filePath(QStringLiteral("copy/spo2Info.abs"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("copy"))));
    ASSERT_TRUE(QFile::copy(path, copy));
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal_copy"));
        reader.setDatabaseName(QStringLiteral("file:") + copy + QStringLiteral("?immutable=1"));
        reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        ASSERT_TRUE(reader.open());
        QSqlQuery q(reader);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), sum(n) FROM Rows")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), kRows + 1);
        EXPECT_EQ(q.value(1).toInt(), kRows * (kRows + 1) / 2);
        q.finish();
        reader.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal_copy"));
    EXPECT_FALSE(beside(copy, "-wal"));
}

// The program's own database: the bring-up on the journal, then the log for
// the session's commits, and back to the journal when it closes; a second
// session finds what the first committed.
TEST(Journal, TheProgramsDatabaseIsOnTheLogWhileOpen)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready) << f.dm->lastError().toStdString();
    Database &db = f.dm->absDB_main;
    EXPECT_TRUE(db.usesWriteAheadLog());
    EXPECT_EQ(journalFormatOf(f.dbPath()), 2);
    const QByteArray fileBefore = DmFixture::bytes(f.dbPath());
    {
        Transaction t(db);
        db.exec(QStringLiteral("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (7, 'G7', 'Greta')"));
        t.commit();
    }
    // The commit went to the log; the file itself waits for a checkpoint.
    EXPECT_TRUE(beside(f.dbPath(), "-wal"));
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), fileBefore);
    f.dm->close();
    EXPECT_FALSE(beside(f.dbPath(), "-wal"));
    EXPECT_EQ(journalFormatOf(f.dbPath()), 1);

    ASSERT_EQ(f.dm->OpenOrCreateDatabase(), core::TDM::Result::Ready);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM Patient_Table WHERE Indexno=7")).toString(), "Greta");
}

// A close inside a transaction rolls it back, as it always did, and still
// returns the file to the journal. A query someone left running keeps the
// mode from changing: the close still moves the log into the file, and the
// next session, finding the file marked for the log, takes it back. No
// committed row is lost either way.
TEST(Journal, ACloseWithWorkUnfinishedKeepsEveryCommittedRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beds.abs"));
    Database db;
    ASSERT_EQ(db.open(path), Database::OpenResult::Opened);
    db.exec(QStringLiteral("CREATE TABLE Rows (n INTEGER PRIMARY KEY)"));
    db.exec(QStringLiteral("INSERT INTO Rows VALUES (1), (2)"));
    {
        Transaction unfinished(db);
        db.exec(QStringLiteral("INSERT INTO Rows VALUES (3)"));
        db.close();
    }
    EXPECT_EQ(journalFormatOf(path), 1);
    EXPECT_FALSE(beside(path, "-wal"));

    ASSERT_EQ(db.open(path), Database::OpenResult::Opened);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(n) FROM Rows")).toString(), "1,2");
    db.exec(QStringLiteral("INSERT INTO Rows VALUES (4)"));
    {
        QSqlQuery stray(db.connection());
        ASSERT_TRUE(stray.exec(QStringLiteral("SELECT n FROM Rows")));
        ASSERT_TRUE(stray.next());
        db.close();
    }
    EXPECT_FALSE(beside(path, "-wal"));
    EXPECT_EQ(journalFormatOf(path), 2);

    ASSERT_EQ(db.open(path, Database::Journal::Rollback), Database::OpenResult::Opened);
    EXPECT_TRUE(db.usesWriteAheadLog());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(n) FROM Rows")).toString(), "1,2,4");
    db.close();
    EXPECT_EQ(journalFormatOf(path), 1);
}

// A database whose file or folder cannot be written opens as it always did,
// on its rollback journal: no log is made, the rows are read, a write is
// refused, and the file is not changed.
TEST(Journal, AFileThatCannotBeWrittenStaysOnTheRollbackJournal)
{
    for (const bool protectFolder : {false, true}) {
        SCOPED_TRACE(protectFolder ? "folder" : "file");
        DmFixture f;
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        f.dm->absDB_main.exec("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (4, 'D4', 'Dora')");
        f.dm->close();
        const QByteArray before = DmFixture::bytes(f.dbPath());
        WriteProtection protection(protectFolder ? f.g.paths.dataDir : f.dbPath());
        if (!protection.holds())
            GTEST_SKIP() << "this file system cannot write-protect for root";

        Database plain;
        ASSERT_EQ(plain.open(f.dbPath()), Database::OpenResult::Opened) << plain.lastError().toStdString();
        EXPECT_FALSE(plain.usesWriteAheadLog());
        plain.close();

        ASSERT_EQ(f.dm->OpenOrCreateDatabase(), core::TDM::Result::Ready) << f.dm->lastError().toStdString();
        Database &db = f.dm->absDB_main;
        EXPECT_FALSE(db.usesWriteAheadLog());
        EXPECT_EQ(db.scalar("SELECT Name FROM Patient_Table WHERE Indexno=4").toString(), "Dora");
        EXPECT_THROW(db.exec("DELETE FROM Patient_Table"), DbError);
        EXPECT_FALSE(beside(f.dbPath(), "-wal"));
        f.dm->close();
        EXPECT_EQ(DmFixture::bytes(f.dbPath()), before);
        EXPECT_FALSE(beside(f.dbPath(), "-wal"));
        EXPECT_FALSE(beside(f.dbPath(), "-journal"));
    }
}

} // namespace
} // namespace tl::db
