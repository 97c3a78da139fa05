/*
 * Keeps the window's contents as plain values and calls the one listener with the kind of change,
 * without the new value: the listener reads it back from the panel. The search count, the slot and
 * the request fields share one kind. Setting the row or the controls to what they already are is
 * not reported.
 */
#include "tl/workers/workerpanel.h"

namespace tl::workers {

WorkerPanel::WorkerPanel(const SivrelleTexts &texts)
{
    m_devices.setTitles({texts.colAddress, texts.colName, texts.colPaired, texts.colCom});
}

void WorkerPanel::setSelectedRow(int row)
{
    // With 3 rows, 0 to 2 are kept; 3 or -5 becomes -1.
    const int next = row >= 0 && row < m_devices.rowCount() ? row : -1;
    if (next == m_selectedRow)
        return;
    m_selectedRow = next;
    changed(Change::SelectedRow);
}

void WorkerPanel::clearSelection()
{
    m_selectedRow = -1;
    changed(Change::SelectedRow);
}

void WorkerPanel::addMemo(const QString &line)
{
    // The log keeps at most about a hundred lines: past that it starts over.
    if (m_memo.size() > kMemoLines)
        m_memo.clear();
    // The size is tested before this append, so the log can reach 101 lines; the next one then
    // stands alone.
    m_memo.append(line);
    changed(Change::Memo);
}

void WorkerPanel::clearMemo()
{
    m_memo.clear();
    changed(Change::Memo);
}

void WorkerPanel::setStatus(const QString &text)
{
    m_status = text;
    changed(Change::Status);
}

void WorkerPanel::setTray(Tray tray)
{
    m_tray = tray;
    changed(Change::Tray);
}

void WorkerPanel::setSearchCount(const QString &text)
{
    m_searchCount = text;
    changed(Change::Fields);
}

void WorkerPanel::setCurrentSlot(int slot)
{
    m_current = slot;
    changed(Change::Fields);
}

void WorkerPanel::setRequestFields(const QString &address, const QString &name)
{
    m_edAddr = address;
    m_edName = name;
    changed(Change::Fields);
}

void WorkerPanel::setControls(const std::function<void(WorkerControls &)> &change)
{
    const WorkerControls before = m_controls;
    change(m_controls);
    if (!(before == m_controls))
        changed(Change::Controls);
}

} // namespace tl::workers
