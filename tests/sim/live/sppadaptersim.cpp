/*
 * Sorts the host's byte stream into adapter commands and data for the connected device. receive()
 * adds to one buffer, parse() cuts it up, run() carries out commands, and other bytes go over the
 * radio line. The device's answers cross two faulty lines, first the radio and then the serial
 * side, where they share the queue with the adapter's own replies and scan reports. A connected
 * device's transmit points back into this object, so the device must outlive the connection.
 */
#include "sppadaptersim.h"

#include "crc8maxim.h"

namespace tl::sim {

namespace {

const QByteArray kPrefix = "SPP:";
// The length is needed: without it the array would end before the NUL.
const QByteArray kEnd("\r\n\0", 3);

} // namespace

SppAdapterSim::SppAdapterSim(platform::IScheduler &scheduler)
    : m_scheduler(scheduler), m_toHost(scheduler,
                                       [this](const QByteArray &b) {
                                           if (transmit)
                                               transmit(b);
                                       }),
      m_toDevice(scheduler,
                 [this](const QByteArray &b) {
                     if (m_device)
                         m_device->receive(b);
                 }),
      m_fromDevice(scheduler, [this](const QByteArray &b) {
          if (m_device)
              m_toHost.send(b);
      })
{
    m_scanTimer = m_scheduler.createTimer([this] { scanTick(); });
    m_scanTimer->setInterval(500);
}

// Clears the device's transmit, which would otherwise still call into the destroyed adapter.
SppAdapterSim::~SppAdapterSim() { disconnectDevice(); }

void SppAdapterSim::addDevice(const QString &address, const QString &name, BedsideOximeter *device)
{
    m_nearby.append({address, name, device});
}

void SppAdapterSim::setRadioFaults(const LineFaults &faults)
{
    m_toDevice.setFaults(faults);
    LineFaults back = faults;
    // Another seed, so that the two directions do not lose and change bytes in the same pattern.
    back.seed = faults.seed + 1;
    m_fromDevice.setFaults(back);
}

QByteArray SppAdapterSim::command(const QByteArray &text)
{
    QByteArray b = text + kEnd;
    b += char(frames::Crc8Maxim(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())));
    return b;
}

QByteArray SppAdapterSim::scanReport(const QString &address, const QString &name)
{
    // The address field is 17 characters wide, so "SPP: dev addr " starts
    // 31 characters before " public name =".
    return "SPP: dev addr " + address.leftJustified(17, u' ', true).toLatin1() + " public name =" + name.toLatin1()
           + kEnd;
}

void SppAdapterSim::receive(const QByteArray &bytes)
{
    m_rx += bytes;
    parse();
}

// Each round removes at least one byte or returns to wait for more, so the loop ends. Incomplete
// input stays in the buffer for the next receive().
void SppAdapterSim::parse()
{
    while (!m_rx.isEmpty()) {
        if (m_plain && m_rx.front() == '\0') {
            m_rx.remove(0, 1); // the fill after a typed command
            continue;
        }
        if (m_rx.startsWith(kPrefix)) {
            const qsizetype end = m_rx.indexOf(kEnd);
            // For "SPP:setScan on" the ending is found at 14, so the command takes 18 bytes with
            // its CRC, or 17 as typed.
            const qsizetype length = end + (m_plain ? 3 : 4);
            if (end < 0 || m_rx.size() < length) {
                // With its first byte gone the rest no longer starts with the prefix and is
                // handled as data, so a false start cannot hold up the stream for good.
                if (m_rx.size() > 256)
                    m_rx.remove(0, 1); // no command is this long
                return;
            }
            const QByteArray whole = m_rx.left(length);
            m_rx.remove(0, length);
            if (m_plain) {
                // "SPP: text" as typed is the command "SPP:text".
                const QByteArray text = whole.left(end);
                run(text.size() > 4 && text[4] == ' ' ? kPrefix + text.mid(5) : text);
                continue;
            }
            const auto *p = reinterpret_cast<const uint8_t *>(whole.constData());
            // The CRC covers the text and its three ending bytes, and stands right after them.
            if (frames::Crc8Maxim(p, size_t(end + 3)) != p[end + 3]) {
                ++badCrcCount;
                continue;
            }
            run(whole.left(end));
            continue;
        }
        // A lone "S" or "SP" at the end of a read is held back until the next bytes decide what it
        // is.
        if (kPrefix.startsWith(m_rx))
            return; // may still become a command
        // Anything else goes to the device while connected, up to where a
        // command could begin.
        qsizetype cut = m_rx.indexOf('S', 1);
        if (cut < 0)
            cut = m_rx.size();
        const QByteArray data = m_rx.left(cut);
        m_rx.remove(0, cut);
        if (m_device)
            m_toDevice.send(data);
    }
}

void SppAdapterSim::reply(const QByteArray &text) { m_toHost.send(text + kEnd); }

void SppAdapterSim::run(const QByteArray &text)
{
    // Recorded before it is recognised, so commands answered with "SPP:unknown" are listed too.
    commands << QString::fromLatin1(text);
    // Hosts may end a command with a blank; only the connect request keeps it.
    const QByteArray word = text.startsWith("SPP:connect ") ? text : text.trimmed();
    if (word == "SPP:setScan on") {
        m_scanning = true;
        m_scanTimer->start();
        reply("SPP:setScan ok");
    } else if (word == "SPP:setScan off") {
        m_scanning = false;
        m_scanTimer->stop();
        reply("SPP:setScan ok");
    } else if (word == "SPP:disconnect") {
        disconnectDevice();
        reply("SPP:disconnected");
    } else if (text.startsWith("SPP:setConnInt ")) {
        reply("SPP:setConnInt ok");
    } else if (text.startsWith("SPP:connect ") && text.endsWith(" public ")) {
        // Takes off 12 characters in front and 8 behind: a text of 37 leaves the 17 of the
        // address.
        const QString address = QString::fromLatin1(text.mid(12, text.size() - 12 - 8));
        for (const Nearby &n : m_nearby) {
            if (n.address != address)
                continue;
            // Has to come before the new values are set, since it clears them. An address that is
            // not nearby never gets here and leaves the present connection alone.
            disconnectDevice();
            m_connected = address;
            m_device = n.device;
            m_device->transmit = [this](const QByteArray &b) { m_fromDevice.send(b); };
            reply("SPP:connected");
            return;
        }
        reply("SPP:connect fail");
    } else {
        reply("SPP:unknown");
    }
}

void SppAdapterSim::scanTick()
{
    for (const Nearby &n : m_nearby)
        m_toHost.send(scanReport(n.address, n.name));
}

void SppAdapterSim::disconnectDevice()
{
    if (m_device)
        m_device->transmit = nullptr;
    m_device = nullptr;
    m_connected.clear();
    // What was still on the radio is lost in both directions; bytes already queued for the host
    // are kept and still arrive.
    m_toDevice.drop();
    m_fromDevice.drop();
}

void SppAdapterSim::dropLink()
{
    // Without a connection there is no link to lose, so the host hears nothing.
    if (!m_device)
        return;
    disconnectDevice();
    reply("SPP:disconnected");
}

} // namespace tl::sim
