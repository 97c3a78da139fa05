/*
 * Tries the serial ports one after another, asks what is connected for its identity and passes
 * accepted devices to the hooks. scan() starts the timers; huntTick closes the old port and picks
 * the next, and huntContinue opens it 50 ms later, for some ports only after a port test. While a
 * port is open the hunt timer rests, idTick sends requests and received() feeds the answers to
 * parseIdentifyAnswers. openCountTick or the watchdog then closes the port and restarts the hunt.
 * m_huntBusy keeps steps from overlapping, and a nonzero m_thCnt, shared with the port test, keeps
 * the cursor where it is.
 */
#include "live/btconn/connhunt.h"

#include <crc8maxim.h>
#include <framemessages.h>
#include <sppadapter.h>

#include <QTime>

#include <algorithm>

namespace tl::live {
namespace {

namespace kind = frames::kind;

constexpr int kStepMs = 50;
// The tick limits count ticks of their own timers: 6 at 500 ms are 3 s of repeated requests, 1200
// at 3 s are one hour of caption, and 5 at 3 s are the watchdog's 15 s.
constexpr int kId2Ticks = 6;
constexpr int kStartTicks = 1200;
constexpr int kWatchdogTicks = 5;
constexpr int kMaxSearchCount = 300;
constexpr int kMaxScanList = 101;
constexpr int kMaxPorts = 255;

// "disconnect" bare, the scan texts ended by a blank; done in the step of the
// last "scan on".
constexpr AdapterPreamble kPreamble = {.scanOffEnding = frames::SppEnding::Blank,
                                       .scanOnEnding = frames::SppEnding::Blank,
                                       .settleMs = 0,
                                       .doneMs = AdapterPreamble::kSameStep};

QString clock() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

// A name test: an empty needle never matches.
bool occursIn(const QString &needle, const QString &text) { return !needle.isEmpty() && text.contains(needle); }

// Latin-1 turns each byte into one character, so no byte sequence from a device is invalid.
// Passing the size keeps zero bytes inside the text.
QString fromBytes(const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

} // namespace

// Tries each position as a frame start and returns the first frame that is complete, has a
// matching checksum and decodes to a known answer. Whatever fails one of these is passed over by a
// single byte, so noise or a broken frame does not hide a good one behind it. The name field holds
// the model name, the product id or the device name, depending on the kind; the two family kinds
// leave it empty.
std::optional<IdentityAnswer> firstIdentityAnswer(const QByteArray &buffer)
{
    using Kind = IdentityAnswer::Kind;
    const auto *b = reinterpret_cast<const uint8_t *>(buffer.constData());
    const int fill = int(buffer.size());
    // The bound also keeps the length byte at k + 3 inside the buffer.
    for (int k = 0; k < fill - 7; ++k) {
        if (b[k] != frames::kFrameStart0 || b[k + 1] != frames::kFrameStart1)
            continue;
        // The length byte counts what follows it, checksum included. With a length of 4 the frame
        // has 8 bytes: the checksum runs over the first 7 and is compared with the byte at k + 7.
        const int len = b[k + 3];
        const int size = len + 4;
        if (len < 2 || k + size > fill)
            continue;
        if (frames::Crc8Maxim(b + k, size_t(size - 1)) != b[k + size - 1])
            continue;
        const frames::DeviceFrame frame = frames::frameAt(std::span<const uint8_t>(b + k, size_t(size)), size_t(size));
        IdentityAnswer a;
        if (isKind(frame, kind::kGetModelInfoAnswer) && len > 2) {
            if (const auto m = frames::decodeModelInfo(frame))
                a = {Kind::Model, fromBytes(m->softwareVersion), fromBytes(m->hardwareVersion),
                     fromBytes(m->modelName)};
        } else if (isKind(frame, kind::kGetDeviceInfoAnswer) && len > 2) {
            if (const auto d = frames::decodeDeviceInfo(frame))
                a = {Kind::Device, fromBytes(d->softwareVersion), fromBytes(d->hardwareVersion),
                     fromBytes(d->productId)};
        } else if (isKind(frame, kind::kFamilyStatus) && len == 3) {
            if (frames::decodeFamilyStatus(frame))
                a.kind = Kind::Family;
        } else if (isKind(frame, kind::kGetDeviceNameAnswer) && len > 2) {
            if (const auto n =
                    frames::decodeTextAnswer(frame, kind::kGetDeviceNameAnswer.token, kind::kGetDeviceNameAnswer.cmd))
                a = {Kind::Name, {}, {}, fromBytes(*n)};
        } else if (isKind(frame, kind::kGetFamilyInfoAnswer) && len == 4) {
            if (const auto f = frames::decodeFamilyInfo(frame))
                a = {Kind::FamilyVersion, fromBytes(f->softwareVersion), fromBytes(f->hardwareVersion), {}};
        }
        // A frame of another kind, or one that fails to decode, leaves the kind at None and the
        // search goes on.
        if (a.kind != Kind::None)
            return a;
    }
    return std::nullopt;
}

// m_env has to be set up before m_getSta and m_test, which read it while they are built. The
// timers are only created here; scan() starts the hunt.
ConnHunt::ConnHunt(ConnHuntEnv env, ConnHuntHooks hooks)
    : m_env(std::move(env)), m_hooks(std::move(hooks)),
      m_getSta(*m_env.scheduler, m_notes, 1000, m_getStaTicks,
               {.portOpen = [this] { return m_env.port->isOpen(); },
                .address = [this] { return m_addr; },
                .send = [this](std::string_view text) { sendSpp(text); }}),
      m_test(m_env.tester, m_thCnt)
{
    const auto make = [this](Timer &t, int intervalMs, void (ConnHunt::*tick)()) {
        t.timer = scopedTimer(*m_env.scheduler, m_notes, intervalMs, [this, tick] { (this->*tick)(); });
    };
    make(m_hunt, kHuntMs, &ConnHunt::huntTick);
    make(m_id, 300, &ConnHunt::idTick);
    make(m_id2, 500, &ConnHunt::id2Tick);
    make(m_openCount, 2000, &ConnHunt::openCountTick);
    make(m_watchdog, 3000, &ConnHunt::watchdogTick);
    make(m_start, 3000, &ConnHunt::startTick);
    make(m_thr, 2000, &ConnHunt::thrTick);
    // Single shot: sends the connection interval once, 100 ms after the second connect text, and
    // only if the port is still open by then.
    m_setInt.timer = m_env.scheduler->createTimer([this] {
        if (m_env.port->isOpen())
            sendSpp(frames::kSppConnInterval);
    });
    m_setInt.timer->setInterval(100);
    m_setInt.timer->setSingleShot(true);
    m_steps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    m_burst = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    // With m_context as the receiver, Qt drops the connection when that member is destroyed, so
    // late bytes cannot reach a destroyed hunt.
    QObject::connect(m_env.port, &platform::IByteStream::received, &m_context,
                     [this](const QByteArray &bytes) { received(bytes); });
}

ConnHunt::~ConnHunt()
{
    stopTimers();
    m_env.port->close();
}

// The hunt timer rests while a port is open, so listening for an identity counts as hunting as
// well.
bool ConnHunt::hunting() const { return m_hunt.timer->isActive() || m_identifying; }

void ConnHunt::log(const QString &line)
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// Can be called again during a hunt: the old timers and queued steps are stopped before the state
// is reset. m_huntBusy must be cleared here because stopPortHunt leaves it set.
void ConnHunt::scan(const QString &scanCaption)
{
    stopTimers();
    m_scanCaption = scanCaption;
    m_stopped = false;
    m_scanMode = true;
    // Starts at -1 because the hunt ends once the count is above 0: the first wrap of the cursor
    // gives 0, the second gives 1, and the tick after that ends the hunt.
    m_searchCnt = -1;
    m_thCnt = 0;
    m_huntBusy = false;
    m_cursor = PortCursor();
    m_btName.clear();
    m_addr.clear();
    m_hunt.timer->start();
    m_start.ticks = 0;
    m_start.timer->start();
    m_watchdog.ticks = 0;
    m_watchdog.timer->start();
}

void ConnHunt::stopTimers()
{
    for (Timer *t : {&m_hunt, &m_id, &m_id2, &m_openCount, &m_watchdog})
        t->timer->stop();
    m_getSta.stopAll();
    for (Timer *t : {&m_setInt, &m_start, &m_thr})
        t->timer->stop();
    // Without the cancel a queued step could still open a port or send after the timers have
    // stopped.
    m_steps->cancel();
    m_burst->cancel();
}

// m_stopped is set first, so that bytes and ticks arriving from here on are ignored. m_huntBusy
// stays set as a second bar until the next scan().
void ConnHunt::stopPortHunt()
{
    m_stopped = true;
    closePort();
    stopTimers();
    m_huntBusy = true;
    m_identifying = false;
    if (m_hooks.startText)
        m_hooks.startText(QString());
}

void ConnHunt::closePort()
{
    // The rest of a request burst belongs to this port and must not go out on the next one.
    m_burst->cancel();
    m_env.port->close();
}

void ConnHunt::clearLinkBuffers()
{
    m_identifying = false;
    m_buffer.clear();
    m_ring.reset();
}

// Drops the frame when the port is closed, so timers and queued steps may call it without asking
// first.
void ConnHunt::send(const std::vector<uint8_t> &frame)
{
    if (m_env.port->isOpen())
        m_env.port->write(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
}

void ConnHunt::sendSpp(std::string_view text) { send(frames::SppCommand(text)); }

// ---- the hunt step ---------------------------------------------------------------

void ConnHunt::huntTick()
{
    if (m_stopped) {
        stopPortHunt();
        return;
    }
    if (m_searchCnt > 0) {
        m_hunt.timer->stop();
        log(QStringLiteral("searchCnt = ") + QString::number(m_searchCnt) + QStringLiteral(" exit at : ") + clock());
        for (Timer *t : {&m_id, &m_id2, &m_openCount})
            t->timer->stop();
        m_getSta.timer().stop();
        for (Timer *t : {&m_watchdog, &m_start})
            t->timer->stop();
        m_fcnt = 0;
        if (m_hooks.startText)
            m_hooks.startText(QString());
        if (m_hooks.huntEnded)
            m_hooks.huntEnded();
        return;
    }
    if (m_huntBusy)
        return;
    log(QString());
    log(QStringLiteral("timer1   at : ") + clock());
    m_huntBusy = true;
    for (Timer *t : {&m_id, &m_id2, &m_openCount})
        t->timer->stop();
    m_getSta.timer().stop();
    m_getSta.timer().setInterval(1100);
    m_fcnt = 0;

    // With a test under way the cursor stays, so the next step comes back to the same port and
    // finds the result in m_thCnt.
    if (m_thCnt == 0)
        m_cursor.advance();
    m_addr.clear();
    m_btName.clear();
    m_bt40 = false;

    // Read anew in each step, since ports can come and go during the hunt.
    m_ports = sortedPorts(m_env.listPorts, kMaxPorts);
    if (m_hooks.portsListed) {
        QStringList pairs;
        for (const auto &p : m_ports)
            pairs << p.pair();
        m_hooks.portsListed(pairs);
    }
    if (m_cursor.wrap(int(m_ports.size()))) {
        m_searchCnt = std::min(m_searchCnt + 1, kMaxSearchCount);
        log(QStringLiteral("intToStr(startCnt*3) = ") + QString::number(m_start.ticks * 3)
            + QStringLiteral("   searchCnt = ") + QString::number(m_searchCnt));
    }
    m_identifying = false;
    closePort();
    // Opening waits for a later step, which leaves the closed port 50 ms. The queued step opens
    // its own note scope because it does not run inside the hunt timer's tick.
    m_steps->then(kStepMs, [this] {
        NoteQueue::Scope scope(m_notes);
        huntContinue();
    });
}

// Second half of the step. Each return before the port is open must release m_huntBusy, except
// when the hunt was stopped; otherwise the hunt would stand still until the watchdog fires.
void ConnHunt::huntContinue()
{
    if (m_stopped)
        return;
    if (!m_cursor.onList(int(m_ports.size()))) {
        m_cursor.portIdx = 0;
        m_huntBusy = false;
        return;
    }
    // portIdx counts from 1, so 1 is the first entry of the list; 0 means that no port is chosen.
    const platform::SerialPortEntry entry = m_ports.at(m_cursor.portIdx - 1);
    const int k = entry.number;
    if (k <= 0) {
        m_thCnt = 0;
        m_huntBusy = false;
        m_cursor.portIdx = 0;
        m_cursor.moveOn();
        return;
    }
    const PortKind kind = portKind(entry);
    const qint32 baud = huntBaud(kind);
    m_cursor.moveOn();

    // A slot the worker holds open on this port already tells the address and name, which are used
    // later to judge the device's answers.
    const auto slot = m_hooks.findOpenDevice ? m_hooks.findOpenDevice(k) : std::nullopt;
    if (slot && m_addr.isEmpty()) {
        m_addr = slot->address;
        m_btName = slot->device;
    }
    const bool deviniFlag = slot.has_value() || kind.bluetooth;

    // A test result counts only for the port and speed it was made with, so a change of either
    // discards it.
    if (k != m_thrPort || baud != m_thrBaud) {
        m_thCnt = 0;
        m_thr.timer->stop();
        m_thr.ticks = 0;
        m_bt40 = false;
    }
    // The port is tested before it is opened here. m_thr.ticks is 0 before a first test and above
    // kThrMax once the wait has run out; in between no second test is started.
    if (deviniFlag && m_thCnt == 0 && !m_bt40 && m_test.canTest()) {
        if (m_thr.ticks > kThrMax || m_thr.ticks == 0) {
            m_thr.timer->start();
            m_thr.ticks = 1;
            m_thrPort = k;
            m_thrBaud = baud;
            m_test.start(entry.devicePath, baud);
        }
        m_huntBusy = false;
        return;
    }
    // Both values keep the hunt on this port without opening it. For -2 the wait is limited: past
    // kThrMax the count returns to 0 and the next step can move on.
    if (m_thCnt == -2 || m_thCnt == 1) {
        if (m_thCnt == -2 && m_thr.ticks > kThrMax)
            m_thCnt = 0;
        m_huntBusy = false;
        return;
    }
    m_thCnt = 0;
    log(QStringLiteral("try open Baud: ") + QString::number(baud) + QStringLiteral(" , addr_str : ") + m_addr
        + QStringLiteral(" , COM = k = ") + QString::number(k));
    if (k != m_portNumber || baud != m_baud)
        m_scanTextBusy = false;
    m_portNumber = k;
    m_baud = baud;
    if (m_env.configurePort)
        m_env.configurePort(entry.devicePath, baud);
    if (!m_env.port->open()) {
        closePort();
        m_thCnt = 0;
        m_huntBusy = false;
        log(QStringLiteral("Fail to open : BT_40 = ") + (m_bt40 ? QStringLiteral("True") : QStringLiteral("False"))
            + QStringLiteral(" Baud: ") + QString::number(baud) + QStringLiteral("  COM k : ") + QString::number(k));
        return;
    }
    portOpened();
}

// Leaves m_huntBusy set while the port is open.
void ConnHunt::portOpened()
{
    m_hunt.timer->stop(); // the open-wait or the watchdog resumes the hunt
    log(QStringLiteral("COM") + QString::number(m_portNumber) + QStringLiteral(" opened"));
    m_identifying = false;
    m_buffer.clear();
    queueAdapterPreamble(*m_steps, m_notes, kPreamble,
                         {.send = [this](std::string_view text) { sendSpp(text); },
                          .listen =
                              [this] {
                                  // What came in before the adapter was told to scan is thrown
                                  // away, so only later bytes are read as answers.
                                  m_buffer.clear();
                                  m_identifying = true;
                              },
                          .done = [this] { preambleDone(); }});
}

// The connect text goes out twice, 50 ms apart, and only for a device behind an adapter whose
// address is known. The last step is queued behind these, so the identity requests and the
// open-wait start after them.
void ConnHunt::preambleDone()
{
    if (!m_addr.isEmpty() && m_bt40) {
        sendSpp(frames::sppConnectText(m_addr.toStdString()));
        m_steps->then(kStepMs, [this] {
            sendSpp(frames::sppConnectText(m_addr.toStdString()));
            m_setInt.timer->start();
            m_getSta.restart();
        });
    }
    m_steps->then(0, [this] {
        m_identifying = true;
        m_id.timer->start();
        m_sppSeen = false;
        m_fcnt = 0;
        m_openCount.timer->start();
    });
}

// ---- receive and parse -----------------------------------------------------------

void ConnHunt::received(const QByteArray &bytes)
{
    if (m_stopped || bytes.isEmpty())
        return;
    NoteQueue::Scope scope(m_notes);
    qsizetype offset = 0;
    // A large receive is read in pieces the ring can hold.
    while (offset < bytes.size()) {
        const QByteArray piece = bytes.mid(offset, RxRingSize);
        offset += piece.size();
        // Parsing may record a device and close the port, so the loop checks after each piece and
        // drops the rest of the bytes.
        feedReceived(m_ring, m_buffer, piece, [this, piece] { parseIdentifyAnswers(piece); });
        if (m_stopped || !m_env.port->isOpen())
            break;
    }
}

bool ConnHunt::acceptedEntryIn(const QString &name) const
{
    const QStringList names = m_hooks.acceptedNames ? m_hooks.acceptedNames() : QStringList();
    return std::any_of(names.begin(), names.end(), [&](const QString &e) { return occursIn(e, name); });
}

// Runs for each received piece but searches the whole collected buffer, so a frame split over
// several receives is still found. An accepted identity closes the port, which also keeps the scan
// text part at the end from running.
void ConnHunt::parseIdentifyAnswers(const QByteArray &text)
{
    m_buffer.fillFrom(m_ring);
    if (!m_identifying)
        return;
    // Only the new piece is searched. The adapter's text prefix lets openCountTick wait longer on
    // this port.
    if (text.contains("SPP: "))
        m_sppSeen = true;
    const QByteArray &buf = m_buffer.bytes();
    const int fill = int(buf.size());
    if (fill > 7 && !(m_scanMode && m_bt40)) {
        if (const auto answer = firstIdentityAnswer(buf)) {
            using Kind = IdentityAnswer::Kind;
            const Kind kind = answer->kind;
            const QString &sw = answer->software;
            const QString &hw = answer->hardware;
            const QString &name = answer->name;
            m_cursor.moveOn();
            if (m_hooks.identified)
                m_hooks.identified(QStringLiteral("SW : ") + sw + QStringLiteral("  HW : ") + hw, name);
            switch (kind) {
            case Kind::Model:
            case Kind::Device: {
                // No address, or one with "(", means a classic device; an address such as D0:01
                // means one behind an adapter. Without a known name the first accepted entry found
                // in the reported name is used: with TZ-93E and TZ-87E accepted, a report
                // containing TZ-87E sets m_btName to TZ-87E.
                if (m_addr.isEmpty() || m_addr.contains(QLatin1Char('('))) {
                    m_bt40 = false;
                    if (m_btName.isEmpty() && m_hooks.acceptedNames) {
                        for (const QString &e : m_hooks.acceptedNames())
                            if (occursIn(e, name)) {
                                m_btName = e;
                                break;
                            }
                    }
                } else {
                    m_bt40 = true;
                }
                if (m_bt40) {
                    m_getSta.restart();
                }
                const qsizetype colon = m_btName.indexOf(QLatin1Char(':'));
                // A slot name such as "TZ-93E:123" is compared as "TZ-93E". An empty name never
                // matches, so a device that no accepted entry fits is not recorded.
                if (occursIn(colon >= 0 ? m_btName.left(colon) : m_btName, name)) {
                    m_watchdog.ticks = 0;
                    if (kind == Kind::Model) {
                        m_id2.ticks = 0;
                        m_id2.timer->start();
                    }
                    recordIdentifiedDevice();
                }
                break;
            }
            case Kind::Name:
                m_btName = name;
                if (acceptedEntryIn(name)) {
                    m_watchdog.ticks = 0;
                    recordIdentifiedDevice();
                }
                break;
            case Kind::Family:
            case Kind::FamilyVersion: {
                // These answers carry no name to compare, so it is enough that the user accepts
                // some name of that family.
                const QStringList names = m_hooks.acceptedNames ? m_hooks.acceptedNames() : QStringList();
                if (std::any_of(names.begin(), names.end(),
                                [](const QString &e) { return e.startsWith(QLatin1String("SpO2_WQT")); })) {
                    m_watchdog.ticks = 0;
                    recordIdentifiedDevice();
                }
                break;
            }
            case Kind::None:
                break;
            }
        }
    }
    if (m_buffer.size() > 7 && m_scanMode && !m_scanTextBusy && m_env.port->isOpen()) {
        const QByteArray &all = m_buffer.bytes();
        const qsizetype head =
            all.indexOf(QByteArray(frames::kSppReportHead.data(), qsizetype(frames::kSppReportHead.size())));
        const qsizetype marker =
            all.indexOf(QByteArray(frames::kSppReportName.data(), qsizetype(frames::kSppReportName.size())));
        if (head >= 0 && marker > qsizetype(frames::kSppHeadBeforeName))
            parseSppScanReply(all);
    }
}

// Closes the port before the hooks run, so it is no longer held when they hear of the device. The
// hunt itself is not resumed here.
void ConnHunt::recordIdentifiedDevice()
{
    const int port = m_portNumber;
    m_identifying = false;
    closePort();
    if (m_scanMode && m_hooks.recordDevice)
        m_hooks.recordDevice(m_btName, m_addr, port);
    if (m_hooks.receiveEnabled)
        m_hooks.receiveEnabled();
    // The next tick of the open-wait moves the hunt on.
    m_fcnt = 10;
}

// Reads the devices an adapter lists in its scan text and offers each accepted one to the hook
// with the adapter's port. Receive is enabled once, and only if at least one row was new.
void ConnHunt::parseSppScanReply(const QByteArray &text)
{
    m_scanTextBusy = true;
    frames::SppScanFilter filter;
    // With no accepted names nothing is accepted, rather than everything the adapter can see.
    filter.emptyListAcceptsAll = false;
    filter.listSize = kMaxScanList;
    for (const QString &e : m_hooks.acceptedNames ? m_hooks.acceptedNames() : QStringList())
        filter.acceptedNames.push_back(e.toStdString());
    const frames::SppScanResult result =
        frames::readSppScanReports(std::string_view(text.constData(), size_t(text.size())), filter);
    bool added = false;
    for (const frames::SppScanDevice &d : result.accepted)
        if (m_hooks.addAdapterDevice && m_hooks.addAdapterDevice(fromBytes(d.name), fromBytes(d.address), m_portNumber))
            added = true;
    if (added && m_hooks.receiveEnabled)
        m_hooks.receiveEnabled();
    m_scanTextBusy = false;
}

// ---- timers ------------------------------------------------------------------------

void ConnHunt::idTick()
{
    if (m_stopped) {
        m_id.timer->stop();
        return;
    }
    // A new burst waits until the queued requests of the last one have gone out, so they do not
    // pile up.
    if (!m_env.port->isOpen() || m_burst->isBusy())
        return;
    send(frames::getModelInfoFrame());
    m_burst->then(kStepMs, [this] { send(frames::getDeviceInfoFrame()); });
    m_burst->then(kStepMs, [this] { send(frames::getDeviceNameFrame()); });
    m_burst->then(kStepMs, [this] { send(frames::getFamilyInfoFrame()); });
    m_burst->then(kStepMs, [this] { send(frames::setFamilyStreamFrame(true)); });
}

void ConnHunt::id2Tick()
{
    send(frames::getDeviceInfoFrame());
    if (++m_id2.ticks >= kId2Ticks)
        m_id2.timer->stop();
}

void ConnHunt::openCountTick()
{
    if (m_stopped) {
        m_openCount.timer->stop();
        return;
    }
    ++m_fcnt;
    // At 2 s a tick, a port is given up at the third tick, after about 6 s. If adapter text was
    // seen at the fast speed it is kept until the sixth, about 12 s.
    if (m_fcnt > 5 || (m_fcnt > 2 && (!m_sppSeen || m_baud != kFastBaud))) {
        m_huntBusy = false;
        m_openCount.timer->stop();
        m_fcnt = 0;
        m_thCnt = 0;
        closePort();
        m_watchdog.ticks = 0;
        clearLinkBuffers();
        m_getSta.timer().stop();
        m_hunt.timer->start();
        m_watchdog.timer->start();
    }
}

// The fallback for a hunt that no longer moves, for example when m_thCnt holds it on one port. It
// does the same clean-up as openCountTick, releases m_huntBusy and starts the hunt timer again.
void ConnHunt::watchdogTick()
{
    if (m_stopped) {
        m_watchdog.timer->stop();
        return;
    }
    if (++m_watchdog.ticks < kWatchdogTicks)
        return;
    // 15 s without an identification or a port change.
    m_huntBusy = false;
    m_openCount.timer->stop();
    m_fcnt = 0;
    m_thCnt = 0;
    m_getSta.timer().stop();
    closePort();
    m_watchdog.ticks = 0;
    clearLinkBuffers();
    m_hunt.timer->start();
}

// Only drives the caption; reaching the hour ends the text, not the hunt. With 5 ports, the cursor
// on 2 and 4 ticks, it shows the scan caption followed by "(5-3)" and "12s".
void ConnHunt::startTick()
{
    ++m_start.ticks;
    if (m_stopped || m_start.ticks >= kStartTicks) {
        m_start.timer->stop();
        if (m_hooks.startText)
            m_hooks.startText(QString());
        return;
    }
    const int count = int(m_ports.size());
    if (m_hooks.startText)
        m_hooks.startText(m_scanCaption + QStringLiteral(" (") + QString::number(count) + QLatin1Char('-')
                          + QString::number(count - m_cursor.portIdx) + QStringLiteral(")  ")
                          + QString::number(m_start.ticks * 3) + QLatin1Char('s'));
}

// The count is left above kThrMax when the timer stops, which is how huntContinue knows that the
// wait is over and a new test may start.
void ConnHunt::thrTick()
{
    if (++m_thr.ticks > kThrMax)
        m_thr.timer->stop();
}

} // namespace tl::live
