/*
 * Ties the port slots, the message files and the window together for the multi-device worker. Slot
 * contents flow out to the open-ports file and, when a waiting connect request matches the current
 * slot, into an answer. The discovering flag is shared state: pausing clears it, and so does
 * finding the stop flag set.
 */
#include "tl/workers/multiworkerstate.h"

namespace tl::workers {

using namespace tl::workerfiles;

// Members are built in their declared order, so texts is filled before panel reads it and files
// before pairedByUs asks for the folder. Keep that order in the struct.
MultiWorkerState::MultiWorkerState(QString workerFolder, MultiWorkerEnvironment environment,
                                   SivrelleTexts sivrelleTexts)
    : files(std::move(workerFolder)), env(std::move(environment)), texts(std::move(sivrelleTexts)), panel(texts),
      pairedByUs(files.folder())
{ }

QString MultiWorkerState::errorText(platform::BtError error)
{
    return QStringLiteral("Error ") + QString::number(platform::btErrorCode(error));
}

void MultiWorkerState::readConfig()
{
    readWorkerConfig(files.folder(), WorkerKind::MultiDevice, true, &config);
    // The PIN field takes the configured PIN only when one is given; what
    // the user typed stays otherwise.
    if (config.btdPresent) {
        const QString pin = readBtd(files.path(kBtd)).prpass;
        if (!pin.isEmpty() && pin != panel.pin()) {
            panel.setPin(pin);
            panel.showFields();
        }
    }
}

void MultiWorkerState::clearRequest()
{
    requestAddress.clear();
    requestName.clear();
    requestPending = false;
}

void MultiWorkerState::writeOpenSlots()
{
    // Each discovery reports the slots again; an unchanged file is left as
    // it is (a durable write costs a disk flush on the loop's thread).
    const OpenSlots entries = portSlots.entries();
    const auto same = [](const OpenSlots &a, const OpenSlots &b) {
        return std::equal(a.begin(), a.end(), b.begin(), [](const DeviceEntry &x, const DeviceEntry &y) {
            return x.device == y.device && x.com == y.com && x.address == y.address;
        });
    };
    if (!m_openWritten || !same(entries, *m_openWritten) || !files.exists(kOpenDev)) {
        // A failed write drops the record, so the next call tries again even when the slots are
        // the same.
        if (writeWorkerOpenSlots(files.path(kOpenDev), entries))
            m_openWritten = entries;
        else
            m_openWritten.reset();
    }
    // at() does no range check, so the panel's current slot has to be 1 to 7 here.
    const PortSlot &current = portSlots.at(panel.currentSlot());
    if (requestPending && current.com > 0 && !current.address.isEmpty() && current.address == requestAddress) {
        // Cleared before the file check, so a request whose file is gone ends without an answer
        // and is not tried again.
        requestPending = false;
        if (files.exists(kAddrSel))
            writeConnectAnswer(files.path(kAddrSel), current.name, true, current.com);
    }
}

void MultiWorkerState::releaseSelRequest() { releaseConnectAnswer(files.path(kAddrSel)); }

void MultiWorkerState::setDiscoveryPause(bool run)
{
    writeStopFlag(files.path(kStop), !run);
    if (!run)
        discovering = false;
}

bool MultiWorkerState::isDiscoveryPaused()
{
    const bool paused = readStopFlag(files.path(kStop));
    if (paused)
        discovering = false;
    return paused;
}

void MultiWorkerState::setDeviceRowState(const QString &address, bool paired, int com)
{
    DeviceListModel &devices = panel.devices();
    const int row = devices.rowOf(address);
    if (row < 0)
        return;
    devices.setPaired(row, paired ? texts.yes : texts.no);
    // COM 5 shows as "5"; 0 leaves the cell empty.
    devices.setCom(row, com > 0 ? QString::number(com) : QString());
}

} // namespace tl::workers
