/*
 * Keeps ticks in lists that run parallel to the device and entry rows, and derives counts from
 * them on request. The tick setters leave the counts alone, so a caller follows them with
 * deviceTicksChanged or entryTicksChanged. Those work in a fixed order: device ticks are copied to
 * the selection flags, the flags decide which ticked entries count, and the counts decide the type
 * rows. The save checks and the sort statement share none of this state.
 */
#include "device/downloadlists/downloadselection.h"

#include "core/database/gridsort.h"

namespace tl::downloadlists {

void DownloadSelection::reset(const QStringList &deviceIds, bool typeRows)
{
    m_ids = deviceIds;
    m_idTicks = QList<bool>(deviceIds.size(), false);
    m_selFlags = m_idTicks;
    m_selectedIdCount = 0;
    m_typeRows = typeRows;
    for (int t = 0; t < kTypeCount; ++t) {
        m_entries[size_t(t)].clear();
        m_entryTicks[size_t(t)].clear();
    }
    m_typeTicks.fill(false);
    m_selectedCounts.fill(0);
}

void DownloadSelection::setEntries(int type, const QStringList &rowDeviceIds)
{
    m_entries[size_t(type)] = rowDeviceIds;
    // The tick list gets the length of the rows, all unticked, which lets recountSelected index
    // both with one counter. The stored count stays as it was until the next recount.
    m_entryTicks[size_t(type)] = QList<bool>(rowDeviceIds.size(), false);
}

void DownloadSelection::tickEntry(int type, int row, bool ticked)
{
    auto &ticks = m_entryTicks[size_t(type)];
    if (row >= 0 && row < ticks.size())
        ticks[row] = ticked;
}

void DownloadSelection::tickAllEntries(int type, bool ticked) { m_entryTicks[size_t(type)].fill(ticked); }

void DownloadSelection::tickId(int row, bool ticked)
{
    if (row >= 0 && row < m_idTicks.size())
        m_idTicks[row] = ticked;
}

void DownloadSelection::tickAllIds(bool ticked) { m_idTicks.fill(ticked); }

void DownloadSelection::tickTypeRow(int type, bool ticked)
{
    if (!m_typeRows)
        return;
    m_typeTicks[size_t(type)] = ticked;
    tickAllEntries(type, ticked);
}

int DownloadSelection::syncIdSelection()
{
    m_selFlags = m_idTicks;
    m_selectedIdCount = int(m_idTicks.count(true));
    return m_selectedIdCount;
}

QSet<QString> DownloadSelection::selectedIds() const
{
    QSet<QString> ids;
    for (int i = 0; i < m_ids.size(); ++i)
        if (m_selFlags.value(i))
            ids.insert(m_ids[i]);
    return ids;
}

int DownloadSelection::recountSelected(int type)
{
    if (!m_typeRows)
        return m_selectedCounts[size_t(type)];
    const QSet<QString> selected = selectedIds();
    int n = 0;
    const auto &entries = m_entries[size_t(type)];
    const auto &ticks = m_entryTicks[size_t(type)];
    // With rows A, B, A all ticked and only A selected, the count is 2.
    for (int i = 0; i < entries.size(); ++i)
        n += ticks[i] && selected.contains(entries[i]) ? 1 : 0;
    m_selectedCounts[size_t(type)] = n;
    return n;
}

void DownloadSelection::syncTypeCheck(int type)
{
    if (m_typeRows)
        m_typeTicks[size_t(type)] = m_selectedCounts[size_t(type)] > 0;
}

int DownloadSelection::tickedEntries(bool spotTabsShown) const
{
    // Ticks count here whatever device is selected, and a ticked type row adds one of its own: one
    // ticked temperature plus its type row gives 2 while the tabs are shown.
    int n = int(m_entryTicks[kContinuous].count(true));
    if (spotTabsShown)
        n += int(m_entryTicks[kSpo2Spot].count(true) + m_entryTicks[kTemperature].count(true));
    if (m_typeRows)
        for (bool t : m_typeTicks)
            n += t ? 1 : 0;
    return n;
}

void DownloadSelection::deviceTicksChanged()
{
    syncIdSelection();
    for (int t = 0; t < kTypeCount; ++t) {
        recountSelected(t);
        syncTypeCheck(t);
    }
}

void DownloadSelection::entryTicksChanged(int type)
{
    recountSelected(type);
    syncTypeCheck(type);
}

SaveGate checkSaveGates(const SaveRequest &r)
{
    // The order decides which message wins: a multi-device request with data and a patient, but
    // neither a device nor an entry ticked, gives SelId and not SelData.
    if (r.listedRecords == 0 && r.temperatureCount == 0 && r.spotCheckCount == 0)
        return SaveGate::NoData;
    if (!r.patientChosen)
        return SaveGate::SelUser;
    if (r.multiDevice && r.selectedIdCount == 0)
        return SaveGate::SelId;
    if (r.tickedEntries == 0)
        return SaveGate::SelData;
    return SaveGate::Go;
}

QString sortedStatement(const QString &statement, const QString &fieldKey, const QStringList &gridColumns)
{
    const auto sorted = db::sortByColumn(statement, fieldKey, gridColumns);
    return sorted ? sorted->statement : QString();
}

} // namespace tl::downloadlists
