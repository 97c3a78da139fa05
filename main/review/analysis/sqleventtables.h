#pragma once

#include "review/analysis/eventtables.h"

#include <QSqlDatabase>

namespace tl::analysis {

// The event tables on an open SQL connection of the patient database: each
// replace empties the table and inserts the rows in one transaction, every
// value bound as a parameter. Date-times are stored as day numbers.
class SqlEventTables : public IEventTableSink
{
public:
    explicit SqlEventTables(QSqlDatabase db) : m_db(std::move(db)) {}

    bool replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *error) override;
    bool replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *error) override;
    bool replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *error) override;

    // Creates the three tables when they are missing (tests and tools that
    // run without the program's database set-up).
    static bool createTables(QSqlDatabase db, QString *error);

private:
    QSqlDatabase m_db;
};

} // namespace tl::analysis
