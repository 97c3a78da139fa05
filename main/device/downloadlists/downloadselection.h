#pragma once

// The ticks of the download window's lists without the window: the device
// list (Download_tmp rows), the record-type list and the three entry lists
// (continuous records, SpO2 spot checks, temperatures), with the counts of
// ticked entries of the selected devices.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

namespace tl::downloadlists {

// Record types, also the rows of the type list.
enum RecordType { kContinuous = 0, kSpo2Spot = 1, kTemperature = 2 };
inline constexpr int kTypeCount = 3;

class DownloadSelection
{
public:
    // Device identifiers in list order (Download_tmp in idxIDs order); with
    // `typeRows` the type list has its three rows (multi-device files).
    void reset(const QStringList &deviceIds, bool typeRows);
    // The rows of one entry list, each with its device identifier.
    void setEntries(int type, const QStringList &rowDeviceIds);

    bool hasTypeRows() const { return m_typeRows; }
    int entryCount(int type) const { return int(m_entries[size_t(type)].size()); }

    // Ticks.
    void tickEntry(int type, int row, bool ticked);
    void tickAllEntries(int type, bool ticked);
    bool entryTicked(int type, int row) const { return m_entryTicks[size_t(type)].value(row); }
    void tickId(int row, bool ticked);
    void tickAllIds(bool ticked);
    bool idTicked(int row) const { return m_idTicks.value(row); }
    // A type row ticked or unticked ticks or unticks every entry of that type.
    void tickTypeRow(int type, bool ticked);
    bool typeRowTicked(int type) const { return m_typeTicks[size_t(type)]; }

    // SyncIdSelection: the device ticks become the sel_flag of their rows;
    // returns the number of selected devices (SelectedIdCount).
    int syncIdSelection();
    const QList<bool> &selFlags() const { return m_selFlags; }
    QSet<QString> selectedIds() const;
    int selectedIdCount() const { return m_selectedIdCount; }

    // RecountSelected: ticked entries of the type whose device is selected
    // (SelectedCounts[type]); only with type rows.
    int recountSelected(int type);
    int selectedCount(int type) const { return m_selectedCounts[size_t(type)]; }
    // SyncTypeCheck: the type row ticked exactly when its count is above 0.
    void syncTypeCheck(int type);

    // What the save counts as ticked (T): ticked continuous records, the
    // spot-check entries when their tabs are shown, and ticked type rows.
    int tickedEntries(bool spotTabsShown) const;

    // After a device tick changed: SyncIdSelection, then RecountSelected and
    // SyncTypeCheck for every type.
    void deviceTicksChanged();
    // After an entry tick of one type changed.
    void entryTicksChanged(int type);

private:
    QStringList m_ids;
    QList<bool> m_idTicks;
    QList<bool> m_selFlags;
    int m_selectedIdCount = 0;
    bool m_typeRows = false;
    std::array<QStringList, kTypeCount> m_entries;
    std::array<QList<bool>, kTypeCount> m_entryTicks;
    std::array<bool, kTypeCount> m_typeTicks{};
    std::array<int, kTypeCount> m_selectedCounts{};
};

// The save button's checks, in order; each stops the save with its message.
enum class SaveGate {
    Go,
    NoData,  // [Var_def] noData: nothing listed at all
    SelUser, // [Var_def] selUser: no patient
    SelId,   // [Var_def] lblSelId: a multi-device file with no device selected
    SelData, // [Var_def] selData: nothing ticked
};
struct SaveRequest {
    int listedRecords = 0;    // rows of the continuous list
    int temperatureCount = 0; // TempDotCount
    int spotCheckCount = 0;   // Spo2DotCount
    bool patientChosen = false;
    bool multiDevice = false; // RM-44 and KV-71 files
    int selectedIdCount = 0;  // SyncIdSelection's answer
    int tickedEntries = 0;    // T
};
SaveGate checkSaveGates(const SaveRequest &request);

// The statement after a click on a grid title (see db::sortByColumn): its
// ORDER BY clause replaced by " Order By <key> Asc", or "Desc" when it was
// already ordered by that key ascending. The key is one of the grid's own
// columns (a lookup's key fields, ";" becoming ","); any other text gives an
// empty statement.
QString sortedStatement(const QString &statement, const QString &fieldKey, const QStringList &gridColumns);

} // namespace tl::downloadlists
