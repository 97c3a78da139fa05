#pragma once

#include "device/hid/prelinkfilter.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/hidbackend.h>
#include <tl/platform/scheduler.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

namespace tl::hid {

using platform::BridgeChip;
using platform::Ch9326Rate;
using platform::chipOf;
using platform::HidInterfaceInfo;
using platform::IHidBackend;
using platform::IHidBridgeDevice;
using platform::kBridgeVendorId;
using platform::kCh9326ProductId;
using platform::kCh9329ConfigSize;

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
    // <AppDir>/temp, where the CH9329's configuration is kept as read.
    QString tempDir;
    HidBridgeObserver *observer = nullptr;
};

// The download link over a USB HID bridge chip, as one more byte stream:
// opening it searches for the bridge, opens and configures it, starts a
// reader thread that hands the chip's bytes to this object's thread, and a
// one-second supervisor that restarts the search every third second until
// it gives up. Until the device's first DownloadAck came through the bridge
// nothing is handed on (the pre-link filter); the Ack ends the supervision.
//
// Threads: every member belongs to the owner's thread except m_readerState,
// which the reader reads and both write (atomic). The reader touches only
// the device it was given, which the owner closes only after joining it,
// and hands bytes over by queued calls tagged with its generation.
class HidBridge : public platform::IByteStream
{
    Q_OBJECT

public:
    enum class ReaderState { Initialised, Running, Stopping, Stopped };

    static constexpr int kReadBufferSize = 1024;
    static constexpr int kReadTimeoutMs = 100;
    static constexpr int kSupervisionMs = 1000;

    explicit HidBridge(HidBridgeEnvironment env, QObject *parent = nullptr);
    ~HidBridge() override;

    // IByteStream: open starts the bridge search (true once it runs); close
    // ends the supervision and closes the bridge; write goes to the chip's
    // UART.
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_searching || m_device != nullptr; }
    bool write(const QByteArray &bytes) override;
    QString errorText() const override { return m_errorText; }
    // The device answered through the bridge: its bytes are handed on.
    bool linked() const { return m_linked; }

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
    bool bridgeReady() const { return m_bridgeReady; }
    bool supervising() const { return m_chk87->isActive(); }
    int checkTicks() const { return m_checkTicks; }
    int retryTicks() const { return m_retryTicks; }
    const QList<HidInterfaceInfo> &devices() const { return m_devices; }
    const QStringList &trace() const { return m_trace; }
    // Bytes the reader handed over.
    qint64 bytesHandedOver() const { return m_handedOver; }
    bool readerRunning() const { return m_reader.joinable(); }
    ReaderState readerState() const { return m_readerState.load(); }

    QString configCopyPath() const;

private:
    void timerChk87();
    void traceLine(const QString &line);
    void readLoop(IHidBridgeDevice *device, quint64 generation);
    void onReaderBytes(const QByteArray &bytes, quint64 generation);
    void onReaderFailed(quint64 generation);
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
    bool m_linked = false;
    bool m_searching = false;
    QString m_errorText;
    qint64 m_handedOver = 0;

    std::thread m_reader;
    std::atomic<ReaderState> m_readerState{ReaderState::Initialised};
    // Bytes still on their way from a reader that has been stopped are
    // not taken.
    quint64 m_generation = 0;
};

} // namespace tl::hid
