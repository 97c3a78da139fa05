#pragma once

#include "tl/workers/devicelistmodel.h"
#include "tl/workers/sivrelletexts.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tl::workers {

// Which of the window's controls may be used now.
struct WorkerControls {
    bool pairOpen = true;
    bool pairOpenAll = true;
    bool connectPort = true;
    bool port = true;
    bool list = true;
    bool operator==(const WorkerControls &) const = default;
};

// What the multi-device worker's window shows: the device list and its
// selection, the log, the status line, the fields (port slot, address,
// name, PIN, discovery seconds), the controls that may be used and the tray
// image. The worker's parts change it here; its listener hears what changed.
class WorkerPanel final
{
public:
    enum class Tray { Normal = 0, NoBluetooth = 2 };
    enum class Change { Status, Memo, Tray, Fields, Controls, SelectedRow };
    static constexpr int kMemoLines = 100;

    explicit WorkerPanel(const SivrelleTexts &texts);
    void setListener(std::function<void(Change)> listener) { m_listener = std::move(listener); }

    DeviceListModel &devices() { return m_devices; }
    const DeviceListModel &devices() const { return m_devices; }
    // The selected row's list entry; only while selectedRow() >= 0.
    const DeviceListRow &selected() const { return m_devices.rows()[m_selectedRow]; }
    int selectedRow() const { return m_selectedRow; }
    // A row outside the list selects nothing; an unchanged selection says nothing.
    void setSelectedRow(int row);
    // The list was filled anew: nothing is selected, and the window is told so.
    void clearSelection();

    const QStringList &memo() const { return m_memo; }
    void addMemo(const QString &line);
    void clearMemo();
    // The log emptied without a word to the window (the start steps).
    void forgetMemo() { m_memo.clear(); }

    const QString &status() const { return m_status; }
    void setStatus(const QString &text);
    Tray tray() const { return m_tray; }
    void setTray(Tray tray);

    const QString &searchCount() const { return m_searchCount; }
    void setSearchCount(const QString &text);
    const QString &pin() const { return m_pin; }
    // Takes the PIN; showFields() tells the window.
    void setPin(const QString &pin) { m_pin = pin; }
    int currentSlot() const { return m_current; }
    void setCurrentSlot(int slot);
    const QString &addressField() const { return m_edAddr; }
    const QString &nameField() const { return m_edName; }
    void setRequestFields(const QString &address, const QString &name);
    void showFields() { changed(Change::Fields); }

    const WorkerControls &controls() const { return m_controls; }
    void setControls(const std::function<void(WorkerControls &)> &change);
    bool allDevice() const { return m_allDevice; }
    void setAllDevice(bool on) { m_allDevice = on; }

private:
    void changed(Change change)
    {
        if (m_listener)
            m_listener(change);
    }

    std::function<void(Change)> m_listener;
    DeviceListModel m_devices;
    QStringList m_memo;
    QString m_status;
    QString m_searchCount;
    QString m_pin;
    QString m_edAddr;
    QString m_edName;
    int m_current = 1;
    int m_selectedRow = -1;
    bool m_allDevice = false;
    Tray m_tray = Tray::Normal;
    WorkerControls m_controls;
};

} // namespace tl::workers
