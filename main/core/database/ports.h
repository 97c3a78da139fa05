#pragma once

#include "core/database/database.h"

#include <QList>

#include <tl/datetime.h>

namespace tl::db {

// The serial-port tables: Com_tmp lists the ports of the last search,
// ConnInfo_tmp every port seen since the program started.
class SerialPortRepository
{
public:
    explicit SerialPortRepository(Database &db) : m_db(db) { }

    // In one transaction: replaces Com_tmp with the port numbers (ItemNo in
    // the given order) and, with addToConnectionTable, adds the ports not
    // yet in ConnInfo_tmp there and renumbers its ItemNo by port. Returns
    // the numbers sorted.
    QList<int> fillPortTables(const QList<int> &portNumbers, bool addToConnectionTable);

    // The port test: every ConnInfo_tmp row goes; a port that answered gets
    // StartTi, RecCount (when known, >= 0), Connected and nBaud.
    void clearConnections();
    void markConnected(int port, TDateTime at, int recordCount, qint32 baud);
    int connectedCount();
    bool isConnected(int port);

private:
    Database &m_db;
};

} // namespace tl::db
