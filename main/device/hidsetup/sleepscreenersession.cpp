/*
 * Turns each operation on the device into a list of request steps, which run() works through on a
 * worker thread made for that list. Replies return to the owner thread as queued calls:
 * replyArrived() decodes them, apply() stores them in m_info, and stepsDone() joins the worker and
 * settles the state. While m_worker is set, run() drops further requests, so one list is in
 * progress at a time. An erase differs in that a countdown timer, not the end of the worker,
 * decides when an unanswered one is over.
 */
#include "sleepscreenersession.h"

#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <utility>

namespace tl::hidsetup {

namespace {

using frames::DeviceFrame;

namespace kind = frames::kind;

// An erase answer with another first parameter matches no branch of apply() and is ignored.
constexpr uint8_t kEraseFinished = 100;
constexpr int kReadSliceMs = 200;

DeviceFrame request(frames::FrameKind k, std::vector<uint8_t> params = {})
{
    return DeviceFrame{k.token, k.cmd, std::move(params)};
}

QString nibbles(std::initializer_list<int> values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char('.'));
}

QString latin1(const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Corrects one edit into lo..hi (empty or below lo -> lo).
bool correct(QString &text, int lo, int hi)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    QString fixed = t;
    if (t.isEmpty() || !ok || v < lo)
        fixed = QString::number(lo);
    else if (v > hi)
        fixed = QString::number(hi);
    // Compared with the trimmed text, so blanks alone are no correction: " 90 " in 85..99 becomes
    // "90" and returns false, while "80" becomes "85" and returns true.
    const bool changed = fixed != t;
    text = fixed;
    return changed;
}

} // namespace

std::optional<DeviceFrame> replyFrame(const QByteArray &data)
{
    const auto bytes = std::span(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    const frames::ScanStep step = frames::examineFrame(bytes, frames::kFromDevice);
    if (step.status != frames::ScanStatus::Frame)
        return std::nullopt;
    return frames::frameAt(bytes, step.length);
}

QByteArray requestReport(const DeviceFrame &frame, int outputLength)
{
    const auto bytes = frames::encodeFrame(frame);
    QByteArray report(1, '\0');
    report.append(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    // The length includes the report ID: a 10-byte frame and a length of 64 give 1 + 10 + 53
    // zeros. A frame that is already longer is sent uncut.
    if (report.size() < outputLength)
        report.append(QByteArray(outputLength - report.size(), '\0'));
    return report;
}

QByteArray userIdToSend(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out.append(char(c.unicode()));
    // The first trim keeps leading blanks from using up the twenty characters; the second removes
    // a blank that the cut may leave at the end.
    out = out.trimmed().left(kUserIdMax).trimmed();
    return out.isEmpty() ? QByteArray(" ") : out;
}

AlarmLimits correctAlarmLimits(const QString &spo2Low, const QString &prLow, const QString &prHigh)
{
    AlarmLimits r{spo2Low, prLow, prHigh, -1};
    // All three edits are corrected before the first changed one is looked for. "80", "50" and ""
    // become "85", "50" and "100", with firstCorrected 0.
    const bool changed[3] = {correct(r.spo2Low, 85, 99), correct(r.prLow, 30, 99), correct(r.prHigh, 100, 240)};
    for (int i = 0; i < 3; ++i)
        if (changed[i]) {
            r.firstCorrected = i;
            break;
        }
    return r;
}

SleepScreenerSession::SleepScreenerSession(platform::IHidReports &hid, platform::IScheduler &scheduler, QObject *parent)
    : QObject(parent), m_hid(hid), m_eraseTimer(scheduler.createTimer([this] { eraseTick(); }))
{
    // eraseTick() counts calls as seconds, so this interval and kEraseSeconds belong together.
    m_eraseTimer->setInterval(1000);
}

SleepScreenerSession::~SleepScreenerSession() { close(); }

void SleepScreenerSession::setState(State s)
{
    if (m_state == s)
        return;
    // Set before the signal, so a slot that asks state() sees the new value.
    m_state = s;
    emit stateChanged(s);
}

void SleepScreenerSession::joinWorker()
{
    if (!m_worker)
        return;
    // The worker checks for this between steps and between read slices; wait() then blocks the
    // owner thread for the rest of the current call. The thread may be deleted only once it has
    // finished.
    m_worker->requestInterruption();
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void SleepScreenerSession::close()
{
    m_eraseTimer->stop();
    joinWorker();
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
    // DiskMode survives a close, so the owner can still tell where the device went; the next
    // search() leaves it.
    if (m_state != State::DiskMode)
        setState(State::Idle);
}

void SleepScreenerSession::search()
{
    // Erasing is tested separately because the worker may be gone while the countdown still runs.
    if (m_worker || m_state == State::Erasing)
        return;
    // A device that went to disk mode and came back is set up again.
    m_diskMode = false;
    close();
    m_info = {};
    emit infoChanged();
    setState(State::Searching);
    const QList<platform::HidReportInterface> list = m_hid.interfaces();
    for (int i = 0; i < list.size() && i <= kLastInterfaceIndex; ++i) {
        if (list[i].vendorId != kSleepScreenerVendorId)
            continue;
        // A matching interface that cannot be opened is passed over and the next one is tried.
        m_device = m_hid.open(list[i].path);
        if (m_device)
            break;
    }
    if (!m_device) {
        setState(State::Idle);
        emit searchFinished(false);
        return;
    }
    emit searchFinished(true);
    readInfo();
}

void SleepScreenerSession::readInfo()
{
    // Ten steps with the four alarm items. A silent one does not stop those after it, so a device
    // that answers nothing holds the worker for about ten seconds.
    std::vector<Step> steps{{request(kind::kGetDeviceInfo)},  {request(kind::kGetSerialNumber)},
                            {request(kind::kGetUserId)},      {request(kind::kGetStatusText)},
                            {request(kind::kGetDeviceClock)}, {request(kind::kGetBacklight)}};
    for (uint8_t item = 1; item <= 4; ++item)
        steps.push_back({request(kind::kGetAlarmItem, {item})});
    run(std::move(steps), State::Busy);
}

void SleepScreenerSession::readUserId() { run({{request(kind::kGetUserId)}}, State::Busy); }

void SleepScreenerSession::writeUserId(const QString &text)
{
    const QByteArray id = userIdToSend(text);
    std::vector<uint8_t> params(id.begin(), id.end());
    // The answer to the set is read first, so that it is not taken for the reply to the get.
    run({{request(kind::kSetUserId, params), true, kReadTimeoutMs, false}, {request(kind::kGetUserId)}}, State::Busy);
}

void SleepScreenerSession::readClock() { run({{request(kind::kGetDeviceClock)}}, State::Busy); }

void SleepScreenerSession::writeClock(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    // The year goes high byte first: 2024 is sent as 7 and 232, and apply() rebuilds it as 7 * 256
    // + 232.
    std::vector<uint8_t> p{uint8_t(d.year() >> 8), uint8_t(d.year()),   uint8_t(d.month()), uint8_t(d.day()),
                           uint8_t(t.hour()),      uint8_t(t.minute()), uint8_t(t.second())};
    run({{request(kind::kSetDeviceClock, p), true, kReadTimeoutMs, false}, {request(kind::kGetDeviceClock)}},
        State::Busy);
}

void SleepScreenerSession::readBacklight() { run({{request(kind::kGetBacklight)}}, State::Busy); }

void SleepScreenerSession::writeBacklight(int level)
{
    // Limited before the narrowing, which would turn 300 into 44. Nothing is read back, so m_info
    // keeps the level last read.
    const auto p = uint8_t(std::clamp(level, 0, 5));
    run({{request(kind::kSetBacklight, {p}), true, kReadTimeoutMs, false}}, State::Busy);
}

void SleepScreenerSession::readAlarms()
{
    // Cleared first, so an item that gets no reply shows as unknown and not with its old value.
    m_info.soundAlarm.reset();
    m_info.spo2Low.reset();
    m_info.prLow.reset();
    m_info.prHigh.reset();
    emit infoChanged();
    std::vector<Step> steps;
    for (uint8_t item = 1; item <= 4; ++item)
        steps.push_back({request(kind::kGetAlarmItem, {item})});
    run(std::move(steps), State::Busy);
}

void SleepScreenerSession::writeAlarms(bool soundAlarm, int spo2Low, int prLow, int prHigh)
{
    // In item order, so item n takes values[n - 1]. The limits also keep each value within one
    // byte.
    const int values[4] = {soundAlarm ? 1 : 0, std::clamp(spo2Low, 85, 99), std::clamp(prLow, 30, 99),
                           std::clamp(prHigh, 100, 240)};
    std::vector<Step> steps;
    for (uint8_t item = 1; item <= 4; ++item)
        steps.push_back({request(kind::kSetAlarmItem, {item, uint8_t(values[item - 1])}), true, kReadTimeoutMs, false});
    run(std::move(steps), State::Busy);
}

void SleepScreenerSession::erase()
{
    // The same test as in run(), needed here because the countdown would otherwise start for an
    // erase that is never sent.
    if (!m_device || m_worker)
        return;
    m_eraseLeft = kEraseSeconds;
    m_eraseAnswered = false;
    emit eraseCountdown(m_eraseLeft);
    m_eraseTimer->start();
    // The read may last as long as the countdown. Silence is reported by eraseFinished(false) and
    // not by noAnswer().
    run({{request(kind::kEraseMemory), true, kEraseSeconds * 1000, false}}, State::Erasing);
}

void SleepScreenerSession::eraseTick()
{
    // The first tick shows 49 and the fiftieth 0, which ends the countdown.
    --m_eraseLeft;
    emit eraseCountdown(std::max(m_eraseLeft, 0));
    if (m_eraseLeft > 0)
        return;
    m_eraseTimer->stop();
    if (m_eraseAnswered)
        return;
    // Unanswered: the worker gives up with the countdown; Search is offered
    // again.
    joinWorker();
    setState(m_device ? State::Ready : State::Idle);
    emit eraseFinished(false);
}

void SleepScreenerSession::enterDiskMode() { run({{request(kind::kEnterDiskMode)}}, State::Busy); }

void SleepScreenerSession::run(std::vector<Step> steps, State during)
{
    if (!m_device || m_worker)
        return;
    setState(during);
    m_silenceReported = false;
    // The worker uses this plain pointer and leaves m_device alone. It stays valid because the
    // worker is joined before the device is closed and released.
    platform::IHidReportDevice *device = m_device.get();
    m_worker = QThread::create([this, device, steps = std::move(steps)] {
        const int outputLength = device->outputReportLength();
        for (const Step &step : steps) {
            if (QThread::currentThread()->isInterruptionRequested())
                break;
            // A failed write ends the whole list and is reported like a missing answer;
            // stepsDone() is still queued below.
            if (!device->writeReport(requestReport(step.request, outputLength))) {
                QMetaObject::invokeMethod(
                    this, [this] { replyArrived({}, true); }, Qt::QueuedConnection);
                break;
            }
            if (!step.awaitReply)
                continue;
            // Read in slices so a close need not wait for the whole time-out.
            QByteArray data;
            bool failed = false;
            // A time-out of 1000 ms gives at most five slices of 200. The sum counts slices, not
            // measured time, and a failed read ends the wait at once.
            for (int waited = 0; waited < step.timeoutMs && data.isEmpty() && !failed
                                 && !QThread::currentThread()->isInterruptionRequested();
                 waited += kReadSliceMs)
                failed = !device->readReport(data, std::min(kReadSliceMs, step.timeoutMs));
            const bool complain = step.complainOnSilence && data.isEmpty();
            QMetaObject::invokeMethod(
                this, [this, data, complain] { replyArrived(data, complain); }, Qt::QueuedConnection);
        }
        // Queued after the replies to the same object, so they have all been applied when
        // stepsDone() runs.
        QMetaObject::invokeMethod(
            this, [this] { stepsDone(); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void SleepScreenerSession::replyArrived(const QByteArray &data, bool timedOut)
{
    if (timedOut) {
        // One message per request group, not one per silent read.
        if (!std::exchange(m_silenceReported, true))
            emit noAnswer();
        return;
    }
    if (const auto frame = replyFrame(data))
        apply(*frame);
}

void SleepScreenerSession::stepsDone()
{
    // Comes before the state changes, so that a slot on stateChanged can already start the next
    // request.
    joinWorker();
    if (m_diskMode) {
        // The device has left the HID side to become a disk.
        if (m_device) {
            m_device->close();
            m_device.reset();
        }
        setState(State::DiskMode);
        emit diskMode();
        return;
    }
    if (m_state == State::Erasing && !m_eraseAnswered)
        return; // the countdown decides
    setState(m_device ? State::Ready : State::Idle);
}

void SleepScreenerSession::apply(const DeviceFrame &f)
{
    // A missing parameter reads as 0, so the branches that test p(0) without checking n fail to
    // match on an empty answer.
    const auto p = [&](size_t i) { return int(f.param(i).value_or(0)); };
    const size_t n = f.params.size();
    if (isKind(f, kind::kGetDeviceInfoAnswer) && n >= 3) {
        m_info.softwareVersion = nibbles({p(0) >> 4, p(0) & 15, p(1) >> 4, p(1) & 15});
        m_info.hardwareVersion = nibbles({p(2) >> 4, p(2) & 15});
        m_info.productId = latin1(f.text(3));
    } else if (isKind(f, kind::kGetSerialNumberAnswer)) {
        m_info.serialNumber = latin1(f.text(0));
    } else if (isKind(f, kind::kGetUserIdAnswer)) {
        m_info.userId = latin1(f.text(0)).trimmed();
    } else if (isKind(f, kind::kGetDeviceClockAnswer) && n >= 7) {
        const QDateTime t(QDate(p(0) * 256 + p(1), p(2), p(3)), QTime(p(4), p(5), p(6)));
        // An impossible date or time leaves the clock as it was and sends no infoChanged().
        if (!t.isValid())
            return;
        m_info.clock = t;
    } else if (isKind(f, kind::kGetAlarmItemAnswer) && n >= 2) {
        switch (p(0)) {
        case 1:
            // A value other than 1 counts as off.
            m_info.soundAlarm = p(1) == 1;
            break;
        case 2:
            m_info.spo2Low = p(1);
            break;
        case 3:
            m_info.prLow = p(1);
            break;
        case 4:
            m_info.prHigh = p(1);
            break;
        default:
            return; // item 5 (pulse sound) is not shown
        }
    } else if (isKind(f, kind::kGetBacklightAnswer) && n >= 1) {
        m_info.backlight = p(0);
    } else if (isKind(f, kind::kEraseMemoryAnswer) && p(0) == kEraseFinished) {
        // A finish report that arrives after the countdown has run out changes nothing.
        if (m_state != State::Erasing)
            return;
        // Lets stepsDone() leave Erasing. Until that call arrives the state is still Erasing, also
        // while eraseFinished(true) is being handled.
        m_eraseAnswered = true;
        m_eraseTimer->stop();
        emit eraseFinished(true);
        return;
    } else if (isKind(f, kind::kGetStatusTextAnswer)) {
        m_info.statusText = latin1(f.text(0));
    } else if (isKind(f, kind::kEnterDiskModeAnswer) && p(0) == 1) {
        // Just noted here, as the worker may still be using the device; stepsDone() closes it
        // after the join.
        m_diskMode = true;
        return;
    } else {
        return;
    }
    // Reached only when a branch above has stored something in m_info.
    emit infoChanged();
}

} // namespace tl::hidsetup

#include "moc_sleepscreenersession.cpp"
