#pragma once

#include "core/database/database.h"

#include <QList>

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

private:
    Database &m_db;
};

} // namespace tl::db
