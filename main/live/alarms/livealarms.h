#pragma once

// The alarms of one live view: limit alarms on SpO2 and pulse rate with
// their blinking values and looped sounds, the probe-off and no-signal
// alarm, the grace of about six seconds after the probe is back, the mute of
// 90 seconds and the beat tone. GUI-free: the window feeds it the seconds,
// beats and clicks and shows what its getters say whenever changed() runs;
// sounds go through ISounds, timers through the scheduler.

#include "live/alarms/alarmranges.h"

#include <tl/platform/scheduler.h>
#include <tl/platform/sounds.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::live {

// Which of the two mute buttons shows: none, "mute" (an alarm sounds) or
// "sound on" with the countdown (the mute runs).
enum class MuteButton { Hidden, Mute, Unmute };

class LiveAlarms
{
public:
    static constexpr int kMuteSeconds = 90;
    static constexpr int kNoSignalSeconds = 6;
    static constexpr int kGraceTicks = 6;
    static constexpr int kBeatToneMs = 160;

    // lanDir: the folder of the sound files.
    LiveAlarms(platform::IScheduler &scheduler, platform::ISounds &sounds, QString lanDir);
    ~LiveAlarms();
    LiveAlarms(const LiveAlarms &) = delete;
    LiveAlarms &operator=(const LiveAlarms &) = delete;

    // Settings: alarm sounds (sound_warn) and the beat tone (sound_pulse).
    void setSoundWarn(bool on) { m_soundWarn = on; }
    void setSoundPulse(bool on) { m_soundPulse = on; }
    bool soundWarn() const { return m_soundWarn; }
    bool soundPulse() const { return m_soundPulse; }
    // The limits the device reported last (the settings' until it answers).
    void setLimits(const AlarmLimits &limits) { m_limits = limits; }
    const AlarmLimits &limits() const { return m_limits; }
    // A bed's values blink only on a reading (a second of 0 is no alarm
    // there); the live window counts it as one.
    void setReadingsOnly(bool on) { m_readingsOnly = on; }
    // This view's own device model: its limit ranges.
    void setModel(const QString &productId) { m_ranges = AlarmRanges::forModel(productId); }
    const AlarmRanges &ranges() const { return m_ranges; }

    // The window opens: no alarm, no mute, the beat tone 98.wav.
    void open();
    // The sound files this view plays that cannot play here (file names);
    // when there are any, the system beep sounds once. The window shows the
    // warning text with them.
    QStringList checkSounds();
    // The window closes: every timer and sound stops.
    void close();

    // One second of a parameter report while streaming. Probe state always;
    // values and limit alarms only while the record runs.
    struct Second {
        int spo2 = 0;
        int pulseRate = 0;
        bool probeOff = false;
        bool recording = false;
    };
    void second(const Second &s);
    // Any parameter or wave report: six seconds without one raise the
    // no-signal alarm.
    void reportArrived();
    // The family status answer: the probe is off (true) or back.
    void familyProbe(bool off);
    // A status report says the probe is on: the notice goes, no alarm step.
    void hideProbeNotice();
    // The open-wait or the watchdog found the device silent.
    void noSignal();
    // A beat mark was swept onto the wave chart.
    void beat();
    // The mute button and the "sound on" button.
    void muteClicked();
    void unmuteClicked();

    // What the window shows.
    bool spo2Blinking() const { return m_spo2Blink; }
    bool prBlinking() const { return m_prBlink; }
    // The probe-off notice; while it shows, the three values read "--".
    bool probeNotice() const { return m_probeNotice; }
    MuteButton muteButton() const { return m_button; }
    // The countdown on the "sound on" button; 0: no caption.
    int muteCaption() const { return m_muteCaption; }
    bool muteRunning() const;
    bool inGrace() const;
    bool spo2Alarm() const { return m_spo2Alarm; }
    bool prAlarm() const { return m_prAlarm; }
    bool probeAlarm() const { return m_probeAlarmOn; }
    // File name of the beat tone ("97.wav").
    const QString &beatTone() const { return m_beatTone; }

    // Called after every change of what the getters say.
    std::function<void()> changed;

    // The files checkSounds() looks at.
    static QStringList soundFiles();

private:
    void startProbeOffAlarm();
    void endProbeOffAlarm();
    void startAlarmSound(const QString &file);
    void stopSound();
    void loopNow(const QString &file);
    void probeOffTick();
    void graceTick();
    void muteTick();
    void notify();
    QString path(const QString &file) const { return m_lanDir + QLatin1Char('/') + file; }

    platform::IScheduler &m_scheduler;
    platform::ISounds &m_sounds;
    QString m_lanDir;

    bool m_soundWarn = false;
    bool m_soundPulse = false;
    bool m_readingsOnly = false;
    AlarmLimits m_limits;
    AlarmRanges m_ranges;

    bool m_spo2Alarm = false;
    bool m_prAlarm = false;
    bool m_spo2Sounding = false;
    bool m_prSounding = false;
    bool m_probeAlarmOn = false;
    bool m_probeNotice = false;
    bool m_spo2Blink = false;
    bool m_prBlink = false;
    int m_probeOffTicks = -1;
    int m_probeOnTicks = -1;
    int m_muteElapsed = kMuteSeconds;
    int m_muteCaption = 0;
    MuteButton m_button = MuteButton::Hidden;
    QString m_beatTone;
    QString m_pendingAlarm;

    std::unique_ptr<platform::ITimer> m_probeOffTimer; // 1 s: seconds without a report
    std::unique_ptr<platform::ITimer> m_graceTimer;    // 1 s: grace after the probe is back
    std::unique_ptr<platform::ITimer> m_muteTimer;     // 1 s: the mute's countdown
    std::unique_ptr<platform::ITimer> m_alarmDelay;    // 50 ms before an alarm sound starts...
    std::unique_ptr<platform::ITimer> m_alarmWait;     // ...and 400 ms of silence before it
    std::unique_ptr<platform::ITimer> m_probeWarn;     // 50 ms before the no-signal alarm
    std::unique_ptr<platform::ITimer> m_toneTimer;     // ends the beat tone
};

} // namespace tl::live
