#pragma once

// A bed's connection panel without its widget: what the bed targets (any
// accepted device, a chosen or a locked one), the device scan, choosing a
// device-list row, locking the bed to its connected device and unlocking
// it, and the connect time-out. The bed's link reads `targetMode` and
// `scanListMode`; the panel calls back into the link to stop or prepare
// the bed.

#include "core/database/beddevices.h"

#include <tl/apppaths.h>
#include <tl/platform/scheduler.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tl::platform {
class IMessages;
}

namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

class BedRegistry;

struct BedPanelTexts {
    QString addrLock;   // [Form_recAll] addrLock
    QString addrUnlock; // [Form_recAll] addrUnlock
    QString addrLocked; // [Form_recAll] addrLocked
    QString bedWord;    // [Form_BtInfo] DBGrid_BT0
    QString mainTitle;  // MainTitle
};

// The texts from the loaded language.
BedPanelTexts bedPanelTexts(const core::AppGlobals &g);

struct BedPanelEnvironment {
    AppPaths paths;
    int bed = 1;
    platform::IMessages *messages = nullptr;
    platform::IScheduler *scheduler = nullptr;
    db::Database *db = nullptr;
    BedRegistry *registry = nullptr;
    BedPanelTexts texts;
    // The bed's link: StopBed, PrepareBedFolder, whether the bed is stopped
    // (its start button shows), and its searchCnt (full passes of the hunt).
    std::function<void()> stopBed;
    std::function<void()> prepareBed;
    std::function<bool()> bedStopped;
    std::function<int()> searchCount;
    // MergeBedWorkerReports.
    std::function<void()> mergeReports;
    // After every tick of the connect timer (the count and the label).
    std::function<void()> ticked;
    // The connected device's serial number, empty while unknown.
    std::function<QString()> serialNumber;
};

// What the bed's state label says.
enum class BedPanelLabel { None, Connect, Scan, TimeOut };

class BedPanel
{
public:
    // nBT4_sel.
    enum TargetMode { AnyDevice = 0, ChosenClassic = 1, ChosenAdapter = 2, LockedClassic = 3, LockedAdapter = 4 };
    static constexpr int kConnectTimeout = 240;
    static constexpr int kClassicChoiceTimeout = 30;
    static constexpr int kStartTickMs = 3000;

    explicit BedPanel(BedPanelEnvironment env);
    ~BedPanel();

    int targetMode = AnyDevice;
    int connectTimeout = kConnectTimeout; // seconds
    int startCnt = 0;
    bool scanListMode = false;
    bool scanEnabled = true; // SBtn_DevScan; disabled while a scan runs
    BedPanelLabel label = BedPanelLabel::None;
    bool deviceListShown = false; // Panel_devInfo opened by the end of a scan

    // SBtn_StartClick's choice of target: the bed's lock from BTaddrLock.ini
    // into the registry, the time-out back to 240 s, mode 0, 3 or 4; then
    // the bed is prepared.
    void startClick();
    // SBtn_AddrSelClick: the bed is stopped and bound to the row for this
    // connection only (a classic row gives 30 s to connect); an empty list
    // clears the target. Prepares the bed when it is stopped.
    void chooseRow(const std::optional<db::ListedDeviceRow> &row);
    // SBtn_DevScanClick: empties LsBT_tmp, lists the workers' devices again
    // and lets the hunt list every device it identifies in one pass.
    void devScanClick();

    // Timer_start: runs from the preparation until the bed connects or stops.
    void startConnectTimer();
    void stopConnectTimer();
    bool connectTimerActive() const;
    // One tick of Timer_start (3 s).
    void connectTick();
    // lblStartCnt: the seconds since connecting began ("6 s"), empty before
    // the first tick and after the timer ended.
    QString startCountText() const;

    enum class LockResult { NotConnected, NoAddress, AlreadyLocked, Declined, Locked };
    // SBtn_AddrLockClick. AlreadyLocked showed the addrLocked box naming
    // the bed that holds the lock.
    LockResult lockClick();
    // SBtn_AddrUnlockClick; true when the lock was removed.
    bool unlockClick();

    // "<address> ( <name> )" while locked, else empty: Image_lock's hint.
    QString lockHint() const;

private:
    QString lockFile() const;
    void tickConnect();

    BedPanelEnvironment m_env;
    std::unique_ptr<platform::ITimer> m_startTimer;
};

} // namespace tl::live
