/*
 * Tries the present serial ports in turn until one delivers a scan report of an accepted device.
 * The repeating tick closes the last port and picks the next; the single-shot step timer opens it
 * and sends three commands, and only from the third on do received bytes collect in m_buffer.
 * receive, receivePiece and parse take them from there to the server. Once m_found is set, later
 * bytes are ignored, and nothing here clears it.
 */
#include "tl/workers/adapterhunt.h"

#include "sppadapter.h"
#include "tl/platform/bytestream.h"
#include "tl/platform/scheduler.h"
#include "tl/workerfiles.h"
#include "tl/workers/tavroskserver.h"

#include <algorithm>

namespace tl::workers {

using namespace tl::workerfiles;

namespace {

// The length is passed along because a frame holds a NUL before its last byte.
QByteArray command(std::string_view text)
{
    const std::vector<uint8_t> bytes = frames::SppCommand(text);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Waits between the steps of one tick, from the tick on: open at 50 ms,
// "SPP: disconnect" 50 ms later, "SPP:setScan off" 40 ms later, the scan
// start 40 ms after that.
constexpr int kStepDelays[] = {50, 50, 40, 40};

} // namespace

AdapterHunt::AdapterHunt(TavroskServer &server, platform::IScheduler &scheduler, IAdapterPorts &ports)
    : m_server(server), m_ports(ports)
{
    m_timer = scheduler.createTimer([this] { tick(); });
    m_timer->setInterval(kTickMs);
    m_stepTimer = scheduler.createTimer([this] { step(); });
    m_stepTimer->setSingleShot(true);
}

// The ports object keeps the stream, so deleting the hunt alone would leave it open.
AdapterHunt::~AdapterHunt() { closePort(); }

// The first tick comes a full interval later, so the first port opens 3,050 ms after this.
void AdapterHunt::start() { m_timer->start(); }
bool AdapterHunt::isActive() const { return m_timer->isActive(); }

void AdapterHunt::stop()
{
    m_timer->stop();
    m_stepTimer->stop();
    closePort();
}

void AdapterHunt::finish()
{
    m_timer->stop();
    m_stepTimer->stop();
    if (m_stream && m_stream->isOpen()) {
        send(kDisconnect);
        send(frames::kSppScanOff.data());
    }
    closePort();
}

// Disconnects the signal before the close, so nothing that arrives during it reaches receive().
// The stream is only forgotten, not deleted, and a second call finds nothing to close.
void AdapterHunt::closePort()
{
    m_receiveMode = 0;
    if (m_connection)
        QObject::disconnect(m_connection);
    if (m_stream)
        m_stream->close();
    m_stream = nullptr;
}

// No caller looks at the result: a failed write is made up for by the next tick, which sends
// everything again.
bool AdapterHunt::send(const char *text) { return m_stream && m_stream->isOpen() && m_stream->write(command(text)); }

void AdapterHunt::tick()
{
    const BtMessageFiles files(m_server.folder());
    if (m_server.reported()) {
        m_timer->stop();
        return;
    }
    // The steps end 180 ms into a tick, so a port has been listened to for about 2,820 ms when it
    // is closed here.
    m_stepTimer->stop();
    closePort();
    // With ports 3, 5 and 12 the first tick takes the index from 0 to -1, which wraps to 3 below
    // (COM12); later ticks use 3, 2, 2, 1, 1 and then wrap again.
    if (m_toggle && m_index != 0) {
        m_toggle = false; // the same port once more
    } else {
        --m_index;
        m_toggle = true;
    }
    if (m_found || files.exists(kDev)) {
        m_timer->stop();
        return;
    }
    QList<platform::SerialPortEntry> ports = m_ports.presentPorts();
    std::sort(ports.begin(), ports.end(), [](const auto &a, const auto &b) { return a.number < b.number; });
    if (m_index <= 0)
        m_index = int(ports.size());
    // There are no ports, or fewer than the index since the last tick; from 0 the next tick starts
    // at the highest port.
    if (ports.size() < m_index || m_index <= 0) {
        m_index = 0;
        return;
    }
    m_streamPath = ports[m_index - 1].devicePath;
    m_streamCom = ports[m_index - 1].number;
    m_stepNo = 0;
    m_stepTimer->start(kStepDelays[0]);
}

void AdapterHunt::step()
{
    switch (m_stepNo++) {
    case 0:
        m_stream = m_ports.stream(m_streamPath);
        if (!m_stream || !m_stream->open()) {
            closePort();
            return;
        }
        m_connection = QObject::connect(m_stream, &platform::IByteStream::received, this,
                                        [this](const QByteArray &bytes) { receive(bytes); });
        m_buffer.clear();
        break;
    case 1:
        send(kDisconnect);
        break;
    case 2:
        send(frames::kSppScanOff.data());
        break;
    default:
        m_buffer.clear();
        m_receiveMode = 1;
        send(frames::kSppScanOn.data());
        return;
    }
    // m_stepNo has already moved on, so step 0 waits kStepDelays[1] here. The last step returns
    // above, which keeps the index at 3 or less.
    m_stepTimer->start(kStepDelays[m_stepNo]);
}

void AdapterHunt::receive(const QByteArray &bytes)
{
    // A piece larger than the buffer is read in parts rather than left unread.
    for (qsizetype at = 0; at < bytes.size() && !m_found; at += kBufferBytes)
        receivePiece(bytes.mid(at, kBufferBytes));
}

void AdapterHunt::receivePiece(const QByteArray &piece)
{
    if (m_found || piece.isEmpty())
        return;
    if (piece.size() + m_buffer.size() >= kBufferBytes)
        m_buffer.clear();
    if (m_receiveMode == 0)
        return;
    m_buffer.append(piece);
    const std::string_view text(m_buffer.constData(), size_t(m_buffer.size()));
    if (!m_parsing && m_buffer.size() > 30 && frames::looksLikeSppScanReport(text))
        parse();
    // The tail is kept so that a report cut between two pieces can still be completed by the next
    // one.
    if (!m_found && m_buffer.size() > kKeepAbove)
        m_buffer = m_buffer.right(kKeepBytes);
}

void AdapterHunt::parse()
{
    m_parsing = true;
    const WorkerConfig &config = m_server.config();
    frames::SppScanFilter filter;
    for (const QString &name : config.acceptedNames)
        filter.acceptedNames.push_back(name.toStdString());
    // With no configured names, no device is accepted.
    filter.emptyListAcceptsAll = false;
    for (const QString &address : config.skippedAddresses)
        filter.excludedAddresses.push_back(address.toStdString());
    filter.listSize = 51;
    const frames::SppScanResult result =
        frames::readSppScanReports(std::string_view(m_buffer.constData(), size_t(m_buffer.size())), filter);
    QList<ScannedDevice> list;
    for (const frames::SppScanDevice &d : result.accepted)
        list.append(ScannedDevice{QString::fromStdString(d.name), QString::fromStdString(d.address)});
    // Rewritten only when the list changes: the adapter repeats its reports
    // and the buffer keeps old ones, so most parses find the same list, and
    // rewriting the same bytes several times a read cannot keep up with
    // the adapter's rate.
    if (!m_bdeWritten || list != m_bdeList) {
        // m_bdeWritten gets the file written by the first parse even when the list is empty and so
        // equals the initial m_bdeList.
        writeWorkerScanList(BtMessageFiles(m_server.folder()).path(kBdeDev), list, ScanList::Bde);
        m_bdeList = list;
        m_bdeWritten = true;
    }
    m_parsing = false;
    const frames::SppScanDevice *last = result.last();
    if (!last || last->name.empty() || last->address.size() <= 5)
        return;
    // Set before the send, so bytes arriving from here on are dropped. The scan is switched off
    // while the port is still open, and the server is called last, when the timers and the port
    // are already at rest.
    m_found = true;
    send(frames::kSppScanOff.data());
    const int com = m_streamCom;
    const QString name = QString::fromStdString(last->name);
    const QString address = QString::fromStdString(last->address);
    m_timer->stop();
    m_stepTimer->stop();
    closePort();
    m_server.reportAdapterDevice(name, com, address);
}

} // namespace tl::workers

#include "moc_adapterhunt.cpp"
