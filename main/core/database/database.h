#pragma once

#include "core/database/dberror.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace tl::db {

// Named parameters of one statement, without the leading colon:
// {{"In_no", 5}}. Values are bound, never pasted into the text.
using Params = QVariantMap;

class Database;

// Anything that holds statement state on a connection. The database closes
// every attached object before it closes the connection, so no statement
// outlives it.
class Attachable
{
public:
    virtual ~Attachable() = default;
    virtual void close() = 0;
};

// One SQLite connection to a database file, opened for this process alone:
// locking_mode=EXCLUSIVE with the lock taken at once, synchronous=FULL. A
// second process trying the same file is refused as Busy.
//
// While it is open the file keeps a write-ahead log beside it ("-wal"): a
// commit is one synced append to the log instead of a synced journal, a
// synced file and a synced folder. A committed row still survives a power
// cut, and a process killed before closing leaves its rows in the log for
// the next open to replay. close() moves the log into the file and returns
// it to the rollback journal, so a closed file is whole on its own (it can
// be copied, or read from write-protected media). In exclusive locking mode
// the log's index lives in this process's memory: there is no "-shm" file.
class Database
{
public:
    enum class OpenResult {
        Opened,
        NotDatabase, // the file exists but is no SQLite file, or a damaged one: left untouched
        Busy,        // another process holds the file
        Failed,      // anything else (folder, permissions, I/O)
    };
    enum class Journal {
        WriteAheadLog, // moved to the log at once when the file can take it
        Rollback,      // left as found; useWriteAheadLog() moves it later
    };

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file, creating it when missing. On failure the connection
    // stays closed and lastError() says why. A file that cannot be written
    // (write-protected file or folder) opens on its rollback journal, for
    // reading. A file a killed process left in the log opens on the log
    // whatever is asked, with its committed rows.
    OpenResult open(const QString &filePath, Journal journal = Journal::WriteAheadLog);
    // Moves the open file to the write-ahead log. False, with the rollback
    // journal kept and nothing changed, when the file or its folder cannot
    // take it; call it outside any transaction, with no query running.
    bool useWriteAheadLog();
    bool usesWriteAheadLog() const { return m_wal; }
    // Closes every attached table and query, moves the log into the file and
    // returns it to the rollback journal, then closes the connection. Safe to
    // call when closed; the database can be opened again afterwards.
    void close();
    bool isOpen() const;
    const QString &filePath() const { return m_filePath; }
    const QString &lastError() const { return m_lastError; }

    // Runs one statement without a result set. Throws DbError.
    void exec(const QString &sql, const Params &params = {});
    // The first field of the first row, or a null value when there is none.
    QVariant scalar(const QString &sql, const Params &params = {});
    // A prepared, bound and executed statement for the caller to step
    // through; keep it local to one function.
    QSqlQuery run(const QString &sql, const Params &params = {});

    // How many transactions (and savepoints inside them) are open.
    int transactionDepth() const { return m_depth; }

    bool tableExists(const QString &tableName);
    bool indexExists(const QString &indexName);

    // The connection for the layer's own classes.
    QSqlDatabase &connection();

    void attach(Attachable *object);
    void detach(Attachable *object);

private:
    friend class Transaction;

    void leaveWriteAheadLog();

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_filePath;
    QString m_lastError;
    std::vector<Attachable *> m_attached;
    int m_depth = 0;
    int m_savepointSerial = 0;
    bool m_writable = false; // the exclusive write lock was taken at open
    bool m_wal = false;      // the file is on the write-ahead log
};

// A transaction that rolls back unless commit() is called. Nested ones
// become savepoints of the outer one, so a routine that needs a transaction
// can run inside a caller's.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    Database &m_db;
    QString m_savepoint; // empty for the outermost transaction
    bool m_done = false;
};

// Checks and binds the parameters (":name" in the text). A QDate, QTime or
// QDateTime is refused: date-times are stored as TDateTime numbers.
void bindParams(QSqlQuery &query, const Params &params);
// Throws DbError with the query's error text.
[[noreturn]] void throwQueryError(const QSqlQuery &query, const QString &what);

} // namespace tl::db
