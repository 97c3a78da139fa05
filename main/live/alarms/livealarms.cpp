#include "live/alarms/livealarms.h"

#include <QLocale>

namespace tl::live {

namespace {

const QString kOffWarn = QStringLiteral("off_warn.wav");
const QString kSpo2Warn = QStringLiteral("spo2_warn.wav");
const QString kPrWarn = QStringLiteral("pr_warn.wav");
const QString kNoValue = QStringLiteral("--");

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
    m_blinkTimer = timer(m_scheduler, 1000, false, [this] { blinkTick(); });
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
    m_blinkTimer->stop();
    m_blinkPhase = false;
    m_checkProbe = false;
    clearValues();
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

void LiveAlarms::clearValues() { m_spo2Text = m_prText = m_piText = kNoValue; }

void LiveAlarms::second(const Second &reported)
{
    // SpO2 above 100 % is no value (a device's "not measured" marker such
    // as 127): "--", and no reading for the alarms, as SpO2 0 is.
    Second s = reported;
    if (s.spo2 > kMaxSpo2)
        s.spo2 = 0;
    // A report with values: they are current again.
    reportArrived();
    m_checkProbe = false;
    if (s.probeOff) {
        m_probeNotice = true;
        m_spo2Alarm = false;
        m_spo2Blink = m_prBlink = false;
        startProbeOffAlarm();
    } else {
        m_probeNotice = false;
        endProbeOffAlarm();
    }
    // Every value as the device sent it, none at all as "--".
    m_spo2Text = s.spo2 >= 1 ? QString::number(s.spo2) : kNoValue;
    m_prText = s.pulseRate >= 1 ? QString::number(s.pulseRate) : kNoValue;
    m_piText = s.piTenths > 0
                   ? QString::number(s.piTenths / 10.0, 'f', 1).replace(QLatin1Char('.'), QLocale().decimalPoint())
                   : kNoValue;
    if (m_probeNotice)
        clearValues();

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
    followBlink();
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

void LiveAlarms::followBlink()
{
    // The background alternates each second from the second the value
    // began to blink; steady again when nothing blinks.
    if (m_spo2Blink || m_prBlink) {
        if (!m_blinkTimer->isActive()) {
            m_blinkPhase = false;
            m_blinkTimer->start();
        }
    } else {
        m_blinkTimer->stop();
        m_blinkPhase = false;
    }
}

void LiveAlarms::blinkTick()
{
    if (!m_spo2Blink && !m_prBlink) {
        m_blinkTimer->stop();
        m_blinkPhase = false;
    } else {
        m_blinkPhase = !m_blinkPhase;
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
    // A probe alarm about to start for the silence that just ended does
    // not start.
    m_probeWarn->stop();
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
    // Six seconds without a report that carries values: what is on the
    // screen is no longer current. Wave or status frames alone do not keep
    // the values; the probe-off alarm sounds.
    m_checkProbe = true;
    clearValues();
    m_spo2Alarm = m_prAlarm = false;
    m_spo2Sounding = m_prSounding = false;
    m_spo2Blink = m_prBlink = false;
    followBlink();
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
        clearValues();
        m_spo2Blink = m_prBlink = false;
        followBlink();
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
    m_checkProbe = true;
    clearValues();
    m_spo2Blink = m_prBlink = false;
    followBlink();
    if (!m_soundWarn || m_probeAlarmOn) {
        notify();
        return;
    }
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
