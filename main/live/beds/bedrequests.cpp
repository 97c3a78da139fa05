/*
 * Sends a bed's frames through its port and runs its poll timers from one table. A timer's
 * callback ends in tick(), which counts, sends what the port and connection state allow, and stops
 * the poll at its limit. The later frames of a burst wait in one step queue, which the alarm
 * settings share, so bursts line up behind each other. A failed keep-alive or stream request
 * clears bedConnected in the shared link variables, and that silences the polls that need a
 * connection.
 */
#include "live/beds/bedrequests.h"

#include "live/beds/bedlog.h"

#include <sppadapter.h>

#include <QDateTime>

namespace tl::live {
namespace {

constexpr int kStepMs = 50;
constexpr int kAlarmStepMs = 30;
constexpr int kStreamRequests = 7;     // Timer_wave and Timer_spo2 send this many, then stop
constexpr int kMoreStreamRequests = 5; // the keep-alive's re-request: two more each
constexpr int kStatusWithoutWaves = 4;
constexpr uint8_t kKeepAliveCount = 0x02;

} // namespace

BedRequests::BedRequests(BedEnvironment &env, BedLinkVars &vars, NoteQueue &notes,
                         std::function<void(BedLinkState)> setState, std::function<void()> watchdogTick)
    : m_env(env), m_v(vars), m_notes(notes), m_setState(std::move(setState)), m_watchdogTick(std::move(watchdogTick))
{
    struct Row {
        BedPoll id;
        int intervalMs;
        int lastTick;
    };
    static constexpr Row kRows[] = {
        {BedPoll::Watchdog, 3500, 0},
        {BedPoll::Identify, 400, 0},
        {BedPoll::Identify2, 500, 6},
        {BedPoll::Heart, 2000, 0},
        {BedPoll::Wave, 2000, kStreamRequests},
        {BedPoll::Param, 3000, kStreamRequests},
        {BedPoll::Alert, 500, 6},
        {BedPoll::Serial, 200, 7},
        {BedPoll::UserId, 1000, 7},
        {BedPoll::SetTime, 1000, 6},
    };
    for (const Row &row : kRows) {
        Poll &p = m_polls[size_t(row.id)];
        const BedPoll id = row.id;
        p.timer = m_env.scheduler->createTimer([this, id] {
            NoteQueue::Scope scope(m_notes);
            if (id == BedPoll::Watchdog)
                m_watchdogTick();
            else
                tick(id);
        });
        // Nothing is started here: a poll begins with start().
        p.timer->setInterval(row.intervalMs);
        p.lastTick = row.lastTick;
    }
    // Built before the alarm sender, which refers to it, and by declaration order destroyed after
    // it.
    m_steps = std::make_unique<platform::StepQueue>(*m_env.scheduler);
    // The settings queue behind the bed's other requests: every alarm item
    // written keeps its 30 ms from the one before.
    m_alarmSender = std::make_unique<AlarmSettingsSender>(
        *m_steps, [this](const std::vector<uint8_t> &bytes) { return send(bytes); },
        [this] { start(BedPoll::Alert, 0); });
}

BedRequests::~BedRequests() = default;

platform::ITimer &BedRequests::timer(BedPoll id) { return *m_polls[size_t(id)].timer; }

// `ticks` is where the count begins, so a higher value leaves fewer ticks before a limited poll
// stops itself.
void BedRequests::start(BedPoll id, int ticks)
{
    Poll &p = m_polls[size_t(id)];
    p.ticks = ticks;
    p.timer->start();
}

void BedRequests::stop(BedPoll id) { m_polls[size_t(id)].timer->stop(); }

void BedRequests::stopAll()
{
    for (Poll &p : m_polls)
        p.timer->stop();
}

void BedRequests::setTicks(BedPoll id, int ticks) { m_polls[size_t(id)].ticks = ticks; }

void BedRequests::cancelSteps()
{
    m_steps->cancel();
    m_alarmSender->cancel();
}

// False when the port is closed or the write fails. The bytes are logged in either case.
bool BedRequests::send(const std::vector<uint8_t> &bytes)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    qCDebug(lcBeds) << "Bed" << m_env.bedNo << "send" << data.toHex(' ');
    return m_env.port->isOpen() && m_env.port->write(data);
}

void BedRequests::sendSpp(std::string_view text)
{
    if (m_env.port->isOpen())
        send(frames::SppCommand(text));
}

void BedRequests::SendIdentifyBurst()
{
    if (!send(frames::getModelInfoFrame()))
        return;
    // The steps run after this function has returned, so they share the flag on the heap. The
    // first failed write clears it; the steps behind it still run but send nothing.
    auto going = std::make_shared<bool>(true);
    auto step = [this, going](std::vector<uint8_t> bytes) {
        return [this, going, bytes = std::move(bytes)] {
            if (*going)
                *going = send(bytes);
        };
    };
    // When the queue was empty, the last of the four goes out about 200 ms after the first frame,
    // before the Identify poll's next burst at 400 ms.
    m_steps->then(kStepMs, step(frames::getDeviceInfoFrame()));
    m_steps->then(kStepMs, step(frames::getDeviceNameFrame()));
    m_steps->then(kStepMs, step(frames::getFamilyInfoFrame()));
    m_steps->then(kStepMs, step(frames::setFamilyStreamFrame(true)));
}

void BedRequests::sendSetAlarmBlock(const frames::AlarmBlock &block)
{
    if (m_env.port->isOpen())
        send(frames::setAlarmBlockFrame(block));
}

void BedRequests::sendSetAlarmItem(int item, uint8_t value)
{
    if (!m_env.port->isOpen())
        return;
    if (auto bytes = frames::setAlarmItemFrame(item, value))
        send(*bytes);
}

void BedRequests::sendAlarmQuery()
{
    if (!m_env.port->isOpen() || !m_v.bedConnected)
        return;
    // Behind other queued requests (another query, the settings being
    // written) the first item keeps its 30 ms too.
    if (m_steps->isBusy())
        m_steps->then(kAlarmStepMs, [this] { send(*frames::getAlarmItemFrame(1)); });
    else
        send(*frames::getAlarmItemFrame(1));
    // With an idle queue the seven frames take six gaps, 6 * 30 = 180 ms, and so fit in the Alert
    // poll's 500 ms.
    for (int item = 2; item <= 5; ++item)
        m_steps->then(kAlarmStepMs, [this, item] { send(*frames::getAlarmItemFrame(item)); });
    m_steps->then(kAlarmStepMs, [this] { send(frames::getAlarmBlockFrame()); });
    m_steps->then(kAlarmStepMs, [this] { send(frames::getAlarmBlockFrame()); });
}

void BedRequests::applyAlarmSettings(const frames::AlarmBlock &block)
{
    if (m_env.port->isOpen())
        m_alarmSender->apply(block);
}

void BedRequests::tick(BedPoll id)
{
    Poll &p = m_polls[size_t(id)];
    // Counted even while the port is closed or the bed not connected, so a limited poll ends
    // whether or not it sent anything.
    ++p.ticks;
    const bool open = m_env.port->isOpen();
    const bool streaming = open && m_v.bedConnected;
    switch (id) {
    case BedPoll::Identify:
        if (open)
            SendIdentifyBurst();
        break;
    case BedPoll::Identify2:
        if (open)
            send(frames::getDeviceInfoFrame());
        break;
    case BedPoll::Heart:
        // A closed port or unconnected bed skips the write and changes nothing here; only a write
        // that fails clears the connection.
        if (streaming && !send(frames::keepAliveFrame(kKeepAliveCount)))
            m_v.bedConnected = false;
        if (m_v.statusReportCount >= kStatusWithoutWaves) {
            // Status reports without waves: two more stream requests each.
            m_v.statusReportCount = 0;
            // Counting from 5, ticks 6 and 7 can send, and the limit of 7 then stops the poll.
            start(BedPoll::Wave, kMoreStreamRequests);
            start(BedPoll::Param, kMoreStreamRequests);
        }
        break;
    case BedPoll::Wave:
        if (streaming) {
            if (!send(frames::setWaveStreamFrame(true)))
                m_v.bedConnected = false;
            m_setState(BedLinkState::Streaming);
        }
        break;
    case BedPoll::Param:
        if (streaming) {
            if (!send(frames::setParamStreamFrame(true)))
                m_v.bedConnected = false;
            m_setState(BedLinkState::Streaming);
            m_steps->then(kStepMs, [this] { send(frames::setFamilyStreamFrame(true)); });
        }
        break;
    case BedPoll::Alert:
        sendAlarmQuery();
        break;
    case BedPoll::Serial:
        if (streaming)
            send(frames::getSerialNumberFrame());
        break;
    case BedPoll::UserId:
        if (streaming)
            send(frames::getUserIdFrame());
        break;
    case BedPoll::SetTime:
        if (streaming) {
            // One reading of the clock serves all six fields, so midnight cannot fall between the
            // date and the time.
            const QDateTime t = m_env.now ? m_env.now() : QDateTime::currentDateTime();
            send(frames::setDeviceClockFrame({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                              t.time().minute(), t.time().second()}));
        }
        break;
    // The watchdog's timer calls its own handler; a tick for it here would only be counted.
    default:
        break;
    }
    // At least, not equal: start() and setTicks() can put the count past the limit. The two stream
    // polls return to 0, so restarting their timer directly gives a full run of seven.
    if (p.lastTick > 0 && p.ticks >= p.lastTick) {
        p.timer->stop();
        if (id == BedPoll::Wave || id == BedPoll::Param)
            p.ticks = 0;
    }
}

} // namespace tl::live
