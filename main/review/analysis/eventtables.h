#pragma once

#include "tl/datetime.h"

#include <QString>

#include <optional>
#include <vector>

class QSqlDatabase;

namespace tl::analysis {

// One desaturation of the last range analysis (`EventInfo_Table`).
struct EventInfoRow {
    int IndexNo = 0;
    QString Name;
    int EventNo = 0;
    MsTime Start = 0;
    MsTime Finish = 0;
    MsTime Duration = 0; // Finish - Start, a time of day value in the table
    int Onset = 0;
    int Low = 0;
    int PrLo = 0;
    int PrHi = 0;
};

// One apnea or hypopnea of the last respiration analysis (`SnuEvent_Table`).
struct SnuEventRow {
    int ItemNo = 0;
    int EventNo = 0;
    MsTime StartTi = 0;
    MsTime EndTi = 0;
    MsTime Duration = 0;
    QString EType; // "HYP" or "APN"
    std::optional<int> MinSpo2, MaxPr, MinPr;
    QString MaxDur; // "HYP " / "APN " + the yes text on the longest of its type
    QString Body2;
};

// One snore event of the last snore report run (`SnoreEv_Table`).
struct SnoreEventRow {
    int EventNo = 0;
    MsTime StartTi = 0;
    MsTime EndTi = 0;
    MsTime Duration = 0;
    QString MaxDur; // the yes text on the longest event
    QString Body2;
    int PosSt = 0;
    int PosEnd = 0;
};

// Where the analyses put their event rows. Each call empties the table and
// fills it again in one transaction, so a reader never sees half a run.
class IEventTableSink
{
public:
    virtual ~IEventTableSink() = default;
    virtual bool replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *error) = 0;
    virtual bool replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *error) = 0;
    virtual bool replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *error) = 0;
};

// Keeps the rows in memory: tests and runs without a database.
class MemoryEventTables : public IEventTableSink
{
public:
    bool replaceEventInfo(const std::vector<EventInfoRow> &rows, QString *) override;
    bool replaceSnuEvents(const std::vector<SnuEventRow> &rows, QString *) override;
    bool replaceSnoreEvents(const std::vector<SnoreEventRow> &rows, QString *) override;

    std::vector<EventInfoRow> eventInfo;
    std::vector<SnuEventRow> snuEvents;
    std::vector<SnoreEventRow> snoreEvents;
    int eventInfoWrites = 0, snuEventWrites = 0, snoreEventWrites = 0;
};

} // namespace tl::analysis
