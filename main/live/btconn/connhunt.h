#pragma once

// The connection window's own port hunt: every serial port opened once,
// highest number first, the device on it asked to identify itself, and an
// accepted device (or one an adapter on the port reports) put on the list.
// It identifies only; it never streams. Waits are scheduled steps.

#include "live/porthunt/porthunt.h"

#include <tl/notequeue.h>
#include <tl/platform/bytestream.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>
#include <tl/platform/stepqueue.h>
#include <tl/rxbuffers.h>
#include <tl/workerfiles.h>

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tl::live {

// The first complete identification answer in a receive buffer (frames
// with a wrong CRC, too short for their fields or not yet whole are passed
// over): model, device, family, device-name or family-version answer.
struct IdentityAnswer {
    enum class Kind { None, Model, Device, Family, Name, FamilyVersion };
    Kind kind = Kind::None;
    QString software;
    QString hardware;
    QString name;
};
std::optional<IdentityAnswer> firstIdentityAnswer(const QByteArray &buffer);

using ConnHuntEnv = PortHuntEnvironment;

// What the hunt asks of the window and its device list.
struct ConnHuntHooks {
    std::function<QStringList()> acceptedNames;
    // The worker's open slot on a port (BTOpenDev.ini).
    std::function<std::optional<workerfiles::DeviceEntry>(int port)> findOpenDevice;
    // UpdateBtDeviceRow: the device identified on a port.
    std::function<void(const QString &name, const QString &address, int port)> recordDevice;
    // A device an adapter reported; true when it was added to the list.
    std::function<bool(const QString &name, const QString &address, int port)> addAdapterDevice;
    std::function<void(const QString &line)> log;
    std::function<void()> huntEnded;                                       // Scan shown, Stop hidden
    std::function<void(const QString &text)> startText;                    // lblStartCnt; empty clears it
    std::function<void(const QString &ver, const QString &id)> identified; // lblVer, lblID
    std::function<void()> receiveEnabled;
    std::function<void(const QStringList &pairs)> portsListed; // cboCom
};

class ConnHunt
{
public:
    static constexpr int kHuntMs = 2000;
    static constexpr int kThrMax = 5;

    ConnHunt(ConnHuntEnv env, ConnHuntHooks hooks);
    ~ConnHunt();

    // Scan: one pass over the ports starts. `scanCaption` heads the
    // progress text.
    void scan(const QString &scanCaption);
    // Stop, Upload, Receive and close: every timer stops and the port closes.
    void stopPortHunt();
    bool stopped() const { return m_stopped; }
    bool hunting() const;

    // For the window's hidden diagnostics and for tests.
    int searchCount() const { return m_searchCnt; }
    int portIndex() const { return m_cursor.portIdx; }
    const QString &deviceName() const { return m_btName; }
    const QString &deviceAddress() const { return m_addr; }
    bool identifying() const { return m_identifying; }

private:
    using Timer = CountedTimer;

    void huntTick();
    void huntContinue();
    void portOpened();
    void preambleDone();
    void received(const QByteArray &bytes);
    void parseIdentifyAnswers(const QByteArray &text);
    void recordIdentifiedDevice();
    void parseSppScanReply(const QByteArray &text);
    void sendSpp(std::string_view text);
    void send(const std::vector<uint8_t> &frame);
    void closePort();
    void clearLinkBuffers();
    void stopTimers();
    void log(const QString &line);
    bool acceptedEntryIn(const QString &name) const;

    void idTick();
    void id2Tick();
    void openCountTick();
    void watchdogTick();
    void startTick();
    void thrTick();

    ConnHuntEnv m_env;
    ConnHuntHooks m_hooks;
    NoteQueue m_notes;
    Timer m_hunt, m_id, m_id2, m_openCount, m_watchdog, m_setInt, m_start, m_thr;
    int m_getStaTicks = 0;
    AdapterConnectRequest m_getSta;
    std::unique_ptr<platform::StepQueue> m_steps;
    std::unique_ptr<platform::StepQueue> m_burst;
    QObject m_context;

    RxRing m_ring;
    RxAssembly m_buffer;
    QList<platform::SerialPortEntry> m_ports;
    QString m_scanCaption;

    bool m_stopped = true;
    bool m_scanMode = false;
    bool m_huntBusy = false;
    bool m_identifying = false; // LiveLinkState 1
    bool m_sppSeen = false;
    bool m_scanTextBusy = false;
    bool m_bt40 = false;
    int m_searchCnt = 0;
    PortCursor m_cursor;
    int m_thCnt = 0;
    int m_thrPort = 0;
    qint32 m_thrBaud = 0;
    PortTestSlot m_test;
    int m_fcnt = 0;
    int m_portNumber = 0;
    qint32 m_baud = kFastBaud;
    QString m_btName;
    QString m_addr;
};

} // namespace tl::live
