#include "core/database/database.h"

#include "core/database/dblog.h"

#include <tl/storedfile.h>

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace tl::db {

namespace {

QAtomicInt connectionSerial;

// A file that exists with content must begin with SQLite's header; anything
// else belongs to another program and is never opened (SQLite would happily
// treat a short file as empty and write over it).
bool looksLikeOtherFile(const QString &path)
{
    QFile f(path);
    if (!f.exists() || f.size() == 0)
        return false;
    if (!f.open(QIODevice::ReadOnly))
        return false; // the open below reports it
    static const QByteArray header("SQLite format 3\0", 16);
    return f.read(16) != header;
}

QString errorText(const QSqlError &e) { return e.text().trimmed(); }

// The journal mode a PRAGMA journal_mode statement answers, lower case;
// empty when it failed (the error is in the query).
QString journalModeOf(QSqlQuery &q, const char *statement)
{
    QString mode;
    if (q.exec(QLatin1String(statement)) && q.next())
        mode = q.value(0).toString().toLower();
    q.finish();
    return mode;
}

const QString kWal = QStringLiteral("wal");

} // namespace

Database::Database() : m_connectionName(QStringLiteral("tl_db_%1").arg(connectionSerial.fetchAndAddRelaxed(1))) { }

Database::~Database() { close(); }

Database::OpenResult Database::open(const QString &filePath, Journal journal)
{
    close();
    m_filePath = filePath;
    m_lastError.clear();
    if (looksLikeOtherFile(filePath)) {
        m_lastError = QStringLiteral("not a database file: ") + filePath;
        return OpenResult::NotDatabase;
    }

    OpenResult result = OpenResult::Opened;
    bool writable = true;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(filePath);
    // Refuse at once rather than wait: a holder never lets go while it runs.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!m_db.open()) {
        m_lastError = errorText(m_db.lastError());
        result = OpenResult::Failed;
    } else {
        QSqlQuery q(m_db);
        const char *steps[] = {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA synchronous=FULL",
                               // Sorts stay in memory up to this size: with the
                               // default 2 MB a grid of 50,000 readings sorted
                               // by a title click spilled to temporary files.
                               "PRAGMA cache_size=-16384",
                               // A write transaction takes the exclusive lock, and in
                               // this locking mode it is kept until the connection closes.
                               "BEGIN EXCLUSIVE", "COMMIT"};
        for (const char *step : steps) {
            if (!q.exec(QLatin1String(step))) {
                const QSqlError e = q.lastError();
                m_lastError = errorText(e);
                const QString code = e.nativeErrorCode();
                // A write-protected file opens for reading; the data module
                // decides whether it can be used so.
                if ((code.toInt() & 0xff) == 8 && qstrcmp(step, "BEGIN EXCLUSIVE") == 0) {
                    writable = false;
                    break;
                }
                // A damaged file (SQLITE_CORRUPT) is refused like one that is
                // no database: it is never written, and never made anew.
                const int primary = code.toInt() & 0xff;
                result = (primary == 5 || primary == 6)     ? OpenResult::Busy
                         : (primary == 26 || primary == 11) ? OpenResult::NotDatabase
                                                            : OpenResult::Failed;
                break;
            }
        }
    }
    if (result != OpenResult::Opened) {
        close();
        return result;
    }
    m_writable = writable;
    // A file a killed process left on the log was replayed by the first
    // read above and stays on the log; close() takes it back.
    QSqlQuery q(m_db);
    m_wal = journalModeOf(q, "PRAGMA journal_mode") == kWal;
    if (journal == Journal::WriteAheadLog)
        useWriteAheadLog();
    return result;
}

bool Database::useWriteAheadLog()
{
    if (m_wal || !m_writable || !m_db.isOpen())
        return m_wal;
    // The switch writes the file's header through the rollback journal; a
    // write-protected file, or a folder where no journal (and so no log)
    // can be made, refuses it and the file stays as it was.
    QSqlQuery q(m_db);
    const QString mode = journalModeOf(q, "PRAGMA journal_mode=WAL");
    m_wal = mode == kWal;
    if (!m_wal)
        qCInfo(lcDatabase, "%s stays on its rollback journal: %s", qPrintable(m_filePath),
               qPrintable(mode.isEmpty() ? errorText(q.lastError()) : mode));
    return m_wal;
}

void Database::close()
{
    // Objects detach themselves while closing; work on a copy.
    const std::vector<Attachable *> attached = m_attached;
    for (Attachable *object : attached)
        object->close();
    m_depth = 0;
    if (m_db.isValid()) {
        if (m_wal && m_db.isOpen())
            leaveWriteAheadLog();
        m_wal = false;
        m_writable = false;
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void Database::leaveWriteAheadLog()
{
    // Leaving the log checkpoints it into the file (synced), deletes it and
    // marks the file for the rollback journal again. A transaction still
    // open would be rolled back by the close anyway; end it first, since
    // the mode cannot change inside one.
    QSqlQuery q(m_db);
    QString mode = journalModeOf(q, "PRAGMA journal_mode=DELETE");
    if (mode != QLatin1String("delete")) {
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        mode = journalModeOf(q, "PRAGMA journal_mode=DELETE");
    }
    // Nothing is lost when it still fails (a query left running by someone):
    // closing the connection checkpoints and removes the log, and the next
    // open finds the file on the log and takes it back then.
    if (mode != QLatin1String("delete"))
        qCWarning(lcDatabase, "%s stays on its write-ahead log until the next open: %s", qPrintable(m_filePath),
                  qPrintable(mode.isEmpty() ? errorText(q.lastError()) : mode));
}

bool Database::isOpen() const { return m_db.isOpen(); }

QSqlDatabase &Database::connection()
{
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("the database is not open"));
    return m_db;
}

QSqlQuery Database::run(const QString &sql, const Params &params)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throwQueryError(q, sql);
    bindParams(q, params);
    if (!q.exec())
        throwQueryError(q, sql);
    return q;
}

void Database::exec(const QString &sql, const Params &params)
{
    QSqlQuery q = run(sql, params);
    q.finish();
}

QVariant Database::scalar(const QString &sql, const Params &params)
{
    QSqlQuery q = run(sql, params);
    QVariant v;
    if (q.next())
        v = q.value(0);
    q.finish();
    return v;
}

bool Database::tableExists(const QString &tableName)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=:n COLLATE NOCASE"),
                  {{QStringLiteral("n"), tableName}})
               .toInt()
           > 0;
}

bool Database::indexExists(const QString &indexName)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='index' AND name=:n COLLATE NOCASE"),
                  {{QStringLiteral("n"), indexName}})
               .toInt()
           > 0;
}

void Database::attach(Attachable *object)
{
    if (std::find(m_attached.begin(), m_attached.end(), object) == m_attached.end())
        m_attached.push_back(object);
}

void Database::detach(Attachable *object)
{
    m_attached.erase(std::remove(m_attached.begin(), m_attached.end(), object), m_attached.end());
}

void bindParams(QSqlQuery &query, const Params &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const int type = it.value().metaType().id();
        if (type == QMetaType::QDate || type == QMetaType::QTime || type == QMetaType::QDateTime)
            throw DbError(QStringLiteral("date-time parameter %1 must be bound as a TDateTime number").arg(it.key()));
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        query.bindValue(name, it.value());
    }
}

void throwQueryError(const QSqlQuery &query, const QString &what)
{
    const QSqlError e = query.lastError();
    throw DbError(errorText(e) + QStringLiteral(" [") + what.simplified() + QLatin1Char(']'), e.nativeErrorCode());
}

// ---------------------------------------------------------------------------

Transaction::Transaction(Database &db) : m_db(db)
{
    if (m_db.m_depth == 0) {
        m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        m_savepoint = QStringLiteral("tl_sp%1").arg(++m_db.m_savepointSerial);
        m_db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    }
    ++m_db.m_depth;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (const DbError &) {
            // The connection may be gone; SQLite rolls back on close.
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    // Done only once COMMIT went through: a failed COMMIT (a deferred
    // constraint, a full disk) leaves SQLite inside the transaction, and the
    // destructor's rollback must still end it.
    const bool outermost = m_savepoint.isEmpty();
    if (outermost && tl::writeFaultInjected(tl::WriteStep::Commit, m_db.filePath()))
        throw DbError(QStringLiteral("database or disk is full [COMMIT]"), QStringLiteral("13"));
    m_db.exec(outermost ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_done = true;
    if (m_db.m_depth > 0)
        --m_db.m_depth;
    // SQLite can report an error for a COMMIT whose rows are stored (the
    // sync after the journal reset failing): callers never take a failed
    // COMMIT for a rollback; they ask the database what it holds.
    if (outermost && tl::writeFaultInjected(tl::WriteStep::Committed, m_db.filePath()))
        throw DbError(QStringLiteral("disk I/O error [COMMIT]"), QStringLiteral("10"));
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_db.isOpen())
        return;
    if (m_db.m_depth > 0)
        --m_db.m_depth;
    if (m_savepoint.isEmpty()) {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

} // namespace tl::db
