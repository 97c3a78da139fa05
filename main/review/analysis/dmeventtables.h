#pragma once

#include "review/analysis/eventtables.h"

namespace tl::db {
class Database;
}

namespace tl::analysis {

// The event tables of the patient database (the data module's connection):
// each replace empties its table and inserts the rows in one transaction,
// every value bound as a parameter and stored as its field's type.
class DmEventTables : public IEventTableSink
{
public:
    explicit DmEventTables(db::Database &db) : m_db(db) { }

    bool replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *error) override;
    bool replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *error) override;
    bool replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *error) override;

private:
    db::Database &m_db;
};

} // namespace tl::analysis
