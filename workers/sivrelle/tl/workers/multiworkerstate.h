#pragma once

#include "tl/platform/bluetooth.h"
#include "tl/workerfiles.h"
#include "tl/workers/portslots.h"
#include "tl/workers/sivrelletexts.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerlife.h"
#include "tl/workers/workerpanel.h"
#include "tl/workers/workerprobe.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

namespace tl::platform {
class IScheduler;
} // namespace tl::platform

namespace tl::workers {

struct MultiWorkerEnvironment {
    platform::IScheduler &scheduler;
    platform::IBluetooth &bluetooth;
    // Test-opens the port of a COM number at 115,200 baud and closes it.
    std::function<PortTest(int com)> testOpen;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// What the parts of the multi-device worker share: its files and
// configuration, the window, the seven port slots, the last device list,
// the connect request of BTAddrSel.ini and the flags of the cycle, with the
// file steps every part takes. One instance, owned by MultiWorkerCore; every
// part runs on the owner's thread.
struct MultiWorkerState {
    static constexpr int kLargePort = 60;

    MultiWorkerState(QString workerFolder, MultiWorkerEnvironment environment, SivrelleTexts sivrelleTexts);

    workerfiles::BtMessageFiles files;
    MultiWorkerEnvironment env;
    SivrelleTexts texts;
    WorkerConfig config;
    WorkerPanel panel;
    PortSlots portSlots;
    PairedByUs pairedByUs;  // pairings this run (or a killed earlier one) made
    QStringList lastList;   // the addresses the last discovery found
    QString requestAddress; // the connect request being served
    QString requestName;
    bool requestPending = false; // answered once its device holds the current slot
    bool discovering = false;    // a discovery or a connect run is under way
    bool closing = false;        // the exit steps have begun
    bool testOpen = false;       // a new port is test-opened and freed when unusable
    bool largePort = false;      // a port above COM 60 was opened

    QString time() const { return workerTime(env.now()); }
    static QString errorText(platform::BtError error);
    bool hasRadio() { return !env.bluetooth.radios().isEmpty(); }
    // The configuration and BTD.ini's PIN, read again.
    void readConfig();
    void clearRequest();

    // BTOpenDev.ini from the slots; a pending request whose device holds
    // the current slot is answered in BTAddrSel.ini.
    void writeOpenSlots();
    void releaseSelRequest();
    void setDiscoveryPause(bool run);
    bool isDiscoveryPaused();
    void setDeviceRowState(const QString &address, bool paired, int com);
    // Forgets what BTOpenDev.ini was last written with (the start steps).
    void forgetOpenSlotsWritten() { m_openWritten.reset(); }

private:
    std::optional<workerfiles::OpenSlots> m_openWritten; // BTOpenDev.ini as last written
};

} // namespace tl::workers
