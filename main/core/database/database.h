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
class Database
{
public:
    enum class OpenResult {
        Opened,
        NotDatabase, // the file exists but is no SQLite file: left untouched
        Busy,        // another process holds the file
        Failed,      // anything else (folder, permissions, I/O)
    };

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file, creating it when missing. On failure the connection
    // stays closed and lastError() says why.
    OpenResult open(const QString &filePath);
    // Closes every attached table and query, then the connection. Safe to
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

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_filePath;
    QString m_lastError;
    std::vector<Attachable *> m_attached;
    int m_depth = 0;
    int m_savepointSerial = 0;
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
