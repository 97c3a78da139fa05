#include "live/alarms/livealarms.h"

namespace tl::live {

namespace {

const QString kOffWarn = QStringLiteral("off_warn.wav");
const QString kSpo2Warn = QStringLiteral("spo2_warn.wav");
const QString kPrWarn = QStringLiteral("pr_warn.wav");

std::unique_ptr<platform::ITimer> timer(platform::IScheduler &s, int ms, bool once, std::function<void()> f)
{
    auto t = s.createTimer(std::move(f));
    t->setInterval(ms);
    t->setSingleShot(once);
    return t;
}

} // namespace

LiveAlarms::LiveAlarms(platform::IScheduler &scheduler, platform::ISounds &sounds, QString lanDir)
    : m_scheduler(scheduler), m_sounds(sounds), m_lanDir(std::move(lanDir))
{
    m_probeOffTimer = timer(m_scheduler, 1000, false, [this] { probeOffTick(); });
    m_graceTimer = timer(m_scheduler, 1000, false, [this] { graceTick(); });
    m_muteTimer = timer(m_scheduler, 1000, false, [this] { muteTick(); });
    m_alarmDelay = timer(m_scheduler, 50, true, [this] {
        // Everything else falls silent first; the alarm follows after a
        // short pause so its start is heard as new.
        m_sounds.stopTone();
        m_sounds.stopLoop();
        m_alarmWait->start();
    });
    m_alarmWait = timer(m_scheduler, 400, true, [this] {
        m_sounds.playLoop(path(m_pendingAlarm));
        m_pendingAlarm.clear();
    });
    m_probeWarn = timer(m_scheduler, 50, true, [this] {
        startProbeOffAlarm();
        notify();
    });
    m_toneTimer = timer(m_scheduler, kBeatToneMs, true, [this] { m_sounds.stopTone(); });
    open();
}

LiveAlarms::~LiveAlarms() = default;

QStringList LiveAlarms::soundFiles()
{
    QStringList files{kOffWarn, kSpo2Warn, kPrWarn, QStringLiteral("85.wav")};
    for (int v = 86; v <= 100; ++v)
        files << QString::number(v) + QStringLiteral(".wav");
    return files;
}

void LiveAlarms::open()
{
    m_probeOffTimer->stop();
    m_graceTimer->stop();
    m_muteTimer->stop();
    m_alarmDelay->stop();
    m_alarmWait->stop();
    m_probeWarn->stop();
    m_toneTimer->stop();
    m_spo2Alarm = m_prAlarm = m_spo2Sounding = m_prSounding = m_probeAlarmOn = false;
    m_probeNotice = m_spo2Blink = m_prBlink = false;
    m_probeOffTicks = -1;
    m_probeOnTicks = -1;
    m_muteElapsed = kMuteSeconds;
    m_muteCaption = 0;
    m_button = MuteButton::Hidden;
    m_beatTone = QStringLiteral("98.wav");
    m_pendingAlarm.clear();
    notify();
}

QStringList LiveAlarms::checkSounds()
{
    QStringList bad;
    for (const QString &f : soundFiles()) {
        if (!m_sounds.problem(path(f)).isEmpty())
            bad << f;
    }
    if (!bad.isEmpty())
        m_sounds.beep();
    return bad;
}

void LiveAlarms::close()
{
    open();
    m_sounds.stopLoop();
    m_sounds.stopTone();
}

bool LiveAlarms::muteRunning() const { return m_muteTimer->isActive(); }

bool LiveAlarms::inGrace() const { return m_graceTimer->isActive(); }

void LiveAlarms::second(const Second &s)
{
    if (s.probeOff) {
        m_probeNotice = true;
        m_spo2Alarm = false;
        m_spo2Blink = m_prBlink = false;
        startProbeOffAlarm();
    } else {
        m_probeNotice = false;
        endProbeOffAlarm();
    }
    if (!s.recording) {
        notify();
        return;
    }
    // The values blink outside the device's limits (the limit itself counts
    // as outside); no reading does not blink here.
    m_prBlink = s.pulseRate != 0 && !(m_limits.prLow < s.pulseRate && s.pulseRate < m_limits.prHigh);
    m_spo2Blink = s.spo2 != 0 && !(s.spo2 > m_limits.spo2Low);
    if (m_soundPulse) {
        if (s.spo2 == 0)
            m_beatTone = QStringLiteral("98.wav");
        else
            m_beatTone = QString::number(s.spo2 < 86 ? 85 : s.spo2) + QStringLiteral(".wav");
    }
    const bool grace = inGrace();
    if (!grace) {
        // A second without a reading is an alarm too.
        m_prAlarm =
            !(m_limits.prLow < s.pulseRate && s.pulseRate < m_limits.prHigh) && !(m_readingsOnly && s.pulseRate < 1);
        if (!m_prAlarm)
            m_prSounding = false;
        m_prBlink = m_prAlarm;
        m_spo2Alarm = !(s.spo2 > m_limits.spo2Low) && !(m_readingsOnly && s.spo2 < 1);
        if (!m_spo2Alarm)
            m_spo2Sounding = false;
        m_spo2Blink = m_spo2Alarm;
    }
    if (m_probeNotice)
        m_spo2Blink = m_prBlink = false;
    if (m_soundWarn && !grace) {
        if (m_spo2Alarm && !m_spo2Sounding) {
            if (muteRunning()) {
                m_button = MuteButton::Unmute;
            } else {
                m_button = MuteButton::Mute;
                startAlarmSound(kSpo2Warn);
            }
            m_spo2Sounding = true;
            m_prSounding = false;
        } else if (m_prAlarm && !m_prSounding && !(m_spo2Alarm && m_spo2Sounding)) {
            // A pulse-rate alarm does not take over from a sounding SpO2
            // alarm: the two would otherwise take turns every second.
            if (muteRunning()) {
                m_button = MuteButton::Unmute;
            } else {
                m_button = MuteButton::Mute;
                startAlarmSound(kPrWarn);
            }
            m_prSounding = true;
            m_spo2Sounding = false;
        } else if (!m_spo2Alarm && !m_prAlarm) {
            m_button = MuteButton::Hidden;
            stopSound();
            m_spo2Sounding = m_prSounding = false;
        }
    }
    notify();
}

void LiveAlarms::startProbeOffAlarm()
{
    if (!m_soundWarn || m_probeAlarmOn)
        return;
    m_probeAlarmOn = true;
    if (muteRunning()) {
        m_button = MuteButton::Unmute;
    } else {
        m_button = MuteButton::Mute;
        // An SpO2 alarm already sounding keeps its sound.
        if (!m_spo2Sounding)
            loopNow(kOffWarn);
    }
    m_spo2Sounding = m_prSounding = false;
    m_spo2Blink = m_prBlink = false;
    m_probeOnTicks = -1;
}

void LiveAlarms::endProbeOffAlarm()
{
    if (!m_soundWarn)
        return;
    if (m_probeAlarmOn) {
        m_button = MuteButton::Hidden;
        stopSound();
        m_spo2Sounding = m_prSounding = false;
        if (m_probeOnTicks == -1) {
            m_spo2Blink = m_prBlink = false;
            m_probeOnTicks = 0;
            m_graceTimer->start();
        }
    }
    m_probeAlarmOn = false;
}

void LiveAlarms::startAlarmSound(const QString &file)
{
    m_pendingAlarm = file;
    m_alarmWait->stop();
    m_alarmDelay->start();
}

void LiveAlarms::stopSound()
{
    // A sound about to start is stopped too: nothing sounds after a stop.
    m_alarmDelay->stop();
    m_alarmWait->stop();
    m_pendingAlarm.clear();
    m_sounds.stopLoop();
}

void LiveAlarms::loopNow(const QString &file)
{
    m_alarmDelay->stop();
    m_alarmWait->stop();
    m_pendingAlarm.clear();
    m_sounds.stopTone();
    m_sounds.playLoop(path(file));
}

void LiveAlarms::reportArrived()
{
    m_probeOffTicks = 0;
    m_probeOffTimer->start();
}

void LiveAlarms::probeOffTick()
{
    if (m_probeOffTicks > 10) {
        m_probeOffTimer->stop();
        m_probeOffTicks = -1;
        return;
    }
    if (++m_probeOffTicks < kNoSignalSeconds)
        return;
    // Six seconds without a parameter or wave report.
    m_probeNotice = true;
    m_probeAlarmOn = false;
    m_probeWarn->start();
    m_probeOffTicks = -1;
    m_probeOffTimer->stop();
    notify();
}

void LiveAlarms::familyProbe(bool off)
{
    m_probeNotice = off;
    if (off) {
        startProbeOffAlarm();
    } else {
        endProbeOffAlarm();
    }
    notify();
}

void LiveAlarms::hideProbeNotice()
{
    if (!m_probeNotice)
        return;
    m_probeNotice = false;
    notify();
}

void LiveAlarms::graceTick()
{
    if (++m_probeOnTicks >= kGraceTicks)
        m_graceTimer->stop();
}

void LiveAlarms::noSignal()
{
    if (!m_soundWarn || m_probeAlarmOn)
        return;
    if (muteRunning()) {
        m_button = MuteButton::Unmute;
    } else {
        m_button = MuteButton::Mute;
        loopNow(kOffWarn);
    }
    m_probeAlarmOn = true;
    notify();
}

void LiveAlarms::beat()
{
    if (!m_soundPulse || m_button == MuteButton::Mute)
        return;
    m_sounds.playTone(path(m_beatTone));
    m_toneTimer->start();
}

void LiveAlarms::muteClicked()
{
    m_button = MuteButton::Unmute;
    stopSound();
    m_muteElapsed = 0;
    m_muteTimer->start();
    notify();
}

void LiveAlarms::unmuteClicked()
{
    // The next tick ends the mute.
    m_button = MuteButton::Mute;
    m_muteElapsed = kMuteSeconds;
    notify();
}

void LiveAlarms::muteTick()
{
    m_muteCaption = kMuteSeconds - m_muteElapsed;
    if (++m_muteElapsed >= kMuteSeconds) {
        m_muteTimer->stop();
        stopSound();
        m_muteCaption = 0;
        m_spo2Sounding = m_prSounding = false;
        m_muteElapsed = 0;
        if (m_probeAlarmOn) {
            m_button = MuteButton::Mute;
            loopNow(kOffWarn);
        }
    }
    notify();
}

void LiveAlarms::notify()
{
    if (changed)
        changed();
}

} // namespace tl::live
