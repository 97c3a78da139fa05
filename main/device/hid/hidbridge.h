#pragma once

#include "device/hid/hidbackend.h"
#include "device/hid/prelinkfilter.h"

#include <tl/platform/scheduler.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

namespace tl::download {
class DownloadEngine;
}

namespace tl::hid {

// What the bridge shows: the hidden trace memo of the download window and
// the search count label.
class HidBridgeObserver
{
public:
    virtual ~HidBridgeObserver() = default;
    virtual void checkCountShown(const QString &text) { Q_UNUSED(text); }
    virtual void traced(const QString &line) { Q_UNUSED(line); }
};

struct HidBridgeEnvironment {
    platform::IScheduler *scheduler = nullptr;
    IHidBackend *backend = nullptr;
    download::DownloadEngine *engine = nullptr;
    // <AppDir>/temp, where the CH9329's configuration is kept as read.
    QString tempDir;
    HidBridgeObserver *observer = nullptr;
};

// The download protocol carried over a USB HID bridge chip: the bridge is
// found, opened and configured, a reader thread takes what the chip
// received and hands it to this object's thread, and a one-second
// supervisor restarts the search every third second until it gives up.
class HidBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReadBufferSize = 1024;
    static constexpr int kReadTimeoutMs = 100;
    static constexpr int kSupervisionMs = 1000;

    explicit HidBridge(HidBridgeEnvironment env, QObject *parent = nullptr);
    ~HidBridge() override;

    // InitHidBridge: the start of a bridge search, beside the serial search.
    void initHidBridge();
    // Search and open (btnSearchHid87Click): list, then open the first.
    void searchAndOpen();
    // SBtn_DevClick: the bridges of the chip maker (cboDev).
    void listBridges();
    // SBtnOpenClick: open the selected bridge and configure it.
    void openBridge();
    // SBtnSetClick: configure the chip and start the reader.
    void configureBridge();
    // SbtnReadClick.
    void startReader();
    // SBtnCloseClick: the reader leaves its loop before the device closes.
    void closeBridge();
    // BridgeWriteBytes.
    void writeBytes(const QByteArray &bytes);
    // Stops Timer_chk87 (a device answered somewhere).
    void stopSupervision();

    BridgeChip hidType() const { return m_hidType; }
    bool isOpen() const { return m_device != nullptr; }
    bool bridgeReady() const { return m_bridgeReady; }
    bool supervising() const { return m_chk87->isActive(); }
    int checkTicks() const { return m_checkTicks; }
    int retryTicks() const { return m_retryTicks; }
    const QList<HidInterfaceInfo> &devices() const { return m_devices; }
    const QStringList &trace() const { return m_trace; }
    // Bytes the reader handed over.
    qint64 bytesHandedOver() const { return m_handedOver; }
    bool readerRunning() const { return m_reader.joinable(); }

    QString configCopyPath() const;

private:
    void timerChk87();
    void traceLine(const QString &line);
    void readLoop(IHidBridgeDevice *device, quint64 generation);
    void onReaderBytes(const QByteArray &bytes, quint64 generation);
    void stopReader();

    HidBridgeEnvironment m_env;
    std::unique_ptr<platform::ITimer> m_chk87;
    std::unique_ptr<IHidBridgeDevice> m_device;
    BridgeChip m_hidType = BridgeChip::None;
    bool m_bridgeReady = false;
    int m_checkTicks = 0;
    int m_retryTicks = 0;
    QList<HidInterfaceInfo> m_devices;
    int m_selected = -1;
    QStringList m_trace;
    PreLinkFilter m_filter;
    qint64 m_handedOver = 0;

    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    // Bytes still on their way from a reader that has been stopped are
    // not taken.
    quint64 m_generation = 0;
};

} // namespace tl::hid
