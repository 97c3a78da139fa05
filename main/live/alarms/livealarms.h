#pragma once

// The alarms of one live view: limit alarms on SpO2 and pulse rate with
// their blinking values and looped sounds, the probe-off and no-signal
// alarm, the grace of about six seconds after the probe is back, the mute of
// 90 seconds and the beat tone. GUI-free: the window feeds it the seconds,
// beats and clicks and shows what its getters say whenever changed() runs;
// sounds go through ISounds, timers through the scheduler.
//
// This is the one place of the live views' safety rules: every streamed
// second is evaluated here, from the latest report and the settings only,
// whether or not a record runs or could be stored. The values a view shows
// come from here too, so a value is never shown as current once reports
// carrying values stop (about six seconds: "--" and the check-probe notice).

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
    // The device's own buzzer flags never reach these: the program's alarm
    // sounds follow the program's setting only.
    void setSoundWarn(bool on)
    {
        m_soundWarn = on;
        notify();
    }
    void setSoundPulse(bool on) { m_soundPulse = on; }
    bool soundWarn() const { return m_soundWarn; }
    bool soundPulse() const { return m_soundPulse; }
    // The limits the device reported last (the settings' until it answers).
    void setLimits(const AlarmLimits &limits) { m_limits = limits; }
    const AlarmLimits &limits() const { return m_limits; }
    // A bed's values blink only on a reading (a second of 0 is no alarm
    // there); the live window counts it as one.
    void setReadingsOnly(bool on) { m_readingsOnly = on; }
    // A view that makes no sound at all (a bed): its alarms only blink, and
    // it says that its alarm sounds are off.
    void setSilent(bool on) { m_silent = on; }
    // "Alarm sounds off" shows beside the values.
    bool soundsOff() const { return m_silent || !m_soundWarn; }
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

    // One second of a parameter report while streaming: the values shown,
    // the probe state and the limit alarms, every second.
    // The highest SpO2 that is a value; above it a second has no SpO2.
    static constexpr int kMaxSpo2 = 100;
    struct Second {
        int spo2 = 0;
        int pulseRate = 0;
        bool probeOff = false;
        int piTenths = 0; // perfusion index in tenths of a percent
    };
    void second(const Second &s);
    // The family status answer: the probe is off (true) or back.
    void familyProbe(bool off);
    // A status report says the probe is on: the notice goes, no alarm step.
    void hideProbeNotice();
    // The open-wait or the watchdog found the device silent: "--" and the
    // check-probe notice until the next report with values.
    void noSignal();
    // A beat mark was swept onto the wave chart.
    void beat();
    // The mute button and the "sound on" button.
    void muteClicked();
    void unmuteClicked();

    // What the window shows. The values: "--" for none, while the probe is
    // off and once they are stale.
    const QString &spo2Text() const { return m_spo2Text; }
    const QString &prText() const { return m_prText; }
    const QString &piText() const { return m_piText; }
    // The check-probe notice: no report with values for about six seconds,
    // or no signal at all.
    bool checkProbeNotice() const { return m_checkProbe; }
    bool spo2Blinking() const { return m_spo2Blink; }
    bool prBlinking() const { return m_prBlink; }
    // A blinking value's background alternates each second: shaded now.
    bool spo2Shaded() const { return m_spo2Blink && m_blinkPhase; }
    bool prShaded() const { return m_prBlink && m_blinkPhase; }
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
    void reportArrived();
    void clearValues();
    void followBlink();
    void blinkTick();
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

    bool m_soundWarn = true;
    bool m_soundPulse = false;
    bool m_readingsOnly = false;
    bool m_silent = false;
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
    bool m_blinkPhase = false;
    bool m_checkProbe = false;
    QString m_spo2Text;
    QString m_prText;
    QString m_piText;
    int m_probeOffTicks = -1;
    int m_probeOnTicks = -1;
    int m_muteElapsed = kMuteSeconds;
    int m_muteCaption = 0;
    MuteButton m_button = MuteButton::Hidden;
    QString m_beatTone;
    QString m_pendingAlarm;

    std::unique_ptr<platform::ITimer> m_probeOffTimer; // 1 s: seconds without a report with values
    std::unique_ptr<platform::ITimer> m_blinkTimer;    // 1 s: a blinking value's background
    std::unique_ptr<platform::ITimer> m_graceTimer;    // 1 s: grace after the probe is back
    std::unique_ptr<platform::ITimer> m_muteTimer;     // 1 s: the mute's countdown
    std::unique_ptr<platform::ITimer> m_alarmDelay;    // 50 ms before an alarm sound starts...
    std::unique_ptr<platform::ITimer> m_alarmWait;     // ...and 400 ms of silence before it
    std::unique_ptr<platform::ITimer> m_probeWarn;     // 50 ms before the no-signal alarm
    std::unique_ptr<platform::ITimer> m_toneTimer;     // ends the beat tone
};

} // namespace tl::live
