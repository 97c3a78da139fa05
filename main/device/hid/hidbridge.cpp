/*
 * Finds a USB HID bridge, opens and configures it, and carries bytes between it and the device
 * behind it as a byte stream. A timer supervises the search: it repeats it until a bridge is
 * ready, then sends the connect command, or gives up. A reader thread waits on the bridge and
 * queues what it reads to the object's own thread, where bytes are held back until the filter
 * finds the first answer. Stopping joins the reader before the device is closed, and a generation
 * number discards calls still queued from an earlier reader.
 */
#include "device/hid/hidbridge.h"

#include "device/download/downloadcommand.h"
#include "device/hid/hidlog.h"
#include "tl/byteorder.h"

#include <QDir>
#include <tl/storedfile.h>

namespace tl::hid {

namespace {

// The comparison is "greater than", so a restart comes on every third tick.
constexpr int kRestartAfterTicks = 2; // restart when the retry count exceeds it
constexpr int kGiveUpAfterTicks = 10;
constexpr int kTraceLimit = 300;

QString hex(uint32_t value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QChar('0')).toUpper(); }

// The CH9329 configuration bytes the program sets: UART rate 57,600
// (big-endian at 6), 8 and 0 at 10 and 11, packet interval 3 (big-endian at
// 12); the other 120 bytes stay as the chip has them.
QByteArray withProgramSettings(QByteArray block)
{
    static const uint8_t settings[8] = {0x00, 0x00, 0xE1, 0x00, 8, 0, 0x00, 0x03};
    // Writes bytes 6 to 13, so the block must have at least 14; the caller has checked its size.
    // The block is passed by value, which leaves the caller's original for comparison.
    for (int i = 0; i < 8; ++i)
        block[6 + i] = char(settings[i]);
    return block;
}

// The pointer holds only while the block lives and is not changed.
const uint8_t *bytesAt(const QByteArray &block, int at)
{
    return reinterpret_cast<const uint8_t *>(block.constData()) + at;
}

} // namespace

HidBridge::HidBridge(HidBridgeEnvironment env, QObject *parent) : platform::IByteStream(parent), m_env(std::move(env))
{
    Q_ASSERT(m_env.scheduler && m_env.backend);
    m_chk87 = m_env.scheduler->createTimer([this] { timerChk87(); });
    m_chk87->setInterval(kSupervisionMs);
}

// The reader must be joined here: destroying a std::thread that is still joinable ends the
// program.
HidBridge::~HidBridge() { closeBridge(); }

// Returns true even when no bridge is found, because the search goes on by timer. Success shows
// later, through the first received signal.
bool HidBridge::open()
{
    initHidBridge();
    return true;
}

void HidBridge::close()
{
    // The timer stops first, so that no later tick opens the bridge again.
    stopSupervision();
    closeBridge();
    m_searching = false;
}

// True means that a device was open and the bytes were passed to it, not that they arrived.
bool HidBridge::write(const QByteArray &bytes)
{
    if (!m_device || bytes.isEmpty())
        return false;
    writeBytes(bytes);
    return true;
}

QString HidBridge::configCopyPath() const { return m_env.tempDir + QStringLiteral("/ch9329Config.dat"); }

void HidBridge::traceLine(const QString &line)
{
    m_trace.append(line);
    if (m_env.observer)
        m_env.observer->traced(line);
}

void HidBridge::initHidBridge()
{
    // Closing comes first, so the old reader has ended before the link state and filter are reset.
    closeBridge();
    m_searching = true;
    m_linked = false;
    m_filter.reset();
    m_hidType = BridgeChip::None;
    m_devices.clear();
    m_trace.clear();
    if (m_env.observer)
        m_env.observer->checkCountShown(QString());
    m_bridgeReady = false;
    m_checkTicks = 0;
    m_retryTicks = 0;
    // The timer runs before the first search, so a bridge that is missing now is still looked for
    // later.
    m_chk87->start();
    searchAndOpen();
}

void HidBridge::searchAndOpen()
{
    listBridges();
    if (m_selected >= 0)
        openBridge();
}

void HidBridge::listBridges()
{
    m_bridgeReady = false;
    m_devices = m_env.backend->enumerate(kBridgeVendorId);
    m_selected = m_devices.isEmpty() ? -1 : 0;
}

void HidBridge::openBridge()
{
    if (m_devices.isEmpty()) {
        traceLine(QStringLiteral("当前系统没有可打开的HID设备"));
        return;
    }
    if (m_selected < 0) {
        traceLine(QStringLiteral("请选择一个HID设备"));
        return;
    }
    // An open device is left in place, because the reader holds a plain pointer to it.
    if (m_device) {
        traceLine(QStringLiteral("m_hHID <> INVALID_HANDLE_VALUE"));
        return;
    }
    const HidInterfaceInfo info = m_devices[m_selected];
    // The chip by its ids, not by the text of its path.
    m_hidType = chipOf(info.vendorId, info.productId);
    traceLine(QStringLiteral("hid_type = ") + QString::number(int(m_hidType)));
    m_device = m_env.backend->open(info.path, m_hidType);
    if (!m_device) {
        m_errorText = QStringLiteral("cannot open ") + info.path;
        traceLine(QStringLiteral("打开HID设备失败"));
        return;
    }
    uint16_t vid = 0, pid = 0, version = 0;
    if (!m_device->attributes(vid, pid, version)) {
        // Dropping the device leaves m_device null, which the next attempt needs in order to open
        // again.
        m_device->close();
        m_device.reset();
        return;
    }
    traceLine(QStringLiteral("VID = %1 , PID = %2 , Ver = %3").arg(hex(vid, 4), hex(pid, 4), hex(version, 4)));
    uint16_t in = 0, out = 0;
    m_device->bufferLengths(in, out);
    traceLine(QStringLiteral("InputReportLen = %1 , OutputReportLen = %2").arg(in).arg(out));
    m_device->setTimeouts(3000, 3000);
    traceLine(QStringLiteral("Open device sucessfully ! strDev = ") + info.path);
    configureBridge();
}

void HidBridge::configureBridge()
{
    if (!m_device)
        return;
    // A rate failure on the CH9326 returns before the bridge is ready, so the timer closes it and
    // tries again. In the other branch a failed read or write of the settings is only traced, and
    // the reader starts all the same.
    if (m_hidType == BridgeChip::Ch9326) {
        if (!m_device->setRate(Ch9326Rate{})) {
            traceLine(QStringLiteral("hid_type = 1 , CH9326SetRate fail"));
            return;
        }
    } else {
        QByteArray block;
        // The size test guards the fixed offsets read and written below.
        const bool read = m_device->readConfig(block) && block.size() == kCh9329ConfigSize;
        traceLine(QStringLiteral("CH9329GetCFG = ") + QString::number(read ? 1 : 0));
        if (read) {
            traceLine(QStringLiteral("UART_BaudRate i = ") + QString::number(be::get32(bytesAt(block, 6))));
            traceLine(QStringLiteral("UART_PackInteral i = ") + QString::number(be::get16(bytesAt(block, 12))));
            // The block as the chip had it, before any change.
            QDir().mkpath(m_env.tempDir);
            tl::StoredFile copy(configCopyPath());
            if (copy.open(QIODevice::WriteOnly)) {
                copy.write(block);
                copy.commit();
            }
            const QByteArray wanted = withProgramSettings(block);
            // The chip keeps its settings in its own memory: rewrite it
            // only when something changes.
            if (wanted != block) {
                const bool written = m_device->writeConfig(wanted);
                traceLine(QStringLiteral("ret2 = CH9329SetCFG = ") + QString::number(written ? 1 : 0));
            }
        }
    }
    traceLine(QStringLiteral("已连接."));
    startReader();
    // Set last, because the next tick sends the connect command on seeing it, and the reader
    // should already be waiting for the answer.
    m_bridgeReady = true;
}

void HidBridge::startReader()
{
    if (m_trace.size() > kTraceLimit)
        m_trace.clear();
    // A running reader must be joined before m_reader is assigned, as assigning over a joinable
    // std::thread ends the program.
    stopReader();
    if (!m_device) {
        traceLine(QStringLiteral("设备尚未连接!"));
        return;
    }
    // Until the link is up, the start of an answer seen by an earlier reader must not be joined to
    // new bytes.
    if (!m_linked)
        m_filter.reset();
    const quint64 generation = ++m_generation;
    IHidBridgeDevice *device = m_device.get();
    // Set before the thread starts, since the loop tests it first and would otherwise end at once.
    m_readerState = ReaderState::Running;
    m_reader = std::thread([this, device, generation] { readLoop(device, generation); });
}

// The reader thread: waits for the chip's bytes with a time-out and hands
// them to the bridge's thread; it touches nothing else.
void HidBridge::readLoop(IHidBridgeDevice *device, quint64 generation)
{
    QByteArray bytes;
    // A stop request is noticed between reads, so stopping can take as long as one read time-out.
    while (m_readerState.load() == ReaderState::Running) {
        if (!device->read(bytes, kReadBufferSize, kReadTimeoutMs)) {
            // The device went away.
            QMetaObject::invokeMethod(
                this, [this, generation] { onReaderFailed(generation); }, Qt::QueuedConnection);
            break;
        }
        // A successful read without bytes is only a time-out.
        if (bytes.isEmpty())
            continue;
        QMetaObject::invokeMethod(
            this, [this, bytes, generation] { onReaderBytes(bytes, generation); }, Qt::QueuedConnection);
    }
    ReaderState running = ReaderState::Running;
    // Changes the state only if it is still Running, so a stop request made meanwhile is not
    // overwritten.
    m_readerState.compare_exchange_strong(running, ReaderState::Stopped);
}

void HidBridge::onReaderBytes(const QByteArray &bytes, quint64 generation)
{
    // A queued call can arrive after its reader was stopped. Bytes queued under generation 5 are
    // dropped once a stop has made it 6.
    if (generation != m_generation)
        return;
    m_handedOver += bytes.size();
    qCDebug(lcHid) << "read" << bytes.size() << "bytes:" << bytes.left(64).toHex(' ');
    if (!m_linked) {
        // The bytes passed on begin with the device's answer; whatever came before it is dropped.
        const QByteArray from = m_filter.scan(bytes);
        if (from.isEmpty())
            return;
        qCInfo(lcHid) << "device answered through the bridge";
        m_linked = true;
        stopSupervision();
        emit received(from);
        return;
    }
    emit received(bytes);
}

void HidBridge::onReaderFailed(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_errorText = QStringLiteral("bridge read failed");
    qCWarning(lcHid) << m_errorText;
    emit errorOccurred(Error::Line, m_errorText);
}

// Must not run on the reader thread, which cannot join itself. The generation rises even when no
// reader was running, so calls left by one that ended by itself become stale too.
void HidBridge::stopReader()
{
    if (m_reader.joinable()) {
        m_readerState = ReaderState::Stopping;
        m_reader.join();
        m_readerState = ReaderState::Stopped;
    }
    ++m_generation;
}

void HidBridge::closeBridge()
{
    // The reader leaves its loop before the device it reads is closed.
    stopReader();
    if (m_device) {
        m_device->close();
        m_device.reset();
        traceLine(QStringLiteral("关闭 m_hHID"));
    }
    m_bridgeReady = false;
}

void HidBridge::writeBytes(const QByteArray &bytes)
{
    // Checked again here because the timer calls this directly, without going through write().
    if (!m_device || bytes.isEmpty())
        return;
    qCDebug(lcHid) << "write" << bytes.toHex(' ');
    m_device->write(bytes);
}

void HidBridge::stopSupervision() { m_chk87->stop(); }

void HidBridge::timerChk87()
{
    ++m_retryTicks;
    ++m_checkTicks;
    auto show = [this](const QString &text) {
        if (m_env.observer)
            m_env.observer->checkCountShown(text);
    };
    show(QString::number(m_checkTicks) + QStringLiteral(" , ") + QString::number(m_retryTicks) + QChar('s'));
    // Readiness is seen one tick after the search that brought it, so a bridge opened at once is
    // reported on the first tick. The timer then stops, and connect is sent once for each search.
    if (m_bridgeReady) {
        m_chk87->stop();
        show(QString::number(m_checkTicks) + QStringLiteral("s . Device found."));
        writeBytes(download::DownloadCommand::connect());
        return;
    }
    // With no bridge, searches are repeated on ticks 3, 6 and 9. Closing first clears a device
    // that opened but could not be configured, which would otherwise block the new attempt.
    if (m_retryTicks > kRestartAfterTicks) {
        closeBridge();
        m_retryTicks = 0;
        searchAndOpen();
    }
    // Tick 11 is the first above 10, so a bridge opened on tick 9 is still reported on tick 10.
    if (m_checkTicks > kGiveUpAfterTicks) {
        m_chk87->stop();
        m_searching = false;
        show(QString::number(m_checkTicks) + QStringLiteral("s . Device not found."));
    }
}

} // namespace tl::hid

#include "moc_hidbridge.cpp"
